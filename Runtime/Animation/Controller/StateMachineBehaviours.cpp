/*
 * Delivers the seven state machine messages to the script behaviours of a state or sub-state
 * machine. Registration gives the script method cache one check function per slot; each looks up
 * its method by name along the class chain and tests the parameters. At run time SendStateMessage
 * and SendStateMachineMessage pack their arguments on the stack and share one delivery loop, which
 * finds the key's run of behaviours, takes each one's method by slot and invokes it. One table
 * ties message bit, slot and name together, and registration depends on its order.
 */
#include "Runtime/Animation/Controller/StateMachineBehaviours.h"

#include <cstring>

#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationScriptingClasses.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
struct MessageMethod
{
    uint32_t id;
    int slot;
    const char* name;
};

// Slots 22–28 of the script method cache, in message bit order.
constexpr MessageMethod kMessageMethods[] = {
    {kOnStateEnter, 22, "OnStateEnter"},
    {kOnStateExit, 23, "OnStateExit"},
    {kOnStateUpdate, 24, "OnStateUpdate"},
    {kOnStateMove, 25, "OnStateMove"},
    {kOnStateIK, 26, "OnStateIK"},
    {kOnStateMachineEnter, 27, "OnStateMachineEnter"},
    {kOnStateMachineExit, 28, "OnStateMachineExit"},
};
// CheckBehaviourMethod takes row Slot - 22, so the rows must stay in slot order; this check covers
// their number only.
static_assert(sizeof(kMessageMethods) / sizeof(kMessageMethods[0]) == 7, "seven behaviour messages");

constexpr int kStateParameterCount = 3;
constexpr int kStateMachineParameterCount = 2;

bool ParameterIs(ScriptingMethodPtr method, int index, ScriptingClassPtr expected)
{
    return expected != nullptr && ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(method, index)) == expected;
}

// Whether the method's parameters fit the message: the standard list, or it
// with the controller playable appended. Other counts are not tested.
bool SignatureFits(ScriptingMethodPtr method, bool stateMessage)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    const ScriptingClassPtr intClass = ScriptRuntime::FindCorlibClass("System", "Int32");
    const int standard = stateMessage ? kStateParameterCount : kStateMachineParameterCount;
    const int count = ScriptRuntime::GetMethodParamCount(method);
    if (count != standard && count != standard + 1)
        return true;
    if (!ParameterIs(method, 0, classes.animator))
        return false;
    if (stateMessage && !(ParameterIs(method, 1, classes.animatorStateInfo) && ParameterIs(method, 2, intClass)))
        return false;
    if (!stateMessage && !ParameterIs(method, 1, intClass))
        return false;
    // The short circuit keeps the index in range: a state method with three parameters has no
    // index 3 to ask for, and with four that one must be the controller playable.
    return count == standard || ParameterIs(method, standard, classes.animatorControllerPlayable);
}

// The class's own method of that name, or a base class's, never the empty
// ones of StateMachineBehaviour itself; a method whose types do not fit counts as absent.
ScriptingMethodPtr LookupBehaviourMethod(ScriptingClassPtr klass, const char* name, bool stateMessage)
{
    const ScriptingClassPtr base = GetAnimationScriptingClasses().stateMachineBehaviour;
    // The walk starts at the most derived class, so an override is found before the method it
    // replaces. An overload whose parameters do not fit is passed over and the search goes on,
    // first in the same class and then in its parents.
    for (ScriptingClassPtr k = klass; k != nullptr && k != base; k = ScriptRuntime::GetParentClass(k))
        for (size_t i = 0; ScriptingMethodPtr m = ScriptRuntime::GetClassMethod(k, i); ++i)
            if (ScriptRuntime::IsMethodInstance(m) && std::strcmp(ScriptRuntime::GetMethodName(m), name) == 0 && SignatureFits(m, stateMessage))
                return m;
    return nullptr;
}

