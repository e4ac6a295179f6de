#pragma once

// Runs an animator controller inside a playable graph. It owns the
// controller's runtime records (input, memory, workspace), builds the
// controller's sub-graph (a layer mixer; per layer a state-machine mixer;
// per state machine side a state mixer of clip playables and a default pose),
// steps the state machines every frame, keeps the layer weights and the
// curve-controlled parameters, holds this instance's state machine
// behaviours, and answers the script API's parameter, layer, state and
// transition queries and jumps to states. The graph does not walk into the
// sub-graph by itself: the playable evaluates it.

#include <limits>
#include <vector>

#include "Runtime/Animation/Controller/StateMachineBehaviours.h"
#include "Runtime/Animation/Data/BlendTree.h"
#include "Runtime/Animation/Data/ControllerRuntime.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Core/String.h"

class AnimatorController;
class AnimationLayerMixerPlayable;
class AnimationStateMachineMixerPlayable;
class RuntimeAnimatorController;

// Result codes of the parameter operations (bits; a fan-out ORs them).
enum AnimatorParameterResult : int32_t
{
    kParameterSucceeded = 1,
    kParameterTypeMismatch = 2,
    kParameterDoesNotExist = 4,
    kAnimatorNotInitialized = 8,
    kParameterIsControlledByCurve = 16,
};

struct AnimatorTransitionInfoRecord
{
    uint32_t fullPathID = 0;
    uint32_t userID = 0;
    uint32_t id = 0;
    float normalizedTime = 0;
    bool anyState = false;
    int32_t transitionType = 0;
};

struct AnimatorClipInfoRecord
{
    int32_t clipInstanceID = 0;
    float weight = 0;
};

struct AnimatorControllerParameterRecord
{
    core::string name;
    int32_t type = 1;
    float defaultFloat = 0;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

// Which state record a state query reads.
enum AnimatorStateSlot : int32_t
{
    kCurrentStateSlot = 0,
    kNextStateSlot = 1,
    kExitStateSlot = 2,
    kInterruptedStateSlot = 3,
};

class AnimatorControllerPlayable : public AnimationPlayable, public IStateMachineBehaviourSender
{
public:
    static constexpr float kNoTime = -std::numeric_limits<float>::infinity();

    // The runtime records; a memory block size other than 0 means the memory
    // is one contiguous block (a compacted or restored snapshot).
    struct Memory
    {
        virtual ~Memory() = default;
        animation::ControllerConstant* m_Constant = nullptr;
        animation::ControllerInput* m_Input = nullptr;
        animation::ControllerMemory* m_Memory = nullptr;
        animation::ControllerWorkspace* m_Workspace = nullptr;
        size_t m_MemoryBlockSize = 0;
    };

    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // ---- playable ----
    bool IsJobSafe() const override { return m_JobSafe; }
    void PrepareFrame(const TraversalContext& context) override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    void Cleanup() override;
    void Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                  AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CapturePose(const AnimationPlayableEvaluationConstant& constant, const animation::EvaluationDataSet* dataSet) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRequest>& events, float weight) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override;
    void AddObjectUser(UserList& users) override;
    void AllocateMemory(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateMemory() override;
    Object* GetAnimationAsset() const override;

    // ---- behaviours (IStateMachineBehaviourSender) ----
    bool IsValid() const override { return IsInitialized(); }
    bool HasStateMachineBehaviours() const override { return !m_Behaviours.empty(); }
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return m_Behaviours; }
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override;
    // Clones every behaviour not shared between animators; true when the instance has behaviours.
    virtual bool CreateStateMachineBehaviours();
    virtual void DestroyStateMachineBehaviours();

