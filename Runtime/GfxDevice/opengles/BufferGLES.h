#pragma once

// GL buffer objects of the OpenGL ES back end. Buffers are never deleted by
// their users: they go back to one pool, which hands them out again once the
// GPU has finished the frame that last used them and deletes long-idle ones.

#include <GLES3/gl32.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

class BufferPoolGLES;

enum { kDataBufferUsageCount = 11, kDataBufferUsageUniform = 8 };

class DataBufferGLES
{
public:
    DataBufferGLES(BufferPoolGLES& pool, size_t size, int usage, bool clear);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void AllocateStorage(size_t size, const void* data);
    void EnsureStorage(size_t size);
    // False (and nothing sent) when the range lies outside the buffer.
    bool Upload(size_t offset, size_t size, const void* data);
    void* MapData(size_t offset, size_t length, GLbitfield access);
    void UnmapData();
    bool CopyFrom(DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);
    void MarkUpdated();
    void MarkUsed();
    void Release();
    void ClearContents();
    // Binds the buffer on the target of its usage, for uploads.
    void BindForUpload();
    GLenum UploadTarget() const;

    GLuint GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    bool HasStorage() const { return m_HasStorage != 0; }
    uint32_t LastUseFrame() const { return m_UsedFrame; }
    bool IsInFlight() const;

private:
    friend class BufferPoolGLES;
    BufferPoolGLES& m_Pool;
    GLuint m_Name = 0;
    size_t m_Size;
    int m_Usage;
    GLenum m_Hint;
    uint8_t m_HasStorage = 0;
    uint8_t m_ReadOnlyMap = 0;
    uint32_t m_AllocatedFrame = 0, m_UpdatedFrame = 0, m_UsedFrame = 0;
};

class BufferPoolGLES
{
public:
    static BufferPoolGLES& GetBufferPool();
    static void DestroyBufferPool();

    DataBufferGLES* AcquireBuffer(size_t size, int usage, bool clear);
    void ReleaseBuffer(DataBufferGLES* buffer);
    void AdvanceFrame();
    void DeleteAllBuffers();

    uint32_t CurrentFrame() const { return m_CurrentFrame; }
    uint32_t LastCompletedFrame() const { return m_LastCompleted; }
    size_t FreeBufferCount() const;
    size_t InFlightCount() const { return m_InFlight.size(); }
    // Buffers the pool has made so far (only for counting in tests and benchmarks).
    uint64_t CreatedBufferCount() const { return m_Created; }

private:
    friend class DataBufferGLES;
    BufferPoolGLES() = default;
    ~BufferPoolGLES();
    void Collect();

    uint32_t m_CurrentFrame = 4;
    std::vector<DataBufferGLES*> m_InFlight;
    std::multimap<size_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
    std::list<std::pair<GLsync, uint32_t>> m_Fences;
    uint32_t m_LastCompleted = 0;
    uint64_t m_Created = 0;
};

// The device's uniform buffers with a CPU copy each; a buffer the GPU may still
// read is swapped for another before new contents go up.
class UniformBufferSetGLES
{
public:
    ~UniformBufferSetGLES() { RemoveAll(); }
    int Add(uint32_t identifier, uint32_t size, const void* data);
    int Find(uint32_t identifier, uint32_t size) const;
    int SetBinding(uint32_t identifier, int binding, uint32_t size);
    void ResetBindings();
    // False when the write falls outside the record.
    bool SetData(int index, size_t offset, const void* data, size_t length);
    void Apply();
    void MarkUsed();
    void RemoveAll();
    size_t Count() const { return m_Records.size(); }
    DataBufferGLES* Buffer(int index) const { return m_Records[size_t(index)].buffer; }

private:
    struct Record
    {
        std::vector<uint8_t> shadow;
        DataBufferGLES* buffer;
        int16_t binding;
        uint8_t dirty;
    };
    // The identifier and the full size: sizes of 64 KiB and more stay distinct.
    static uint64_t Key(uint32_t identifier, uint32_t size) { return uint64_t(identifier) | uint64_t(size) << 32; }
    std::vector<Record> m_Records;
    std::vector<uint64_t> m_Keys;
};
