/*
 * Runs the legacy animation component: it builds states from clips, plays, fades and queues them,
 * and advances them from two update lists. The player loop enters through UpdateListsStep, which
 * picks a list and calls UpdateAnimation on its components; that call advances the times, deletes
 * clones flagged for cleanup, starts queued entries that are due and then samples once. List
 * membership depends on activity, enabling, visibility and whether states exist, and AddToManager
 * works it out afresh on each call. The lists exist only between InitializeClass and CleanupClass.
 */
#include "Runtime/Animation/Legacy/Animation.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationStateNetworkProvider.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
// The player loop's fields of the legacy animation: inside each fixed step,
// and in the frame between the director's stages 3 and 4.
constexpr int kFixedStepField = 39;
constexpr int kFrameField = 61;
// Fades up to this length switch at once; Play passes 0 and so takes that path.
constexpr float kInstantFade = 0.001f;
// The remaining time of a state that does not end by itself, such as a looping one.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The heads of two circular lists. They are created and deleted together, so AddToManager's null
// test of the frame list stands for both.
Animation::ListNode* s_FrameList = nullptr;
Animation::ListNode* s_PhysicsList = nullptr;
AnimationStateNetworkProvider* s_NetworkProvider = nullptr;

// An empty list is a head that points at itself. The head has no owner, so a walk must stop at it
// before reading the owner.
void InitList(Animation::ListNode& head)
{
    head.previous = head.next = &head;
    head.owner = nullptr;
}

// A null next pointer means the node is in no list, the same convention IsInUpdateList reads. This
// makes a second unlink harmless.
void Unlink(Animation::ListNode& node)
{
    if (node.next == nullptr)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}

// Unlinking first keeps a node in one list at most, so a component can move between lists without
// being removed beforehand.
void PushBack(Animation::ListNode& head, Animation::ListNode& node)
{
    Unlink(node);
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
}

double CurrentTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetCurTime() : 0.0;
}

// May load the clip from its instance ID; gives null when the ID leads to no object or to one that
// is not a clip.
AnimationClip* ResolveClip(const PPtr<AnimationClip>& clip)
{
    return dynamic_object_cast<AnimationClip>(Object::IDToPointerMaybeLoad(clip.GetInstanceID(), false));
}

// Runs the list's components at `time`. The list moves to a temporary head
// and each component goes back to the real list just before its update, so
// that components joining or leaving during the pass are safe.
void UpdateList(Animation::ListNode& list, double time)
{
    if (list.next == &list)
        return;
    // The temporary head takes over the whole chain by patching its two outer neighbours. The
    // empty list was ruled out above, because its neighbours would be the list head itself.
    Animation::ListNode pending;
    pending.next = list.next;
    pending.previous = list.previous;
    pending.next->previous = &pending;
    pending.previous->next = &pending;
    InitList(list);
    while (pending.next != &pending)
    {
        Animation::ListNode& node = *pending.next;
        // The node is back in the real list before its update, so an update that unlinks the
        // component takes it out of the right list. A component that joins during the pass lands
        // behind the real head and waits for the next pass.
        PushBack(list, node);
        node.owner->UpdateAnimation(time);
    }
}

void UpdateLists()
{
    // Neither list advances when the engine does not play this frame, even though components are
    // listed outside play mode too.
    if (!IsPlayingThisFrame())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    // Both steps pick the list by what runs now: inside a fixed step the physics list.
    Animation::ListNode* list = time->m_InFixedStep ? s_PhysicsList : s_FrameList;
    if (list != nullptr)
        UpdateList(*list, time->GetCurTime());
}
} // namespace

Animation::Animation(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_ListNode.owner = this;
}

Animation::~Animation()
{
    // Repeats the steps of CleanupBeforeDestroy. Each one leaves its container empty or its node
    // unlinked, so running them a second time does nothing.
    ReleaseRenderers();
    ClearBoundCurves();
    Unlink(m_ListNode);
    DeleteStates();
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TransferEnabled(transfer);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        if (transfer.IsVersion(2))
        {
            // Before the culling type there was only "animate if visible".
            bool onlyIfVisible = false;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = onlyIfVisible ? kBasedOnRenderers : kAlwaysAnimate;
        }
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    // The padding after the bool fields is part of the stored layout; without it the culling type
    // would be read from the wrong position.
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if constexpr (TransferFunction::IsReading())
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = kBasedOnRenderers; // the older renderer-based modes are one now
}

