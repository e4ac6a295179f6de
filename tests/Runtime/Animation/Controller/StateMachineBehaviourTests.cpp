// State machine behaviour messages: the method lookups of slots 22-28, the
// arguments, the per-state runs of the controller's behaviours, unknown ids,
// exceptions, the animator's fan-out over its controller playables, and the
// per-instance clones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "tests/Runtime/Animation/Playables/ControllerPlayableFixture.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

using namespace animation;
using namespace controller_playable_test;

namespace
{
namespace behaviour_tests
{
// Sends state machine behaviour messages to small scripted classes whose methods append lines to
// one shared call log, so a test can check which methods ran, in what order and with which
// arguments. The fixture starts scripting with these classes registered, then builds controllers
// whose behaviours hang on state A. Many tests play such a controller and call SendStateMessage
// with a handmade state record; the later ones step the state machine and send through the list of
// playables. The log is static and outlives a test, so SetUp empties it, and tests that send in
// several rounds clear it in between.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

using VororEngine::Animator;
using VororEngine::AnimatorStateInfo;
using VororEngine::StateMachineBehaviour;

// Has a single message method, so any other message must find nothing to call. Its log line
// carries the layer and the path hash, which lets tests check the arguments as well as the call.
struct UpdateOnly : StateMachineBehaviour
{
    void OnStateUpdate(Animator*, AnimatorStateInfo info, int32_t layer)
    {
        Calls().push_back("update " + std::to_string(layer) + " " + std::to_string(uint32_t(info.m_FullPath)));
    }
};

// The method name and parameter count fit the enter message, but the second parameter is an
// int32_t where an AnimatorStateInfo belongs. The type alone is therefore what must keep it from
// being called.
struct WrongEnter : StateMachineBehaviour
{
    void OnStateEnter(Animator*, int32_t, int32_t) { Calls().push_back("wrong enter"); }
};

// Takes the optional fourth parameter of the enter message and also listens for state machine
// entry, which brings a path id and no state info.
struct WithController : StateMachineBehaviour
{
    void OnStateEnter(Animator*, AnimatorStateInfo, int32_t, VororEngine::AnimatorControllerPlayable* controller)
    {
        // A null controller and a controller with a null handle give the same text, so "enter with
        // handle" proves that both were set.
        Calls().push_back(controller != nullptr && controller->m_Handle.m_Handle != nullptr ? "enter with handle" : "enter without handle");
        s_Handle = controller != nullptr ? controller->m_Handle.m_Handle : nullptr;
    }
    // The id arrives signed. The cast keeps an id above 2147483647 from printing as a negative
    // number.
    void OnStateMachineEnter(Animator*, int32_t id) { Calls().push_back("machine enter " + std::to_string(uint32_t(id))); }
    // Static, because the playable runs its own clone of the behaviour and the test has no pointer
    // to that instance.
    static inline void* s_Handle = nullptr;
};

// Logs before it throws, so the log shows that the method was entered even though it never returns
// normally.
struct Thrower : StateMachineBehaviour
{
    void OnStateUpdate(Animator*, AnimatorStateInfo, int32_t)
    {
        Calls().push_back("throw");
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "behaviour failed");
    }
};

// Has the same update signature as UpdateOnly; what sets it apart is the attribute added at
// registration, which makes instances use the controller's own object.
struct Shared : StateMachineBehaviour
{
    void OnStateUpdate(Animator*, AnimatorStateInfo, int32_t) { Calls().push_back("shared update"); }
};

void DefineBehaviourScripts(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<UpdateOnly>("BehaviourTests", "UpdateOnly")
        .Parent<StateMachineBehaviour>()
        .Method<&UpdateOnly::OnStateUpdate>("OnStateUpdate", {"animator", "stateInfo", "layerIndex"});
    // Registered with the same parameter names as a correct enter method, so the names cannot be
    // what rules it out.
    m.DefineClass<WrongEnter>("BehaviourTests", "WrongEnter")
        .Parent<StateMachineBehaviour>()
        .Method<&WrongEnter::OnStateEnter>("OnStateEnter", {"animator", "stateInfo", "layerIndex"});
    m.DefineClass<WithController>("BehaviourTests", "WithController")
        .Parent<StateMachineBehaviour>()
        .Method<&WithController::OnStateEnter>("OnStateEnter", {"animator", "stateInfo", "layerIndex", "controller"})
        .Method<&WithController::OnStateMachineEnter>("OnStateMachineEnter", {"animator", "stateMachinePathHash"});
    m.DefineClass<Thrower>("BehaviourTests", "Thrower")
        .Parent<StateMachineBehaviour>()
        .Method<&Thrower::OnStateUpdate>("OnStateUpdate", {"animator", "stateInfo", "layerIndex"});
    m.DefineClass<Shared>("BehaviourTests", "Shared")
        .Parent<StateMachineBehaviour>()
        .Attribute("VororEngine.SharedBetweenAnimatorsAttribute")
        .Method<&Shared::OnStateUpdate>("OnStateUpdate", {"animator", "stateInfo", "layerIndex"});
}

class Behaviours : public ControllerFixture
{
protected:
    void SetUp() override
    {
        // The module has to be registered and named in the start list, or FindClass in Behaviour()
        // would have no "BehaviourTests.dll" to search. Scripting is started before the base
        // fixture sets itself up.
        StartScriptingWith([] { ScriptRuntime::RegisterModule("BehaviourTests.dll", &DefineBehaviourScripts); },
                           {"VororEngine.dll", "BehaviourTests.dll"});
        ControllerFixture::SetUp();
        Calls().clear();
    }

