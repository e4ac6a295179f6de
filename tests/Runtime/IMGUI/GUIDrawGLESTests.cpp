// GUI drawing on the software rasteriser with the built-in clip shaders: a
// style's background drawn in a pushed clip is cut at the clip's edge.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/Rendering/GUIDeviceRenderer.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"

namespace
{
constexpr int64_t kGUITextureClipLocalID = 20160;
constexpr int64_t kGUITextureClipTextLocalID = 20161;

// Taking the addresses does nothing at run time; it makes this test refer to the four objects, so
// their definitions have to be linked in.
void RegisterGUIClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gShaderObjectClasses;
    (void)&gRenderTargetClasses;
}

class GUIDrawGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        // When StartEngine returns false, SetUp ends here: target stays null and no GUI renderer
        // is set.
        if (!StartEngine(&RegisterGUIClasses))
            return;
        for (int64_t id : {kGUITextureClipLocalID, kGUITextureClipTextLocalID})
            ASSERT_NE(KeepBuiltinShader(id), nullptr);
        target = Keep(MakeObject<RenderTexture>());
        target->SetWidth(kSize);
        target->SetHeight(kSize);
        // From here on the clear, the GUI draw and the read-back all work on this texture.
        ASSERT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
        SetGUIRenderer(&GetGUIDeviceRenderer());
    }
    void TearDown() override
    {
        // The renderer is unset first, while the engine that the base class shuts down is still
        // running.
        SetGUIRenderer(nullptr);
        EngineGLESTest::TearDown();
    }
    // All four texels hold the same colour, so the result doesn't depend on where or how the
    // texture is sampled.
    Texture2D* Solid(const ColorRGBAf& c)
    {
        Texture2D* t = Keep(Texture2D::CreateFromScript(2, 2, 4, false, true, nullptr));
        const ColorRGBAf texels[4] = {c, c, c, c};
        t->SetPixels(0, 0, 2, 2, 4, texels, 0, 0);
        t->Apply(false, false);
        return t;
    }
    std::vector<uint8_t> Read()
    {
        // Four bytes per pixel in rows of kSize, so pixel (x, y) starts at (y * kSize + x) * 4.
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    RenderTexture* target = nullptr;
};
} // namespace

TEST_F(GUIDrawGLESTest, BackgroundIsCutAtTheClipEdge)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GUIStyle style;
    style.states[GUIStyle::kNormal].background.instanceID = Solid(ColorRGBAf(1, 1, 1, 1))->GetInstanceID();
    GUIDisplayState state;
    state.Event().type = kGUIRepaint;
    // The texture is white, so the red that is expected can only come from this tint.
    state.color = GUIColor{1, 0, 0, 1};
    state.ClipStack().BeginEvent(state.Event());
    float scroll[2] = {}, render[2] = {};
    state.ClipStack().Push(state.Event(), GUIRect{0, 0, 32, float(kSize)}, scroll, render, false);
    DrawGUIStyle(style, state, GUIRect{0, 0, float(kSize), float(kSize)}, GUIContentRecord(), GUIDrawFlags{});
    state.ClipStack().Pop(state.Event());
    state.ClipStack().EndEvent(state.Event());

    const std::vector<uint8_t> pixels = Read();
    // Both samples lie on the middle row: column 8 is inside the 32 wide clip, column 56 is beyond
    // it but still within the style's rect, so there the cleared black must remain.
    const uint8_t* inside = &pixels[(size_t(kSize / 2) * kSize + 8) * 4];
    const uint8_t* outside = &pixels[(size_t(kSize / 2) * kSize + 56) * 4];
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 0);
    EXPECT_EQ(outside[0], 0) << "the clip texture's border cuts the right half";
}
