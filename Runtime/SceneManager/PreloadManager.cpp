#include "Runtime/SceneManager/PreloadManager.h"

#include <pthread.h>
#include <algorithm>
#include <chrono>
#include <limits>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

namespace
{
PreloadUploadPass gUploadPass = nullptr;
PreloadWaitSleep gWaitSleep = nullptr;

int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

float NanosecondsToMilliseconds(int64_t nanoseconds)
{
    return float(double(nanoseconds) * 1e-9) * 1000.f;
}

const int kWaitingThreadPriority = 4;
const int kUnlimitedBudget = std::numeric_limits<int32_t>::max();
}

std::shared_ptr<UnloadUnusedAssetsOperation> UnloadUnusedAssetsOperation::Create(uint8_t mode)
{
    auto op = std::make_shared<UnloadUnusedAssetsOperation>(mode);
    GetPreloadManager().AddToQueue(op);
    return op;
}

void UnloadUnusedAssetsOperation::RunOnLoadingThread()
{
    if (PersistentManager* pm = GetPersistentManagerPtr())
        pm->UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::FinishOnMainThread()
{
    if (!IsCancelled())
        CollectUnusedAssets(m_Mode != 0);
    SetProgress(1.f);
}

int PreloadManager::GetIntegrationBudget(unsigned priority)
{
    static const int kBudgets[] = { 2, 4, 10, 4, 50 };
    return priority < sizeof(kBudgets) / sizeof(kBudgets[0]) ? kBudgets[priority] : 4;
}

PreloadManager::~PreloadManager()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
        // A thread held back by an operation that will never be finished goes too.
        ++m_IntegrationDoneCount;
    }
    m_Work.notify_all();
    m_IntegrationDone.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
}

void PreloadManager::LockFromMainThread(std::unique_lock<std::mutex>& lock) const
{
    if (lock.try_lock())
        return;
    const int64_t start = NowNanoseconds();
    lock.lock();
    m_MainThreadWaitNanoseconds += NowNanoseconds() - start;
}

void PreloadManager::AddToQueue(std::shared_ptr<PreloadManagerOperation> operation)
{
    {
        std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
        LockFromMainThread(lock);
        m_Queue.push_back(std::move(operation));
    }
    m_Work.notify_one();
}

void PreloadManager::StartLoadingThreadIfNeeded(bool shuttingDown)
{
    if (shuttingDown || m_ThreadRunning.load())
        return;
    {
        std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
        LockFromMainThread(lock);
        if (m_Queue.empty())
            return;
        m_Quit = false;
    }
    if (m_Thread.joinable())
        m_Thread.join();
    m_ThreadRunning.store(true);
    m_Thread = std::thread([this] { LoadingThreadMain(); });
}

std::shared_ptr<PreloadManagerOperation> PreloadManager::TakeNextOperation()
{
    if (m_Queue.empty())
        return nullptr;
    // The first of the highest priority: ties go to the earliest queued.
    size_t best = 0;
    for (size_t i = 1; i < m_Queue.size(); ++i)
        if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority())
            best = i;
    std::shared_ptr<PreloadManagerOperation> op = m_Queue[best];
    m_Queue.erase(m_Queue.begin() + ptrdiff_t(best));
    m_Integration.push_back(op);
    return op;
}

void PreloadManager::LoadingThreadMain()
{
    pthread_setname_np(pthread_self(), "VororPreload");
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Work.wait(lock, [this] { return m_Quit || !m_Queue.empty(); });
        if (m_Quit)
            break;
        std::shared_ptr<PreloadManagerOperation> op = TakeNextOperation();
        const int doneBefore = m_IntegrationDoneCount;
        lock.unlock();
        op->m_StartNanoseconds = NowNanoseconds();
        if (!op->IsCancelled())
            op->RunOnLoadingThread();
        op->m_LoadingThreadNanoseconds = NowNanoseconds() - op->m_StartNanoseconds;
        const bool further = op->AllowsFurtherLoading();
        op->m_State.store(PreloadManagerOperation::kStateLoaded, std::memory_order_seq_cst);
        lock.lock();
        if (!further)
            m_IntegrationDone.wait(lock, [&] { return m_Quit || m_IntegrationDoneCount != doneBefore; });
    }
    m_ThreadRunning.store(false);
}

void PreloadManagerOperation::SetCompletionCallback(CompletionCallback callback, Object* owner, void* userData, CompletionCleanup cleanup)
{
    m_Completion = callback;
    m_CompletionCleanup = callback != nullptr ? cleanup : nullptr;
    m_CompletionUserData = callback != nullptr ? userData : nullptr;
    m_CompletionOwner = callback != nullptr && owner != nullptr ? owner->GetInstanceID() : 0;
}

