#pragma once

// The legacy animation component: one AnimationState per legacy clip of its
// clip list, played, cross-faded and queued, advanced once per frame (or per
// fixed step when it animates physics) from one of two update lists, and
// blended into the transforms, game objects, fields and material properties
// below it. Its states appear lazily, the first time anything looks them up.
// Nothing of script code reaches it: it starts by m_PlayAutomatically, and the
// legacy network synchronisation reads and writes its states.

#include <cstdint>
#include <vector>

#include "Runtime/Animation/Binding/AnimationBinding.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"

class AnimationClip;
class Renderer;
class Transform;
struct ModuleClassRegistrar;
struct PlayerLoopCallbacks;

class Animation : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(Animation, Behaviour)
public:
    // Play modes: only bit 2 is read.
    enum PlayMode
    {
        kStopSameLayer = 0,
        kStopAll = 4,
    };
    // Queue modes.
    enum QueueMode
    {
        kCompleteOthers = 0,
        kPlayNow = 1,
    };
    enum CullingType
    {
        kAlwaysAnimate = 0,
        kBasedOnRenderers = 1,
    };
    enum { kMaxActiveStates = 32 };

    // One curve of the component's clips bound to what it writes.
    struct BoundCurve
    {
        enum Kind : uint32_t
        {
            kUnbound = 0,
            kLocalPosition = 1,
            kLocalRotation = 2,
            kLocalScale = 3,
            kLocalEuler = 4,
            kFloat = 5,
            kBool = 6,
            kGameObjectActive = 7,
            kMaterialReference = 8,
            kSpriteReference = 9,
            kMaterialFloat = 10,
            kMaterialVector = 11,
            kMaterialTextureST = 12,
        };
        void* value = nullptr;             // the transform for kinds 1–4
        uint32_t kind = kUnbound;
        int32_t materialIndex = 0;         // kinds 10–12
        int32_t propertyName = -1;         // kinds 10–12: the shader property's name ID
        int32_t component = 0;             // kinds 11–12: which of the four values
        bool hasGenericBinding = false;    // written through `generic`
        ::BoundCurve generic;
        Object* target = nullptr;
        int32_t targetInstanceID = 0;
        uint32_t activeStateMask = 0;
    };

    Animation(MemLabel label, ObjectCreationMode mode);
    ~Animation() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;

    // Joins the frame or physics list when eligible (leaving any list first).
    void AddToManager();
    void RemoveFromManager();
    bool IsInUpdateList() const { return m_ListNode.next != nullptr; }

    // Creates the states from the clip list when there are none.
    void BuildAnimationStates();
    AnimationState* GetState(const AnimationClip* clip);
    AnimationState* GetState(const char* name);
    size_t GetStateCount() const { return m_States.size(); }
    AnimationState& GetStateAt(size_t index) const { return *m_States[index]; }

    bool PlayDefaultClip(int playMode);
    // Mode 1 queues the state behind what plays; any other cross-fades to it at once.
    bool Play(AnimationState& state, int playMode);
    bool CrossFade(AnimationState& state, int playMode, bool clearQueue, float fadeLength);
    // The queued clone, or null when the state is not this component's.
    AnimationState* QueueCrossFade(AnimationState& state, int queueMode, int playMode, float fadeLength);
    // Stops every state and empties the queue.
    void StopAll();
    size_t GetQueuedCount() const { return m_Queue.size(); }

    // The per-update step at `time` (the time manager's clock).
    void UpdateAnimation(double time);
    // Layers higher first, then names in descending byte order.
    void SortStates();
    // Layers whose playing states share one normalised time.
    void AddSynchronisedLayer(int32_t layer);

    // Binding and sampling (AnimationSampling.cpp).
    void RebuildBindings();
    void ValidateBoundTargets();
    void SampleAndApply();
    const std::vector<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    uint32_t GetTransformChangeMask() const { return m_TransformChangeMask; }
    // How often per-binding weights were worked out (the fast blend reuses
    // them while the mask stays the same).
    uint64_t GetWeightRecomputeCount() const { return m_WeightRecomputes; }

    // Culling type 1: the watched renderers' visibility.
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }

    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = kAlwaysAnimate;

    static void InitializeClass();
    static void CleanupClass();
    // The legacy animation's player-loop step (in the fixed steps and in the
    // frame): the physics list inside a fixed step, else the frame list; a
    // no-op unless the engine plays this frame.
    static void UpdateListsStep();

    struct ListNode
    {
        ListNode* previous = nullptr;
        ListNode* next = nullptr;
        Animation* owner = nullptr;
    };

private:
    struct QueuedEntry
    {
        int32_t playMode;
        int32_t unused;
        float fadeLength;
        AnimationState* clone;
    };

    void DeleteStates();
    void CollectRenderers();
    void ReleaseRenderers();
    void RecomputeVisibility();
    void ClearBoundCurves();
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    bool StartQueuedEntries();
    double RemainingTime(int32_t layer, bool allLayers) const;
    bool OwnsState(const AnimationState& state) const;
    void LogForeignState(const AnimationState& state) const;
    void RefreshActiveStates(bool& generalBlend, bool& changed);
    void BlendFast();
    void BlendGeneral();
    void BlendAdditive();

    std::vector<Transform*> m_AffectedTransforms;
    uint32_t m_TransformChangeMask = 0;
    std::vector<Renderer*> m_WatchedRenderers;
    std::vector<BoundCurve> m_BoundCurves;
    std::vector<AnimationState*> m_States;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int32_t m_ActiveStateCount = 0;
    uint32_t m_DirtyFlags = 0;
    ListNode m_ListNode;
    std::vector<int32_t> m_SyncLayers;
    std::vector<QueuedEntry> m_Queue;
    uint64_t m_WeightRecomputes = 0;
    bool m_Visible = false;
};

// Naming it links the legacy animation component into a program.
extern ModuleClassRegistrar gLegacyAnimationClasses;
