/*
 * Creates, fills, recycles and deletes GL buffers, using frame numbers to tell whether the GPU may
 * still read one. Marking a buffer as used stamps it with the pool's current frame, and the pool
 * compares that stamp with the newest frame known to be complete. AdvanceFrame, called once at the
 * end of a frame, moves both numbers on and returns finished buffers to the free lists. The
 * uniform buffer set builds on this: writes land in CPU copies, Apply uploads and binds them, and
 * MarkUsed then stamps the bound ones. The code takes no locks and works on the current GL
 * wrapper, so calls belong on the thread that owns the context.
 */
#include "Runtime/GfxDevice/opengles/BufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
BufferPoolGLES* gPool = nullptr;

// Values outside the table get GL_DYNAMIC_DRAW, the same hint as the uniform usage. The
// constructor relies on this: it picks the hint before it replaces an invalid usage with the
// uniform one.
GLenum HintOfUsage(int usage)
{
    switch (usage)
    {
    case 0: case 4: case 7: return GL_STATIC_DRAW;
    case 1: case 5: case 8: case 9: case 10: return GL_DYNAMIC_DRAW;
    case 2: case 6: return GL_STREAM_DRAW;
    case 3: return GL_STATIC_COPY;
    default: return GL_DYNAMIC_DRAW;
    }
}

GLWrapperGLES& Api() { return *GetCurrentGLWrapper(); }
} // namespace

// Without `clear` no GL call is made here. The size is only recorded, and the name and storage
// come with the first upload or map.
DataBufferGLES::DataBufferGLES(BufferPoolGLES& pool, size_t size, int usage, bool clear)
    : m_Pool(pool), m_Size(size), m_Usage(usage), m_Hint(HintOfUsage(usage))
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        ConsolePrintf("ERROR: Invalid DataBufferGLES usage: %d", usage);
        m_Usage = kDataBufferUsageUniform;
    }
    ++pool.m_Created;
    if (clear)
    {
        AllocateStorage(size, nullptr);
        ClearContents();
    }
}

DataBufferGLES::~DataBufferGLES()
{
    // The pool can outlive the wrapper, so the GL name is handed back only while a wrapper is
    // current.
    if (m_Name != 0 && GetCurrentGLWrapper())
        Api().UnbindDeletedBuffer(m_Name);
}

bool DataBufferGLES::IsInFlight() const
{
    // With frame 5 completed, a buffer used in frame 7 is in flight until the completed number
    // reaches 7. A buffer that was never used has stamp 0 and does not count as in flight.
    return m_UsedFrame <= m_Pool.m_CurrentFrame && m_Pool.m_LastCompleted < m_UsedFrame;
}

void DataBufferGLES::BindForUpload()
{
    Api().BindBuffer(m_Name, m_Usage >= 4 && m_Usage <= 6 ? kGLBufferElementArray : kGLBufferArray);
}

