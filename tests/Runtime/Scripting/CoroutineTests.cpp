/*
 * Drives coroutines and timed invokes of script components with a fake player whose frames and
 * clock advance only when a test calls Frame. The fixture gives each test a new game object with a
 * Waiter component; tests start routines by name, step frames, and read the Waiter's counters or
 * the shared script log to see how far the routines got. Two places hold what is still running:
 * the component's coroutine list and the player's pending calls. Several tests check that both are
 * empty at the end, since a leftover call could fire in a later frame.
 */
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
        // The log is shared between tests, so lines from an earlier one must go before this one
        // reads it.
        TestScripts::Log().clear();
        m_GameObject = &CreateGameObjectWithHideFlags("waiter", true, 0, "Transform", nullptr);
        m_Behaviour = Scripting::AddScriptComponent(*m_GameObject, TestClass("Waiter"));
        ASSERT_NE(m_Behaviour, nullptr);
        // Points straight at the script instance, so tests set its fields and read its counters
        // without a script call. The assertion above has to come first, as this line dereferences
        // the component.
        m_Waiter = static_cast<TestScripts::Waiter*>(m_Behaviour->GetInstance().Get());
    }
    void TearDown() override { DestroyObjectChecked(m_GameObject); }

    // Goes from the script-side coroutine object to the native record in its m_Ptr. The wrapper
    // must not be null, so tests check a started coroutine before passing it here.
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
    // The resume frame is the first whose summed time reaches the wait: 0.5 s at 0.2 s per frame
    // passes 0.2 and 0.4 and resumes at 0.6, in frame 3. A wait of 0 s still takes one frame.
    const Case cases[] = {{1.0f, 0.25, 4}, {0.5f, 0.2, 3}, {0.0f, 0.1, 1}, {2.0f, 1.0 / 60, 120}};
    for (const Case& c : cases)
    {
        m_Waiter->seconds = c.seconds;
        // All cases share one Waiter, and the loop below ends on a nonzero count, so the last
        // case's count has to be cleared.
        m_Waiter->resumed = 0;
        ASSERT_NE(m_Behaviour->StartCoroutineByName("Wait", nullptr).Get(), nullptr);
        int frames = 0;
        // The cap turns a coroutine that never resumes into a failed comparison instead of an
        // endless loop.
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
    // Long enough that this coroutine is still waiting when the others are stopped by name.
    m_Waiter->seconds = 100.0f;
    m_Behaviour->StartCoroutineByName("Wait", nullptr);
    FakePlayer::Get().Frame(0.02);
    // Each of the two loops steps once at its start and once in the frame, which makes 4.
    EXPECT_EQ(m_Waiter->loopSteps, 4);
    m_Behaviour->StopCoroutineByName("Loop");
    FakePlayer::Get().Frame(0.02);
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(m_Waiter->loopSteps, 4) << "continuations of both were cancelled";
    EXPECT_FALSE(m_Behaviour->GetCoroutines().Empty()) << "the waiting coroutine of another name runs on";
    m_Behaviour->StopAllCoroutines();
    EXPECT_TRUE(m_Behaviour->GetCoroutines().Empty());
    // Stopping must also withdraw the 100 s continuation from the player, not just empty the
    // component's list.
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
    // The record can still be read after the stop because its script object still refers to it;
    // stopping only marks it done.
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
    // A failed start shows as a null handle and one console message. The missing name is tried
    // while the object is still active, so the two causes of failure stay apart.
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
    // The loop ends in the first frame that logs anything. If the parent needed a further frame
    // after its child, the log would hold only the child's line here.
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
    // Four frames cover 1 s, twice the child's 0.5 s wait, so a child left running would have
    // logged by then.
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
    // Five frames reach 1.25 s, past the calls due at 0.5 s and 1 s but short of the third at 1.5
    // s.
    for (int i = 0; i < 5; ++i)
        FakePlayer::Get().Frame(0.25);
    size_t pings = 0;
    for (const std::string& line : TestScripts::Log())
        pings += line == "Recorder OnPing";
    EXPECT_EQ(pings, 2u) << "at 0.5 s and 1 s";
    recorder->CancelInvoke("OnPing");
    TestScripts::Log().clear();
    // This one frame moves the clock from 1.25 s to 2.25 s after the request, past the 1.5 s call
    // that the cancel must have removed.
    FakePlayer::Get().Frame(1.0);
    for (const std::string& line : TestScripts::Log())
        EXPECT_NE(line, "Recorder OnPing");

    ScriptingInvocation invocation(recorder->GetInstance(), Scripting::GetMethodByName(TestClass("Recorder"), "InvokeRepeating", 3));
    invocation.AddString("OnPing");
    invocation.AddFloat(0.0f);
    // Half the smallest rate allowed, so the call has to throw.
    invocation.AddFloat(0.000005f);
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_NE(ScriptRuntime::DescribeException(exception).find("Invoke repeat rate has to be larger than 0.00001F)"), std::string::npos);
    // The refused request must not have queued its first call before throwing.
    EXPECT_EQ(FakePlayer::Get().PendingCalls(), 0u);
}

