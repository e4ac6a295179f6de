// Mouse messages to scripts over a fake hit test: what is under the pointer
// each frame is set by the test, the button through the input manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "scripts/engine/EngineMouseEvents.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/Runtime/Scripting/TestScripts.h"

namespace
{
using VororEngine::MouseHitInfo;

// Per hit kind, what the fake hit test reports this frame.
MouseHitInfo gUnder[VororEngine::kMouseHitCount];

// The position and the flag go unused. The whole table is copied, empty entries included, so
// nothing stays in hits from the frame before.
void FakeHitTest(VororEngine::Vector3, bool, MouseHitInfo* hits)
{
    for (int i = 0; i < VororEngine::kMouseHitCount; ++i)
        hits[i] = gUnder[i];
}

class MouseEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLiveBindings();
        InstallInputManagerFactory();
        // The cast relies on the factory installed just above: Produce must build an
        // InputManagerImpl for the InputManager type.
        m_Input = static_cast<InputManagerImpl*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kInputManagerIndex, m_Input);
        VororEngine::SetMouseHitTest(&FakeHitTest);
        // The ids match the indices in m_Made, which a later test relies on to reach the engine
        // object of m_B. The camera carries a listener too, so a message sent to it would show up
        // as id 0.
        m_Camera = Make(0);
        m_A = Make(1);
        m_B = Make(2);
        Clear();
        // Forget what earlier tests left under the pointer or pressed.
        Frame(false);
        TestScripts::Log().clear();
    }
    void TearDown() override
    {
        // The empty frame runs while the objects still exist, so the dispatcher lets go of them
        // before they are destroyed. The manager likewise leaves its table slot before it is
        // deleted.
        Clear();
        Frame(false);
        VororEngine::SetMouseHitTest(nullptr);
        for (GameObject* go : m_Made)
            DestroyObjectChecked(go);
        SetManagerInTable(kInputManagerIndex, nullptr);
        Object::DestroySingle(m_Input);
    }

    // Keeps the engine object in m_Made for TearDown and returns its script object, the form in
    // which hits name their targets.
    VororEngine::GameObject* Make(int32_t id)
    {
        GameObject& go = CreateGameObject(("mouse " + std::to_string(id)).c_str(), "Transform", nullptr);
        m_Made.push_back(&go);
        ScriptBehaviour* b = Scripting::AddScriptComponent(go, TestClass("MouseListener"));
        static_cast<TestScripts::MouseListener*>(b->GetInstance().Get())->id = id;
        return static_cast<VororEngine::GameObject*>(Scripting::GetOrCreateScriptObject(&go).Get());
    }
    static void Clear()
    {
        for (MouseHitInfo& h : gUnder)
            h = MouseHitInfo{};
    }
    void Under(VororEngine::GameObject* target, int kind = VororEngine::kMouseHitPhysics3D)
    {
        gUnder[kind] = MouseHitInfo{target, m_Camera};
    }
    // One frame with button 0 held (pressed this frame when it was up).
    void Frame(bool held)
    {
        // The button must be set before the dispatch that reads it. Clearing the frame state
        // afterwards ends the press or release, so a second Frame(true) counts as a hold and gives
        // Drag instead of Down.
        m_Input->SetKeyState(kFirstMouseButtonKey, held);
        VororEngine::SendMouseEvents::DoSendMouseEvents(true);
        m_Input->ClearFrameState();
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> log = TestScripts::Log();
        TestScripts::Log().clear();
        return log;
    }

    InputManagerImpl* m_Input = nullptr;
    std::vector<GameObject*> m_Made;
    VororEngine::GameObject* m_Camera = nullptr;
    VororEngine::GameObject* m_A = nullptr;
    VororEngine::GameObject* m_B = nullptr;
};
} // namespace

TEST_F(MouseEvents, PressOnOneReleaseOverAnotherIsNoClick)
{
    typedef std::vector<std::string> Log;
    Under(m_A);
    Frame(false);
    EXPECT_EQ(Take(), (Log{"1 Enter", "1 Over"}));
    Frame(true);
    EXPECT_EQ(Take(), (Log{"1 Down", "1 Over"}));
    Under(m_B);
    Frame(true);
    // The pointer is already on 2, yet Drag goes to 1, which took the press, and it comes before
    // the Exit and Enter of the move.
    EXPECT_EQ(Take(), (Log{"1 Drag", "1 Exit", "2 Enter", "2 Over"}));
    Frame(false);
    EXPECT_EQ(Take(), (Log{"1 Up", "2 Over"})) << "released over another object: no click";
}

