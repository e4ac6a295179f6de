#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Object;

// One operation of the loading thread: its loading half runs on "VororPreload",
// its integration half on the main thread, a slice at a time within the frame's
// budget, operations completing strictly in the order the thread took them.
class PreloadManagerOperation
{
public:
    enum State { kStateQueued = 0, kStateLoaded = 1, kStateCompleted = 2 };

    virtual ~PreloadManagerOperation() = default;

    virtual bool IsDone() const { return m_State.load() == kStateCompleted; }
    virtual float GetProgress() const { return m_Progress.load(); }
    virtual int GetPriority() const { return m_Priority.load(); }
    virtual void SetPriority(int priority) { m_Priority.store(priority); }
    // While held, a finished scene load waits at 0.9 and is not finished.
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Milliseconds: loading thread, finishing on the main thread, time-sliced integration, total.
    virtual void ReportLoadTimings(float, float, float, float) {}
    // True makes the next UpdatePreloading wait for every operation.
    virtual bool RequiresImmediateCompletion() const { return false; }
    // False stops the loading thread after this operation until the main thread finished it.
    virtual bool AllowsFurtherLoading() const { return true; }

    int GetState() const { return m_State.load(); }
    // Marks an operation as cancelled: a loading half not yet begun is skipped, an
    // activation hold no longer applies and the finishing half only releases what
    // was loaded.
    void Cancel() { m_Cancelled.store(true); }
    bool IsCancelled() const { return m_Cancelled.load(); }

    // What completing the operation runs once, main thread only (a coroutine
    // that yields the operation resumes through it). The owner is kept by its
    // instance ID: one destroyed meanwhile is skipped, the cleanup still runs.
    typedef int (*CompletionCallback)(Object* owner, void* userData);
    typedef void (*CompletionCleanup)(void* userData);
    // Null callback: forgets the one set, without running its cleanup.
    void SetCompletionCallback(CompletionCallback callback, Object* owner, void* userData, CompletionCleanup cleanup);
    bool HasCompletionCallback() const { return m_Completion != nullptr; }
    // Runs the callback (when its owner lives), then its cleanup, and forgets them.
    void InvokeCompletionCallback();
    // For an operation that will never complete: runs the cleanup alone and
    // forgets both, so that whoever waited is let go once.
    void ClearCompletionCallback();

protected:
    friend class PreloadManager;
    virtual void RunOnLoadingThread() = 0;
    // Main thread; false: not integrated yet, ask again later.
    virtual bool IntegrateWithinBudget(int /*budgetMilliseconds*/) { return true; }
    virtual void FinishOnMainThread() {}
    void SetProgress(float progress) { m_Progress.store(progress); }
    std::atomic<float>& ProgressTarget() { return m_Progress; }

private:
    std::atomic<int> m_State{ kStateQueued };
    std::atomic<int> m_Priority{ 0 };
    std::atomic<float> m_Progress{ 0.f };
    std::atomic<bool> m_Cancelled{ false };
    int64_t m_StartNanoseconds = 0;
    int64_t m_IntegrationNanoseconds = 0;
    int64_t m_LoadingThreadNanoseconds = 0;
    CompletionCallback m_Completion = nullptr;
    CompletionCleanup m_CompletionCleanup = nullptr;
    void* m_CompletionUserData = nullptr;
    int32_t m_CompletionOwner = 0;
};

// Runs the asset collection on the main thread in its turn; the loading thread
// takes nothing further until it has run.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    // Queued before it is returned.
    static std::shared_ptr<UnloadUnusedAssetsOperation> Create(uint8_t mode);
    explicit UnloadUnusedAssetsOperation(uint8_t mode) : m_Mode(mode) {}
    bool AllowsFurtherLoading() const override { return false; }

protected:
    void RunOnLoadingThread() override;
    void FinishOnMainThread() override;

private:
    uint8_t m_Mode;
};

class PreloadManager
{
public:
    enum IntegrateFlags { kShuttingDown = 1, kDraining = 2 };

    PreloadManager() = default;
    // Stops the thread; operations still listed are dropped unfinished.
    ~PreloadManager();

    void AddToQueue(std::shared_ptr<PreloadManagerOperation> operation);
    // Main thread, once per frame: integrates within the frame's budget.
    void UpdatePreloading();
    // Main thread: finishes every operation (activation holds are ignored).
    void WaitForAllOperations();
    // One step of main-thread work on the front of the integration list; true
    // when an operation was completed.
    bool IntegrateOnMainThread(int flags, int budgetMilliseconds);
    bool HasPendingOperations() const;
    // Finishes what the thread took, drops what it never took and stops the thread.
    void Shutdown();

    // Milliseconds of main-thread integration per frame for a thread priority.
    static int GetIntegrationBudget(unsigned priority);
    int GetThreadPriority() const { return m_ThreadPriority.load(); }

    // Time the main thread spent waiting on the queue lock, for measurement.
    double GetMainThreadLockWaitSeconds() const { return m_MainThreadWaitNanoseconds.load() * 1e-9; }

private:
    void LoadingThreadMain();
    void StartLoadingThreadIfNeeded(bool shuttingDown);
    std::shared_ptr<PreloadManagerOperation> TakeNextOperation();
    void LockFromMainThread(std::unique_lock<std::mutex>& lock) const;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Work;
    std::condition_variable m_IntegrationDone;
    std::vector<std::shared_ptr<PreloadManagerOperation>> m_Queue;
    // Taken by the thread in this order; only the first is worked on by the main thread.
    std::vector<std::shared_ptr<PreloadManagerOperation>> m_Integration;
    std::thread m_Thread;
    std::atomic<bool> m_ThreadRunning{ false };
    bool m_Quit = false;
    // Signals of the main thread that it finished an operation holding the thread back.
    int m_IntegrationDoneCount = 0;
    std::atomic<int> m_ThreadPriority{ 1 };
    mutable std::atomic<int64_t> m_MainThreadWaitNanoseconds{ 0 };
};

PreloadManager& GetPreloadManager();

// Run once at the start of every main-thread integration step, so streamed
// uploads that loaded objects wait for keep moving while the main thread
// integrates; the graphics layer installs the asynchronous upload time slice.
typedef void (*PreloadUploadPass)();
void SetPreloadUploadPass(PreloadUploadPass pass);
// How the main thread rests while it waits for every operation and the
// loading thread has nothing for it; the player installs its brief sleep.
typedef void (*PreloadWaitSleep)();
void SetPreloadWaitSleep(PreloadWaitSleep sleep);
