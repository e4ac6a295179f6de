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

void PreloadManager::TakeNextOperation()
{
    auto next = m_Queue.begin();
    for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it)
        if ((*it)->GetPriority() > (*next)->GetPriority())
            next = it;
    m_Taken = std::move(*next);
    m_Queue.erase(next);
}

void PreloadManager::ThreadMain()
{
    pthread_setname_np(pthread_self(), "VororPreload");
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Quit || (!m_Queue.empty() && !m_Taken); });
        if (m_Quit)
            return;
        TakeNextOperation();
        std::shared_ptr<PreloadManagerOperation> op = m_Taken;
        lock.unlock();
        if (!op->IsCancelled())
            op->Perform();
        op->SetProgress(kLoadedProgress);
        op->m_Loaded.store(true);
        lock.lock();
        m_Finished.notify_all();
    }
}

void PreloadManager::UpdatePreloading()
{
    for (;;)
    {
        std::shared_ptr<PreloadManagerOperation> op;
        {
            std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
            LockFromMainThread(lock);
            op = m_Taken;
            if (!op || !op->m_Loaded.load() || !(op->GetAllowSceneActivation() || op->IsCancelled()))
                return;
        }
        op->IntegrateMainThread();
        op->SetProgress(1.f);
        op->m_Done.store(true);
        std::unique_lock<std::mutex> lock(m_Mutex, std::defer_lock);
        LockFromMainThread(lock);
        m_Taken.reset();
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
            if (m_Queue.empty() && !m_Taken)
                return;
            // The loading thread may still have to take the next one.
            m_Finished.wait(lock, [&] { return m_Taken && m_Taken->m_Loaded.load(); });
            m_Taken->SetAllowSceneActivation(true);
        }
        UpdatePreloading();
    }
}

bool PreloadManager::IsLoadingOrQueued() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_Queue.empty() || m_Taken;
}

void PreloadManager::Shutdown()
{
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Thread.joinable())
            return;
        // The running loading half finishes; what follows is cancelled.
        m_Finished.wait(lock, [this] { return !m_Taken || m_Taken->m_Loaded.load(); });
        m_Quit = true;
        m_Wake.notify_all();
    }
    m_Thread.join();
    std::deque<std::shared_ptr<PreloadManagerOperation>> rest;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        rest.swap(m_Queue);
        if (m_Taken)
            rest.push_front(std::move(m_Taken));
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
