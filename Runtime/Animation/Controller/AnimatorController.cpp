/*
 * Carries an animator controller from loaded data to a playable asset and back to empty. Transfer
 * reads the controller constant into m_Allocator; Awake checks it, links the clips and builds the
 * animation set in the same allocator. Because both live there, teardown has a fixed order: the
 * set is destroyed first, then the constant's pointer is cleared and the allocator reset.
 * Behaviour ranges are sorted after each read so that Find can search them. Messages about clips
 * are passed on to the controller's users.
 */
#include "Runtime/Animation/Controller/AnimatorController.h"

#include <algorithm>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimationSetBindings.h"
#include "Runtime/Animation/Data/ControllerValidation.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Core/StringUtility.h"

// Keys compare by layer first and state ID second, so state 9 of layer 0 stands before state 2 of
// layer 1. The lower bound is only the first entry not below the key, which is why equality is
// tested before its range is returned.
const StateRange* StateMachineBehaviourVectorDescription::Find(uint32_t stateID, int32_t layerIndex) const
{
    const StateKey key{stateID, layerIndex};
    auto it = std::lower_bound(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(), key,
        [](const std::pair<StateKey, StateRange>& entry, const StateKey& k) { return entry.first < k; });
    return it != m_StateMachineBehaviourRanges.end() && it->first == key ? &it->second : nullptr;
}

void StateMachineBehaviourVectorDescription::Sort()
{
    // Stable, so entries with equal keys keep the order of the data and Find returns the first of
    // them.
    std::stable_sort(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(),
        [](const std::pair<StateKey, StateRange>& a, const std::pair<StateKey, StateRange>& b) { return a.first < b.first; });
}

void StateMachineBehaviourVectorDescription::Clear()
{
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourIndices.clear();
}

template<class TransferFunction>
void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    // Stored under the type string of a map, but unlike a std::map the vector keeps duplicate keys
    // and does not order itself.
    transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
    transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    // A halving search needs the runs in key order, whatever order the data kept.
    if constexpr (TransferFunction::IsReading())
        Sort();
}

AnimatorController::AnimatorController(MemLabel label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode), m_Allocator(label)
{
}

AnimatorController::~AnimatorController() = default;

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    animation::TransferBlobRoot(transfer, m_ControllerSize, m_Controller, "m_ControllerSize", "m_Controller", m_Allocator);
    transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", 1);
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(AnimatorController)

void AnimatorController::DestroyAnimationSet()
{
    animation::DestroyAnimationSetBindings(m_AnimationSet, m_Allocator);
    // Awake builds a new set only while this is null.
    m_AnimationSet = nullptr;
}

void AnimatorController::ClearControllerConstant()
{
    // The set lives in m_Allocator, so it has to go before Reset takes the memory away.
    DestroyAnimationSet();
    m_Controller = nullptr;
    m_Allocator.Reset();
}

void AnimatorController::ClearRuntimeData()
{
    ClearControllerConstant();
    m_TOS.clear();
    m_AnimationClips.clear();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviourVectorDescription.Clear();
    m_MultiThreadedStateMachine = true;
}

void AnimatorController::CleanupBeforeDestroy()
{
    // The users let go of the constant first (the base tells them), then it goes.
    RuntimeAnimatorController::CleanupBeforeDestroy();
    ClearRuntimeData();
}

void AnimatorController::Awake(int awakeMode)
{
    RuntimeAnimatorController::Awake(awakeMode);
    if (m_Controller)
    {
        std::string reason;
        if (!animation::ValidateControllerConstant(*m_Controller, static_cast<uint32_t>(m_AnimationClips.size()), &reason))
        {
            DebugLogMessage(FormatString("AnimatorController '%s' is damaged and plays nothing: %s", GetName(), reason.c_str()).c_str(), 0, "", 0,
                kLogModeError, GetInstanceID());
            ClearControllerConstant();
        }
    }
    // An existing set is kept on a later awake. A dropped constant also ends here, since
    // ClearControllerConstant has just set m_Controller to null.
    if (m_AnimationSet || !m_Controller)
        return;
    RebuildClipLinks();
    std::vector<AnimationClip*> clips = GetAnimationClipObjects();
    m_AnimationSet = animation::CreateAnimationSetBindings(clips.data(), static_cast<uint32_t>(clips.size()), m_Allocator);
}

dynamic_array<PPtr<AnimationClip>> AnimatorController::GetAnimationClips() const
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.assign(m_AnimationClips.data(), m_AnimationClips.data() + m_AnimationClips.size());
    return clips;
}

std::vector<AnimationClip*> AnimatorController::GetAnimationClipObjects() const
{
    std::vector<AnimationClip*> clips;
    clips.reserve(m_AnimationClips.size());
    // Missing clips keep their place as null, so index i here is still reference i: with the
    // middle one of three missing, the list is {a, null, c}.
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        clips.push_back(clip.Resolve());
    return clips;
}

core::string AnimatorController::StringFromID(uint32_t id) const
{
    auto it = m_TOS.find(id);
    return it != m_TOS.end() ? it->second : core::string();
}

void AnimatorController::InitializeClass()
{
    animation::RegisterControllerFieldNameConversions();
    // A clip that changes or goes reaches the animators through their controller.
    MessageHandler& handler = GetMessageHandler();
    // Both messages become the same notification, so users are not told whether a clip changed or
    // went. The cast relies on the callback being registered for this type.
    const MessageCallback forward = [](Object* receiver, int, MessageData*) {
        static_cast<AnimatorController*>(receiver)->NotifyUsers(kOnDidModifyAnimatorController);
    };
    handler.RegisterMessageCallback(TypeOf<AnimatorController>(), kOnDidModifyMotion, forward, nullptr);
    handler.RegisterMessageCallback(TypeOf<AnimatorController>(), kOnDidDeleteMotion, forward, nullptr);
}
