#pragma once

// The engine on the software rasteriser's device: the object model and shader
// data started, the device current, and what a test keeps destroyed after it,
// newest first.

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "tests/Runtime/Shaders/PackedShaders.h"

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

    // The job system for a test whose parts run on jobs, ended after the engine.
    void StartJobSystem()
    {
        CreateJobSystem();
        m_Jobs = true;
    }

    // The renderers' pixel tests: the engine with the job system, the screen
    // the device's size, and a material of the renderer tests' vertex-colour
    // shader, kept; null after a failure.
    Material* StartRendererScene(void (*registerClasses)())
    {
        if (!StartEngine(registerClasses))
            return nullptr;
        StartJobSystem();
        SetCameraScreenSize(kSize, kSize);
        Shader* shader = Keep(MakeObject<Shader>());
        if (!ReadPackedShader("renderer test shaders", 1, *shader))
        {
            ADD_FAILURE() << "the renderer test shaders are not packed";
            return nullptr;
        }
        shader->Awake(0);
        return Keep(Material::CreateMaterial(shader, 0));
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
        if (m_Jobs)
            DestroyJobSystem();
        m_Jobs = false;
    }

    std::vector<Object*> made;

private:
    bool m_Jobs = false;
};
