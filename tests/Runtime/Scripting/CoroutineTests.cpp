#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
class Coroutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartScripting();
        TestScripts::Log().clear();
        m_GameObject = &CreateGameObjectWithHideFlags("waiter", true, 0, "Transform", nullptr);
        m_Behaviour = Scripting::AddScriptComponent(*m_GameObject, TestClass("Waiter"));
        ASSERT_NE(m_Behaviour, nullptr);
        m_Waiter = static_cast<TestScripts::Waiter*>(m_Behaviour->GetInstance().Get());
    }
    void TearDown() override { DestroyObjectChecked(m_GameObject); }

    Coroutine* Record(ScriptingObjectPtr wrapper) { return static_cast<Coroutine*>(static_cast<VororEngine::Coroutine*>(wrapper.Get())->m_Ptr); }

    GameObject* m_GameObject = nullptr;
    ScriptBehaviour* m_Behaviour = nullptr;
    TestScripts::Waiter* m_Waiter = nullptr;
};

TEST_F(Coroutines, WaitForSecondsResumesAtTheFirstFrameItsTimeHasCome)
{
    struct Case
    {
        float seconds;
        double frameTime;
        int resumeFrame; // counted from the frame after the start
    };
    const Case cases[] = {{1.0f, 0.25, 4}, {0.5f, 0.2, 3}, {0.0f, 0.1, 1}, {2.0f, 1.0 / 60, 120}};
    for (const Case& c : cases)
    {
        m_Waiter->seconds = c.seconds;
        m_Waiter->resumed = 0;
        ASSERT_NE(m_Behaviour->StartCoroutineByName("Wait", nullptr).Get(), nullptr);
        int frames = 0;
        while (m_Waiter->resumed == 0 && frames < 1000)
        {
            FakePlayer::Get().Frame(c.frameTime);
            ++frames;
        }
        EXPECT_EQ(frames, c.resumeFrame) << c.seconds << " s at " << c.frameTime << " s per frame";
        EXPECT_TRUE(m_Behaviour->GetCoroutines().Empty());
    }
}

TEST_F(Coroutines, YieldingNullResumesNextFrameNotTheSameOne)
{
    m_Behaviour->StartCoroutineByName("Loop", nullptr);
    EXPECT_EQ(m_Waiter->loopSteps, 1) << "the first step runs at once";
    FakePlayer::Get().Frame(0.02);
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(m_Waiter->loopSteps, 3);
}

TEST_F(Coroutines, StopByNameCancelsEveryCoroutineOfThatName)
{
    m_Behaviour->StartCoroutineByName("Loop", nullptr);
    m_Behaviour->StartCoroutineByName("Loop", nullptr);
    m_Waiter->seconds = 100.0f;
    m_Behaviour->StartCoroutineByName("Wait", nullptr);
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(m_Waiter->loopSteps, 4);
    m_Behaviour->StopCoroutineByName("Loop");
    FakePlayer::Get().Frame(0.02);
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(m_Waiter->loopSteps, 4) << "continuations of both were cancelled";
    EXPECT_FALSE(m_Behaviour->GetCoroutines().Empty()) << "the waiting coroutine of another name runs on";
    m_Behaviour->StopAllCoroutines();
    EXPECT_TRUE(m_Behaviour->GetCoroutines().Empty());
    EXPECT_EQ(FakePlayer::Get().PendingCalls(), 0u);
}

TEST_F(Coroutines, StopByHandleEndsOnlyThatCoroutine)
{
    ScriptingObjectPtr first = m_Behaviour->StartCoroutineByName("Loop", nullptr);
    ScriptingObjectPtr second = m_Behaviour->StartCoroutineByName("Loop", nullptr);
    ASSERT_NE(first.Get(), nullptr);
    ASSERT_NE(second.Get(), nullptr);
    m_Behaviour->StopCoroutine(Record(first));
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(m_Waiter->loopSteps, 3) << "two first steps, then one step of the survivor";
    EXPECT_TRUE(Record(first)->done);
    EXPECT_FALSE(Record(second)->done);
    // Through the script API: the binding stops the record behind the script object.
    m_Waiter->StopCoroutine(static_cast<VororEngine::Coroutine*>(second.Get()));
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(m_Waiter->loopSteps, 3);
    EXPECT_TRUE(m_Behaviour->GetCoroutines().Empty());
}

