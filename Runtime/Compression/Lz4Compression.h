#pragma once

#include "Runtime/Compression/Compression.h"

// LZ4 blocks (fast mode); the decoder also reads high-compression blocks.
class Lz4Compressor : public Compressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    // The LZ4 block bound; 0 above the largest input LZ4 accepts.
    size_t GetMaxCompressedSize(size_t sourceLength) const override;
    bool Compress(const void* source, size_t sourceLength, void* destination, size_t* destinationCapacity) override;
};

class Lz4Decompressor : public Decompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    bool Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationCapacity) override;
};
