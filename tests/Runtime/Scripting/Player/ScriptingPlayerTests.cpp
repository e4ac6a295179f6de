// The bridge on the player's own loop, delayed calls and behaviour managers.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/Player/ScriptingPlayerBinding.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Sets the player up once for the suite. The tests share its clock, time manager, delayed calls
// and script manager, so each one ends by destroying the game object it made: a probe left alive
// would print into the next test's console.
class ScriptsInThePlayer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartPlayerClasses();
        GetMessageHandler().Initialize(TypeOf<Object>());
        RegisterAllModules();
        InitializeModules();
        TypeRegistry::CallInitializeClass();
        TypeRegistry::CallPostInitializeClass();
        GetMessageHandler().ResolveCallbacks();
        // Another suite in the same process may already have made them.
        if (!BehaviourManagersExist())
            CreateBehaviourManagers();
        RegisterPlayerLoopCallbacks();
        RegisterProbeScriptModule();
        // A failed assert returns from here at once and leaves the four pointers below null.
        ASSERT_TRUE(StartScriptingForPlayer("Data/Managed"));
        s_Clock = new ManualClock();
        s_Time = new ScopedTimeManager();
        s_Delayed = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kDelayedCallManagerIndex, s_Delayed);
        s_Scripts = static_cast<ScriptRuntimeManager*>(Object::Produce(TypeOf<ScriptRuntimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The names are filled in before Awake, which is called by hand because this manager is
        // produced here and not loaded from data.
        s_Scripts->GetAssemblyNames() = {"VororEngine.dll", "ProbeScripts.dll"};
        s_Scripts->Awake(kAwakeFromLoad);
    }

    void Frame()
    {
        // The clock moves before the loop runs, so a frame is 1/60 s long however long it really
        // took; five frames make about 0.083 s.
        s_Clock->Advance(1.0 / 60);
        PlayerLoop();
    }

    static ManualClock* s_Clock;
    static ScopedTimeManager* s_Time;
    static DelayedCallManager* s_Delayed;
    static ScriptRuntimeManager* s_Scripts;
};
ManualClock* ScriptsInThePlayer::s_Clock;
ScopedTimeManager* ScriptsInThePlayer::s_Time;
DelayedCallManager* ScriptsInThePlayer::s_Delayed;
ScriptRuntimeManager* ScriptsInThePlayer::s_Scripts;

TEST_F(ScriptsInThePlayer, ProbePrintsItsLifeCycleWithOneUpdatePerFrame)
{
    // Opened before the script is added, because Awake and OnEnable print during
    // AddScriptComponent.
    ConsoleCapture console;
    GameObject& go = CreateGameObjectWithHideFlags("Probe", true, 0, "Transform", nullptr);
    ASSERT_NE(Scripting::AddScriptComponent(go, Scripting::FindClass("ProbeScripts.dll", "", "Probe")), nullptr);
    for (int i = 0; i < 5; ++i)
        Frame();
    DestroyObjectChecked(&go);
    // Five frames give five Updates, so Start shares the first frame with Update 1 and takes none
    // of its own.
    EXPECT_EQ(console.Get(), "Probe Awake\nProbe OnEnable\nProbe Start\nProbe Update 1\nProbe Update 2\nProbe Update 3\nProbe Update 4\n"
                             "Probe Update 5\nProbe OnDisable\nProbe OnDestroy\n");
    EXPECT_EQ(s_Delayed->GetCallCount(), 0u);
}
TEST_F(ScriptsInThePlayer, DestroyWithoutDelayDisablesAtOnceAndDestroysInTheDelayedPass)
{
    ConsoleCapture console;
    GameObject& go = CreateGameObjectWithHideFlags("Doomed", true, 0, "Transform", nullptr);
    ScriptBehaviour* probe = Scripting::AddScriptComponent(go, Scripting::FindClass("ProbeScripts.dll", "", "Probe"));
    ASSERT_NE(probe, nullptr);
    Frame();
    // Taken while the probe is alive: once the delayed pass has destroyed it, the pointer must not
    // be followed, but the id can still be looked up.
    const int32_t id = probe->GetInstanceID();
    auto* script = static_cast<VororEngine::Object*>(probe->GetInstance().Get());
    VororEngine::Object::Destroy(script, 0.0f);
    EXPECT_FALSE(probe->GetEnabled()) << "disabled before the frame's Update";
    Frame();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Two frames ran, but only the first reached Update, as the script was already disabled when
    // the second began.
    EXPECT_EQ(console.Count("Probe Update"), 1u);
    EXPECT_EQ(console.Count("Probe OnDisable"), 1u);
    EXPECT_EQ(console.Count("Probe OnDestroy"), 1u);
    // Only the component was destroyed above; its game object is still there to remove.
    DestroyObjectChecked(&go);
}
// An engine message reaches the script method of its name with its argument.
TEST_F(ScriptsInThePlayer, EngineMessagesReachTheScriptWithTheirArgument)
{
    GameObject& go = CreateGameObjectWithHideFlags("Focused", true, 0, "Transform", nullptr);
    ASSERT_NE(Scripting::AddScriptComponent(go, Scripting::FindClass("ProbeScripts.dll", "", "Probe")), nullptr);
    // Opened after the script is added, so Awake and OnEnable stay out of the text. No frame runs
    // either, which keeps Start and Update out.
    ConsoleCapture console;
    for (bool focus : {false, true})
    {
        MessageData data;
        data.type = TypeOf<bool>();
        // The bool fills only part of the value, so the rest is cleared first.
        data.value.bits = 0;
        data.value.boolValue = focus;
        SendMessageToAllGameObjects(kOnApplicationFocus, data);
    }
    EXPECT_EQ(console.Get(), "Probe OnApplicationFocus false\nProbe OnApplicationFocus true\n");
    DestroyObjectChecked(&go);
}
} // namespace
