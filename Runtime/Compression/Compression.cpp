/*
 * Puts LZ4 and LZMA behind the common compressor and decompressor interfaces, picked by format
 * number in the two Create functions. Whole-buffer calls take the destination's capacity and
 * overwrite it with the size made, on success only. LZMA can also be decoded in pieces:
 * CreateStreamContext makes or resets a context, DecompressStream carries the decoder state from
 * one call to the next, and ReleaseStreamContext frees it.
 */
#include "Runtime/Compression/Compression.h"

#include <algorithm>
#include <cstring>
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
    // Must stay the first member: the LZMA library hands back a pointer to this table, and the
    // callbacks cast it to the whole struct to reach the label.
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
    // An incompressible block grows by one byte per 255 plus a fixed 16: 1000 bytes need at most
    // 1000 + 3 + 16 = 1019.
    return sourceLength > kLz4MaxInput ? 0 : sourceLength + sourceLength / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, size_t sourceLength, void* destination, size_t* destinationCapacity)
{
    // Keeps both lengths within int, which the casts below rely on.
    if (sourceLength > kLz4MaxLength || *destinationCapacity > kLz4MaxLength)
        return false;
    int produced = LZ4_compress_fast(static_cast<const char*>(source), static_cast<char*>(destination), static_cast<int>(sourceLength),
        static_cast<int>(*destinationCapacity), 1);
    // LZ4 returns 0 when the output does not fit; the caller's capacity is then left unchanged.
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
    // A negative result means malformed input or too small a destination. A block that decodes to
    // nothing is reported as a failure too.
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
    // The header goes in separately as the properties, so the coded data starts after it. The
    // destination itself serves as the dictionary, so only the decoder's tables are allocated.
    // LZMA_FINISH_ANY lets decoding stop at a full destination without an end mark.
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

namespace
{
struct LzmaStreamContext
{
    CLzmaDec state;
    LzmaAllocator allocator;
    uint64_t outputLimit;
    bool started;
};

// Constructing the state again clears its pointers, so the context can be started afresh or freed
// a second time without touching released memory.
void FreeLzmaState(LzmaStreamContext* context)
{
    if (context->started)
        LzmaDec_Free(&context->state, &context->allocator.functions);
    LzmaDec_Construct(&context->state);
    context->started = false;
}
}

bool LzmaDecompressor::CreateStreamContext(void** context, uint64_t outputLimit)
{
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(*context);
    if (!stream)
    {
        stream = VR_NEW(LzmaStreamContext, m_Label)();
        stream->allocator = LzmaAllocator{{&LzmaAlloc, &LzmaFree}, m_Label};
        stream->started = false;
        LzmaDec_Construct(&stream->state);
        *context = stream;
    }
    // New and reused contexts take the same reset, after which the next DecompressStream call
    // expects a properties header again.
    FreeLzmaState(stream);
    stream->outputLimit = outputLimit;
    return true;
}

void LzmaDecompressor::ReleaseStreamContext(void* context)
{
    if (!context)
        return;
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    FreeLzmaState(stream);
    // The context was allocated under m_Label, so it has to be released through a decompressor
    // with the same label.
    DeleteWithLabel(stream, m_Label);
}

// The first call after a reset must offer the whole 5-byte header; later calls continue with coded
// data only. The two counts are written back on success alone, so after a false return they still
// hold the offered lengths.
bool LzmaDecompressor::DecompressStream(void* context, const void* source, size_t* consumed, void* destination, size_t* produced, bool)
{
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    if (!stream)
        return false;
    const Byte* in = static_cast<const Byte*>(source);
    size_t available = source ? *consumed : 0;
    size_t capacity = *produced;
    size_t used = 0;
    size_t made = 0;
    if (!stream->started)
    {
        if (available < kLzmaHeaderSize)
            return false;
        // The dictionary size comes from the stream: never allocate more than
        // the stream can yield, nor more than the fixed limit.
        Byte props[kLzmaHeaderSize];
        std::memcpy(props, in, kLzmaHeaderSize);
        uint64_t dictionary = uint64_t(props[1]) | uint64_t(props[2]) << 8 | uint64_t(props[3]) << 16 | uint64_t(props[4]) << 24;
        // With an output limit of 1 MiB, a header asking for 64 MiB is cut to 0x100000, written
        // back low byte first as 00 00 10 00. Limits under 4096 are raised to 4096. Distances
        // reach back only over bytes already produced, so a dictionary as large as the whole
        // output is enough.
        uint64_t cap = std::min<uint64_t>(std::max<uint64_t>(stream->outputLimit, 4096), kMaxDictionarySize);
        if (dictionary > cap)
        {
            for (int i = 0; i < 4; ++i)
                props[1 + i] = static_cast<Byte>(cap >> (8 * i));
        }
        if (LzmaDec_Allocate(&stream->state, props, kLzmaHeaderSize, &stream->allocator.functions) != SZ_OK)
            return false;
        LzmaDec_Init(&stream->state);
        // Set only once the state is allocated, since FreeLzmaState uses it to decide whether
        // there is anything to free.
        stream->started = true;
        used = kLzmaHeaderSize;
    }
    while (made < capacity)
    {
        SizeT inLength = available - used;
        SizeT outLength = capacity - made;
        ELzmaStatus status;
        // Gives the decoder a valid address when the source is null; the input length is 0 then,
        // and output still held in the dictionary can be drained.
        static const Byte kNoInput = 0;
        if (LzmaDec_DecodeToBuf(&stream->state, static_cast<Byte*>(destination) + made, &outLength, in ? in + used : &kNoInput, &inLength,
                LZMA_FINISH_ANY, &status) != SZ_OK)
            return false;
        used += inLength;
        made += outLength;
        // Stops at the end mark, when more input is needed, or when a pass neither read nor wrote,
        // which would otherwise repeat forever.
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT || (inLength == 0 && outLength == 0))
            break;
    }
    *consumed = used;
    *produced = made;
    return true;
}

Compressor* CreateCompressor(int format, MemLabel label)
{
    // Fast LZ4 is the one format that can be written; LZMA and LZ4HC can be read but are logged
    // here.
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
    // Both LZ4 modes share one block format, so one decoder serves them, and it reports
    // kCompressionLz4 for either.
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
