/*
 * Runs the stream of graphics commands that the client device writes, one after another, on the
 * real device. RunCommand reads an id, then that command's payload, swaps client records for the
 * real objects behind them and makes the device call. Display lists are played by pushing a
 * read-only stream over the main queue and popping it at the list's end. Callers that need an
 * answer wait on a signal raised once the work is done. Payloads must be read in exactly the order
 * and size written, since nothing marks where the next command starts.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicContainers.h"
#include "Runtime/Threads/Thread.h"

using namespace gfxcmd;

namespace
{
// 0x40000 is 262144 bytes, a 256 KiB stack. RunCommand keeps its fixed tables on it, such as the
// vertex streams of a draw.
const size_t kWorkerStackSize = 0x40000;
// Most state setters do not release what they read, so Run does it for them after this many
// commands.
const int kReleaseEvery = 128;
// 64 shifted left by 20 bits is 67108864 bytes, or 64 MiB. A scratch block of exactly this size is
// still kept.
const size_t kMaxKeptScratch = size_t(64) << 20;

// Payload pointers arrive as const void*. This gives them their type back and drops the const,
// because the worker writes into many of the records. Nothing checks the type, so it must match
// what the client sent for that command.
template<class T>
T* As(const void* p)
{
    return const_cast<T*>(static_cast<const T*>(p));
}

// Gives null both for a null handle and for a record whose create command has not filled in a real
// buffer, so callers cannot tell the two apart.
GfxBuffer* RealBuffer(const void* p)
{
    return p ? As<ThreadedBuffer>(p)->real : nullptr;
}

RenderSurfaceBase* Surface(const void* p)
{
    return RealSurface(As<RenderSurfaceBase>(p));
}

// The description the command carries, given to the real surface before
// the real device works on it.
RenderSurfaceBase* DescribedSurface(ThreadedStreamBuffer& queue, const void* p)
{
    // Read before the surface is looked at: the bytes are in the stream even when the surface is
    // null, and leaving them there would make the next id come out of the description.
    const void* description = ReadBytes(queue, uint32_t(sizeof(RenderSurfaceBase)));
    RenderSurfaceBase* real = Surface(p);
    // Copies just the base part, so whatever the real device keeps beyond RenderSurfaceBase in its
    // own surface type is left alone. The flags are part of what is overwritten.
    if (real && description)
        std::memcpy(static_cast<void*>(real), description, sizeof(RenderSurfaceBase));
    return real;
}

// The payload is a plain byte array, so the matrix is copied out rather than read in place through
// a cast pointer.
Matrix4x4f ToMatrix(const std::array<uint8_t, 64>& bytes)
{
    Matrix4x4f m;
    std::memcpy(&m, bytes.data(), sizeof(m));
    return m;
}
} // namespace

// Makes one stream for each nesting level up front, so that playing a list only points an existing
// stream at the list's bytes. The main queue is borrowed: the destructor destroys the level
// streams but not that one.
GfxDeviceWorker::GfxDeviceWorker(int maxDisplayListDepth, ThreadedStreamBuffer* mainQueue)
    : m_ProgramRequests(CreateAtomicQueue()), m_CurrentQueue(mainQueue), m_MainQueue(mainQueue), m_MaxDisplayListDepth(maxDisplayListDepth)
{
    for (int i = 0; i < maxDisplayListDepth; ++i)
        m_DisplayListQueues.emplace_back(new ThreadedStreamBuffer());
    m_DisplayListStack.assign(size_t(maxDisplayListDepth), nullptr);
}

// Joins the thread, then deletes the real device on the calling thread. It sends no Quit itself,
// so with a running thread one must already be queued, or the wait for exit does not end. With no
// thread started, the device is still deleted here, because the worker owns it in both modes.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread)
    {
        m_Thread->WaitForExit(true);
        delete m_Thread;
        m_Thread = nullptr;
        // The worker gave the device up when it quit.
        if (m_Device)
            m_Device->AcquireThreadOwnership();
    }
    if (m_Device)
    {
        SetRealGfxDeviceThreadOwner();
        // The global pointer is cleared before the delete so that it does not outlive the device,
        // and only if it refers to this one; another device installed meanwhile stays in place.
        if (GetRealGfxDevice() == m_Device)
            SetRealGfxDevice(nullptr);
        delete m_Device;
        m_Device = nullptr;
    }
    for (auto& queue : m_DisplayListQueues)
        queue->Destroy();
    DestroyAtomicQueue(m_ProgramRequests);
}

// Lets a thread that may not write the command stream ask for a program. Only the address of the
// request is queued, so the caller must keep it alive until its done signal is raised. The node is
// allocated here and freed in DrainProgramRequests, which has to use the same memory label.
void GfxDeviceWorker::EnqueueProgramRequest(ProgramRequest& request)
{
    void* memory = AllocateMemory(sizeof(AtomicNode), 16, kMemThread, 0, __FILE__, __LINE__);
    AtomicNode* node = new (memory) AtomicNode();
    node->data[0] = &request;
    m_ProgramRequests->Enqueue(node);
}

// Serves every waiting request on the thread that runs the commands. Called before each command,
// by CreateGpuProgram and by Quit; an empty queue is fine.
void GfxDeviceWorker::DrainProgramRequests(GfxDevice& device)
{
    while (AtomicNode* node = m_ProgramRequests->Dequeue())
    {
        // The request pointer is taken out first, because the node holding it is destroyed and
        // freed before the program is created.
        ProgramRequest* request = static_cast<ProgramRequest*>(node->data[0].Load());
        node->~AtomicNode();
        FreeMemory(node, kMemThread);
        // The result is stored before the signal. After the signal the waiting thread may destroy
        // the request, so it must not be touched again.
        request->result = device.CreateGpuProgram(request->programType, request->source.data(), *request->argument);
        request->done.Signal();
    }
}

// The real device has to be set before this runs, since the new thread uses it straight away
// without a null check.
void GfxDeviceWorker::StartThread()
{
    m_Thread = new Thread();
    m_Thread->SetName("VororGfxDeviceWorker");
    m_Thread->Run(&GfxDeviceWorker::ThreadEntry, this, kWorkerStackSize, uint32_t(GetProcessorMask()));
    m_Thread->SetPriority(GetThreadPriority());
}

void* GfxDeviceWorker::ThreadEntry(void* argument)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(argument);
    // The id is published with release order, so a thread that loads it with acquire also sees
    // what was written before the store.
    worker->m_ThreadId.store(pthread_self(), std::memory_order_release);
    // The device is taken over before the first command, as the commands call straight into it
    // from this thread.
    worker->m_Device->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    worker->Run();
    return nullptr;
}

// Loops until the Quit command sets the flag. The current queue is looked up again on each pass,
// because a command may have pushed or popped a display list.
void GfxDeviceWorker::Run()
{
    const bool ring = m_MainQueue->GetMode() == ThreadedStreamBuffer::kModeThreaded;
    int count = 0;
    while (!m_QuitRequested)
    {
        RunCommand(*m_CurrentQueue);
        // Counts all commands, including those that released their own data. After 128 of them the
        // space read so far goes back to the writer; without this a long run of small state
        // changes could fill the ring and stall the client. Other stream modes skip the counting.
        if (ring && ++count >= kReleaseEvery)
        {
            m_CurrentQueue->ReadReleaseData();
            count = 0;
        }
    }
}

// Ends the process. An unknown id means the length of its payload is unknown too, so there is no
// way to find the next command. The previous id is reported because a misread payload there is a
// likely cause.
void GfxDeviceWorker::ReportUnhandledCommand(int32_t lastCommand, int32_t command, ThreadedStreamBuffer&)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", command, lastCommand);
    LogError(message, __LINE__, kLogModeError);
    // The fatal stop is seen even where the log has no console.
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

// Callable from another thread than the one running commands: the lock keeps it from seeing a
// half-written copy. The numbers are those of the last PresentFrame or SynchronizeStats, not live
// ones.
void GfxDeviceWorker::CopyStatsSnapshot(GfxDeviceStats& out)
{
    m_StatsMutex.Lock();
    out.CopyClientFieldsFrom(m_Stats);
    m_StatsMutex.Unlock();
}

// Fetches upload bytes in one of three ways, which must match how the client wrote them: a bare
// pointer, bytes inline in the stream, or chunks gathered in the scratch block. The result is
// borrowed in all three cases and is good only until the device call that follows.
const void* GfxDeviceWorker::ReadUploadData(ThreadedStreamBuffer& queue, size_t size, bool byPointer)
{
    if (byPointer)
    {
        // Nothing is copied here: the device reads the memory the client pointed at, which must
        // stay alive until this command has run.
        const void* p = ReadField<Ptr>(queue);
        queue.ReadReleaseData();
        return p;
    }
    // A recorded list is a finished block with no writer feeding it, so its data lies inline. Size
    // 0 takes this path as well, so no streaming is started for nothing.
    if (size == 0 || m_DisplayListDepth > 0)
    {
        // Releasing before the read gives back the command's header but not the data. The data is
        // still in use by the device and is released by the caller after its call.
        queue.ReadReleaseData();
        return ReadBytes(queue, uint32_t(size));
    }
    return ReadStreamedData(queue, size);
}

// Gathers a streamed block into the scratch memory, which lets an upload be larger than the ring.
// The next call overwrites it, so the pointer must not be kept.
const void* GfxDeviceWorker::ReadStreamedData(ThreadedStreamBuffer& queue, size_t size)
{
    if (size > m_ScratchCapacity)
    {
        // Grows by at least half to avoid reallocating for each slightly larger upload. With a
        // capacity of 1000, a request for 1200 allocates 1500, while one for 4000 allocates
        // exactly 4000.
        const size_t grown = m_ScratchCapacity + m_ScratchCapacity / 2;
        m_ScratchCapacity = size > grown ? size : grown;
        // The old block goes first, so both are not held at the same time. Its contents belong to
        // an upload already finished and need no copying.
        m_Scratch.reset();
        m_Scratch.reset(new uint8_t[m_ScratchCapacity]);
    }
    queue.ReadStreamingData(m_Scratch.get(), uint32_t(size), 4, kStreamStep);
    return m_Scratch.get();
}

// Called after the device has used the data, which may lie in the scratch. Growth by half counts
// here: with 50 MiB held, a 60 MiB upload grows the block to 75 MiB, which is over the limit and
// is freed.
void GfxDeviceWorker::ReleaseUploadData()
{
    // Only an unusually large scratch is given back after a texture upload.
    if (m_ScratchCapacity > kMaxKeptScratch)
    {
        m_Scratch.reset();
        m_ScratchCapacity = 0;
    }
}

// Starts a list by making its stream the current queue; its commands run on later passes of the
// loop, not inside this call. The calling queue keeps its position and resumes when PopDisplayList
// runs.
void GfxDeviceWorker::PushDisplayList(ThreadedStreamBuffer& queue)
{
    ThreadedDisplayList* list = As<ThreadedDisplayList>(ReadField<Ptr>(queue));
    // The call's property values for the list's patches, when it has any.
    const uint32_t valueBytes = queue.ReadValue<uint32_t>();
    // Read before the null check, so that the values are consumed even when there is no list to
    // play.
    const uint8_t* values = static_cast<const uint8_t*>(ReadBytes(queue, valueBytes));
    if (!list)
        return;
    // Values are taken only when their size matches the list's patches exactly. Otherwise the list
    // plays with whatever patch values it already holds.
    if (values && valueBytes == list->GetPatchBytes())
        list->ReadPatchValues(values);
    // A call from the live queue carries its own reference for the play; one
    // recorded inside another list is backed by that list, so the play takes
    // a reference of its own.
    const bool live = &queue == m_MainQueue;
    // With a maximum of 1, a list called from the main queue plays at depth 0, and a list called
    // inside it is refused.
    if (m_DisplayListDepth >= m_MaxDisplayListDepth)
    {
        // Playing on would overrun the fixed stack of levels.
        LogFormat(kLogModeError, __LINE__, "Display lists nested deeper than %d levels are not played", m_MaxDisplayListDepth);
        // The reference a live call carries must be dropped even if the list is not played, or the
        // list would leak. A nested call has taken none at this point.
        if (live)
            list->Release();
        return;
    }
    if (!live)
        list->AddRef();
    // The list sits in the slot of the depth before the increment, next to the stream with the
    // same index. PopDisplayList decrements first to find that slot again.
    m_DisplayListStack[size_t(m_DisplayListDepth)] = list;
    ThreadedStreamBuffer& stream = *m_DisplayListQueues[size_t(m_DisplayListDepth)];
    stream.CreateReadOnly(list->GetBytes(), list->GetSize());
    m_CurrentQueue = &stream;
    ++m_DisplayListDepth;
}

// Ends the innermost list and goes back to the queue that called it. At depth 0 there is nothing
// to end and the command has no effect.
void GfxDeviceWorker::PopDisplayList()
{
    if (m_DisplayListDepth == 0)
        return;
    --m_DisplayListDepth;
    ThreadedDisplayList* list = m_DisplayListStack[size_t(m_DisplayListDepth)];
    m_DisplayListStack[size_t(m_DisplayListDepth)] = nullptr;
    // The depth is already lowered here. Ending the second of two lists leaves depth 1, which
    // selects stream 0; ending the first leaves 0, which selects the main queue.
    m_CurrentQueue = m_DisplayListDepth > 0 ? m_DisplayListQueues[size_t(m_DisplayListDepth - 1)].get() : m_MainQueue;
    m_CurrentQueue->ReadReleaseData();
    // Last, because this may free the bytes the list's stream was reading. For the same reason
    // EndDisplayList leaves the release flag unset, so RunCommand does not go back to that stream.
    list->Release();
}

// Plays a whole list before returning, unlike PushDisplayList. It takes no patch values, so the
// list uses those it holds. It must run on the thread that may use the real device.
void GfxDeviceWorker::PlayDisplayListNow(ThreadedDisplayList* list)
{
    ThreadedStreamBuffer* saved = m_CurrentQueue;
    const int base = m_DisplayListDepth;
    if (base >= m_MaxDisplayListDepth)
    {
        LogFormat(kLogModeError, __LINE__, "Display lists nested deeper than %d levels are not played", m_MaxDisplayListDepth);
        return;
    }
    // Balances the Release in PopDisplayList, so the caller's own reference is left as it was.
    list->AddRef();
    m_DisplayListStack[size_t(base)] = list;
    ThreadedStreamBuffer& stream = *m_DisplayListQueues[size_t(base)];
    stream.CreateReadOnly(list->GetBytes(), list->GetSize());
    m_CurrentQueue = &stream;
    ++m_DisplayListDepth;
    // Nested lists raise the depth further and lower it again, so the loop ends when this list's
    // own EndDisplayList brings it back to base. A list without that command would be read past
    // its end.
    while (m_DisplayListDepth > base)
        RunCommand(*m_CurrentQueue);
    m_CurrentQueue = saved;
}

// Runs exactly one command from the given queue. Each case must read its full payload even when it
// then skips the device call, or the following command is misread. Handles are resolved here
// rather than by the client, because earlier create commands have filled them in by now.
void GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& queue)
{
    GfxDevice& d = *m_Device;
    // Requests from threads other than the writer wait for no command of their own.
    if (!m_ProgramRequests->IsEmpty())
        DrainProgramRequests(d);
    // The loop has no wait of its own, so with a threaded ring an idle worker sits in this read
    // until the client publishes a command.
    const int32_t id = ReadField<I32>(queue);
    // Set by cases whose space should go back to the writer at once. The release itself waits
    // until after the switch, since payload pointers may still refer to the stream during the
    // device call.
    bool release = false;
    switch (id)
    {
    case InvalidateState::kId: d.InvalidateState(); break;
    case SetMaxFramesInFlight::kId: d.SetMaxFramesInFlight(std::get<0>(Read<SetMaxFramesInFlight>(queue))); break;
    case Clear::kId:
    {
        auto [flags, r, g, b, a, depth, stencil] = Read<Clear>(queue);
        const float color[4] = { r, g, b, a };
        d.Clear(flags, color, depth, stencil);
        release = true;
        break;
    }
    case SetUserBackfaceMode::kId: d.SetUserBackfaceMode(std::get<0>(Read<SetUserBackfaceMode>(queue)) != 0); break;
    case SetForceCullMode::kId: d.SetForceCullMode(std::get<0>(Read<SetForceCullMode>(queue))); break;
    case SetInvertProjectionMatrix::kId: d.SetInvertProjectionMatrix(std::get<0>(Read<SetInvertProjectionMatrix>(queue)) != 0); break;
    case BlendBarrier::kId: d.BlendBarrier(); break;
    // The client passed out this record before any real state existed. The description is read
    // from the record itself, so it must stay unchanged until this command has run. The other
    // three state kinds work the same way.
    case CreateBlendState::kId:
    {
        auto* record = As<ClientBlendState>(std::get<0>(Read<CreateBlendState>(queue)));
        record->real = d.CreateBlendState(record->desc);
        release = true;
        break;
    }
    case CreateDepthState::kId:
    {
        auto* record = As<ClientDepthState>(std::get<0>(Read<CreateDepthState>(queue)));
        record->real = d.CreateDepthState(record->desc);
        release = true;
        break;
    }
    case CreateStencilState::kId:
    {
        auto* record = As<ClientStencilState>(std::get<0>(Read<CreateStencilState>(queue)));
        record->real = d.CreateStencilState(record->desc);
        release = true;
        break;
    }
    case CreateRasterState::kId:
    {
        auto* record = As<ClientRasterState>(std::get<0>(Read<CreateRasterState>(queue)));
        record->real = d.CreateRasterState(record->desc);
        release = true;
        break;
    }
    // The real state is looked up when the command runs, so the client can bind a state right
    // after asking for it: the create stands earlier in the stream. A null record is passed on as
    // null.
    case SetBlendState::kId:
    {
        auto* record = As<ClientBlendState>(std::get<0>(Read<SetBlendState>(queue)));
        d.SetBlendState(record ? record->real : nullptr);
        break;
    }
    case SetDepthState::kId:
    {
        auto* record = As<ClientDepthState>(std::get<0>(Read<SetDepthState>(queue)));
        d.SetDepthState(record ? record->real : nullptr);
        break;
    }
    case SetStencilState::kId:
    {
        auto [p, ref] = Read<SetStencilState>(queue);
        auto* record = As<ClientStencilState>(p);
        d.SetStencilState(record ? record->real : nullptr, ref);
        break;
    }
    case SetRasterState::kId:
    {
        auto* record = As<ClientRasterState>(std::get<0>(Read<SetRasterState>(queue)));
        d.SetRasterState(record ? record->real : nullptr);
        break;
    }
    case SetSRGBWrite::kId: d.SetSRGBWrite(std::get<0>(Read<SetSRGBWrite>(queue)) != 0); break;
    case SetWorldMatrix::kId: d.SetWorldMatrix(ToMatrix(std::get<0>(Read<SetWorldMatrix>(queue)))); break;
    case SetViewMatrix::kId: d.SetViewMatrix(ToMatrix(std::get<0>(Read<SetViewMatrix>(queue)))); break;
    case SetProjectionMatrix::kId: d.SetProjectionMatrix(ToMatrix(std::get<0>(Read<SetProjectionMatrix>(queue)))); break;
    case UpdateViewProjectionMatrix::kId: d.UpdateViewProjectionMatrix(); break;
    case SetBackfaceMode::kId: d.SetBackfaceMode(std::get<0>(Read<SetBackfaceMode>(queue)) != 0); break;
    case SetViewport::kId:
    {
        auto [x, y, w, h] = Read<SetViewport>(queue);
        d.SetViewport(RectInt{ x, y, w, h });
        break;
    }
    case SetScissorRect::kId:
    {
        auto [x, y, w, h] = Read<SetScissorRect>(queue);
        d.SetScissorRect(RectInt{ x, y, w, h });
        break;
    }
    case DisableScissor::kId: d.DisableScissor(); break;
    case SetShaderPropertiesCopied::kId:
    {
        const int64_t size = std::get<0>(Read<SetShaderPropertiesCopied>(queue));
        // The size is checked in 64 bits before it is narrowed. A size of 4294967297 would
        // otherwise turn into 1 and look valid.
        const void* image = size > 0 && size <= int64_t(UINT32_MAX) ? ReadBytes(queue, uint32_t(size)) : nullptr;
        // A view of the ring: it is applied before the next read moves on.
        ShaderPropertySheet sheet;
        if (image && sheet.ReadFlatView(image, size_t(size)))
            d.SetShaderPropertiesCopied(sheet);
        break;
    }
    case SetShadersMainThread::kId:
    {
        // The record is packed by hand: six 8-byte program pointers fill bytes 0 to 47, the sheet
        // size follows at 48 to 55, and byte 56 tells whether there is a sheet.
        const auto record = std::get<0>(Read<SetShadersMainThread>(queue));
        GpuProgram* programs[6];
        std::memcpy(programs, record.data(), sizeof(programs));
        int64_t size = 0;
        std::memcpy(&size, record.data() + 48, sizeof(size));
        const bool hasSheet = record[56] != 0;
        const void* image = size > 0 && size <= int64_t(UINT32_MAX) ? ReadBytes(queue, uint32_t(size)) : nullptr;
        ShaderPropertySheet sheet;
        // A sheet that was sent but cannot be read drops the whole command, so no programs are set
        // with missing values. A sheet of size 0 is valid and is passed on empty; with no sheet at
        // all the device gets null.
        if (hasSheet && size > 0 && !(image && sheet.ReadFlatView(image, size_t(size))))
            break;
        d.SetShadersMainThread(programs, hasSheet ? &sheet : nullptr);
        break;
    }
    case SetTextures::kId:
    {
        auto [stage, count] = Read<SetTextures>(queue);
        // An out-of-range count becomes 0 instead of being clamped: 65 does not bind the first 64.
        const uint32_t n = count > 0 && count <= kMaxTextureBindings ? uint32_t(count) : 0;
        auto* bindings = static_cast<const GfxTextureBinding*>(ReadBytes(queue, n * uint32_t(sizeof(GfxTextureBinding))));
        if (bindings)
            d.SetTextures(stage, int(n), bindings);
        break;
    }
    case SetTextureParams::kId:
    {
        auto [tex, dim, filter, wrap, aniso, bias] = Read<SetTextureParams>(queue);
        d.SetTextureParams(tex, dim, filter, wrap, aniso, bias);
        release = true;
        break;
    }
    case AddBatchingStat::kId: d.AddBatchingStat(); break;
    case ReleaseThreadSharedObject::kId: d.ReleaseThreadSharedObject(As<ThreadSharedObject>(std::get<0>(Read<ReleaseThreadSharedObject>(queue)))); break;
    case ReleaseSharedTextureData::kId: d.ReleaseSharedTextureData(As<ThreadSharedObject>(std::get<0>(Read<ReleaseSharedTextureData>(queue)))); break;
    case ReleaseSharedObjectDefault::kId: d.ReleaseSharedObjectDefault(As<ThreadSharedObject>(std::get<0>(Read<ReleaseSharedObjectDefault>(queue)))); break;
    case SetRenderTargetsImpl::kId:
    {
        RenderTargetSetup setup;
        // Works on a copy, as the client records in it are replaced by real surfaces. The loop
        // goes through the whole color array whatever the color count, so unused entries have to
        // be null or valid records.
        auto bytes = std::get<0>(Read<SetRenderTargetsImpl>(queue));
        std::memcpy(&setup, bytes.data(), sizeof(setup));
        for (RenderSurfaceBase*& color : setup.color)
            color = Surface(color);
        setup.depth = Surface(setup.depth);
        d.SetRenderTargetsImpl(setup);
        release = true;
        break;
    }
    case UploadTexture2D::kId:
    {
        auto [tex, dim, size, w, h, format, mips, flags, colorSpace] = Read<UploadTexture2D>(queue);
        // Bit 0 of the flags says that the data came as a pointer instead of as bytes. The cube,
        // 3D and buffer uploads use the same bit.
        const void* data = ReadUploadData(queue, size_t(size), (flags & 1) != 0);
        d.UploadTexture2D(tex, dim, static_cast<const uint8_t*>(data), size_t(size), w, h, format, mips, flags, colorSpace);
        ReleaseUploadData();
        release = true;
        break;
    }
    case UploadTextureSubData2D::kId:
    {
        auto [tex, size, mip, x, y, w, h, format, colorSpace] = Read<UploadTextureSubData2D>(queue);
        // There is no pointer form for a partial update, so the data was copied into the stream by
        // the client.
        const void* data = ReadUploadData(queue, size_t(size), false);
        d.UploadTextureSubData2D(tex, static_cast<const uint8_t*>(data), size_t(size), mip, x, y, w, h, format, colorSpace);
        ReleaseUploadData();
        release = true;
        break;
    }
    case UploadTextureCube::kId:
    {
        auto [tex, size, faceSize, edge, format, mips, flags, colorSpace] = Read<UploadTextureCube>(queue);
        const void* data = ReadUploadData(queue, size_t(size), (flags & 1) != 0);
        d.UploadTextureCube(tex, static_cast<const uint8_t*>(data), size_t(size), faceSize, edge, format, mips, flags, colorSpace);
        ReleaseUploadData();
        release = true;
        break;
    }
    case UploadTexture3D::kId:
    {
        auto [tex, size, w, h, depth, format, mips, flags] = Read<UploadTexture3D>(queue);
        const void* data = ReadUploadData(queue, size_t(size), (flags & 1) != 0);
        d.UploadTexture3D(tex, static_cast<const uint8_t*>(data), size_t(size), w, h, depth, format, mips, flags);
        ReleaseUploadData();
        release = true;
        break;
    }
    case DeleteTexture::kId: d.DeleteTexture(std::get<0>(Read<DeleteTexture>(queue))); release = true; break;
    case CopyTexture::kId:
    {
        auto [source, destination] = Read<CopyTexture>(queue);
        d.CopyTexture(source, destination);
        release = true;
        break;
    }
    case BeginFrame::kId: d.BeginFrame(); break;
    case EndFrame::kId: d.EndFrame(); break;
    case PresentFrame::kId:
    {
        auto [signal, argument, number] = Read<PresentFrame>(queue);
        (void)argument;
        (void)number;
        d.PresentFrame();
        // The lock covers just the copy, not the present, so a thread asking for statistics is not
        // held up by a slow present. The copy comes before the signal, so whoever waits for the
        // present finds this frame's numbers.
        m_StatsMutex.Lock();
        m_Stats.CopyClientFieldsFrom(d.GetFrameStats());
        m_StatsMutex.Unlock();
        if (signal)
            presentDone.Signal();
        break;
    }
    case FlushCommands::kId: d.FlushCommands(); break;
    // The signal comes after the device call, so the waiting client continues only when the real
    // device has finished.
    case FinishCommands::kId: d.FinishCommands(); callDone.Signal(); break;
    case InsertCPUFence::kId:
    {
        // Unsigned, and 0 is never used again once counting has begun.
        uint32_t next = m_FenceCounter.load(std::memory_order_relaxed) + 1;
        if (next == 0)
            next = 1;
        // Stored before the signal, so a waiter that wakes up and checks the counter finds the new
        // value.
        m_FenceCounter.store(next, std::memory_order_release);
        fenceSignal.Signal();
        break;
    }
    case ImmediateVertex::kId:
    {
        auto [x, y, z] = Read<ImmediateVertex>(queue);
        d.ImmediateVertex(x, y, z);
        release = true;
        break;
    }
    case ImmediateNormal::kId:
    {
        auto [x, y, z] = Read<ImmediateNormal>(queue);
        d.ImmediateNormal(x, y, z);
        release = true;
        break;
    }
    case ImmediateColor::kId:
    {
        auto [r, g, b, a] = Read<ImmediateColor>(queue);
        d.ImmediateColor(r, g, b, a);
        release = true;
        break;
    }
    case ImmediateTexCoordAll::kId:
    {
        auto [x, y, z] = Read<ImmediateTexCoordAll>(queue);
        d.ImmediateTexCoordAll(x, y, z);
        release = true;
        break;
    }
    case ImmediateTexCoord::kId:
    {
        auto [unit, x, y, z] = Read<ImmediateTexCoord>(queue);
        d.ImmediateTexCoord(unit, x, y, z);
        release = true;
        break;
    }
    case ImmediateBegin::kId:
    {
        auto [mode, mask] = Read<ImmediateBegin>(queue);
        d.ImmediateBegin(mode, mask);
        break;
    }
    case ImmediateEnd::kId: d.ImmediateEnd(); release = true; break;
    case CaptureScreenshot::kId:
    {
        // Both out and result are addresses in the caller's memory. The caller has to stay blocked
        // until callDone, as the worker writes through them until then.
        auto [x, y, w, h, out, result] = Read<CaptureScreenshot>(queue);
        *As<bool>(result) = d.CaptureScreenshot(x, y, w, h, As<uint8_t>(out));
        callDone.Signal();
        break;
    }
    case ReadbackImage::kId:
    {
        auto [x, y, w, h, format, out, result] = Read<ReadbackImage>(queue);
        *As<bool>(result) = d.ReadbackImage(x, y, w, h, format, As<uint8_t>(out));
        callDone.Signal();
        break;
    }
    case ResetFrameStats::kId: d.ResetFrameStats(); break;
    case BeginFrameStats::kId: d.BeginFrameStats(); break;
    case EndFrameStats::kId: d.EndFrameStats(); break;
    case SaveStats::kId: d.SaveStats(); break;
    case RestoreStats::kId: d.RestoreStats(); break;
    case SynchronizeStats::kId:
        d.SynchronizeStats();
        m_StatsMutex.Lock();
        m_Stats.CopyClientFieldsFrom(d.GetFrameStats());
        m_StatsMutex.Unlock();
        break;
    case SetGlobalDepthBias::kId:
    {
        auto [bias, slope] = Read<SetGlobalDepthBias>(queue);
        d.SetGlobalDepthBias(bias, slope);
        release = true;
        break;
    }
    case SetWireframe::kId: d.SetWireframe(std::get<0>(Read<SetWireframe>(queue)) != 0); break;
    case Quit::kId:
        // Nobody is left waiting on a program.
        DrainProgramRequests(d);
        // Ends Run after this command; anything queued behind it is not read.
        m_QuitRequested = true;
        d.ReleaseThreadOwnership();
        queue.ReadReleaseData();
        // Signaled last, after the device and the queue space are given up, because the client may
        // go on at once. The thread still returns through RunCommand and Run after this, so the
        // worker object must live until the thread is joined.
        callDone.Signal();
        break;
    case CreateBuffer::kId:
    {
        auto [p, hasData, flags] = Read<CreateBuffer>(queue);
        ThreadedBuffer* buffer = As<ThreadedBuffer>(p);
        // The size comes from the record's description, not from the command, so the two sides
        // agree only if the client leaves the description alone after sending.
        const void* data = hasData ? ReadUploadData(queue, buffer->desc.size, (flags & 1) != 0) : nullptr;
        buffer->real = d.CreateBuffer(buffer->desc, data);
        release = true;
        break;
    }
    case CreateGPUSkinPoseBuffer::kId:
        As<ThreadedBuffer>(std::get<0>(Read<CreateGPUSkinPoseBuffer>(queue)))->real = d.CreateGPUSkinPoseBuffer();
        break;
    case DeleteGPUSkinPoseBuffer::kId:
    {
        ThreadedBuffer* pose = As<ThreadedBuffer>(std::get<0>(Read<DeleteGPUSkinPoseBuffer>(queue)));
        if (pose->real)
            d.DeleteGPUSkinPoseBuffer(pose->real);
        // The worker frees the record, because earlier commands in the stream may still have
        // needed it. The client must not use it once the delete is sent.
        delete pose;
        break;
    }
    case UpdateSkinPoseBuffer::kId:
    {
        auto [pose, unused, count] = Read<UpdateSkinPoseBuffer>(queue);
        (void)unused;
        // One matrix is 64 bytes, so 100 bones make 6400 bytes. A zero or negative count reads no
        // data.
        const size_t size = count > 0 ? size_t(count) * sizeof(Matrix4x4f) : 0;
        const void* bones = ReadUploadData(queue, size, false);
        if (bones && size <= UINT32_MAX)
            d.UpdateSkinPoseBuffer(RealBuffer(pose), static_cast<const Matrix4x4f*>(bones), count);
        release = true;
        break;
    }
    case SkinOnGPU::kId:
    {
        auto [unused, destination] = Read<SkinOnGPU>(queue);
        (void)unused;
        GPUSkinningInfo info{};
        // Copied out before the handles are replaced. Writing real buffers into the stream would
        // damage a recorded list, which is played from the same bytes again.
        if (const void* p = ReadBytes(queue, uint32_t(sizeof(info))))
            std::memcpy(&info, p, sizeof(info));
        info.vertices = RealBuffer(info.vertices);
        info.skin = RealBuffer(info.skin);
        info.pose = RealBuffer(info.pose);
        if (GfxBuffer* real = RealBuffer(destination))
            d.SkinOnGPU(info, real);
        break;
    }
    case DeleteBuffer::kId:
    {
        ThreadedBuffer* buffer = As<ThreadedBuffer>(std::get<0>(Read<DeleteBuffer>(queue)));
        if (buffer->real)
            d.DeleteBuffer(buffer->real);
        // The client never touches the record after sending its delete.
        delete buffer;
        release = true;
        break;
    }
    case UpdateBuffer::kId:
    {
        auto [p, flags, hasData, size] = Read<UpdateBuffer>(queue);
        // Without data the device gets a null pointer along with the full size, and the stream
        // holds no bytes to read.
        const void* data = hasData ? ReadUploadData(queue, size_t(size), (flags & 1) != 0) : nullptr;
        d.UpdateBuffer(RealBuffer(p), data, size_t(size));
        release = true;
        break;
    }
    case EndBufferWrite::kId:
    {
        auto [p, offset, written] = Read<EndBufferWrite>(queue);
        // The client wrote into a staging block, and the real begin, copy and end all happen here.
        // The data is read first, so it leaves the stream even if the device gives no memory to
        // write to. Offset 256 with 64 bytes written fills bytes 256 to 319.
        const void* data = ReadUploadData(queue, size_t(written), false);
        GfxBuffer* real = RealBuffer(p);
        if (void* target = d.BeginBufferWrite(real, size_t(offset), size_t(written)))
            std::memcpy(target, data, size_t(written));
        d.EndBufferWrite(real, size_t(written));
        release = true;
        break;
    }
    case DrawBuffers::kId:
    {
        auto [index, streamCount, rangeCount, declaration, channels] = Read<DrawBuffers>(queue);
        // Fixed tables: a count outside them is refused, its records consumed.
        const bool fits = streamCount >= 0 && streamCount <= kMaxVertexStreams && rangeCount >= 0 && rangeCount <= kMaxDrawRanges;
        VertexStreamSource streams[kMaxVertexStreams] = {};
        const uint32_t streamBytes = fits ? uint32_t(streamCount) * uint32_t(sizeof(VertexStreamSource)) : 0;
        // Aligned to 8 because the records hold pointers.
        const void* streamData = streamBytes ? queue.GetReadPointer(streamBytes, 8) : nullptr;
        const void* ranges = fits ? ReadBytes(queue, uint32_t(rangeCount) * uint32_t(sizeof(DrawBuffersRange))) : nullptr;
        // A part the stream could not hold was refused on both sides.
        if (fits && (streamData || streamBytes == 0) && (ranges || rangeCount == 0))
        {
            // Copied to the local table because the next loop puts real buffers in place of the
            // client's records, and the stream may belong to a list that is played again.
            if (streamData)
                std::memcpy(streams, streamData, streamBytes);
            for (int i = 0; i < streamCount; ++i)
                streams[i].buffer = RealBuffer(streams[i].buffer);
            // The real declaration is looked up on first use and kept in the client's one, which
            // has to happen on this thread, as it owns the real device.
            auto* threadedDecl = As<ThreadedVertexDeclaration>(declaration);
            d.DrawBuffers(RealBuffer(index), streams, streamCount, static_cast<const DrawBuffersRange*>(ranges), rangeCount,
                threadedDecl ? threadedDecl->Resolve(d) : nullptr, channels);
        }
        release = true;
        break;
    }
    case DynamicChunkData::kId:
    {
        auto [stride, vertices, indices, mode, chunkBytes] = Read<DynamicChunkData>(queue);
        DynamicVBOChunkHandle clientChunk;
        std::memcpy(&clientChunk, chunkBytes.data(), sizeof(clientChunk));
        // Sizes as the client streamed them; a lost device reads and drops them.
        const uint32_t vertexBytes = uint32_t(stride) * uint32_t(vertices);
        const uint32_t indexBytes = uint32_t(indices) * 2;
        DynamicVBOChunkHandle real;
        const bool mapped = d.IsValidState() && stride > 0 && vertices > 0 && indices >= 0 &&
            d.GetDynamicVBO().MapChunk(uint32_t(stride), uint32_t(vertices), uint32_t(indices), mode, real);
        // Reads straight into the mapped chunk, without going through the scratch. With no chunk
        // mapped the target is null and the bytes are only consumed, which keeps the stream in
        // step.
        queue.ReadStreamingData(mapped ? real.vertexPtr : nullptr, vertexBytes, 4, kStreamStep);
        if (indices != 0)
            queue.ReadStreamingData(mapped ? real.indexPtr : nullptr, indexBytes, 4, kStreamStep);
        if (mapped)
        {
            d.GetDynamicVBO().UnmapChunk(real, uint32_t(vertices), uint32_t(indices));
            // Stored under the client's chunk id, the link by which DynamicChunkDraw finds the
            // real chunk. A chunk that failed to map gets no entry here.
            m_RealChunks.Put(clientChunk.id, real);
        }
        release = true;
        break;
    }
    case DynamicChunkDraw::kId:
    {
        auto [channelsA, channelsB, declaration, chunkBytes, rangeCount] = Read<DynamicChunkDraw>(queue);
        DynamicVBOChunkHandle clientChunk;
        std::memcpy(&clientChunk, chunkBytes.data(), sizeof(clientChunk));
        const bool fits = rangeCount >= 0 && rangeCount <= kMaxDrawRanges;
        // The ranges are read before it is known whether the chunk exists, so a skipped draw still
        // leaves the stream at the next command.
        const void* ranges = fits ? ReadBytes(queue, uint32_t(rangeCount) * uint32_t(sizeof(DrawBuffersRange))) : nullptr;
        const DynamicVBOChunkHandle* real = m_RealChunks.Find(clientChunk.id);
        if (fits && (ranges || rangeCount == 0) && real && d.IsValidState())
        {
            auto* threadedDecl = As<ThreadedVertexDeclaration>(declaration);
            d.GetDynamicVBO().DrawChunk(*real, channelsA, channelsB, threadedDecl ? threadedDecl->Resolve(d) : nullptr,
                static_cast<const DrawBuffersRange*>(ranges), rangeCount);
        }
        release = true;
        break;
    }
    case AdvanceDynamicVBOFrame::kId:
        d.AdvanceDynamicVBOFrame(std::get<0>(Read<AdvanceDynamicVBOFrame>(queue)));
        // Chunks of the frames before are never drawn again.
        m_RealChunks.Clear();
        release = true;
        break;
    case SetShaderPropertiesShared::kId:
    {
        ShaderPropertySheet* sheet = As<ShaderPropertySheet>(std::get<0>(Read<SetShaderPropertiesShared>(queue)));
        if (sheet)
        {
            d.SetShaderPropertiesShared(*sheet);
            // The command carries a reference to the shared sheet, which keeps it alive in the
            // queue. It is dropped once the device has applied the sheet.
            sheet->Release();
        }
        break;
    }
    // Wakes a worker that was already waiting for an id when the request was queued. If the check
    // at the top has served the request by now, the queue is simply empty.
    case CreateGpuProgram::kId: DrainProgramRequests(d); release = true; break;
    case DestroyGpuProgram::kId: d.DestroyGpuProgram(As<GpuProgram>(std::get<0>(Read<DestroyGpuProgram>(queue)))); break;
    case DestroyGpuProgramParameters::kId: d.DestroyGpuProgramParameters(As<void>(std::get<0>(Read<DestroyGpuProgramParameters>(queue)))); break;
    case DrawNullGeometryIndirect::kId:
    {
        auto [topology, args, offset] = Read<DrawNullGeometryIndirect>(queue);
        d.DrawNullGeometryIndirect(topology, args, offset);
        break;
    }
    case DrawIndexedNullGeometry::kId:
    {
        auto [topology, index, count, instances, baseVertex] = Read<DrawIndexedNullGeometry>(queue);
        d.DrawIndexedNullGeometry(topology, RealBuffer(index), count, instances, baseVertex);
        break;
    }
    case CreateComputeBuffer::kId:
    {
        auto [id, count, stride, flags] = Read<CreateComputeBuffer>(queue);
        d.CreateComputeBuffer(id, size_t(count), size_t(stride), flags);
        break;
    }
    case DestroyComputeBuffer::kId: d.DestroyComputeBuffer(std::get<0>(Read<DestroyComputeBuffer>(queue))); break;
    case SetComputeBufferData::kId:
    {
        auto [id, size, offset] = Read<SetComputeBufferData>(queue);
        // Goes directly to the streamed form and has no inline one, unlike ReadUploadData.
        const void* data = ReadStreamedData(queue, size_t(uint32_t(size)));
        d.SetComputeBufferData(id, data, size_t(uint32_t(size)), size_t(offset));
        release = true;
        break;
    }
    case CreateComputeConstantBuffers::kId:
    case DestroyComputeConstantBuffers::kId:
    {
        const bool create = id == CreateComputeConstantBuffers::kId;
        const int32_t count = std::get<0>(create ? Read<CreateComputeConstantBuffers>(queue) : Read<DestroyComputeConstantBuffers>(queue));
        const uint32_t n = count > 0 && count <= kMaxComputeEntries ? uint32_t(count) : 0;
        uint32_t sizes[kMaxComputeEntries] = {}, ids[kMaxComputeEntries] = {};
        // The create command holds two arrays, sizes first and then ids; the destroy command holds
        // only ids. For two buffers that is four words against two.
        if (create)
            ReadWords(queue, sizes, n);
        ReadWords(queue, ids, n);
        if (create)
            d.CreateComputeConstantBuffers(int(n), sizes, ids);
        else
            d.DestroyComputeConstantBuffers(int(n), ids);
        break;
    }
    case UpdateComputeConstantBuffers::kId:
    {
        auto [count, size] = Read<UpdateComputeConstantBuffers>(queue);
        const uint32_t n = count > 0 && count <= kMaxComputeEntries ? uint32_t(count) : 0;
        uint32_t ids[kMaxComputeEntries] = {};
        ReadWords(queue, ids, n);
        // The ids come before the data in the stream, so this order is fixed. A size of 0 or less
        // passes null to the device.
        const void* data = ReadStreamedData(queue, size_t(uint32_t(size)));
        d.UpdateComputeConstantBuffers(int(n), ids, size > 0 ? data : nullptr);
        release = true;
        break;
    }
    case GetComputeBufferData::kId:
    {
        auto [id, size, offset, destination] = Read<GetComputeBufferData>(queue);
        // Writes directly into the caller's memory, which must remain valid until the signal
        // below.
        d.GetComputeBufferData(id, As<void>(destination), size_t(size), size_t(offset));
        callDone.Signal();
        break;
    }
    case SetComputeBufferCounterValue::kId:
    {
        auto [id, value] = Read<SetComputeBufferCounterValue>(queue);
        d.SetComputeBufferCounterValue(id, value);
        break;
    }
    case CopyComputeBufferCount::kId:
    {
        auto [source, destination, offset] = Read<CopyComputeBufferCount>(queue);
        d.CopyComputeBufferCount(source, destination, offset);
        break;
    }
    case SetRandomWriteTargetTexture::kId:
    {
        auto [index, texture] = Read<SetRandomWriteTargetTexture>(queue);
        d.SetRandomWriteTargetTexture(index, texture);
        break;
    }
    case SetRandomWriteTargetBuffer::kId:
    {
        auto [index, buffer] = Read<SetRandomWriteTargetBuffer>(queue);
        d.SetRandomWriteTargetBuffer(index, buffer);
        break;
    }
    case ClearRandomWriteTargets::kId: d.ClearRandomWriteTargets(); break;
    case CreateComputeProgram::kId:
    {
        auto [p, size] = Read<CreateComputeProgram>(queue);
        const void* code = ReadStreamedData(queue, size_t(uint32_t(size)));
        // The code lies in the scratch block and is overwritten by the next streamed read, so the
        // device has to take what it needs during this call.
        As<ComputeProgramHandle>(p)->real = d.CreateComputeProgram(static_cast<const uint8_t*>(code), size_t(uint32_t(size)));
        release = true;
        break;
    }
    case DestroyComputeProgram::kId:
    {
        auto* handle = As<ComputeProgramHandle>(std::get<0>(Read<DestroyComputeProgram>(queue)));
        if (handle->real)
            d.DestroyComputeProgram(handle->real);
        // The client never touches the handle after sending its destroy.
        delete handle;
        break;
    }
    case PrepareComputeResources::kId:
        d.PrepareComputeResources(RealComputeProgram(std::get<0>(Read<PrepareComputeResources>(queue))));
        callDone.Signal();
        break;
    case SetComputeProgram::kId: d.SetComputeProgram(RealComputeProgram(std::get<0>(Read<SetComputeProgram>(queue)))); break;
    case DispatchComputeProgram::kId:
    {
        auto [p, x, y, z] = Read<DispatchComputeProgram>(queue);
        d.DispatchComputeProgram(RealComputeProgram(p), x, y, z);
        break;
    }
    case DispatchComputeProgramIndirect::kId:
    {
        auto [p, args, offset] = Read<DispatchComputeProgramIndirect>(queue);
        d.DispatchComputeProgramIndirect(RealComputeProgram(p), args, offset);
        break;
    }
    // Only switches the current queue, so the list's first command runs on the next pass. The
    // release flag stays unset; PopDisplayList gives back the space of this call.
    case CallDisplayList::kId: PushDisplayList(queue); break;
    case EndDisplayList::kId: PopDisplayList(); break;
    // The names are from the client's side: when it releases the device, the worker takes it, and
    // the reverse in the next case. Signaling after the change keeps both threads from holding the
    // device at once.
    case ReleaseThreadOwnership::kId:
        // The client is handing the device back.
        d.AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwner();
        callDone.Signal();
        break;
    case AcquireThreadOwnership::kId:
        d.ReleaseThreadOwnership();
        callDone.Signal();
        break;
    case InsertPluginEvent::kId: d.InsertPluginEvent(std::get<0>(Read<InsertPluginEvent>(queue))); break;
    case DrawNullGeometry::kId:
    {
        auto [topology, vertices, instances] = Read<DrawNullGeometry>(queue);
        d.DrawNullGeometry(topology, vertices, instances);
        break;
    }
    case SetStereoActiveEye::kId: d.SetStereoActiveEye(std::get<0>(Read<SetStereoActiveEye>(queue))); break;
    // The payload is not used, but it has to be read to get past it.
    case DiscardDepthStencil::kId: Read<DiscardDepthStencil>(queue); d.DiscardDepthStencil(); break;
    case SetCachedIntState::kId: d.SetCachedIntState(std::get<0>(Read<SetCachedIntState>(queue))); break;
    case NotifyOptionalModule::kId:
    {
        auto [a, b] = Read<NotifyOptionalModule>(queue);
        d.NotifyOptionalModule(a, b);
        break;
    }
    case AsyncResourceUpload::kId:
    {
        auto [timeSlice, bufferSize, stopTexture] = Read<AsyncResourceUpload>(queue);
        d.AsyncResourceUpload(timeSlice, bufferSize, stopTexture);
        break;
    }
    case SyncAsyncResourceUpload::kId:
    {
        auto [texture, command, noted, bufferSize] = Read<SyncAsyncResourceUpload>(queue);
        d.SyncAsyncResourceUpload(uint32_t(texture), const_cast<void*>(command), uint32_t(noted), bufferSize);
        callDone.Signal();
        break;
    }
    case SetTextureName::kId:
    {
        auto [tex, length] = Read<SetTextureName>(queue);
        const char* name = static_cast<const char*>(ReadBytes(queue, uint32_t(length)));
        // The length counts the closing zero, so a three-letter name is sent as 4 bytes with a
        // zero at index 3. A name without it is ignored, since the device would read on past its
        // end.
        if (name && length > 0 && name[length - 1] == 0)
            d.SetTextureName(tex, name);
        break;
    }
    case SetBufferName::kId:
    {
        auto [p, length] = Read<SetBufferName>(queue);
        const char* name = static_cast<const char*>(ReadBytes(queue, uint32_t(length)));
        if (name && length > 0 && name[length - 1] == 0)
            d.SetBufferName(RealBuffer(p), name);
        break;
    }
    case AllocRenderSurface::kId:
    {
        auto [surface, color] = Read<AllocRenderSurface>(queue);
        if (surface)
            As<ClientRenderSurface>(surface)->real = d.AllocRenderSurface(color != 0);
        break;
    }
    case DeallocRenderSurface::kId:
    {
        ClientRenderSurface* surface = As<ClientRenderSurface>(std::get<0>(Read<DeallocRenderSurface>(queue)));
        if (surface && surface->real)
            d.DeallocRenderSurface(surface->real);
        // Frees the client's record on this side, after the commands queued earlier have used it.
        // Deleting null does nothing, so a null surface needs no extra check.
        delete surface;
        break;
    }
    case CopyRenderSurfaceDesc::kId:
    {
        auto [destination, source] = Read<CopyRenderSurfaceDesc>(queue);
        // Both sides need a real surface; if either is missing, the copy is skipped.
        if (Surface(destination) && Surface(source))
            d.CopyRenderSurfaceDesc(Surface(destination), Surface(source));
        break;
    }
    case CreateColorRenderSurfacePlatform::kId:
    case CreateDepthRenderSurfacePlatform::kId:
    {
        // Both carry the same payload.
        auto [surface, format] = Read<CreateColorRenderSurfacePlatform>(queue);
        RenderSurfaceBase* real = DescribedSurface(queue, surface);
        const bool made = real &&
            (id == CreateColorRenderSurfacePlatform::kId ? d.CreateColorRenderSurfacePlatform(real, format)
                                                         : d.CreateDepthRenderSurfacePlatform(real, format));
        // The client does not wait for an answer, so failure is noted on the real surface, not on
        // the client's record. A later command that carries a description overwrites these flags.
        if (real && !made)
            real->flags |= kSurfaceCreateFailed;
        break;
    }
    case AliasRenderSurfacePlatform::kId:
    {
        auto [surface, oldID] = Read<AliasRenderSurfacePlatform>(queue);
        if (RenderSurfaceBase* real = DescribedSurface(queue, surface))
            d.AliasRenderSurfacePlatform(real, oldID);
        break;
    }
    case DestroyRenderSurfacePlatform::kId:
        if (RenderSurfaceBase* real = Surface(std::get<0>(Read<DestroyRenderSurfacePlatform>(queue))))
            d.DestroyRenderSurfacePlatform(real);
        break;
    case DiscardContents::kId:
        if (RenderSurfaceBase* real = Surface(std::get<0>(Read<DiscardContents>(queue))))
            d.DiscardContents(real);
        break;
    case ResolveColorSurface::kId:
    {
        auto [source, destination] = Read<ResolveColorSurface>(queue);
        // Either side may be null here and is passed on that way, unlike the cases that skip the
        // call when there is no real surface.
        d.ResolveColorSurface(Surface(source), Surface(destination));
        break;
    }
    case ResolveDepthIntoTexture::kId:
    {
        auto [color, depth] = Read<ResolveDepthIntoTexture>(queue);
        d.ResolveDepthIntoTexture(Surface(color), Surface(depth));
        break;
    }
    case GenerateMips::kId:
        if (RenderSurfaceBase* real = Surface(std::get<0>(Read<GenerateMips>(queue))))
            d.GenerateMips(real);
        break;
    case GrabIntoRenderTexture::kId:
    {
        auto [color, depth, x, y, width, height] = Read<GrabIntoRenderTexture>(queue);
        d.GrabIntoRenderTexture(Surface(color), Surface(depth), x, y, width, height);
        release = true;
        break;
    }
    default:
        ReportUnhandledCommand(m_LastCommand, id, queue);
        break;
    }
    // Only now is the device done with pointers into the stream. Releasing earlier would let the
    // writer overwrite data still being read.
    if (release)
        queue.ReadReleaseData();
    // Kept just for the message about an unhandled command.
    m_LastCommand = id;
}