// The script API's invoke queries and cancels, called as script code calls
// them: each case queues and cancels, then asks for "OnPing", "OnPong" and any.
TEST_F(Coroutines, IsInvokingAndCancelInvokeSeeOnlyThisComponentsQueuedInvokes)
{
    ScriptBehaviour* recorder = Scripting::AddScriptComponent(*m_GameObject, TestClass("Recorder"));
    // A second component of the same class on the same game object, so matching by method name or
    // game object alone would give wrong answers.
    ScriptBehaviour* other = Scripting::AddScriptComponent(*m_GameObject, TestClass("Recorder"));
    FakePlayer::Get().Frame(0.25); // Start
    enum Kind { Invoke, Repeat, OtherInvoke, Cancel, CancelAll, Frame };
    struct Op
    {
        Kind kind;
        const char* name;
        float seconds;
    };
    struct Case
    {
        const char* what;
        std::vector<Op> ops;
        bool ping, pong, any;
        bool otherAny; // the other component's queue, after the case's steps
    };
    // After 0.75 s an invoke due at 0.5 s has left the queue, while a repeating one is queued
    // again for 1 s. The name "OnPin" is a prefix of "OnPing" and must cancel nothing, as names
    // match whole.
    const Case cases[] = {
        {"nothing queued", {}, false, false, false, false},
        {"one invoke waiting", {{Invoke, "OnPing", 1.0f}}, true, false, true, false},
        {"an invoke that fired", {{Invoke, "OnPing", 0.5f}, {Frame, nullptr, 0.75f}}, false, false, false, false},
        {"a repeating invoke that fired", {{Repeat, "OnPing", 0.5f}, {Frame, nullptr, 0.75f}}, true, false, true, false},
        {"a name never defined is still queued", {{Invoke, "OnPong", 1.0f}}, false, true, true, false},
        {"cancel by name", {{Invoke, "OnPing", 1.0f}, {Invoke, "OnPong", 1.0f}, {Cancel, "OnPing", 0}}, false, true, true, false},
        {"cancel by another name", {{Invoke, "OnPing", 1.0f}, {Cancel, "OnPin", 0}}, true, false, true, false},
        {"cancel all", {{Invoke, "OnPing", 1.0f}, {Repeat, "OnPong", 1.0f}, {CancelAll, nullptr, 0}}, false, false, false, false},
        {"another component's invoke", {{OtherInvoke, "OnPing", 1.0f}}, false, false, false, true},
        {"cancel all leaves another component's", {{OtherInvoke, "OnPing", 1.0f}, {CancelAll, nullptr, 0}}, false, false, false, true},
    };
    // Finds the overload by name and argument count, so one helper serves CancelInvoke with and
    // without a name. Arguments are added names first, then floats, which must be the order the
    // script method takes them in.
    auto call = [&](ScriptBehaviour* target, const char* method, std::initializer_list<const char*> names, std::initializer_list<float> floats) {
        ScriptingInvocation invocation(target->GetInstance(),
                                       Scripting::GetMethodByName(TestClass("Recorder"), method, int(names.size() + floats.size())));
        for (const char* n : names)
            invocation.AddString(n);
        for (float f : floats)
            invocation.AddFloat(f);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    };
    // A null name selects the overload without arguments, which asks about any queued invoke. The
    // answer comes back as a boxed bool and is read through the unboxed pointer.
    auto asks = [&](ScriptBehaviour* target, const char* name) {
        ScriptingObjectPtr result = name ? call(target, "IsInvoking", {name}, {}) : call(target, "IsInvoking", {}, {});
        return *static_cast<bool*>(ScriptRuntime::Unbox(result.Get()));
    };
    for (const Case& c : cases)
    {
        for (const Op& op : c.ops)
            switch (op.kind)
            {
            case Invoke: call(recorder, "Invoke", {op.name}, {op.seconds}); break;
            case Repeat: call(recorder, "InvokeRepeating", {op.name}, {op.seconds, op.seconds}); break;
            case OtherInvoke: call(other, "Invoke", {op.name}, {op.seconds}); break;
            case Cancel: call(recorder, "CancelInvoke", {op.name}, {}); break;
            case CancelAll: call(recorder, "CancelInvoke", {}, {}); break;
            case Frame: FakePlayer::Get().Frame(op.seconds); break;
            }
        EXPECT_EQ(asks(recorder, "OnPing"), c.ping) << c.what;
        EXPECT_EQ(asks(recorder, "OnPong"), c.pong) << c.what;
        EXPECT_EQ(asks(recorder, nullptr), c.any) << c.what;
        EXPECT_EQ(asks(other, nullptr), c.otherAny) << c.what;
        // Repeating invokes outlive their case, so both queues are emptied before the next one.
        // The assertion after this ends the test if a call remains, since it would distort the
        // following cases.
        recorder->CancelAllInvokes();
        other->CancelAllInvokes();
        ASSERT_EQ(FakePlayer::Get().PendingCalls(), 0u) << c.what;
    }
}

