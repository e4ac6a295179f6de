#include "Runtime/SceneManager/PreloadManager.h"

#include <pthread.h>
#include <chrono>

namespace
{
const float kLoadedProgress = 0.9f;
}

void PreloadManager::LockFromMainThread(std::unique_lock<std::mutex>& lock) const
{
    if (lock.try_lock())
        return;
    const auto start = std::chrono::steady_clock::now();
    lock.lock();
    m_MainThreadWaitNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void PreloadManager::StartThreadIfNeeded()
{
    if (m_Thread.joinable())
        return;
    m_Quit = false;
    m_Thread = std::thread([this] { ThreadMain(); });
}

void PreloadManager::AddToQueue(std::shared_ptr<PreloadManagerOperation> operation)
{
    std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
    LockFromMainThread(lock);
    m_Queue.push_back(std::move(operation));
    StartThreadIfNeeded();
    m_Wake.notify_all();
}

void PreloadManager::ThreadMain()
{
    pthread_setname_np(pthread_self(), "VororPreload");
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Quit || (!m_Queue.empty() && !m_FrontStarted); });
        if (m_Quit)
            return;
        std::shared_ptr<PreloadManagerOperation> op = m_Queue.front();
        m_FrontStarted = true;
        lock.unlock();
        if (!op->IsCancelled())
            op->Perform();
        op->SetProgress(kLoadedProgress);
        op->m_Loaded.store(true);
        lock.lock();
        m_Finished.notify_all();
    }
}

std::shared_ptr<PreloadManagerOperation> PreloadManager::Front() const
{
    return m_Queue.empty() ? nullptr : m_Queue.front();
}

void PreloadManager::UpdatePreloading()
{
    for (;;)
    {
        std::shared_ptr<PreloadManagerOperation> op;
        {
            std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
            LockFromMainThread(lock);
            op = Front();
            if (!op || !op->m_Loaded.load() || !(op->GetAllowSceneActivation() || op->IsCancelled()))
                return;
        }
        op->IntegrateMainThread();
        op->SetProgress(1.f);
        op->m_Done.store(true);
        std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
        LockFromMainThread(lock);
        m_Queue.pop_front();
        m_FrontStarted = false;
        m_Wake.notify_all();
    }
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    for (;;)
    {
        std::shared_ptr<PreloadManagerOperation> op;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            op = Front();
            if (!op)
                return;
            op->SetAllowSceneActivation(true);
            m_Finished.wait(lock, [&] { return op->m_Loaded.load(); });
        }
        UpdatePreloading();
    }
}

bool PreloadManager::IsLoadingOrQueued() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_Queue.empty();
}

void PreloadManager::Shutdown()
{
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Thread.joinable())
            return;
        // The running loading half finishes; what follows is cancelled.
        m_Finished.wait(lock, [this] { return !m_FrontStarted || m_Queue.empty() || m_Queue.front()->m_Loaded.load(); });
        m_Quit = true;
        m_Wake.notify_all();
    }
    m_Thread.join();
    std::deque<std::shared_ptr<PreloadManagerOperation>> rest;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        rest.swap(m_Queue);
        m_FrontStarted = false;
    }
    // Loaded but never activated: the integration half releases what it holds.
    for (auto& op : rest)
        if (op->m_Loaded.load())
        {
            op->Cancel();
            op->IntegrateMainThread();
        }
}

PreloadManager& GetPreloadManager()
{
    static PreloadManager manager;
    return manager;
}