    // ---- parameters (result codes above) ----
    virtual int32_t GetFloat(uint32_t id, float& value) const;
    virtual int32_t SetFloat(uint32_t id, float value);
    virtual int32_t GetInteger(uint32_t id, int32_t& value) const;
    virtual int32_t SetInteger(uint32_t id, int32_t value);
    virtual int32_t GetBool(uint32_t id, bool& value) const;
    virtual int32_t SetBool(uint32_t id, bool value);
    virtual int32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }
    virtual int32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
    virtual bool IsInitialized() const;
    int32_t IsParameterControlledByCurve(uint32_t id) const;
    // Logs the warnings of the code's bits with the controller's instance id.
    void ReportParameterError(int32_t code, const char* name) const;
    std::vector<AnimatorControllerParameterRecord> GetParameters() const;
    core::string ResolveHash(uint32_t hash) const;

    // ---- set-up and frame ----
    // Used once on a new playable: records, sub-graph, behaviours.
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    const StateMachineBehaviourContext& GetBehaviourContext() const { return m_Context; }
    // The owner whose script object the behaviour messages pass and whose id tags their warnings.
    void SetAnimator(Object* animator) { m_Context.animator = animator; }
    void PrepareFrame(float deltaTime, Playable* playable, bool force);
    void UpdateStateMachines(float deltaTime);
    void UpdateLayerWeights();
    bool RebindClips();
    // Recording: the memory as one block; playback: a snapshot copied in (false when it does not fit the controller).
    void CompactMemory();
    bool RestoreMemory(const animation::ControllerMemory& snapshot);
    void FinishFirstEvaluation();

    // ---- layers and states ----
    bool ValidateLayerIndex(int32_t layer) const;
    int32_t GetLayerCount() const;
    // Whether a state the last state-machine pass evaluated asks for foot IK.
    bool WantsFootIK() const;
    core::string GetLayerName(int32_t layer) const;
    int32_t GetLayerIndex(const char* name) const;
    float GetLayerWeight(int32_t layer) const;
    bool SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    bool GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot which, AnimatorStateInfoRecord& info) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfoRecord& info) const;
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfoRecord>& clips) const;
    bool HasState(int32_t layer, uint32_t id) const;
    // Play and cross-fade: a time of kNoTime means none was given.
    bool GotoState(int32_t layer, uint32_t stateID, bool fixedTime, float time, float transitionDuration, float transitionTime);

    // ---- inspection ----
    const Memory& GetRuntimeMemory() const { return m_Memory; }
    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    // State machine s's mixer of motion set m; null past them.
    AnimationStateMachineMixerPlayable* GetStateMachineMixer(uint32_t stateMachine, uint32_t motionSet) const;

private:
    void CreateControllerData();
    void DestroyControllerData();
    void BuildPlayableGraph();
    void DestroyPlayableGraph();
    void BuildClipTable();
    void FillStateMachineInput(uint32_t stateMachine, float deltaTime, float speed);
    int32_t FindParameter(uint32_t id, const animation::ValueConstant*& parameter) const;
    template<class T>
    int32_t GetParameter(uint32_t id, T& value, bool (*typeFits)(uint32_t)) const;
    template<class T>
    int32_t SetParameter(uint32_t id, T value, bool (*typeFits)(uint32_t));
    const animation::StateMachineConstant* LayerStateMachine(int32_t layer, uint32_t* index = nullptr) const;
    void LogWarning(const char* text, bool withController) const;

    RuntimeAnimatorController* m_Controller = nullptr;
    AnimatorController* m_Asset = nullptr; // the controller as the asset class that holds the constant
    Memory m_Memory;
    dynamic_array<int32_t> m_Behaviours{kMemAnimation};
    StateMachineBehaviourContext m_Context;
    int32_t* m_CurveParameterMap = nullptr; // per controller parameter: its animated value, -1 for none
    animation::ValueArray* m_ControllerValues = nullptr;
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    Playable*** m_StateMachineMixers = nullptr; // per state machine, per motion set
    uint32_t m_StateMachineCount = 0;
    bool m_JobSafe = true;

    // The controller's clips and lengths by clip index.
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    dynamic_array<float> m_ClipLengths{kMemAnimation};
    animation::BlendTreeClipLengths m_ClipTable;
    animation::StateMachineInput m_StateMachineInput; // refilled for each state machine
};

