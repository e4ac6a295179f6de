// The animator's bindings to its hierarchy and its two passes over all the
// animation outputs of a phase: the state-machine pass evaluates each
// animator's playables into its values (one job per animator), then fires
// events, behaviour messages and root motion on the main thread; the write
// pass writes the values into the transforms, one job per transform
// hierarchy, so that no two jobs write one hierarchy, then finishes the other
// bound properties on the main thread.
#include "Runtime/Animation/Animator/Animator.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "Runtime/Animation/Animator/SceneBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Controller/AnimationSetBindings.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/ClipEvaluation.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "Runtime/Animation/Evaluation/HumanConstant.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Renderers/Renderer.h"

using namespace animation;

// What an animator binds: its avatar (the asset's, or the generic avatar of
// its hierarchy), the animation set of its clips, the scene values those clips
// animate and the evaluation records their playables evaluate with; for a
// humanoid also the skeleton's transforms and the records of its avatar steps.
// Without a transform hierarchy the skeleton is bound to no transform: its
// pose lives in the scratch, and its world matrices serve skinned meshes.
struct AnimatorBindingState
{
    roduziz::memory::RoduzizAllocator alloc{ kMemAnimation };
    Transform* root = nullptr;
    // Borrowed from the avatar asset, or the same pointer as genericAvatar; the destructor frees
    // it through genericAvatar alone.
    const AvatarConstant* avatar = nullptr;
    AvatarConstant* genericAvatar = nullptr; // owned: the hierarchy's, when no avatar asset is named
    AvatarTransformBindings* skeleton = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarScratch* scratch = nullptr;
    AvatarEvalOutput* output = nullptr;
    AnimationSetBindings* ownedSet = nullptr;
    // Either the controller's shared set or ownedSet. Just ownedSet is destroyed here, so a
    // borrowed set outlives these bindings.
    const AnimationSetBindings* set = nullptr;
    AnimatorValueBindings* values = nullptr;
    // The evaluation constant keeps a pointer to this vector's data, so it must not be resized
    // once BuildBindings has filled the constant.
    std::vector<ClipBinding> clipBindings;
    // The evaluation input holds the addresses of timeInput and fullMask, so a state has to stay
    // where it was allocated and cannot be copied or moved.
    AvatarEvalInput timeInput;
    HumanPoseMask fullMask = HumanPoseMaskFull();
    AnimationPlayableEvaluationConstant constant;
    AnimationPlayableEvaluationInput input;
    EvaluationDataSet* dataSet = nullptr;
    SkeletonPose* globalPose = nullptr;     // hierarchy-less: the skeleton in the animator's frame
    std::vector<Matrix4x4f> worldMatrices; // hierarchy-less: per node, in the world
    // Raised by the first UpdateGlobalPose and kept until the bindings are replaced; before that,
    // AcquireGlobalPose hands out nothing.
    bool worldMatricesReady = false;
    // Says that dataSet holds a pose not yet written. RunStateMachine lowers it, EvaluateEntry
    // raises it, and FinishWrite lowers it again once the pose is in the scene.
    bool poseReady = false;
    // Takes an unseen animator through the visibility tests of Gather. It lasts for one write
    // pass: RunWrite lowers it at its end.
    bool forceEvaluation = false;

    // BuildBindings also deletes states it could not complete, so members may still be null here.
    // The generic avatar goes last, because the memory, scratch and output were created from it.
    ~AnimatorBindingState()
    {
        if (globalPose != nullptr)
            SkeletonPose::Destroy(globalPose, alloc);
        DestroyEvaluationDataSet(dataSet, alloc);
        DestroyAnimatorValueBindings(values, alloc);
        DestroyAnimationSetBindings(ownedSet, alloc);
        DestroyAvatarEvalOutput(output, alloc);
        DestroyAvatarScratch(scratch, alloc);
        DestroyAvatarMemory(memory, alloc);
        DestroyAvatarTransformBindings(skeleton, alloc);
        DestroyGenericAvatarConstant(genericAvatar, alloc);
    }
};

// One output's contribution to an animator: the output's weight and its source playable, which the
// pair does not own.
struct AnimatorPlayablePair
{
    float weight;
    AnimationPlayable* playable;
};

// The work of one animator in one pass. Jobs evaluate or write it, the hierarchy pointer is the
// key by which writes are grouped, and the events collected while evaluating wait here until the
// main thread fires them.
struct AnimatorJobEntry
{
    TransformHierarchy* hierarchy = nullptr;
    Animator* animator = nullptr;
    float deltaTime = 0;
    dynamic_array<AnimatorPlayablePair> pairs{ kMemTempJobAlloc };
    dynamic_array<AnimationClipEventRequest> events{ kMemTempJobAlloc };
};

