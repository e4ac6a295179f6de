#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/ConvertUTF.h"

namespace ScriptRuntime { struct String; }


// UTF-16 text for calls into the platform and the script runtime. The code
// units are not terminated; they are owned or borrowed from a script string.
class UTF16String
{
public:
    explicit UTF16String(const char* utf8, MemLabel label = kMemString);
    UTF16String(const UTF16String& other, MemLabel label);
    UTF16String(const UTF16String& other) : UTF16String(other, other.label) {}
    ~UTF16String();
    UTF16String& operator=(const UTF16String& other);

    // Borrows the script string's characters; null or empty gives an empty text.
    void AssignScriptString(ScriptRuntime::String* text);

    uint16_t* data;
    int32_t length;
    bool owns;
    MemLabel label;

private:
    void Release();
    void CopyFrom(const UTF16String& other);
};

// The control block shared by an object and its weak pointers. Owners derive
// a block that adds the object pointer.
class WeakPtrSharedData
{
public:
    explicit WeakPtrSharedData(MemLabel label) : refCount(1), label(label) {}
    virtual ~WeakPtrSharedData() {}

    void AddRef() { ++refCount; }
    // Deletes the block under its label when the last reference goes.
    void Release();

    int32_t refCount;
    MemLabel label;
};
