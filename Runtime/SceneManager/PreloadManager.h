#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// One operation of the loading thread: its loading half runs on "VororPreload",
// its integration half on the main thread, one operation at a time in queue order.
class PreloadManagerOperation
{
public:
    virtual ~PreloadManagerOperation() = default;

    virtual float GetProgress() const { return m_Progress.load(); }
    virtual bool IsDone() const { return m_Done.load(); }
    // The loading thread takes the queued operation of highest priority next
    // (the earliest of equals).
    virtual int GetPriority() const { return m_Priority.load(); }
    virtual void SetPriority(int priority) { m_Priority.store(priority); }
    // While held, a finished load waits at 0.9 and is not integrated.
    void SetAllowSceneActivation(bool allow) { m_AllowActivation.store(allow); }
    bool GetAllowSceneActivation() const { return m_AllowActivation.load(); }
    // Marks a queued operation as cancelled: its loading half is skipped and
    // its integration half only releases what was loaded.
    void Cancel() { m_Cancelled.store(true); }
    bool IsCancelled() const { return m_Cancelled.load(); }

protected:
    friend class PreloadManager;
    virtual void Perform() = 0;
    virtual void IntegrateMainThread() = 0;
    void SetProgress(float progress) { m_Progress.store(progress); }

private:
    std::atomic<float> m_Progress{ 0.f };
    std::atomic<bool> m_Loaded{ false };
    std::atomic<bool> m_Done{ false };
    std::atomic<bool> m_AllowActivation{ true };
    std::atomic<bool> m_Cancelled{ false };
    std::atomic<int> m_Priority{ 0 };
};

class PreloadManager
{
public:
    PreloadManager() = default;
    ~PreloadManager() { Shutdown(); }

    void AddToQueue(std::shared_ptr<PreloadManagerOperation> operation);
    // Main thread, once per frame: integrates the front operation once its
    // loading half has finished and activation is allowed.
    void UpdatePreloading();
    // Main thread: runs every queued operation to its end (activation is forced).
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoadingOrQueued() const;
    // Waits for the running loading half, drops the rest and stops the thread.
    void Shutdown();

    // Time the main thread spent waiting on the queue lock, for measurement.
    double GetMainThreadLockWaitSeconds() const { return m_MainThreadWaitNanoseconds.load() * 1e-9; }

private:
    void ThreadMain();
    void StartThreadIfNeeded();
    // Under the lock: moves the queued operation of highest priority to the taken slot.
    void TakeNextOperation();
    void LockFromMainThread(std::unique_lock<std::mutex>& lock) const;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Finished;
    // Waiting for the loading thread, in arrival order.
    std::deque<std::shared_ptr<PreloadManagerOperation>> m_Queue;
    // Taken by the loading thread: running, or loaded and waiting to be
    // integrated. The next is taken only after this one is integrated.
    std::shared_ptr<PreloadManagerOperation> m_Taken;
    std::thread m_Thread;
    bool m_Quit = false;
    mutable std::atomic<int64_t> m_MainThreadWaitNanoseconds{ 0 };
};

PreloadManager& GetPreloadManager();