namespace
{
// Bits of m_GuardFlags, raised while an animator is inside a step that calls out to other code.
// kGuardEvents keeps a nested evaluation from collecting events, kGuardIK stops nested IK
// messages, and kGuardFinishWrite keeps the bindings from being cleared or rebuilt.
enum AnimatorGuardBits : uint32_t
{
    kGuardRootMotion = 1u << 1,
    kGuardIK = 1u << 2,
    kGuardEvents = 1u << 3,
    kGuardFinishWrite = 1u << 4,
    kGuardRebindAll = 1u << 6,
};

// Overwritten by each RunWrite, also by the one RunEvaluationPass starts for a single animator.
Animator::PassCounters gLastWritePass;

// The clip tables of the set, as the clip playables look them up.
void FillClipBindings(AnimatorBindingState& state)
{
    const AnimationSet* set = state.set != nullptr ? state.set->animationSet : nullptr;
    // Entry i of this table belongs to clip i of the set, so the order has to stay the same.
    // Without a set the table is empty.
    state.clipBindings.assign(set != nullptr ? set->clipCount : 0u, ClipBinding());
    for (size_t i = 0; i < state.clipBindings.size(); ++i)
    {
        const AnimationSetClip& clip = set->clips[i];
        ClipBinding& b = state.clipBindings[i];
        b.m_Clip = clip.clip;
        // A negative count is taken as 0 before the cast; cast directly, -1 would become
        // 4294967295 curves.
        b.m_CurveCount = uint32_t(std::max(clip.valueCount, 0));
        b.m_Maps[kPositionMap] = clip.positions;
        b.m_Maps[kQuaternionMap] = clip.rotations;
        b.m_Maps[kEulerMap] = clip.eulers;
        b.m_Maps[kEulerOrderMap] = clip.eulerOrders;
        b.m_Maps[kScaleMap] = clip.scales;
        b.m_Maps[kFloatMap] = clip.floats;
        b.m_Maps[kIntegerMap] = clip.objects;
        if (clip.pptrCurveMapping != nullptr && !clip.pptrCurveMapping->empty())
            b.m_IntegerResults = reinterpret_cast<const int32_t*>(clip.pptrCurveMapping->data());
    }
}

// Evaluates one playable tree into `set`; finishing fills what it left
// unwritten with the defaults (and inverts the written mask).
void EvaluateTreeInto(AnimatorBindingState& state, AnimationPlayable& playable, EvaluationDataSet& set, bool finish)
{
    // The set is prepared before each evaluation, so the caller can use one set for several trees
    // in turn. When trees are blended, finishing waits: filled with defaults, a tree would seem to
    // have written values it never touched.
    PrepareEvaluationOutput(state.constant, state.input, set);
    AnimationPlayableEvaluationOutput out{ &set, false };
    playable.Evaluate(state.constant, state.input, out);
    if (finish)
        FinishEvaluationOutput(state.constant, state.input, out);
}

// A humanoid's steps after its playables: the body's motion integrated,
// the human pose retargeted onto the skeleton (feet held at their goals when
// a state asks for foot IK), the IK pass, the pose written into the avatar
// skeleton, and the avatar moved on. The root takes the body's motion at the
// rig's scale.
void EvaluateHumanAvatar(AnimatorBindingState& state, bool feetGoals, bool singleLayer)
{
    EvaluationDataSet& set = *state.dataSet;
    AvatarScratch& scratch = *state.scratch;
    // Without a human pose or a place for the motion there is nothing to retarget, and the
    // evaluated values stand as they are.
    if (set.m_HumanPose == nullptr || set.m_RootMotion == nullptr || scratch.m_RootMotion.IsNull())
        return;
    const AvatarConstant& avatar = *state.avatar;
    *scratch.m_HumanPoseB = *set.m_HumanPose;
    *scratch.m_RootMotion = *set.m_RootMotion;
    // Set at each evaluation, since timeInput lives on between frames and would otherwise keep the
    // last answer.
    state.timeInput.m_FeetGoals = feetGoals;
    // The steps build on each other through the scratch: motion first, then the retargeted pose,
    // then IK on that pose. The avatar's own position is advanced after the skeleton has been
    // written from it.
    IntegrateRootMotion(avatar, state.timeInput, scratch, *state.memory, *state.output);
    RetargetHumanPose(avatar, state.timeInput, scratch, *state.memory, *state.output, singleLayer);
    RunHumanIKPass(avatar, scratch, *state.memory, *state.output, false);
    // The skeleton stands in the avatar's frame before this frame's move: the
    // scene root takes the move itself, and the pose, sampled in the moved
    // frame, lands where the clip puts it.
    WriteHumanToAvatarSkeleton(avatar, scratch, state.memory->m_AvatarX, *state.output);
    AdvanceAvatarX(avatar, state.timeInput, scratch, *state.memory);
    ClearAvatarFirstEval(state.memory, state.timeInput.m_DeltaTime);
    // The motion goes back into the data set, where ApplyRootMotion reads it. The scratch keeps
    // the unscaled one.
    RootMotionOutput& motion = *set.m_RootMotion;
    motion = *scratch.m_RootMotion;
    xform delta = GetMotionDeltaX(motion);
    const float scale = avatar.HumanScale();
    // Just the translation is scaled: at a human scale of 0.5, a step of (0, 0, 2) becomes (0, 0,
    // 1), while the rotation stays the same.
    delta.t = float4{ delta.t.x * scale, delta.t.y * scale, delta.t.z * scale, 0 };
    SetMotionDeltaX(motion, delta);
}
} // namespace

// The parts of the passes that reach into an animator.
struct AnimatorPasses
{
    static void EvaluateEntry(AnimatorJobEntry& entry);
    static void WriteEntry(AnimatorJobEntry& entry);
    // With force, disabled animators are taken too, but the visibility tests still hold. When
    // others is not null, it receives the outputs whose target is something other than an
    // animator.
    static void Gather(const dynamic_array<PlayableOutput*>& outputs, std::vector<AnimatorJobEntry>& entries, bool stateMachinePass,
                       bool force, dynamic_array<PlayableOutput*>* others);
    static void RunStateMachine(std::vector<AnimatorJobEntry>& entries);
    static void RunWrite(std::vector<AnimatorJobEntry>& entries);
    static void RunIKMessages(std::vector<AnimatorJobEntry>& entries);
};

// One entry: its pairs blended by weight into the animator's values.
void AnimatorPasses::EvaluateEntry(AnimatorJobEntry& entry)
{
    // This may run on a worker thread, beside the evaluation of other animators. Gather has let in
    // bound animators alone, so the bindings are used without a null test.
    AnimatorBindingState& state = *entry.animator->m_Bindings;
    if (state.dataSet == nullptr || entry.pairs.empty())
        return;
    // A single playable is evaluated straight into the animator's values and its weight is not
    // applied to them: alone with weight 0.3 it still gives its full pose. The weight counts again
    // when events are collected.
    if (entry.pairs.size() == 1)
        EvaluateTreeInto(state, *entry.pairs[0].playable, *state.dataSet, true);
    else
    {
        // The accumulated weights and the per-tree data set last for this blend alone and come
        // from the temporary job allocator. Both are destroyed below even if one could not be
        // created.
        roduziz::memory::RoduzizAllocator scratch(kMemTempJobAlloc);
        ValueArrayWeight* weights = CreateValueArrayWeight(state.constant.m_Values, scratch);
        EvaluationDataSet* one = CreateDataSetFor(state.constant, scratch);
        EvaluationDataSet& out = *state.dataSet;
        if (weights != nullptr && one != nullptr)
        {
            // The output mask still carries the last evaluation; uncleared, old values would count
            // as written by this blend.
            ClearValueArrayMask(out.m_ValueMask);
            for (const AnimatorPlayablePair& pair : entry.pairs)
            {
                // The same set serves each pair in turn: what it holds is added to the blend
                // before the next tree is evaluated into it.
                EvaluateTreeInto(state, *pair.playable, *one, false);
                AccumulateValueArray(out.m_Values, weights, out.m_ValueMask, one->m_Values, one->m_ValueMask, pair.weight);
            }
            // The blend is closed with the accumulated weights and the default values. The
            // finishing step that the trees skipped then runs once, on the blended result.
            FinalizeValueArrayBlend(out.m_Values, out.m_ValueMask, weights, state.constant.m_DefaultValues);
            AnimationPlayableEvaluationOutput blended{ &out, false };
            FinishEvaluationOutput(state.constant, state.input, blended);
        }
        DestroyEvaluationDataSet(one, scratch);
        DestroyValueArrayWeight(weights, scratch);
    }
    // A scratch alone does not mean a humanoid: an animator without a transform hierarchy has one
    // for a generic avatar too.
    if (state.scratch != nullptr && state.avatar->HasHuman())
    {
        // One controller playable that asks for foot IK is enough to hold the feet for the whole
        // animator.
        bool feetGoals = false;
        for (const AnimatorControllerPlayable* playable : entry.animator->m_ControllerPlayables)
            feetGoals = feetGoals || playable->WantsFootIK();
        EvaluateHumanAvatar(state, feetGoals, entry.animator->m_MaxLayerCount <= 1);
    }
    if (state.globalPose != nullptr)
    {
        // The nodes no human bone drives take their animated values (the
        // avatar's pose where a node has none); the root stays the frame.
        const AvatarConstant& avatar = *state.avatar;
        SkeletonPose& pose = *state.scratch->m_SkeletonPose;
        // For a generic avatar the index array is null, which marks no node as driven by a human
        // bone. The closing 1 in the call below leaves out node 0, the root.
        const int32_t* humanNodes = avatar.HasHuman() ? avatar.m_HumanSkeletonReverseIndexArray.Get() : nullptr;
        BuildSkeletonPoseFromValues(*avatar.m_AvatarSkeleton, *avatar.m_AvatarSkeletonPose, *state.dataSet->m_Values, state.values->nodeValues,
                                    pose, humanNodes, 1);
        // With an identity root, the global pose is relative to the animator. UpdateGlobalPose
        // later multiplies by the root transform's world matrix, so the root's own place enters
        // once and not twice.
        pose.m_X[0] = IdentityXform();
        SkeletonPose::ComputeGlobal(avatar.m_AvatarSkeleton.Get(), &pose, state.globalPose);
    }
    state.poseReady = true;
    // While an animator fires its events the bit is set. A handler that makes it evaluate again
    // gets a new pose but no new events, so events cannot set off each other without end.
    if ((entry.animator->m_GuardFlags & kGuardEvents) == 0)
        for (const AnimatorPlayablePair& pair : entry.pairs)
            pair.playable->CollectAnimationEvents(entry.events, pair.weight);
}

