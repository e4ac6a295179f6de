#pragma once

#include "Runtime/BaseClasses/Behaviour.h"

class Transform;

namespace UI
{
// Fades a subtree of UI: its alpha multiplies into every canvas renderer and
// nested canvas below it.
class CanvasGroup : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour)
public:
    CanvasGroup(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;
    void CleanupBeforeDestroy() override;

    float GetAlpha() const { return m_Alpha; }
    // Clamped to 0..1; an unchanged value announces nothing.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool v) { m_Interactable = v; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool v) { m_BlocksRaycasts = v; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool v);

    // "OnCanvasGroupChanged" to the subtree when the game object is active.
    void NotifyGroupChanged();
    static void InitializeClass();

private:
    void UpdateManagerState();

    float m_Alpha = 1;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
    bool m_InManager = false;
};

// Product of the enabled group alphas from `start` up to, not including,
// `stop` (none: the top); a group that ignores parent groups ends the walk
// without `inherited`.
float GetGroupAlphaBetween(Transform* start, Transform* stop, float inherited);
} // namespace UI
