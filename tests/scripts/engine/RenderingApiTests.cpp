// Materials, lights, line renderers and render textures of the script API
// over doubles of their engine calls: what the managed side itself decides.
#include <string>
#include <vector>

#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineRenderers.h"
#include "scripts/engine/EngineTextures.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// Checks what the managed side of materials, lights, line renderers and textures decides before it
// reaches the engine: default arguments, call order, property ids and mip sizes. Most doubles turn
// their arguments into a line of text in this shared log, so comparing the list checks the calls,
// their order and their values at once. The others return fixed values or the colour space a test
// has chosen. The fixture binds the doubles and clears the log, but it does not reset the colour
// space, so the test that changes it puts it back.
std::vector<std::string> g_RenderCalls;
int32_t g_ColorSpace = 0;

// Hundredths cut to a whole number, so the log holds short exact text: 0.25 becomes "25" and 1
// becomes "100".
std::string Text(float v) { return std::to_string(int(v * 100.0f)); }

void FakeSetFloat(ScriptRuntime::Object*, int32_t id, float v) { g_RenderCalls.push_back("SetFloat " + std::to_string(id) + " " + Text(v)); }
// Four different components, so a test can tell from the values which half of the vector it was
// given.
void FakeScaleAndOffset(ScriptRuntime::Object*, int32_t, Vector4* v) { *v = Vector4{ 1, 2, 3, 4 }; }
// A shader without the property: the colour stays as it came.
void FakeGetColor(ScriptRuntime::Object*, int32_t id, Color*) { g_RenderCalls.push_back("GetColor " + std::to_string(id)); }
// Only red and alpha are logged, which is enough to tell the start colour from the end colour in
// the test below.
void FakeLineColor(const char* which, const Color* c) { g_RenderCalls.push_back(std::string(which) + " " + Text(c->r) + " " + Text(c->a)); }
void FakeStartColor(ScriptRuntime::Object*, Color* c) { FakeLineColor("start", c); }
void FakeEndColor(ScriptRuntime::Object*, Color* c) { FakeLineColor("end", c); }
// Logs the sum of the channels as they arrive and writes nothing back, so the line shows what the
// getter passed in.
void FakeLightColor(ScriptRuntime::Object*, Color* c) { g_RenderCalls.push_back("light colour in " + Text(c->r + c->g + c->b + c->a)); }
// Stands for the full form that the shorter ones end in. It returns null because the tests look
// only at the forwarded arguments.
ScriptRuntime::Object* FakeGetTemporary(int32_t w, int32_t h, int32_t depth, int32_t format, int32_t readWrite, int32_t aa, int32_t vr)
{
    g_RenderCalls.push_back("GetTemporary " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(depth) + " " + std::to_string(format) +
        " " + std::to_string(readWrite) + " " + std::to_string(aa) + " " + std::to_string(vr));
    return nullptr;
}
void FakeCreateRenderTexture(ScriptRuntime::Object*) { g_RenderCalls.push_back("create"); }
void FakeSetSize(const char* what, int32_t v) { g_RenderCalls.push_back(std::string(what) + " " + std::to_string(v)); }
void FakeSetWidth(ScriptRuntime::Object*, int32_t v) { FakeSetSize("width", v); }
void FakeSetHeight(ScriptRuntime::Object*, int32_t v) { FakeSetSize("height", v); }
void FakeSetDepth(ScriptRuntime::Object*, int32_t v) { FakeSetSize("depth", v); }
void FakeSetFormat(ScriptRuntime::Object*, int32_t v) { FakeSetSize("format", v); }
void FakeSetSRGB(ScriptRuntime::Object*, bool on) { g_RenderCalls.push_back(on ? "sRGB on" : "sRGB off"); }
int32_t FakeColorSpace() { return g_ColorSpace; }
// 20 x 10 is the full size from which the mip level test works out its smaller levels.
int32_t FakeWidth(ScriptRuntime::Object*) { return 20; }
int32_t FakeHeight(ScriptRuntime::Object*) { return 10; }
ScriptRuntime::Array* FakeGetPixels(ScriptRuntime::Object*, int32_t x, int32_t y, int32_t w, int32_t h, int32_t mip)
{
    g_RenderCalls.push_back("GetPixels " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
        std::to_string(mip));
    return nullptr;
}
void FakeApply(ScriptRuntime::Object*, bool mips, bool unreadable)
{
    g_RenderCalls.push_back(std::string("Apply ") + (mips ? "mips" : "no mips") + (unreadable ? " unreadable" : " readable"));
}

class RenderingApiTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        EngineApiTest::SetUp();
        BindEngineCallDoubles({
            { "VororEngine.Material::SetFloatImpl", EngineDouble::Double<&FakeSetFloat>() },
            { "VororEngine.Material::INTERNAL_CALL_GetTextureScaleAndOffsetImpl", EngineDouble::Double<&FakeScaleAndOffset>() },
            { "VororEngine.Material::INTERNAL_CALL_GetColorImpl", EngineDouble::Double<&FakeGetColor>() },
            { "VororEngine.LineRenderer::INTERNAL_set_startColor", EngineDouble::Double<&FakeStartColor>() },
            { "VororEngine.LineRenderer::INTERNAL_set_endColor", EngineDouble::Double<&FakeEndColor>() },
            { "VororEngine.Light::INTERNAL_get_color", EngineDouble::Double<&FakeLightColor>() },
            { "VororEngine.RenderTexture::GetTemporary", EngineDouble::Double<&FakeGetTemporary>() },
            { "VororEngine.RenderTexture::Internal_CreateRenderTexture", EngineDouble::Double<&FakeCreateRenderTexture>() },
            { "VororEngine.RenderTexture::Internal_SetWidth", EngineDouble::Double<&FakeSetWidth>() },
            { "VororEngine.RenderTexture::Internal_SetHeight", EngineDouble::Double<&FakeSetHeight>() },
            { "VororEngine.RenderTexture::set_depth", EngineDouble::Double<&FakeSetDepth>() },
            { "VororEngine.RenderTexture::set_format", EngineDouble::Double<&FakeSetFormat>() },
            { "VororEngine.RenderTexture::Internal_SetSRGBReadWrite", EngineDouble::Double<&FakeSetSRGB>() },
            { "VororEngine.QualitySettings::get_activeColorSpace", EngineDouble::Double<&FakeColorSpace>() },
            { "VororEngine.Texture::Internal_GetWidth", EngineDouble::Double<&FakeWidth>() },
            { "VororEngine.Texture::Internal_GetHeight", EngineDouble::Double<&FakeHeight>() },
            { "VororEngine.Texture2D::GetPixels", EngineDouble::Double<&FakeGetPixels>() },
            { "VororEngine.Texture2D::Apply", EngineDouble::Double<&FakeApply>() },
        });
        g_RenderCalls.clear();
    }
    // Allocates without running a constructor. The render texture test calls the constructor
    // itself and expects exactly one "create" line.
    template <class T> T* New(const char* className) { return static_cast<T*>(ScriptRuntime::NewObject(EngineClass(className))); }
};
} // namespace

TEST_F(RenderingApiTest, OffsetAndScaleAreTheTwoHalvesOfOneVector)
{
    auto* material = New<Material>("Material");
    const int32_t id = Shader::PropertyToID("_BumpMap");
    // The double returns (1, 2, 3, 4): the scale is the first pair and the offset the second.
    const Vector2 offset = material->GetTextureOffset(id), scale = material->GetTextureScale(id);
    EXPECT_EQ(offset.x, 3.0f);
    EXPECT_EQ(offset.y, 4.0f);
    EXPECT_EQ(scale.x, 1.0f);
    EXPECT_EQ(scale.y, 2.0f);
    // The main texture forms take the same halves. The double ignores the id, so these lines check
    // the split and not which property is asked for.
    const Vector2 mainOffset = material->get_mainTextureOffset(), mainScale = material->get_mainTextureScale();
    EXPECT_EQ(mainOffset.x, 3.0f);
    EXPECT_EQ(mainScale.y, 2.0f);
    const Vector2 byName = material->GetTextureOffset(ScriptRuntime::NewString("_BumpMap"));
    EXPECT_EQ(byName.y, 4.0f);
}

TEST_F(RenderingApiTest, SetFloatByNameIsSetFloatByTheNamesId)
{
    auto* material = New<Material>("Material");
    material->SetFloat(ScriptRuntime::NewString("_Glossiness"), 0.5f);
    material->SetFloat(Shader::PropertyToID("_Glossiness"), 0.5f);
    // An assertion that stops the test, since the lines below index both entries.
    ASSERT_EQ(g_RenderCalls.size(), 2u);
    EXPECT_EQ(g_RenderCalls[0], g_RenderCalls[1]);
    // The id is looked up again rather than written as a number, because it is given out at run
    // time; 0.5 is logged as 50.
    EXPECT_EQ(g_RenderCalls[0], "SetFloat " + std::to_string(Shader::PropertyToID("_Glossiness")) + " 50");
}