namespace
{
// Each index is a different animator, because Gather merges the outputs of one animator into one
// entry. The jobs therefore fill separate entries without a lock.
void EvaluateEntryJob(void* userData, unsigned index)
{
    AnimatorPasses::EvaluateEntry((*static_cast<std::vector<AnimatorJobEntry>*>(userData))[index]);
}

// One tree that may not run in a job is enough to reject the entry, and RunStateMachine then
// evaluates the whole pass on the calling thread.
bool TreeIsJobSafe(const AnimatorJobEntry& entry)
{
    for (const AnimatorPlayablePair& pair : entry.pairs)
        if (!pair.playable->IsJobSafe())
            return false;
    return true;
}

// Ranges over the sorted entries. Hierarchies A, A, B give starts {0, 2, 3}: group 0 is entries 0
// and 1, group 1 is entry 2.
struct WriteGroups
{
    std::vector<AnimatorJobEntry>* entries;
    std::vector<size_t> starts; // first entry of each group, then the end
};

void WriteGroupJob(void* userData, unsigned index)
{
    WriteGroups& groups = *static_cast<WriteGroups*>(userData);
    // The entries of a group share a hierarchy, so they are written one after another inside the
    // same job.
    for (size_t i = groups.starts[index]; i < groups.starts[index + 1]; ++i)
        AnimatorPasses::WriteEntry((*groups.entries)[i]);
}

// Goes down through the resolved inputs, because a playable deep in the tree may hold pointers
// into the old bindings just as its root does.
void MarkTreeForRebind(AnimationPlayable& playable)
{
    playable.m_RebindNeeded = true;
    playable.m_SubtreeDirty = true;
    ForEachResolvedInput(playable, [](AnimationPlayable& input, int32_t) { MarkTreeForRebind(input); });
}

// Gives 0 when the graph no longer resolves; SetVisible treats 0 as a reason not to evaluate.
float AnimatorDeltaTime(const Animator& animator)
{
    const PlayableGraph* graph = animator.GetGraph().Resolve();
    return graph != nullptr ? float(graph->GetLastDelta()) : 0.0f;
}
} // namespace

// The write of one entry's transforms; the animator's root is left to the
// main thread, which moves it with the root motion.
void AnimatorPasses::WriteEntry(AnimatorJobEntry& entry)
{
    AnimatorBindingState& state = *entry.animator->m_Bindings;
    // poseReady is false when the pose was written before or the evaluation gave up; the
    // transforms then keep what they have. It stays raised during this call, so a humanoid written
    // early for its IK messages is written again by the job.
    if (!state.poseReady || state.values == nullptr || state.dataSet == nullptr)
        return;
    // The humanoid's skeleton below its root, which root motion moves.
    if (state.globalPose == nullptr && state.skeleton != nullptr && state.scratch != nullptr && !state.scratch->m_SkeletonPose.IsNull())
        WriteSkeletonPoseToTransforms(*state.skeleton, *state.scratch->m_SkeletonPose, 1);
    WriteTransformBindings(*state.values, *state.dataSet->m_Values, state.root);
}

// The contributing outputs' playables, one entry per animator.
void AnimatorPasses::Gather(const dynamic_array<PlayableOutput*>& outputs, std::vector<AnimatorJobEntry>& entries, bool stateMachinePass,
                            bool force, dynamic_array<PlayableOutput*>* others)
{
    for (PlayableOutput* o : outputs)
    {
        // The cast is unchecked: callers must pass animation outputs and no other kind.
        auto* output = static_cast<AnimationPlayableOutput*>(o);
        Animator* animator = dynamic_cast<Animator*>(output->GetTarget());
        if (animator == nullptr)
        {
            if (others != nullptr && output->GetTarget() != nullptr)
                others->push_back(output);
            continue;
        }
        AnimationPlayable* source = output->GetResolvedSource();
        // EnsureBound comes last because it may build the bindings. An output without a source, or
        // a disabled animator outside a forced pass, does not cause that work.
        if (source == nullptr || (!force && !animator->GetEnabled()) || !animator->EnsureBound())
            continue;
        const bool visible = animator->m_CullingMode == Animator::kCullAlwaysAnimate || animator->m_Visible;
        // The two passes cull differently. An unseen animator is left out of the state-machine
        // pass in kCullCompletely alone; in the other modes its states and events run on, and the
        // test below leaves out just the writing.
        if (stateMachinePass && animator->m_CullingMode == Animator::kCullCompletely && !visible && !animator->m_Bindings->forceEvaluation)
            continue;
        if (!stateMachinePass && !visible && !animator->m_Bindings->forceEvaluation)
            continue;
        const AnimatorPlayablePair pair{ output->GetWeight(), source };
        // One entry per animator is what lets the jobs work apart: two entries would evaluate into
        // the same data set at the same time.
        auto existing = std::find_if(entries.begin(), entries.end(), [&](const AnimatorJobEntry& e) { return e.animator == animator; });
        if (existing != entries.end())
        {
            existing->pairs.push_back(pair);
            // The animator's own controller leads.
            if (source == animator->m_ControllerPlayable)
                std::rotate(existing->pairs.begin(), existing->pairs.end() - 1, existing->pairs.end());
            continue;
        }
        entries.emplace_back();
        AnimatorJobEntry& entry = entries.back();
        entry.animator = animator;
        // Fetched here, before any job starts, and later compared by RunWrite as a plain pointer.
        entry.hierarchy = animator->m_Bindings->root->EnsureTransformHierarchy();
        entry.deltaTime = AnimatorDeltaTime(*animator);
        entry.pairs.push_back(pair);
    }
}

