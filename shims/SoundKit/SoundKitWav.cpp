// Our own PCM readers: RIFF WAVE files (integer PCM of 8 to 32 bits, 32- and
// 64-bit float, plain or extensible format chunks) and headerless raw PCM.
// Every chunk size is checked against the bytes there are: a truncated file or a
// header that claims more than the file holds is refused with kResultFileBad.
#include "shims/SoundKit/SoundKitDecoder.h"

#include <algorithm>
#include <cstring>

namespace SoundKit
{
namespace detail
{
namespace
{
enum class Encoding
{
    Unsigned8,
    Signed16,
    Signed24,
    Signed32,
    Float32,
    Float64
};

// The value is built from shifted bytes, so it doesn't depend on the host's byte order or on the
// alignment of p: the bytes 34 12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to uint32_t before the shift. Shifted as a plain int, a top byte of 0x80 or
// more would run into the sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Reads interleaved PCM frames of a fixed encoding from a byte range of a source.
class PcmDecoder final : public Decoder
{
public:
    // Takes ownership of the source but doesn't move its read position. Both openers therefore
    // call Seek(0) before the first Read, which puts the source at dataStart to match m_Frame = 0.
    // m_FrameBytes covers one sample of every channel: 16-bit stereo makes 2 * 2 = 4.
    PcmDecoder(std::unique_ptr<ByteSource> source, uint64_t dataStart, uint64_t frames, Encoding encoding,
        const DecodedFormat& format)
        : m_Source(std::move(source)), m_DataStart(dataStart), m_Frames(frames), m_Encoding(encoding)
    {
        m_Format = format;
        m_Format.frames = frames;
        m_Format.framesKnown = true;
        m_FrameBytes = uint32_t(format.channels) * BytesOf(encoding);
    }

    static uint32_t BytesOf(Encoding encoding)
    {
        switch (encoding)
        {
        case Encoding::Unsigned8: return 1;
        case Encoding::Signed16: return 2;
        case Encoding::Signed24: return 3;
        case Encoding::Signed32:
        case Encoding::Float32: return 4;
        case Encoding::Float64: return 8;
        }
        return 1;
    }

    bool IsCompressed() const override { return false; }

    // Fills out with up to frames interleaved frames, so it needs room for frames * channels
    // floats. The end of the data is no error: the call returns kResultOk with *got below the
    // request, or 0 once nothing is left.
    Result Read(float* out, uint32_t frames, uint32_t* got) override
    {
        *got = 0;
        // This can't wrap below zero: Seek refuses positions past m_Frames, and the loop advances
        // by at most what is left.
        const uint64_t left = m_Frames - m_Frame;
        uint32_t wanted = uint32_t(std::min<uint64_t>(frames, left));
        const size_t samples = size_t(m_Format.channels);
        while (wanted > 0)
        {
            const uint32_t batch = std::min<uint32_t>(wanted, uint32_t(sizeof(m_Buffer) / m_FrameBytes));
            uint32_t bytes = 0;
            const Result result = m_Source->Read(m_Buffer, batch * m_FrameBytes, &bytes);
            // Only complete frames count. Bytes of a cut-off last frame are dropped here, and the
            // short batch then ends the loop with an error.
            const uint32_t whole = bytes / m_FrameBytes;
            Convert(m_Buffer, out + size_t(*got) * samples, size_t(whole) * samples);
            *got += whole;
            m_Frame += whole;
            wanted -= whole;
            // The frame count was derived from the source's size, so running dry inside that range
            // means bad data, even if the source reports success or end of file. Other errors pass
            // through unchanged. Frames converted before the failure stay counted in *got.
            if (whole < batch)
                return result == kResultOk || result == kResultFileEOF ? kResultFileBad : result;
        }
        return kResultOk;
    }

