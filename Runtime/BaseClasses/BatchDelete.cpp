/*
 * Deletes engine objects in batches, on a worker thread when one is running and otherwise on the
 * calling thread. Add collects objects, and Commit unregisters them under one registry lock before
 * passing them on, so they leave the registry before any destruction starts. The worker takes
 * batches in the order they were queued, and WaitForBatchDeletes blocks until it has finished them
 * all.
 */
#include "Runtime/BaseClasses/BatchDelete.h"

#include <pthread.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct BatchDeleter
{
    // Guards batches and busy, the state shared with the worker.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    // An empty batch ends the thread.
    std::deque<std::vector<Object*>> batches;
    // Set while a batch taken off the queue is being deleted; an empty queue alone does not mean
    // that the work is done.
    bool busy = false;
    std::thread thread;

    void Main()
    {
        pthread_setname_np(pthread_self(), "BatchDeleteObjects");
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            wake.wait(lock, [this] { return !batches.empty(); });
            std::vector<Object*> batch = std::move(batches.front());
            batches.pop_front();
            if (batch.empty())
                return;
            busy = true;
            // Released during deletion so that other threads can queue more batches meanwhile.
            lock.unlock();
            for (Object* object : batch)
                Object::DeleteUnregistered(object);
            lock.lock();
            busy = false;
            if (batches.empty())
                drained.notify_all();
        }
    }
};

// Read without a lock, so creating or destroying the thread must not overlap with commits or waits
// on other threads.
BatchDeleter* gDeleter = nullptr;
}

BatchDelete::BatchDelete(int capacity)
{
    m_Objects.clear();
    // A capacity outside the range reserves a full batch. The value only sizes the storage; Add
    // commits at kMaxBatch regardless.
    m_Objects.reserve(size_t(capacity > 0 && capacity < kMaxBatch ? capacity : kMaxBatch));
}

// The object must not be null. It must not be used after the commit, which Add itself triggers
// when the batch is full.
void BatchDelete::Add(Object* object)
{
    if (object->IsPersistent())
    {
        const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
        if (hooks && hooks->makeObjectUnpersistent)
            hooks->makeObjectUnpersistent(object->GetInstanceID(), 1);
        object->SetPersistent(false);
    }
    m_Objects.push_back(object);
    if (m_Objects.size() == kMaxBatch)
        Commit();
}

void BatchDelete::Commit()
{
    if (m_Objects.empty())
        return;
    ++m_CommittedBatches;
    Object::LockRegistry();
    for (Object* o : m_Objects)
        if (o != nullptr)
            Object::UnregisterBeforeDelete(o);
    Object::UnlockRegistry();
    if (gDeleter != nullptr)
    {
        std::vector<Object*> batch;
        batch.reserve(m_Objects.size());
        for (Object* o : m_Objects)
            if (o != nullptr)
                batch.push_back(o);
        // A batch left empty after dropping nulls must not be queued, because the worker would
        // take it as the signal to end.
        if (!batch.empty())
        {
            std::lock_guard<std::mutex> lock(gDeleter->mutex);
            gDeleter->batches.push_back(std::move(batch));
        }
        gDeleter->wake.notify_one();
    }
    else
    {
        for (Object* o : m_Objects)
            Object::DeleteUnregistered(o);
    }
    m_Objects.clear();
}

// IDs that resolve to no object are skipped, and a count of zero or less does nothing. An ID must
// not be repeated: objects stay registered until the commit, so a repeat in the same slice would
// be added twice.
void BatchDeleteObjects(const int32_t* instanceIDs, int count)
{
    while (count > 0)
    {
        const int n = count < BatchDelete::kMaxBatch ? count : int(BatchDelete::kMaxBatch);
        BatchDelete batch(n);
        // Unlike a destroyed object, what goes here stays in its file: a stored
        // object is only unloaded and loads again when asked for.
        for (int i = 0; i < n; ++i)
            if (Object* o = Object::IDToPointer(instanceIDs[i]))
            {
                // Clearing the flag first makes Add pass over the hook that would remove the
                // object from its file.
                o->SetPersistent(false);
                batch.Add(o);
            }
        batch.Commit();
        instanceIDs += n;
        count -= n;
    }
}

void CreateBatchDeleteThread()
{
    if (gDeleter != nullptr)
        return;
    gDeleter = new BatchDeleter;
    gDeleter->thread = std::thread([d = gDeleter] { d->Main(); });
}

void WaitForBatchDeletes()
{
    if (gDeleter == nullptr)
        return;
    std::unique_lock<std::mutex> lock(gDeleter->mutex);
    // Batches queued during the wait prolong it.
    gDeleter->drained.wait(lock, [] { return gDeleter->batches.empty() && !gDeleter->busy; });
}

// The end signal goes to the back of the queue, so batches queued earlier are still deleted before
// join returns. Later commits delete on the calling thread.
void DestroyBatchDeleteThread()
{
    if (gDeleter == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(gDeleter->mutex);
        gDeleter->batches.emplace_back();
    }
    gDeleter->wake.notify_one();
    gDeleter->thread.join();
    delete gDeleter;
    gDeleter = nullptr;
}

bool IsBatchDeleteThreadRunning()
{
    return gDeleter != nullptr;
}
