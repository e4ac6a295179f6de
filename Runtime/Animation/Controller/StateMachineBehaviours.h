#pragma once

// State machine behaviours: the script objects attached to a controller's
// states and sub-state machines, and the delivery of their seven messages
// ("OnStateEnter" … "OnStateMachineExit"). A controller playable answers for
// its per-instance behaviours through IStateMachineBehaviourSender; the state
// machine evaluation and the animator reach them through the context.

#include <cstdint>

#include "Runtime/Core/DynamicArray.h"

class Object;
class Playable;
struct StateMachineBehaviourVectorDescription;

// The questions the messages ask of a controller playable, in this order.
class IStateMachineBehaviourSender
{
public:
    // The controller's state machine memory exists (a behaviour may have destroyed it).
    virtual bool IsValid() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    // Instance IDs of this controller instance's behaviours.
    virtual const dynamic_array<int32_t>& GetStateMachineBehaviours() const = 0;
    // Which run of the instances belongs to which state of which layer; null without a controller.
    virtual const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const = 0;

protected:
    ~IStateMachineBehaviourSender() = default;
};

// Held by every controller playable and handed to each state machine step.
struct StateMachineBehaviourContext
{
    Object* animator = nullptr;   // the owner: its script object is the first argument; its ID tags warnings
    Playable* playable = nullptr; // the controller playable; its handle is the optional last argument
    IStateMachineBehaviourSender* sender = nullptr;
};

// The record a state message passes by reference (nine 32-bit words).
struct AnimatorStateInfoRecord
{
    uint32_t nameID = 0;
    uint32_t pathID = 0;
    uint32_t fullPathID = 0;
    float normalizedTime = 0;
    float length = 0;
    float speed = 0;
    float speedMultiplier = 0;
    uint32_t tagID = 0;
    int32_t loop = 0;
};
static_assert(sizeof(AnimatorStateInfoRecord) == 36, "the script record is nine words");

enum StateMachineBehaviourMessageID : uint32_t
{
    kOnStateEnter = 1,
    kOnStateExit = 2,
    kOnStateUpdate = 4,
    kOnStateMove = 8,
    kOnStateIK = 16,
    kOnStateMachineEnter = 32,
    kOnStateMachineExit = 64,
};

// The script method cache slot of a message, or -1 for an id outside the seven.
int StateMachineMessageSlot(uint32_t messageID);

// Sends one message to the behaviours of the state (key: full path id and
// layer). True when at least one method ran without a script exception.
bool SendStateMessage(const StateMachineBehaviourContext& context, const AnimatorStateInfoRecord& info, int32_t layerIndex, uint32_t messageID);
// Likewise for a sub-state machine's enter or exit (key: the machine's id and layer).
bool SendStateMachineMessage(const StateMachineBehaviourContext& context, uint32_t stateMachineID, int32_t layerIndex, uint32_t messageID);
// The sender's first question; false without a sender.
bool StateMachineBehaviourSenderIsReady(const StateMachineBehaviourContext& context);

// Fills the script method cache slots 22–28 with the seven message methods
// and their signature checks; the animation module calls it once at start.
void RegisterStateMachineBehaviourMethods();
