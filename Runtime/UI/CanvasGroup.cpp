/*
 * Holds the alpha that fades a UI subtree and tells that subtree when its faded result may have
 * changed. Lifecycle hooks and setters end in NotifyGroupChanged, either directly or through
 * UpdateManagerState, which watches whether the group is in effect. The broadcast carries no
 * value: receivers work out their alpha again with GetGroupAlphaBetween, which walks up the
 * parents and multiplies.
 */
#include "Runtime/UI/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"

namespace UI
{
// m_InManager is not transferred, because it is run-time state that UpdateManagerState works out
// again. The three flags are followed by Align, so a new field's place affects the stored layout.
template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TransferEnabled(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(CanvasGroup)

namespace
{
    float Clamp01(float v)
    {
        // A NaN is kept out as 0.
        return v >= 0 ? std::min(v, 1.0f) : 0.0f;
    }
}

void CanvasGroup::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    UpdateManagerState();
    // The broadcast is left out only when both bits of 5 are set; a mode of 4 or 1 still sends it.
    if ((awakeMode & 5) != 5)
        NotifyGroupChanged();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Transferred data bypasses SetAlpha, so the range is enforced here too.
    m_Alpha = Clamp01(m_Alpha);
}

void CanvasGroup::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    UpdateManagerState();
}

void CanvasGroup::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    UpdateManagerState();
}

void CanvasGroup::CleanupBeforeDestroy()
{
    // Cleared directly rather than through UpdateManagerState, so a group being destroyed does not
    // broadcast from here.
    m_InManager = false;
    Super::CleanupBeforeDestroy();
}

void CanvasGroup::UpdateManagerState()
{
    const bool want = GetEnabled() && GetGameObjectPtr() && GetGameObject().IsActive();
    // Several hooks report the same change, and this test lets just the first of them broadcast.
    if (want == m_InManager)
        return;
    m_InManager = want;
    NotifyGroupChanged();
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = Clamp01(alpha);
    // A disabled group takes no part in the product, so nobody needs to hear of its new value.
    // Enabling it later broadcasts anyway.
    if (GetEnabled())
        NotifyGroupChanged();
}

void CanvasGroup::SetIgnoreParentGroups(bool v)
{
    if (v == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = v;
    if (GetEnabled())
        NotifyGroupChanged();
}

void CanvasGroup::NotifyGroupChanged()
{
    GameObject* go = GetGameObjectPtr();
    // An inactive object sends nothing, even when UpdateManagerState has just seen the group go
    // out of effect.
    if (go && go->IsActive())
        if (Transform* t = go->GetTransformPtr())
            t->BroadcastMessageToSubtree(kOnCanvasGroupChanged);
}

void CanvasGroup::InitializeClass()
{
    // Moving transforms can change which groups lie above an element, so both hierarchy messages
    // count as a change of the group.
    auto notify = [](Object* receiver, int, MessageData*) {
        CanvasGroup* g = static_cast<CanvasGroup*>(receiver);
        if (g->GetEnabled())
            g->NotifyGroupChanged();
    };
    GetMessageHandler().RegisterMessageCallback(TypeOf<CanvasGroup>(), kOnTransformParentChanged, notify, nullptr);
    GetMessageHandler().RegisterMessageCallback(TypeOf<CanvasGroup>(), kOnTransformChildrenChanged, notify, nullptr);
}

float GetGroupAlphaBetween(Transform* start, Transform* stop, float inherited)
{
    float p = 1;
    // Groups of 0.5 and 0.8 with an inherited 1 give 0.4. If the inner 0.5 group ignores its
    // parents, the walk ends there with 0.5.
    for (Transform* t = start; t != nullptr && t != stop; t = t->GetParent())
    {
        CanvasGroup* g = t->GetGameObjectPtr() ? t->GetGameObject().QueryComponent<CanvasGroup>() : nullptr;
        if (g == nullptr || !g->GetEnabled())
            continue;
        p *= g->GetAlpha();
        if (g->GetIgnoreParentGroups())
            return p;
    }
    return p * inherited;
}
} // namespace UI
