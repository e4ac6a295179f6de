// MPEG audio through libmpg123, reading our byte source through its reader
// callbacks, decoding to float. A stream whose layout changes midway ends there.
#include "shims/SoundKit/SoundKitDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace SoundKit
{
namespace detail
{
namespace
{
// Feeds libmpg123 from a ByteSource through two callbacks and passes on the float frames it
// decodes. OpenMp3Decoder rewinds the source and calls Open, which fixes the output format, fills
// m_Format and takes the source last, so a failed open leaves it with the caller. The library
// holds only a raw pointer to the source, which must therefore outlive the handle. Read and Seek
// work straight on the handle, which keeps the playback position.
mpg123_ssize_t ReadCallback(void* user, void* destination, size_t bytes)
{
    ByteSource* source = static_cast<ByteSource*>(user);
    uint32_t got = 0;
    const Result result = source->Read(destination, uint32_t(std::min<size_t>(bytes, 0x7fffffff)), &got);
    // Bytes that arrived before a failure are still delivered. Only an empty read that failed for
    // a reason other than the end of the file is an error; an empty read at the end returns 0,
    // which the library takes as end of data.
    if (got == 0 && result != kResultOk && result != kResultFileEOF)
        return -1;
    return mpg123_ssize_t(got);
}

off_t SeekCallback(void* user, off_t offset, int whence)
{
    return off_t(SeekFrom(*static_cast<ByteSource*>(user), int64_t(offset), whence));
}

class Mp3Decoder final : public Decoder
{
public:
    ~Mp3Decoder() override
    {
        // This body runs before m_Source is destroyed, so the handle is closed while its source
        // still exists.
        if (m_Handle)
        {
            mpg123_close(m_Handle);
            mpg123_delete(m_Handle);
        }
    }

    Result Open(std::unique_ptr<ByteSource>& source, const DecoderRequest& request)
    {
        static std::once_flag once;
        // The library is set up once per process, even when several threads open their first sound
        // together.
        std::call_once(once, [] { mpg123_init(); });
        int error = MPG123_OK;
        m_Handle = mpg123_new(nullptr, &error);
        if (!m_Handle)
            return kResultMemory;
        mpg123_param(m_Handle, MPG123_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
        if (mpg123_replace_reader_handle(m_Handle, &ReadCallback, &SeekCallback, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_Handle, source.get()) != MPG123_OK)
            return kResultFormat;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m_Handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
            channels > 2 || encoding != MPG123_ENC_FLOAT_32)
            return kResultFormat;
        // Hold the format found so that no later frame switches it.
        mpg123_format_none(m_Handle);
        mpg123_format(m_Handle, rate, channels, encoding);
        // A scan walks the whole stream to count its frames. Without it the length may be an
        // estimate, so the cost is paid only when the mode asks for it.
        if (request.mode & (kModeMpegSearch | kModeAccurateTime))
            mpg123_scan(m_Handle);
        const off_t length = mpg123_length(m_Handle);
        m_Format.type = kSoundTypeMPEG;
        // This is the format reported to callers; Read delivers 32-bit floats all the same.
        m_Format.format = kSoundFormatPCM16;
        m_Format.bits = 16;
        m_Format.channels = channels;
        m_Format.rate = int(rate);
        m_Format.framesKnown = length > 0;
        m_Format.frames = length > 0 ? uint64_t(length) : 0;
        // Moving the unique_ptr does not move the object, so the pointer given to the library
        // stays valid.
        m_Source = std::move(source);
        return kResultOk;
    }

    Result Read(float* out, uint32_t frames, uint32_t* got) override
    {
        *got = 0;
        const size_t frameBytes = sizeof(float) * size_t(m_Format.channels);
        while (*got < frames)
        {
            size_t done = 0;
            const int result = mpg123_read(m_Handle, out + size_t(*got) * size_t(m_Format.channels),
                size_t(frames - *got) * frameBytes, &done);
            *got += uint32_t(done / frameBytes);
            if (result == MPG123_DONE || result == MPG123_NEW_FORMAT)
                return kResultOk;
            // An error after some frames counts as a short read, so what was decoded is kept; only
            // a call that got nothing reports the failure.
            if (result != MPG123_OK)
                return *got > 0 ? kResultOk : kResultFileBad;
            // Success without any bytes would otherwise keep this loop going for ever.
            if (done == 0)
                return kResultOk;
        }
        return kResultOk;
    }

    Result Seek(uint64_t frame) override
    {
        return mpg123_seek(m_Handle, off_t(frame), SEEK_SET) < 0 ? kResultFileCouldNotSeek : kResultOk;
    }

private:
    mpg123_handle* m_Handle = nullptr;
    std::unique_ptr<ByteSource> m_Source;
};
} // namespace

Result OpenMp3Decoder(std::unique_ptr<ByteSource>& source, const DecoderRequest& request, std::unique_ptr<Decoder>& decoder)
{
    source->Seek(0);
    std::unique_ptr<Mp3Decoder> mp3 = std::make_unique<Mp3Decoder>();
    const Result result = mp3->Open(source, request);
    if (result != kResultOk)
        return result;
    decoder = std::move(mp3);
    return kResultOk;
}
} // namespace detail
} // namespace SoundKit