TEST_F(RenderingApiTest, ColorReadsTheMainColourAndIsZeroWithoutIt)
{
    auto* material = New<Material>("Material");
    const Color c = material->get_color();
    // The double leaves the colour untouched, so zeros here mean the getter handed over a
    // zero-filled colour and returned it unchanged.
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f);
    ASSERT_EQ(g_RenderCalls.size(), 1u);
    EXPECT_EQ(g_RenderCalls[0], "GetColor " + std::to_string(Shader::PropertyToID("_Color")));
}

TEST_F(RenderingApiTest, SetColorsSetsTheStartThenTheEnd)
{
    auto* line = New<LineRenderer>("LineRenderer");
    line->SetColors(Color{ 1, 0, 0, 1 }, Color{ 0.5f, 0, 0, 0.25f });
    // Start has red 1 and alpha 1, end has red 0.5 and alpha 0.25. The list also fixes the order,
    // start before end.
    EXPECT_EQ(g_RenderCalls, (std::vector<std::string>{ "start 100 100", "end 50 25" }));
    // The light's colour getter hands the engine a zero-filled colour.
    g_RenderCalls.clear();
    // The returned colour is not used; the log line written on the way is what counts.
    New<Light>("Light")->get_color();
    EXPECT_EQ(g_RenderCalls, (std::vector<std::string>{ "light colour in 0" }));
}

TEST_F(RenderingApiTest, TheShortTemporaryFormsFillInTheirDefaults)
{
    RenderTexture::GetTemporary(256, 256);
    RenderTexture::GetTemporary(256, 128, 24);
    RenderTexture::GetTemporary(64, 32, 16, 2);
    // After the width and height come depth, format, read-write mode, anti-aliasing and the last
    // argument. The defaults are 0, 7, 0, 1 and 0, and a value given by the caller replaces only
    // its own place, such as 24 for the depth.
    EXPECT_EQ(g_RenderCalls, (std::vector<std::string>{ "GetTemporary 256 256 0 7 0 1 0", "GetTemporary 256 128 24 7 0 1 0", "GetTemporary 64 32 16 2 0 1 0" }));
}

TEST_F(RenderingApiTest, ARenderTextureIsCreatedBeforeItsSettingsAndIsSRGBInLinearSpace)
{
    const struct
    {
        int32_t colorSpace;
        const char* srgb;
    } cases[] = { { 0, "sRGB off" }, { 1, "sRGB on" } };
    for (const auto& c : cases)
    {
        g_ColorSpace = c.colorSpace;
        // Cleared for each case, so that the whole list can be compared from "create" on.
        g_RenderCalls.clear();
        New<RenderTexture>("RenderTexture")->ConstructorDefaultFormat(320, 240, 24);
        // The object is created before any setter is called on it, and the sRGB flag follows last
        // from the active colour space.
        EXPECT_EQ(g_RenderCalls, (std::vector<std::string>{ "create", "width 320", "height 240", "depth 24", "format 7", c.srgb })) << c.colorSpace;
    }
    // Put back by hand, because SetUp leaves this global as it finds it.
    g_ColorSpace = 0;
}

TEST_F(RenderingApiTest, MipLevelFormsTakeTheLevelsSizeAndApplyKeepsThePixels)
{
    auto* texture = New<Texture2D>("Texture2D");
    // Covers a normal level, the full size, and two levels outside the usual range. The shift uses
    // only the low five bits, so 40 & 31 = 8 and -1 & 31 = 31, while the level itself is passed on
    // unchanged.
    for (int32_t mip : { 3, 0, 40, -1 })
        texture->GetPixels(mip);
    // Without arguments the mip levels are updated and the texture stays readable.
    texture->Apply();
    // 20 x 10 shifted by 3 is 2 x 1; 40 shifts by 8; -1 by 31; never below 1.
    EXPECT_EQ(g_RenderCalls, (std::vector<std::string>{ "GetPixels 0 0 2 1 3", "GetPixels 0 0 20 10 0", "GetPixels 0 0 1 1 40", "GetPixels 0 0 1 1 -1",
                                 "Apply mips readable" }));
    g_RenderCalls.clear();
    // The width of a texture cannot be set this way: the setter raises by itself, and the empty
    // log shows the engine was not called.
    EXPECT_EQ(RaisedBy([&] { texture->set_width(64); }).rfind("System.Exception", 0), 0u);
    EXPECT_TRUE(g_RenderCalls.empty());
}
