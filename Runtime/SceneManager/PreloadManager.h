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

    float GetProgress() const { return m_Progress.load(); }
    bool IsDone() const { return m_Done.load(); }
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
    std::shared_ptr<PreloadManagerOperation> Front() const;
    void LockFromMainThread(std::unique_lock<std::mutex>& lock) const;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Finished;
    std::deque<std::shared_ptr<PreloadManagerOperation>> m_Queue;
    std::thread m_Thread;
    bool m_Quit = false;
    // The front operation's loading half was handed to the thread.
    bool m_FrontStarted = false;
    mutable std::atomic<int64_t> m_MainThreadWaitNanoseconds{ 0 };
};

PreloadManager& GetPreloadManager();
