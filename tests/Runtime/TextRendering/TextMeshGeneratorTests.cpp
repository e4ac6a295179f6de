#include <gtest/gtest.h>

#include <vector>

#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "tests/support/ConsoleCapture.h"

using TextRendering::CharacterInfo;
using TextRendering::FontImpl;

namespace
{
// Size 10: ascent 8, descent -2, line spacing 12; every letter and the space
// advance 5, the kana, kanji and Hangul of `kWide` 10. Bold letters sit at
// v = 0.5 in the texture, plain ones at 0.
const std::u16string kWide = u"画像を保存しました。いつでも続きから遊べます「」、ーっ안녕하세요";
struct TestFont
{
    FontImpl font;
    TestFont()
    {
        font.m_FontSize = 10;
        font.m_Ascent = 8;
        font.m_Descent = -2;
        font.m_LineSpacing = 12;
        font.m_ConvertCase = TextRendering::kFontConvertCaseDynamic;
        for (int style : { 0, 1 })
            for (uint32_t c = 32; c < 127; ++c)
            {
                CharacterInfo info;
                info.index = c;
                info.size = 10;
                info.style = style;
                info.scale = 1.f;
                info.advance = 5;
                info.vert = c == ' ' ? Rectf() : Rectf(0, 8, 5, -10);
                info.uv = Rectf(float(c) / 128.f, style * 0.5f, 1.f / 128.f, 0.25f);
                font.m_CharacterRects.push_back(info);
            }
        for (char16_t c : kWide)
        {
            CharacterInfo info;
            info.index = c;
            info.size = 10;
            info.scale = 1.f;
            info.advance = 10;
            info.vert = Rectf(0, 8, 10, -10);
            font.m_CharacterRects.push_back(info);
        }
        font.RebuildCharacterSet();
    }
};

struct Generated
{
    std::vector<UIVertex> vertices;
    TextMeshGenerator generator;
    bool ok;
    Generated(FontImpl& font, const TextGenerationSettings& s, size_t capacity = 4096)
        : vertices(capacity), generator(s, font, vertices.data(), vertices.size())
    {
        generator.Prepare();
        ok = generator.Layout();
    }
};

TextGenerationSettings Settings(const std::u16string& text, bool rich = false)
{
    TextGenerationSettings s;
    s.text = text;
    s.richText = rich;
    s.heightLimit = 1000;
    return s;
}
} // namespace

TEST(TextMeshGenerator, MarkupExampleGivesFourVerticesPerCharacterAndABoldB)
{
    TestFont f;
    Generated run(f.font, Settings(u"a<b>b</b>c", true));
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.generator.GetVerticesWritten(), 44u);
    EXPECT_EQ(run.generator.GetIndices(0).size(), 18u); // three drawn characters
    // Tag characters are zero-size quads at the pen.
    for (int i : { 1, 2, 3, 5, 6, 7, 8 })
        EXPECT_EQ(run.vertices[4 * i].position[0], run.vertices[4 * i + 2].position[0]) << i;
    // The b inside the tag comes from the bold records, the others from the plain ones.
    EXPECT_EQ(run.vertices[4 * 4 + 2].uv0[1], 0.5f);
    EXPECT_EQ(run.vertices[0 + 2].uv0[1], 0.f);
    EXPECT_EQ(run.vertices[4 * 9 + 2].uv0[1], 0.f);
    // a, b and c stand side by side.
    EXPECT_EQ(run.vertices[4 * 9].position[0], 10.f);
}

TEST(TextMeshGenerator, MarkupThatDoesNotNestIsText)
{
    for (const char16_t* text : { u"a<b>b", u"a</b>b", u"<b><i>x</b></i>", u"<x=1>y</x>" })
        EXPECT_TRUE(ParseTextFormatChanges(text).empty());
    TestFont f;
    Generated run(f.font, Settings(u"a<b>b", true));
    // '<', 'b', '>' drawn as letters: the last b sits after four advances.
    EXPECT_EQ(run.vertices[4 * 4].position[0], 20.f);
    EXPECT_EQ(run.generator.GetIndices(0).size(), 30u);
}

TEST(TextMeshGenerator, ColoursByCodeAndName)
{
    struct Case
    {
        const char16_t* value;
        ColorRGBA32 expected;
    } const cases[] = {
        { u"#F00", ColorRGBA32(255, 0, 0, 255) }, { u"red", ColorRGBA32(255, 0, 0, 255) }, { u"RED", ColorRGBA32(255, 0, 0, 255) },
        { u"#00ff0080", ColorRGBA32(0, 255, 0, 128) }, { u"#1234", ColorRGBA32(0x11, 0x22, 0x33, 0x44) },
        { u"chartreuse", ColorRGBA32(255, 255, 255, 255) }, { u"#12345", ColorRGBA32(255, 255, 255, 255) },
    };
    for (const Case& c : cases)
    {
        const auto changes = ParseTextFormatChanges(std::u16string(u"<COLOR=") + c.value + u">x</color>");
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].color, c.expected);
    }
    const auto quoted = ParseTextFormatChanges(u"<color='#0000FF'>x</color>");
    ASSERT_EQ(quoted.size(), 2u);
    EXPECT_EQ(quoted[0].color, ColorRGBA32(0, 0, 255, 255));
}