    // Makes a behaviour object, ties it to the script class by name and hands it to Keep. The
    // instance check reports a misspelt or unregistered class here, by name, and not later as a
    // missing message. It is an EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    ScriptBehaviour& Behaviour(const char* className)
    {
        auto* b = ScriptBehaviour::FromObject(Object::Produce(TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        b->SetClassIdentifier(Scripting::FindClass("BehaviourTests.dll", "BehaviourTests", className));
        EXPECT_NE(b->GetInstance(), nullptr) << className;
        return Keep(b);
    }

    // States A (default) and B of layer "Base"; the behaviours' classes attached to A, in order.
    AnimatorController& WithBehaviours(std::initializer_list<const char*> classes, const Description* description = nullptr)
    {
        // Used when the caller passes no description. A caller's own description must still have a
        // layer "Base" with a state "A", since the key below is built from that path.
        Description d;
        d.parameters = {{"Go", kBoolValue, 0}};
        d.layers = {LayerOf("Base", {"A", "B"})};
        AnimatorController& c = Controller(description != nullptr ? *description : d);
        for (const char* name : classes)
            c.m_StateMachineBehaviours.push_back(PPtr<ScriptBehaviour>(&Behaviour(name)));
        auto& ranges = c.m_StateMachineBehaviourVectorDescription;
        // One key, the path hash of A on layer 0, covers all the classes given. For two classes
        // the range starts at 0 with 2 entries and the indices are 0 and 1, so behaviours run in
        // the order of the list.
        ranges.m_StateMachineBehaviourRanges.push_back({StateKey{Hash("Base.A"), 0}, StateRange{0, uint32_t(classes.size())}});
        for (uint32_t i = 0; i < classes.size(); ++i)
            ranges.m_StateMachineBehaviourIndices.push_back(i);
        ranges.Sort();
        return c;
    }

    // Sets the path hash alone, since that and the layer passed to SendStateMessage form the
    // lookup key.
    static AnimatorStateInfoRecord StateA()
    {
        AnimatorStateInfoRecord info;
        info.fullPathID = Hash("Base.A");
        return info;
    }
};

TEST_F(Behaviours, TheSlotsHoldTheSevenMessageMethods)
{
    EXPECT_STREQ(GetBuiltinScriptMethodName(22), "OnStateEnter");
    EXPECT_STREQ(GetBuiltinScriptMethodName(24), "OnStateUpdate");
    EXPECT_STREQ(GetBuiltinScriptMethodName(28), "OnStateMachineExit");
    // A message id maps to the slot of its method; an id that belongs to no message maps to -1.
    EXPECT_EQ(StateMachineMessageSlot(kOnStateIK), 26);
    EXPECT_EQ(StateMachineMessageSlot(0x80), -1);
}

TEST_F(Behaviours, AClassWithOnlyOnStateUpdateReceivesOnlyUpdates)
{
    AnimatorControllerPlayable& p = Play(&WithBehaviours({"UpdateOnly"}));
    const StateMachineBehaviourContext& context = p.GetBehaviourContext();
    // The behaviour is found for each of these ids but has no method for them. The result says
    // whether a method ran, not whether a behaviour exists for the state.
    for (uint32_t id : {kOnStateEnter, kOnStateExit, kOnStateMove, kOnStateIK})
        EXPECT_FALSE(SendStateMessage(context, StateA(), 0, id)) << id;
    EXPECT_TRUE(SendStateMessage(context, StateA(), 0, kOnStateUpdate));
    EXPECT_EQ(Calls(), std::vector<std::string>({"update 0 " + std::to_string(Hash("Base.A"))}));
}

TEST_F(Behaviours, AMethodWithAWrongParameterTypeIsNeverCalled)
{
    AnimatorControllerPlayable& p = Play(&WithBehaviours({"WrongEnter"}));
    // The mismatched method is passed over as if it were absent: the result is false and the log
    // stays empty.
    EXPECT_FALSE(SendStateMessage(p.GetBehaviourContext(), StateA(), 0, kOnStateEnter));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Behaviours, AFourthParameterReceivesTheControllerPlayable)
{
    AnimatorControllerPlayable& p = Play(&WithBehaviours({"WithController"}));
    EXPECT_TRUE(SendStateMessage(p.GetBehaviourContext(), StateA(), 0, kOnStateEnter));
    EXPECT_EQ(Calls(), std::vector<std::string>({"enter with handle"}));
    // The handle the script saw must be that of the playable that sent the message, not merely
    // some non-null one.
    EXPECT_EQ(WithController::s_Handle, static_cast<void*>(p.GetHandle().m_Handle));
}

TEST_F(Behaviours, AnUnknownIdWarnsPerBehaviourAndDeliversNothing)
{
    AnimatorControllerPlayable& p = Play(&WithBehaviours({"UpdateOnly", "WithController"}));
    ConsoleCapture console;
    EXPECT_FALSE(SendStateMessage(p.GetBehaviourContext(), StateA(), 0, 0x80));
    // The id is printed in hexadecimal, so 0x80 shows as 80 and not 128. Two behaviours on the
    // state give two warnings.
    EXPECT_EQ(console.Count("Unknow Message ID: 80"), 2u) << console.Get();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Behaviours, AKeyAbsentFromTheDescriptionAnswersFalse)
{
    AnimatorControllerPlayable& p = Play(&WithBehaviours({"UpdateOnly"}));
    // Both halves of the key are tried: first another state on the same layer, then the right
    // state on layer 1. Only A on layer 0 is described.
    AnimatorStateInfoRecord other = StateA();
    other.fullPathID = Hash("Base.B");
    EXPECT_FALSE(SendStateMessage(p.GetBehaviourContext(), other, 0, kOnStateUpdate));
    EXPECT_FALSE(SendStateMessage(p.GetBehaviourContext(), StateA(), 1, kOnStateUpdate));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Behaviours, AThrowingBehaviourDoesNotStopTheOthers)
{
    // The thrower comes first, so UpdateOnly is reached only if the exception is caught for each
    // behaviour. The result is true because of UpdateOnly; alone, the thrower gives false, as a
    // call that ends in an exception does not count as delivered.
    AnimatorControllerPlayable& p = Play(&WithBehaviours({"Thrower", "UpdateOnly"}));
    ConsoleCapture console;
    EXPECT_TRUE(SendStateMessage(p.GetBehaviourContext(), StateA(), 0, kOnStateUpdate));
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "throw");
    EXPECT_NE(console.Get().find("behaviour failed"), std::string::npos) << console.Get();
    Calls().clear();
    AnimatorControllerPlayable& alone = Play(&WithBehaviours({"Thrower"}));
    EXPECT_FALSE(SendStateMessage(alone.GetBehaviourContext(), StateA(), 0, kOnStateUpdate));
}

TEST_F(Behaviours, EachInstanceClonesItsBehavioursUnlessTheyAreShared)
{
    AnimatorController& c = WithBehaviours({"UpdateOnly", "Shared"});
    AnimatorControllerPlayable& p = Play(&c);
    const dynamic_array<int32_t>& instances = p.GetStateMachineBehaviours();
    ASSERT_EQ(instances.size(), 2u);
    // The plain behaviour gets a new object with its own id, while the shared one keeps the id
    // stored in the controller.
    EXPECT_NE(instances[0], c.m_StateMachineBehaviours[0].GetInstanceID());
    EXPECT_EQ(instances[1], c.m_StateMachineBehaviours[1].GetInstanceID());
    Object* clone = Object::IDToPointer(instances[0]);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetHideFlags(), 61u);
    EXPECT_NE(std::string(clone->GetName()).find("(Clone)"), std::string::npos) << clone->GetName();
    EXPECT_TRUE(SendStateMessage(p.GetBehaviourContext(), StateA(), 0, kOnStateUpdate));
    EXPECT_EQ(Calls().size(), 2u);
    // Copied first, because `instances` refers to the playable's own list, which the next call may
    // change. The clone must then be gone, while the shared object, which belongs to the
    // controller, must survive.
    const int32_t cloneID = instances[0];
    p.DestroyStateMachineBehaviours();
    EXPECT_EQ(Object::IDToPointer(cloneID), nullptr);
    EXPECT_NE(Object::IDToPointer(c.m_StateMachineBehaviours[1].GetInstanceID()), nullptr);
}

TEST_F(Behaviours, TheAnimatorSendsEachControllerPlayablesMessagesInListOrder)
{
    AnimatorControllerPlayable& first = Play(&WithBehaviours({"UpdateOnly"}));
    AnimatorControllerPlayable& second = Play(&WithBehaviours({"Shared"}));
    first.UpdateStateMachines(0.1f);
    second.UpdateStateMachines(0.1f);
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    // Listed in reverse order of creation, so the log can tell list order from creation order.
    playables.push_back(&second);
    playables.push_back(&first);
    EXPECT_TRUE(SendStateMachineBehaviourMessages(playables, 7));
    // Exactly two lines also shows that the two UpdateStateMachines calls above ran no update
    // methods themselves.
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "shared update");
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(Calls()[1].rfind("update 0", 0), 0u);
    Calls().clear();
    EXPECT_FALSE(SendStateMachineBehaviourMessages(playables, 8));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Behaviours, AfterATransitionEndsTheFirstMaskGoesToTheStateJustLeft)
{
    Description d;
    d.parameters = {{"Go", kBoolValue, 0}};
    Description::Layer base = LayerOf("Base", {"A", "B"});
    // With 0 as the last argument the transition starts and finishes within the single 0.1 step
    // below, which the ASSERT on transitionEnded confirms.
    base.transitions = {TransitionOf("A", "B", {{kConditionIf, "Go", 0}}, 0)};
    d.layers = {base};
    AnimatorControllerPlayable& p = Play(&WithBehaviours({"UpdateOnly", "WithController"}, &d));
    p.SetBool(Hash("Go"), true);
    p.UpdateStateMachines(0.1f);
    ASSERT_TRUE(Output(p).transitionEnded);
    // The exit message of A goes to A's behaviours through the exit state record;
    // UpdateOnly has no exit method, so only the mask and the record matter here.
    Output(p).currentMessage = kOnStateUpdate;
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    playables.push_back(&p);
    EXPECT_TRUE(SendStateMachineBehaviourMessages(playables, 7));
    ASSERT_EQ(Calls().size(), 1u);
    // The machine has moved on to B, yet the hash is A's. B has no behaviours here, so a message
    // looked up under B would have logged nothing.
    EXPECT_EQ(Calls()[0], "update 0 " + std::to_string(Hash("Base.A")));
}

