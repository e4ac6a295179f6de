/*
 * Checks how events in an animation clip reach script handlers, and which hooks the animation
 * module installs and removes. A test script module declares one handler for each kind of
 * parameter, and every handler appends a line to one shared list. The fixture registers that
 * module, attaches the script to a game object and fires events at it, so a test reads the list to
 * see which handler ran and with what. The list outlives a single test and must be cleared before
 * each use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Sprites/SpriteBonePoseHook.h"
#include "scripts/engine/EngineAnimation.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace clip_delivery
{
// Nothing reads this array. It refers to the registrar so that the linker brings in the object
// that defines it, and the attribute keeps the compiler from dropping the array as unused.
[[gnu::used]] ModuleClassRegistrar* const kDeliveryRegistrars[] = { &gAnimationClasses };

std::vector<std::string>& Calls()
{
    // A local static is built at the first call, so the list exists whenever a handler first needs
    // it.
    static std::vector<std::string> calls;
    return calls;
}

// A script with one handler per kind of parameter an event can give.
struct EventListener : VororEngine::ScriptBehaviour
{
    void OnPing() { Calls().push_back("ping"); }
    // std::to_string prints six decimals, so 1.5 is recorded as "float 1.500000".
    void OnFloat(float value) { Calls().push_back("float " + std::to_string(value)); }
    void OnInt(int32_t value) { Calls().push_back("int " + std::to_string(value)); }
    void OnText(ScriptRuntime::String* value) { Calls().push_back("text " + ScriptRuntime::StringToUtf8(value)); }
    // Its C++ signature is the same as that of OnInt. Only the parameter type declared at
    // registration makes it an enum handler.
    void OnMode(int32_t value) { Calls().push_back("enum " + std::to_string(value)); }
    // Two parameters are more than an event can fill, so a "pair" in the list would mean that a
    // wrong handler was called.
    void OnPair(int32_t, int32_t) { Calls().push_back("pair"); }
    void OnEvent(ScriptRuntime::Object* value)
    {
        // The cast is unchecked. It relies on the registration declaring this parameter as an
        // AnimationEvent, since the C++ signature says only Object.
        auto* event = static_cast<VororEngine::AnimationEvent*>(value);
        Calls().push_back("event " + ScriptRuntime::StringToUtf8(event->m_StringParameter) + " " + std::to_string(event->m_IntParameter));
    }
};

// A state-machine behaviour shared between animators.
struct SharedState : VororEngine::StateMachineBehaviour
{
};

// ParamType replaces the type that would follow from the C++ signature for the parameter at the
// given index. The engine module is referenced because the parent classes and these parameter
// types are named from it.
void DefineEventScripts(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<SharedState>("ClipEventTests", "SharedState")
        .Parent<VororEngine::StateMachineBehaviour>()
        .Attribute("VororEngine.SharedBetweenAnimatorsAttribute");
    m.DefineClass<EventListener>("ClipEventTests", "EventListener")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&EventListener::OnPing>("OnPing")
        .Method<&EventListener::OnFloat>("OnFloat", { "value" })
        .Method<&EventListener::OnInt>("OnInt", { "value" })
        .Method<&EventListener::OnText>("OnText", { "value" })
        .Method<&EventListener::OnMode>("OnMode", { "value" })
        .ParamType(0, "VororEngine.SendMessageOptions")
        .Method<&EventListener::OnPair>("OnPair", { "a", "b" })
        .Method<&EventListener::OnEvent>("OnEvent", { "value" })
        .ParamType(0, "VororEngine.AnimationEvent");
}

class ClipEventDelivery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callback registers the test module under the same file name that the list asks for,
        // after the engine module it refers to.
        StartScriptingWith([] { ScriptRuntime::RegisterModule("ClipEventTests.dll", &DefineEventScripts); },
            { "VororEngine.dll", "ClipEventTests.dll" });
        Calls().clear();
        m_GameObject = &CreateGameObjectWithHideFlags("Listener", true, 0, "Transform", nullptr);
        m_Behaviour = Scripting::AddScriptComponent(*m_GameObject, Scripting::FindClass("ClipEventTests.dll", "ClipEventTests", "EventListener"));
        ASSERT_NE(m_Behaviour, nullptr);
    }
    // GoogleTest runs this even when the assertion in SetUp fails, and the game object is already
    // set by then.
    void TearDown() override { DestroyObjectChecked(m_GameObject); }

    // The result does not say that a handler ran: a handler with a wrong signature is skipped and
    // still gives true, while an inactive object gives false.
    bool Fire(AnimationEvent& event) { return AnimationClip::FireEvent(event, *m_Behaviour, nullptr, nullptr, nullptr); }

    GameObject* m_GameObject = nullptr;
    ScriptBehaviour* m_Behaviour = nullptr;
};
} // namespace clip_delivery
} // namespace

using namespace clip_delivery;

TEST_F(ClipEventDelivery, EachParameterKindGetsItsArgument)
{
    struct Case
    {
        const char* function;
        std::string expected;
    };
    const Case cases[] = {
        { "OnPing", "ping" }, { "OnFloat", "float 1.500000" }, { "OnInt", "int 7" }, { "OnText", "text step" },
        { "OnMode", "enum 7" }, { "OnEvent", "event step 7" },
    };
    // Each event carries a text, a float and an integer at once, so the recorded line shows which
    // of them the handler's parameter type selected. OnEvent gets the whole event and reports two
    // of them.
    for (const Case& c : cases)
    {
        AnimationEvent event;
        event.functionName = c.function;
        event.data = "step";
        event.floatParameter = 1.5f;
        event.intParameter = 7;
        Calls().clear();
        EXPECT_TRUE(Fire(event)) << c.function;
        EXPECT_EQ(Calls(), std::vector<std::string>{ c.expected }) << c.function;
        EXPECT_EQ(event.stateSender, nullptr) << "the delivery's fields are cleared after it";
    }
}

TEST_F(ClipEventDelivery, WrongHandlersAreSkippedWithAnErrorPerDelivery)
{
    AnimationEvent event;
    event.functionName = "OnPair";
    ConsoleCapture console;
    EXPECT_TRUE(Fire(event));
    EXPECT_TRUE(Fire(event));
    EXPECT_TRUE(Calls().empty());
    // Two deliveries give two errors: the message is not held back after the first.
    EXPECT_EQ(console.Count("Failed to call AnimationEvent OnPair of class EventListener.\nThe function must have either 0 or 1 parameters and "
                            "the parameter can only be: string, float, int, enum, Object and AnimationEvent."),
        2u)
        << console.Get();
}

TEST_F(ClipEventDelivery, InactiveObjectsGetNoEvents)
{
    AnimationEvent event;
    event.functionName = "OnPing";
    m_GameObject->SetActive(false);
    EXPECT_FALSE(Fire(event));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ClipEventDelivery, AnimatorStepsDeliverInOrder)
{
    AnimationClip* clip = static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    for (const char* name : { "OnPing", "OnInt" })
    {
        AnimationEvent event;
        // The list is empty for the first name, so OnPing gets 0.25 and OnInt gets 0.75, which
        // leaves the events in order of time.
        event.time = clip->m_Events.empty() ? 0.25f : 0.75f;
        event.functionName = name;
        event.intParameter = 3;
        clip->m_Events.push_back(event);
    }
    AnimationClipEventRequest request;
    request.clip = clip;
    request.previousTime = 0.1f;
    request.currentTime = 0.8f;
    // The step from 0.1 to 0.8 crosses both times, so one call delivers both events. OnPing takes
    // no parameter and ignores the 3.
    clip->FireAnimationEvents(request, *m_Behaviour);
    EXPECT_EQ(Calls(), (std::vector<std::string>{ "ping", "int 3" }));
    DestroyObjectChecked(clip);
}

TEST_F(ClipEventDelivery, TheModuleMarksStateMachineBehavioursAndPublishesItsHooks)
{
    EXPECT_NE(GetAnimationInterface(), nullptr);
    EXPECT_NE(GetSpriteBonePoseHook(), nullptr);
    // The flags come from the class: the parent StateMachineBehaviour gives the first and the
    // sharing attribute the second. The listener below has neither.
    ScriptAssetCache* shared = ScriptAssetCache::Build(Scripting::FindClass("ClipEventTests.dll", "ClipEventTests", "SharedState"), nullptr, 0);
    EXPECT_TRUE(shared->flag0) << "a state-machine behaviour";
    EXPECT_TRUE(shared->flag1) << "shared between animators";
    ScriptAssetCache* listener = ScriptAssetCache::Build(m_Behaviour->GetScriptClass(), nullptr, 0);
    EXPECT_FALSE(listener->flag0);
    EXPECT_FALSE(listener->flag1);
    ScriptAssetCache::Release(shared);
    ScriptAssetCache::Release(listener);

    CleanupAnimationModule();
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    EXPECT_EQ(GetSpriteBonePoseHook(), nullptr);
    // A new cache is built after the cleanup, because the flags are worked out during Build; the
    // earlier ones were filled while the hook was in place.
    ScriptAssetCache* unmarked = ScriptAssetCache::Build(Scripting::FindClass("ClipEventTests.dll", "ClipEventTests", "SharedState"), nullptr, 0);
    EXPECT_FALSE(unmarked->flag0) << "the hook goes with the module";
    ScriptAssetCache::Release(unmarked);
    // Puts the module back for tests that run later in the same process. The checks since the
    // cleanup are EXPECTs, which do not leave the test, so a failure there cannot skip this.
    InitializeAnimationModule();
    EXPECT_NE(GetAnimationInterface(), nullptr);
}