void AnimatorPasses::RunStateMachine(std::vector<AnimatorJobEntry>& entries)
{
    bool allJobSafe = true;
    for (AnimatorJobEntry& entry : entries)
    {
        AnimatorBindingState& state = *entry.animator->m_Bindings;
        // Work still pending on this animator has to end before its state is changed below.
        SyncFence(entry.animator->m_PendingJobFence);
        state.timeInput.m_DeltaTime = entry.deltaTime;
        // Lowered before evaluating, so that an evaluation that returns early does not leave last
        // frame's pose marked as new.
        state.poseReady = false;
        // Preparing allocates the playables' memory: here, not in the jobs.
        for (const AnimatorPlayablePair& pair : entry.pairs)
        {
            PrepareAnimationTreeMemory(*pair.playable, state.constant);
            // A requested pose is captured before the evaluation, once the playable's memory
            // exists.
            if (pair.playable->m_CaptureRequested)
                pair.playable->CapturePose(state.constant, nullptr);
        }
        allJobSafe = allJobSafe && TreeIsJobSafe(entry);
    }
    // With a single entry, or without a job queue, the evaluation runs right here in the loop
    // below.
    if (allJobSafe && entries.size() > 1 && GetJobQueue() != nullptr)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &EvaluateEntryJob, &entries, unsigned(entries.size()), nullptr, kScheduleImmediate);
        // The wait follows at once: the jobs point into entries, and the code after this changes
        // the same animators.
        SyncFence(fence);
    }
    else
        for (AnimatorJobEntry& entry : entries)
            EvaluateEntry(entry);

    // Events fire after every entry has been evaluated, since a handler may reach other animators
    // and must not meet a half-finished evaluation.
    for (AnimatorJobEntry& entry : entries)
    {
        Animator& animator = *entry.animator;
        if (animator.m_FireEvents && !entry.events.empty() && animator.GetGameObjectPtr() != nullptr)
        {
            animator.m_GuardFlags |= kGuardEvents;
            for (const AnimationClipEventRequest& request : entry.events)
                if (request.clip != nullptr)
                    request.clip->FireAnimationEvents(request, animator);
            animator.m_GuardFlags &= ~kGuardEvents;
        }
        // An event handler may have dropped the bindings, hence the new test. The same goes for
        // the test in the next loop.
        if (animator.IsBound())
            SendStateMachineBehaviourMessages(animator.m_ControllerPlayables, 7);
    }
    // A second loop, so that the events and behaviour messages of every entry have run before the
    // first object is moved.
    for (AnimatorJobEntry& entry : entries)
    {
        Animator& animator = *entry.animator;
        if (!animator.IsBound())
            continue;
        // The first evaluation is marked finished after root motion has been applied, so handlers
        // of the move still find the playables in their first evaluation.
        animator.ApplyRootMotion(entry);
        for (AnimatorControllerPlayable* playable : animator.m_ControllerPlayables)
            playable->FinishFirstEvaluation();
    }
}

void AnimatorPasses::RunWrite(std::vector<AnimatorJobEntry>& entries)
{
    // Entries of one hierarchy are written by one job.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AnimatorJobEntry& a, const AnimatorJobEntry& b)
                     { return reinterpret_cast<uintptr_t>(a.hierarchy) < reinterpret_cast<uintptr_t>(b.hierarchy); });
    // The stable sort above puts entries of one hierarchy side by side in the order they were
    // gathered; a new group starts where the pointer changes.
    WriteGroups groups{ &entries, {} };
    for (size_t i = 0; i < entries.size(); ++i)
        if (i == 0 || entries[i].hierarchy != entries[i - 1].hierarchy)
            groups.starts.push_back(i);
    // Counted before the end mark is added. With no entries the count is 0 and starts holds just
    // {0}, so no job is scheduled.
    const size_t groupCount = groups.starts.size();
    groups.starts.push_back(entries.size());
    gLastWritePass = Animator::PassCounters{};
    gLastWritePass.writeJobs = uint32_t(groupCount);
    gLastWritePass.entries = uint32_t(entries.size());
    for (const AnimatorJobEntry& entry : entries)
        gLastWritePass.pairs += uint32_t(entry.pairs.size());
    // Scripts run here, before the write jobs start, so that no script touches a transform while a
    // job writes it.
    RunIKMessages(entries);
    // Even a single group goes to a job here, unlike the evaluation, which wants at least two
    // entries.
    if (groupCount > 0 && GetJobQueue() != nullptr)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &WriteGroupJob, &groups, unsigned(groupCount), nullptr, kScheduleImmediate);
        SyncFence(fence);
    }
    else
        for (unsigned i = 0; i < groupCount; ++i)
            WriteGroupJob(&groups, i);
    for (AnimatorJobEntry& entry : entries)
    {
        // The jobs have ended, so the floats, object references and root transform can be written
        // from this thread.
        entry.animator->FinishWrite();
        if (entry.animator->m_Bindings != nullptr)
            entry.animator->m_Bindings->forceEvaluation = false;
    }
}