TEST_F(Behaviours, ASelectorOnTheWaySendsTheMachineEnterMessageUnlessJobSafe)
{
    for (bool jobSafe : {false, true})
    {
        SCOPED_TRACE(jobSafe);
        // SetUp runs once for both passes, so the log of the first has to be cleared by hand.
        Calls().clear();
        Description d;
        d.parameters = {{"Go", kBoolValue, 0}};
        Description::Layer base = LayerOf("Base", {"A", "B"});
        base.transitions = {TransitionOf("A", "B", {{kConditionIf, "Go", 0}})};
        d.layers = {base};
        // Static, so that the captureless lambda below can name selectorPointer and the records
        // outlive each controller that points at them. Both passes write the same values into
        // them.
        static SelectorStateConstant selector;
        static SelectorTransitionConstant link;
        static OffsetPtr<SelectorTransitionConstant> linkPointer;
        static OffsetPtr<SelectorStateConstant> selectorPointer;
        link.m_Destination = 1;
        linkPointer.Set(&link);
        selector.m_TransitionCount = 1;
        selector.m_TransitionConstantArray.Set(&linkPointer);
        selector.m_IsEntry = true;
        selector.m_FullPathID = 4242;
        selectorPointer.Set(&selector);
        // Reroutes the transition through the selector. A's transition now leads to selector 0,
        // written as kSelectorStateBase + 0, and the selector's one link leads to state 1, which
        // is B.
        AnimatorController& c = Controller(d, 4, [](ControllerConstant& k) {
            k.m_StateMachineArray[0]->m_SelectorStateCount = 1;
            k.m_StateMachineArray[0]->m_SelectorStateConstantArray.Set(&selectorPointer);
            TransitionAt(k, 0, 0).m_DestinationState = kSelectorStateBase;
        });
        c.m_MultiThreadedStateMachine = jobSafe;
        c.m_StateMachineBehaviours.push_back(PPtr<ScriptBehaviour>(&Behaviour("WithController")));
        // The key holds the selector's id 4242 in place of a state's hash, since the machine
        // message is looked up by the selector that was passed.
        c.m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.push_back({StateKey{4242, 0}, StateRange{0, 1}});
        c.m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.push_back(0);
        AnimatorControllerPlayable& p = Play(&c);
        p.SetBool(Hash("Go"), true);
        // No send call follows: the machine enter message goes out during this update, while the
        // selector is being passed.
        p.UpdateStateMachines(0.1f);
        EXPECT_EQ(Machine(p).m_NextStateIndex, 1u);
        EXPECT_EQ(Machine(p).m_TransitionType, 3u);
        // The checks on the machine hold in both passes, so the job safe setting drops the message
        // but leaves the path to B unchanged.
        EXPECT_EQ(Calls(), jobSafe ? std::vector<std::string>() : std::vector<std::string>({"machine enter 4242"}));
    }
}
} // namespace behaviour_tests
} // namespace
