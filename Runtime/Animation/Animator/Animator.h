#pragma once

// The component that animates a game object's hierarchy from an animator
// controller: its stored record, the outputs bound to it with the controller
// playables reachable from them, and the parameter operations that scripts
// address by the CRC-32 of a name. The parameter values live in each
// controller playable; the animator fans a call out to all of them and merges
// their result codes.

#include <cstdint>

#include "Runtime/Animation/Animator/BoneMatrices.h"
#include "Runtime/Animation/Controller/StateMachineBehaviours.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/DirectorHandles.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Core/DynamicArray.h"

struct ModuleClassRegistrar;
class AnimatorControllerPlayable;
class NamedObject;
class RuntimeAnimatorController;

class PlayableOutput;
class Renderer;
struct AnimatorBindingState;
struct AnimatorJobEntry;

namespace animation
{
struct RootMotionOutput;
struct Skeleton;
struct ValueArray;
}

// Naming it keeps the animator class linked into a program.
extern ModuleClassRegistrar gAnimatorClasses;

// The animator's own code when it has no bound output at all.
inline constexpr int32_t kAnimatorHasNoOutputs = 64;

class Animator : public Behaviour, public AnimationOutputTarget, public IAnimatorPoseSource
{
    VR_DECLARE_OBJECT_CLASS(Animator, Behaviour)
public:
    enum UpdateMode : int32_t { kUpdateNormal = 0, kUpdatePhysics = 1, kUpdateUnscaledTime = 2 };
    enum CullingMode : int32_t { kCullAlwaysAnimate = 0, kCullUpdateTransforms = 1, kCullCompletely = 2 };

    Animator(MemLabel label, ObjectCreationMode mode);
    ~Animator() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    static void InitializeClass();
    static void CleanupClass();
    void Reset() override;
    // Builds the graph with its "AnimatorOuput" output and the controller's playable.
    void Awake(int awakeMode) override;
    // Releases the controller playable, queues the graph's destruction and tells the outputs still bound.
    void CleanupBeforeDestroy() override;
    // The graph plays while the animator is enabled and has a controller playable.
    void SetEnabled(bool enabled) override;
    // Drops the bindings and the culling registrations.
    void Deactivate(int deactivateMode) override;