// The humanoids' IK pass, layer by layer: their skeletons are written first,
// so that a script's "OnAnimatorIK" reads this frame's pose. No script call
// sets an IK goal here, so the solve the state-machine pass ran stands.
void AnimatorPasses::RunIKMessages(std::vector<AnimatorJobEntry>& entries)
{
    int32_t layers = 0;
    std::vector<AnimatorJobEntry*> humans;
    for (AnimatorJobEntry& entry : entries)
    {
        const AnimatorBindingState* state = entry.animator->m_Bindings;
        if (state == nullptr || state->avatar == nullptr || !state->avatar->HasHuman() || state->scratch == nullptr)
            continue;
        humans.push_back(&entry);
        // The highest layer count of the humanoids bounds the loop below; an animator with fewer
        // layers is passed over by HasIKPassLayer.
        layers = std::max(layers, entry.animator->m_MaxLayerCount);
    }
    // The skeletons are written at the first listener found and not again. With no listener this
    // early write is spared, and the jobs do the work once.
    bool written = false;
    // Layers form the outer loop: two animators A and B with two IK layers each get their messages
    // in the order A0, B0, A1, B1.
    for (int32_t layer = 0; layer < layers; ++layer)
        for (AnimatorJobEntry* entry : humans)
        {
            Animator& animator = *entry->animator;
            if (!animator.IsBound() || !animator.HasIKPassLayer(layer))
                continue;
            GameObject* go = animator.GetGameObjectPtr();
            // Either the object's scripts or a state machine behaviour may listen; without one of
            // them the layer is passed over.
            bool listened = go != nullptr && go->WillHandleMessage(kOnAnimatorIK);
            for (const AnimatorControllerPlayable* playable : animator.m_ControllerPlayables)
                listened = listened || (playable != nullptr && playable->HasStateMachineBehaviours());
            if (!listened)
                continue;
            if (!written)
            {
                // The other humanoids are written as well, since a script on one character may
                // read the skeleton of another. An earlier message may have unbound one of them.
                for (AnimatorJobEntry* human : humans)
                    if (human->animator->IsBound())
                        WriteEntry(*human);
                written = true;
            }
            animator.SendIKMessages(layer);
        }
}

bool Animator::HasIKPassLayer(int32_t layer) const
{
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        const ControllerConstant* constant = playable != nullptr ? playable->GetRuntimeMemory().m_Constant : nullptr;
        // The cast also rejects negative layers: -1 becomes 4294967295, which is not below the
        // layer count.
        if (constant != nullptr && uint32_t(layer) < constant->m_LayerCount && constant->m_LayerArray[uint32_t(layer)]->m_IKPass)
            return true;
    }
    return false;
}

void Animator::SendIKMessages(int32_t layer)
{
    GameObject* go = GetGameObjectPtr();
    // A handler that leads back here during its own IK message is turned away by the bit, so the
    // messages do not nest.
    if (go == nullptr || (m_GuardFlags & kGuardIK) != 0)
        return;
    m_GuardFlags |= kGuardIK;
    if (go->WillHandleMessage(kOnAnimatorIK))
        go->SendMessage(kOnAnimatorIK, MessageData::FromInt(layer));
    // Asked after the script has run, as the script may have unbound the animator.
    if (IsBound())
        SendStateMachineBehaviourMessages(m_ControllerPlayables, 16);
    m_GuardFlags &= ~kGuardIK;
}

void Animator::StateMachinePass(const dynamic_array<PlayableOutput*>& outputs)
{
    std::vector<AnimatorJobEntry> entries;
    dynamic_array<PlayableOutput*> others(kMemTempAlloc);
    AnimatorPasses::Gather(outputs, entries, true, false, &others);
    // Targets that are not animators run first; false asks for their state-machine half, and
    // WritePass passes true for the other.
    AnimationPlayableOutput::RunTargetPasses(others, false);
    AnimatorPasses::RunStateMachine(entries);
}

void Animator::WritePass(const dynamic_array<PlayableOutput*>& outputs)
{
    std::vector<AnimatorJobEntry> entries;
    dynamic_array<PlayableOutput*> others(kMemTempAlloc);
    // Gathered anew and not kept from the state-machine pass: scripts have run in between, and the
    // visibility test of this pass is a different one.
    AnimatorPasses::Gather(outputs, entries, false, false, &others);
    AnimationPlayableOutput::RunTargetPasses(others, true);
    AnimatorPasses::RunWrite(entries);
}

const Animator::PassCounters& Animator::GetLastWritePassCounters()
{
    return gLastWritePass;
}

namespace
{
// Builds the list with base class pointers that Gather expects, as an array of derived pointers
// cannot be passed for it. The passes then walk this copy and not m_BoundOutputs.
dynamic_array<PlayableOutput*> AnimatorOwnOutputs(const dynamic_array<AnimationPlayableOutput*>& bound)
{
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (AnimationPlayableOutput* output : bound)
        outputs.push_back(output);
    return outputs;
}
} // namespace

// The state-machine pass for this animator alone, even while it is disabled. Outputs with another
// target are dropped, because no list is passed for them.
void Animator::RunUpdatePass()
{
    const dynamic_array<PlayableOutput*> outputs = AnimatorOwnOutputs(m_BoundOutputs);
    std::vector<AnimatorJobEntry> entries;
    AnimatorPasses::Gather(outputs, entries, true, true, nullptr);
    AnimatorPasses::RunStateMachine(entries);
}

// The write half for this animator alone. It writes a pose that an evaluation has left ready;
// without one the scene values stay as they are.
void Animator::RunEvaluationPass()
{
    const dynamic_array<PlayableOutput*> outputs = AnimatorOwnOutputs(m_BoundOutputs);
    std::vector<AnimatorJobEntry> entries;
    AnimatorPasses::Gather(outputs, entries, false, true, nullptr);
    AnimatorPasses::RunWrite(entries);
}

// ---- bindings ----

void Animator::ClearBindings()
{
    // FinishWrite reads the bindings while it calls out to the scene, so they may not go away
    // under it.
    if ((m_GuardFlags & kGuardFinishWrite) != 0 || m_Bindings == nullptr)
        return;
    // Pending jobs may still use the bindings, so they are waited for before anything is freed.
    SyncFence(m_PendingJobFence);
    // Every playable of the trees holds pointers into the bindings: each takes
    // its memory again against the next ones.
    for (AnimationPlayableOutput* output : m_BoundOutputs)
        if (AnimationPlayable* source = output->GetResolvedSource())
            MarkTreeForRebind(*source);
    delete m_Bindings;
    m_Bindings = nullptr;
    m_AvatarSkeleton = nullptr;
    m_AvatarLink.Clear();
    m_Avatar = nullptr;
}

void Animator::RebuildBindings(bool reset)
{
    if (reset)
    {
        // A reset first puts the default values back into the scene, which is possible just as
        // long as the old bindings exist. Passing null as the root leaves no transform out of this
        // write.
        if (m_Bindings != nullptr && m_Bindings->values != nullptr && m_Bindings->values->values != nullptr)
        {
            WriteTransformBindings(*m_Bindings->values, *m_Bindings->values->values, nullptr);
            WriteFloatBindings(*m_Bindings->values, *m_Bindings->values->values);
            NotifyTransformChanges(*m_Bindings->root, false);
        }
        ClearBindings();
        ReleaseControllerPlayable();
    }
    if ((m_GuardFlags & kGuardFinishWrite) != 0)
        return;
    // The order matters: BuildBindings gives up without bound outputs, which come from the graph,
    // and SetupCulling may evaluate at once when the animator comes into view.
    BuildGraph();
    BuildBindings();
    SetupCulling();
}