// The GL calls that follow BindForUpload name this target, so it has to agree with the one the
// wrapper bound. The copy-write target leaves the vertex and index bindings undisturbed.
GLenum DataBufferGLES::UploadTarget() const
{
    if (Api().Caps().hasCopyBuffer)
        return GL_COPY_WRITE_BUFFER;
    return m_Usage >= 4 && m_Usage <= 6 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

// Keeps an existing name but replaces its whole store, so earlier contents are lost. With null
// data the new contents are undefined until something is written.
void DataBufferGLES::AllocateStorage(size_t size, const void* data)
{
    GLWrapperGLES& api = Api();
    if (m_Name == 0 || m_Name == GLuint(-1))
        api.gl.glGenBuffers(1, &m_Name);
    BindForUpload();
    api.gl.glBufferData(UploadTarget(), GLsizeiptr(size), data, m_Hint);
    m_Size = size;
    m_AllocatedFrame = m_Pool.m_CurrentFrame;
    m_HasStorage = 1;
}

void DataBufferGLES::EnsureStorage(size_t size)
{
    // Growing goes through AllocateStorage and so discards the contents; a smaller request changes
    // nothing.
    if (!m_HasStorage || m_Size < size)
        AllocateStorage(size, nullptr);
}

bool DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    // Subtracting avoids overflow: with offset 16, a size 8 below the largest size_t would make
    // offset + size wrap to 7 and pass a simple sum check.
    if (offset > m_Size || size > m_Size - offset)
        return false;
    if (!m_HasStorage)
    {
        // A first upload that covers the whole buffer allocates and fills in one call. A partial
        // one allocates the full size first, since glBufferSubData needs existing storage.
        if (offset == 0 && size == m_Size)
        {
            AllocateStorage(size, data);
            MarkUpdated();
            return true;
        }
        AllocateStorage(m_Size, nullptr);
    }
    // Null data or a zero size sends nothing, yet the call still counts as an update and returns
    // true.
    if (data && size)
    {
        BindForUpload();
        Api().gl.glBufferSubData(UploadTarget(), GLintptr(offset), GLsizeiptr(size), data);
    }
    MarkUpdated();
    return true;
}

void* DataBufferGLES::MapData(size_t offset, size_t length, GLbitfield access)
{
    // A zero length is refused here because glMapBufferRange treats it as an error. The returned
    // pointer is valid until UnmapData.
    if (offset > m_Size || length > m_Size - offset || length == 0)
        return nullptr;
    EnsureStorage(m_Size);
    BindForUpload();
    m_ReadOnlyMap = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
    return Api().gl.glMapBufferRange(UploadTarget(), GLintptr(offset), GLsizeiptr(length), access);
}

void DataBufferGLES::UnmapData()
{
    // Another buffer may have been bound since MapData, so the binding is made again before
    // unmapping.
    BindForUpload();
    Api().gl.glUnmapBuffer(UploadTarget());
    if (!m_ReadOnlyMap)
        MarkUpdated();
}

bool DataBufferGLES::CopyFrom(DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    // A source without storage has nothing to copy and is refused. When source and destination are
    // the same buffer, GL also requires that the two ranges do not overlap.
    if (sourceOffset > source.m_Size || size > source.m_Size - sourceOffset || destinationOffset > m_Size ||
        size > m_Size - destinationOffset || !source.m_HasStorage)
        return false;
    GLWrapperGLES& api = Api();
    EnsureStorage(m_Size);
    BindForUpload();
    api.gl.glBindBuffer(GL_COPY_READ_BUFFER, source.m_Name);
    api.gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, UploadTarget(), GLintptr(sourceOffset),
        GLintptr(destinationOffset), GLsizeiptr(size));
    api.gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    MarkUpdated();
    return true;
}

void DataBufferGLES::MarkUpdated() { m_UpdatedFrame = m_Pool.m_CurrentFrame; }
// Starts the in-flight period; without this stamp a released buffer goes straight to the free list
// and can be rewritten at once.
void DataBufferGLES::MarkUsed() { m_UsedFrame = m_Pool.m_CurrentFrame; }
void DataBufferGLES::Release() { m_Pool.ReleaseBuffer(this); }

void DataBufferGLES::ClearContents()
{
    if (m_Size < 4)
        return;
    if (void* p = MapData(0, m_Size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))
    {
        std::memset(p, 0, m_Size & ~size_t(3));
        UnmapData();
    }
}

// ---- Pool ----

BufferPoolGLES& BufferPoolGLES::GetBufferPool()
{
    if (!gPool)
        gPool = new BufferPoolGLES();
    return *gPool;
}

void BufferPoolGLES::DestroyBufferPool()
{
    delete gPool;
    gPool = nullptr;
}

BufferPoolGLES::~BufferPoolGLES() { DeleteAllBuffers(); }

