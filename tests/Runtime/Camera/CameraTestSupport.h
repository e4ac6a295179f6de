/*
 * Puts live engine objects, stored bytes and console output within reach of the camera tests. A
 * ComponentOnObject starts the object model, produces its three objects through MakeObject and
 * destroys them when it goes out of scope. ReadStoredObject runs a byte array through the binary
 * reader into such an object, and PrintedText collects console messages in one buffer that all its
 * instances share.
 */
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// Nothing reads this pointer; the attribute makes the compiler keep it, and with it the reference
// to gCameraClasses.
[[gnu::used]] static ModuleClassRegistrar* const kCameraRegistrar = &gCameraClasses;

template<class T>
T* MakeObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A game object with a transform and one component of class C; active unless asked.
template<class C>
struct ComponentOnObject
{
    explicit ComponentOnObject(bool active = true)
    {
        StartObjectModel();
        go = MakeObject<GameObject>();
        transform = MakeObject<Transform>();
        component = MakeObject<C>();
        go->AppendComponent(*transform);
        go->AppendComponent(*component);
        go->SetSelfActiveInternal(active);
        go->ClearCachedActive();
        component->Awake(0);
    }
    ~ComponentOnObject()
    {
        // The holder owns all three objects, so it must not be copied. The parts go before the
        // game object they were appended to.
        Object::DestroySingle(component);
        Object::DestroySingle(transform);
        Object::DestroySingle(go);
    }
    GameObject* go;
    Transform* transform;
    C* component;
};

// An orthographic camera 10 units in front of the origin looking along +z,
// `size` half-height, clearing to `background`.
inline void MakeOrthographicView(ComponentOnObject<Camera>& camera, float size, const ColorRGBAf& background)
{
    camera.transform->SetPosition(Vector3f(0, 0, -10));
    camera.component->SetOrthographic(true);
    camera.component->SetOrthographicSize(size);
    camera.component->SetClearFlags(kCameraClearSolidColor);
    camera.component->SetBackgroundColor(background);
}

// Reads stored bytes (as the writer made them, owner links skipped) into an object.
inline void ReadStoredObject(Object& into, const dynamic_array<uint8_t>& data)
{
    MemoryCacheReader cache(data);
    BinaryStreamReader reader(kSkipOwnerLinks, kMemTempAlloc);
    // The cache refers to the caller's bytes for the whole read, so Open and Close bracket the
    // transfer.
    reader.GetCachedReader().Open(&cache, 0, data.size());
    into.TransferRead(reader);
    reader.GetCachedReader().Close();
}

// Everything printed while it lives.
class PrintedText
{
public:
    PrintedText()
    {
        // The buffer outlives each instance, so text from an earlier one is dropped before the
        // hook is set.
        Text().clear();
        SetConsolePrintHook(&Hook);
    }
    ~PrintedText() { SetConsolePrintHook(nullptr); }
    size_t Count(const char* text) const
    {
        size_t n = 0;
        // The search resumes one character after each hit, so overlapping matches count: "aa"
        // occurs twice in "aaa".
        for (size_t at = Text().find(text); at != std::string::npos; at = Text().find(text, at + 1))
            ++n;
        return n;
    }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static bool Hook(int, const char* format, va_list args)
    {
        // A message longer than 4095 characters is cut there.
        char buffer[4096];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        Text() += buffer;
        return false;
    }
};