// Works on a local state: it picks the avatar, makes the skeleton records, picks the animation
// set, binds the scene values and fills the evaluation constant. Where a step fails, the state is
// deleted and m_Bindings stays null, so EnsureBound gives false and the next pass tries again.
void Animator::BuildBindings()
{
    GameObject* go = GetGameObjectPtr();
    if ((m_GuardFlags & kGuardFinishWrite) != 0 || go == nullptr || !go->IsActive())
        return;
    ClearBindings();
    // An animator binds the avatar it names, else the generic avatar of its
    // hierarchy; without a hierarchy only a named avatar gives a skeleton.
    Transform* root = go->QueryComponent<Transform>();
    if (root == nullptr || m_BoundOutputs.empty())
        return;
    auto* state = new AnimatorBindingState();
    state->root = root;
    Avatar* avatarAsset = dynamic_cast<Avatar*>(PPtr<Object>(m_AvatarID).Resolve());
    m_Avatar = avatarAsset;
    if (avatarAsset != nullptr)
        avatarAsset->GetUserList().AddUser(m_AvatarLink);
    state->avatar = avatarAsset != nullptr ? avatarAsset->GetAvatarConstant() : nullptr;
    // The generic avatar stands in when no avatar asset resolves. An asset that resolves but has
    // no constant does not fall back to it: the animator stays unbound.
    if (state->avatar == nullptr && avatarAsset == nullptr && m_HasTransformHierarchy)
        state->avatar = state->genericAvatar = CreateHierarchyAvatarConstant(*root, state->alloc);
    if (state->avatar == nullptr)
    {
        delete state;
        return;
    }
    // Without transforms for its bones the animator needs a scratch for a generic avatar as well,
    // since the pose lives there. The memory and the eval output serve the humanoid steps alone.
    if (!m_HasTransformHierarchy)
    {
        const AvatarConstant& avatar = *state->avatar;
        state->skeleton = CreateExposedTransformBindings(*root, avatar, state->alloc);
        if (avatar.HasHuman())
        {
            state->memory = CreateAvatarMemory(state->avatar, state->alloc);
            state->output = CreateAvatarEvalOutput(state->avatar, state->alloc);
        }
        state->scratch = CreateAvatarScratch(state->avatar, false, state->alloc);
        BindAvatarScratch(state->scratch, true, nullptr, state->alloc);
        const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
        // EvaluateEntry falls back to the avatar's pose for a node without an animated value, so
        // that pose must cover each skeleton node: 50 nodes with a pose of 49 give no global pose,
        // and the binding is given up below.
        if (skeleton != nullptr && skeleton->m_Count > 0 && avatar.m_AvatarSkeletonPose.Get() != nullptr &&
            avatar.m_AvatarSkeletonPose->m_Count >= skeleton->m_Count)
            state->globalPose = SkeletonPose::Create(skeleton, state->alloc);
        if (state->skeleton == nullptr || state->globalPose == nullptr || state->scratch == nullptr || state->scratch->m_RootMotion.IsNull() ||
            state->scratch->m_SkeletonPose.IsNull() || (avatar.HasHuman() && (state->memory == nullptr || state->output == nullptr)))
        {
            delete state;
            return;
        }
        // One matrix per skeleton node, identity until UpdateGlobalPose fills them.
        state->worldMatrices.assign(skeleton->m_Count, Matrix4x4f::identity);
    }
    else if (state->avatar->HasHuman())
    {
        state->skeleton = CreateAvatarTransformBindings(*root, *state->avatar, state->alloc);
        state->memory = CreateAvatarMemory(state->avatar, state->alloc);
        state->output = CreateAvatarEvalOutput(state->avatar, state->alloc);
        state->scratch = CreateAvatarScratch(state->avatar, true, state->alloc);
        BindAvatarScratch(state->scratch, true, nullptr, state->alloc);
        if (state->skeleton == nullptr || state->memory == nullptr || state->output == nullptr || state->scratch == nullptr ||
            state->scratch->m_RootMotion.IsNull() || state->scratch->m_SkeletonPose.IsNull())
        {
            delete state;
            return;
        }
    }
    auto* controller = dynamic_cast<AnimatorController*>(GetRuntimeAnimatorController());
    // The controller's set covers its own clips, so it is borrowed just when the controller's
    // output is the one bound output. Otherwise a set is made from the clips found in the trees.
    if (controller != nullptr && m_BoundOutputs.size() == 1 && controller->GetAnimationSetBindings() != nullptr)
        state->set = controller->GetAnimationSetBindings();
    else
    {
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        for (AnimationPlayableOutput* output : m_BoundOutputs)
            if (AnimationPlayable* source = output->GetResolvedSource())
                source->CollectAnimationClips(clips);
        // A clip used by several playables may be collected more than once. Sorting brings equal
        // pointers together: {B, A, B} becomes {A, B, B}, and unique then leaves 2 distinct clips
        // at the front.
        std::sort(clips.begin(), clips.end());
        const uint32_t distinct = uint32_t(std::unique(clips.begin(), clips.end()) - clips.begin());
        state->ownedSet = CreateAnimationSetBindings(clips.data(), distinct, state->alloc);
        state->set = state->ownedSet;
    }
    if (state->set == nullptr || state->set->animationSet == nullptr || state->set->animationSet->values == nullptr)
    {
        delete state;
        return;
    }
    const AnimatorCurveSet curves = MakeAnimatorCurveSet(*state->set);
    state->values = m_HasTransformHierarchy ? CreateAnimatorValueBindings(curves, *root, state->avatar, m_AllowConstantClipSamplingOptimization, state->alloc)
                                            : CreateOptimizedValueBindings(curves, *root, *state->avatar, *state->skeleton,
                                                                           m_AllowConstantClipSamplingOptimization, state->alloc);
    if (state->values == nullptr || state->values->values == nullptr)
    {
        delete state;
        return;
    }
    // The clip tables come from the chosen set and must be filled before the constant takes their
    // address and count.
    FillClipBindings(*state);
    const AnimationSet& set = *state->set->animationSet;
    AnimationPlayableEvaluationConstant& c = state->constant;
    c.m_Values = set.values;
    c.m_BindingValues = set.values;
    // The defaults belong to the value bindings and not to the set: several animators may share a
    // set while each has its own scene values.
    c.m_DefaultValues = state->values->values;
    c.m_AnimationSetBindings = state->set;
    c.m_Avatar = state->avatar;
    c.m_GenericBindingCount = uint32_t(state->set->genericBindingCount);
    c.m_GenericBindings = state->set->genericBindings;
    c.m_GenericRootData = state->values->nodeValues;
    c.m_ClipBindingCount = uint32_t(state->clipBindings.size());
    c.m_ClipBindings = state->clipBindings.data();
    c.m_GravityWeightIndex = set.gravityWeightIndex;
    c.m_HasRootMotion = set.hasRootMotion;
    c.m_IsHuman = state->avatar->HasHuman();
    c.m_Animator = this;
    // These addresses point into the state itself, which is on the heap and is not moved
    // afterwards.
    state->input.m_TimeInput = &state->timeInput;
    state->input.m_BodyMask = &state->fullMask;
    // Made last, because the data set is created from the constant filled above.
    state->dataSet = CreateDataSetFor(c, state->alloc);
    if (state->dataSet == nullptr)
    {
        delete state;
        return;
    }
    // From here on the animator counts as bound; until this line a failure has left nothing of the
    // new state in m_Bindings.
    m_Bindings = state;
    m_AvatarSkeleton = state->avatar->m_AvatarSkeleton.Get();
    // Root motion takes the place of the curves on the Animator's own position
    // and rotation: clips without motion curves would leave it still without a
    // word. Said once an Animator, as its bindings are built more than once.
    if (m_ApplyRootMotion && !set.hasRootMotion && (state->values->rootPositionIndex >= 0 || state->values->rootRotationIndex >= 0) &&
        !std::exchange(m_ToldRootMotionStill, true))
        DebugLogMessage(FormatString("The Animator of \"%s\" applies root motion, so the curves on its own position and rotation are not "
                                     "written, and its clips have no motion curves (MotionT, MotionQ): it stays in place. Turn root motion off "
                                     "or give the clips motion curves.",
                            GetGameObject().GetName()).c_str(),
            0, "", 0, kLogModeWarning, GetInstanceID());
    // The playables take their memory against the new bindings at the next pass.
    for (AnimationPlayableOutput* output : m_BoundOutputs)
        if (AnimationPlayable* source = output->GetResolvedSource())
            MarkTreeForRebind(*source);
}

