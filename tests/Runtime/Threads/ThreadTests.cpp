/*
 * Tests threads, thread-local values, priority and sleep conversions, mutexes, the spin lock and
 * the semaphores. Data shared with a thread lives on the test's stack, so each test joins its
 * threads before that data goes away. Plain fields written by a thread are read only after the
 * join, while values watched during the run are atomic. Several tests wait without a time limit,
 * so a lost wake-up shows as a hang rather than a failed check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Sets up the memory manager once, before the first test of this suite.
class ThreadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GetMemoryManager().InitializeIfNeeded(); }
};

// The thread loops until it is told to quit, so WaitForExit(true) can return only if it raises the
// quit signal before joining.
TEST_F(ThreadTest, RunsEntryWithNameAndStopsOnQuit)
{
    struct Shared
    {
        Thread* thread;
        char name[32];
        std::atomic<int> loops{0};
        // Starts as true so that the later false proves the thread wrote it.
        bool isMain = true;
    } shared;
    Thread thread;
    shared.thread = &thread;
    thread.m_Name = "A thread name longer than fifteen";
    thread.Run(
        [](void* data) -> void* {
            Shared* s = static_cast<Shared*>(data);
            pthread_getname_np(pthread_self(), s->name, sizeof(s->name));
            s->isMain = Thread::CurrentThreadIsMainThread();
            while (!s->thread->IsQuitSignaled())
            {
                s->loops.fetch_add(1);
                Thread::Sleep(0.0001);
            }
            return nullptr;
        },
        &shared, 256 * 1024);
    EXPECT_TRUE(thread.IsRunning());
    // Waits for at least one pass, which shows that the body ran before quit was signaled.
    while (shared.loops.load() == 0)
        std::this_thread::yield();
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_STREQ(shared.name, "A thread name l") << "Linux keeps 15 characters";
    EXPECT_FALSE(shared.isMain);
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
}

// With no thread started there is nothing to join, so the call must return and leave the defaults
// in place.
TEST_F(ThreadTest, WaitForExitOfAThreadNeverRunReturnsAtOnce)
{
    Thread thread;
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    EXPECT_EQ(thread.m_TempAllocatorSize, 0x10000u);
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(thread.GetPriority(), kHighPriority) << "stored while not running";
}

// A thread that waits for its own end would never finish. WaitForExit must notice that the caller
// is the thread itself, log it and return, so that the entry can end normally.
TEST_F(ThreadTest, JoiningItselfIsLoggedNotFatal)
{
    struct Shared
    {
        Thread* thread;
        Semaphore started;
    } shared;
    Thread thread;
    shared.thread = &thread;
    thread.m_Name = "selfjoin";
    ConsoleCapture console;
    thread.Run(
        [](void* data) -> void* {
            Shared* s = static_cast<Shared*>(data);
            // Run has stored the handle once this signal comes.
            s->started.WaitForSignal();
            s->thread->WaitForExit(false);
            return nullptr;
        },
        &shared);
    shared.started.Signal();
    // Polls instead of joining, so the log is read after the thread's own attempt is over. The
    // join from this thread follows at the end.
    while (thread.IsRunning())
        Thread::Sleep(0.001);
    EXPECT_NE(console.Get().find("***Thread 'selfjoin' tried to join itself!***\n"), std::string::npos) << console.Get();
    EXPECT_EQ(console.Get().find("Error joining threads"), std::string::npos) << "no doomed join was tried";
    thread.WaitForExit(false);
}

TEST(ThreadSpecific, EachThreadSeesItsOwnValue)
{
    PlatformThreadSpecificValue value;
    int mine = 1;
    value.SetValue(&mine);
    // Starts out non-null, so a null afterwards can only come from the other thread's GetValue. It
    // must not see the value set here, and its own SetValue must not reach this thread.
    void* seenByOther = &mine;
    std::thread t([&] {
        seenByOther = value.GetValue();
        int theirs = 2;
        value.SetValue(&theirs);
    });
    t.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(value.GetValue(), &mine);
}

// The arguments after the priority are the normal, lowest and highest system values. Below normal
// lands midway between normal and lowest: 20 and 1 give 10.5, cut to 10, and -10 and -5 give -7.5,
// cut to -7. The value 3 falls to the lowest.
TEST(ThreadPriority, Mapping)
{
    struct Case
    {
        int priority;
        int expected;
    } cases[] = {{kHighPriority, 99}, {kNormalPriority, 20}, {kBelowNormalPriority, 10}, {kLowPriority, 1}, {3, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ThreadPriorityTarget(c.priority, 20, 1, 99), c.expected) << c.priority;
    EXPECT_EQ(ThreadPriorityTarget(kBelowNormalPriority, -10, -5, 5), -7) << "rounded toward zero";
}

// Fractions are cut to whole microseconds before they become nanoseconds: 1.5 microseconds gives
// 1000 ns, and the 0.9 left over from 1.0000009 seconds gives 0.
TEST(ThreadSleep, Durations)
{
    struct Case
    {
        double seconds;
        long long wholeSeconds;
        long nanoseconds;
    } cases[] = {{0.0000015, 0, 1000}, {2.5, 2, 500000000}, {0.0, 0, 0}, {1.0000009, 1, 0}};
    for (const Case& c : cases)
    {
        SleepDuration d = SleepDurationFromSeconds(c.seconds);
        EXPECT_EQ(d.seconds, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(d.nanoseconds, c.nanoseconds) << c.seconds;
    }
}

// The attempt needs a thread of its own, because the mutex is recursive and a TryLock by its owner
// would succeed. A lock that is taken is released on the same thread, so the probe leaves the
// mutex as it found it.
bool OtherThreadCanTake(Mutex& mutex)
{
    std::atomic<bool> taken{false};
    std::thread t([&] {
        taken = mutex.TryLock();
        if (taken)
            mutex.Unlock();
    });
    t.join();
    return taken.load();
}

// Two AutoLocks and the TryLock make three levels. One Unlock leaves two, so another thread must
// still be refused until the scope ends.
TEST(MutexTest, RecursiveAndExclusive)
{
    Mutex mutex;
    {
        Mutex::AutoLock a(mutex);
        Mutex::AutoLock b(mutex);
        EXPECT_TRUE(mutex.TryLock()) << "the owner may lock again";
        mutex.Unlock();
        EXPECT_FALSE(OtherThreadCanTake(mutex));
    }
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

TEST(MutexTest, AutoLockReleasesOnException)
{
    Mutex mutex;
    try
    {
        Mutex::AutoLock lock(mutex);
        throw 1;
    }
    catch (int)
    {
    }
    EXPECT_TRUE(OtherThreadCanTake(mutex));
    // Returns only because the mutex is free; a lock still held after the exception would block
    // here.
    mutex.BlockUntilUnlocked();
}

// Four threads each add 20,000 to a plain counter, each addition under `Guard`.
template<class Guard, class Lock>
long CountUnderLock(Lock& lock)
{
    // Deliberately not atomic: if two threads were ever inside the lock together, additions could
    // be lost and the sum would fall short of 4 x 20,000 = 80,000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 20000; ++j)
            {
                // Scoped to one pass, so the lock is taken and released for every single addition
                // and the threads keep competing for it.
                Guard hold(lock);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    return counter;
}

TEST(MutexTest, GuardsACounter)
{
    Mutex mutex;
    EXPECT_EQ(CountUnderLock<Mutex::AutoLock>(mutex), 80000);
}

TEST(SpinLock, WriteSideIsExclusive)
{
    ReadWriteSpinLock lock;
    EXPECT_EQ(CountUnderLock<ReadWriteSpinLock::AutoWriteLock>(lock), 80000);
    EXPECT_FALSE(lock.IsLocked());
}

// Signals may arrive before a thread starts waiting. They are counted, so three signals release
// three waiters in any order of events.
TEST(SemaphoreTest, SignalsWakeWaiters)
{
    Semaphore semaphore;
    std::atomic<int> woke{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            semaphore.WaitForSignal();
            woke.fetch_add(1);
        });
    for (int i = 0; i < 3; ++i)
        semaphore.Signal();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(woke.load(), 3);
    semaphore.Reset();
    semaphore.Signal();
    // Passes only if the semaphore still works after Reset and kept the signal just sent.
    semaphore.WaitForSignal();
}

// A negative count is the number of threads waiting, so -2 means both waiters have registered.
void WaitForCount(const CappedSemaphore& s, int32_t count)
{
    while (s.GetCount() != count)
        std::this_thread::yield();
}

// Ten signals on a maximum of 3 leave 3, and three waits bring that to 0. Two more waiters take it
// to -2, and each later signal raises it by one and lets one of them go.
TEST(CappedSemaphoreTest, CountNeverPassesTheMaximum)
{
    CappedSemaphore s(3);
    s.Signal(10);
    EXPECT_EQ(s.GetCount(), 3) << "surplus signals are dropped";
    for (int i = 0; i < 3; ++i)
        s.WaitForSignal();
    EXPECT_EQ(s.GetCount(), 0);

    std::atomic<int> woke{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            s.WaitForSignal();
            woke.fetch_add(1);
        });
    WaitForCount(s, -2);
    EXPECT_EQ(woke.load(), 0);
    s.Signal(1);
    EXPECT_EQ(s.GetCount(), -1);
    while (woke.load() == 0)
        std::this_thread::yield();
    // Leaves time for a second waiter to wake wrongly; checking at once could miss it.
    Thread::Sleep(0.01);
    EXPECT_EQ(woke.load(), 1) << "exactly one waiter woke";
    s.Signal(1);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woke.load(), 2);
    EXPECT_EQ(s.GetCount(), 0);
}
}
