// The managed text generator over doubles of its engine calls: the layout
// cache, the validation of settings for fonts that are not dynamic, the
// error reports, preferred sizes and the lazily read result lists.
#include <string>
#include <vector>

#include "scripts/engine/EngineFonts.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/support/ConsoleCapture.h"

using namespace VororEngine;

namespace
{
struct FakeLayout
{
    int layouts = 0, vertexReads = 0, disposes = 0;
    int32_t lastSize = -1, lastStyle = -1, lastHorizontal = -1;
    bool lastBestFit = false;
    uint32_t errorWord = 0;
    bool dynamic = true;
    Rect extents{ 0, 0, 120, 30 };
};
FakeLayout g_Layout;
char g_FontRecord[16];

void FakeInit(ScriptRuntime::Object*) {}
void FakeDispose(ScriptRuntime::Object*) { ++g_Layout.disposes; }
bool FakePopulate(ScriptRuntime::Object*, ScriptRuntime::String*, ScriptRuntime::Object*, Color*, int32_t size, float, float, int32_t style, bool,
    bool bestFit, int32_t, int32_t, int32_t, int32_t horizontal, bool, int32_t, float, float, float, float, bool, bool, uint32_t* error)
{
    ++g_Layout.layouts;
    g_Layout.lastSize = size;
    g_Layout.lastStyle = style;
    g_Layout.lastBestFit = bestFit;
    g_Layout.lastHorizontal = horizontal;
    *error = g_Layout.errorWord;
    return g_Layout.errorWord == 0;
}
void FakeExtents(ScriptRuntime::Object*, Rect* r) { *r = g_Layout.extents; }
int32_t FakeCharacterCount(ScriptRuntime::Object*) { return 0; }
void FakeVertices(ScriptRuntime::Object*, ScriptRuntime::Object*) { ++g_Layout.vertexReads; }
bool FakeDynamic(ScriptRuntime::Object*) { return g_Layout.dynamic; }

class TextGeneratorTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        EngineApiTest::SetUp();
        BindEngineCallDoubles({
            { "VororEngine.TextGenerator::Init", EngineDouble::Double<&FakeInit>() },
            { "VororEngine.TextGenerator::Dispose_cpp", EngineDouble::Double<&FakeDispose>() },
            { "VororEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", EngineDouble::Double<&FakePopulate>() },
            { "VororEngine.TextGenerator::INTERNAL_get_rectExtents", EngineDouble::Double<&FakeExtents>() },
            { "VororEngine.TextGenerator::get_characterCount", EngineDouble::Double<&FakeCharacterCount>() },
            { "VororEngine.TextGenerator::GetVerticesInternal", EngineDouble::Double<&FakeVertices>() },
            { "VororEngine.Font::get_dynamic", EngineDouble::Double<&FakeDynamic>() },
        });
        g_Layout = FakeLayout();
        m_Generator = static_cast<TextGenerator*>(ScriptRuntime::NewObject(EngineClass("TextGenerator")));
        m_Generator->Constructor();
        m_Handle = ScriptRuntime::NewGCHandle(m_Generator, ScriptRuntime::kHandleStrong);
        m_Font = static_cast<Font*>(ScriptRuntime::NewObject(EngineClass("Font")));
        m_Font->m_CachedPtr = g_FontRecord; // live to the null rules; only the doubles read it
        m_FontHandle = ScriptRuntime::NewGCHandle(m_Font, ScriptRuntime::kHandleStrong);
    }
    void TearDown() override
    {
        ScriptRuntime::FreeGCHandle(m_Handle);
        ScriptRuntime::FreeGCHandle(m_FontHandle);
        EngineApiTest::TearDown();
    }
    TextGenerationSettings Settings() const
    {
        TextGenerationSettings s{};
        s.font = m_Font;
        s.color = Color{ 0.5f, 0.5f, 0.5f, 1 };
        s.lineSpacing = 1;
        s.scaleFactor = 1;
        s.generationExtents = Vector2{ 100, 20 };
        s.pivot = Vector2{ 0.5f, 0.5f };
        return s;
    }
    ScriptRuntime::String* S(const char* text) { return ScriptRuntime::NewString(text); }
    TextGenerator* m_Generator = nullptr;
    Font* m_Font = nullptr;
    uint32_t m_Handle = 0, m_FontHandle = 0;
};
} // namespace