VR_DEFINE_OBJECT_TRANSFERS(Animation)

void Animation::DeleteStates()
{
    // The component owns its states, queued clones included. The queue and the active list only
    // borrow pointers into them, so both are emptied along with the states.
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

void Animation::CleanupBeforeDestroy()
{
    // On the main thread: the destructor may run on the batch-delete thread.
    ReleaseRenderers();
    ClearBoundCurves();
    DeleteStates();
    Unlink(m_ListNode);
    Behaviour::CleanupBeforeDestroy();
}

void Animation::Awake(int awakeMode)
{
    Behaviour::Awake(awakeMode);
    // In play mode a component without states is not listed here; BuildAnimationStates calls
    // AddToManager again once it has created some.
    AddToManager();
    // Dropping the old callbacks first keeps a repeated awake from registering twice with the same
    // renderer. With no states yet, collecting is left to BuildAnimationStates.
    ReleaseRenderers();
    if (m_CullingType == kBasedOnRenderers && !m_States.empty())
    {
        CollectRenderers();
        RecomputeVisibility();
    }
    if ((awakeMode & 13) != 0 && m_PlayAutomatically && GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && IsPlayMode())
        PlayDefaultClip(kStopAll);
}

void Animation::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    AddToManager();
}

void Animation::Deactivate(int)
{
    StopAll();
    if (!m_BoundCurves.empty())
    {
        // The bindings hold raw pointers to objects below this one, which may change while it is
        // inactive. The flag makes the next sample bind afresh.
        ClearBoundCurves();
        m_DirtyFlags |= AnimationState::kRebuildBindings;
    }
    RemoveFromManager();
}

void Animation::AddToManager()
{
    // The node leaves its list before any test, so a component that no longer qualifies ends up in
    // none. This is why enabling, visibility and awake changes can all use this one method.
    Unlink(m_ListNode);
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    if (!active || s_FrameList == nullptr)
        return;
    if (IsPlayMode())
    {
        // In play mode a listed component is enabled, has states and is either visible or set to
        // animate regardless of visibility.
        if (!GetEnabled() || m_States.empty() || !(m_Visible || m_CullingType == kAlwaysAnimate))
            return;
        PushBack(m_AnimatePhysics ? *s_PhysicsList : *s_FrameList, m_ListNode);
    }
    else
        PushBack(*s_FrameList, m_ListNode);
}

void Animation::RemoveFromManager()
{
    Unlink(m_ListNode);
}

void Animation::BuildAnimationStates()
{
    // Existing states are kept as they are, so later changes to the clip list have no effect until
    // the states are deleted. When no clip yields a state, the next lookup tries again.
    if (!m_States.empty() || m_Animations.empty())
        return;
    DeleteStates();
    m_States.reserve(m_Animations.size());
    const double now = CurrentTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = ResolveClip(reference);
        if (clip == nullptr)
            continue;
        if (!clip->m_Legacy)
        {
            DebugLogMessage(FormatString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(),
                                GetName())
                                .c_str(),
                0, "", 0, kLogModeWarning, clip->GetInstanceID());
            continue;
        }
        AnimationState* state = new AnimationState();
        // The clip's own wrap mode wins unless it is 0: with 0 on the clip and 2 on the component,
        // the state gets 2.
        state->Init(clip->GetName(), clip, clip->m_WrapMode != 0 ? clip->m_WrapMode : m_WrapMode, false, now);
        m_States.push_back(state);
    }
    if (m_CullingType == kBasedOnRenderers)
    {
        ReleaseRenderers();
        CollectRenderers();
        RecomputeVisibility();
    }
    // New states have no curve tables yet; the next sample fills them in RebuildBindings.
    m_DirtyFlags |= AnimationState::kRebuildBindings;
    AddToManager();
}

