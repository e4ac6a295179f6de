/*
 * Serves bytes from a window of a file or of a downloaded body through one interface. The file
 * provider keeps no position of its own: it uses the file's and converts with m_BaseOffset. The
 * web provider copies its window into memory during Open and tracks m_Position itself. Both cut
 * each read to what WindowRemainder leaves.
 */
#include "Runtime/Video/VideoDataProvider.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Web/WWW.h"

namespace
{
const char kFile[] = "Runtime/Video/VideoDataProvider";

// Bytes left in a window of `size` from `position`: 0 at or past its end.
uint64_t WindowRemainder(uint64_t size, uint64_t position)
{
    // Comparing first keeps the unsigned subtraction from wrapping: size 100 at position 120 gives
    // 0, not a huge count.
    return position >= size ? 0 : size - position;
}
} // namespace

VideoDataFileProvider::~VideoDataFileProvider()
{
    CloseFile();
}

void VideoDataFileProvider::CloseFile()
{
    if (m_File == nullptr)
        return;
    m_File->Close();
    // Open builds the file with placement new under kMemVideo, so it is destroyed by hand and
    // freed with the same label. The null afterwards makes a repeated call harmless.
    m_File->~File();
    FreeMemory(m_File, kMemVideo);
    m_File = nullptr;
}

bool VideoDataFileProvider::Open(const core::string& path, uint64_t offset, uint64_t size)
{
    CloseFile();
    m_Size = 0;
    m_File = new (kMemVideo, 8, kFile, __LINE__) File();
    if (!m_File->Open(PathToAbsolutePath(path), kFileRead))
        return false;
    const uint64_t length = m_File->GetLength();
    // Must precede the subtraction below, which would wrap. An offset equal to the length passes;
    // with size 0 that gives an empty window.
    if (offset > length)
    {
        m_File->Close();
        return false;
    }
    m_Size = size == 0 ? length - offset : size;
    m_BaseOffset = offset;
    m_Path = path;
    // Needs m_BaseOffset already set, so that the first Read starts at the window's start and not
    // at the file's.
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::Read(uint64_t length, void* destination)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return 0;
    const uint64_t n = std::min(length, WindowRemainder(m_Size, GetPosition()));
    return n == 0 ? 0 : m_File->Read(destination, n);
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t length, void* destination)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return 0;
    const uint64_t n = std::min(length, WindowRemainder(m_Size, position));
    return n == 0 ? 0 : m_File->ReadAt(m_BaseOffset + position, destination, n);
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return false;
    // The zero-byte read is there only to move the file's position, from which the next Read
    // continues.
    m_File->ReadAt(m_BaseOffset + position, nullptr, 0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition() const
{
    if (m_File == nullptr || !m_File->IsOpen())
        return 0;
    const uint64_t at = m_File->GetPosition();
    return at < m_BaseOffset ? 0 : at - m_BaseOffset;
}

VideoDataWebProvider::VideoDataWebProvider() : m_Buffer(kMemVideo) {}

bool VideoDataWebProvider::Open(const core::string& url, uint64_t offset, uint64_t size)
{
    m_Position = 0;
    WWW* www = WWW::Create(url.c_str(), nullptr, 0, WWWHeaders(), false, Hash128(), 0);
    if (www == nullptr)
        return false;
    www->BlockUntilDone();
    const uint64_t total = www->GetError().empty() ? www->GetSize() : 0;
    const uint8_t* data = www->GetData();
    // Clamping the offset keeps total - start from wrapping. With 1000 bytes, offset 900 and size
    // 300, start is 900 and length 100. A failed download counts as 0 bytes and ends in the empty
    // branch.
    const uint64_t start = std::min(offset, total);
    const uint64_t length = size == 0 ? total - start : std::min(size, total - start);
    if (length == 0 || data == nullptr)
    {
        // Drops the bytes of an earlier Open, so the result below is false.
        m_Buffer = dynamic_array<uint8_t>(kMemVideo);
    }
    else
    {
        m_Buffer.resize_uninitialized(length);
        std::memcpy(m_Buffer.data(), data + start, length);
    }
    WWW::Release(www);
    return !m_Buffer.empty();
}

uint64_t VideoDataWebProvider::ReadAt(uint64_t position, uint64_t length, void* destination)
{
    const uint64_t n = std::min(length, WindowRemainder(m_Buffer.size(), position));
    if (n > 0)
        std::memcpy(destination, m_Buffer.data() + position, n);
    return n;
}

uint64_t VideoDataWebProvider::Read(uint64_t length, void* destination)
{
    const uint64_t n = ReadAt(m_Position, length, destination);
    m_Position += n;
    return n;
}
