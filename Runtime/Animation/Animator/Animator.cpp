#include "Runtime/Animation/Animator/Animator.h"

#include <algorithm>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/StoredReference.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
constexpr char kPPtrAvatar[] = "PPtr<Avatar>";
constexpr char kPPtrRuntimeAnimatorController[] = "PPtr<RuntimeAnimatorController>";
} // namespace

Animator::Animator(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_BoundOutputs(label), m_ControllerPlayables(label) {}

Animator::~Animator()
{
    ClearBindings();
    ReleaseCullingRenderers();
    // Outputs still naming this animator would call into freed memory.
    dynamic_array<AnimationPlayableOutput*> outputs(m_BoundOutputs);
    for (AnimationPlayableOutput* output : outputs)
        output->OnTargetGone(this);
}

void Animator::InitializeClass()
{
    AnimationPlayableOutput::SetPhasePasses(&Animator::StateMachinePass, &Animator::WritePass);
    // Animators that outlive an unload bind again against what is left.
    GlobalCallbacks::List& unloaded = GlobalCallbacks::Get()[kDidUnloadScenesList];
    unloaded.Unregister(&Animator::RebindAll);
    unloaded.Register(&Animator::RebindAll);
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<Animator>(), kOnDidModifyAnimatorController,
        [](Object* receiver, int, MessageData*) {
            Animator* animator = static_cast<Animator*>(receiver);
            animator->ClearBindings();
            animator->ReleaseControllerPlayable();
        },
        nullptr);
    // A child that comes or goes changes the generic avatar of the hierarchy.
    for (const MessageIdentifier* message : { &kOnDidModifyMotion, &kOnDidDeleteMotion, &kOnDidModifyAvatar, &kOnTransformChildrenChanged })
        GetMessageHandler().RegisterMessageCallback(
            TypeOf<Animator>(), *message, [](Object* receiver, int, MessageData*) { static_cast<Animator*>(receiver)->ClearBindings(); },
            nullptr);
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<Animator>(), kOnDidAddComponent,
        [](Object* receiver, int, MessageData* data) {
            if (data != nullptr && dynamic_cast<Renderer*>(static_cast<Object*>(data->value.pointer)) != nullptr)
                static_cast<Animator*>(receiver)->SetupCulling();
        },
        kOnDidAddComponent.parameterClass);
}

void Animator::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    RebuildBindings(false);
}

void Animator::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    ClearBindings();
    ReleaseCullingRenderers();
}

void Animator::BuildGraph()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    PlayableGraph* graph = m_Graph.Resolve();
    if (graph == nullptr)
    {
        graph = GetDirectorManager().CreateGraph();
        m_Graph = graph->GetHandle();
        m_Output = PlayableOutput::Create<AnimationPlayableOutput>(*graph, AnimationPlayableOutput::DefaultNameHash(), graph);
        GetOutput()->SetTarget(this);
        graph->SetTimeMode(m_UpdateMode == kUpdateUnscaledTime ? kTimeModeUnscaledGameTime : kTimeModeGameTime);
        ApplyUpdateModeToGraph();
    }
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller != nullptr && m_ControllerPlayable == nullptr)
    {
        m_ControllerPlayable = graph->CreatePlayable<AnimatorControllerPlayable>();
        m_ControllerPlayable->SetAnimator(this);
        m_ControllerPlayable->SetController(controller);
        controller->GetUserList().AddUser(m_ControllerLink);
        GetOutput()->SetSourcePlayable(m_ControllerPlayable);
    }
    UpdateGraphPlaying();
}

AnimationPlayableOutput* Animator::GetOutput() const
{
    return m_Graph.IsValid() ? static_cast<AnimationPlayableOutput*>(m_Output.Resolve()) : nullptr;
}

void Animator::ApplyUpdateModeToGraph()
{
    PlayableGraph* graph = m_Graph.Resolve();
    if (graph != nullptr && !graph->IsPlaying())
        graph->SetPhase(m_UpdateMode == kUpdatePhysics ? 0 : 3);
}

void Animator::UpdateGraphPlaying()
{
    PlayableGraph* graph = m_Graph.Resolve();
    if (graph == nullptr)
        return;
    GameObject* go = GetGameObjectPtr();
    const bool added = GetEnabled() && go != nullptr && go->IsActive();
    if (added && m_ControllerPlayable != nullptr)
        graph->Play();
    else if (!added)
        graph->Stop();
}

void Animator::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    UpdateGraphPlaying();
}

void Animator::ReleaseControllerPlayable()
{
    PlayableGraph* graph = m_Graph.Resolve();
    if (m_ControllerPlayable != nullptr && graph != nullptr)
    {
        AnimatorControllerPlayable* playable = m_ControllerPlayable;
        if (AnimationPlayableOutput* output = GetOutput())
            output->SetSourcePlayable(nullptr);
        graph->DestroyPlayable(playable->GetHandle());
    }
    m_ControllerPlayable = nullptr;
    m_ControllerLink.Clear();
    RebuildControllerPlayableList();
}

void Animator::CleanupBeforeDestroy()
{
    ClearBindings();
    ReleaseCullingRenderers();
    if (PlayableGraph* graph = m_Graph.Resolve())
    {
        ReleaseControllerPlayable();
        if (AnimationPlayableOutput* output = GetOutput())
            output->SetSourcePlayable(nullptr);
        DestroyGraph(graph->GetHandle());
    }
    m_Graph = PlayableGraphHandle::Null();
    m_Output = PlayableOutputHandle::Null();
    dynamic_array<AnimationPlayableOutput*> outputs(m_BoundOutputs);
    for (AnimationPlayableOutput* output : outputs)
        output->OnTargetGone(this);
    Super::CleanupBeforeDestroy();
}