AnimationState* Animation::GetState(const AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

AnimationState* Animation::GetState(const char* name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

void Animation::LogForeignState(const AnimationState& state) const
{
    DebugLogMessage(FormatString("The animation state %s could not be played because it is not attached to the animation component!\nYou have "
                                 "to provide an animation state that is attached to the same animation component.",
                        state.GetName().c_str())
                        .c_str(),
        0, "", 0, kLogModeError, GetInstanceID());
}

bool Animation::OwnsState(const AnimationState& state) const
{
    // Compares addresses, so a state of another component with the same name or clip does not
    // count.
    return std::find(m_States.begin(), m_States.end(), &state) != m_States.end();
}

bool Animation::PlayDefaultClip(int playMode)
{
    AnimationClip* clip = ResolveClip(m_Animation);
    if (clip == nullptr)
        return false;
    if (AnimationState* state = GetState(clip))
    {
        Play(*state, playMode);
        return true;
    }
    DebugLogMessage("Default clip could not be found in attached animations list.", 0, "", 0, kLogModeLog, GetInstanceID());
    return false;
}

bool Animation::Play(AnimationState& state, int playMode)
{
    // Mode 1 waits for the playing states of the same layer and then switches without a fade.
    if (playMode == 1)
        return QueueCrossFade(state, kCompleteOthers, kStopSameLayer, 0) != nullptr;
    return CrossFade(state, playMode, true, 0);
}

bool Animation::CrossFade(AnimationState& target, int playMode, bool clearQueue, float fadeLength)
{
    // Without the kStopAll bit the target's layer is the limit: starting a state on layer 1 leaves
    // those on layer 0 and their queued clones alone.
    const bool allLayers = (playMode & kStopAll) != 0;
    const bool instant = fadeLength <= kInstantFade;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            state->SetPlaying(true, CurrentTime());
            if (instant)
            {
                state->SetWeight(1);
                // A fade still under way would go on moving the weight that was just set to 1, so
                // its flags are cleared.
                state->SetFlag(AnimationState::kFading | AnimationState::kStopWhenFaded | AnimationState::kFadeOutAtEnd, false);
            }
            else
                state->SetWeightTarget(1, fadeLength, false);
            state->SetFadeLength(fadeLength);
        }
        else if (instant)
        {
            state->Stop();
            state->SetWeight(0);
        }
        else
            state->SetWeightTarget(0, fadeLength, true);
    }
    // The clones dropped from the queue are flagged here and deleted by the next UpdateAnimation,
    // since m_States still holds them. The index moves on only when an entry stays, because
    // erasing shifts the next one into its place.
    if (clearQueue)
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].clone;
            if (allLayers || clone->GetLayer() == target.GetLayer())
            {
                clone->Stop();
                clone->SetFlag(AnimationState::kShouldCleanup, true);
                m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            }
            else
                ++i;
        }
    if (!OwnsState(target))
    {
        LogForeignState(target);
        return false;
    }
    return true;
}

AnimationState* Animation::QueueCrossFade(AnimationState& target, int queueMode, int playMode, float fadeLength)
{
    // The states must exist before the clone is added: BuildAnimationStates does nothing once the
    // list has an entry.
    BuildAnimationStates();
    if (!OwnsState(target))
    {
        LogForeignState(target);
        return nullptr;
    }
    // Playing a clone lets a state follow itself, as the original keeps its own time and weight.
    AnimationState* clone = new AnimationState();
    core::string name = target.GetName();
    name += " - Queued Clone";
    clone->Init(name.c_str(), target.GetClip(), target.GetWrapMode(), true, CurrentTime());
    clone->SetFlag(AnimationState::kAutoCleanup, true);
    clone->SetParentName(target.GetName().c_str());
    clone->SetLayer(target.GetLayer());
    // The clone animates the same clip, so the original's curve table fits and no rebuild is
    // needed. Clearing its dirty mask keeps its setup from requesting one through TakeDirtyMask.
    clone->ShareCurves(target.GetCurves());
    clone->ClearDirtyMask();
    m_States.push_back(clone);
    // The clone was appended at the end, while the weights need the states grouped by layer.
    m_DirtyFlags |= AnimationState::kResortStates;
    if (queueMode != kCompleteOthers)
    {
        CrossFade(*clone, playMode, true, fadeLength);
        return clone;
    }
    // The entry borrows the clone; m_States owns it.
    m_Queue.push_back(QueuedEntry{ playMode, 0, fadeLength, clone });
    return clone;
}

