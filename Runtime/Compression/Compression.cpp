#include "Runtime/Compression/Compression.h"

#include <lz4.h>
#include <lzma/LzmaDec.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Lz4Compression.h"
#include "Runtime/Compression/LzmaDecompressor.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The largest length or capacity either LZ4 call accepts.
const size_t kLz4MaxLength = 0x7FFFFFFE;
const size_t kLz4MaxInput = 0x7E000000;
const size_t kLzmaHeaderSize = LZMA_PROPS_SIZE;

struct LzmaAllocator
{
    ISzAlloc functions;
    MemLabel label;
};

void* LzmaAlloc(void* p, size_t size)
{
    return AllocateMemory(size, 16, reinterpret_cast<LzmaAllocator*>(p)->label, kAllowFailure, "", __LINE__);
}

void LzmaFree(void* p, void* address)
{
    if (address)
        FreeMemory(address, reinterpret_cast<LzmaAllocator*>(p)->label);
}
}

size_t Lz4Compressor::GetMaxCompressedSize(size_t sourceLength) const
{
    return sourceLength > kLz4MaxInput ? 0 : sourceLength + sourceLength / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, size_t sourceLength, void* destination, size_t* destinationCapacity)
{
    if (sourceLength > kLz4MaxLength || *destinationCapacity > kLz4MaxLength)
        return false;
    int produced = LZ4_compress_fast(static_cast<const char*>(source), static_cast<char*>(destination), static_cast<int>(sourceLength),
        static_cast<int>(*destinationCapacity), 1);
    if (produced <= 0)
        return false;
    *destinationCapacity = static_cast<size_t>(produced);
    return true;
}

bool Lz4Decompressor::Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationCapacity)
{
    if (*sourceLength > kLz4MaxLength || *destinationCapacity > kLz4MaxLength)
        return false;
    int decoded = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination), static_cast<int>(*sourceLength),
        static_cast<int>(*destinationCapacity));
    if (decoded <= 0)
        return false;
    *destinationCapacity = static_cast<size_t>(decoded);
    return true;
}

bool LzmaDecompressor::Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationCapacity)
{
    if (*sourceLength < kLzmaHeaderSize)
        return false;
    LzmaAllocator allocator{{&LzmaAlloc, &LzmaFree}, m_Label};
    const Byte* bytes = static_cast<const Byte*>(source);
    SizeT coded = *sourceLength - kLzmaHeaderSize;
    SizeT decoded = *destinationCapacity;
    ELzmaStatus status;
    SRes result = LzmaDecode(static_cast<Byte*>(destination), &decoded, bytes + kLzmaHeaderSize, &coded, bytes, kLzmaHeaderSize,
        LZMA_FINISH_ANY, &status, &allocator.functions);
    if (result != SZ_OK || decoded == 0)
        return false;
    // A stream that ran out before filling the destination or reaching its end
    // mark is cut short.
    if (status == LZMA_STATUS_NEEDS_MORE_INPUT)
        return false;
    *destinationCapacity = decoded;
    return true;
}

Compressor* CreateCompressor(int format, MemLabel label)
{
    if (format == kCompressionLz4)
        return VR_NEW(Lz4Compressor, label)();
    if (format != kCompressionNone)
        LogFormat(kLogModeError, __LINE__, "Compressing this format (%d) is not supported on this platform.", format);
    return nullptr;
}

Decompressor* CreateDecompressor(int format, MemLabel label)
{
    switch (format)
    {
    case kCompressionLz4:
    case kCompressionLz4HC:
        return VR_NEW(Lz4Decompressor, label)();
    case kCompressionLzma:
        return VR_NEW(LzmaDecompressor, label)(label);
    case kCompressionNone:
        return nullptr;
    default:
        LogFormat(kLogModeError, __LINE__, "Decompressing this format (%d) is not supported on this platform.", format);
        return nullptr;
    }
}

void DestroyCompressor(Compressor* compressor, MemLabel label)
{
    DeleteWithLabel(compressor, label);
}

void DestroyDecompressor(Decompressor* decompressor, MemLabel label)
{
    DeleteWithLabel(decompressor, label);
}
