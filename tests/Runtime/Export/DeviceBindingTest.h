// A test of bindings over engine objects that need the graphics device: the
// engine calls and the scripting bridge started, a recording device, and the
// script objects made by the test whose engine objects go at its end.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

class DeviceBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)&gTextureClasses;
        RegisterScriptInternalCalls();
        StartScripting();
        GetGraphicsCaps() = GraphicsCaps();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Engine objects the test destroyed itself are skipped.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* native = Scripting::GetCachedPtr(ScriptingObjectPtr(*it)))
                Object::DestroySingle(native);
        m_Device.Flush();
        SetGfxDevice(nullptr);
    }
    ScriptRuntime::Object* Keep(ScriptRuntime::Object* o)
    {
        if (o)
            m_Made.push_back(o);
        return o;
    }
    // A new engine object of T, kept, through its script object.
    template <class T> ScriptRuntime::Object* MakeKept()
    {
        T* native = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        return Keep(Scripting::GetOrCreateScriptObject(native).Get());
    }
    TextureRecordingDevice m_Device;
    std::vector<ScriptRuntime::Object*> m_Made;
};