DataBufferGLES* BufferPoolGLES::AcquireBuffer(size_t size, int usage, bool clear)
{
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        auto& free = m_Free[usage];
        // Finds the smallest free buffer that is large enough and accepts it below one and a half
        // times the request. For 1000 bytes, 1499 is taken and 1500 is refused. The caller may
        // thus get more than it asked for, with old contents unless `clear` is set.
        auto it = free.lower_bound(size);
        if (it != free.end() && it->first < (3 * size) / 2)
        {
            DataBufferGLES* buffer = it->second;
            free.erase(it);
            if (clear)
                buffer->ClearContents();
            return buffer;
        }
    }
    return new DataBufferGLES(*this, size, usage, clear);
}

void BufferPoolGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (!buffer)
        return;
    // The pool takes the buffer back here, so release it once and drop the pointer; a second
    // release would list the same buffer twice.
    if (buffer->IsInFlight())
        m_InFlight.push_back(buffer);
    else
        m_Free[buffer->m_Usage].emplace(buffer->m_Size, buffer);
}

void BufferPoolGLES::AdvanceFrame()
{
    // Without fences, completion is assumed from the count alone. The numbers start at 0 and 4 and
    // advance together, so a buffer used in frame 4 becomes free on the fourth call.
    GLWrapperGLES* api = GetCurrentGLWrapper();
    if (api && api->Caps().hasFenceSync)
    {
        while (!m_Fences.empty())
        {
            // The zero timeout makes this a poll that does not stall. Fences are queued in frame
            // order, so the first unsignalled one ends the search.
            if (api->gl.glClientWaitSync(m_Fences.front().first, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_LastCompleted = m_Fences.front().second;
            api->gl.glDeleteSync(m_Fences.front().first);
            m_Fences.pop_front();
        }
        // Stamped with the frame that is ending, so it has to be queued before m_CurrentFrame goes
        // up.
        m_Fences.emplace_back(api->gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame);
    }
    else
        ++m_LastCompleted;
    ++m_CurrentFrame;
    for (size_t i = 0; i < m_InFlight.size();)
    {
        DataBufferGLES* b = m_InFlight[i];
        if (b->IsInFlight())
        {
            ++i;
            continue;
        }
        m_Free[b->m_Usage].emplace(b->m_Size, b);
        // The last entry fills the gap and `i` stays put, so the moved entry is examined next.
        m_InFlight[i] = m_InFlight.back();
        m_InFlight.pop_back();
    }
    if (m_CurrentFrame % 10 == 0)
        Collect();
}

void BufferPoolGLES::Collect()
{
    for (auto& free : m_Free)
        for (auto it = free.begin(); it != free.end();)
        {
            DataBufferGLES* b = it->second;
            const uint32_t age = m_CurrentFrame - b->m_UsedFrame;
            // Large buffers are dropped sooner. One of 600,000 bytes reaches the cap of 50 and
            // qualifies after 9 idle frames; a tiny one needs about 59. Collect runs on every
            // tenth frame, so deletion can come somewhat later.
            const float score = float(age) + std::min(float(b->m_Size) * 0.00016666666f, 50.0f);
            if (score >= 59.0f && !b->IsInFlight())
            {
                delete b;
                it = free.erase(it);
            }
            else
                ++it;
        }
}

void BufferPoolGLES::DeleteAllBuffers()
{
    // Buffers still held by users are in neither list and are not deleted. They keep a reference
    // to the pool, so they must be released before it is destroyed.
    for (DataBufferGLES* b : m_InFlight)
        delete b;
    m_InFlight.clear();
    for (auto& free : m_Free)
    {
        for (auto& entry : free)
            delete entry.second;
        free.clear();
    }
    GLWrapperGLES* api = GetCurrentGLWrapper();
    for (auto& fence : m_Fences)
        if (api && api->gl.glDeleteSync)
            api->gl.glDeleteSync(fence.first);
    m_Fences.clear();
}

size_t BufferPoolGLES::FreeBufferCount() const
{
    size_t n = 0;
    for (const auto& free : m_Free)
        n += free.size();
    return n;
}

// ---- Uniform buffer set ----

int UniformBufferSetGLES::Find(uint32_t identifier, uint32_t size) const
{
    const uint64_t key = Key(identifier, size);
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
            return int(i);
    return -1;
}

int UniformBufferSetGLES::Add(uint32_t identifier, uint32_t size, const void* data)
{
    // The same identifier and size share one record, and new data overwrites its copy. `data` has
    // to hold `size` bytes. An index stays valid until RemoveAll, since records are otherwise just
    // appended.
    int index = Find(identifier, size);
    if (index >= 0)
    {
        if (data)
        {
            std::memcpy(m_Records[size_t(index)].shadow.data(), data, size);
            m_Records[size_t(index)].dirty = 1;
        }
        return index;
    }
    Record r;
    r.shadow.assign(size, 0);
    if (data)
        std::memcpy(r.shadow.data(), data, size);
    r.buffer = BufferPoolGLES::GetBufferPool().AcquireBuffer(size, kDataBufferUsageUniform, false);
    r.binding = -1;
    // Dirty even without data, so that the zeros reach the GPU and replace whatever a recycled
    // buffer held.
    r.dirty = 1;
    m_Records.push_back(std::move(r));
    m_Keys.push_back(Key(identifier, size));
    return int(m_Records.size() - 1);
}

int UniformBufferSetGLES::SetBinding(uint32_t identifier, int binding, uint32_t size)
{
    const int index = Find(identifier, size);
    // A negative binding leaves the earlier one in place. The result is still the record's index,
    // or -1 when there is no such record.
    if (index >= 0 && binding >= 0)
        m_Records[size_t(index)].binding = int16_t(binding);
    return index;
}

void UniformBufferSetGLES::ResetBindings()
{
    for (Record& r : m_Records)
        r.binding = -1;
}

bool UniformBufferSetGLES::SetData(int index, size_t offset, const void* data, size_t length)
{
    if (index < 0 || size_t(index) >= m_Records.size())
        return false;
    Record& r = m_Records[size_t(index)];
    if (offset > r.shadow.size() || length > r.shadow.size() - offset)
        return false;
    uint8_t* at = r.shadow.data() + offset;
    // Writing identical bytes leaves the record clean, which spares Apply an upload and possibly a
    // buffer swap.
    if (std::memcmp(at, data, length) != 0)
    {
        std::memcpy(at, data, length);
        r.dirty = 1;
    }
    return true;
}

void UniformBufferSetGLES::Apply()
{
    BufferPoolGLES& pool = BufferPoolGLES::GetBufferPool();
    for (Record& r : m_Records)
    {
        if (r.dirty)
        {
            // Overwriting a buffer the GPU may still read would stall or disturb earlier draws.
            // The old one waits in the pool while a replacement takes the contents, which is why
            // the whole copy is uploaded rather than the changed range.
            if (r.buffer->IsInFlight())
            {
                const size_t size = r.buffer->GetSize();
                r.buffer->Release();
                r.buffer = pool.AcquireBuffer(size, kDataBufferUsageUniform, false);
            }
            if (!r.buffer->HasStorage())
                r.buffer->AllocateStorage(r.buffer->GetSize(), nullptr);
            r.buffer->Upload(0, r.shadow.size(), r.shadow.data());
            r.dirty = 0;
        }
        // Comes after the swap because the GL name may have changed. A record with binding -1 is
        // uploaded but not bound.
        if (r.binding >= 0)
            GetCurrentGLWrapper()->BindUniformBuffer(r.binding, r.buffer->GetName());
    }
}

void UniformBufferSetGLES::MarkUsed()
{
    for (Record& r : m_Records)
        if (r.binding >= 0)
            r.buffer->MarkUsed();
}

void UniformBufferSetGLES::RemoveAll()
{
    // Releasing goes through each buffer's pool, so a set must be emptied or destroyed before
    // DestroyBufferPool.
    for (Record& r : m_Records)
        r.buffer->Release();
    m_Records.clear();
    m_Keys.clear();
}