// Every record a script object holds goes once the object is collected: a
// finished one when its finalizer runs, a running one when it ends.
TEST_F(Coroutines, RecordsHeldByScriptObjectsAreFreedOnceTheObjectsAreCollected)
{
    constexpr int kHeld = 10000;
    auto collect = [] {
        // A collection finds the objects, the next safe point runs their finalizers.
        for (int i = 0; i < 3; ++i)
        {
            ScriptRuntime::CollectGarbage();
            ScriptRuntime::SafePoint();
        }
    };
    collect();
    // Counts are compared with this baseline, taken after a collection so that objects dropped by
    // earlier tests do not blur it.
    const size_t baseline = Coroutine::LiveRecords();
    ScriptingClassPtr coroutineClass = GetCoreScriptingClasses().coroutine;
    ASSERT_NE(coroutineClass, nullptr);
    struct Case
    {
        const char* method;
        bool finishBeforeDrop;
    };
    // Wait finishes while its script objects are still held; Loop is still running when they are
    // dropped.
    for (const Case c : {Case{"Wait", true}, Case{"Loop", false}})
    {
        m_Waiter->seconds = 0.5f;
        m_Waiter->resumed = 0;
        ScriptRuntime::Array* held = ScriptRuntime::NewArray(coroutineClass, kHeld);
        // One strong handle on the array keeps all the script objects in it alive, so freeing it
        // later drops them together.
        const uint32_t handle = ScriptRuntime::NewGCHandle(held, ScriptRuntime::kHandleStrong);
        for (int i = 0; i < kHeld; ++i)
        {
            ScriptingObjectPtr wrapper = m_Behaviour->StartCoroutineByName(c.method, nullptr);
            ASSERT_NE(wrapper.Get(), nullptr) << c.method;
            ScriptRuntime::ArraySetRef(held, i, wrapper.Get());
        }
        EXPECT_EQ(Coroutine::LiveRecords(), baseline + kHeld) << c.method;
        if (c.finishBeforeDrop)
        {
            // Four frames make 1 s, well past the 0.5 s wait, so every coroutine has finished.
            for (int frame = 0; frame < 4; ++frame)
                FakePlayer::Get().Frame(0.25);
            EXPECT_EQ(m_Waiter->resumed, kHeld);
            EXPECT_TRUE(m_Behaviour->GetCoroutines().Empty());
            collect();
            EXPECT_EQ(Coroutine::LiveRecords(), baseline + kHeld) << "finished records stay while the script holds them";
            EXPECT_TRUE(Record(ScriptRuntime::ArrayGetRef(held, kHeld - 1))->done);
        }
        else
            FakePlayer::Get().Frame(0.25);
        // From here the script objects can be collected. Finished records must go with them, while
        // running ones wait for their coroutine to end.
        ScriptRuntime::FreeGCHandle(handle);
        collect();
        if (!c.finishBeforeDrop)
        {
            EXPECT_EQ(Coroutine::LiveRecords(), baseline + kHeld) << "running records stay with their component";
            // Steps the loops once more after their script objects are gone, to show that a
            // running coroutine does not need its wrapper.
            FakePlayer::Get().Frame(0.25);
            // No collection follows before the count is checked, so stopping has to free these
            // records by itself.
            m_Behaviour->StopAllCoroutines();
        }
        EXPECT_EQ(Coroutine::LiveRecords(), baseline) << c.method;
        EXPECT_EQ(FakePlayer::Get().PendingCalls(), 0u) << c.method;
    }
    TestScripts::Log().clear();
}

TEST_F(Coroutines, DeactivatingTheGameObjectStopsItsCoroutines)
{
    m_Behaviour->StartCoroutineByName("Loop", nullptr);
    m_GameObject->SetActive(false);
    FakePlayer::Get().Frame(0.02);
    // The only step is the one made at the start; the continuation due in this frame was cancelled
    // by the deactivation.
    EXPECT_EQ(m_Waiter->loopSteps, 1);
    EXPECT_TRUE(m_Behaviour->GetCoroutines().Empty());
}
} // namespace