    Result Seek(uint64_t frame) override
    {
        // The position just past the last frame is allowed; a Read from there returns 0 frames.
        if (frame > m_Frames)
            return kResultInvalidPosition;
        const Result result = m_Source->Seek(m_DataStart + frame * m_FrameBytes);
        // The frame counter moves only if the source did, since Read works out the remaining
        // frames from it.
        if (result == kResultOk)
            m_Frame = frame;
        return result;
    }

private:
    // Integer samples are divided by half their range, so the lowest value of each width becomes
    // exactly -1.0; for 16 bits, -32768 gives -1.0 and 16384 gives 0.5. The samples argument
    // counts single values, not frames.
    void Convert(const uint8_t* in, float* out, size_t samples) const
    {
        switch (m_Encoding)
        {
        case Encoding::Unsigned8:
            // 8-bit samples are unsigned with silence at 128: 0 gives -1.0, 128 gives 0.0 and 255
            // gives 0.9921875.
            for (size_t i = 0; i < samples; ++i)
                out[i] = (float(in[i]) - 128.0f) * (1.0f / 128.0f);
            break;
        case Encoding::Signed16:
            for (size_t i = 0; i < samples; ++i)
                out[i] = float(int16_t(Le16(in + 2 * i))) * (1.0f / 32768.0f);
            break;
        case Encoding::Signed24:
            for (size_t i = 0; i < samples; ++i)
            {
                const uint8_t* p = in + 3 * i;
                // The three bytes go into the top of a 32-bit word so that the shift back down by
                // 8 copies the sign. FF FF FF becomes 0xFFFFFF00, which is -256, and then -1.
                const int32_t value = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
                out[i] = float(value) * (1.0f / 8388608.0f);
            }
            break;
        case Encoding::Signed32:
            // The product is exact in double, so rounding happens just once, on narrowing to
            // float. The highest value, 2147483647, rounds up to 1.0.
            for (size_t i = 0; i < samples; ++i)
                out[i] = float(double(int32_t(Le32(in + 4 * i))) * (1.0 / 2147483648.0));
            break;
        case Encoding::Float32:
            // Float samples keep their bits and aren't clamped, so values beyond 1.0 and NaNs
            // reach the caller. memcpy reinterprets the bits without breaking the aliasing rules.
            for (size_t i = 0; i < samples; ++i)
            {
                const uint32_t bits = Le32(in + 4 * i);
                float value;
                std::memcpy(&value, &bits, 4);
                out[i] = value;
            }
            break;
        case Encoding::Float64:
            for (size_t i = 0; i < samples; ++i)
            {
                const uint64_t bits = uint64_t(Le32(in + 8 * i)) | (uint64_t(Le32(in + 8 * i + 4)) << 32);
                double value;
                std::memcpy(&value, &bits, 8);
                out[i] = float(value);
            }
            break;
        }
    }

