#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class AtomicQueue;
class GfxDevice;
class GpuProgram;
struct GpuProgramCreationRequest;
class Thread;
class ThreadedStreamBuffer;
class ThreadedDisplayList;

// The render-thread half of the threaded device: reads the command stream and
// performs each command on the real device. Without a thread it only plays
// display lists on the calling thread.
class GfxDeviceWorker
{
public:
    GfxDeviceWorker(int maxDisplayListDepth, ThreadedStreamBuffer* mainQueue);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Logs the unknown id and stops the process: the stream is out of step
    // with its writer from here on, and reading on would act on garbage.
    virtual void ReportUnhandledCommand(int32_t lastCommand, int32_t command, ThreadedStreamBuffer& queue);
    virtual int GetProcessorMask() const { return -1; }
    virtual int GetThreadPriority() const { return 2; }
    virtual void Run();

    // Starts "VororGfxDeviceWorker"; the device must have been set and its
    // ownership given up by the calling thread.
    void StartThread();
    static void* ThreadEntry(void* worker);
    void RunCommand(ThreadedStreamBuffer& queue);
    void PlayDisplayListNow(ThreadedDisplayList* list);

    void SetDevice(GfxDevice* device) { m_Device = device; }
    GfxDevice* GetDevice() const { return m_Device; }
    bool HasThread() const { return m_Thread != nullptr; }
    bool IsWorkerThread() const { return pthread_equal(m_ThreadId.load(std::memory_order_acquire), pthread_self()) != 0; }
    int GetDisplayListDepth() const { return m_DisplayListDepth; }
    int32_t GetLastCommand() const { return m_LastCommand; }

    // A GPU program to be made on the render thread for a waiting caller.
    struct ProgramRequest
    {
        int programType = 0;
        std::vector<char> source;
        GpuProgramCreationRequest* argument = nullptr;
        GpuProgram* result = nullptr;
        Semaphore done;
    };
    // Any thread; the worker makes the program at its next command.
    void EnqueueProgramRequest(ProgramRequest& request);
    void DrainProgramRequests(GfxDevice& device);

    void CopyStatsSnapshot(GfxDeviceStats& out);
    uint32_t GetFenceCounter() const { return m_FenceCounter.load(std::memory_order_acquire); }

    Semaphore presentDone;
    Semaphore fenceSignal;
    Semaphore callDone;

private:
    const void* ReadUploadData(ThreadedStreamBuffer& queue, size_t size, bool byPointer);
    // Streamed bytes, gathered in the scratch.
    const void* ReadStreamedData(ThreadedStreamBuffer& queue, size_t size);
    void ReleaseUploadData();
    void PushDisplayList(ThreadedStreamBuffer& queue);
    void PopDisplayList();

    // Streamed upload data lands here; kept between uploads (uninitialised,
    // grown only) so that large uploads cost no allocation and no page faults.
    std::unique_ptr<uint8_t[]> m_Scratch;
    size_t m_ScratchCapacity = 0;
    RealChunkTable m_RealChunks;
    AtomicQueue* m_ProgramRequests;
    Mutex m_StatsMutex;
    GfxDeviceStats m_Stats;
    int32_t m_LastCommand = 0;
    GfxDevice* m_Device = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_CurrentQueue;
    ThreadedStreamBuffer* m_MainQueue;
    std::vector<std::unique_ptr<ThreadedStreamBuffer>> m_DisplayListQueues;
    std::vector<ThreadedDisplayList*> m_DisplayListStack;
    int m_DisplayListDepth = 0;
    int m_MaxDisplayListDepth;
    std::atomic<uint32_t> m_FenceCounter{ 0 };
    std::atomic<pthread_t> m_ThreadId{ 0 };
    bool m_QuitRequested = false;
};