void Animator::Reset()
{
    m_CullingMode = kCullAlwaysAnimate;
    m_UpdateMode = kUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TransferEnabled(transfer);
    TransferStoredReference<kPPtrAvatar>(m_AvatarID, "m_Avatar", transfer);
    TransferStoredReference<kPPtrRuntimeAnimatorController>(m_ControllerID, "m_Controller", transfer);
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    bool olderForm = false;
    if constexpr (TransferFunction::IsReading())
        olderForm = transfer.IsVersionAtMost(2);
    if (olderForm)
    {
        // Older data says only whether the animator ran with physics; a
        // stored update mode next to it is stale.
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        m_UpdateMode = animatePhysics ? kUpdatePhysics : kUpdateNormal;
    }
    else
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion");
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending");
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy");
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(Animator)

uint32_t Animator::StringToHash(const char* name)
{
    return AnimatorStringToHash(name);
}

int32_t Animator::FanOutTrigger(uint32_t id, bool value)
{
    if (m_BoundOutputs.empty())
        return kAnimatorHasNoOutputs;
    int32_t code = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        code |= value ? playable->SetTrigger(id) : playable->ResetTrigger(id);
    return code;
}

int32_t Animator::SetTrigger(uint32_t id)
{
    return FanOutTrigger(id, true);
}

int32_t Animator::ResetTrigger(uint32_t id)
{
    return FanOutTrigger(id, false);
}

void Animator::SetTriggerString(const char* name)
{
    const int32_t code = SetTrigger(StringToHash(name));
    if (code != kParameterSucceeded)
        ReportParameterError(code, name);
}

void Animator::ResetTriggerString(const char* name)
{
    const int32_t code = ResetTrigger(StringToHash(name));
    if (code != kParameterSucceeded)
        ReportParameterError(code, name);
}

void Animator::ReportParameterError(int32_t code, const char* name) const
{
    // Only a single plain failure is worth a warning: a mix means some
    // controller took the value, and 0, 8 and 64 mean nothing was tried.
    const char* format = nullptr;
    switch (code)
    {
    case kParameterIsControlledByCurve: format = "Parameter '%s' is controlled by a curve."; break;
    case kParameterDoesNotExist: format = "Parameter '%s' does not exist."; break;
    case kParameterTypeMismatch: format = "Parameter type '%s' does not match."; break;
    default: return;
    }
    DebugLogMessage(FormatString(format, name != nullptr ? name : "").c_str(), 0, "", 0, kLogModeWarning, GetInstanceID());
}

void Animator::Play(uint32_t stateHash, int32_t layer, float normalizedTime)
{
    if (m_ControllerID == 0 || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->GotoState(layer, stateHash, false, normalizedTime, 0, 0);
}

void Animator::StopPlayback()
{
    m_RecorderMode = 0;
    if (m_Speed < 0)
        m_Speed = 0;
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return dynamic_cast<RuntimeAnimatorController*>(PPtr<Object>(m_ControllerID).Resolve());
}

AnimatorStateInfoRecord Animator::GetCurrentAnimatorStateInfo(int32_t layer) const
{
    AnimatorStateInfoRecord info;
    if (m_BoundOutputs.empty() || m_ControllerPlayables.empty())
        return info;
    if (!m_ControllerPlayables[0]->GetAnimatorStateInfo(layer, kCurrentStateSlot, info))
        info = AnimatorStateInfoRecord();
    return info;
}

void Animator::AddBoundOutput(AnimationPlayableOutput& output)
{
    if (std::find(m_BoundOutputs.begin(), m_BoundOutputs.end(), &output) != m_BoundOutputs.end())
        return;
    m_BoundOutputs.push_back(&output);
    ClearBindings();
    if (m_PausedByCulling)
        if (Playable* source = output.GetSourcePlayable())
            source->SetPlayState(kPlayStatePaused);
    RebuildControllerPlayableList();
}

void Animator::RemoveBoundOutput(AnimationPlayableOutput& output)
{
    auto it = std::find(m_BoundOutputs.begin(), m_BoundOutputs.end(), &output);
    if (it == m_BoundOutputs.end())
        return;
    m_BoundOutputs.erase(it);
    ClearBindings();
    if (m_ControllerPlayable != nullptr && output.GetSourcePlayable() == m_ControllerPlayable)
        m_ControllerPlayable = nullptr;
    RebuildControllerPlayableList();
}

void Animator::OnBoundOutputSourceChanged(AnimationPlayableOutput&, Playable*, int32_t)
{
    ClearBindings();
    RebuildControllerPlayableList();
}

void Animator::RebuildControllerPlayableList()
{
    m_ControllerPlayables.clear();
    for (AnimationPlayableOutput* output : m_BoundOutputs)
        if (AnimationPlayable* source = output->GetResolvedSource())
            source->CollectControllerPlayables(m_ControllerPlayables);
    m_MaxLayerCount = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        m_MaxLayerCount = std::max(m_MaxLayerCount, playable->GetLayerCount());
}

void Animator::CleanupClass()
{
    GlobalCallbacks::Get()[kDidUnloadScenesList].Unregister(&Animator::RebindAll);
    AnimationPlayableOutput::SetPhasePasses(nullptr, nullptr);
}

ModuleClassRegistrar gAnimatorClasses([] { RegisterNativeClass<Animator, Behaviour>(
    "Animator", "", 95, false, ClassCallbacks{ &Animator::InitializeClass, nullptr, &Animator::CleanupClass }); });
