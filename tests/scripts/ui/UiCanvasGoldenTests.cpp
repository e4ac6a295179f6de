// The widget library on the real engine: raw images, text and nested stencil
// masks on an overlay canvas, drawn through the OpenGL ES device on the software
// rasteriser and compared with a checked-in picture. VR_WRITE_GOLDEN=1 writes
// the picture instead (then check it in).

#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Image/ImageEncoding.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/Textures/Texture2D.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "scripts/ui/core/UICore.h"
#include "scripts/ui/graphics/UIMasking.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/Runtime/UI/PackedUIMaterial.h"
#include "tests/support/Files.h"
#include "tests/support/OffscreenGLES.h"
#include "tests/support/Pictures.h"

namespace
{
constexpr int kSize = 128;
namespace V = VororEngine;

void AddToList(ScriptUpdateList, Behaviour*, int) {}
void RemoveFromList(ScriptUpdateList, Behaviour*) {}
void CallDelayed(ScriptDelayedFunction, int, float, void*, float, ScriptDelayedCleanup, int) {}
void CancelCallDelayed(int, ScriptDelayedFunction, ScriptDelayedMatch, void*) {}

void StartScriptsOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Shader keywords, so the masks' alpha-clip variant can be chosen.
    InitializeShaderData();
    StartObjectModel();
    RegisterEngineApiModule();
    RegisterUIModule();
    static const ScriptingPlayerHooks hooks = { &CallDelayed, &CancelCallDelayed, nullptr, &AddToList, &RemoveFromList, nullptr };
    SetScriptingPlayerHooks(&hooks);
    const char* argv[] = { "tests" };
    ScriptRuntimeManager::InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv);
    auto* manager = static_cast<ScriptRuntimeManager*>(Object::Produce(TypeOf<ScriptRuntimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = { "VororEngine.dll", "VororEngine.UI.dll" };
    manager->Awake(kAwakeFromLoad);
}

class UiCanvasGolden : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(offscreen.Open(kSize, error)) << error;
        // Masks need a stencil buffer beside the colour target.
        glGenRenderbuffers(1, &depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, offscreen.framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        device.reset(new GfxDeviceGLES());
        ASSERT_TRUE(device->Init(kGLLevelES31AEP));
        SetGfxDevice(device.get());
        CreateJobSystem();
        StartScriptsOnce();
        UI::CanvasManager::Create();
        UI::SetCanvasFallbackScreenSize(kSize, kSize);
    }
    void TearDown() override
    {
        if (fontWithMaterial)
            fontWithMaterial->SetMaterial(0);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroyObjectChecked(*it);
        V::UI::StencilMaterialCache::ReleaseAll();
        V::UI::Graphic::s_DefaultMaterial = nullptr;
        ShaderFX::ReleaseShaderPassState();
        DestroyJobSystem();
        SetGfxDevice(nullptr);
        device.reset();
        glDeleteRenderbuffers(1, &depthStencil);
        offscreen.Close();
    }
    template<class T>
    T* Script(Object& o)
    {
        return static_cast<T*>(Scripting::GetOrCreateScriptObject(&o).Get());
    }
    // A 4×4 texture of two colours in a checker.
    Texture2D* Checker(const uint8_t a[4], const uint8_t b[4])
    {
        std::vector<uint8_t> texels(4 * 4 * 4);
        for (int i = 0; i < 16; ++i)
            std::memcpy(&texels[size_t(i) * 4], ((i & 1) ^ ((i >> 2) & 1)) ? a : b, 4);
        Texture2D* t = Texture2D::CreateFromScript(4, 4, 4 /* RGBA32 */, false, true, nullptr);
        made.push_back(t);
        t->SetFilterMode(0);
        t->LoadRawTextureData(texels.data(), texels.size());
        t->Apply(false, false);
        return t;
    }
    // A raw image of `size` at `position` (from its parent's centre) under `parent`.
    GameObject& Image(Transform& parent, Vector2f position, Vector2f size, Texture2D* texture, bool mask = false)
    {
        GameObject& go = MakeUIObject(&parent);
        AddComponent(go, TypeOf<UI::CanvasRenderer>());
        auto& rect = static_cast<UI::RectTransform&>(go.GetTransform());
        rect.SetSizeDelta(size);
        rect.SetAnchoredPosition(position);
        ScriptBehaviour* b = Scripting::AddScriptComponent(go, Scripting::FindClass("VororEngine.UI.dll", "VororEngine.UI", "RawImage"));
        EXPECT_NE(b, nullptr);
        if (b)
            static_cast<V::UI::RawImage*>(b->GetInstance().Get())->set_texture(Script<V::Texture>(*texture));
        if (mask)
        {
            EXPECT_NE(Scripting::AddScriptComponent(go, Scripting::FindClass("VororEngine.UI.dll", "VororEngine.UI", "Mask")), nullptr);
        }
        return go;
    }
    // Rows bottom-up, as the device reads them and the encoder takes them.
    // A line of text in the built-in font under `parent`.
    void Label(Transform& parent, Vector2f position, const char* text, V::Color tint)
    {
        GameObject& go = MakeUIObject(&parent);
        AddComponent(go, TypeOf<UI::CanvasRenderer>());
        auto& rect = static_cast<UI::RectTransform&>(go.GetTransform());
        rect.SetSizeDelta({ 120, 24 });
        rect.SetAnchoredPosition(position);
        ScriptBehaviour* b = Scripting::AddScriptComponent(go, Scripting::FindClass("VororEngine.UI.dll", "VororEngine.UI", "Text"));
        ASSERT_NE(b, nullptr);
        auto* label = static_cast<V::UI::Text*>(b->GetInstance().Get());
        TextRendering::Font* font = TextRendering::GetBuiltinFont();
        ASSERT_NE(font, nullptr);
        // The built-in font comes without a material: give it one on its glyph
        // texture, with the glyphs already in it so the texture stays put.
        const std::u16string glyphs = u"Voror UI";
        ASSERT_TRUE(font->GetImpl().RequestCharactersInTexture(glyphs.data(), glyphs.size(), 16, 0, 1.f, 1));
        Material* fontMaterial = Material::CreateMaterial(uiShader, 0);
        made.push_back(fontMaterial);
        fontMaterial->SetTexture(FastPropertyName::IdOfName("_MainTex"), dynamic_cast<Texture*>(Object::IDToPointer(font->GetTexture())));
        font->SetMaterial(fontMaterial->GetInstanceID());
        fontWithMaterial = font;
        label->set_font(Script<V::Font>(*font));
        label->set_fontSize(16);
        label->set_tint(tint);
        label->set_text(ScriptRuntime::NewString(text));
    }
    std::vector<uint8_t> ReadRgb()
    {
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4), rgb;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, offscreen.framebuffer);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
        return rgb;
    }
    OffscreenGLES offscreen;
    GLuint depthStencil = 0;
    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<Object*> made;
    Shader* uiShader = nullptr;
    TextRendering::Font* fontWithMaterial = nullptr;
};
} // namespace

