#pragma once

// Shared set-up of the procedural material and texture tests: the object
// model, the shader tables, and the stored-form helpers.

#include <cstring>

#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/Substance/ProceduralMaterial.h"
#include "Runtime/Shaders/Substance/ProceduralTexture.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

namespace proceduraltest
{
inline void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RunStaticInitializers();
    InitializeShaderData();
    StartObjectModel(nullptr, [] { (void)&gShaderObjectClasses; });
}

// The classes are not registered: objects are made and registered by hand.
template<class T>
T* Make(MemLabel label = kMemBaseObject)
{
    T* object = static_cast<T*>(ConstructObjectOfClass<T>(label, kCreateObjectDefault));
    Object::AllocateInstanceIDAndRegister(object);
    object->Reset();
    return object;
}

inline dynamic_array<uint8_t> Write(Object& o)
{
    dynamic_array<uint8_t> bytes;
    SerializeObjectToBytes(o, bytes, 0);
    return bytes;
}

enum ReadKind { kPlain, kSwapped, kChecked };

// Reads stored bytes into an object; false when the reader ran out of data.
inline bool ReadInto(Object& into, const dynamic_array<uint8_t>& bytes, ReadKind kind, const TypeTree* tree)
{
    MemoryCacheReader cache(bytes);
    if (kind == kChecked)
    {
        TypeTreeReader reader(tree->Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        into.TransferCheckedRead(reader);
        return true;
    }
    if (kind == kPlain)
    {
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        into.TransferRead(reader);
        const bool ok = !reader.GetCachedReader().IsOutOfBounds();
        reader.GetCachedReader().Close();
        return ok;
    }
    SwappedBinaryStreamReader reader(0x200, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    into.TransferReadSwapped(reader);
    const bool ok = !reader.GetCachedReader().IsOutOfBounds();
    reader.GetCachedReader().Close();
    return ok;
}

inline int32_t I32(const dynamic_array<uint8_t>& bytes, size_t at)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
} // namespace proceduraltest
