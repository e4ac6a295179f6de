/*
 * Builds, copies and frees UTF-16 text that is either an owned allocation or a pointer into a
 * script string. The owns flag tells the two apart, and Release frees the characters only when it
 * is set. The weak pointer control block also drops its references here and deletes itself at
 * zero.
 */
#include "Runtime/Utilities/UTF16String.h"

#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/ConvertUTF.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

UTF16String::UTF16String(const char* utf8, MemLabel label)
    : data(nullptr), length(0), owns(false), label(label)
{
    size_t n = utf8 ? std::strlen(utf8) : 0;
    if (n == 0)
        return;
    // Never more code units than bytes.
    data = static_cast<uint16_t*>(AllocateMemory(2 * n, 16, label, 0, "", __LINE__));
    owns = true;
    int count = 0;
    // An illegal sequence sets count to 0, so the text reads as empty while the buffer stays owned
    // until Release.
    ConvertUTF8ToUTF16Buffer(utf8, n, data, &count);
    length = count;
}

UTF16String::UTF16String(const UTF16String& other, MemLabel label)
    : data(nullptr), length(0), owns(false), label(label)
{
    CopyFrom(other);
}

UTF16String::~UTF16String()
{
    Release();
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
    {
        Release();
        CopyFrom(other);
    }
    return *this;
}

// Expects the old data to be released already, since an empty source leaves the pointer as it is.
// A borrowed source becomes an owned copy.
void UTF16String::CopyFrom(const UTF16String& other)
{
    length = other.length;
    if (length == 0)
        return;
    data = static_cast<uint16_t*>(AllocateMemory(2 * static_cast<size_t>(length), 16, label, 0, "", __LINE__));
    std::memcpy(data, other.data, 2 * static_cast<size_t>(length));
    owns = true;
}

void UTF16String::Release()
{
    if (owns && data)
        FreeMemory(data, label);
    data = nullptr;
    length = 0;
    owns = false;
}

void UTF16String::AssignScriptString(ScriptRuntime::String* text)
{
    Release();
    if (!text || text->length == 0)
        return;
    // owns stays false after Release, so the script string's characters must outlive this use of
    // them.
    data = reinterpret_cast<uint16_t*>(ScriptRuntime::Chars(text));
    length = text->length;
}

void WeakPtrSharedData::Release()
{
    if (--refCount == 0)
        DeleteWithLabel(this, label);
}