TEST_F(TextGeneratorTest, EqualTextAndSettingsLayOutOnce)
{
    TextGenerationSettings s = Settings();
    EXPECT_TRUE(m_Generator->Populate(S("hello"), s));
    EXPECT_TRUE(m_Generator->Populate(S("hello"), s));
    s.generateOutOfBounds = true;
    EXPECT_TRUE(m_Generator->Populate(S("hello"), s));
    s.color.r += 1e-9f;
    s.scaleFactor = 1.0f + 1e-9f;
    EXPECT_TRUE(m_Generator->Populate(S("hello"), s));
    EXPECT_EQ(g_Layout.layouts, 1);

    const struct
    {
        const char* what;
        void (*change)(TextGenerationSettings&);
    } changes[] = {
        { "size", [](TextGenerationSettings& t) { t.fontSize = 12; } },
        { "colour", [](TextGenerationSettings& t) { t.color.g = 0.75f; } },
        { "extents", [](TextGenerationSettings& t) { t.generationExtents.x = 101; } },
        { "overflow", [](TextGenerationSettings& t) { t.horizontalOverflow = 1; } },
        { "font", [](TextGenerationSettings& t) { t.font = nullptr; } },
    };
    for (const auto& c : changes)
    {
        TextGenerationSettings changed = Settings();
        c.change(changed);
        EXPECT_FALSE(changed.Equals(Settings())) << c.what;
    }
    EXPECT_TRUE(m_Generator->Populate(S("hullo"), s));
    EXPECT_EQ(g_Layout.layouts, 2) << "another text";
    m_Generator->Invalidate();
    EXPECT_TRUE(m_Generator->Populate(S("hullo"), s));
    EXPECT_EQ(g_Layout.layouts, 3) << "invalidated";
}

TEST_F(TextGeneratorTest, PreferredSizesShareTheCacheButNotEachOthersSettings)
{
    EXPECT_EQ(m_Generator->GetPreferredWidth(S("hello"), Settings()), 120.0f);
    EXPECT_EQ(m_Generator->GetPreferredWidth(S("hello"), Settings()), 120.0f);
    EXPECT_EQ(g_Layout.layouts, 1);
    EXPECT_EQ(g_Layout.lastHorizontal, 1);
    EXPECT_EQ(m_Generator->GetPreferredHeight(S("hello"), Settings()), 30.0f);
    EXPECT_EQ(g_Layout.layouts, 2);
    EXPECT_EQ(g_Layout.lastHorizontal, 0) << "the height wraps at the width";
}

TEST_F(TextGeneratorTest, AFontThatIsNotDynamicDropsItsOverridesWithAWarningEach)
{
    g_Layout.dynamic = false;
    TextGenerationSettings s = Settings();
    s.fontSize = 14;
    {
        ConsoleCapture capture;
        EXPECT_TRUE(m_Generator->Populate(S("hello"), s));
        EXPECT_EQ(capture.Count("is not dynamic"), 1u) << capture.Get();
    }
    EXPECT_EQ(g_Layout.lastSize, 0);
    s.resizeTextForBestFit = true;
    s.fontStyle = 1;
    {
        ConsoleCapture capture;
        m_Generator->Populate(S("hello"), s);
        EXPECT_EQ(capture.Count("is not dynamic"), 2u) << capture.Get();
    }
    EXPECT_EQ(g_Layout.lastStyle, 0);
    EXPECT_FALSE(g_Layout.lastBestFit);
}

TEST_F(TextGeneratorTest, WithoutAFontNothingIsLaidOutOrLogged)
{
    TextGenerationSettings s = Settings();
    s.font = nullptr;
    ConsoleCapture capture;
    EXPECT_FALSE(m_Generator->Populate(S("hello"), s));
    EXPECT_EQ(m_Generator->PopulateIfChanged(S("hello"), s), TextGenerationError_NoFont);
    EXPECT_FALSE(m_Generator->PopulateWithErrors(S("hello"), s, m_Font));
    EXPECT_EQ(g_Layout.layouts, 0);
    EXPECT_EQ(capture.Get(), "");
}

TEST_F(TextGeneratorTest, TheEnginesOverrideErrorsAreLoggedAgainstTheContext)
{
    g_Layout.errorWord = TextGenerationError_CustomSizeOnNonDynamicFont | TextGenerationError_CustomStyleOnNonDynamicFont;
    ConsoleCapture capture;
    EXPECT_FALSE(m_Generator->PopulateWithErrors(S("hello"), Settings(), m_Font));
    EXPECT_EQ(capture.Count("override its size"), 1u) << capture.Get();
    EXPECT_EQ(capture.Count("override its style"), 1u) << capture.Get();
}

TEST_F(TextGeneratorTest, ResultListsAreReadOncePerLayout)
{
    EXPECT_EQ(m_Generator->get_characterCountVisible(), -1);
    m_Generator->Populate(S("hello"), Settings());
    ScriptRuntime::ListObject* first = m_Generator->get_verts();
    EXPECT_EQ(m_Generator->get_verts(), first);
    EXPECT_EQ(g_Layout.vertexReads, 1);
    m_Generator->Populate(S("hello"), Settings());
    m_Generator->get_verts();
    EXPECT_EQ(g_Layout.vertexReads, 1) << "no new layout, no new read";
    m_Generator->Populate(S("world"), Settings());
    m_Generator->get_verts();
    EXPECT_EQ(g_Layout.vertexReads, 2);
    m_Generator->Dispose();
    m_Generator->Dispose();
    EXPECT_EQ(g_Layout.disposes, 2) << "the engine call frees once and ignores the rest";
}
