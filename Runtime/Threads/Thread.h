#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

typedef pthread_t ThreadId;

class Thread;

// Thread priorities: 0 lowest, 1 below normal, 2 normal, 4 highest.
enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4
};

class PlatformThread
{
public:
    void Create(Thread* thread, size_t stackSize, uint32_t processorMask);
    void UpdatePriority(const Thread* thread) const;
    void Join(const Thread* thread);
    bool IsCurrentThread() const;

    pthread_t m_Thread = 0;
    int m_DefaultPriority = 0;
    uint32_t m_ProcessorMask = 0;
};

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The processor mask is recorded only.
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, uint32_t processorMask = 0xffffffffu);
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_acquire); }

    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    const char* GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }

    static void Sleep(double seconds);
    static ThreadId GetCurrentThreadID();
    static void SetCurrentThreadAsMainThread();
    static ThreadId GetMainThreadID();
    static bool CurrentThreadIsMainThread();

    // Set by owners before Run.
    size_t m_TempAllocatorSize = 0x10000;
    const char* m_Name = nullptr;

private:
    static void* RunThreadWrapper(void* thread);
    friend class PlatformThread;

    PlatformThread m_Thread;
    void* m_UserData = nullptr;
    EntryFunction m_EntryPoint = nullptr;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_QuitRequested{false};
    int m_Priority = kNormalPriority;
};

// The timespec a sleep of the given seconds asks for: whole seconds plus the
// fraction cut to whole microseconds.
struct SleepDuration
{
    long long seconds;
    long nanoseconds;
};
SleepDuration SleepDurationFromSeconds(double seconds);

// The scheduling priority a thread priority maps to under a policy's bounds.
int ThreadPriorityTarget(int priority, int defaultPriority, int minimum, int maximum);