template<int Slot>
ScriptingMethodPtr CheckBehaviourMethod(ScriptingMethodPtr, ScriptingClassPtr klass, Object*)
{
    // Slot 27 gives row 5, whose id 32 is not below kOnStateMachineEnter, so the sub-state
    // machine's parameter list applies; slots 22 to 26 have ids 1 to 16 and take the state list.
    constexpr const MessageMethod& message = kMessageMethods[Slot - 22];
    return LookupBehaviourMethod(klass, message.name, message.id < kOnStateMachineEnter);
}

// The script form of the controller playable: an object holding its handle.
ScriptingObjectPtr ControllerPlayableScriptObject(const PlayableHandle& handle)
{
    const ScriptingClassPtr klass = GetAnimationScriptingClasses().animatorControllerPlayable;
    ScriptRuntime::Object* object = klass != nullptr ? ScriptRuntime::NewObject(klass) : nullptr;
    if (object == nullptr)
        return ScriptingObjectPtr();
    for (ScriptingClassPtr k = klass; k != nullptr; k = ScriptRuntime::GetParentClass(k))
        if (ScriptRuntime::Field* field = ScriptRuntime::GetFieldByName(k, "m_Handle"))
        {
            // The handle's bytes go straight into the script object, so the script field must have
            // the same layout as PlayableHandle. The field may belong to a base class, hence the
            // walk.
            std::memcpy(reinterpret_cast<uint8_t*>(object) + ScriptRuntime::GetFieldOffset(field), &handle, sizeof(handle));
            break;
        }
    return object;
}

using ArgumentFiller = void (*)(ScriptingInvocation&, const void*);

bool SendStateMachineBehaviourMessage(const StateMachineBehaviourContext& context, uint32_t keyID, int32_t layerIndex, uint32_t messageID,
                                      int standardCount, ArgumentFiller fill, const void* data)
{
    IStateMachineBehaviourSender* sender = context.sender;
    if (sender == nullptr)
        return false;
    const StateMachineBehaviourVectorDescription* description = sender->GetStateMachineBehaviourVectorDescription();
    const StateRange* range = description != nullptr ? description->Find(keyID, layerIndex) : nullptr;
    if (range == nullptr)
        return false;
    const int slot = StateMachineMessageSlot(messageID);
    bool answer = false;
    for (uint32_t u = range->m_StartIndex; u < range->m_StartIndex + range->m_Count; ++u)
    {
        // Asked again before each behaviour, because the script method just invoked may have
        // destroyed the state machine.
        if (!sender->IsValid())
            break;
        // u only grows, so past the end of the indices no later entry can be valid and the loop
        // ends. A w out of range below concerns one behaviour alone and is skipped.
        if (u >= description->m_StateMachineBehaviourIndices.size())
            break;
        const dynamic_array<int32_t>& instances = sender->GetStateMachineBehaviours();
        const uint32_t w = description->m_StateMachineBehaviourIndices[u];
        if (w >= instances.size())
            continue;
        auto* behaviour = dynamic_object_cast<ScriptBehaviour>(Object::IDToPointer(instances[w]));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
            continue;
        // Tested only after a live, enabled behaviour is found, so an unknown ID warns once for
        // each such behaviour and not at all for a state without one.
        if (slot < 0)
        {
            DebugLogMessage(FormatString("Unknow Message ID: %x", messageID).c_str(), 0, "", 0, kLogModeWarning,
                            context.animator != nullptr ? context.animator->GetInstanceID() : 0);
            continue;
        }
        const ScriptingMethodPtr method = behaviour->GetMethod(slot);
        if (method == nullptr)
            continue;
        ScriptingInvocation invocation(behaviour->GetInstance(), method);
        invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
        // The standard arguments go in first, because the playable has to come last: an
        // OnStateUpdate with four parameters receives it as its fourth.
        fill(invocation, data);
        if (ScriptRuntime::GetMethodParamCount(method) == standardCount + 1 && context.playable != nullptr)
            invocation.AddObject(ControllerPlayableScriptObject(context.playable->GetHandle()));
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // One run without an exception is enough: if the first of two behaviours throws and the
        // second does not, the answer is true. An exception does not stop the loop.
        answer = answer || exception == nullptr;
    }
    return answer;
}

