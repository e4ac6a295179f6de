/*
 * Checks when DelayedCallManager runs, defers, repeats, cancels or drops the calls queued with it.
 * Callbacks append to a shared log, and the tests compare that log after each Update. Time comes
 * from a manual clock, so a frame passes only when a test calls Frame, and several Updates can run
 * within the same frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/GameCode/DelayedCallManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"

namespace
{
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// The user data must be a C string that outlives the call; the tests pass literals.
int Note(Object*, void* userData)
{
    Log().push_back(static_cast<const char*>(userData));
    return 1;
}

struct DelayedCalls : ::testing::Test
{
    ManualClock clock;
    ScopedTimeManager scoped;
    DelayedCallManager* calls = nullptr;
    Object* target = nullptr;

    void SetUp() override
    {
        calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kDelayedCallManagerIndex, calls);
        target = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
        Log().clear();
        // Past the reset and resume frames: the frame clock now advances with the clock.
        scoped.time->Update();
        clock.Advance(0.02);
        scoped.time->Update();
    }
    void TearDown() override
    {
        Object::DestroySingle(target);
        Object::DestroySingle(calls);
    }
    void Frame(double seconds)
    {
        clock.Advance(seconds);
        scoped.time->Update();
    }
    // Queues Note on the shared target with no cleanup function. The name goes in as the user
    // data, so it is what appears in the log.
    void Call(const char* name, int mode, float delay, float rate = 0) { calls->CallDelayed(&Note, target->GetInstanceID(), (void*)name, nullptr, mode, delay, rate); }
};

TEST_F(DelayedCalls, EqualTimesRunInTheOrderAdded)
{
    Call("a", kRunDynamicFrameRate, 0.0f);
    Call("b", kRunDynamicFrameRate, 0.0f);
    // The negative delay puts c's time before the other two, so it runs first although it was
    // added last.
    Call("c", kRunDynamicFrameRate, -10.0f);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Log(), (std::vector<std::string>{ "c", "a", "b" }));
}

int AddAnother(Object* object, void*)
{
    Log().push_back("adder");
    // A delay of -1 makes the new call overdue at once, so only the rule about calls added during
    // an update can hold it back.
    GetDelayedCallManager().CallDelayed(&Note, object->GetInstanceID(), (void*)"added", nullptr, kRunDynamicFrameRate, -1.0f, 0);
    return 0;
}

TEST_F(DelayedCalls, ACallAddedDuringAnUpdateWaitsForTheNext)
{
    calls->CallDelayed(&AddAnother, target->GetInstanceID(), nullptr, nullptr, kRunDynamicFrameRate, 0.0f, 0);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Log(), (std::vector<std::string>{ "adder" }));
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Log(), (std::vector<std::string>{ "adder", "added" }));
}

TEST_F(DelayedCalls, ACoroutineContinuationWaitsForTheNextFrame)
{
    // Already due with a delay of 0; the flag alone makes it wait, and a second Update in the same
    // frame wouldn't be enough.
    Call("next frame", kRunDynamicFrameRate | kWaitForNextFrame, 0.0f);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(Log().empty());
    Frame(0.02);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Log(), (std::vector<std::string>{ "next frame" }));
}

TEST_F(DelayedCalls, ARepeatingCallRunsUntilItsTimePassesNow)
{
    Call("tick", kRunDynamicFrameRate, 0.0f, 0.005f);
    Frame(0.02);
    calls->Update(kRunDynamicFrameRate);
    // Due at 0, 0.005, 0.01, 0.015 and 0.02 seconds. Rounding decides whether the last one still
    // counts as due, so 4 and 5 are both accepted.
    EXPECT_GE(Log().size(), 4u);
    EXPECT_LE(Log().size(), 5u);
}

int CancelNext(Object* object, void*)
{
    Log().push_back("canceller");
    // Runs inside Update and removes the very call that comes next, so the manager's walk over its
    // queue has to survive losing that entry.
    GetDelayedCallManager().CancelCallDelayed(object->GetInstanceID(), &Note, nullptr, nullptr);
    return 0;
}

TEST_F(DelayedCalls, CancellingTheNextCallSkipsIt)
{
    calls->CallDelayed(&CancelNext, target->GetInstanceID(), nullptr, nullptr, kRunDynamicFrameRate, 0.0f, 0);
    Call("cancelled", kRunDynamicFrameRate, 0.0f);
    Object* other = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    // Belongs to another object, so the cancellation mustn't touch it; it shows that the walk
    // continues past the removed call.
    calls->CallDelayed(&Note, other->GetInstanceID(), (void*)"other", nullptr, kRunDynamicFrameRate, 0.0f, 0);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Log(), (std::vector<std::string>{ "canceller", "other" }));
    Object::DestroySingle(other);
}

int s_Cleanups = 0;
void CountCleanup(void*) { ++s_Cleanups; }

TEST_F(DelayedCalls, CallsOfGoneObjectsAndOtherModesAreDroppedOrKept)
{
    s_Cleanups = 0;
    Object* gone = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    calls->CallDelayed(&Note, gone->GetInstanceID(), (void*)"gone", &CountCleanup, kRunDynamicFrameRate, 0.0f, 0);
    Object::DestroySingle(gone);
    // Its mode doesn't match the Update below, so it stays queued and is the one call counted at
    // the end.
    Call("fixed only", kRunFixedFrameRate, 0.0f);
    calls->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(Log().empty());
    // The callback is skipped for a destroyed object, but its cleanup still runs once, so user
    // data isn't leaked.
    EXPECT_EQ(s_Cleanups, 1);
    EXPECT_EQ(calls->GetCallCount(), 1u);
}

TEST_F(DelayedCalls, DestroyingTheManagerClearsItsSlot)
{
    EXPECT_EQ(GetManagerFromTable(kDelayedCallManagerIndex), calls);
    Object::DestroySingle(calls);
    EXPECT_EQ(GetManagerFromTable(kDelayedCallManagerIndex), nullptr);
    // TearDown destroys whatever calls points at, so it needs a live manager again.
    calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
}
}