void Animation::StopAll()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

double Animation::RemainingTime(int32_t layer, bool allLayers) const
{
    double remaining = 0;
    for (const AnimationState* state : m_States)
    {
        if (!state->IsPlaying() || (!allLayers && state->GetLayer() != layer))
            continue;
        const int32_t mode = state->GetWrapMode();
        const double left = mode == AnimationState::kWrapDefault || mode == AnimationState::kWrapOnce
                                ? double(state->GetRangeStop()) - state->GetTime()
                                : kInfinity;
        remaining = std::max(remaining, left);
    }
    return remaining;
}

bool Animation::StartQueuedEntries()
{
    bool started = false;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // A copy, since the entry is erased before its fields are used.
        const QueuedEntry entry = m_Queue[i];
        const bool allLayers = (entry.playMode & kStopAll) != 0;
        const double reference = RemainingTime(entry.clone->GetLayer(), allLayers);
        // The fade starts early enough to overlap the end: with 0.5 seconds left, an entry with a
        // fade of 0.5 starts now and one of 0.2 waits. Behind a looping state it waits until that
        // state stops or leaves the layer.
        if (double(entry.fadeLength) >= reference)
        {
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            // The queue must not be cleared here, or the entries still waiting on this layer would
            // be lost and the loop's index would no longer fit.
            CrossFade(*entry.clone, entry.playMode, false, entry.fadeLength);
            started = true;
        }
        else
            ++i;
    }
    return started;
}

void Animation::UpdateAnimation(double time)
{
    for (int32_t layer : m_SyncLayers)
        AnimationState::SyncLayerTime(*this, layer);
    bool sample = false;
    std::vector<AnimationState*> stoppedNow;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        // A state about to be cleaned up is not collected, because it is deleted further down in
        // this same pass.
        if (state->IsPlaying() && state->UpdateTime(*this, time) && !state->HasFlag(AnimationState::kShouldCleanup))
            stoppedNow.push_back(state);
        if (state->GetClip() != nullptr && state->IsPlaying() && state->GetWeight() > 0.0001f)
            sample = true;
        m_DirtyFlags |= uint32_t(state->TakeDirtyMask());
        if (state->HasFlag(AnimationState::kShouldCleanup))
        {
            m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), [state](const QueuedEntry& e) { return e.clone == state; }), m_Queue.end());
            delete state;
            m_States.erase(m_States.begin() + std::ptrdiff_t(i));
            m_DirtyFlags |= AnimationState::kResortStates;
            // A new state may be allocated at the freed address and pass for the old one in
            // RefreshActiveStates. A count of 0 forces the comparison to fail.
            m_ActiveStateCount = 0;
            continue;
        }
        ++i;
    }
    if (StartQueuedEntries())
        sample = true;
    // States that stopped in this update still give their last pose, barely weighted.
    std::vector<float> wrappedTimes;
    wrappedTimes.reserve(stoppedNow.size());
    for (AnimationState* state : stoppedNow)
    {
        state->SetSavedWeight(state->GetWeight());
        wrappedTimes.push_back(state->GetWrappedTime());
        // Just above the 0.0001 limit of the blends. Alone on a binding the state is normalised to
        // full weight and shows its last pose; beside a state of weight 1 it is barely noticeable.
        state->SetWeight(0.0001001f);
        state->SetWrappedTime(state->GetWrappedTimeAtStop());
        state->SetFlag(AnimationState::kEnabled, true);
        sample = true;
    }
    if (sample)
        SampleAndApply();
    for (size_t i = 0; i < stoppedNow.size(); ++i)
    {
        // The borrowed weight, time and flag go back after the sample, so the state reads as
        // stopped with its own values.
        stoppedNow[i]->SetWeight(stoppedNow[i]->GetSavedWeight());
        stoppedNow[i]->SetWrappedTime(wrappedTimes[i]);
        stoppedNow[i]->SetFlag(AnimationState::kEnabled, false);
    }
}

