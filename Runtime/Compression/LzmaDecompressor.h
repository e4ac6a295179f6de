#pragma once

#include "Runtime/Compression/Compression.h"

// LZMA streams: the 5-byte properties header followed by the coded data.
class LzmaDecompressor : public Decompressor
{
public:
    explicit LzmaDecompressor(MemLabel label) : m_Label(label) {}
    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    bool Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationCapacity) override;
    bool CreateStreamContext(void** context, uint64_t outputLimit) override;
    void ReleaseStreamContext(void* context) override;
    bool DecompressStream(void* context, const void* source, size_t* consumed, void* destination, size_t* produced, bool last) override;

    // The largest dictionary a stream may ask for; it is also never sized
    // beyond what the stream can yield.
    static const uint32_t kMaxDictionarySize = 1u << 28;

private:
    MemLabel m_Label;
};
