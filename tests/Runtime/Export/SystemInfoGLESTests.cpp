// The graphics facts scripts read come from the device that was made.
#include <gtest/gtest.h>

#include "EngineBindings.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Export/SystemInfoFacts.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

using SystemInfoGLES = GLESDeviceTest;

TEST_F(SystemInfoGLES, ScriptCallsGiveTheDevicesAnswers)
{
    using namespace EngineBinding;
    // Before any device every fact reads as absent.
    EXPECT_FALSE(SystemInfo_SupportsRenderTextureFormat(0));
    EXPECT_FALSE(SystemInfo_get_supportsImageEffects());
    // The player's start-up, then device creation announcing the filled capability record.
    RunStaticInitializers();
    GlobalCallbacks::Get()[kAfterGraphicsCapsList].Invoke();

    const GraphicsCaps& caps = GetGraphicsCaps();
    int renderable = 0;
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        EXPECT_EQ(SystemInfo_SupportsRenderTextureFormat(format), caps.supportsRenderTextureFormat[format]) << format;
        renderable += caps.supportsRenderTextureFormat[format];
    }
    // The context's own answers: 8-bit colour renders, and not every format does.
    EXPECT_TRUE(SystemInfo_SupportsRenderTextureFormat(0));
    EXPECT_GT(renderable, 0);
    EXPECT_LT(renderable, kRenderTextureFormatCount);
    EXPECT_TRUE(SystemInfo_get_supportsImageEffects());
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_EQ(SystemInfo_get_maxTextureSize(), maxSize);
    EXPECT_TRUE(SystemInfo_get_supportsComputeShaders()) << "an ES 3.1 context";
    EXPECT_TRUE(SystemInfo_get_supports3DTextures());
    EXPECT_EQ(SystemInfo_get_graphicsShaderLevel(), caps.shaderLevel);
    EXPECT_EQ(GetGraphicsFacts().rendererName, std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
    GetGraphicsFacts() = GraphicsFacts();
}
