/*
 * Turns graphics calls into commands: where a command's gate is open the call is written to the
 * current stream for the worker, otherwise it goes to the real device. Callers hold client records
 * (buffers, surfaces, states, compute handles) whose real pointer is set at once on the direct
 * path and by the worker on the sent one, so direct calls must unwrap them. The current stream is
 * the live queue or, during a recording, a growable one that becomes a display list. Direct
 * borrows the device from the worker for calls that cannot be sent. Payloads must be written in
 * the order the reader takes them.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"

using namespace gfxcmd;

namespace
{
// Given to the worker when it is built. On this side a second recording inside the first is
// refused outright.
const int kMaxDisplayListDepth = 4;

// Makes a map key from the raw bytes of a description. Two descriptions match only when every byte
// does, padding included, so padding has to be set the same way each time or equal states get
// separate records.
template<class T>
std::array<uint8_t, sizeof(T)> KeyOf(const T& value)
{
    std::array<uint8_t, sizeof(T)> key;
    std::memcpy(key.data(), &value, sizeof(T));
    return key;
}

// Packs a matrix into the 64-byte record of the payload, 16 floats of 4 bytes, so that it crosses
// by value.
std::array<uint8_t, 64> MatrixBytes(const Matrix4x4f& m)
{
    std::array<uint8_t, 64> bytes;
    std::memcpy(bytes.data(), &m, 64);
    return bytes;
}

// Unwraps a client buffer and passes null through. This is for the direct path only: with commands
// still queued, the worker may not have filled in the real pointer yet.
GfxBuffer* RealOf(GfxBuffer* buffer)
{
    return buffer ? static_cast<ThreadedBuffer*>(buffer)->real : nullptr;
}

} // namespace

// Context 0 owns the live queue and context 1 the recording stream, which starts empty and grows.
// The worker is built on the live stream, so the streams must exist first. No thread runs until
// AttachRealDevice starts it.
GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags, uint32_t queueSize)
    : m_CreationFlags(flags), m_IsThreaded(threaded), m_IsSerializing(threaded), m_WriterThread(pthread_self())
{
    m_ActiveCubeFace = -1;
    m_Contexts[0].stream = threaded ? new ThreadedStreamBuffer(ThreadedStreamBuffer::kModeThreaded, queueSize)
                                    : new ThreadedStreamBuffer();
    m_Contexts[1].stream = new ThreadedStreamBuffer(ThreadedStreamBuffer::kModeGrowable, 0);
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    // One colour slot counts as in use from the start, so asking for the active surface at index 0
    // reads the slot instead of failing the range check.
    m_Targets.colorCount = 1;
    m_Worker.reset(new GfxDeviceWorker(kMaxDisplayListDepth, m_Contexts[0].stream));
}

GfxDeviceClient::~GfxDeviceClient()
{
    // Objects of the base may still send their deletes; the quit comes last.
    RunDeferred();
    ReleaseDeviceObjects();
    if (m_Real && m_IsThreaded)
    {
        // Leaves any open recording, so that the quit goes into the queue the worker reads. In the
        // recording stream it would not arrive.
        m_RecordingDepth = 0;
        m_CurrentStream = m_Contexts[0].stream;
        Send<Quit>();
    }
    // The worker was built on the live stream, so it has to go before the streams are destroyed.
    m_Worker.reset();
    for (RecordingContext& context : m_Contexts)
    {
        context.stream->Destroy();
        delete context.stream;
    }
    m_CurrentStream = nullptr;
    m_CurrentContext = nullptr;
}

// Gives the client its real device after construction and copies what this side answers by itself:
// the renderer, the frame limit and the back-buffer descriptions.
void GfxDeviceClient::AttachRealDevice(GfxDevice* real)
{
    m_Real = real;
    m_Renderer = real->GetRenderer();
    m_MaxFramesInFlight = real->GetMaxFramesInFlight();
    // The back buffer's records stand for the real device's own.
    RenderSurfaceBase* reals[2] = { real->GetBackBufferColorSurface(), real->GetBackBufferDepthSurface() };
    for (int i = 0; i < 2; ++i)
    {
        ClientRenderSurface& record = m_BackBufferRecords[i];
        // Only the base part is assigned, so the record's own real pointer is not touched here and
        // is set separately.
        if (reals[i])
            static_cast<RenderSurfaceBase&>(record) = *reals[i];
        record.real = reals[i];
    }
    // The client's back-buffer pointer is null exactly when the device has no such surface, so
    // callers can test it as they would the real one.
    m_BackBufferColor = reals[0] ? &m_BackBufferRecords[0] : nullptr;
    m_BackBufferDepth = reals[1] ? &m_BackBufferRecords[1] : nullptr;
    // The order matters: the worker needs the device before its thread starts, and this thread has
    // to let go of the device before another can take it.
    m_Worker->SetDevice(real);
    if (m_IsThreaded)
    {
        real->ReleaseThreadOwnership();
        m_Worker->StartThread();
    }
}

// Publishes what has been written, then blocks until the worker signals. Without publishing first
// the worker might not see the command being waited for, and both sides would stand still.
void GfxDeviceClient::SubmitAndWait()
{
    m_CurrentStream->WriteSubmitData();
    m_Worker->callDone.WaitForSignal();
}

// Runs a call on the real device from this thread, taking the device from the worker around it
// unless there is no worker or this thread already holds it. The call has finished on return,
// which lets callers capture locals by reference. A list cannot hold such a call, so an open
// recording is invalidated first.
void GfxDeviceClient::Direct(const std::function<void(GfxDevice&)>& call)
{
    if (m_RecordingDepth > 0)
        InvalidateRecording();
    if (!m_IsThreaded || m_OwnershipDepth > 0)
    {
        call(*m_Real);
        return;
    }
    AcquireThreadOwnership();
    call(*m_Real);
    ReleaseThreadOwnership();
}

// True means the call was queued because this is not the writer thread, and the caller must return
// without doing the work. On the writer thread the older deferred calls run first and the result
// is false, so the caller goes on itself and stays behind them in order.
bool GfxDeviceClient::DeferToWriter(std::function<void()> call)
{
    if (OnWriterThread())
    {
        RunDeferred();
        return false;
    }
    std::lock_guard<std::mutex> lock(m_DeferredMutex);
    m_Deferred.push_back(std::move(call));
    return true;
}

void GfxDeviceClient::RunDeferred()
{
    // The queue is swapped out under the lock and run after the lock is dropped. A deferred
    // release comes back through DeferToWriter, which calls this method again and locks the same
    // mutex; holding it here would deadlock.
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(m_DeferredMutex);
        calls.swap(m_Deferred);
    }
    for (auto& call : calls)
        call();
}

namespace
{
// The stream carries 32-bit byte counts: more would arrive cut short.
bool SendableSize(size_t size, const char* what)
{
    // One byte past the limit, 4294967296, would become 0 when cast to 32 bits.
    if (size <= UINT32_MAX)
        return true;
    LogFormat(kLogModeError, __LINE__, "%s: %zu bytes are more than the command stream carries", what, size);
    return false;
}
} // namespace

// Sends the bytes behind a command whose fixed part is already written. By pointer only the
// address crosses, so the memory must stay valid until the worker has read it. Otherwise the bytes
// are copied: streamed with a step of kStreamStep (4096) on the live queue, or written in one run
// into a recording.
void GfxDeviceClient::WriteBufferData(const void* data, size_t size, bool byPointer)
{
    ThreadedStreamBuffer& s = *m_CurrentStream;
    if (byPointer)
    {
        WriteField<Ptr>(s, data);
        Submit();
    }
    else if (size != 0 && m_RecordingDepth == 0)
        s.WriteStreamingData(data, uint32_t(size), 4, kStreamStep);
    else
    {
        // This branch also takes size 0, where WriteBytes adds nothing and only the publishing is
        // left.
        Submit();
        WriteBytes(s, data, uint32_t(size));
        Submit();
    }
}

// ---- State ----

#define VR_SEND_OR_CALL(Cmd, call, ...)        \
    do                                         \
    {                                          \
        if (GateOpen(Cmd::kGate))              \
            Send<Cmd>(__VA_ARGS__);            \
        else                                   \
            m_Real->call;                      \
    } while (0)

// Commands without a payload are spelled out like this one, as the macro expects at least one
// value after the call.
void GfxDeviceClient::InvalidateState()
{
    if (GateOpen(S)) Send<gfxcmd::InvalidateState>(); else m_Real->InvalidateState();
}

void GfxDeviceClient::SetMaxFramesInFlight(int frames)
{
    // The client's copy changes at once, while the real device follows when the worker reaches the
    // command.
    m_MaxFramesInFlight = frames;
    VR_SEND_OR_CALL(gfxcmd::SetMaxFramesInFlight, SetMaxFramesInFlight(frames), frames);
}

void GfxDeviceClient::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    // The colour is split into four values, because a pointer to the caller's array might be stale
    // by the time the worker runs the clear.
    VR_SEND_OR_CALL(gfxcmd::Clear, Clear(flags, color, depth, stencil), flags, color[0], color[1], color[2], color[3], depth, stencil);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool flag)
{
    // An unchanged flag sends nothing. The base copy is updated before the command goes out, so
    // the next call compares against the new value.
    if (GetInvertProjection() == flag)
        return;
    GfxDevice::SetInvertProjectionMatrix(flag);
    VR_SEND_OR_CALL(gfxcmd::SetInvertProjectionMatrix, SetInvertProjectionMatrix(flag), int32_t(flag));
}

void GfxDeviceClient::BlendBarrier() { if (GateOpen(S)) Send<gfxcmd::BlendBarrier>(); else m_Real->BlendBarrier(); }

// Returns the one client record for a description, making it on first sight. The map owns the
// record and entries are not erased, so its address stays good both in the stream and as the state
// handed to callers. On the sent path the real pointer is still null on return; on the direct path
// it is already set.
template<class Record, class Cmd, class Desc>
Record* GfxDeviceClient::FindOrCreateState(std::map<std::array<uint8_t, sizeof(Desc)>, std::unique_ptr<Record>>& cache, const Desc& desc)
{
    auto key = KeyOf(desc);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.get();
    Record* record = new Record{ desc, nullptr };
    cache.emplace(key, std::unique_ptr<Record>(record));
    if (GateOpen(Cmd::kGate))
        Send<Cmd>(static_cast<const void*>(record));
    else
        Direct([&](GfxDevice& d) {
            // The description type picks the create call at compile time. Whatever is not one of
            // the first three is taken for a raster state.
            if constexpr (std::is_same_v<Desc, GfxBlendState>) record->real = d.CreateBlendState(desc);
            else if constexpr (std::is_same_v<Desc, GfxDepthState>) record->real = d.CreateDepthState(desc);
            else if constexpr (std::is_same_v<Desc, GfxStencilState>) record->real = d.CreateStencilState(desc);
            else record->real = d.CreateRasterState(desc);
        });
    return record;
}

// What the caller gets is the client record under the opaque device type, not a state of the real
// device. Only the setters here, which cast it back, may take it.
DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return reinterpret_cast<DeviceBlendState*>(FindOrCreateState<ClientBlendState, gfxcmd::CreateBlendState>(m_BlendStates, state));
}
DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(FindOrCreateState<ClientDepthState, gfxcmd::CreateDepthState>(m_DepthStates, state));
}
DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(FindOrCreateState<ClientStencilState, gfxcmd::CreateStencilState>(m_StencilStates, state));
}
DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(FindOrCreateState<ClientRasterState, gfxcmd::CreateRasterState>(m_RasterStates, state));
}

// The record's address is sent, not its real pointer, which may still be empty on this side.
// Commands run in order, so the create written earlier has filled it in by the time this one is
// handled. A null state is passed on as null.
void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    auto* record = reinterpret_cast<const ClientBlendState*>(state);
    VR_SEND_OR_CALL(gfxcmd::SetBlendState, SetBlendState(record ? record->real : nullptr), static_cast<const void*>(record));
}
void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    auto* record = reinterpret_cast<const ClientRasterState*>(state);
    VR_SEND_OR_CALL(gfxcmd::SetRasterState, SetRasterState(record ? record->real : nullptr), static_cast<const void*>(record));
}
void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    auto* record = reinterpret_cast<const ClientDepthState*>(state);
    VR_SEND_OR_CALL(gfxcmd::SetDepthState, SetDepthState(record ? record->real : nullptr), static_cast<const void*>(record));
}
void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    auto* record = reinterpret_cast<const ClientStencilState*>(state);
    VR_SEND_OR_CALL(gfxcmd::SetStencilState, SetStencilState(record ? record->real : nullptr, stencilRef),
        static_cast<const void*>(record), int32_t(stencilRef));
}

// Nothing is sent. The value stays on this side and in the current context, from where
// EndDisplayListRecording copies it into the finished list.
void GfxDeviceClient::SetRecordedFlag(int flag)
{
    m_RecordedFlag = flag;
    m_CurrentContext->recordedFlagValue = flag;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    VR_SEND_OR_CALL(gfxcmd::SetSRGBWrite, SetSRGBWrite(enable), int32_t(enable));
}
void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    VR_SEND_OR_CALL(gfxcmd::SetUserBackfaceMode, SetUserBackfaceMode(enable), int32_t(enable));
}
void GfxDeviceClient::SetForceCullMode(int mode)
{
    m_ForcedCullMode = mode;
    VR_SEND_OR_CALL(gfxcmd::SetForceCullMode, SetForceCullMode(mode), int32_t(mode));
}
void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    VR_SEND_OR_CALL(gfxcmd::SetWireframe, SetWireframe(wire), int32_t(wire));
}
// The base call updates this side, and the command carries a copy of the matrix, so the caller may
// change its own at once.
void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    VR_SEND_OR_CALL(gfxcmd::SetWorldMatrix, SetWorldMatrix(matrix), MatrixBytes(matrix));
}
void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    VR_SEND_OR_CALL(gfxcmd::SetViewMatrix, SetViewMatrix(matrix), MatrixBytes(matrix));
}
void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    VR_SEND_OR_CALL(gfxcmd::SetProjectionMatrix, SetProjectionMatrix(matrix), MatrixBytes(matrix));
}
void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    // Runs on both sides. The command keeps its place behind the matrix commands already written,
    // so the worker combines the same matrices as this side.
    GfxDevice::UpdateViewProjectionMatrix();
    if (GateOpen(S)) Send<gfxcmd::UpdateViewProjectionMatrix>(); else m_Real->UpdateViewProjectionMatrix();
}
void GfxDeviceClient::SetBackfaceMode(bool backface)
{
    VR_SEND_OR_CALL(gfxcmd::SetBackfaceMode, SetBackfaceMode(backface), uint8_t(backface));
}
void GfxDeviceClient::SetViewport(const RectInt& r)
{
    m_Viewport = r;
    VR_SEND_OR_CALL(gfxcmd::SetViewport, SetViewport(r), r.x, r.y, r.width, r.height);
}
// Setting a rectangle also switches the scissor on in the client's copy. DisableScissor clears
// that state but leaves the last rectangle in place.
void GfxDeviceClient::SetScissorRect(const RectInt& r)
{
    m_ScissorRect = r;
    m_ScissorState = 1;
    VR_SEND_OR_CALL(gfxcmd::SetScissorRect, SetScissorRect(r), r.x, r.y, r.width, r.height);
}
void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    if (GateOpen(S)) Send<gfxcmd::DisableScissor>(); else m_Real->DisableScissor();
}

void GfxDeviceClient::SetTextures(int stage, int count, const GfxTextureBinding* bindings)
{
    // Checked before anything is written: once the count is in the stream, the reader takes that
    // many bindings from the bytes behind it.
    if (count < 0 || count > kMaxTextureBindings)
    {
        LogFormat(kLogModeError, __LINE__, "SetTextures: %d bindings exceed the limit of %d", count, int(kMaxTextureBindings));
        return;
    }
    if (!GateOpen(S))
    {
        m_Real->SetTextures(stage, count, bindings);
        return;
    }
    // The array follows the fixed part as raw bytes. With a count of 0 WriteBytes adds nothing,
    // and ReadBytes on the other side takes nothing either.
    gfxcmd::Write<gfxcmd::SetTextures>(*m_CurrentStream, int32_t(stage), int32_t(count));
    WriteBytes(*m_CurrentStream, bindings, uint32_t(count) * uint32_t(sizeof(GfxTextureBinding)));
}

void GfxDeviceClient::SetTextureParams(uint32_t textureID, int dimension, int filter, int wrap, int anisoLevel, float mipBias)
{
    VR_SEND_OR_CALL(gfxcmd::SetTextureParams, SetTextureParams(textureID, dimension, filter, wrap, anisoLevel, mipBias),
        textureID, int32_t(dimension), int32_t(filter), int32_t(wrap), int32_t(anisoLevel), mipBias);
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    SendSheet(sheet);
}

// Returns where the flat image starts, in bytes from the beginning of the stream's buffer, or -1
// when the sheet was applied directly or got no room. Only the recording of patches needs the
// offset.
int64_t GfxDeviceClient::SendSheet(const ShaderPropertySheet& sheet)
{
    // The sheet crosses as its flat image; one too big to share the ring
    // with other commands is applied with the device in hand.
    const size_t size = sheet.GetFlatSize();
    // On the live queue a sheet may take up to a quarter of the ring: with a ring of 0x800000
    // bytes, a sheet of 2097152 bytes is sent and one byte more goes direct. A growable stream has
    // no such limit.
    const bool fits = m_CurrentStream->GetMode() == ThreadedStreamBuffer::kModeGrowable || size <= m_CurrentStream->GetBufferSize() / 4;
    if (!GateOpen(gfxcmd::SetShaderPropertiesCopied::kGate) || !fits)
    {
        Direct([&](GfxDevice& d) { d.SetShaderPropertiesCopied(sheet); });
        return -1;
    }
    gfxcmd::Write<gfxcmd::SetShaderPropertiesCopied>(*m_CurrentStream, int64_t(size));
    void* image = m_CurrentStream->GetWritePointer(uint32_t(size), 4);
    if (!image)
        return -1;
    sheet.WriteFlat(image);
    // An offset keeps its meaning when a growable stream is enlarged, which a pointer into the old
    // memory might not.
    return static_cast<const uint8_t*>(image) - static_cast<const uint8_t*>(m_CurrentStream->GetBuffer());
}

void GfxDeviceClient::SetShaderPropertiesFromSheets(const ShaderPropertySheet* material, const ShaderPropertySheet* globals)
{
    if (globals)
    {
        const int64_t image = SendSheet(*globals);
        // Only globals sent into a recording are noted. Each patch pairs a place in the stream
        // with a property name, and the finished list takes them over in EndDisplayListRecording.
        if (image >= 0 && m_RecordingDepth > 0)
        {
            // Where each value lies in the flat image: after the six ranges
            // and the name and descriptor of every property.
            const int n = globals->GetPropertyCount();
            // The six ranges take 24 bytes and each property 8 more. For an image at 100 with 3
            // properties the values start at 100 + 24 + 24 = 148, and a value with offset 16 lies
            // at 164.
            const uint64_t values = uint64_t(image) + 24 + 8 * uint64_t(n);
            // The index runs on from one kind to the next and is not reset. The end of one range
            // is the start of the following one, so a kind without properties adds no step.
            for (int kind = kSheetFloat, i = 0; kind <= kSheetBuffer; ++kind)
                for (; i < globals->GetRange(kind + 1); ++i)
                {
                    const uint64_t at = values + globals->GetValueOffset(i);
                    // Patch offsets are 32 bits wide, so a value further out gets no patch. The
                    // array size is held between 1 and 65535 to fit its 16 bits, and a size of 0
                    // counts as 1.
                    if (at <= UINT32_MAX)
                        m_CurrentContext->patches.push_back({ uint32_t(at), globals->GetName(i), uint8_t(kind),
                            uint16_t(std::clamp(globals->GetArraySize(i), 1, 0xFFFF)) });
                }
        }
    }
    // The material goes second, so the worker applies it after the globals.
    if (material)
        SendSheet(*material);
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& sheet)
{
    // A recording would hand the worker the same reference on every play.
    if (sheet.GetPropertyCount() == 0 || m_RecordingDepth > 0 || !GateOpen(S))
    {
        // The copy path also serves an empty sheet and a closed gate; in neither case is a
        // reference taken.
        GfxDeviceClient::SetShaderPropertiesCopied(sheet);
        return;
    }
    // The worker drops this reference once it has applied the sheet.
    const_cast<ShaderPropertySheet&>(sheet).AddRef();
    // Only the pointer crosses. The added reference keeps the sheet alive but does not freeze it,
    // so its contents must not change until the worker has applied it.
    Send<gfxcmd::SetShaderPropertiesShared>(static_cast<const void*>(&sheet));
}

// Creates a program and waits for it. With no worker, on the worker thread itself, or while the
// writer holds the device, the real device is called at once: in the last two cases the worker
// could not serve the request, and the wait would not end.
GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const char* source, GpuProgramCreationRequest& request)
{
    if (!m_IsThreaded || m_Worker->IsWorkerThread() || (OnWriterThread() && m_OwnershipDepth > 0))
        return m_Real->CreateGpuProgram(programType, source, request);
    GfxDeviceWorker::ProgramRequest pending;
    pending.programType = programType;
    if (source)
        pending.source.assign(source, source + std::strlen(source));
    // The terminator is added in every case, so a missing source arrives as an empty string and
    // the worker can read the buffer as C text.
    pending.source.push_back(0);
    pending.argument = &request;
    // The request, with the pointer to the caller's argument, lives in this stack frame, and the
    // worker puts its result there. The frame must not be left before done is signalled.
    m_Worker->EnqueueProgramRequest(pending);
    // The command only wakes the worker, which makes every queued program
    // before its next command anyway; it goes into the live queue, never into
    // a recording, and only from the writer.
    auto wake = [this] {
        ThreadedStreamBuffer& queue = *m_Contexts[0].stream;
        gfxcmd::Write<gfxcmd::CreateGpuProgram>(queue);
        queue.WriteSubmitData();
    };
    // Off the writer thread the wake-up is only queued until the writer drains its deferred calls.
    // The request is already with the worker, which may serve it sooner if other commands arrive.
    if (!DeferToWriter(wake))
        wake();
    pending.done.WaitForSignal();
    return pending.result;
}

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const programs[6], const ShaderPropertySheet* sheet)
{
    // Noted in the current context, so IsShaderActive can answer without the worker and a finished
    // recording can carry the same flags.
    for (int i = 0; i < 6; ++i)
        m_CurrentContext->stageActive[i] = programs[i] != nullptr;
    m_CurrentContext->shadersSet = true;
    // The programs go by pointer (they are the worker's own), the parameter
    // block as the sheet's flat image; a sheet too big to share the ring is
    // applied with the device in hand.
    const size_t size = sheet ? sheet->GetFlatSize() : 0;
    const bool fits = m_CurrentStream->GetMode() == ThreadedStreamBuffer::kModeGrowable || size <= m_CurrentStream->GetBufferSize() / 4;
    if (!GateOpen(gfxcmd::SetShadersMainThread::kGate) || !fits)
    {
        Direct([&](GfxDevice& d) { d.SetShadersMainThread(programs, sheet); });
        return;
    }
    // The record starts zeroed. Six pointers of 8 bytes fill bytes 0 to 47, the flat size takes 48
    // to 55, and byte 56 tells whether a sheet was given, so a missing sheet differs from an empty
    // one.
    gfxcmd::Rec96::type record{};
    std::memcpy(record.data(), programs, 6 * sizeof(GpuProgram*));
    const int64_t flatSize = int64_t(size);
    std::memcpy(record.data() + 48, &flatSize, sizeof(flatSize));
    record[56] = sheet ? 1 : 0;
    gfxcmd::Write<gfxcmd::SetShadersMainThread>(*m_CurrentStream, record);
    if (size > 0)
        if (void* image = m_CurrentStream->GetWritePointer(uint32_t(size), 4))
            sheet->WriteFlat(image);
}

// Reads the current context. During a recording the answer is about the recording, which starts
// with a copy of the flags in force before it. A stage outside 0 to 5 is reported as inactive.
bool GfxDeviceClient::IsShaderActive(int stage) const
{
    return stage >= 0 && stage < 6 && m_CurrentContext->stageActive[stage] != 0;
}

void GfxDeviceClient::SetStageActive(const uint8_t active[6])
{
    std::copy(active, active + 6, m_CurrentContext->stageActive);
}

void GfxDeviceClient::DestroyGpuProgramParameters(void* holder)
{
    // A destroy in a list would run again on every play, so the recording is given up.
    InvalidateRecording();
    VR_SEND_OR_CALL(gfxcmd::DestroyGpuProgramParameters, DestroyGpuProgramParameters(holder), static_cast<const void*>(holder));
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // Off the writer thread the same call is queued and comes back here later on the writer, where
    // DeferToWriter returns false and the work goes on. The caller must let go of the program
    // either way, though it may live a little longer.
    if (!program || DeferToWriter([this, program] { DestroyGpuProgram(program); }))
        return;
    if (m_IsThreaded)
        InvalidateRecording();
    VR_SEND_OR_CALL(gfxcmd::DestroyGpuProgram, DestroyGpuProgram(program), static_cast<const void*>(program));
}

// ---- Buffers ----

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc, const void* data)
{
    // The client object is returned at once. On the sent path its real pointer stays null until
    // the worker has run the command, so it is good for naming the buffer in further commands and
    // nothing more.
    ThreadedBuffer* buffer = new ThreadedBuffer();
    buffer->desc = desc;
    if (GateOpen(S))
    {
        // Data too large to stream is dropped with a message, and the buffer is still created
        // without contents. This comes before the flag byte is worked out, so the reader is told
        // that no bytes follow.
        if (data && !SendableSize(desc.size, "CreateBuffer"))
            data = nullptr;
        gfxcmd::Write<gfxcmd::CreateBuffer>(*m_CurrentStream, static_cast<const void*>(buffer), uint8_t(data != nullptr), 0u);
        if (data)
            WriteBufferData(data, desc.size, false);
        Submit();
    }
    else
        buffer->real = m_Real->CreateBuffer(desc, data);
    return buffer;
}

GfxBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    ThreadedBuffer* pose = new ThreadedBuffer();
    if (GateOpen(T))
        Send<gfxcmd::CreateGPUSkinPoseBuffer>(static_cast<const void*>(pose));
    else
        pose->real = m_Real->CreateGPUSkinPoseBuffer();
    return pose;
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GfxBuffer* buffer)
{
    if (!buffer)
        return;
    // The client object is not deleted on the sent path, because this command and earlier ones in
    // the queue still name it. On the direct path both halves go at once.
    if (GateOpen(T))
    {
        Send<gfxcmd::DeleteGPUSkinPoseBuffer>(static_cast<const void*>(buffer));
        return;
    }
    if (GfxBuffer* real = RealOf(buffer))
        m_Real->DeleteGPUSkinPoseBuffer(real);
    delete static_cast<ThreadedBuffer*>(buffer);
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GfxBuffer* buffer, const Matrix4x4f* bones, int boneCount)
{
    if (!buffer || !bones || boneCount <= 0)
        return;
    if (!GateOpen(T))
    {
        m_Real->UpdateSkinPoseBuffer(RealOf(buffer), bones, boneCount);
        return;
    }
    // Checked before the command is written, since the bone count commits the reader to that many
    // matrices of 64 bytes: 50 bones are followed by 3200 bytes.
    if (!SendableSize(size_t(boneCount) * sizeof(Matrix4x4f), "UpdateSkinPoseBuffer"))
        return;
    gfxcmd::Write<gfxcmd::UpdateSkinPoseBuffer>(*m_CurrentStream, static_cast<const void*>(buffer), nullptr, int32_t(boneCount));
    WriteBufferData(bones, size_t(boneCount) * sizeof(Matrix4x4f), false);
    Submit();
}

void GfxDeviceClient::SkinOnGPU(const GPUSkinningInfo& skin, GfxBuffer* destination)
{
    if (!destination)
        return;
    if (!GateOpen(T))
    {
        // The description names client buffers, so a copy gets the real ones and the caller's own
        // stays as it was.
        GPUSkinningInfo real = skin;
        real.vertices = RealOf(skin.vertices);
        real.skin = RealOf(skin.skin);
        real.pose = RealOf(skin.pose);
        m_Real->SkinOnGPU(real, RealOf(destination));
        return;
    }
    gfxcmd::Write<gfxcmd::SkinOnGPU>(*m_CurrentStream, nullptr, static_cast<const void*>(destination));
    // Sent with the client pointers still inside, as the real buffers may not be known on this
    // side yet.
    WriteBytes(*m_CurrentStream, &skin, uint32_t(sizeof(skin)));
    Submit();
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size)
{
    if (!buffer)
        return;
    if (!GateOpen(S))
    {
        m_Real->UpdateBuffer(RealOf(buffer), data, size);
        return;
    }
    // Null data is allowed: the size still crosses, with a flag of 0 and no bytes behind it. The
    // limit matters only when there are bytes to carry, as the size field itself has 64 bits.
    if (data && !SendableSize(size, "UpdateBuffer"))
        return;
    gfxcmd::Write<gfxcmd::UpdateBuffer>(*m_CurrentStream, static_cast<const void*>(buffer), 0u, int32_t(data != nullptr), int64_t(size));
    if (data)
        WriteBufferData(data, size, false);
    Submit();
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (!buffer)
        return nullptr;
    if (!GateOpen(S))
        return m_Real->BeginBufferWrite(RealOf(buffer), offset, size);
    // The caller writes into client memory instead of a mapped buffer, and the offset waits beside
    // it for EndBufferWrite. A second begin on the same buffer reuses the entry and replaces the
    // offset. The pointer is good until the next begin, end or delete of that buffer.
    auto& staging = m_BufferWrites[buffer];
    staging.first = offset;
    staging.second.resize(size);
    return staging.second.data();
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (!buffer)
        return;
    auto it = m_BufferWrites.find(buffer);
    // No staging entry means the write was begun on the direct path, so it ends there too,
    // whatever the gate says by now.
    if (it == m_BufferWrites.end())
    {
        m_Real->EndBufferWrite(RealOf(buffer), bytesWritten);
        return;
    }
    // The count is cut to the staged size: a caller that asked for 256 bytes and reports 300 sends
    // 256. With 0 nothing is sent, but the staging memory is still dropped below.
    const size_t written = std::min(bytesWritten, it->second.second.size());
    if (written != 0 && SendableSize(written, "EndBufferWrite"))
    {
        gfxcmd::Write<gfxcmd::EndBufferWrite>(*m_CurrentStream, static_cast<const void*>(buffer), int64_t(it->second.first), int64_t(written));
        WriteBufferData(it->second.second.data(), written, false);
        Submit();
    }
    m_BufferWrites.erase(it);
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (!buffer)
        return;
    // An unfinished write goes first. A later buffer might be allocated at the same address and
    // would otherwise find this entry as its own.
    m_BufferWrites.erase(buffer);
    if (GateOpen(S))
    {
        Send<gfxcmd::DeleteBuffer>(static_cast<const void*>(buffer));
        return;
    }
    if (RealOf(buffer))
        m_Real->DeleteBuffer(RealOf(buffer));
    delete static_cast<ThreadedBuffer*>(buffer);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    // Equal layouts share one declaration, owned by the map. No command is sent for it; a direct
    // draw asks it for its real counterpart when it needs one.
    auto key = KeyOf(layout);
    auto it = m_Declarations.find(key);
    if (it == m_Declarations.end())
        it = m_Declarations.emplace(key, std::make_unique<ThreadedVertexDeclaration>(layout)).first;
    return it->second.get();
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    // Cast to unsigned, a negative count becomes huge, so one comparison covers both ends: -1
    // turns into 4294967295 and is refused.
    if (uint32_t(streamCount) > uint32_t(kMaxVertexStreams) || uint32_t(rangeCount) > uint32_t(kMaxDrawRanges))
    {
        LogFormat(kLogModeError, __LINE__, "DrawBuffers: %d streams or %d ranges exceed the limits", streamCount, rangeCount);
        return;
    }
    if (!GateOpen(T))
    {
        DrawBuffersDirect(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
        return;
    }
    // Stream sources hold a buffer pointer and are aligned to 8, ranges only to 4. A part of size
    // 0 takes no room and its pointer stays null, which the copies below test for.
    Parts<2> parts{ { uint32_t(streamCount) * uint32_t(sizeof(VertexStreamSource)), uint32_t(rangeCount) * uint32_t(sizeof(DrawBuffersRange)) },
        { 8, 4 }, {} };
    if (gfxcmd::WriteWithParts<gfxcmd::DrawBuffers>(*m_CurrentStream, parts, static_cast<const void*>(indexBuffer), int32_t(streamCount),
            int32_t(rangeCount), static_cast<const void*>(declaration), channelMask))
    {
        // Element by element: the counts are small, and a copy call would cost more.
        if (char* p = parts.at[0])
            for (int i = 0; i < streamCount; ++i)
                std::memcpy(p + size_t(i) * sizeof(VertexStreamSource), &streams[i], sizeof(VertexStreamSource));
        if (char* p = parts.at[1])
            for (int i = 0; i < rangeCount; ++i)
                std::memcpy(p + size_t(i) * sizeof(DrawBuffersRange), &ranges[i], sizeof(DrawBuffersRange));
    }
    // Comes after the copies because it publishes the bytes; sooner, the worker could read arrays
    // not yet filled.
    Submit();
}

// Apart from the recording path, which it would otherwise burden with its
// table of real streams.
void GfxDeviceClient::DrawBuffersDirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    auto* threadedDecl = static_cast<ThreadedVertexDeclaration*>(declaration);
    // The array has a fixed size and the count is not checked again here, so this must be reached
    // only through the limits in DrawBuffers.
    VertexStreamSource real[kMaxVertexStreams] = {};
    for (int i = 0; i < streamCount; ++i)
        real[i] = VertexStreamSource{ RealOf(streams[i].buffer), streams[i].stride };
    m_Real->DrawBuffers(RealOf(indexBuffer), real, streamCount, ranges, rangeCount,
        threadedDecl ? threadedDecl->Resolve(*m_Real) : nullptr, channelMask);
}

void GfxDeviceClient::AddBatchingStat()
{
    GfxDevice::AddBatchingStat();
    if (GateOpen(T)) Send<gfxcmd::AddBatchingStat>(); else m_Real->AddBatchingStat();
}

// Makes a release function that other threads may call. Off the writer thread it queues itself and
// returns, and the second run, on the writer, sends the command or calls the device. The object
// must therefore stay valid after the first call returns, and the caller gives up its claim to it.
#define VR_RELEASE_OBJECT(Name)                                                      \
    void GfxDeviceClient::Name(ThreadSharedObject* object)                           \
    {                                                                                \
        if (!object)                                                                 \
            return;                                                                  \
        if (DeferToWriter([this, object] { Name(object); }))                         \
            return;                                                                  \
        VR_SEND_OR_CALL(gfxcmd::Name, Name(object), static_cast<const void*>(object)); \
    }
VR_RELEASE_OBJECT(ReleaseThreadSharedObject)
VR_RELEASE_OBJECT(ReleaseSharedTextureData)
VR_RELEASE_OBJECT(ReleaseSharedObjectDefault)
#undef VR_RELEASE_OBJECT

// ---- Surfaces: client records, the real surfaces made by the worker ----

namespace
{
// The client's description of a surface, given to its real surface before
// the real device works on it.
void CopyDescription(RenderSurfaceBase* surface)
{
    // Assigned through the base type, so only the shared description is replaced and whatever the
    // real surface's own type adds is left alone.
    if (RenderSurfaceBase* real = RealSurface(surface))
        *real = static_cast<const RenderSurfaceBase&>(*surface);
}
} // namespace

void GfxDeviceClient::SendDescription(const RenderSurfaceBase& surface)
{
    // A copy, not the record: the main thread may change its record while
    // the worker is still behind.
    WriteBytes(*m_CurrentStream, &surface, uint32_t(sizeof(RenderSurfaceBase)));
    Submit();
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    ClientRenderSurface* surface = new ClientRenderSurface();
    surface->samples = 1;
    surface->isColor = color;
    surface->real = nullptr;
    // A list would make a new surface on every play.
    InvalidateRecording();
    if (GateOpen(S))
        Send<gfxcmd::AllocRenderSurface>(static_cast<const void*>(surface), uint8_t(color));
    else
        surface->real = m_Real->AllocRenderSurface(color);
    // The caller may describe and use the record straight away: commands that name it are handled
    // after the one that makes its real surface.
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (!surface)
        return;
    InvalidateRecording();
    if (GateOpen(S))
    {
        // The worker frees the record once it has let go of the real surface.
        Send<gfxcmd::DeallocRenderSurface>(static_cast<const void*>(surface));
        Submit();
        return;
    }
    // A record whose real surface was not made is still freed below.
    if (RenderSurfaceBase* real = RealSurface(surface))
        m_Real->DeallocRenderSurface(real);
    delete static_cast<ClientRenderSurface*>(surface);
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const
{
    *destination = *source;
    // The method is const in the interface, but sending changes the stream, hence the cast. This
    // side's copy is already made, so readers here see the new description before the worker does.
    GfxDeviceClient& self = const_cast<GfxDeviceClient&>(*this);
    self.InvalidateRecording();
    if (self.GateOpen(S))
        self.Send<gfxcmd::CopyRenderSurfaceDesc>(static_cast<const void*>(destination), static_cast<const void*>(source));
    else if (RealSurface(destination) && RealSurface(const_cast<RenderSurfaceBase*>(source)))
        m_Real->CopyRenderSurfaceDesc(RealSurface(destination), RealSurface(const_cast<RenderSurfaceBase*>(source)));
}

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    InvalidateRecording();
    if (GateOpen(S))
    {
        Send<gfxcmd::CreateColorRenderSurfacePlatform>(static_cast<const void*>(surface), int32_t(format));
        SendDescription(*surface);
        // On this path true means that the command was sent. The outcome on the worker does not
        // come back to the caller.
        return true;
    }
    CopyDescription(surface);
    return RealSurface(surface) && m_Real->CreateColorRenderSurfacePlatform(RealSurface(surface), format);
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    InvalidateRecording();
    if (GateOpen(S))
    {
        Send<gfxcmd::CreateDepthRenderSurfacePlatform>(static_cast<const void*>(surface), int32_t(format));
        SendDescription(*surface);
        return true;
    }
    CopyDescription(surface);
    // Here the result is the device's own, and a record without a real surface counts as a
    // failure.
    return RealSurface(surface) && m_Real->CreateDepthRenderSurfacePlatform(RealSurface(surface), format);
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, uint32_t oldTextureID)
{
    InvalidateRecording();
    if (GateOpen(S))
    {
        Send<gfxcmd::AliasRenderSurfacePlatform>(static_cast<const void*>(surface), oldTextureID);
        SendDescription(*surface);
        return;
    }
    CopyDescription(surface);
    if (RealSurface(surface))
        m_Real->AliasRenderSurfacePlatform(RealSurface(surface), oldTextureID);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    InvalidateRecording();
    // The client's idea of the bound targets must let go of the surface too, or
    // GetActiveRenderColorSurface would go on returning it.
    for (uint32_t i = 0; i < kMaxColorTargets; ++i)
        if (m_Targets.color[i] == surface)
            m_Targets.color[i] = nullptr;
    if (m_Targets.depth == surface)
        m_Targets.depth = nullptr;
    if (GateOpen(S))
        Send<gfxcmd::DestroyRenderSurfacePlatform>(static_cast<const void*>(surface));
    else if (RealSurface(surface))
        m_Real->DestroyRenderSurfacePlatform(RealSurface(surface));
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    // Descriptions from the host, not client records: given to the real
    // device's own back-buffer surfaces, then taken back into ours.
    Direct([&](GfxDevice& d) { d.SetBackBufferColorDepthSurface(color, depth); });
    for (ClientRenderSurface& record : m_BackBufferRecords)
        if (record.real)
            static_cast<RenderSurfaceBase&>(record) = *record.real;
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    VR_SEND_OR_CALL(gfxcmd::ResolveColorSurface, ResolveColorSurface(RealSurface(source), RealSurface(destination)),
        static_cast<const void*>(source), static_cast<const void*>(destination));
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    VR_SEND_OR_CALL(gfxcmd::ResolveDepthIntoTexture, ResolveDepthIntoTexture(RealSurface(color), RealSurface(depth)),
        static_cast<const void*>(color), static_cast<const void*>(depth));
}

void GfxDeviceClient::GenerateMips(RenderSurfaceBase* surface)
{
    if (surface)
        VR_SEND_OR_CALL(gfxcmd::GenerateMips, GenerateMips(RealSurface(surface)), static_cast<const void*>(surface));
}

void GfxDeviceClient::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface)
        VR_SEND_OR_CALL(gfxcmd::DiscardContents, DiscardContents(RealSurface(surface)), static_cast<const void*>(surface));
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    // Answered from the last setup given on this side, not from the device, which may still be
    // behind. Slots past the number in use give null even when they hold a pointer.
    return index >= 0 && index < int(m_Targets.colorCount) && index < kMaxColorTargets ? m_Targets.color[index] : nullptr;
}
void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    m_Targets = setup;
    if (!GateOpen(S))
    {
        // Every colour slot is translated, not only those in use, so no client record reaches the
        // real device through the copied setup.
        RenderTargetSetup real = setup;
        for (uint32_t i = 0; i < kMaxColorTargets; ++i)
            real.color[i] = RealSurface(setup.color[i]);
        real.depth = RealSurface(setup.depth);
        m_Real->SetRenderTargetsImpl(real);
        return;
    }
    // The record has a fixed size of 112 bytes. Zeroing it first gives the bytes behind the setup
    // a defined value, and the assertion stops the build if the setup outgrows it.
    std::array<uint8_t, 112> bytes{};
    static_assert(sizeof(RenderTargetSetup) <= 112, "render-target setup fits its record");
    std::memcpy(bytes.data(), &setup, sizeof(setup));
    Send<gfxcmd::SetRenderTargetsImpl>(bytes);
}

// ---- Textures ----

void GfxDeviceClient::UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
    int format, int mipCount, uint32_t flags, int colorSpace)
{
    // A list would repeat the upload on every play, so an open recording is given up.
    InvalidateRecording();
    if (!GateOpen(X))
    {
        m_Real->UploadTexture2D(textureID, dimension, data, dataSize, width, height, format, mipCount, flags, colorSpace);
        return;
    }
    // With bit 0 of the flags set the pixels cross as a pointer: the 32-bit limit does not apply,
    // and the memory has to stay valid until the worker has read it. Without the bit they are
    // copied into the stream.
    if ((flags & 1) == 0 && !SendableSize(dataSize, "UploadTexture2D"))
        return;
    gfxcmd::Write<gfxcmd::UploadTexture2D>(*m_CurrentStream, textureID, int32_t(dimension), int64_t(dataSize), int32_t(width),
        int32_t(height), int32_t(format), int32_t(mipCount), flags, int32_t(colorSpace));
    WriteBufferData(data, dataSize, (flags & 1) != 0);
}

void GfxDeviceClient::UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
    int width, int height, int format, int colorSpace)
{
    InvalidateRecording();
    if (!GateOpen(X))
    {
        m_Real->UploadTextureSubData2D(textureID, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
        return;
    }
    if (!SendableSize(dataSize, "UploadTextureSubData2D"))
        return;
    gfxcmd::Write<gfxcmd::UploadTextureSubData2D>(*m_CurrentStream, textureID, int64_t(dataSize), int32_t(mipLevel), int32_t(x),
        int32_t(y), int32_t(width), int32_t(height), int32_t(format), int32_t(colorSpace));
    // There is no form by pointer here: on the sent path the pixels are copied, so the caller may
    // reuse its memory on return.
    WriteBufferData(data, dataSize, false);
}

void GfxDeviceClient::UploadTextureCube(uint32_t textureID, const uint8_t* data, size_t dataSize, int faceDataSize, int size,
    int format, int mipCount, uint32_t flags, int colorSpace)
{
    InvalidateRecording();
    if (!GateOpen(X))
    {
        m_Real->UploadTextureCube(textureID, data, dataSize, faceDataSize, size, format, mipCount, flags, colorSpace);
        return;
    }
    // As for 2D textures, the size is limited only when the pixels themselves go into the stream;
    // an address takes 8 bytes whatever it points to.
    if ((flags & 1) == 0 && !SendableSize(dataSize, "UploadTextureCube"))
        return;
    gfxcmd::Write<gfxcmd::UploadTextureCube>(*m_CurrentStream, textureID, int64_t(dataSize), int32_t(faceDataSize), int32_t(size),
        int32_t(format), int32_t(mipCount), flags, int32_t(colorSpace));
    WriteBufferData(data, dataSize, (flags & 1) != 0);
}

void GfxDeviceClient::UploadTexture3D(uint32_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth,
    int format, int mipCount, uint32_t flags)
{
    InvalidateRecording();
    if (!GateOpen(X))
    {
        m_Real->UploadTexture3D(textureID, data, dataSize, width, height, depth, format, mipCount, flags);
        return;
    }
    if ((flags & 1) == 0 && !SendableSize(dataSize, "UploadTexture3D"))
        return;
    gfxcmd::Write<gfxcmd::UploadTexture3D>(*m_CurrentStream, textureID, int64_t(dataSize), int32_t(width), int32_t(height),
        int32_t(depth), int32_t(format), int32_t(mipCount), flags);
    // The same bit that lifted the size check must choose the pointer form here, since the reader
    // decides from the flags in the command what follows it.
    WriteBufferData(data, dataSize, (flags & 1) != 0);
}

void GfxDeviceClient::DeleteTexture(uint32_t textureID)
{
    VR_SEND_OR_CALL(gfxcmd::DeleteTexture, DeleteTexture(textureID), textureID);
}

void GfxDeviceClient::CopyTexture(uint32_t source, uint32_t destination)
{
    InvalidateRecording();
    VR_SEND_OR_CALL(gfxcmd::CopyTexture, CopyTexture(source, destination), source, destination);
}

// ---- Frames ----

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = 1;
    // Picks up calls left by other threads, so they wait no longer than the next frame even if the
    // writer makes no call that would drain them.
    RunDeferred();
    if (GateOpen(S))
    {
        // This paces the client: it does not start another frame until the worker has signalled
        // the pending present. A recording does not wait, as its commands are not being run now.
        if (m_PresentPending && m_RecordingDepth == 0)
        {
            m_Worker->presentDone.WaitForSignal();
            m_PresentPending = false;
        }
        Send<gfxcmd::BeginFrame>();
    }
    else
        m_Real->BeginFrame();
}

void GfxDeviceClient::EndFrame()
{
    // An end without an open frame is not passed on, so a second call in a row does no harm.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = 0;
    if (GateOpen(S)) Send<gfxcmd::EndFrame>(); else m_Real->EndFrame();
}

void GfxDeviceClient::PresentFrame()
{
    if (!GateOpen(S))
    {
        m_Real->PresentFrame();
        return;
    }
    // Example: two presents without a BeginFrame between them. The first finds nothing pending and
    // asks for a signal, the second does not, and the single wait in BeginFrame uses up that one
    // signal.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    // The worker signals only when no present was pending, so each signal
    // meets exactly one wait.
    Send<gfxcmd::PresentFrame>(uint8_t(!wasPending), int32_t(-1), int32_t(m_PresentCount));
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // The geometry jobs and the open frame are closed before the device is asked to recover. The
    // frame is opened again only if that worked; after a failure it stays closed.
    const bool wasInFrame = IsInsideFrame();
    EndAllGeometryJobs();
    if (wasInFrame)
        EndFrame();
    bool ok = false;
    Direct([&](GfxDevice& d) { ok = d.HandleInvalidState(); });
    if (wasInFrame && ok)
    {
        BeginFrame();
        return true;
    }
    return ok;
}

void GfxDeviceClient::FlushCommands()
{
    if (GateOpen(S)) Send<gfxcmd::FlushCommands>(); else m_Real->FlushCommands();
}

void GfxDeviceClient::FinishCommands()
{
    if (GateOpen(S) && m_RecordingDepth == 0) Send<gfxcmd::FinishCommands>(); else m_Real->FinishCommands();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_IsThreaded)
        return 0;
    // The command and the counter go in step: the worker counts the fences it meets and this side
    // works out the same number ahead of it. One command must therefore mean exactly one step
    // here.
    Send<gfxcmd::InsertCPUFence>();
    m_FenceCounter = GetNextCPUFence();
    return m_FenceCounter;
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    if (!m_IsThreaded)
        return 0;
    // Unsigned: the counter wraps past 0, which is never a fence.
    const uint32_t next = m_FenceCounter + 1;
    // After 4294967295 comes 1, as 0 is what callers get when there is no worker.
    return next == 0 ? 1 : next;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_IsThreaded)
        return;
    // The signed difference keeps the order right across the wrap. With the counter at 3, fence
    // 4294967294 gives -5 and lies in the past, while fence 5 gives 2: it has not been inserted,
    // and a wait for it might not end.
    if (int32_t(fence - m_FenceCounter) > 0)
    {
        DebugLogMessage("CPU fence is invalid or very old!", 0, "", 0, kLogModeError);
        return;
    }
    // A loop, because a signal may belong to an earlier fence and leave the counter short of this
    // one.
    while (int32_t(fence - m_Worker->GetFenceCounter()) > 0)
        m_Worker->fenceSignal.WaitForSignal();
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    // Nested calls only raise the depth; the handover happens at the outermost one. Each call
    // needs its own release.
    if (!m_IsThreaded || m_OwnershipDepth++ > 0)
        return;
    // The request goes into the live queue even during a recording. In the recording stream the
    // worker would not see it, and would keep the device.
    ThreadedStreamBuffer* saved = m_CurrentStream;
    m_CurrentStream = m_Contexts[0].stream;
    Send<gfxcmd::AcquireThreadOwnership>();
    m_CurrentStream = saved;
    // Only after the command above, since the worker has to let go of the device before this
    // thread can take it.
    m_Real->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    // With the device in hand calls can go straight to it, but an open recording still needs its
    // commands written.
    m_IsSerializing = m_RecordingDepth > 0;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    // A release without a matching acquire is ignored, and an inner one only lowers the depth.
    if (!m_IsThreaded || m_OwnershipDepth == 0 || --m_OwnershipDepth > 0)
        return;
    // The reverse of the acquire: this thread lets go first, and only then is the worker told to
    // take the device back.
    m_Real->ReleaseThreadOwnership();
    m_IsSerializing = true;
    ThreadedStreamBuffer* saved = m_CurrentStream;
    m_CurrentStream = m_Contexts[0].stream;
    Send<gfxcmd::ReleaseThreadOwnership>();
    m_CurrentStream = saved;
}

// ---- Immediate mode ----

void GfxDeviceClient::ImmediateVertex(float x, float y, float z) { VR_SEND_OR_CALL(gfxcmd::ImmediateVertex, ImmediateVertex(x, y, z), x, y, z); }
void GfxDeviceClient::ImmediateNormal(float x, float y, float z) { VR_SEND_OR_CALL(gfxcmd::ImmediateNormal, ImmediateNormal(x, y, z), x, y, z); }
void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a) { VR_SEND_OR_CALL(gfxcmd::ImmediateColor, ImmediateColor(r, g, b, a), r, g, b, a); }
void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z) { VR_SEND_OR_CALL(gfxcmd::ImmediateTexCoordAll, ImmediateTexCoordAll(x, y, z), x, y, z); }
void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    VR_SEND_OR_CALL(gfxcmd::ImmediateTexCoord, ImmediateTexCoord(unit, x, y, z), int32_t(unit), x, y, z);
}
void GfxDeviceClient::ImmediateBegin(int mode, int channelMask)
{
    VR_SEND_OR_CALL(gfxcmd::ImmediateBegin, ImmediateBegin(mode, channelMask), int32_t(mode), int32_t(channelMask));
}
void GfxDeviceClient::ImmediateEnd() { if (GateOpen(S)) Send<gfxcmd::ImmediateEnd>(); else m_Real->ImmediateEnd(); }

// ---- Read-backs: the result slot lives here until the worker signals ----

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba)
{
    bool result = false;
    // Not while recording: the command holds addresses of the caller's memory and of a local,
    // which would be gone when the list is played. Direct runs it now instead and gives the
    // recording up.
    if (GateOpen(S) && m_RecordingDepth == 0)
        Send<gfxcmd::CaptureScreenshot>(int32_t(left), int32_t(bottom), int32_t(width), int32_t(height),
            static_cast<const void*>(rgba), static_cast<const void*>(&result));
    else
        Direct([&](GfxDevice& d) { result = d.CaptureScreenshot(left, bottom, width, height, rgba); });
    return result;
}

bool GfxDeviceClient::ReadbackImage(int left, int bottom, int width, int height, int format, uint8_t* out)
{
    bool result = false;
    if (GateOpen(S) && m_RecordingDepth == 0)
        Send<gfxcmd::ReadbackImage>(int32_t(left), int32_t(bottom), int32_t(width), int32_t(height), int32_t(format),
            static_cast<const void*>(out), static_cast<const void*>(&result));
    else
        Direct([&](GfxDevice& d) { result = d.ReadbackImage(left, bottom, width, height, format, out); });
    return result;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    VR_SEND_OR_CALL(gfxcmd::GrabIntoRenderTexture, GrabIntoRenderTexture(RealSurface(color), RealSurface(depth), x, y, width, height),
        static_cast<const void*>(color), static_cast<const void*>(depth), int32_t(x), int32_t(y), int32_t(width), int32_t(height));
}

// ---- Statistics ----

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    if (GateOpen(S)) Send<gfxcmd::ResetFrameStats>(); else m_Real->ResetFrameStats();
}
void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    if (GateOpen(S))
    {
        // Starts the measure of time spent waiting on the stream afresh, so it covers this frame
        // only.
        m_CurrentStream->ResetWaitSeconds();
        Send<gfxcmd::BeginFrameStats>();
    }
    else
        m_Real->BeginFrameStats();
}
void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (GateOpen(S)) Send<gfxcmd::EndFrameStats>(); else m_Real->EndFrameStats();
}
void GfxDeviceClient::SaveStats()
{
    GfxDevice::SaveStats();
    if (GateOpen(S)) Send<gfxcmd::SaveStats>(); else m_Real->SaveStats();
}
void GfxDeviceClient::RestoreStats()
{
    GfxDevice::RestoreStats();
    if (GateOpen(S)) Send<gfxcmd::RestoreStats>(); else m_Real->RestoreStats();
}
void GfxDeviceClient::SynchronizeStats()
{
    if (m_IsThreaded)
    {
        // Takes the snapshot the worker has already made and then asks for the next, so the
        // figures read here date from before this request. The request goes to the live queue even
        // during a recording, where it would otherwise wait for a play of the list.
        m_Worker->CopyStatsSnapshot(m_FrameStats);
        ThreadedStreamBuffer* saved = m_CurrentStream;
        m_CurrentStream = m_Contexts[0].stream;
        Send<gfxcmd::SynchronizeStats>();
        m_CurrentStream = saved;
    }
    else
        m_FrameStats.CopyClientFieldsFrom(m_Real->GetFrameStats());
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    VR_SEND_OR_CALL(gfxcmd::SetGlobalDepthBias, SetGlobalDepthBias(bias, slopeBias), bias, slopeBias);
}

// ---- Names and small operations ----

void GfxDeviceClient::SetTextureName(uint32_t textureID, const char* name)
{
    InvalidateRecording();
    if (!name)
        return;
    if (!GateOpen(S))
    {
        m_Real->SetTextureName(textureID, name);
        return;
    }
    // The terminating zero is counted, so the reader finds a complete C string. A name of 4
    // letters has length 5 and takes 8 bytes in the stream, rounded up to whole units of 4.
    const uint32_t length = uint32_t(std::strlen(name)) + 1;
    gfxcmd::Write<gfxcmd::SetTextureName>(*m_CurrentStream, textureID, int32_t(length));
    WriteBytes(*m_CurrentStream, name, length);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    InvalidateRecording();
    if (!name || !buffer)
        return;
    if (!GateOpen(S))
    {
        m_Real->SetBufferName(RealOf(buffer), name);
        return;
    }
    const uint32_t length = uint32_t(std::strlen(name)) + 1;
    gfxcmd::Write<gfxcmd::SetBufferName>(*m_CurrentStream, static_cast<const void*>(buffer), int32_t(length));
    WriteBytes(*m_CurrentStream, name, length);
}

void GfxDeviceClient::WakeRenderThread() { m_CurrentStream->SendWriteSignal(); }
void GfxDeviceClient::InsertPluginEvent(int eventId) { VR_SEND_OR_CALL(gfxcmd::InsertPluginEvent, InsertPluginEvent(eventId), int32_t(eventId)); }
void GfxDeviceClient::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    VR_SEND_OR_CALL(gfxcmd::DrawNullGeometry, DrawNullGeometry(topology, vertexCount, instanceCount), int32_t(topology),
        int32_t(vertexCount), int32_t(instanceCount));
}
void GfxDeviceClient::DrawNullGeometryIndirect(int topology, uint32_t argsBufferID, uint32_t offset)
{
    VR_SEND_OR_CALL(gfxcmd::DrawNullGeometryIndirect, DrawNullGeometryIndirect(topology, argsBufferID, offset), int32_t(topology),
        argsBufferID, offset);
}
void GfxDeviceClient::DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex)
{
    VR_SEND_OR_CALL(gfxcmd::DrawIndexedNullGeometry, DrawIndexedNullGeometry(topology, RealOf(indexBuffer), indexCount, instanceCount, baseVertex),
        int32_t(topology), static_cast<const void*>(indexBuffer), int32_t(indexCount), int32_t(instanceCount), int32_t(baseVertex));
}

// ---- Compute ----

void* GfxDeviceClient::GetNativeComputeBufferPointer(uint32_t bufferID)
{
    void* p = nullptr;
    // The answer has to come from the real device, which means borrowing it from the worker. Id 0
    // gives null without that cost.
    if (bufferID != 0)
        Direct([&](GfxDevice& d) { p = d.GetNativeComputeBufferPointer(bufferID); });
    return p;
}
void GfxDeviceClient::CreateComputeBuffer(uint32_t id, size_t count, size_t stride, uint32_t flags)
{
    VR_SEND_OR_CALL(gfxcmd::CreateComputeBuffer, CreateComputeBuffer(id, count, stride, flags), id, int64_t(count), int64_t(stride), flags);
}
void GfxDeviceClient::DestroyComputeBuffer(uint32_t id)
{
    if (id != 0)
        VR_SEND_OR_CALL(gfxcmd::DestroyComputeBuffer, DestroyComputeBuffer(id), id);
}
void GfxDeviceClient::SetComputeBufferData(uint32_t id, const void* data, size_t size, size_t offset)
{
    InvalidateRecording();
    if (!GateOpen(S))
    {
        m_Real->SetComputeBufferData(id, data, size, offset);
        return;
    }
    // Null data with a size is refused before the command goes out, as the reader would look for
    // bytes that are not there.
    if (!SendableSize(size, "SetComputeBufferData") || (size != 0 && !data))
        return;
    gfxcmd::Write<gfxcmd::SetComputeBufferData>(*m_CurrentStream, id, int64_t(size), int64_t(offset));
    m_CurrentStream->WriteStreamingData(data, uint32_t(size), 4, kStreamStep);
}
void GfxDeviceClient::GetComputeBufferData(uint32_t id, void* destination, size_t size, size_t offset)
{
    // The worker fills the caller's memory, so this is not put into a list, which might be played
    // after that memory is gone.
    if (GateOpen(S) && m_RecordingDepth == 0)
        Send<gfxcmd::GetComputeBufferData>(id, int64_t(size), int64_t(offset), static_cast<const void*>(destination));
    else
        Direct([&](GfxDevice& d) { d.GetComputeBufferData(id, destination, size, offset); });
}
void GfxDeviceClient::SetComputeBufferCounterValue(uint32_t id, uint32_t value)
{
    VR_SEND_OR_CALL(gfxcmd::SetComputeBufferCounterValue, SetComputeBufferCounterValue(id, value), id, value);
}
void GfxDeviceClient::CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset)
{
    VR_SEND_OR_CALL(gfxcmd::CopyComputeBufferCount, CopyComputeBufferCount(source, destination, offset), source, destination, offset);
}
void GfxDeviceClient::SetRandomWriteTargetTexture(int index, uint32_t textureID)
{
    // Stays set until ClearRandomWriteTargets, however many targets are bound in between.
    m_RandomWriteBound = true;
    VR_SEND_OR_CALL(gfxcmd::SetRandomWriteTargetTexture, SetRandomWriteTargetTexture(index, textureID), int32_t(index), textureID);
}
void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, uint32_t bufferID)
{
    m_RandomWriteBound = true;
    VR_SEND_OR_CALL(gfxcmd::SetRandomWriteTargetBuffer, SetRandomWriteTargetBuffer(index, bufferID), int32_t(index), bufferID);
}
void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteBound = false;
    if (GateOpen(S)) Send<gfxcmd::ClearRandomWriteTargets>(); else m_Real->ClearRandomWriteTargets();
}
void* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    InvalidateRecording();
    if (!SendableSize(size, "CreateComputeProgram") || (size != 0 && !code))
        return nullptr;
    // The handle stands for the program from now on. On the sent path its real pointer is filled
    // in by the worker, so callers pass the handle around and RealComputeProgram unwraps it for
    // direct calls.
    ComputeProgramHandle* handle = new ComputeProgramHandle();
    if (!GateOpen(S))
    {
        handle->real = m_Real->CreateComputeProgram(code, size);
        return handle;
    }
    gfxcmd::Write<gfxcmd::CreateComputeProgram>(*m_CurrentStream, static_cast<const void*>(handle), int64_t(size));
    m_CurrentStream->WriteStreamingData(code, uint32_t(size), 4, kStreamStep);
    return handle;
}
void GfxDeviceClient::DestroyComputeProgram(void*& program)
{
    if (!program)
        return;
    auto* handle = static_cast<ComputeProgramHandle*>(program);
    // The caller's pointer is cleared before either path runs, so it cannot name a handle that is
    // about to be freed.
    program = nullptr;
    if (GateOpen(S))
    {
        // The worker frees the handle after the real program.
        Send<gfxcmd::DestroyComputeProgram>(static_cast<const void*>(handle));
        return;
    }
    if (handle->real)
        m_Real->DestroyComputeProgram(handle->real);
    delete handle;
}
void GfxDeviceClient::PrepareComputeResources(void* program)
{
    if (!program)
        return;
    // On the other path the handle is unwrapped inside the lambda, once the device is in hand. By
    // then the worker has handled the creation sent earlier; read sooner, the real pointer might
    // still be null.
    if (GateOpen(S) && m_RecordingDepth == 0)
        Send<gfxcmd::PrepareComputeResources>(static_cast<const void*>(program));
    else
        Direct([&](GfxDevice& d) { d.PrepareComputeResources(RealComputeProgram(program)); });
}
void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs)
{
    if (count <= 0)
        return;
    // Over the limit no buffer is made and each id comes back as 0, so the caller is not left with
    // old values in its array.
    if (count > kMaxComputeEntries)
    {
        LogFormat(kLogModeError, __LINE__, "CreateComputeConstantBuffers: %d buffers exceed the limit of %d", count, int(kMaxComputeEntries));
        std::fill(outIDs, outIDs + count, 0u);
        return;
    }
    InvalidateRecording();
    for (int i = 0; i < count; ++i)
    {
        // The ids are chosen on this side, so they can be returned before the worker makes
        // anything. A size of 0 gets id 0: sizes 64, 0 and 16 give ids for the first and third
        // only. The sizes are kept because a later update does not state them.
        outIDs[i] = sizes[i] ? CreateComputeBufferID() : 0;
        if (outIDs[i])
            m_ComputeConstantSizes[outIDs[i]] = sizes[i];
    }
    if (!GateOpen(S))
    {
        m_Real->CreateComputeConstantBuffers(count, sizes, outIDs);
        return;
    }
    // Count, sizes, then ids: the count tells the reader how long both arrays are, so it must come
    // first.
    gfxcmd::Write<gfxcmd::CreateComputeConstantBuffers>(*m_CurrentStream, int32_t(count));
    WriteBytes(*m_CurrentStream, sizes, uint32_t(count) * 4);
    WriteBytes(*m_CurrentStream, outIDs, uint32_t(count) * 4);
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, const uint32_t* ids)
{
    if (count <= 0 || count > kMaxComputeEntries)
        return;
    InvalidateRecording();
    // Forgotten at once, so an update that still names one of these ids counts no bytes for it.
    for (int i = 0; i < count; ++i)
        m_ComputeConstantSizes.erase(ids[i]);
    if (!GateOpen(S))
    {
        m_Real->DestroyComputeConstantBuffers(count, ids);
        return;
    }
    gfxcmd::Write<gfxcmd::DestroyComputeConstantBuffers>(*m_CurrentStream, int32_t(count));
    WriteBytes(*m_CurrentStream, ids, uint32_t(count) * 4);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const uint32_t* ids, const void* data)
{
    if (count <= 0 || count > kMaxComputeEntries)
        return;
    InvalidateRecording();
    if (!GateOpen(S))
    {
        m_Real->UpdateComputeConstantBuffers(count, ids, data);
        return;
    }
    // The contents of the buffers this client knows, in turn.
    uint64_t size = 0;
    // The data holds the contents back to back, so its length is the sum of the known sizes:
    // buffers of 64 and 16 bytes make 80. An unknown id adds 0, and the data must then hold
    // nothing for it. The sum has 64 bits, so it cannot wrap before the size check.
    for (int i = 0; i < count; ++i)
    {
        auto it = m_ComputeConstantSizes.find(ids[i]);
        size += it == m_ComputeConstantSizes.end() ? 0 : it->second;
    }
    // Without data the ids still cross, with a size of 0.
    if (!data)
        size = 0;
    if (!SendableSize(size_t(size), "UpdateComputeConstantBuffers"))
        return;
    gfxcmd::Write<gfxcmd::UpdateComputeConstantBuffers>(*m_CurrentStream, int32_t(count), int64_t(size));
    WriteBytes(*m_CurrentStream, ids, uint32_t(count) * 4);
    m_CurrentStream->WriteStreamingData(data, uint32_t(size), 4, kStreamStep);
}

void GfxDeviceClient::SetComputeProgram(void* program)
{
    if (program)
        VR_SEND_OR_CALL(gfxcmd::SetComputeProgram, SetComputeProgram(RealComputeProgram(program)), static_cast<const void*>(program));
}
void GfxDeviceClient::DispatchComputeProgram(void* program, int x, int y, int z)
{
    if (program)
        VR_SEND_OR_CALL(gfxcmd::DispatchComputeProgram, DispatchComputeProgram(RealComputeProgram(program), x, y, z),
            static_cast<const void*>(program), int32_t(x), int32_t(y), int32_t(z));
}
void GfxDeviceClient::DispatchComputeProgramIndirect(void* program, uint32_t argsBufferID, uint32_t offset)
{
    if (program)
        VR_SEND_OR_CALL(gfxcmd::DispatchComputeProgramIndirect, DispatchComputeProgramIndirect(RealComputeProgram(program), argsBufferID, offset),
            static_cast<const void*>(program), argsBufferID, offset);
}

void GfxDeviceClient::SetStereoActiveEye(int eye) { VR_SEND_OR_CALL(gfxcmd::SetStereoActiveEye, SetStereoActiveEye(eye), int32_t(eye)); }
void GfxDeviceClient::DiscardDepthStencil() { VR_SEND_OR_CALL(gfxcmd::DiscardDepthStencil, DiscardDepthStencil(), int32_t(0)); }
void GfxDeviceClient::SetCachedIntState(int value)
{
    // A repeated value sends nothing. This relies on the real device's value changing only through
    // this call.
    if (value == m_CachedIntState)
        return;
    m_CachedIntState = value;
    VR_SEND_OR_CALL(gfxcmd::SetCachedIntState, SetCachedIntState(value), int32_t(value));
}
void GfxDeviceClient::NotifyOptionalModule(int a, int b) { VR_SEND_OR_CALL(gfxcmd::NotifyOptionalModule, NotifyOptionalModule(a, b), int32_t(a), int32_t(b)); }
// The upload manager runs where the real device does: the pass is recorded for the render thread.
void GfxDeviceClient::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, int stopTextureID)
{
    VR_SEND_OR_CALL(gfxcmd::AsyncResourceUpload, AsyncResourceUpload(timeSliceMs, bufferSizeMB, stopTextureID), int32_t(timeSliceMs),
        int32_t(bufferSizeMB), int32_t(stopTextureID));
}
// The caller goes on with the command finished: the worker has run the wait when this returns.
void GfxDeviceClient::SyncAsyncResourceUpload(uint32_t textureID, void* command, uint32_t notedCounter, int bufferSizeMB)
{
    if (GateOpen(gfxcmd::SyncAsyncResourceUpload::kGate) && m_RecordingDepth == 0)
        Send<gfxcmd::SyncAsyncResourceUpload>(int32_t(textureID), static_cast<const void*>(command), int64_t(notedCounter),
            int32_t(bufferSizeMB));
    else
        m_Real->SyncAsyncResourceUpload(textureID, command, notedCounter, bufferSizeMB);
}

void* GfxDeviceClient::GetNativeDevicePointer()
{
    void* p = nullptr;
    Direct([&](GfxDevice& d) { p = d.GetNativeDevicePointer(); });
    return p;
}
void* GfxDeviceClient::GetNativeTexturePointer(uint32_t textureID)
{
    void* p = nullptr;
    Direct([&](GfxDevice& d) { p = d.GetNativeTexturePointer(textureID); });
    return p;
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO() { return new ThreadedDynamicVBO(*this); }

void GfxDeviceClient::AdvanceDynamicVBOFrame(uint32_t frame)
{
    VR_SEND_OR_CALL(gfxcmd::AdvanceDynamicVBOFrame, AdvanceDynamicVBOFrame(frame), frame);
}

// ---- Display lists ----

bool GfxDeviceClient::BeginDisplayListRecording()
{
    if (m_RecordingDepth > 0)
    {
        LogFormat(kLogModeError, __LINE__, "A display list is already being recorded; nested recording is refused");
        return false;
    }
    // Commands written through the current stream now land in the recording. It begins with the
    // stage flags in force before it, since a list may draw with shaders set earlier, while
    // shadersSet starts false to tell whether the list sets its own.
    RecordingContext& previous = *m_CurrentContext;
    ++m_RecordingDepth;
    m_ClientByte = 1;
    m_CurrentContext = &m_Contexts[1];
    std::copy(previous.stageActive, previous.stageActive + 6, m_CurrentContext->stageActive);
    m_CurrentContext->shadersSet = false;
    m_CurrentContext->recordedFlagValue = 0;
    m_CurrentContext->recordInvalid = false;
    m_CurrentStream = m_CurrentContext->stream;
    // Set even without a worker or with the device in hand, because a recording needs its commands
    // written down instead of run.
    m_IsSerializing = true;
    return true;
}

bool GfxDeviceClient::EndDisplayListRecording(ThreadedDisplayList*& list, const ShaderPropertySheet* properties)
{
    // Cleared first, so the caller finds null after either failing return.
    list = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    RecordingContext& context = *m_CurrentContext;
    ThreadedStreamBuffer& stream = *context.stream;
    // Written into the stream before the list is made from it, so the end marker is part of what
    // gets played.
    gfxcmd::Write<gfxcmd::EndDisplayList>(stream);
    const bool invalid = context.recordInvalid;
    ThreadedDisplayList* made = new ThreadedDisplayList(stream);
    // The list takes over what the context gathered: the final stage flags, the recorded flag, the
    // lists it calls and the places of its global values. This has to happen before the context is
    // reset below.
    made->setsShaders = context.shadersSet;
    std::copy(context.stageActive, context.stageActive + 6, made->stageActive);
    made->endRecordedFlag = context.recordedFlagValue;
    made->AdoptCalledLists(context.calledLists);
    context.calledLists.clear();
    made->AdoptPatches(context.patches);

    // The same context serves the next recording, so nothing of this one may stay behind in it.
    context.recordedFlagValue = 0;
    context.recordInvalid = false;
    context.shadersSet = false;
    std::fill(context.stageActive, context.stageActive + 6, uint8_t(0));

    --m_RecordingDepth;
    m_ClientByte = 0;
    // Goes back to the rule outside a recording: commands are written when there is a worker and
    // this thread does not hold the device.
    m_IsSerializing = (m_IsThreaded && m_OwnershipDepth == 0) || m_RecordingDepth != 0;
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_CurrentContext->stream;

    // The recorded commands have not run yet, so the list is played once here. The live context
    // and stream must be back in place first, or the call would go into the stream the list was
    // made from.
    made->Call(*this, properties);
    // An invalid recording has still been played, so its commands take effect this once, but it is
    // not handed out: it held calls that a replay would leave out or wrongly repeat.
    if (invalid)
    {
        made->Release();
        return false;
    }
    list = made;
    return true;
}

// ---- Creation ----

void RegisterGfxDeviceClient()
{
    // The client is made without a real device and gets one later through the second hook. The
    // cast there holds only for devices made by this factory.
    SetClientGfxDeviceFactory([](bool threaded, uint32_t flags) -> GfxDevice* { return new GfxDeviceClient(threaded, flags); });
    SetClientGfxDeviceAttach([](GfxDevice* client, GfxDevice* real) { static_cast<GfxDeviceClient*>(client)->AttachRealDevice(real); });
}
