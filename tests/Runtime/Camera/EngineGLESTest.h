#pragma once

// The engine on the software rasteriser's device: the object model and shader
// data started, the device current, and what a test keeps destroyed after it,
// newest first.

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

class EngineGLESTest : public GLESDeviceTest
{
protected:
    // From a subclass's SetUp; false (with the failure recorded) when the
    // device could not be made.
    bool StartEngine(void (*registerClasses)())
    {
        GLESDeviceTest::SetUp();
        if (HasFatalFailure())
            return false;
        StartObjectModel(nullptr, registerClasses);
        InitializeShaderData();
        SetGfxDevice(device.get());
        return true;
    }

    template<class T>
    T* Keep(T* object)
    {
        made.push_back(object);
        return object;
    }

    // A built-in shader from the packed resources, kept; null after a failure.
    Shader* KeepBuiltinShader(int64_t localID)
    {
        Shader* shader = LoadPackedBuiltinShader(localID);
        return shader != nullptr ? Keep(shader) : nullptr;
    }

    void DestroyKept()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            Object::DestroySingle(*it);
        made.clear();
    }

    void TearDown() override
    {
        DestroyKept();
        ShaderFX::ReleaseShaderPassState();
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }

    std::vector<Object*> made;
};