TEST_F(MouseEvents, PressAndReleaseOnTheSameObjectClicks)
{
    typedef std::vector<std::string> Log;
    Under(m_A);
    Frame(true);
    EXPECT_EQ(Take(), (Log{"1 Down", "1 Enter", "1 Over"}));
    Frame(false);
    EXPECT_EQ(Take(), (Log{"1 UpAsButton", "1 Up", "1 Over"}));
    Clear();
    Frame(false);
    EXPECT_EQ(Take(), (Log{"1 Exit"}));
    Frame(true);
    EXPECT_EQ(Take(), (Log{})) << "a press on nothing goes nowhere";
}

TEST_F(MouseEvents, AFrameTheGuiUsedFindsNothingUnderThePointer)
{
    typedef std::vector<std::string> Log;
    Under(m_A);
    Frame(false);
    Take();
    // gUnder still names m_A in the next frame, so the Exit can come only from the flag.
    VororEngine::SendMouseEvents::SetMouseMoved();
    Frame(false);
    EXPECT_EQ(Take(), (Log{"1 Exit"}));
    Frame(false);
    EXPECT_EQ(Take(), (Log{"1 Enter", "1 Over"})) << "the flag lasts one dispatch";
}

TEST_F(MouseEvents, EachHitKindKeepsItsOwnStateInKindOrder)
{
    typedef std::vector<std::string> Log;
    Under(m_A, VororEngine::kMouseHitGuiLayer);
    Under(m_B, VororEngine::kMouseHitPhysics2D);
    Frame(true);
    EXPECT_EQ(Take(), (Log{"1 Down", "1 Enter", "1 Over", "2 Down", "2 Enter", "2 Over"}));
    gUnder[VororEngine::kMouseHitGuiLayer] = MouseHitInfo{};
    Frame(false);
    // Object 1 is no longer under the pointer, so it gets Up without a click, while 2 was pressed
    // and released under its own kind and clicks in the same frame.
    EXPECT_EQ(Take(), (Log{"1 Up", "1 Exit", "2 UpAsButton", "2 Up", "2 Over"}));
}

TEST_F(MouseEvents, HitsWithoutALiveCameraOrTargetAreEmpty)
{
    typedef std::vector<std::string> Log;
    gUnder[VororEngine::kMouseHitPhysics3D] = MouseHitInfo{m_A, nullptr};
    Frame(true);
    EXPECT_EQ(Take(), (Log{}));
    Under(m_B);
    Frame(false);
    Take();
    // Index 2 is m_B. It leaves the list before it is destroyed, or TearDown would destroy it
    // twice; gUnder goes on naming its script object for the next frame.
    GameObject* b = m_Made[2];
    m_Made.pop_back();
    DestroyObjectChecked(b);
    Frame(false);
    EXPECT_EQ(Take(), (Log{})) << "a destroyed target hears nothing, and nothing crashes";
}

TEST_F(MouseEvents, ThePlayerLoopDispatchesOnlyWhenTheBuildSettingsAskForIt)
{
    typedef std::vector<std::string> Log;
    auto* settings = static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kBuildSettingsIndex, settings);
    // The mouse step alone: the others want managers this test does not make.
    ClearPlayerLoopCallbacks();
    RegisterPlayerLoopCallbacks();
    // The step is copied out before the second clear empties the table, then put back alone, so
    // PlayerLoop runs no other step.
    const PlayerLoopCallback mouseStep = GetPlayerLoopCallbacks().fields[51];
    ClearPlayerLoopCallbacks();
    GetPlayerLoopCallbacks().fields[51] = mouseStep;

    Under(m_A);
    // Enter in the second frame shows that the first never reached the dispatcher: had it done so,
    // only Over would be left, as in the third frame.
    const struct
    {
        bool usesOnMouseEvents;
        Log heard;
    } frames[] = {{false, {}}, {true, {"1 Enter", "1 Over"}}, {true, {"1 Over"}}};
    for (const auto& frame : frames)
    {
        settings->usesOnMouseEvents = frame.usesOnMouseEvents;
        PlayerLoop();
        EXPECT_EQ(Take(), frame.heard) << "usesOnMouseEvents " << frame.usesOnMouseEvents;
    }
    ClearPlayerLoopCallbacks();
    SetManagerInTable(kBuildSettingsIndex, nullptr);
    Object::DestroySingle(settings);
}
