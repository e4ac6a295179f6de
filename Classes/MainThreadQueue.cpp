/*
 * Calls wait in one queue behind one mutex until the main thread takes them out as a batch.
 */
#include "Classes/MainThreadQueue.h"

#include <deque>
#include <mutex>


namespace
{
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::deque<std::function<void()>>& Queue()
{
    static std::deque<std::function<void()>> queue;
    return queue;
}
} // namespace

void HostPerformOnMainThread(std::function<void()> call)
{
    std::lock_guard<std::mutex> guard(Lock());
    Queue().push_back(std::move(call));
}

int HostRunMainThreadCalls()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // The swap empties the queue under the lock, and the calls run after it is released, so a
        // call may queue another without a deadlock.
        batch.swap(Queue());
    }
    int ran = 0;
    for (auto& call : batch)
    {
        if (call)
            call();
        ++ran;
    }
    return ran;
}

int HostPendingMainThreadCalls()
{
    std::lock_guard<std::mutex> guard(Lock());
    return int(Queue().size());
}

void HostDiscardMainThreadCalls()
{
    std::lock_guard<std::mutex> guard(Lock());
    Queue().clear();
}