// Binds on first use and hands the current speed to the controller's playable on each call, so a
// changed m_Speed takes effect at the next pass.
bool Animator::EnsureBound()
{
    if (m_Bindings == nullptr)
        BuildBindings();
    if (m_ControllerID != 0 && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetSpeed(m_Speed);
    return m_Bindings != nullptr;
}

// Null while the animator is unbound. The array belongs to the bindings, so the pointer must not
// be kept across a rebuild.
const animation::ValueArray* Animator::GetEvaluatedValues() const
{
    return m_Bindings != nullptr && m_Bindings->dataSet != nullptr ? m_Bindings->dataSet->m_Values : nullptr;
}

void Animator::RebindAll()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Animator>(), animators);
    for (Object* object : animators)
    {
        Animator* animator = static_cast<Animator*>(object);
        animator->m_GuardFlags |= kGuardRebindAll;
        // Passing false keeps the controller's playable and writes no defaults to the scene;
        // BuildBindings itself clears the old bindings.
        animator->RebuildBindings(false);
        animator->m_GuardFlags &= ~kGuardRebindAll;
    }
}

// ---- root motion and the end of the write ----

void Animator::ApplyRootMotion(AnimatorJobEntry&)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || m_Bindings == nullptr)
        return;
    m_GuardFlags |= kGuardRootMotion;
    // A script or a behaviour that takes the move moves the object itself.
    bool handled = false;
    // Listening is enough to count as handled: the built-in motion is skipped even if the script
    // moves nothing.
    if (go->WillHandleMessage(kOnAnimatorMove))
    {
        go->SendMessage(kOnAnimatorMove);
        handled = true;
    }
    if (IsBound())
        handled = SendStateMachineBehaviourMessages(m_ControllerPlayables, 8) || handled;
    // Tested again, as the messages above may have dropped the bindings that hold the motion.
    if (!handled && m_ApplyRootMotion && IsBound() && m_Bindings->dataSet != nullptr && m_Bindings->dataSet->m_RootMotion != nullptr)
        ApplyBuiltinRootMotion(*m_Bindings->dataSet->m_RootMotion);
    m_GuardFlags &= ~kGuardRootMotion;
}

void Animator::ApplyBuiltinRootMotion(const RootMotionOutput& motion)
{
    // The motion is in the root's own frame: it turns with the root and scales with it.
    Transform& root = *m_Bindings->root;
    const Quaternionf rotation = root.GetRotation();
    const Vector3f scale = root.GetWorldScaleLossy();
    const xform delta = GetMotionDeltaX(motion);
    const float4& displacement = delta.t;
    const float4& turn = delta.q;
    RootMotionData data;
    // Scaled first and turned afterwards: with a root scale of 2 and a quarter turn about Y, a
    // step of (0, 0, 1) becomes (0, 0, 2) and then (2, 0, 0) in the world.
    data.deltaPosition = RotateVectorByQuat(rotation, Vector3f(displacement.x * scale.x, displacement.y * scale.y, displacement.z * scale.z));
    // The turn is in the root's frame and so stands on the right. Normalizing keeps rounding
    // errors from growing as each frame's rotation builds on the last.
    data.targetRotation = NormalizeSafe(rotation * Quaternionf(turn.x, turn.y, turn.z, turn.w));
    data.gravityWeight = motion.m_GravityWeight;
    // A body or a character controller on the object takes the move through physics.
    GetGameObject().SendMessage(kOnAnimatorMoveBuiltin, MessageData::FromObject(&data));
    // A receiver that sets applied has moved the object itself. The bindings are asked for again
    // because root and motion both point into them.
    if (data.applied || !IsBound())
        return;
    const bool still = motion.m_Velocity.x == 0 && motion.m_Velocity.y == 0 && motion.m_Velocity.z == 0 && motion.m_AngularVelocity.x == 0 &&
                       motion.m_AngularVelocity.y == 0 && motion.m_AngularVelocity.z == 0;
    // With no velocity at all the transform is left alone, so a standing character sends no change
    // messages.
    if (still)
        return;
    TransformHierarchy& h = *root.EnsureTransformHierarchy();
    const uint32_t changed =
        TransformHierarchy::WriteWorldPositionAndRotation(h, root.GetHierarchyIndex(), root.GetPosition() + data.deltaPosition, data.targetRotation);
    // The returned mask says what really changed; 0 means nobody needs to be told. In physics mode
    // the change is also marked as coming from animation.
    if (changed != 0)
        root.SendTransformChanged(changed | (m_UpdateMode == kUpdatePhysics ? uint32_t(kChangedByAnimation) : 0u));
}

