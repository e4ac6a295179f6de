/*
 * Copies text into a list of separately allocated blocks, so growth moves only the Chunk records
 * and never the text. The integer operators format first and pass the result to Append, the one
 * place that adds chunks. ToString reads the chunks in order and leaves them in place.
 */
#include "Runtime/Core/ChunkedStringBuilder.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/StringUtility.h"

ChunkedStringBuilder::ChunkedStringBuilder(size_t chunkSize, MemLabel label)
    : m_ChunkSize(chunkSize ? chunkSize : 1), m_Label(label), m_Chunks(label)
{
}

ChunkedStringBuilder::~ChunkedStringBuilder()
{
    // The array frees only its records, so the text blocks are released here.
    for (const Chunk& chunk : m_Chunks)
        FreeMemory(chunk.data, m_Label);
}

ChunkedStringBuilder& ChunkedStringBuilder::Append(const char* characters, size_t length)
{
    while (length > 0)
    {
        if (m_Chunks.empty() || m_Chunks.back().used == m_Chunks.back().capacity)
        {
            char* data = static_cast<char*>(AllocateMemory(m_ChunkSize, 16, m_Label, kAllocateOptionNone, "", __LINE__));
            // The last chunk is full here and joins the sum before push_back changes back(), so
            // GetLength needs no loop. With 4-byte chunks, appending 6 characters leaves 4 in the
            // sum and 2 in the last chunk.
            if (!m_Chunks.empty())
                m_UsedBeforeLast += m_Chunks.back().used;
            m_Chunks.push_back(Chunk{data, 0, m_ChunkSize});
        }
        Chunk& last = m_Chunks.back();
        const size_t piece = std::min(length, last.capacity - last.used);
        std::memcpy(last.data + last.used, characters, piece);
        last.used += piece;
        characters += piece;
        length -= piece;
    }
    return *this;
}

ChunkedStringBuilder& ChunkedStringBuilder::operator<<(int value)
{
    const core::string text = IntToString(value);
    return Append(text.c_str(), text.size());
}

ChunkedStringBuilder& ChunkedStringBuilder::operator<<(unsigned int value)
{
    const core::string text = UIntToString(value);
    return Append(text.c_str(), text.size());
}

core::string ChunkedStringBuilder::ToString() const
{
    core::string joined;
    joined.reserve(GetLength());
    for (const Chunk& chunk : m_Chunks)
        joined.append(chunk.data, chunk.used);
    return joined;
}
