#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3
};

class Compressor
{
public:
    virtual ~Compressor() {}
    virtual CompressionType GetCompressionType() const = 0;
    virtual size_t GetMaxCompressedSize(size_t sourceLength) const = 0;
    // On success `destinationCapacity` becomes the compressed size.
    virtual bool Compress(const void* source, size_t sourceLength, void* destination, size_t* destinationCapacity) = 0;
};

class Decompressor
{
public:
    virtual ~Decompressor() {}
    virtual CompressionType GetCompressionType() const = 0;
    // On success `destinationCapacity` becomes the decoded size; the source
    // length is left as it is.
    virtual bool Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationCapacity) = 0;
};

// Null for "none"; unsupported formats are logged and give null. Release the
// result with DestroyCompressor / DestroyDecompressor under the same label.
Compressor* CreateCompressor(int format, MemLabel label);
Decompressor* CreateDecompressor(int format, MemLabel label);
void DestroyCompressor(Compressor* compressor, MemLabel label);
void DestroyDecompressor(Decompressor* decompressor, MemLabel label);
