// Byte sources (file windows through callbacks or stdio, memory blocks) and the
// choice of decoder by the data's own first bytes.
#include "shims/SoundKit/SoundKitDecoder.h"
#include "utils/RegularFile.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace SoundKit
{
namespace detail
{
namespace
{
// Reads from a shared block of bytes that it never changes; each instance keeps only its own
// position, so clones can read the same block independently.
class MemoryByteSource final : public ByteSource
{
public:
    explicit MemoryByteSource(std::shared_ptr<const std::vector<uint8_t>> bytes) : m_Bytes(std::move(bytes)) {}

    Result Read(void* destination, uint32_t bytes, uint32_t* got) override
    {
        // The subtraction cannot wrap: Seek() refuses a position past the end and Read() advances
        // only by what it copied.
        const uint64_t left = m_Bytes->size() - m_Position;
        const uint32_t count = uint32_t(std::min<uint64_t>(left, bytes));
        // An empty vector may hand out a null pointer, which memcpy must not get even for zero
        // bytes.
        if (count > 0)
            std::memcpy(destination, m_Bytes->data() + m_Position, count);
        m_Position += count;
        *got = count;
        // A short read still delivers its bytes. With 10 bytes, position 8 and a request for 4,
        // two are copied, got is 2 and the result is kResultFileEOF. A read that ends exactly at
        // the end is kResultOk.
        return count < bytes ? kResultFileEOF : kResultOk;
    }

    Result Seek(uint64_t position) override
    {
        if (position > m_Bytes->size())
            return kResultFileCouldNotSeek;
        m_Position = position;
        return kResultOk;
    }

    uint64_t Size() const override { return m_Bytes->size(); }
    uint64_t Tell() const override { return m_Position; }
    // The clone starts at position 0, not where this source stands.
    std::unique_ptr<ByteSource> Clone() const override { return std::make_unique<MemoryByteSource>(m_Bytes); }

private:
    std::shared_ptr<const std::vector<uint8_t>> m_Bytes;
    uint64_t m_Position = 0;
};

// The kit's own file reading when the caller gave no callbacks.
Result StdioOpen(const char* name, uint32_t* fileSize, void** handle, void**)
{
    // Only a regular file is a sound file: a named pipe would be waited on, a device read without end.
    uint64_t length = 0;
    std::string refused;
    // Library calls do not clear errno on success, so an old ENOENT could otherwise turn some
    // other failure into "not found".
    errno = 0;
    FileHandle opened = OpenRegularFile(name ? name : "", length, refused);
    if (!opened)
        return errno == ENOENT ? kResultFileNotFound : kResultFileBad;
    // From here the raw FILE* is owned by hand: each failure below must close it, and after
    // success StdioClose() does.
    std::FILE* file = opened.release();
    if (std::fseek(file, 0, SEEK_END) != 0)
    {
        std::fclose(file);
        return kResultFileBad;
    }
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // The callback interface carries sizes in 32 bits, so a larger file is refused rather than
    // reported with a truncated size.
    if (size < 0 || uint64_t(size) > 0xffffffffu)
    {
        std::fclose(file);
        return kResultFileBad;
    }
    *fileSize = uint32_t(size);
    *handle = file;
    return kResultOk;
}

Result StdioClose(void* handle, void*)
{
    return std::fclose(static_cast<std::FILE*>(handle)) == 0 ? kResultOk : kResultFileBad;
}

Result StdioRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead, void*)
{
    const size_t got = std::fread(buffer, 1, sizeBytes, static_cast<std::FILE*>(handle));
    *bytesRead = uint32_t(got);
    // fread gives a short count both at the end and on an error; ferror tells them apart. The
    // bytes that did arrive are reported in either case.
    if (got < sizeBytes)
        return std::ferror(static_cast<std::FILE*>(handle)) ? kResultFileBad : kResultFileEOF;
    return kResultOk;
}

Result StdioSeek(void* handle, uint32_t position, void*)
{
    return std::fseek(static_cast<std::FILE*>(handle), long(position), SEEK_SET) == 0 ? kResultOk
                                                                                       : kResultFileCouldNotSeek;
}

// A window of m_Size bytes starting at m_Offset in an open file. Positions seen by callers count
// from the start of the window. The object owns the handle and closes it when destroyed.
class FileByteSource final : public ByteSource
{
public:
    FileByteSource(const FileCallbacks& callbacks, void* handle, void* userData, uint64_t offset, uint64_t size,
        bool wait)
        : m_Callbacks(callbacks), m_Handle(handle), m_UserData(userData), m_Offset(offset), m_Size(size), m_Wait(wait)
    {
    }

    ~FileByteSource() override { m_Callbacks.close(m_Handle, m_UserData); }

    Result Read(void* destination, uint32_t bytes, uint32_t* got) override
    {
        *got = 0;
        // m_Position never exceeds m_Size, so this cannot wrap; it keeps a read from running into
        // file data behind the window.
        const uint32_t wanted = uint32_t(std::min<uint64_t>(bytes, m_Size - m_Position));
        uint8_t* out = static_cast<uint8_t*>(destination);
        // Seek() only records the position and the file is moved here, so several seeks in a row
        // cost one callback. If the callback fails the flag stays set and the next read tries
        // again.
        if (m_SeekNeeded)
        {
            const Result seek = SeekFile(m_Offset + m_Position);
            if (seek != kResultOk)
                return seek;
            m_SeekNeeded = false;
        }
        // Counted over the whole call, not per chunk: 400 waits of 5 ms make about two seconds in
        // total, even if some bytes arrive in between.
        int waits = 0;
        while (*got < wanted)
        {
            uint32_t read = 0;
            const Result result = m_Callbacks.read(m_Handle, out + *got, wanted - *got, &read, m_UserData);
            // A callback that reports more than it was asked for would push m_Position past the
            // window and make the later subtraction wrap.
            read = std::min(read, wanted - *got);
            *got += read;
            m_Position += read;
            if (result == kResultNotReady && m_Wait && waits < 400)
            {
                // Bytes still arriving: the loader thread may wait for them a while.
                ++waits;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // Success with zero bytes counts as the end, otherwise the loop would spin.
            // kResultNotReady, once waiting is off or used up, is returned as it is, with got and
            // the position covering what arrived.
            if (result != kResultOk || read == 0)
            {
                if (result != kResultOk && result != kResultFileEOF)
                    return result;
                break;
            }
        }
        // Compared with the request, not with the clamped amount: at position 90 of a 100-byte
        // window a request for 20 yields 10 bytes and kResultFileEOF, even if the file goes on.
        return *got < bytes ? kResultFileEOF : kResultOk;
    }

    Result Seek(uint64_t position) override
    {
        if (position > m_Size)
            return kResultFileCouldNotSeek;
        if (position != m_Position)
        {
            m_Position = position;
            m_SeekNeeded = true;
        }
        return kResultOk;
    }

    uint64_t Size() const override { return m_Size; }
    uint64_t Tell() const override { return m_Position; }

    // Takes a position in the whole file, not in the window, and refuses what the 32-bit callback
    // could not express.
    Result SeekFile(uint64_t position)
    {
        if (position > 0xffffffffu)
            return kResultFileCouldNotSeek;
        return m_Callbacks.seek(m_Handle, uint32_t(position), m_UserData);
    }

private:
    FileCallbacks m_Callbacks;
    void* m_Handle;
    void* m_UserData;
    uint64_t m_Offset;
    uint64_t m_Size;
    bool m_Wait;
    uint64_t m_Position = 0;
    // Starts false because OpenFileSource() has already moved the file to the window's start.
    bool m_SeekNeeded = false;
};

bool Matches(const uint8_t* bytes, size_t size, size_t at, const char* text)
{
    const size_t length = std::strlen(text);
    return size >= at + length && std::memcmp(bytes + at, text, length) == 0;
}

// The kind of data by its first bytes.
SoundType Recognise(const uint8_t* bytes, size_t size)
{
    // RIFF is a container for several kinds of data, so the form name at byte 8 has to match too.
    if (Matches(bytes, size, 0, "RIFF") && Matches(bytes, size, 8, "WAVE"))
        return kSoundTypeWAV;
    if (Matches(bytes, size, 0, "OggS"))
        return kSoundTypeOggVorbis;
    if (Matches(bytes, size, 0, "Extended Module:"))
        return kSoundTypeXM;
    if (Matches(bytes, size, 0, "IMPM"))
        return kSoundTypeIT;
    if (Matches(bytes, size, 44, "SCRM"))
        return kSoundTypeS3M;
    // The tag follows a 20-byte title, 31 sample headers of 30 bytes, two single bytes and 128
    // order bytes: 20 + 930 + 2 + 128 = 1080.
    static const char* const kModTags[] = {"M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN"};
    for (const char* tag : kModTags)
        if (Matches(bytes, size, 1080, tag))
            return kSoundTypeMOD;
    if (Matches(bytes, size, 0, "ID3"))
        return kSoundTypeMPEG;
    // An MPEG frame starts with eleven set bits. FF FB passes, since FB & E0 is E0; FF D8 does
    // not. So weak a test comes last, after the textual signatures.
    if (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)
        return kSoundTypeMPEG;
    return kSoundTypeUnknown;
}

// The source goes by reference so that an opener can take it or leave it; OpenDecoder() looks at
// the pointer afterwards to see whether another attempt is possible.
Result OpenAs(SoundType type, std::unique_ptr<ByteSource>& source, const DecoderRequest& request,
    std::unique_ptr<Decoder>& decoder)
{
    switch (type)
    {
    case kSoundTypeWAV: return OpenWavDecoder(source, decoder);
    case kSoundTypeOggVorbis: return OpenOggDecoder(source, decoder);
    case kSoundTypeMPEG: return OpenMp3Decoder(source, request, decoder);
    case kSoundTypeIT:
    case kSoundTypeMOD:
    case kSoundTypeS3M:
    case kSoundTypeXM: return OpenModuleDecoder(source, type, request, decoder);
    case kSoundTypeRaw: return OpenRawDecoder(source, request, decoder);
    default: return kResultFormat;
    }
}
} // namespace

Result OpenFileSource(const FileCallbacks& callbacks, const char* name, uint32_t offset, uint32_t length,
    bool waitWhenNotReady, std::unique_ptr<ByteSource>& source)
{
    FileCallbacks use = callbacks;
    // The four functions are replaced as a set, since a handle from one open function means
    // nothing to another set's read or close.
    if (!use.open)
        use = FileCallbacks{&StdioOpen, &StdioClose, &StdioRead, &StdioSeek};
    uint32_t fileSize = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    Result result = use.open(name, &fileSize, &handle, &userData);
    int waits = 0;
    while (result == kResultNotReady && waitWhenNotReady && waits++ < 400)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        result = use.open(name, &fileSize, &handle, &userData);
    }
    if (result != kResultOk)
        return result;
    if (offset > fileSize)
    {
        // No source object owns the handle yet, so it is closed by hand. An offset equal to the
        // file size passes and gives an empty window.
        use.close(handle, userData);
        return kResultFileBad;
    }
    const uint64_t available = uint64_t(fileSize) - offset;
    // Length 0 means up to the end. With a file of 1000 bytes and offset 200, both length 0 and
    // length 900 give 800.
    const uint64_t size = length == 0 ? available : std::min<uint64_t>(length, available);
    std::unique_ptr<FileByteSource> file =
        std::make_unique<FileByteSource>(use, handle, userData, offset, size, waitWhenNotReady);
    // The new object owns the handle by now, so on failure its destructor closes it.
    result = file->SeekFile(offset);
    if (result != kResultOk)
        return result;
    source = std::move(file);
    return kResultOk;
}

std::unique_ptr<ByteSource> MemorySource(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    return std::make_unique<MemoryByteSource>(std::move(bytes));
}

// Serves fseek-like callers: a whence other than SEEK_CUR or SEEK_END counts from the start. With
// size 100, offset -10 from SEEK_END gives 90.
int64_t SeekFrom(ByteSource& source, int64_t offset, int whence)
{
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = int64_t(source.Tell());
    else if (whence == SEEK_END)
        base = int64_t(source.Size());
    const int64_t target = base + offset;
    // The sign is tested before the cast, which would turn a negative target into a huge position.
    if (target < 0 || source.Seek(uint64_t(target)) != kResultOk)
        return -1;
    return target;
}

Result ReadAll(ByteSource& source, size_t cap, std::vector<uint8_t>& bytes)
{
    // Checked before the resize so that an oversized source costs no allocation.
    if (source.Size() > cap)
        return kResultMemory;
    bytes.resize(size_t(source.Size()));
    Result result = source.Seek(0);
    if (result != kResultOk)
        return result;
    uint32_t got = 0;
    result = source.Read(bytes.data(), uint32_t(bytes.size()), &got);
    // The source promised Size() bytes, so an early end is a bad file here rather than a normal
    // kResultFileEOF.
    if (got != bytes.size())
        return result != kResultOk && result != kResultFileEOF ? result : kResultFileBad;
    return kResultOk;
}

Result OpenDecoder(std::unique_ptr<ByteSource> source, const DecoderRequest& request, std::unique_ptr<Decoder>& decoder)
{
    if (request.suggested == kSoundTypeSoundBank)
        return kResultFormat;
    // Raw data has no header to recognise, so the probe is skipped.
    if ((request.mode & kModeOpenRaw) || request.suggested == kSoundTypeRaw)
        return OpenRawDecoder(source, request, decoder);
    // Just long enough for the farthest signature, four bytes at 1080. Shorter data is fine:
    // Recognise() gets the count actually read, not the array size.
    uint8_t head[1084] = {};
    uint32_t got = 0;
    Result result = source->Read(head, sizeof(head), &got);
    if (result != kResultOk && result != kResultFileEOF)
        return result;
    result = source->Seek(0);
    if (result != kResultOk)
        return result;
    const SoundType recognised = Recognise(head, got);
    // The suggested type is tried first; the bytes decide when it does not fit.
    if (request.suggested != kSoundTypeUnknown && request.suggested != recognised)
    {
        result = OpenAs(request.suggested, source, request, decoder);
        if (result == kResultOk)
            return result;
        // The failed opener took the source with it, so there are no bytes left for a second
        // attempt.
        if (!source)
            return result;
        // The failed attempt may have read ahead; the next opener has to start at the first byte
        // again.
        source->Seek(0);
    }
    if (recognised == kSoundTypeUnknown)
        return kResultFormat;
    return OpenAs(recognised, source, request, decoder);
}
} // namespace detail
} // namespace SoundKit
