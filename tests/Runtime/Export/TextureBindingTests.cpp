/*
 * Exercises the texture script calls: creation, raw data, sampler settings, render textures and
 * pixel access. Each test makes bare script objects, has a create call attach the native texture,
 * and then compares what scripts see with the native state or with the uploads the recording
 * device noted. Refused calls show up as script exceptions, as console messages or as null
 * results, and the tests pin down which one each case gives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/Runtime/Export/NativeObject.h"
#include "EngineCallWrappers.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "scripts/engine/EngineTextures.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Puts the exception's type name before the message, the form in which RaisedBy reports it.
std::string Vor(const char* message) { return std::string("VororEngine.VororException: ") + message; }

ScriptRuntime::Class* TextureEngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

ScriptRuntime::Array* Bytes(size_t n, uint8_t fill)
{
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(n));
    std::memset(ScriptRuntime::ArrayData(a), fill, n);
    return a;
}


// Sets up scripting and a recording device for each test, and remembers the script objects it made
// so that their native textures can be destroyed afterwards.
class TextureBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)&gTextureClasses;
        (void)&gRenderTargetClasses;
        RegisterScriptInternalCalls();
        StartScripting();
        // Capabilities are global state, so they go back to their defaults before each test.
        GetGraphicsCaps() = GraphicsCaps();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The native side can be gone already, where a test destroyed it, or may never have been
        // attached, where creation was refused; both cases are skipped.
        for (ScriptRuntime::Object* o : m_Made)
            if (Object* native = Native<Object>(o))
                Object::DestroySingle(native);
        // The textures are destroyed while the device is still set. The global device is cleared
        // last, before the member it points to goes out of scope.
        m_Device.Flush();
        SetGfxDevice(nullptr);
    }
    // Makes only the script object. It has no native texture until one of the create calls is made
    // on it.
    ScriptRuntime::Object* New(const char* className)
    {
        ScriptRuntime::Object* o = ScriptRuntime::NewObject(TextureEngineClass(className));
        m_Made.push_back(o);
        return o;
    }
    TextureRecordingDevice m_Device;
    std::vector<ScriptRuntime::Object*> m_Made;
};
} // namespace

TEST_F(TextureBindings, ScriptClassesFollowTheEngineHierarchy)
{
    ScriptRuntime::Class* texture = TextureEngineClass("Texture");
    ASSERT_NE(texture, nullptr);
    for (const char* name : { "Texture2D", "Texture3D", "Texture2DArray", "Cubemap", "RenderTexture" })
    {
        ASSERT_NE(TextureEngineClass(name), nullptr) << name;
        EXPECT_TRUE(ScriptRuntime::IsSubclassOf(TextureEngineClass(name), texture)) << name;
    }
    // A cubemap is a Texture2D to scripts as well, so calls that take a Texture2D accept it.
    EXPECT_TRUE(ScriptRuntime::IsSubclassOf(TextureEngineClass("Cubemap"), TextureEngineClass("Texture2D")));
}

TEST_F(TextureBindings, FrontEndPictureLoadsAndAppliesEveryFrame)
{
    ScriptRuntime::Object* script = New("Texture2D");
    EngineCall::Texture2D_Internal_Create(script, 320, 240, kTexFormatRGB24, false, false, nullptr);
    Texture2D* texture = Native<Texture2D>(script);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 320);
    EXPECT_EQ(texture->GetStoredColorSpace(), 1);

    // Drops whatever creation uploaded, so the count below covers only the load and the apply.
    m_Device.uploads.clear();
    // 320 * 240 pixels at 3 bytes each is 230400 bytes, exactly the size needed.
    EngineCall::Texture2D_LoadRawTextureData_ImplArray(script, Bytes(230400, 0x5A));
    EngineCall::Texture2D_Apply(script, false, false);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].bytes[0], 0x5A);

    // One byte short is already refused.
    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture2D_LoadRawTextureData_ImplArray(script, Bytes(230399, 1)); }),
        Vor("LoadRawTextureData: not enough data provided (will result in overread)."));
    ConsoleCapture capture;
    // A null array and an empty one both log a message and raise nothing, hence the count of two.
    EngineCall::Texture2D_LoadRawTextureData_ImplArray(script, nullptr);
    EngineCall::Texture2D_LoadRawTextureData_ImplArray(script, Bytes(0, 0));
    EXPECT_EQ(capture.Count("No texture data provided to LoadRawTextureData"), 2u);
}

TEST_F(TextureBindings, RefusalsBecomeScriptExceptions)
{
    const std::string invalid = Vor("Failed to create texture because of invalid parameters.");
    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture2D_Internal_Create(New("Texture2D"), 16385, 4, kTexFormatRGB24, false, false, nullptr); }), invalid);
    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture3D_Internal_Create(New("Texture3D"), 4096, 4, 4, kTexFormatARGB32, false); }), invalid);

    ScriptRuntime::Object* flat = New("Texture2D");
    EngineCall::Texture2D_Internal_Create(flat, 8, 8, kTexFormatRGBA32, false, true, nullptr);
    Native<Texture2D>(flat)->SetName("sign");
    // The last argument gives up the readable pixels, after which further script access must
    // raise.
    EngineCall::Texture2D_Apply(flat, false, true);
    const std::string notReadable = Vor("Texture 'sign' is not readable, the texture memory can not be accessed from scripts. You can make the "
                                        "texture readable in the Texture Import Settings.");
    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture2D_Apply(flat, false, false); }), notReadable);
    // 8 * 8 * 4 = 256 bytes is the right amount, so the exception comes from the lost pixels and
    // not from the size.
    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture2D_LoadRawTextureData_ImplArray(flat, Bytes(256, 0)); }), notReadable);

    ScriptRuntime::Object* volume = New("Texture3D");
    EngineCall::Texture3D_Internal_Create(volume, 4, 4, 4, kTexFormatARGB32, true);
    Texture3D* native = Native<Texture3D>(volume);
    ASSERT_NE(native, nullptr);
    // The same name as the flat texture, so that one expected message serves both kinds.
    native->SetName("sign");
    EngineCall::Texture3D_Apply(volume, true, true);
    EXPECT_FALSE(native->IsReadable());
    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture3D_Apply(volume, false, false); }), notReadable);
}

TEST_F(TextureBindings, SamplerSettingsAndRenderTextures)
{
    ScriptRuntime::Object* script = New("Texture2D");
    EngineCall::Texture2D_Internal_Create(script, 4, 4, kTexFormatRGBA32, false, false, nullptr);
    EngineCall::Texture_set_filterMode(script, 2);
    EngineCall::Texture_set_wrapMode(script, 1);
    EngineCall::Texture_set_anisoLevel(script, 7);
    const GLTextureSettings& settings = Native<Texture2D>(script)->GetSettings();
    EXPECT_EQ(settings.m_FilterMode, 2);
    EXPECT_EQ(settings.m_WrapMode, 1);
    EXPECT_EQ(settings.m_Aniso, 7);

    ScriptRuntime::Object* target = New("RenderTexture");
    EngineCall::RenderTexture_Internal_CreateRenderTexture(target);
    EngineCall::RenderTexture_Internal_SetWidth(target, 64);
    EngineCall::RenderTexture_Internal_SetHeight(target, 32);
    RenderTexture* rt = Native<RenderTexture>(target);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->GetDataWidth(), 64);
    EXPECT_EQ(rt->GetDataHeight(), 32);
    // Pairs of requested depth bits and expected depth format; a negative request counts as no
    // depth. The first entry spells out std::pair because the element type cannot be deduced from
    // bare braces.
    for (auto [bits, format] : { std::pair{ 0, 0 }, { 16, 1 }, { 24, 2 }, { -3, 0 } })
    {
        EngineCall::RenderTexture_set_depth(target, bits);
        EXPECT_EQ(rt->GetDepthFormat(), format) << bits;
    }
    EngineCall::RenderTexture_set_active(nullptr);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);

    // Destroys only the native half. The script object stays in m_Made, and TearDown skips it
    // because it no longer has a native object.
    Object::DestroySingle(rt);
    EXPECT_EQ(RaisedBy([&] { EngineCall::RenderTexture_Internal_SetWidth(target, 8); }), "System.NullReferenceException: ");
    // The call shared by all textures must notice the missing native object just as the render
    // texture's own call does.
    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture_set_filterMode(target, 0); }), "System.NullReferenceException: ");
}

TEST_F(TextureBindings, PixelsThroughScriptColours)
{
    ScriptRuntime::Object* script = New("Texture2D");
    EngineCall::Texture2D_Internal_Create(script, 4, 4, kTexFormatRGBA32, false, true, nullptr);
    VororEngine::Color red{ 1, 0, 0, 1 };
    EngineCall::Texture2D_INTERNAL_CALL_SetPixel(script, 1, 2, &red);
    VororEngine::Color back{};
    EngineCall::Texture2D_INTERNAL_CALL_GetPixel(script, 1, 2, &back);
    // Exact comparison works here because 0 and 1 map to the 8-bit values 0 and 255 and back
    // without rounding.
    EXPECT_TRUE(back.r == 1 && back.g == 0 && back.b == 0 && back.a == 1);

    // Starts at (0, 2) and is two wide and one high, so it holds the untouched pixel (0, 2) and
    // then the red (1, 2).
    ScriptRuntime::Array* block = EngineCall::Texture2D_GetPixels(script, 0, 2, 2, 1, 0);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(block), 2);
    EXPECT_EQ(static_cast<const float*>(ScriptRuntime::ArrayData(block))[4], 1.0f); // (1, 2) is the second of the row
    // Written back at (2, 2), the block's second pixel lands on (3, 2), which is why that one is
    // read next.
    EngineCall::Texture2D_SetPixels(script, 2, 2, 2, 1, block, 0);
    EngineCall::Texture2D_INTERNAL_CALL_GetPixel(script, 3, 2, &back);
    EXPECT_EQ(back.r, 1.0f);

    // A zero width is a valid request even with height 3: it gives an empty array, not null.
    ScriptRuntime::Array* empty = EngineCall::Texture2D_GetPixels(script, 0, 0, 0, 3, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(empty), 0);
    // Sizes no array can hold, and rectangles larger than the image, give null without a huge array.
    ConsoleCapture capture;
    // 65536 * 65536 is 2 to the power 32, which wraps to 0 in 32 bits and could pass for an empty
    // request; 5 x 5 is just larger than the 4 x 4 image.
    for (auto [w, h] : { std::pair{ 65536, 65536 }, { -1, 4 }, { 5, 5 } })
        EXPECT_EQ(EngineCall::Texture2D_GetPixels(script, 0, 0, w, h, 0), nullptr) << w << "x" << h;

    ScriptRuntime::Object* volume = New("Texture3D");
    EngineCall::Texture3D_Internal_Create(volume, 2, 2, 2, kTexFormatRGBA32, false);
    ScriptRuntime::Array* colors = ScriptRuntime::NewArray(TextureEngineClass("Color"), 8);
    // 2 * 2 * 2 = 8 colours of four floats each make 32 floats.
    std::fill_n(static_cast<float*>(ScriptRuntime::ArrayData(colors)), 32, 1.0f);
    EngineCall::Texture3D_SetPixels(volume, colors, 0);
    EXPECT_EQ(Native<Texture3D>(volume)->GetPixelData()[0], 0xFF);

    Native<Texture2D>(script)->SetName("sign");
    EngineCall::Texture2D_Apply(script, false, true);
    // Only the start of the message is searched for; the full sentence is compared in the refusal
    // test.
    EXPECT_NE(RaisedBy([&] { EngineCall::Texture2D_INTERNAL_CALL_GetPixel(script, 0, 0, &back); }).find("Texture 'sign' is not readable"),
        std::string::npos);
}
