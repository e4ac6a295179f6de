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

    // Streaming, for coders that have it: an existing context is reset and
    // reused. `consumed` and `produced` come back as the bytes used and made.
    virtual bool CreateStreamContext(void** /*context*/, int /*level*/) { return false; }
    virtual void ReleaseStreamContext(void* /*context*/) {}
    virtual bool CompressStream(void* /*context*/, const void* /*source*/, size_t* /*consumed*/, void* /*destination*/, size_t* /*produced*/,
        bool /*finish*/)
    {
        return false;
    }
};

class Decompressor
{
public:
    virtual ~Decompressor() {}
    virtual CompressionType GetCompressionType() const = 0;
    // On success `destinationCapacity` becomes the decoded size; the source
    // length is left as it is.
    virtual bool Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationCapacity) = 0;

    // Streaming, for coders that have it: an existing context is reset and
    // reused; `outputLimit` is the most the stream may yield, so a coder
    // never sizes its state beyond it. `consumed` and `produced` come in as
    // the lengths offered and go out as the bytes used and made.
    virtual bool CreateStreamContext(void** /*context*/, uint64_t /*outputLimit*/) { return false; }
    virtual void ReleaseStreamContext(void* /*context*/) {}
    virtual bool DecompressStream(void* /*context*/, const void* /*source*/, size_t* /*consumed*/, void* /*destination*/, size_t* /*produced*/,
        bool /*last*/)
    {
        return false;
    }
};

// Null for "none"; unsupported formats are logged and give null. Release the
// result with DestroyCompressor / DestroyDecompressor under the same label.
Compressor* CreateCompressor(int format, MemLabel label);
Decompressor* CreateDecompressor(int format, MemLabel label);
void DestroyCompressor(Compressor* compressor, MemLabel label);
void DestroyDecompressor(Decompressor* decompressor, MemLabel label);
