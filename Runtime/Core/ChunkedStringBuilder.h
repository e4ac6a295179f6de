#pragma once

#include <cstddef>
#include <string_view>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

// A text builder that never moves text it holds: appended characters fill the
// last chunk and then new chunks of a fixed size (16-byte aligned, under the
// owner's label), so one append may be split between two chunks. The owner
// joins the chunks into one string.
class ChunkedStringBuilder
{
public:
    struct Chunk
    {
        char* data;
        size_t used;
        size_t capacity;
    };

    // `chunkSize` is positive.
    ChunkedStringBuilder(size_t chunkSize, MemLabel label);
    ~ChunkedStringBuilder();
    ChunkedStringBuilder(const ChunkedStringBuilder&) = delete;
    ChunkedStringBuilder& operator=(const ChunkedStringBuilder&) = delete;

    // No terminator is written; a length of 0 makes no chunk.
    ChunkedStringBuilder& Append(const char* characters, size_t length);

    ChunkedStringBuilder& operator<<(std::string_view text) { return Append(text.data(), text.size()); }
    ChunkedStringBuilder& operator<<(const char* text) { return *this << std::string_view(text); }
    ChunkedStringBuilder& operator<<(const core::string& text) { return Append(text.c_str(), text.size()); }
    // Decimal text of the value: a minus sign for negatives, no padding.
    ChunkedStringBuilder& operator<<(int value);
    ChunkedStringBuilder& operator<<(unsigned int value);

    // The chunks' text joined.
    core::string ToString() const;
    size_t GetLength() const { return m_Chunks.empty() ? 0 : m_UsedBeforeLast + m_Chunks.back().used; }
    const dynamic_array<Chunk>& GetChunks() const { return m_Chunks; }

private:
    size_t m_ChunkSize;
    MemLabel m_Label;
    dynamic_array<Chunk> m_Chunks;
    size_t m_UsedBeforeLast = 0;
};