TEST(TextMeshGenerator, QuadMaterialOutsideTheEightIsWarnedAndZero)
{
    TestFont f;
    ConsoleCapture console;
    Generated run(f.font, Settings(u"<quad material=9 width=2 height=1>z", true));
    EXPECT_EQ(console.Count("Only 8 materials are allowed per TextMesh."), 1u);
    EXPECT_EQ(run.generator.GetMaterialCount(), 1);
    EXPECT_EQ(run.generator.GetFormatChanges()[0].material, 0);
    // The quad is 10 high (the font size) and 20 wide.
    EXPECT_EQ(run.vertices[1].position[0] - run.vertices[0].position[0], 20.f);

    // A height of 0 is refused: the quad keeps its default height and a finite width.
    Generated flat(f.font, Settings(u"<quad width=2 height=0>z", true));
    EXPECT_EQ(flat.generator.GetFormatChanges()[0].quadHeight, 1.f);
    EXPECT_EQ(flat.vertices[1].position[0] - flat.vertices[0].position[0], 20.f);
}

TEST(TextMeshGenerator, LongWordBreaksAndFails)
{
    TestFont f;
    TextGenerationSettings s = Settings(u"abcdef");
    s.wrapWidth = 12;
    Generated run(f.font, s);
    EXPECT_FALSE(run.ok);
    ASSERT_GE(run.generator.GetLines().size(), 3u);
    EXPECT_EQ(run.generator.GetLines()[1].startCharIdx, 2);
    // The third character starts the second line at x 0, one line lower.
    EXPECT_EQ(run.vertices[8].position[0], 0.f);
    EXPECT_GT(run.vertices[8].position[1], run.vertices[0].position[1]);

    // Between words the line breaks at the space and succeeds.
    Generated words(f.font, [&] { TextGenerationSettings w = Settings(u"ab cd"); w.wrapWidth = 12; return w; }());
    EXPECT_TRUE(words.ok);
    EXPECT_EQ(words.generator.GetLines().size(), 2u);
}

// The text of each wrapped line, its trailing spaces left out, and whether the
// layout got by without breaking inside a word.
std::pair<std::vector<std::u16string>, bool> WrappedLines(const std::u16string& text, float width)
{
    TestFont f;
    TextGenerationSettings s = Settings(text);
    s.wrapWidth = width;
    Generated run(f.font, s);
    std::vector<std::u16string> lines;
    const std::vector<UILineInfo>& info = run.generator.GetLines();
    for (size_t k = 0; k < info.size(); ++k)
    {
        const size_t from = size_t(info[k].startCharIdx);
        const size_t to = k + 1 < info.size() ? size_t(info[k + 1].startCharIdx) : text.size();
        std::u16string line = text.substr(from, to - from);
        while (!line.empty() && line.back() == u' ')
            line.pop_back();
        lines.push_back(line);
    }
    return { lines, run.ok };
}

