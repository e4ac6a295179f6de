/*
 * Stands in for a real graphics device by keeping buffers in ordinary memory and logging draws,
 * chunks and some calls for tests to inspect. Buffers are linked into the base device's
 * bookkeeping on creation and unlinked on deletion, while draws are copied into records that
 * outlive the caller's arrays. The functions at the end replace the host's hooks, so tests can
 * choose the rendering API and count initialisation notices.
 */
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

#include <algorithm>
#include <cstring>

#include "shims/GfxHost/GfxHost.h"

// The handle's id is the chunk's index, which UnmapChunk uses to find it again, so chunks must
// keep their order while handles are in use. A forced failure records nothing and leaves the
// handle untouched.
bool RecordingDynamicVBO::MapChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int topology, DynamicVBOChunkHandle& handle)
{
    if (failMaps)
        return false;
    Chunk c;
    c.stride = stride;
    c.maxVertices = maxVertices;
    c.maxIndices = maxIndices;
    c.topology = topology;
    // Widened before multiplying: a stride and count of 65536 each would give 0 in 32 bits.
    c.vertices.resize(size_t(stride) * maxVertices);
    c.indices.resize(maxIndices);
    c.open = true;
    chunks.push_back(std::move(c));
    handle.id = int32_t(chunks.size() - 1);
    handle.vertexPtr = chunks.back().vertices.data();
    handle.indexPtr = chunks.back().indices.data();
    return true;
}

void RecordingDynamicVBO::UnmapChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    Chunk& c = chunks.at(size_t(handle.id));
    // The storage keeps its mapped size; these counts tell how much of it the caller says it
    // filled.
    c.usedVertices = vertexCount;
    c.usedIndices = indexCount;
    c.open = false;
}

void RecordingDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t channelsA, uint32_t channelsB,
    VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount)
{
    draws.push_back({ handle.id, channelsA, channelsB, declaration, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount) });
}

VertexDeclaration* RecordingDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout& key)
{
    // Counted before the forced failure, so a failed creation still shows up as an attempt.
    ++created;
    if (makeNull)
        return nullptr;
    RecordingDeclaration* d = new RecordingDeclaration();
    d->layout = key;
    return d;
}

void RecordingDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    ++destroyed;
    delete declaration;
}

RecordingGfxDevice::RecordingGfxDevice(int renderer)
{
    m_Renderer = renderer;
    m_IsThreadable = 1;
    m_BackBufferColor = &m_BackColor;
    m_BackBufferDepth = &m_BackDepth;
    m_BackColor.isColor = 1;
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    // Done here and not left to the base destructor, because by then virtual calls no longer reach
    // this class's overrides. Jobs end before the objects they may use are released.
    EndAllGeometryJobs();
    ReleaseDeviceObjects();
    ReleaseDynamicVBO();
}

DynamicVBO* RecordingGfxDevice::CreateDynamicVBO()
{
    // The pointer is also kept in `vbo` so that tests can reach the recorded chunks and draws.
    vbo = new RecordingDynamicVBO();
    return vbo;
}

GfxBuffer* RecordingGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void* data)
{
    RecordingBuffer* b = new RecordingBuffer();
    b->desc = desc;
    // Zero-fills the storage, which is what a buffer created without data holds.
    b->data.resize(desc.size);
    if (data)
        std::memcpy(b->data.data(), data, desc.size);
    LinkBuffer(b);
    calls.push_back("CreateBuffer");
    return b;
}

void RecordingGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size)
{
    RecordingBuffer* b = static_cast<RecordingBuffer*>(buffer);
    // Replaces the whole contents, so the stored size becomes the size passed here; the
    // description keeps the old one.
    b->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

void* RecordingGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    RecordingBuffer* b = static_cast<RecordingBuffer*>(buffer);
    // Subtracting avoids the overflow that offset + size could have: with 64-bit sizes, offset 8
    // and size 2^64 - 4 would add up to 4 and seem to fit.
    if (offset > b->data.size() || size > b->data.size() - offset)
        return nullptr;
    return b->data.data() + offset;
}

void RecordingGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    // Must come before the delete, while the object still exists to be unlinked.
    UnlinkBuffer(buffer);
    delete static_cast<RecordingBuffer*>(buffer);
    calls.push_back("DeleteBuffer");
}

void RecordingGfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource*, int streamCount, const DrawBuffersRange* ranges,
    int rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    drawCalls.push_back({ indexBuffer, streamCount, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), declaration, channelMask });
}

size_t RecordingGfxDevice::CountCalls(const std::string& name) const { return size_t(std::count(calls.begin(), calls.end(), name)); }

namespace
{
// Namespace-scope variables let the hook lambdas work without captures and stay valid after the
// installing call returns.
int gHostAPI = 0;
int gGfxInited = 0;
} // namespace

// May be called repeatedly to switch the API; the count of notices carries on and isn't reset.
void SetHostRenderingAPIForTests(int api)
{
    gHostAPI = api;
    GfxHostHooks hooks;
    hooks.renderingAPI = [] { return gHostAPI; };
    hooks.notifyGfxInited = [] { ++gGfxInited; };
    GfxHostInstallHooks(hooks);
}

int GetHostGfxInitedCountForTests() { return gGfxInited; }