    // ---- stored fields ----
    int32_t GetCullingMode() const { return m_CullingMode; }
    // Collects the renderers again once the animator is awake.
    void SetCullingMode(int32_t mode)
    {
        m_CullingMode = mode;
        SetupCulling();
    }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool on) { m_ApplyRootMotion = on; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    // Instance IDs of the stored references.
    int32_t GetAvatarInstanceID() const { return m_AvatarID; }
    int32_t GetControllerInstanceID() const { return m_ControllerID; }
    void SetControllerInstanceID(int32_t id) { m_ControllerID = id; }

    // ---- parameters (result codes of AnimatorParameterResult, or 0 / kAnimatorHasNoOutputs) ----
    // CRC-32 of the name's UTF-8 bytes; null and "" give 0.
    static uint32_t StringToHash(const char* name);
    int32_t SetTrigger(uint32_t id);
    int32_t ResetTrigger(uint32_t id);
    // The script calls: hash, fan out, and warn once when the merged code is a plain failure.
    void SetTriggerString(const char* name);
    void ResetTriggerString(const char* name);
    void ReportParameterError(int32_t code, const char* name) const;

    // ---- states ----
    // Play on every controller playable; nothing without a controller and its playable.
    void Play(uint32_t stateHash, int32_t layer, float normalizedTime);
    // Zeroed without a bound output or a controller playable.
    AnimatorStateInfoRecord GetCurrentAnimatorStateInfo(int32_t layer) const;
    bool HasBoundPlayables() const { return !m_BoundOutputs.empty(); }
    // Recorder off; a backwards speed stops.
    void StopPlayback();
    // The stored controller, loaded when needed; null when it names none or not a controller.
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    // 0 off, 1 playback, 2 record.
    int32_t GetRecorderMode() const { return m_RecorderMode; }

    // ---- bindings ----
    // With `reset`, writes the bound defaults back and releases the controller
    // playable first; then binds and sets up culling.
    void RebuildBindings(bool reset);
    // Forgets the bindings; the next pass builds them again.
    void ClearBindings();
    // Builds the bindings when missing; true when bound. Without an avatar
    // the generic avatar of the hierarchy stands in for one.
    bool EnsureBound();
    bool IsBound() const { return m_Bindings != nullptr; }
    // Rebuilds the bindings of every animator (the engine-wide rebind callback).
    static void RebindAll();
    // The values the last state-machine pass evaluated; null while unbound.
    const animation::ValueArray* GetEvaluatedValues() const;

    // ---- passes: the director's batch callbacks for the animation outputs of a phase ----
    static void StateMachinePass(const dynamic_array<PlayableOutput*>& outputs);
    static void WritePass(const dynamic_array<PlayableOutput*>& outputs);
    // Write jobs the last write pass ran (one per distinct transform hierarchy)
    // and the entries and (weight, playable) pairs it gathered.
    struct PassCounters
    {
        uint32_t writeJobs = 0;
        uint32_t entries = 0;
        uint32_t pairs = 0;
    };
    static const PassCounters& GetLastWritePassCounters();

    // ---- culling ----
    // Collects the renderers of the hierarchy (mode 1 and 2) and the visibility.
    void SetupCulling();
    bool IsVisible() const { return m_Visible; }
    void SetVisible(bool visible);
    const dynamic_array<int32_t>& GetCullingRenderers() const { return m_CullingRenderers; }

    // ---- outputs (AnimationOutputTarget) ----
    int32_t GetAnimatorUpdateMode() const override { return m_UpdateMode; }
    void AddBoundOutput(AnimationPlayableOutput& output) override;
    void RemoveBoundOutput(AnimationPlayableOutput& output) override;
    void OnBoundOutputSourceChanged(AnimationPlayableOutput& output, Playable* source, int32_t sourcePort) override;
    // This animator's own outputs alone.
    void RunUpdatePass() override;
    void RunEvaluationPass() override;

    const dynamic_array<AnimationPlayableOutput*>& GetBoundOutputs() const { return m_BoundOutputs; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    // The playable made for the stored controller, or null.
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    const PlayableGraphHandle& GetGraph() const { return m_Graph; }
    AnimationPlayableOutput* GetOutput() const;
    // The graph's phase follows the update mode: fixed steps for physics, else the frame.
    void ApplyUpdateModeToGraph();
    // Destroys the controller playable in the graph, which stays.
    void ReleaseControllerPlayable();

    // Without a transform hierarchy: the skeleton's world matrices the last
    // write left, for skinned meshes below (IAnimatorPoseSource).
    const Matrix4x4f* AcquireGlobalPose(uint32_t& nodeCount) override;
    void ReleaseGlobalPose(const Matrix4x4f*) override {}

    // What the animation interface reads of an animator.
    bool m_HasTransformHierarchy = true;
    const NamedObject* m_Avatar = nullptr;                  // the bound avatar asset, which names it in errors
    const animation::Skeleton* m_AvatarSkeleton = nullptr;  // the avatar constant's skeleton
    JobFence m_PendingJobFence;                             // the animator's animation jobs of the frame

private:
    friend struct AnimatorPasses;
    void BuildGraph();
    void BuildBindings();
    void ReleaseCullingRenderers();
    void RecomputeVisibility();
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    void ApplyRootMotion(AnimatorJobEntry& entry);
    // Offers the move to the object's physics ("OnAnimatorMoveBuiltin"); when
    // nothing takes it, moves and turns the root itself.
    void ApplyBuiltinRootMotion(const animation::RootMotionOutput& motion);
    void FinishWrite();
    // The IK pass's messages of one layer: "OnAnimatorIK" with the layer
    // index to the object's scripts, then the behaviours' "OnStateIK".
    void SendIKMessages(int32_t layer);
    // True when a layer of a controller playable takes part in the IK pass.
    bool HasIKPassLayer(int32_t layer) const;
    // The hierarchy-less skeleton's world matrices from this frame's values.
    void UpdateGlobalPose();
    void UpdateGraphPlaying();
    void RebuildControllerPlayableList();
    int32_t FanOutTrigger(uint32_t id, bool value);

    dynamic_array<AnimationPlayableOutput*> m_BoundOutputs;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    PlayableGraphHandle m_Graph = PlayableGraphHandle::Null();
    PlayableOutputHandle m_Output = PlayableOutputHandle::Null();
    UserList m_ControllerLink{ this };
    UserList m_AvatarLink{ this };
    AnimatorBindingState* m_Bindings = nullptr;
    dynamic_array<int32_t> m_CullingRenderers;
    uint32_t m_GuardFlags = 0;
    bool m_ToldRootMotionStill = false; // the warning that root motion leaves it in place, said once
    int32_t m_MaxLayerCount = 0;
    int32_t m_CullingMode = kCullAlwaysAnimate;
    int32_t m_UpdateMode = kUpdateNormal;
    int32_t m_AvatarID = 0;
    int32_t m_ControllerID = 0;
    int32_t m_RecorderMode = 0;
    float m_Speed = 1.0f;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_Visible = false;
    bool m_PausedByCulling = false;
    bool m_FireEvents = true;
};
