#pragma once

#include "Runtime/Compression/Compression.h"

// LZMA streams: the 5-byte properties header followed by the coded data.
class LzmaDecompressor : public Decompressor
{
public:
    explicit LzmaDecompressor(MemLabel label) : m_Label(label) {}
    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    bool Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationCapacity) override;

private:
    MemLabel m_Label;
};
