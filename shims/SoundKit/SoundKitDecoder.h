#pragma once

// Where a sound's bytes come from, and the decoders that turn them into
// interleaved float frames. Every reader checks sizes against the bytes there
// are: a damaged or lying header is refused with kResultFileBad, data of a kind
// no decoder knows with kResultFormat.

#include "shims/SoundKit/SoundKit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace SoundKit
{
namespace detail
{
// Bytes of a file window or a memory block; positions relative to its start.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Fewer bytes than asked only at the end (kResultFileEOF) or on a failure.
    virtual Result Read(void* destination, uint32_t bytes, uint32_t* got) = 0;
    virtual Result Seek(uint64_t position) = 0;
    virtual uint64_t Size() const = 0;
    virtual uint64_t Tell() const = 0;
    // A fresh source over the same bytes, for another decoder.
    virtual std::unique_ptr<ByteSource> Clone() const { return nullptr; }
};

struct FileCallbacks
{
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
};

// The bytes [offset, offset + length) of a file (length 0: to its end), read
// through the callbacks, or with stdio when there are none. `waitWhenNotReady`
// lets reads retry a file whose bytes are still arriving (loader thread only).
Result OpenFileSource(const FileCallbacks& callbacks, const char* name, uint32_t offset, uint32_t length,
    bool waitWhenNotReady, std::unique_ptr<ByteSource>& source);
std::unique_ptr<ByteSource> MemorySource(std::shared_ptr<const std::vector<uint8_t>> bytes);

struct DecodedFormat
{
    SoundType type = kSoundTypeUnknown;
    SoundFormat format = kSoundFormatNone;
    int channels = 0;
    int bits = 0;
    int rate = 0;
    uint64_t frames = 0;
    bool framesKnown = false;
};

class Decoder
{
public:
    virtual ~Decoder() = default;
    // Fewer frames than asked only at the end of the data (or on an error, which returns non-zero).
    virtual Result Read(float* out, uint32_t frames, uint32_t* got) = 0;
    virtual Result Seek(uint64_t frame) = 0;
    // Whether every channel of the kit may decode its own copy cheaply from memory.
    virtual bool IsCompressed() const { return true; }
    const DecodedFormat& Format() const { return m_Format; }

protected:
    DecodedFormat m_Format;
};

struct DecoderRequest
{
    uint32_t mode = 0;
    SoundType suggested = kSoundTypeUnknown;
    // Raw PCM.
    int rawChannels = 0;
    int rawRate = 0;
    SoundFormat rawFormat = kSoundFormatNone;
    // Tracker modules render at this rate.
    int outputRate = 48000;
};

// The container is recognised by its bytes, the suggested type first.
Result OpenDecoder(std::unique_ptr<ByteSource> source, const DecoderRequest& request, std::unique_ptr<Decoder>& decoder);

// The single decoders, each taking the source only when it recognises it.
Result OpenWavDecoder(std::unique_ptr<ByteSource>& source, std::unique_ptr<Decoder>& decoder);
Result OpenRawDecoder(std::unique_ptr<ByteSource>& source, const DecoderRequest& request, std::unique_ptr<Decoder>& decoder);
Result OpenOggDecoder(std::unique_ptr<ByteSource>& source, std::unique_ptr<Decoder>& decoder);
Result OpenMp3Decoder(std::unique_ptr<ByteSource>& source, const DecoderRequest& request, std::unique_ptr<Decoder>& decoder);
Result OpenModuleDecoder(std::unique_ptr<ByteSource>& source, SoundType type, const DecoderRequest& request,
    std::unique_ptr<Decoder>& decoder);

// A C-library style seek (SEEK_SET, SEEK_CUR, SEEK_END) on a source: the new
// position, or -1 when it lies outside the source.
int64_t SeekFrom(ByteSource& source, int64_t offset, int whence);

// Whole-file reads with a cap, for decoders that need all bytes in memory.
Result ReadAll(ByteSource& source, size_t cap, std::vector<uint8_t>& bytes);
} // namespace detail
} // namespace SoundKit