TEST_F(Coroutines, StartingOnAnInactiveObjectOrAMissingMethodIsReported)
{
    ConsoleCapture console;
    EXPECT_EQ(m_Behaviour->StartCoroutineByName("NoSuchRoutine", nullptr).Get(), nullptr);
    EXPECT_EQ(console.Count("Coroutine 'NoSuchRoutine' couldn't be started!"), 1u);
    m_GameObject->Deactivate(kNormalDeactivate);
    m_GameObject->SetSelfActiveInternal(false);
    EXPECT_EQ(m_Behaviour->StartCoroutineByName("Loop", nullptr).Get(), nullptr);
    EXPECT_EQ(console.Count("Coroutine 'Loop' couldn't be started because the the game object 'waiter' is inactive!"), 1u);
}

TEST_F(Coroutines, AFinishedChildResumesItsParentWithinItsLastStep)
{
    m_Waiter->seconds = 0.5f;
    m_Behaviour->StartCoroutineByName("Nest", nullptr);
    int frames = 0;
    while (TestScripts::Log().empty() && frames < 100)
    {
        FakePlayer::Get().Frame(0.25);
        ++frames;
    }
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(TestScripts::Log(), (std::vector<std::string>{"Waiter resumed", "Waiter nest done"}));
    EXPECT_TRUE(m_Behaviour->GetCoroutines().Empty());
    EXPECT_EQ(FakePlayer::Get().PendingCalls(), 0u);
}

TEST_F(Coroutines, StoppingTheParentByEnumeratorAlsoCancelsItsWaitingChild)
{
    m_Waiter->seconds = 0.5f;
    ScriptingObjectPtr parent = m_Behaviour->StartCoroutineByName("Nest", nullptr);
    ScriptingObjectPtr enumerator = Record(parent)->GetEnumerator();
    m_Behaviour->StopCoroutineByEnumerator(enumerator);
    for (int i = 0; i < 4; ++i)
        FakePlayer::Get().Frame(0.25);
    EXPECT_TRUE(TestScripts::Log().empty()) << "neither the child nor the parent ran on";
    EXPECT_EQ(FakePlayer::Get().PendingCalls(), 0u);
}

TEST_F(Coroutines, InvokeRepeatingRunsByTheClockAndRefusesTinyRates)
{
    ScriptBehaviour* recorder = Scripting::AddScriptComponent(*m_GameObject, TestClass("Recorder"));
    FakePlayer::Get().Frame(0.25); // Start
    TestScripts::Log().clear();
    recorder->InvokeRepeatingChecked("OnPing", 0.5f, 0.5f);
    for (int i = 0; i < 5; ++i)
        FakePlayer::Get().Frame(0.25);
    size_t pings = 0;
    for (const std::string& line : TestScripts::Log())
        pings += line == "Recorder OnPing";
    EXPECT_EQ(pings, 2u) << "at 0.5 s and 1 s";
    recorder->CancelInvoke("OnPing");
    TestScripts::Log().clear();
    FakePlayer::Get().Frame(1.0);
    for (const std::string& line : TestScripts::Log())
        EXPECT_NE(line, "Recorder OnPing");

    ScriptingInvocation invocation(recorder->GetInstance(), Scripting::GetMethodByName(TestClass("Recorder"), "InvokeRepeating", 3));
    invocation.AddString("OnPing");
    invocation.AddFloat(0.0f);
    invocation.AddFloat(0.000005f);
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_NE(ScriptRuntime::DescribeException(exception).find("Invoke repeat rate has to be larger than 0.00001F)"), std::string::npos);
    EXPECT_EQ(FakePlayer::Get().PendingCalls(), 0u);
}

TEST_F(Coroutines, DeactivatingTheGameObjectStopsItsCoroutines)
{
    m_Behaviour->StartCoroutineByName("Loop", nullptr);
    m_GameObject->SetActive(false);
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(m_Waiter->loopSteps, 1);
    EXPECT_TRUE(m_Behaviour->GetCoroutines().Empty());
}
} // namespace
