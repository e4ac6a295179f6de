/*
 * Carries out file reads on one background thread for other threads. A request is marked in flight
 * and queued under the mutex, then the work semaphore wakes the thread, which takes the whole
 * queue, runs the commands in order outside the lock and records the results under it. A requester
 * that waits sets a flag and sleeps on the command's own semaphore. The open files belong to the
 * read thread alone until it has exited, so they need no lock. Without a manager the free
 * functions do the read on the caller's thread.
 */
#include "Runtime/Files/AsyncReadManager.h"

#include <new>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Files/File.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

// Reads files for other threads and keeps the last ten files open, evicting
// the least recently used.
class AsyncReadManager
{
public:
    AsyncReadManager()
    {
        m_Queue.reserve(16);
        m_Thread.SetName("AsyncReadManager");
        m_Thread.Run(&AsyncReadManager::ThreadEntry, this);
    }
    ~AsyncReadManager()
    {
        // The quit flag has to be set before the wake-up, or the thread could look at it too early
        // and go back to sleep. The files are closed after the thread has ended because it uses
        // them without a lock.
        m_Thread.SignalQuit();
        m_Work.Signal();
        m_Thread.WaitForExit(false);
        CloseAll();
    }

    void Request(AsyncReadCommand* command)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            command->status = AsyncReadCommand::kInFlight;
            m_Queue.push_back(command);
        }
        m_Work.Signal();
    }

    void WaitForCompletion(AsyncReadCommand* command)
    {
        m_Mutex.Lock();
        // Status and the waiting flag are handled under the mutex that Complete also takes. Either
        // the result is already there and no sleep is needed, or Complete sees the flag and
        // signals, so a wake-up cannot be lost.
        if (command->status != AsyncReadCommand::kInFlight)
        {
            m_Mutex.Unlock();
            return;
        }
        command->waiting = true;
        m_Mutex.Unlock();
        command->completion.WaitForSignal();
        command->waiting = false;
    }

    // Carries out one command on the calling thread.
    int32_t Process(AsyncReadCommand* command)
    {
        switch (command->kind)
        {
            case AsyncReadCommand::kCloseAll:
                CloseAll();
                return AsyncReadCommand::kDone;
            case AsyncReadCommand::kCloseFile:
                for (Entry& e : m_Files)
                    if (!e.path.empty() && e.path == command->path)
                    {
                        e.file.Close();
                        e.path.clear();
                        e.stamp = 0;
                    }
                return AsyncReadCommand::kDone;
            case AsyncReadCommand::kRead:
            {
                File* file = Lookup(command->path);
                // A read that ends early, as at the end of the file, counts as failed.
                if (file && file->ReadAt(command->offset, command->buffer, command->size) == command->size)
                    return AsyncReadCommand::kDone;
                return AsyncReadCommand::kFailed;
            }
            default:
                return AsyncReadCommand::kFailed;
        }
    }

private:
    struct Entry
    {
        File file;
        core::string path;
        int32_t stamp = 0;
    };

    static void* ThreadEntry(void* self)
    {
        static_cast<AsyncReadManager*>(self)->Loop();
        return nullptr;
    }

    void Loop()
    {
        dynamic_array<AsyncReadCommand*> work(kMemFile);
        while (true)
        {
            m_Work.WaitForSignal();
            if (m_Thread.IsQuitSignaled())
                return;
            {
                Mutex::AutoLock lock(m_Mutex);
                // The queue is copied out so that new requests can be added while these are being
                // read. A later signal may then find it empty, which does no harm.
                work = m_Queue;
                m_Queue.clear();
            }
            for (AsyncReadCommand* command : work)
                Complete(command, Process(command));
            work.clear();
        }
    }

    void Complete(AsyncReadCommand* command, int32_t status)
    {
        Mutex::AutoLock lock(m_Mutex);
        command->status = status;
        if (command->waiting)
            command->completion.Signal();
    }

    File* Lookup(const core::string& path)
    {
        ++m_UseCounter;
        for (Entry& e : m_Files)
            if (!e.path.empty() && e.path == path)
            {
                e.stamp = m_UseCounter;
                return &e.file;
            }
        // Unused slots have stamp 0 and so are taken first. With ten files stamped 1 to 10, an
        // eleventh path closes the one stamped 1.
        Entry* oldest = &m_Files[0];
        for (Entry& e : m_Files)
            if (e.stamp < oldest->stamp)
                oldest = &e;
        oldest->file.Close();
        if (oldest->file.Open(path, kFileRead))
        {
            oldest->stamp = m_UseCounter;
            oldest->path = path;
            return &oldest->file;
        }
        LogFormat(kLogModeError, __LINE__, "Could not open file %s for read", path.c_str());
        oldest->stamp = 0;
        oldest->path.clear();
        return nullptr;
    }

    void CloseAll()
    {
        for (Entry& e : m_Files)
        {
            e.file.Close();
            e.path.clear();
            e.stamp = 0;
        }
    }

    dynamic_array<AsyncReadCommand*> m_Queue{kMemFile};
    Mutex m_Mutex;
    Thread m_Thread;
    Semaphore m_Work;
    Entry m_Files[10];
    int32_t m_UseCounter = 0;
};

namespace
{
AsyncReadManager* gManager = nullptr;
}

void CreateAsyncReadManager()
{
    if (!gManager)
        gManager = new AsyncReadManager();
}

void DestroyAsyncReadManager()
{
    delete gManager;
    gManager = nullptr;
}

AsyncReadManager* GetAsyncReadManager()
{
    return gManager;
}

void AsyncReadRequest(AsyncReadCommand* command)
{
    if (gManager)
        return gManager->Request(command);
    // Files stay closed between direct reads.
    static Mutex directMutex;
    Mutex::AutoLock lock(directMutex);
    File file;
    // No file is kept open in this mode, so a close request has nothing to do.
    if (command->kind != AsyncReadCommand::kRead)
        command->status = AsyncReadCommand::kDone;
    else if (file.Open(command->path, kFileRead) && file.ReadAt(command->offset, command->buffer, command->size) == command->size)
        command->status = AsyncReadCommand::kDone;
    else
        command->status = AsyncReadCommand::kFailed;
}

void AsyncReadWaitDone(AsyncReadCommand* command)
{
    if (gManager)
        gManager->WaitForCompletion(command);
}

void AsyncReadCloseFile(const core::string& path)
{
    if (!gManager)
        return;
    AsyncReadCommand command;
    command.path = path;
    command.kind = AsyncReadCommand::kCloseFile;
    gManager->Request(&command);
    // The command lives on this stack, so the function must not return before the read thread is
    // done with it.
    gManager->WaitForCompletion(&command);
}
