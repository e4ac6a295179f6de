/*
 * Tests how a dynamic font renders glyphs on request into a texture it manages.
 * RequestCharactersInTexture renders what is new for a given size and style and enlarges the
 * texture when the glyphs do not fit; the lookups for render info, advance and presence are then
 * checked against that. The fixture sets the font's fields directly from a font file and skips the
 * tests where the file is not installed. The last test goes through TextMeshGenerator, which makes
 * the requests itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using TextRendering::FontImpl;

namespace
{
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; // fonts-dejavu-core
} // namespace

class DynamicFontTextureTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        std::ifstream in(kFontFile, std::ios::binary);
        if (!in)
            GTEST_SKIP() << kFontFile << " is not installed";
        font.m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        font.m_ConvertCase = TextRendering::kFontConvertCaseDynamic;
        font.m_FontSize = 16;
        font.m_GlyphTexture = MakeEmpty();
    }
    FontImpl font;
};

TEST_F(DynamicFontTextureTest, WideGlyphsAreStoredOnTheirSideAndRepeatsRenderNothing)
{
    // Three characters but two different glyphs, hence a rendered count of 2 here and still 2 when
    // the same text is requested again.
    const std::u16string text = u"l\u2014l";
    ASSERT_TRUE(font.RequestCharactersInTexture(text.data(), text.size(), 16, 0, 1.f, 1));
    EXPECT_EQ(font.GetRenderedGlyphCount(), 2u);
    EXPECT_EQ(font.m_GlyphTexture->GetDataWidth(), 256);
    EXPECT_EQ(font.m_GlyphTexture->GetTextureFormat(), 1);
    Rectf vert, uv;
    // Starts as the opposite of the first expected answer, so the call has to write it.
    bool flipped = true;
    font.GetCharacterRenderInfo('l', 16, 0, 1.f, vert, uv, flipped);
    EXPECT_FALSE(flipped);
    EXPECT_GT(font.GetCharacterAdvance('l', 16, 0, 1.f), 0.f);
    EXPECT_LT(uv.height, 0.f);
    font.GetCharacterRenderInfo(0x2014, 16, 0, 1.f, vert, uv, flipped);
    EXPECT_TRUE(flipped);
    // Quad heights are stored negative, hence the minus sign.
    EXPECT_GT(vert.width, -vert.height); // the quad keeps the glyph's own shape

    // Some pixel of the texture holds ink now.
    const SharedTextureData* data = font.m_GlyphTexture->GetImageData();
    int ink = 0;
    for (size_t i = 0; i < size_t(256 * 256); ++i)
        ink += data->GetData()[i] != 0;
    EXPECT_GT(ink, 0);

    ASSERT_TRUE(font.RequestCharactersInTexture(text.data(), text.size(), 16, 0, 1.f, 2));
    EXPECT_EQ(font.GetRenderedGlyphCount(), 2u);
    // Control characters let the request succeed but get no glyph and no record.
    const std::u16string controls = u"\n\t\r";
    ASSERT_TRUE(font.RequestCharactersInTexture(controls.data(), controls.size(), 16, 0, 1.f, 3));
    EXPECT_EQ(font.GetRenderedGlyphCount(), 2u);
    EXPECT_FALSE(font.HasCharacterInSet('\n', 16, 0, 1.f));
}

TEST_F(DynamicFontTextureTest, TheTextureGrowsUntilTheGlyphsFit)
{
    std::u16string text;
    for (char16_t c = 'A'; c <= 'Z'; ++c)
        text += c;
    for (char16_t c = 'a'; c <= 'z'; ++c)
        text += c;
    ASSERT_TRUE(font.RequestCharactersInTexture(text.data(), text.size(), 100, 0, 1.f, 1));
    // Each step doubles the height, then the width: 256 x 512, 512 x 512, 512 x 1024, ...
    EXPECT_GT(font.m_TextureWidth * font.m_TextureHeight, 256 * 256);
    // Growth starts from a square and height goes first, so the texture is either square or twice
    // as high as wide.
    EXPECT_TRUE(font.m_TextureHeight == font.m_TextureWidth || font.m_TextureHeight == 2 * font.m_TextureWidth);
    EXPECT_EQ(font.m_GlyphTexture->GetDataWidth(), font.m_TextureWidth);
    for (char16_t c : text)
        EXPECT_TRUE(font.HasCharacterInSet(c, 100, 0, 1.f)) << char(c);

    // GrowTexture is tried alone on a bare FontImpl: the first call turns 256 x 256 into 256 x
    // 512, the second makes it 512 x 512.
    FontImpl grown;
    grown.m_TextureWidth = grown.m_TextureHeight = 256;
    grown.GrowTexture(10);
    EXPECT_EQ(grown.m_TextureHeight, 512);
    grown.GrowTexture(10);
    EXPECT_EQ(grown.m_TextureWidth, 512);
}

TEST_F(DynamicFontTextureTest, UnreadableFontDataIsReportedAndGlyphsComeFromTheFallbacks)
{
    // A hundred equal bytes are no font file. The load error is logged once, and the request still
    // succeeds with a glyph from another face.
    font.m_FontData.assign(100, 7);
    ConsoleCapture console;
    const std::u16string text = u"x";
    ASSERT_TRUE(font.RequestCharactersInTexture(text.data(), text.size(), 16, 0, 1.f, 1));
    EXPECT_EQ(console.Count("Failed to load font from memory"), 1u);
    EXPECT_GT(font.GetCharacterAdvance('x', 16, 0, 1.f), 0.f); // the global fallback list has it
    EXPECT_TRUE(font.HasCharacterInSet('x', 16, 0, 1.f));
}

TEST_F(DynamicFontTextureTest, TheGeneratorRequestsEachRunAtItsTagsSizeAndStyle)
{
    TextGenerationSettings s;
    s.text = u"ab<size=30>c</size><b>d</b>";
    // With the tags read, c is requested at 30 and d in style 1, while a keeps the font's own 16,
    // as the settings name no size.
    s.richText = true;
    s.heightLimit = 1000;
    std::vector<UIVertex> vertices(256);
    TextMeshGenerator generator(s, font, vertices.data(), vertices.size());
    generator.Prepare(7);
    EXPECT_TRUE(generator.Layout());
    EXPECT_TRUE(font.HasCharacterInSet('a', 16, 0, 1.f));
    EXPECT_TRUE(font.HasCharacterInSet('c', 30, 0, 1.f));
    EXPECT_TRUE(font.HasCharacterInSet('d', 16, 1, 1.f));
    EXPECT_FALSE(font.HasCharacterInSet('<', 16, 0, 1.f)); // tags are not rendered
    // Drawn glyphs carry texture coordinates.
    EXPECT_NE(vertices[1].uv0[0], vertices[0].uv0[0]);
}
