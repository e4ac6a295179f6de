#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

// The built-in block of common strings. Serialized type trees refer to these
// strings by their byte offset in the block, so order and bytes are fixed.
namespace CommonString
{
// The block in memory.
enum { kBufferSize = 1066, kEmptyStringOffset = 1065 };
// Offsets as stored files know them (string starts and the empty string).
enum : uint32_t { kStoredSize = 1058, kStoredEmptyStringOffset = 1057, kInvalidOffset = 0xFFFFFFFFu, kStoredOffsetBit = 0x80000000u };

struct Table;

const char* GetBuffer();
bool IsInBuffer(const char* text);
// The table built by the static initialisers; null before and after them.
const Table* GetTable();
// Stored offset of a pointer into the block (kInvalidOffset for other pointers).
uint32_t GetStoredOffset(const char* text);
// The string at a stored offset; null when no common string starts there.
const char* FromStoredOffset(uint32_t offset);
// Pointer into the block for a common text (or a pointer already inside it), else null.
const char* Find(const Table* table, const char* text);

Table* CreateTable();
void DestroyTable(Table* table);
}

// One pointer: null, a string of the common block, or the text of a shared,
// reference-counted heap copy.
class ConstantString
{
public:
    ConstantString() : m_Buffer(nullptr) {}
    ConstantString(const char* text, MemLabel label) : m_Buffer(nullptr) { Assign(text, label); }
    ConstantString(const ConstantString& other) : m_Buffer(nullptr) { Assign(other); }
    ~ConstantString() { Release(); }
    ConstantString& operator=(const ConstantString& other)
    {
        Assign(other);
        return *this;
    }

    void Assign(const char* text, MemLabel label);
    void Assign(const ConstantString& other);
    void Release();
    // Release, then the empty string.
    void Reset();

    const char* c_str() const { return m_Buffer; }
    bool IsCommonString() const { return CommonString::IsInBuffer(m_Buffer); }
    bool IsHeapCopy() const { return m_Buffer != nullptr && !IsCommonString(); }
    // Reference count of a heap copy (0 for anything else).
    int GetRefCount() const;

private:
    const char* m_Buffer;
};
