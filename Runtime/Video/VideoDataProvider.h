#pragma once

// The byte source under the WebM reader: a window of a local file, or the
// body of a download held in memory. Positions are relative to the window's
// start; reads past the window answer fewer bytes (0 at or beyond its end).

#include <cstdint>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

class File;

class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() = default;
    // Size 0 means to the end of the source.
    virtual bool Open(const core::string& path, uint64_t offset, uint64_t size) = 0;
    virtual uint64_t Read(uint64_t length, void* destination) = 0;
    virtual uint64_t ReadAt(uint64_t position, uint64_t length, void* destination) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider() = default;
    ~VideoDataFileProvider() override;
    VideoDataFileProvider(const VideoDataFileProvider&) = delete;
    VideoDataFileProvider& operator=(const VideoDataFileProvider&) = delete;

    // Closes a previous file first. An offset past the file's end is refused.
    bool Open(const core::string& path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t length, void* destination) override;
    uint64_t ReadAt(uint64_t position, uint64_t length, void* destination) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Size; }
    uint64_t GetPosition() const override;

private:
    void CloseFile();

    File* m_File = nullptr;
    core::string m_Path;
    uint64_t m_Size = 0;
    uint64_t m_BaseOffset = 0;
};

// The whole window is downloaded while Open runs (on a background job or a
// video thread, never the main thread: it waits for the download).
class VideoDataWebProvider : public VideoDataProvider
{
public:
    VideoDataWebProvider();
    bool Open(const core::string& url, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t length, void* destination) override;
    uint64_t ReadAt(uint64_t position, uint64_t length, void* destination) override;
    bool Seek(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    uint64_t GetSize() const override { return m_Buffer.size(); }
    uint64_t GetPosition() const override { return m_Position; }

private:
    dynamic_array<uint8_t> m_Buffer;
    uint64_t m_Position = 0;
};
