/*
 * Implements the shared half of the device: matrix and built-in value upkeep, state save and
 * restore, GPU program creation, the buffer list and the hooks for texture work. The matrix
 * setters keep view-projection current at once, while world-view is only marked stale and rebuilt
 * when read. Projection conversion and program creation ask the real device when there is one, so
 * a device standing in front of it gets the same answers. Concrete devices have to free their
 * buffers before the base destructor runs, because DeleteBuffer is pure here.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/GfxHost/GfxHost.h"

namespace
{
// Computes a * b in column-major order, so b acts on a vector first. An element sits at column * 4
// + row: row 1 of column 2 is m_Data[9].
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Filled apart from out, so out may be the same matrix as a or b.
    Matrix4x4f r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.m_Data[c * 4 + row] = a.m_Data[0 * 4 + row] * b.m_Data[c * 4 + 0] + a.m_Data[1 * 4 + row] * b.m_Data[c * 4 + 1] +
                a.m_Data[2 * 4 + row] * b.m_Data[c * 4 + 2] + a.m_Data[3 * 4 + row] * b.m_Data[c * 4 + 3];
    out = r;
}
} // namespace

// Works from an index or vertex count and drops a remainder too small for a whole primitive. Seven
// triangle-list indices give 2, a strip of 5 gives 3, and 10 quad indices give 2 quads, so 4
// triangles.
int PrimitiveCountForTopology(int topology, int count)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStrip: return count > 2 ? count - 2 : 0;
    case kPrimitiveQuads: return (count / 4) * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return count > 1 ? count - 1 : 0;
    case kPrimitivePoints: return count;
    default: return 0;
    }
}

// Returns true when the result fits. On false, out holds the wrapped value, so test the result
// before using it.
bool CheckedMulSize(size_t a, size_t b, size_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool CheckedAddSize(size_t a, size_t b, size_t& out) { return !__builtin_add_overflow(a, b, &out); }

GfxDevice::GfxDevice()
{
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    // An empty circular list is the sentinel pointing at itself, so linking and unlinking need no
    // end checks.
    m_BufferList.prev = m_BufferList.next = &m_BufferList;
    m_Immediate = new ImmediateModeState();
    m_GeometryJobs = new GeometryJobSet();
    m_FrameStats.ResetCounters();
    m_SavedFrameStats.ResetCounters();
}

GfxDevice::~GfxDevice()
{
    // The back end is gone by now, so mapped buffers cannot be ended here:
    // devices end their geometry jobs in their own destructors. What is left
    // is only waited for, so no job outlives the device.
    for (GeometryJobSet::Entry& e : m_GeometryJobs->entries)
        SyncFence(e.fence);
    SyncFence(m_GeometryJobs->sharedFence);
    for (JobFence& f : m_GeometryJobs->pendingFences)
        SyncFence(f);
    ReleaseDynamicVBO();
    // Buffers still linked belong to the back end, which deletes them; here the
    // list is only emptied.
    while (m_BufferList.next != &m_BufferList)
        UnlinkBuffer(m_BufferList.next);
    delete m_GeometryJobs;
    delete m_Immediate;
}

void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = 0;
    m_ForcedCullMode = -1;
    if (m_Immediate)
        m_Immediate->ResetCurrent();
}

// The tier lives in the global caps, so this changes it for every device, not only this one.
void GfxDevice::SetActiveTier(int tier) { GetGraphicsCaps().activeTier = tier; }

int GfxDevice::GetGraphicsJobsWorkerCount() const
{
    if (GetGraphicsJobsSettings().enabled)
        return int(GetJobQueueWorkerThreadCount());
    return 1;
}

void GfxDevice::SetInvertProjectionMatrix(bool flag)
{
    // The flip below toggles the already converted matrix in place. Repeating it for an unchanged
    // flag would undo it, hence the early return.
    if (uint8_t(flag) == m_InvertProjection)
        return;
    m_InvertProjection = flag;
    m_Builtins.vectors[kShaderVecProjectionParams].x = flag ? -1.0f : 1.0f;
    // The whole second row flips, as the full conversion flips it; flipping
    // only two of its elements leaves a skewed projection behind.
    Matrix4x4f& proj = m_Builtins.matrices[kShaderMatProj];
    proj.m_Data[1] = -proj.m_Data[1];
    proj.m_Data[5] = -proj.m_Data[5];
    proj.m_Data[9] = -proj.m_Data[9];
    proj.m_Data[13] = -proj.m_Data[13];
    m_MatrixDirtyFlags |= 2;
    MultiplyMatrices4x4(proj, m_Builtins.matrices[kShaderMatView], m_Builtins.matrices[kShaderMatViewProj]);
}

// Bit 2 of the type turns backface mode on: type 4 gives true, type 3 gives false.
void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    SetWorldMatrix(matrix);
    SetBackfaceMode(((transformType >> 2) & 1) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_WorldViewDirty = 1;
}

// Also resets the world matrix to identity, so a world matrix has to be set after the view; one
// set before it is lost.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = 1;
    m_Builtins.matrices[kShaderMatView] = matrix;
    InvertMatrix4x4Affine(matrix, m_Builtins.matrices[kShaderMatInvView]);
    m_WorldMatrix.SetIdentity();
    MultiplyMatrices4x4(m_Builtins.matrices[kShaderMatProj], matrix, m_Builtins.matrices[kShaderMatViewProj]);
    m_MatrixDirtyFlags |= 1;
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f& proj = m_Builtins.matrices[kShaderMatProj];
    proj = matrix;
    // The conversion is virtual, so the real device's own version is used even when the call
    // arrives on another device object.
    const GfxDevice& converter = GetRealGfxDevice() ? *GetRealGfxDevice() : *this;
    converter.CalculateDeviceProjectionMatrix(proj, GetGraphicsCaps().usesOpenGLClipSpace, m_InvertProjection != 0);
    m_ProjectionMatrix = matrix;
    // The view may have been set first: keep view-projection current either way.
    UpdateViewProjectionMatrix();
    m_MatrixDirtyFlags |= 2;
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    MultiplyMatrices4x4(m_Builtins.matrices[kShaderMatProj], m_Builtins.matrices[kShaderMatView], m_Builtins.matrices[kShaderMatViewProj]);
}

// Several matrix changes in a row cost one multiplication, made at the next read.
const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    if (m_WorldViewDirty)
    {
        MultiplyMatrices4x4(m_Builtins.matrices[kShaderMatView], m_WorldMatrix, m_WorldViewMatrix);
        m_WorldViewDirty = 0;
    }
    return m_WorldViewMatrix;
}

// OpenGL clip space takes the matrix unchanged. Otherwise the second row is negated on request and
// depth moves from -1..1 to 0..1.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLClipSpace, bool invertY) const
{
    if (usesOpenGLClipSpace)
        return;
    if (invertY)
    {
        m.m_Data[1] = -m.m_Data[1];
        m.m_Data[5] = -m.m_Data[5];
        m.m_Data[9] = -m.m_Data[9];
        m.m_Data[13] = -m.m_Data[13];
    }
    // Rows 2 and 3 yield z and w, so the new depth is z * s + w * 0.5. With w = 1, z = -1 becomes
    // 0 and z = 1 becomes 1; with reversed depth they become 1 and 0.
    const float s = GetGraphicsCaps().usesReversedZBuffer ? -0.5f : 0.5f;
    for (int c = 0; c < 4; ++c)
        m.m_Data[c * 4 + 2] = m.m_Data[c * 4 + 2] * s + m.m_Data[c * 4 + 3] * 0.5f;
}

// Picks a factory by program type and by the real device's renderer. Refusals return null, so
// callers have to test the result; only a type outside the handled ranges is also logged.
GpuProgram* GfxDevice::CreateGpuProgram(int programType, const char* source, GpuProgramCreationRequest& request)
{
    const GfxDevice& real = GetRealGfxDevice() ? *GetRealGfxDevice() : *this;
    const int renderer = real.GetRenderer();
    if (programType == kGpuProgramNone || (programType >= 9 && programType <= 22) || programType == 25)
        return nullptr;
    if (programType >= kGpuProgramGLSLFirst && programType <= kGpuProgramGLSLLast)
    {
        const bool glRenderer = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
        if (!glRenderer || !IsProgramTypeSupportedByCaps(programType))
            return nullptr;
        GpuProgramFactory factory = GetGpuProgramFactory(kGpuProgramFamilyGLSL);
        return factory ? factory(programType, source, request) : nullptr;
    }
    if (programType == 23 || programType == 24)
    {
        // No back end of this family can be built here; the factory stays empty.
        GpuProgramFactory factory = renderer == kGfxRendererMetal ? GetGpuProgramFactory(kGpuProgramFamilyMetal) : nullptr;
        return factory ? factory(programType, source, request) : nullptr;
    }
    LogWarning("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Voror version.");
    return nullptr;
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program) { delete program; }

void GfxDevice::BeginFrameStats() { m_FrameStats.BeginInterval(GetTimeSinceStartup()); }
void GfxDevice::EndFrameStats() { m_FrameStats.EndInterval(GetTimeSinceStartup()); }

void GfxDevice::InsertPluginEvent(int eventId) { InvokeNativePluginEvents(eventId); }

void GfxDevice::InsertCustomPluginEvent(CustomPluginCallback callback, int eventId)
{
    BeginPluginEvent();
    if (callback)
        callback(eventId);
    EndPluginEvent();
}

// Scale goes to x and y, offset to z and w: scale 0.5, 1 with offset 0.5, 0 is stored as 0.5, 1,
// 0.5, 0.
void GfxDevice::SetStereoScaleOffset(const float scale[2], const float offset[2])
{
    m_Builtins.vectors[kShaderVecStereoScaleOffset] = { scale[0], scale[1], offset[0], offset[1] };
}

// The cached world-view matrix travels with its dirty mark; without the mark a stale product would
// pass as current. A new state field needs a line here and in SetDeviceState.
void GfxDevice::GetDeviceState(GfxDeviceState& s) const
{
    s.builtins = m_Builtins;
    s.worldMatrix = m_WorldMatrix;
    s.projectionMatrix = m_ProjectionMatrix;
    s.worldViewMatrix = m_WorldViewMatrix;
    s.worldViewDirty = m_WorldViewDirty;
    s.insideFrame = m_InsideFrame;
    s.activeCubeFace = m_ActiveCubeFace;
    s.activeMipLevel = m_ActiveMipLevel;
    s.activeDepthSlice = m_ActiveDepthSlice;
    s.activeTargetExtra = m_ActiveTargetExtra;
    s.cachedIntState = m_CachedIntState;
    s.invertProjection = m_InvertProjection;
    s.userBackfaceMode = m_UserBackfaceMode;
    s.forcedCullMode = m_ForcedCullMode;
    s.globalDepthBias = m_GlobalDepthBias;
    s.globalSlopeDepthBias = m_GlobalSlopeDepthBias;
}

// Assigns the record directly and calls none of the virtual setters, so this body sends nothing to
// the GPU.
void GfxDevice::SetDeviceState(const GfxDeviceState& s)
{
    m_Builtins = s.builtins;
    m_WorldMatrix = s.worldMatrix;
    m_ProjectionMatrix = s.projectionMatrix;
    m_WorldViewMatrix = s.worldViewMatrix;
    m_WorldViewDirty = s.worldViewDirty;
    m_InsideFrame = s.insideFrame;
    m_ActiveCubeFace = s.activeCubeFace;
    m_ActiveMipLevel = s.activeMipLevel;
    m_ActiveDepthSlice = s.activeDepthSlice;
    m_ActiveTargetExtra = s.activeTargetExtra;
    m_CachedIntState = s.cachedIntState;
    m_InvertProjection = s.invertProjection;
    m_UserBackfaceMode = s.userBackfaceMode;
    m_ForcedCullMode = s.forcedCullMode;
    m_GlobalDepthBias = s.globalDepthBias;
    m_GlobalSlopeDepthBias = s.globalSlopeDepthBias;
}

void GfxDevice::CopyStateFrom(const GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDeviceState* state = new GfxDeviceState();
    other.GetDeviceState(*state);
    SetDeviceState(*state);
    delete state;
}

// Runs the commands on the calling thread, in array order, once the fence is done. One reference
// to each is given up, so the caller may use a command afterwards only if it holds another.
void GfxDevice::ExecuteAsync(int count, void (*function)(ThreadSharedObject* command, void* userData),
    ThreadSharedObject** commands, void* userData, const JobFence& fence)
{
    SyncFenceNoClear(fence);
    for (int i = 0; i < count; ++i)
    {
        function(commands[i], userData);
        commands[i]->Release();
    }
}

void GfxDevice::LinkBuffer(GfxBuffer* buffer)
{
    // A non-null next marks a linked buffer. Linking it again without this step would leave its
    // old neighbours pointing at it.
    if (buffer->next)
        UnlinkBuffer(buffer);
    buffer->prev = &m_BufferList;
    buffer->next = m_BufferList.next;
    m_BufferList.next->prev = buffer;
    m_BufferList.next = buffer;
}

void GfxDevice::UnlinkBuffer(GfxBuffer* buffer)
{
    if (!buffer->next)
        return;
    buffer->prev->next = buffer->next;
    buffer->next->prev = buffer->prev;
    // The null links mark the buffer as unlinked, so a second unlink does nothing.
    buffer->prev = buffer->next = nullptr;
}

size_t GfxDevice::GetLinkedBufferCount() const
{
    size_t n = 0;
    for (const GfxBuffer* b = m_BufferList.next; b != &m_BufferList; b = b->next)
        ++n;
    return n;
}

// Reaches the concrete device's DeleteBuffer, so it has to run while that object is still whole.
// The pointers are nulled, so a repeated call finds nothing to free.
void GfxDevice::ReleaseDeviceObjects()
{
    delete m_Immediate;
    m_Immediate = nullptr;
    for (GfxBuffer*& b : m_DefaultStreamBuffers)
    {
        if (b)
            DeleteBuffer(b);
        b = nullptr;
    }
}

void SyncGlobalGeometryJobs()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ReleaseGeometryJobFences();
}

namespace
{
// Null until the texture layer installs them, and a null hook is skipped by its caller.
ResourceReloadHook gReloadTextures = nullptr;
ResourceReloadHook gReloadRenderTextures = nullptr;
AsyncResourceUploadHook gAsyncResourceUpload = nullptr;
AsyncResourceSyncHook gAsyncResourceSync = nullptr;
} // namespace

void SetAsyncResourceUploadHooks(AsyncResourceUploadHook pass, AsyncResourceSyncHook sync)
{
    gAsyncResourceUpload = pass;
    gAsyncResourceSync = sync;
}

void GfxDevice::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, int stopTextureID)
{
    if (gAsyncResourceUpload)
        gAsyncResourceUpload(*this, timeSliceMs, bufferSizeMB, uint32_t(stopTextureID));
}

void GfxDevice::SyncAsyncResourceUpload(uint32_t textureID, void* command, uint32_t notedCounter, int bufferSizeMB)
{
    if (gAsyncResourceSync)
        gAsyncResourceSync(*this, textureID, command, notedCounter, bufferSizeMB);
}

void SetResourceReloadHooks(ResourceReloadHook textures, ResourceReloadHook renderTextures)
{
    gReloadTextures = textures;
    gReloadRenderTextures = renderTextures;
}

// The bits are tested separately: flags of 5 reload textures first and render textures after them.
void ReloadDeviceResources(int flags)
{
    if ((flags & 4) && gReloadTextures)
        gReloadTextures();
    if (flags & 2)
        LogError("Cannot reload shaders on this platform");
    if ((flags & 1) && gReloadRenderTextures)
        gReloadRenderTextures();
}