void PreloadManagerOperation::InvokeCompletionCallback()
{
    CompletionCallback callback = m_Completion;
    if (callback == nullptr)
        return;
    CompletionCleanup cleanup = m_CompletionCleanup;
    void* userData = m_CompletionUserData;
    const int32_t ownerID = m_CompletionOwner;
    SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    if (Object* owner = ownerID != 0 ? Object::IDToPointer(ownerID) : nullptr)
        callback(owner, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void PreloadManagerOperation::ClearCompletionCallback()
{
    CompletionCleanup cleanup = m_CompletionCleanup;
    void* userData = m_CompletionUserData;
    if (m_Completion == nullptr)
        return;
    SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    if (cleanup != nullptr)
        cleanup(userData);
}

void SetPreloadWaitSleep(PreloadWaitSleep sleep)
{
    gWaitSleep = sleep;
}

void SetPreloadUploadPass(PreloadUploadPass pass)
{
    gUploadPass = pass;
}

bool PreloadManager::IntegrateOnMainThread(int flags, int budgetMilliseconds)
{
    StartLoadingThreadIfNeeded((flags & kShuttingDown) != 0);
    if (gUploadPass)
        gUploadPass();
    std::shared_ptr<PreloadManagerOperation> op;
    {
        std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
        LockFromMainThread(lock);
        if (m_Integration.empty())
            return false;
        op = m_Integration.front();
    }
    const int state = op->m_State.load(std::memory_order_seq_cst);
    const int64_t sliceStart = NowNanoseconds();
    const bool integrated = op->IntegrateWithinBudget(budgetMilliseconds);
    op->m_IntegrationNanoseconds += NowNanoseconds() - sliceStart;
    if (!integrated)
        return false;
    const bool held = (flags & (kShuttingDown | kDraining)) == 0 && !op->IsCancelled() && !op->GetAllowSceneActivation();
    if (state != PreloadManagerOperation::kStateLoaded || held)
        return false;

    const int64_t finishStart = NowNanoseconds();
    {
        std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
        LockFromMainThread(lock);
        m_Integration.erase(m_Integration.begin());
    }
    op->FinishOnMainThread();
    if (!op->AllowsFurtherLoading())
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            ++m_IntegrationDoneCount;
        }
        m_IntegrationDone.notify_all();
    }
    const int64_t end = NowNanoseconds();
    op->ReportLoadTimings(NanosecondsToMilliseconds(op->m_LoadingThreadNanoseconds), NanosecondsToMilliseconds(end - finishStart),
        NanosecondsToMilliseconds(op->m_IntegrationNanoseconds), NanosecondsToMilliseconds(end - op->m_StartNanoseconds));
    op->m_Progress.store(1.f);
    op->m_State.store(PreloadManagerOperation::kStateCompleted, std::memory_order_seq_cst);
    op->InvokeCompletionCallback();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool immediate = false;
    {
        std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
        LockFromMainThread(lock);
        for (const auto& op : m_Queue)
            immediate |= op->RequiresImmediateCompletion();
        for (const auto& op : m_Integration)
            immediate |= op->RequiresImmediateCompletion();
    }
    if (immediate)
    {
        WaitForAllOperations();
        return;
    }
    const int budget = GetIntegrationBudget(unsigned(m_ThreadPriority.load()));
    const auto start = std::chrono::steady_clock::now();
    int remaining = budget;
    while (IntegrateOnMainThread(0, remaining))
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        remaining = budget - int(elapsed);
        if (remaining < 1)
            break;
    }
}

void PreloadManager::WaitForAllOperations()
{
    const int previous = m_ThreadPriority.exchange(kWaitingThreadPriority);
    while (HasPendingOperations())
        if (!IntegrateOnMainThread(kDraining, kUnlimitedBudget))
        {
            if (gWaitSleep)
                gWaitSleep();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    m_ThreadPriority.store(previous);
}

bool PreloadManager::HasPendingOperations() const
{
    std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
    LockFromMainThread(lock);
    return !m_Queue.empty() || !m_Integration.empty();
}

void PreloadManager::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
    }
    m_Work.notify_all();
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_ThreadRunning.load() && m_Integration.empty())
                break;
        }
        if (!IntegrateOnMainThread(kShuttingDown, kUnlimitedBudget))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_Thread.joinable())
        m_Thread.join();
    std::vector<std::shared_ptr<PreloadManagerOperation>> never;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        never.swap(m_Queue);
        m_Quit = false;
    }
    // Never taken: never run, and never done; a coroutine waiting on one is let go.
    for (auto& op : never)
    {
        op->Cancel();
        op->ClearCompletionCallback();
    }
}

PreloadManager& GetPreloadManager()
{
    static PreloadManager manager;
    return manager;
}
