#pragma once

#include <cstdint>
#include "Runtime/Core/String.h"
#include "Runtime/Threads/Semaphore.h"

// One read (or close) carried out by the read thread for another thread. The
// requester owns it and keeps it alive until it has completed.
struct AsyncReadCommand
{
    enum Status { kDone = 0, kInFlight = 1, kFailed = 2, kNotSubmitted = 3 };
    enum Kind { kRead = 0, kCloseFile = 1, kCloseAll = 2 };

    core::string path;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    int32_t status = kNotSubmitted;
    int32_t kind = kRead;
    bool waiting = false;
    PlatformSemaphore completion;

    AsyncReadCommand() { completion.Create(); }
    ~AsyncReadCommand() { completion.Destroy(); }
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;
};

class AsyncReadManager;
void CreateAsyncReadManager();
void DestroyAsyncReadManager();
AsyncReadManager* GetAsyncReadManager();

// Without a running manager the command is carried out on the calling thread.
void AsyncReadRequest(AsyncReadCommand* command);
void AsyncReadWaitDone(AsyncReadCommand* command);
void AsyncReadCloseFile(const core::string& path);