    std::unique_ptr<ByteSource> m_Source;
    uint64_t m_DataStart;
    uint64_t m_Frames;
    Encoding m_Encoding;
    uint32_t m_FrameBytes = 1;
    // The next frame to read, counted from m_DataStart. It has to agree with the source's position
    // and never exceeds m_Frames.
    uint64_t m_Frame = 0;
    uint8_t m_Buffer[16384];
};

// Maps a format tag and bit depth to an encoding: tag 1 is integer PCM, tag 3 is IEEE float. On
// false the outputs may be half set (tag 3 with 16 bits sets format but not encoding), so the
// caller mustn't use them.
bool EncodingOf(uint16_t tag, uint16_t bits, Encoding& encoding, SoundFormat& format)
{
    if (tag == 1)
    {
        switch (bits)
        {
        case 8: encoding = Encoding::Unsigned8; format = kSoundFormatPCM8; return true;
        case 16: encoding = Encoding::Signed16; format = kSoundFormatPCM16; return true;
        case 24: encoding = Encoding::Signed24; format = kSoundFormatPCM24; return true;
        case 32: encoding = Encoding::Signed32; format = kSoundFormatPCM32; return true;
        default: return false;
        }
    }
    if (tag == 3)
    {
        format = kSoundFormatPCMFloat;
        if (bits == 32)
            encoding = Encoding::Float32;
        else if (bits == 64)
            encoding = Encoding::Float64;
        else
            return false;
        return true;
    }
    return false;
}

// Success is judged by the byte count alone. got starts at 0, so a read that fails without storing
// a count is seen as short.
bool ReadExactly(ByteSource& source, void* destination, uint32_t bytes)
{
    uint32_t got = 0;
    source.Read(destination, bytes, &got);
    return got == bytes;
}
} // namespace

// Walks the chunks until the sample data is found. The caller's source is moved from only after
// all header checks have passed, so a refusal by them leaves it with the caller, though at another
// read position. kResultFormat means another file type or an unsupported encoding, kResultFileBad
// a damaged WAVE file.
Result OpenWavDecoder(std::unique_ptr<ByteSource>& source, std::unique_ptr<Decoder>& decoder)
{
    ByteSource& in = *source;
    const uint64_t size = in.Size();
    uint8_t header[12];
    if (in.Seek(0) != kResultOk || !ReadExactly(in, header, 12))
        return kResultFileBad;
    // The RIFF size in bytes 4 to 7 isn't consulted; chunks are measured against the source's own
    // size.
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return kResultFormat;
    bool haveFormat = false;
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    uint64_t at = 12;
    // The condition also guarantees that size - body below can't wrap. Reaching the end without a
    // data chunk falls out to kResultFileBad.
    while (at + 8 <= size)
    {
        uint8_t chunk[8];
        if (in.Seek(at) != kResultOk || !ReadExactly(in, chunk, 8))
            return kResultFileBad;
        const uint32_t chunkSize = Le32(chunk + 4);
        const uint64_t body = at + 8;
        if (chunkSize > size - body)
            return kResultFileBad; // claims more than the file holds
        // Only the first format chunk counts; a later one is skipped like an unknown chunk.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat)
        {
            if (chunkSize < 16)
                return kResultFileBad;
            uint8_t fmt[40] = {};
            const uint32_t take = std::min<uint32_t>(chunkSize, sizeof(fmt));
            if (!ReadExactly(in, fmt, take))
                return kResultFileBad;
            tag = Le16(fmt);
            channels = Le16(fmt + 2);
            rate = Le32(fmt + 4);
            blockAlign = Le16(fmt + 12);
            bits = Le16(fmt + 14);
            if (tag == 0xFFFE)
            {
                // Extensible: the real tag leads the sub-format identifier.
                if (chunkSize < 40 || Le16(fmt + 16) < 22)
                    return kResultFileBad;
                // The extension starts at offset 18, and its first 6 bytes come before the
                // sub-format. bits keeps the container size read from offset 14.
                tag = Le16(fmt + 24);
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
                return kResultFileBad;
            Encoding encoding;
            DecodedFormat format;
            if (!EncodingOf(tag, bits, encoding, format.format))
                return kResultFormat;
            // Matching blockAlign against the computed frame size also rules out 0, which the
            // division below relies on. 24-bit stereo, for instance, must state 2 * 3 = 6.
            if (channels == 0 || rate == 0 || rate > 1000000 ||
                blockAlign != uint32_t(channels) * PcmDecoder::BytesOf(encoding))
                return kResultFileBad;
            format.type = kSoundTypeWAV;
            format.channels = channels;
            format.bits = bits;
            format.rate = int(rate);
            // A trailing partial frame is left out: 10 bytes of 4-byte frames make 2 frames.
            const uint64_t frames = chunkSize / blockAlign;
            decoder = std::make_unique<PcmDecoder>(std::move(source), body, frames, encoding, format);
            return decoder->Seek(0);
        }
        // Chunks are padded to even lengths, and the pad byte isn't part of the stated size. A
        // 5-byte chunk whose body starts at 44 is followed by the next header at 50.
        at = body + chunkSize + (chunkSize & 1);
    }
    return kResultFileBad;
}

// There is no header to check, so encoding, channels and rate come from the request and the whole
// source counts as samples. The parameters are checked before the source is moved from, so
// kResultInvalidParam leaves it with the caller.
Result OpenRawDecoder(std::unique_ptr<ByteSource>& source, const DecoderRequest& request, std::unique_ptr<Decoder>& decoder)
{
    Encoding encoding;
    DecodedFormat format;
    format.format = request.rawFormat;
    switch (request.rawFormat)
    {
    case kSoundFormatPCM8: encoding = Encoding::Unsigned8; format.bits = 8; break; // unsigned, as in WAV files
    case kSoundFormatPCM16: encoding = Encoding::Signed16; format.bits = 16; break;
    case kSoundFormatPCM24: encoding = Encoding::Signed24; format.bits = 24; break;
    case kSoundFormatPCM32: encoding = Encoding::Signed32; format.bits = 32; break;
    case kSoundFormatPCMFloat: encoding = Encoding::Float32; format.bits = 32; break;
    default: return kResultInvalidParam;
    }
    if (request.rawChannels < 1 || request.rawChannels > 8 || request.rawRate <= 0 || request.rawRate > 1000000)
        return kResultInvalidParam;
    format.type = kSoundTypeRaw;
    format.channels = request.rawChannels;
    format.rate = request.rawRate;
    // Left-over bytes are ignored: 1001 bytes of 16-bit stereo give 250 frames.
    const uint64_t frames = source->Size() / (uint64_t(format.channels) * PcmDecoder::BytesOf(encoding));
    decoder = std::make_unique<PcmDecoder>(std::move(source), 0, frames, encoding, format);
    return decoder->Seek(0);
}
} // namespace detail
} // namespace SoundKit