// The animator's send of the state messages in `mask` (enter, exit, update,
// move, IK bits) to the behaviours of every controller playable in order: per
// state machine and per layer of it, the current message with the current
// state (the state just left when a transition ended), the exit message with
// the interrupted state, the next message with the next state (the new
// current state when a transition ended). True when at least one behaviour
// method ran without a script exception.
bool SendStateMachineBehaviourMessages(const dynamic_array<AnimatorControllerPlayable*>& playables, uint32_t mask);

// The native operations behind the controller playable's script calls. An
// invalid handle gives the neutral results the calls document (null, "",
// -1, false, zeroed records); parameter calls report failures by name.
AnimatorControllerPlayable* ResolveAnimatorControllerPlayable(const PlayableHandle& handle);
uint32_t AnimatorStringToHash(const char* name);
Object* AnimatorControllerPlayableGetController(const PlayableHandle& handle);
int32_t AnimatorControllerPlayableGetLayerCount(const PlayableHandle& handle);
core::string AnimatorControllerPlayableGetLayerName(const PlayableHandle& handle, int32_t layer);
int32_t AnimatorControllerPlayableGetLayerIndex(const PlayableHandle& handle, const char* name);
float AnimatorControllerPlayableGetLayerWeight(const PlayableHandle& handle, int32_t layer);
void AnimatorControllerPlayableSetLayerWeight(const PlayableHandle& handle, int32_t layer, float weight);
AnimatorStateInfoRecord AnimatorControllerPlayableGetStateInfo(const PlayableHandle& handle, int32_t layer, bool next);
AnimatorTransitionInfoRecord AnimatorControllerPlayableGetTransitionInfo(const PlayableHandle& handle, int32_t layer);
dynamic_array<AnimatorClipInfoRecord> AnimatorControllerPlayableGetClipInfo(const PlayableHandle& handle, int32_t layer, bool current);
int32_t AnimatorControllerPlayableGetClipInfoCount(const PlayableHandle& handle, int32_t layer, bool current);
core::string AnimatorControllerPlayableResolveHash(const PlayableHandle& handle, uint32_t hash);
bool AnimatorControllerPlayableIsInTransition(const PlayableHandle& handle, int32_t layer);
bool AnimatorControllerPlayableHasState(const PlayableHandle& handle, int32_t layer, uint32_t id);
int32_t AnimatorControllerPlayableGetParameterCount(const PlayableHandle& handle);
std::vector<AnimatorControllerParameterRecord> AnimatorControllerPlayableGetParameters(const PlayableHandle& handle);
// Play (duration 0) and cross-fade, in normalized or fixed time.
void AnimatorControllerPlayablePlay(const PlayableHandle& handle, uint32_t stateID, int32_t layer, float time, bool fixedTime);
void AnimatorControllerPlayableCrossFade(const PlayableHandle& handle, uint32_t stateID, float duration, int32_t layer, float time, bool fixedTime);
// The parameter slots by id; the name forms hash the name and report with it,
// the id forms report with "Hash %d".
float AnimatorControllerPlayableGetFloat(const PlayableHandle& handle, uint32_t id, const char* name = nullptr);
void AnimatorControllerPlayableSetFloat(const PlayableHandle& handle, uint32_t id, float value, const char* name = nullptr);
int32_t AnimatorControllerPlayableGetInteger(const PlayableHandle& handle, uint32_t id, const char* name = nullptr);
void AnimatorControllerPlayableSetInteger(const PlayableHandle& handle, uint32_t id, int32_t value, const char* name = nullptr);
bool AnimatorControllerPlayableGetBool(const PlayableHandle& handle, uint32_t id, const char* name = nullptr);
void AnimatorControllerPlayableSetBool(const PlayableHandle& handle, uint32_t id, bool value, const char* name = nullptr);
void AnimatorControllerPlayableSetTrigger(const PlayableHandle& handle, uint32_t id, const char* name = nullptr);
void AnimatorControllerPlayableResetTrigger(const PlayableHandle& handle, uint32_t id, const char* name = nullptr);
bool AnimatorControllerPlayableIsParameterControlledByCurve(const PlayableHandle& handle, uint32_t id, const char* name = nullptr);