ScriptingObjectPtr AnimatorScriptObject(const StateMachineBehaviourContext& context)
{
    return context.animator != nullptr ? Scripting::GetOrCreateScriptObject(context.animator) : ScriptingObjectPtr();
}

struct StateArguments
{
    ScriptingObjectPtr animator;
    const AnimatorStateInfoRecord* info;
    int32_t layer;
};

struct MachineArguments
{
    ScriptingObjectPtr animator;
    uint32_t id;
};
} // namespace

int StateMachineMessageSlot(uint32_t messageID)
{
    // Matches whole IDs, not bits, so a mask such as 3 (enter and exit) gives -1.
    for (const MessageMethod& m : kMessageMethods)
        if (m.id == messageID)
            return m.slot;
    return -1;
}

bool SendStateMessage(const StateMachineBehaviourContext& context, const AnimatorStateInfoRecord& info, int32_t layerIndex, uint32_t messageID)
{
    // info is kept by address and the struct sits in this stack frame, which is enough because
    // delivery finishes before the return.
    const StateArguments arguments{AnimatorScriptObject(context), &info, layerIndex};
    return SendStateMachineBehaviourMessage(
        context, info.fullPathID, layerIndex, messageID, kStateParameterCount,
        [](ScriptingInvocation& invocation, const void* data) {
            const auto& a = *static_cast<const StateArguments*>(data);
            invocation.AddObject(a.animator);
            invocation.AddStruct(const_cast<AnimatorStateInfoRecord*>(a.info));
            invocation.AddInt(a.layer);
        },
        &arguments);
}

bool SendStateMachineMessage(const StateMachineBehaviourContext& context, uint32_t stateMachineID, int32_t layerIndex, uint32_t messageID)
{
    const MachineArguments arguments{AnimatorScriptObject(context), stateMachineID};
    return SendStateMachineBehaviourMessage(
        context, stateMachineID, layerIndex, messageID, kStateMachineParameterCount,
        [](ScriptingInvocation& invocation, const void* data) {
            const auto& a = *static_cast<const MachineArguments*>(data);
            invocation.AddObject(a.animator);
            // The script parameter is an Int32, so an ID from 0x80000000 up arrives negative with
            // the same bits: 0xFFFFFFFF becomes -1.
            invocation.AddInt(int32_t(a.id));
        },
        &arguments);
}

bool StateMachineBehaviourSenderIsReady(const StateMachineBehaviourContext& context) { return context.sender != nullptr && context.sender->IsValid(); }

void RegisterStateMachineBehaviourMethods()
{
    // Slot, template argument and row move together: each slot is 22 plus its row in
    // kMessageMethods. A mismatch would register one message's name with another's check.
    RegisterBuiltinScriptMethod(22, &CheckBehaviourMethod<22>, kMessageMethods[0].name);
    RegisterBuiltinScriptMethod(23, &CheckBehaviourMethod<23>, kMessageMethods[1].name);
    RegisterBuiltinScriptMethod(24, &CheckBehaviourMethod<24>, kMessageMethods[2].name);
    RegisterBuiltinScriptMethod(25, &CheckBehaviourMethod<25>, kMessageMethods[3].name);
    RegisterBuiltinScriptMethod(26, &CheckBehaviourMethod<26>, kMessageMethods[4].name);
    RegisterBuiltinScriptMethod(27, &CheckBehaviourMethod<27>, kMessageMethods[5].name);
    RegisterBuiltinScriptMethod(28, &CheckBehaviourMethod<28>, kMessageMethods[6].name);
}
