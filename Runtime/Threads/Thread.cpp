/*
 * Starts, names, prioritises and joins pthreads on behalf of Thread objects, and remembers which
 * thread is the main one. Run stores the entry point and hands over to PlatformThread::Create; the
 * new thread passes through RunThreadWrapper, which brackets the entry function with the memory
 * manager's per-thread set-up and clean-up. A Thread object must stay alive while its entry
 * function runs, and WaitForExit is what gives the pthread handle back.
 */
#include "Runtime/Threads/Thread.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::atomic<pthread_t> gMainThreadID{0};

// Linux names hold 15 characters and the terminator.
void SetCurrentThreadName(const char* name)
{
    // pthread_setname_np refuses a longer name outright, so snprintf cuts it to fit instead.
    char shortName[16];
    snprintf(shortName, sizeof(shortName), "%s", name);
    pthread_setname_np(pthread_self(), shortName);
}

struct MainThreadRecorder
{
    // The constructor runs during static initialisation, so the thread doing that counts as the
    // main thread until another one calls SetCurrentThreadAsMainThread.
    MainThreadRecorder() { Thread::SetCurrentThreadAsMainThread(); }
} gMainThreadRecorder;
}

Thread::Thread() = default;

Thread::~Thread() = default;

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, uint32_t processorMask)
{
    m_QuitRequested.store(false, std::memory_order_relaxed);
    m_EntryPoint = entry;
    m_UserData = userData;
    // Set before the thread exists: a short entry function may finish and clear the flag before
    // Create returns, and a later store would mark a finished thread as running.
    m_Running.store(true, std::memory_order_release);
    m_Thread.Create(this, stackSize, processorMask);
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(true, std::memory_order_seq_cst);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    // Joined even when the entry function has already returned, since a finished thread keeps its
    // resources until it is joined.
    m_Thread.Join(this);
    m_Running.store(false, std::memory_order_release);
}

void Thread::SetPriority(int priority)
{
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    if (IsRunning() && m_Thread.m_Thread != 0)
        m_Thread.UpdatePriority(this);
}

void* Thread::RunThreadWrapper(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    GetMemoryManager().ThreadInitialize(thread->m_TempAllocatorSize);
    if (thread->m_Name)
        SetCurrentThreadName(thread->m_Name);
    void* result = thread->m_EntryPoint(thread->m_UserData);
    // The Thread object is not touched after this store. IsRunning can turn false while the
    // clean-up below is still going on; only the join waits for that.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    GetMemoryManager().ThreadCleanup();
    return result;
}

SleepDuration SleepDurationFromSeconds(double seconds)
{
    // Rounding down keeps the fraction from going negative: 1.25 gives 1 second and 250000
    // microseconds, stored as 250000000 nanoseconds.
    double whole = std::floor(seconds);
    SleepDuration d;
    d.seconds = static_cast<long long>(whole);
    d.nanoseconds = static_cast<long>(static_cast<int>((seconds - whole) * 1000000.0)) * 1000;
    return d;
}

void Thread::Sleep(double seconds)
{
    SleepDuration d = SleepDurationFromSeconds(seconds);
    timespec ts;
    ts.tv_sec = static_cast<time_t>(d.seconds);
    ts.tv_nsec = d.nanoseconds;
    nanosleep(&ts, nullptr);
}

ThreadId Thread::GetCurrentThreadID()
{
    return pthread_self();
}

void Thread::SetCurrentThreadAsMainThread()
{
    gMainThreadID.store(pthread_self(), std::memory_order_release);
}

ThreadId Thread::GetMainThreadID()
{
    return gMainThreadID.load(std::memory_order_acquire);
}

bool Thread::CurrentThreadIsMainThread()
{
    return pthread_equal(pthread_self(), GetMainThreadID()) != 0;
}

void PlatformThread::Create(Thread* thread, size_t stackSize, uint32_t processorMask)
{
    m_DefaultPriority = 0;
    m_ProcessorMask = processorMask;
    pthread_attr_t attr;
    pthread_attr_t* attrPtr = nullptr;
    if (stackSize != 0)
    {
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stackSize);
        attrPtr = &attr;
    }
    int error = pthread_create(&m_Thread, attrPtr, &Thread::RunThreadWrapper, thread);
    if (attrPtr)
        pthread_attr_destroy(attrPtr);
    if (error != 0)
    {
        // Nothing runs: the owner sees a thread that is not running.
        m_Thread = 0;
        thread->m_Running.store(false, std::memory_order_release);
        LogFormat(kLogModeError, __LINE__, "Error creating thread: %d", error);
        return;
    }
    // The priority the thread was born with is what kNormalPriority later maps back to.
    int policy;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;
    if (thread->m_Priority != kNormalPriority)
        UpdatePriority(thread);
}

int ThreadPriorityTarget(int priority, int defaultPriority, int minimum, int maximum)
{
    // With bounds 1 to 99 and a default of 51, below normal gives 1 + 50 / 2 = 26. Low and unknown
    // values both take the minimum.
    switch (priority)
    {
    case kHighPriority: return maximum;
    case kNormalPriority: return defaultPriority;
    case kBelowNormalPriority: return minimum + (defaultPriority - minimum) / 2;
    default: return minimum;
    }
}

void PlatformThread::UpdatePriority(const Thread* thread) const
{
    int policy;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
        return;
    int target = ThreadPriorityTarget(thread->m_Priority, m_DefaultPriority, sched_get_priority_min(policy), sched_get_priority_max(policy));
    if (target != param.sched_priority)
    {
        param.sched_priority = target;
        pthread_setschedparam(m_Thread, policy, &param);
    }
}

bool PlatformThread::IsCurrentThread() const
{
    return m_Thread != 0 && pthread_equal(m_Thread, pthread_self());
}

void PlatformThread::Join(const Thread* thread)
{
    if (IsCurrentThread())
    {
        LogFormat(kLogModeError, 96, "***Thread '%s' tried to join itself!***", thread->m_Name ? thread->m_Name : "");
        // A join would only fail; detaching lets the thread's resources go
        // when it ends, since nobody holds its handle any more.
        pthread_detach(m_Thread);
        m_Thread = 0;
        return;
    }
    // No thread was created or it was joined before, so a repeated WaitForExit ends here.
    if (m_Thread == 0)
        return;
    int error = pthread_join(m_Thread, nullptr);
    if (error != 0)
        LogFormat(kLogModeError, 103, "Error joining threads: %d", error);
    m_Thread = 0;
}
