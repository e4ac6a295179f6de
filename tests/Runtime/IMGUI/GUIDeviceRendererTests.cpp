// GUI drawing on a recording device: textures through the clip material, the
// clip texture on both materials, the clip matrix and the clip's projection.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/Rendering/GUIDeviceRenderer.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/Overlays/OverlayTestSupport.h"

// Nothing else refers to this array, so the attribute keeps it from being dropped. Its references
// to the two registrars make the linker bring in the code that defines them.
[[gnu::used]] static ModuleClassRegistrar* const kGUIDeviceRegistrars[] = {&gTextureClasses, &gRenderTargetClasses};

namespace
{
// Looks the slot up by the matrix's name, so the test doesn't depend on its number. If the name
// isn't known, the failure is recorded and the slot stays -1.
int Slot()
{
    int slot = -1;
    EXPECT_TRUE(FindBuiltinMatrix("voror_GUIClipTextureMatrix", slot));
    return slot;
}

// Adds shaders under the names of the two GUI clip shaders, so that the clip materials can be made
// without the real ones. They go on the list of objects to destroy.
class GUIDeviceRendererTest : public overlaytest::OverlayTest
{
protected:
    void SetUp() override
    {
        overlaytest::OverlayTest::SetUp();
        for (const char* name : {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText"})
        {
            Shader* s = looptest::MakeShader(name, nullptr, {looptest::PassSpec{nullptr}});
            made.push_back(s);
        }
    }
};
} // namespace

TEST_F(GUIDeviceRendererTest, TexturesDrawWithTheClipMaterialAndItsClipTexture)
{
    Texture2D* texture = Texture2D::CreateFromScript(8, 8, 4, false, true, nullptr);
    made.push_back(texture);
    GUIDeviceRenderer& renderer = GetGUIDeviceRenderer();
    renderer.DrawTexture(GUIRect{10, 20, 30, 40}, texture->GetInstanceID(), RectOffset(), ColorRGBAf(1, 0, 0, 1));
    ASSERT_EQ(device->Vbo().draws.size(), 1u);

    Material* material = GetGUITextureClipMaterial();
    ASSERT_NE(material, nullptr);
    // A second call must return the same object, because a material made anew for each draw would
    // pile up.
    EXPECT_EQ(GetGUITextureClipMaterial(), material) << "made once";
    EXPECT_EQ(material->GetHideFlags(), 61u);
    Texture2D* clip = GetGUIClipTexture();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetDataWidth(), 16);
    EXPECT_EQ(clip->GetHideFlags(), 125u);
    ASSERT_NE(GetGUITextureClipTextMaterial(), nullptr);
    // Text has a material of its own and must not share the texture one.
    EXPECT_NE(GetGUITextureClipTextMaterial(), material);

    // A texture that does not resolve draws nothing.
    renderer.DrawTexture(GUIRect{0, 0, 5, 5}, 987654, RectOffset(), ColorRGBAf(1, 1, 1, 1));
    // The count is still the 1 from the first draw, so an unknown instance ID neither draws nor
    // fails.
    EXPECT_EQ(device->Vbo().draws.size(), 1u);
}

TEST_F(GUIDeviceRendererTest, ClipMatrixAndProjectionGoToTheDevice)
{
    RenderTexture* target = MakeObject<RenderTexture>();
    made.push_back(target);
    target->SetWidth(320);
    target->SetHeight(200);
    // The renderer takes its size from the active target, so the target has to be active before
    // GetTargetSize and LoadProjection are called.
    ASSERT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
    GUIDeviceRenderer& renderer = GetGUIDeviceRenderer();
    float w = 0, h = 0;
    renderer.GetTargetSize(w, h);
    EXPECT_EQ(w, 320.f);
    EXPECT_EQ(h, 200.f);

    Matrix4x4f m;
    // Three different scales make each diagonal element recognizable: the checks look for 3 at (1,
    // 1) and 4 at (2, 2), and an identity left in place would give 1.
    m.SetScale(Vector3f(2, 3, 4));
    renderer.SetClipTextureMatrix(m);
    EXPECT_EQ(device->GetBuiltinParamValues().Matrix(Slot()).Get(1, 1), 3.f);
    renderer.LoadProjection(m);
    EXPECT_EQ(device->GetProjectionMatrix().Get(2, 2), 4.f);
    // Loading the projection also sets the viewport to the full 320 by 200 of the target.
    EXPECT_EQ(device->GetViewport().width, 320);
    EXPECT_EQ(device->GetViewport().height, 200);
    // The target is on the list of objects to destroy, so it must not remain the active one after
    // the test.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}