void Animation::SortStates()
{
    // ComputeWeights relies on equal layers being adjacent and higher ones coming first. Within a
    // layer "walk" precedes "run", and "runFast" precedes "run" because the longer name wins a
    // tie.
    std::sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        const core::string& x = a->GetName();
        const core::string& y = b->GetName();
        const size_t common = std::min(x.size(), y.size());
        const int order = std::memcmp(x.data(), y.data(), common);
        return order != 0 ? order > 0 : x.size() > y.size();
    });
}

void Animation::AddSynchronisedLayer(int32_t layer)
{
    if (std::find(m_SyncLayers.begin(), m_SyncLayers.end(), layer) == m_SyncLayers.end())
        m_SyncLayers.push_back(layer);
}

void Animation::CollectRenderers()
{
    Transform* root = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (root == nullptr)
        return;
    // Walks the whole subtree, the component's own object included. Renderers added below it later
    // are not watched until the next collection.
    std::vector<Transform*> pending{ root };
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (Renderer* renderer = transform->GetGameObject().QueryComponent<Renderer>())
        {
            renderer->AddEventCallback(&OnRendererEvent, this);
            m_WatchedRenderers.push_back(renderer);
        }
        for (int i = transform->GetChildrenCount(); i-- > 0;)
            pending.push_back(&transform->GetChild(i));
    }
}

void Animation::ReleaseRenderers()
{
    for (Renderer* renderer : m_WatchedRenderers)
        renderer->RemoveEventCallback(&OnRendererEvent, this);
    m_WatchedRenderers.clear();
}

void Animation::RecomputeVisibility()
{
    bool visible = false;
    for (const Renderer* renderer : m_WatchedRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

void Animation::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    Animation& animation = *static_cast<Animation*>(userData);
    // One visible renderer is enough, so the others need no check; losing one means asking all
    // that remain.
    if (eventCode == kBecameVisible)
        animation.SetVisible(true);
    else if (eventCode == kBecameInvisible || eventCode == kWillDestroyEvent)
    {
        if (eventCode == kWillDestroyEvent)
        {
            std::vector<Renderer*>& watched = animation.m_WatchedRenderers;
            // The dying renderer leaves the list before the recount, which would otherwise still
            // ask it for its visibility.
            watched.erase(std::remove(watched.begin(), watched.end(), sender), watched.end());
        }
        animation.RecomputeVisibility();
    }
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsPlayMode())
        return;
    const bool wasListed = IsInUpdateList();
    AddToManager();
    // A component that has just joined its list is updated at once, so it does not show the pose
    // from before it was hidden.
    if (!wasListed && IsInUpdateList())
        UpdateAnimation(CurrentTime());
}

void Animation::InitializeClass()
{
    AnimationClip::SetClipHook(&AnimationState::OnClipChanged);
    s_FrameList = new ListNode();
    s_PhysicsList = new ListNode();
    // The lists must be valid circles before the player loop can call the step.
    InitList(*s_FrameList);
    InitList(*s_PhysicsList);
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.fields[kFixedStepField] = &UpdateListsStep;
    loop.fields[kFrameField] = &UpdateListsStep;
    s_NetworkProvider = new AnimationStateNetworkProvider();
    SetAnimationStateNetworkProvider(s_NetworkProvider);
    RegisterFieldNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationClip::SetClipHook(nullptr);
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // The slots and the provider are cleared only while they still hold this module's own entries,
    // so a replacement set by others stays.
    for (int field : { kFixedStepField, kFrameField })
        if (loop.fields[field] == &UpdateListsStep)
            loop.fields[field] = nullptr;
    for (ListNode** list : { &s_FrameList, &s_PhysicsList })
    {
        // Components still listed forget the list before it goes.
        while (*list != nullptr && (*list)->next != *list)
            Unlink(*(*list)->next);
        delete *list;
        *list = nullptr;
    }
    if (GetAnimationStateNetworkProvider() == s_NetworkProvider)
        SetAnimationStateNetworkProvider(nullptr);
    delete s_NetworkProvider;
    s_NetworkProvider = nullptr;
}

void Animation::UpdateListsStep()
{
    UpdateLists();
}

ModuleClassRegistrar gLegacyAnimationClasses([] {
    RegisterNativeClass<Animation, Behaviour>("Animation", "", 111, false,
        ClassCallbacks{ &Animation::InitializeClass, nullptr, &Animation::CleanupClass });
});