void Animator::FinishWrite()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || m_Bindings == nullptr || m_Bindings->values == nullptr || m_Bindings->dataSet == nullptr)
        return;
    // Writing properties can lead back into this animator. While the bit is up, ClearBindings and
    // BuildBindings return at once, so the values read below stay alive.
    m_GuardFlags |= kGuardFinishWrite;
    const ValueArray& values = *m_Bindings->dataSet->m_Values;
    if (m_Bindings->poseReady)
    {
        WriteFloatBindings(*m_Bindings->values, values);
        WriteObjectReferenceBindings(*m_Bindings->values, values);
        WriteRootTransform(*m_Bindings->values, values, *m_Bindings->root, m_ApplyRootMotion, m_UpdateMode == kUpdatePhysics);
        UpdateGlobalPose();
        // The pose is used up: another write pass without a new evaluation writes nothing, and
        // SetVisible knows by this that it must evaluate first.
        m_Bindings->poseReady = false;
    }
    m_GuardFlags &= ~kGuardFinishWrite;
}

void Animator::UpdateGlobalPose()
{
    AnimatorBindingState& state = *m_Bindings;
    // Null when the bones have transforms of their own; no matrices are needed then.
    if (state.globalPose == nullptr)
        return;
    // After the root has taken this frame's motion, so the skin goes with it.
    const Matrix4x4f rootToWorld = state.root->GetLocalToWorldMatrix();
    const SkeletonPose& pose = *state.globalPose;
    for (uint32_t i = 0; i < pose.m_Count && i < state.worldMatrices.size(); ++i)
    {
        const xform& x = pose.m_X[i];
        Matrix4x4f local;
        local.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), Vector3f(x.s.x, x.s.y, x.s.z));
        // Root matrix times node matrix: with neither turned nor scaled, a root at x = 5 and a
        // node at x = 1 give a world x of 6.
        state.worldMatrices[i] = rootToWorld;
        state.worldMatrices[i] *= local;
    }
    state.worldMatricesReady = true;
}

// Gives the matrices of the last finished write, or null with a count of 0 before the first. They
// belong to the bindings, so the pointer ends with them.
const Matrix4x4f* Animator::AcquireGlobalPose(uint32_t& nodeCount)
{
    if (m_Bindings == nullptr || !m_Bindings->worldMatricesReady)
    {
        nodeCount = 0;
        return nullptr;
    }
    nodeCount = uint32_t(m_Bindings->worldMatrices.size());
    return m_Bindings->worldMatrices.data();
}

// ---- culling ----

void Animator::ReleaseCullingRenderers()
{
    // The list keeps instance ids and not pointers, so a renderer that is already gone simply
    // fails to resolve and is passed over.
    for (int32_t id : m_CullingRenderers)
        if (Object* renderer = PPtr<Object>(id).Resolve())
            renderer->RemoveEventCallback(&OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animator::SetupCulling()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // Old callbacks go first; a second setup would otherwise register this animator twice with the
    // same renderer.
    ReleaseCullingRenderers();
    if (m_CullingMode == kCullAlwaysAnimate)
    {
        SetVisible(true);
        return;
    }
    Transform* root = go->QueryComponent<Transform>();
    std::vector<Transform*> pending;
    if (root != nullptr)
        pending.push_back(root);
    // Walks the hierarchy with its own stack instead of recursion, so its depth does not weigh on
    // the call stack. Children are pushed from last to first and thus come off in their own order.
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (Renderer* renderer = transform->GetGameObject().QueryComponent<Renderer>())
        {
            renderer->AddEventCallback(&OnRendererEvent, this);
            m_CullingRenderers.push_back(renderer->GetInstanceID());
        }
        for (int i = transform->GetChildrenCount(); i-- > 0;)
            pending.push_back(&transform->GetChild(i));
    }
    RecomputeVisibility();
}

void Animator::RecomputeVisibility()
{
    // One visible renderer is enough. With no renderers the answer is false, so an animator that
    // culls and has nothing to draw counts as unseen.
    bool visible = false;
    for (int32_t id : m_CullingRenderers)
        if (const Renderer* renderer = dynamic_cast<const Renderer*>(PPtr<Object>(id).Resolve()))
            visible = visible || (renderer->IsInScene() && renderer->IsVisibleInScene());
    SetVisible(visible);
}

void Animator::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    Animator& animator = *static_cast<Animator*>(userData);
    // One renderer coming into view settles the matter, but one that leaves says nothing about the
    // others, so that case looks at the whole list again.
    if (eventCode == kBecameVisible)
        animator.SetVisible(true);
    else if (eventCode == kBecameInvisible || eventCode == kWillDestroyEvent)
    {
        if (eventCode == kWillDestroyEvent && sender != nullptr)
        {
            dynamic_array<int32_t>& list = animator.m_CullingRenderers;
            // The dying renderer leaves the list before visibility is worked out, so it cannot
            // count as visible. The last id fills its place: removing 4 from {4, 7, 9} gives {9,
            // 7}.
            auto it = std::find(list.begin(), list.end(), sender->GetInstanceID());
            if (it != list.end())
            {
                *it = list.back();
                list.pop_back();
            }
        }
        animator.RecomputeVisibility();
    }
}

void Animator::SetVisible(bool visible)
{
    // The old value is kept because the catch-up below runs just on the change from unseen to
    // seen.
    const bool was = m_Visible;
    m_Visible = visible;
    // Culled completely, the bound playables do not advance while unseen.
    const bool pause = m_CullingMode == kCullCompletely && !visible;
    // Play states are touched just when the pause changes, so repeated calls do not restart a
    // playable that something else has paused.
    if (pause != m_PausedByCulling)
    {
        m_PausedByCulling = pause;
        for (AnimationPlayableOutput* output : m_BoundOutputs)
            if (Playable* source = output->GetSourcePlayable())
                source->SetPlayState(pause ? kPlayStatePaused : kPlayStatePlaying);
    }
    if (!IsPlayMode() || !GetEnabled() || was || !visible)
        return;
    PlayableGraph* graph = m_Graph.Resolve();
    // Without a time step, bindings or a controller playable there is nothing to catch up, and the
    // next regular pass shows the pose.
    if (graph == nullptr || AnimatorDeltaTime(*this) == 0 || !EnsureBound() || m_ControllerPlayable == nullptr)
        return;
    // Seen again: the pose is written at once, evaluated first when nothing
    // kept it current.
    const bool runStateMachine = m_CullingMode == kCullCompletely || m_Bindings->forceEvaluation || !m_Bindings->poseReady;
    // Keeps the animator in the gathered entries even if a callback hides it again during the
    // passes.
    m_Bindings->forceEvaluation = true;
    if (runStateMachine)
        RunUpdatePass();
    // The update pass runs events and scripts, which may have dropped or rebuilt the bindings. New
    // ones start with the flag lowered, so it is raised again before the write.
    if (m_Bindings != nullptr)
    {
        m_Bindings->forceEvaluation = true;
        RunEvaluationPass();
    }
}