// Lines break where each language allows: Japanese between its characters,
// but never before a closing mark or after an opening one; a path at its
// slashes, never inside a date or a number; Latin words and Korean at their
// spaces only. A run that cannot be parted still breaks where it must, and
// the layout says so (a label sized to fit then takes a smaller size).
TEST(TextMeshGenerator, LinesBreakOnlyWhereTheLanguageAllows)
{
    const struct
    {
        const char* name;
        std::u16string text;
        float width;
        std::vector<std::u16string> lines;
        bool whole;
    } cases[] = {
        { "a Japanese sentence with a path", u"画像を保存しました: /home/kavrim/.config/kavrim/Pictures/picture-2027-01-01-120000.png", 160,
            { u"画像を保存しました: /home/", u"kavrim/.config/kavrim/Pictures/", u"picture-2027-01-01-120000.png" }, true },
        { "a Japanese sentence", u"画像を保存しました。いつでも続きから遊べます", 60,
            { u"画像を保存し", u"ました。いつ", u"でも続きから", u"遊べます" }, true },
        // "。" would start the second line: the break comes one character earlier.
        { "no line starts with a closing mark", u"いつでも続き。から", 60, { u"いつでも続", u"き。から" }, true },
        { "nor with a small kana or the long mark", u"いつでも続っーから", 60, { u"いつでも", u"続っーから" }, true },
        { "no line ends with an opening mark", u"いつでも「続き」から", 50, { u"いつでも", u"「続き」か", u"ら" }, true },
        { "a path in a sentence", u"Saved as /home/kavrim/pictures/picture-2027-01-01.png", 120,
            { u"Saved as /home/kavrim/", u"pictures/", u"picture-2027-01-01.png" }, true },
        { "a date in slashes stays whole", u"On 2027/01/01 at 12:00", 60, { u"On", u"2027/01/01", u"at 12:00" }, true },
        { "an address keeps its double slash", u"https://kavrim.example/news", 80, { u"https://", u"kavrim.example/", u"news" }, true },
        { "a number that cannot fit breaks where it must", u"20270101120000", 40, { u"20270101", u"120000" }, false },
        { "Korean breaks at its spaces", u"안녕하세요 안녕하세요", 60, { u"안녕하세요", u"안녕하세요" }, true },
    };
    for (const auto& c : cases)
    {
        const auto [lines, whole] = WrappedLines(c.text, c.width);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(whole, c.whole) << c.name;
    }
    // The rule itself: a slash that opens a word keeps to it.
    EXPECT_FALSE(LineBreakAllowed(u'/', u'h', true));
    EXPECT_TRUE(LineBreakAllowed(u'/', u'h', false));
    EXPECT_FALSE(LineBreakAllowed(u'/', u'2', false));
    EXPECT_FALSE(LineBreakAllowed(u'a', u'b', false));
    EXPECT_TRUE(LineBreakAllowed(u'本', u'語', false));
    EXPECT_FALSE(LineBreakAllowed(u'本', u'。', false));
    EXPECT_FALSE(LineBreakAllowed(u'「', u'語', false));
    EXPECT_FALSE(LineBreakAllowed(u'2', u'年', false)) << "a number keeps its counter";
}

TEST(TextMeshGenerator, OverlongTextIsCutWithTheError)
{
    TestFont f;
    ConsoleCapture console;
    Generated run(f.font, Settings(std::u16string(20000, u'a')), 20000 * 4 + 4);
    EXPECT_EQ(console.Count("String too long for TextMeshGenerator. Cutting off characters."), 1u);
    EXPECT_EQ(run.generator.GetCharacterCount(), 16382);
    EXPECT_EQ(run.generator.GetVerticesWritten(), 16383u * 4u);
}

TEST(TextMeshGenerator, HeightLimitDropsTheLineUnlessOutOfBoundsIsAsked)
{
    TestFont f;
    TextGenerationSettings s = Settings(u"ab\ncd");
    s.heightLimit = 5;
    Generated cut(f.font, s);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.generator.GetVerticesWritten(), 0u);
    s.generateOutOfBounds = true;
    Generated all(f.font, s);
    EXPECT_FALSE(all.ok);
    EXPECT_EQ(all.generator.GetVerticesWritten(), 24u);
    EXPECT_EQ(all.generator.GetLines().size(), 2u);
}

TEST(TextMeshGenerator, KerningAppliesAcrossASpaceAndAlignmentMovesLines)
{
    TestFont f;
    f.font.m_KerningValues[{ 'a', 'b' }] = 1.f;
    Generated run(f.font, Settings(u"a b"));
    EXPECT_EQ(run.vertices[8].position[0], 11.f);

    f.font.m_KerningValues.clear();
    TextGenerationSettings s = Settings(u"ab");
    s.alignment = kTextAlignRight;
    Generated right(f.font, s);
    EXPECT_EQ(right.vertices[0].position[0], -10.f);
    const Rectf bounds = right.generator.GetBounds();
    EXPECT_EQ(bounds.x, -10.f);
    EXPECT_EQ(bounds.width, 10.f);
    EXPECT_EQ(bounds.y, 0.f);
    EXPECT_EQ(bounds.height, 10.f); // ascent 8 above the baseline, descent 2 below
}

TEST(FontImpl, CaseFoldingAndRequestNormalisation)
{
    FontImpl font;
    font.m_FontSize = 12;
    font.m_ConvertCase = 1;
    EXPECT_EQ(font.GetCharacterIndex('a'), font.GetCharacterIndex('A'));
    EXPECT_EQ(font.GetCharacterIndex(0x141), font.GetCharacterIndex('A'));
    uint32_t errors = 0;
    int size = 14, style = 1;
    font.NormaliseRequest(size, style, &errors);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(errors, uint32_t(TextRendering::kFontErrorSize | TextRendering::kFontErrorStyle));
    font.m_ConvertCase = TextRendering::kFontConvertCaseDynamic;
    size = 600;
    font.NormaliseRequest(size, style, nullptr);
    EXPECT_EQ(size, 500);
    EXPECT_FALSE(font.HasCharacter(31, 0));
    EXPECT_TRUE(font.HasCharacter(0x4E00, 0));
}