// Three raw images side by side, a line of text, a mask holding a mask
// holding an image larger than both (the inner image shows only where both
// masks overlap), and a mask cut to its graphic's opaque cells.
TEST_F(UiCanvasGolden, ImagesUnderNestedMasksMatchTheGoldenPicture)
{
    Material* material = MakePackedUIMaterial(made);
    ASSERT_NE(material, nullptr);
    uiShader = material->GetShader();
    V::UI::Graphic::s_DefaultMaterial = Script<V::Material>(*material);

    const uint8_t red[4] = { 220, 40, 40, 255 }, white[4] = { 250, 250, 250, 255 }, blue[4] = { 40, 60, 220, 255 },
                  green[4] = { 40, 200, 80, 255 }, grey[4] = { 90, 90, 90, 255 }, yellow[4] = { 240, 220, 30, 255 };
    GameObject& root = MakeUIObject(nullptr);
    root.SetSelfActiveInternal(false);
    AddCanvas(root, UI::kRenderModeOverlay);
    Transform& top = root.GetTransform();
    Image(top, { -40, 40 }, { 32, 32 }, Checker(red, white));
    Image(top, { 0, 40 }, { 32, 24 }, Checker(blue, white));
    Image(top, { 40, 40 }, { 24, 32 }, Checker(green, grey));
    GameObject& outer = Image(top, { -8, -24 }, { 64, 64 }, Checker(grey, white), true);
    GameObject& inner = Image(outer.GetTransform(), { 24, -16 }, { 48, 48 }, Checker(blue, yellow), true);
    Image(inner.GetTransform(), { 0, 0 }, { 120, 120 }, Checker(red, green));
    Label(top, { 0, 14 }, "Voror UI", { 1, 1, 1, 1 });
    // A mask whose graphic is half clear: its shape is the opaque cells only.
    const uint8_t clear[4] = { 0, 0, 0, 0 };
    GameObject& holey = Image(top, { 44, -40 }, { 32, 32 }, Checker(white, clear), true);
    Image(holey.GetTransform(), { 0, 0 }, { 40, 40 }, Checker(yellow, blue));
    root.Activate();
    made.insert(made.begin(), &root);

    UI::GetCanvasManager().UpdateCanvasRectTransforms();
    V::UI::CanvasRebuildQueue::get_shared()->RunRebuilds();
    UI::GetCanvasManager().UpdateCanvases();
    // The masks made their stencil materials from the UI material (none when it lacks the stencil properties).
    EXPECT_GT(V::UI::StencilMaterialCache::EntryCount(), 0);
    const float black[4] = { 0, 0, 0, 1 };
    device->Clear(7, black, 1.0f, 0);
    UI::GetCanvasManager().DrawOverlayCanvases(0);
    const std::vector<uint8_t> rgb = ReadRgb();

    const std::string golden = std::string(VR_SOURCE_DIR) + "/tests/scripts/ui/golden/canvas.png";
    testsupport::TempFolder folder("ui-golden");
    const std::string actual = folder.path("canvas.png");
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodePNG(rgb.data(), kSize, kSize, kSize * 3, 3, png, AppendToByteArray));
    const char* write = std::getenv("VR_WRITE_GOLDEN");
    testsupport::writeText(write && *write == '1' ? golden : actual, std::string(png.begin(), png.end()));
    if (!(write && *write == '1'))
    {
        EXPECT_TRUE(testsupport::pngMatchesGolden(actual, golden));
    }
}
