// Ogg Vorbis through libvorbisfile, reading our byte source through its
// callbacks. libvorbis checks the stream's own structure; here the channel
// count and rate are checked, a chained stream that changes its layout ends
// where it changes, and holes in the data are skipped.
#include "shims/SoundKit/SoundKitDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

namespace SoundKit
{
namespace detail
{
namespace
{
// Lets libvorbisfile pull data from a ByteSource and interleaves the separate channel arrays it
// decodes. OpenOggDecoder rewinds the source and calls Open, which opens the stream, checks its
// layout and takes ownership of the source last. The library holds a raw pointer to the source and
// gets no close callback, so only the unique_ptr ends the source's life. Read continues from the
// library's own position, which Seek moves.
size_t OggRead(void* destination, size_t size, size_t count, void* user)
{
    ByteSource* source = static_cast<ByteSource*>(user);
    const uint64_t bytes = uint64_t(size) * uint64_t(count);
    // A zero size would divide by zero below, and the cap keeps the byte count within the 32 bits
    // that Read takes.
    if (size == 0 || bytes > 0x7fffffffu)
        return 0;
    uint32_t got = 0;
    source->Read(destination, uint32_t(bytes), &got);
    return got / size;
}

int OggSeek(void* user, ogg_int64_t offset, int whence)
{
    // The library expects fseek's convention, 0 for success, while SeekFrom returns a position.
    return SeekFrom(*static_cast<ByteSource*>(user), int64_t(offset), whence) < 0 ? -1 : 0;
}

long TellCallback(void* user) { return long(static_cast<ByteSource*>(user)->Tell()); }

class OggDecoder final : public Decoder
{
public:
    OggDecoder() = default;
    ~OggDecoder() override
    {
        // m_Open is set only after ov_open_callbacks succeeds, so a file that never opened is not
        // cleared. The source is still alive here, as members are destroyed after this body.
        if (m_Open)
            ov_clear(&m_File);
    }

    Result Open(std::unique_ptr<ByteSource>& source)
    {
        const ov_callbacks callbacks = {&OggRead, &OggSeek, nullptr, &TellCallback};
        if (ov_open_callbacks(source.get(), &m_File, nullptr, 0, callbacks) != 0)
            return kResultFileBad;
        m_Open = true;
        const vorbis_info* info = ov_info(&m_File, -1);
        if (!info || info->channels < 1 || info->channels > 255 || info->rate <= 0 || info->rate > 1000000)
            return kResultFileBad;
        m_Format.type = kSoundTypeOggVorbis;
        m_Format.format = kSoundFormatPCM16;
        m_Format.bits = 16;
        m_Format.channels = info->channels;
        m_Format.rate = int(info->rate);
        // A stream that cannot seek gets a negative total, which the next lines turn into an
        // unknown length.
        const ogg_int64_t total = ov_seekable(&m_File) ? ov_pcm_total(&m_File, -1) : OV_EINVAL;
        m_Format.framesKnown = total >= 0;
        m_Format.frames = total >= 0 ? uint64_t(total) : 0;
        m_Source = std::move(source);
        return kResultOk;
    }

    Result Read(float* out, uint32_t frames, uint32_t* got) override
    {
        *got = 0;
        const int channels = m_Format.channels;
        int holes = 0;
        while (*got < frames)
        {
            float** pcm = nullptr;
            int section = 0;
            const long read = ov_read_float(&m_File, &pcm, int(std::min<uint32_t>(frames - *got, 4096)), &section);
            // Up to 63 holes in one call are skipped; the 64th falls through to the check below
            // and returns kResultFileBad, so a badly damaged stream cannot hold the caller here.
            if (read == OV_HOLE && ++holes < 64)
                continue;
            if (read <= 0)
                return read == 0 ? kResultOk : kResultFileBad;
            // section names the link these frames came from, so the layout is checked before the
            // channel arrays are indexed.
            const vorbis_info* info = ov_info(&m_File, section);
            if (!info || info->channels != channels)
                return kResultOk; // a link with another layout: the sound ends here
            const uint32_t count = uint32_t(std::min<long>(read, long(frames - *got)));
            // The library gives one array per channel. In stereo, with nothing written yet, frame
            // 3 of channel 1 lands at out[7].
            for (uint32_t k = 0; k < count; ++k)
                for (int c = 0; c < channels; ++c)
                    out[size_t(*got + k) * size_t(channels) + size_t(c)] = pcm[c][k];
            *got += count;
        }
        return kResultOk;
    }

    Result Seek(uint64_t frame) override
    {
        if (ov_pcm_seek(&m_File, ogg_int64_t(frame)) != 0)
            return kResultFileCouldNotSeek;
        return kResultOk;
    }

private:
    OggVorbis_File m_File{};
    bool m_Open = false;
    std::unique_ptr<ByteSource> m_Source;
};
} // namespace

Result OpenOggDecoder(std::unique_ptr<ByteSource>& source, std::unique_ptr<Decoder>& decoder)
{
    source->Seek(0);
    std::unique_ptr<OggDecoder> ogg = std::make_unique<OggDecoder>();
    // On failure the source stays with the caller, for another decoder.
    const Result result = ogg->Open(source);
    if (result != kResultOk)
        return result;
    decoder = std::move(ogg);
    return kResultOk;
}
} // namespace detail
} // namespace SoundKit
