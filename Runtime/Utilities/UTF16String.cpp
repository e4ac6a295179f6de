#include "Runtime/Utilities/UTF16String.h"

#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

bool ConvertUTF8toUTF16(const char* utf8, size_t byteCount, uint16_t* destination, int* count)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* end = p + byteCount;
    int written = 0;
    while (p < end)
    {
        uint32_t c = *p++;
        int extra;
        uint32_t minimum;
        if (c < 0x80)
        {
            extra = 0;
            minimum = 0;
        }
        else if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            minimum = 0x80;
            c &= 0x1F;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            minimum = 0x800;
            c &= 0x0F;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            minimum = 0x10000;
            c &= 0x07;
        }
        else
        {
            *count = 0;
            return false;
        }
        if (end - p < extra)
        {
            *count = 0;
            return false;
        }
        for (int i = 0; i < extra; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
            {
                *count = 0;
                return false;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        p += extra;
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            *count = 0;
            return false;
        }
        if (c >= 0x10000)
        {
            c -= 0x10000;
            destination[written++] = static_cast<uint16_t>(0xD800 + (c >> 10));
            destination[written++] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            destination[written++] = static_cast<uint16_t>(c);
        }
    }
    *count = written;
    return true;
}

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
    ConvertUTF8toUTF16(utf8, n, data, &count);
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
    data = reinterpret_cast<uint16_t*>(ScriptRuntime::Chars(text));
    length = text->length;
}

void WeakPtrSharedData::Release()
{
    if (--refCount == 0)
        DeleteWithLabel(this, label);
}
