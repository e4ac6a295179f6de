/*
 * Tests fonts as serialized objects and as sources of text: storing and reading them, choosing a
 * face by name, style or character, and laying out text through the generator cache and
 * NativeTextGenerator. Most tests build a font with a fixture method, then work on its FontImpl or
 * hand it to a generator. The storage tests turn an object into bytes and read it back with or
 * without a type tree. The cache tests move a shared frame counter by hand. Tests of faces depend
 * on the fonts installed on the machine.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/NativeTextGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "tests/Runtime/TextRendering/TextureFontSupport.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"

using TextRendering::CharacterInfo;
using TextRendering::Font;
using TextRendering::FontImpl;
using TextRendering::FontRef;

namespace
{
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";          // fonts-dejavu-core
const char* const kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; // fonts-dejavu-core

// A file that cannot be opened gives an empty vector and no error; the tests that pass
// "/nonexistent" use this to get a font without data.
std::vector<uint8_t> ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Naming the registrar links the font class into this program.
[[gnu::used]] ModuleClassRegistrar* const kFontClassRegistrar = &TextRendering::gFontClass;

// The current frame as the text module sees it, through the source set in SetUp. Raising it ages
// the cached generators.
int32_t gFrame = 0;

dynamic_array<uint8_t> Write(Object& o)
{
    dynamic_array<uint8_t> bytes;
    SerializeObjectToBytes(o, bytes, 0);
    return bytes;
}

// With a tree the fields are matched against the stored layout it describes, which the version 3
// fonts below need. Without one the bytes are read straight in the class's current layout, so they
// have to come from Write.
void ReadInto(Object& into, const dynamic_array<uint8_t>& bytes, const TypeTree* tree)
{
    MemoryCacheReader cache(bytes);
    if (tree)
    {
        TypeTreeReader reader(tree->Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        into.TransferCheckedRead(reader);
        return;
    }
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    into.TransferRead(reader);
    reader.GetCachedReader().Close();
}

// A missing face or family name gives an empty string, so a failed lookup shows up as a wrong name
// and no null pointer is followed.
const char* FamilyOf(FT_FaceRec_* face)
{
    return face && face->family_name ? face->family_name : "";
}
} // namespace

class FontTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        TextRendering::SetTextFrameCountSource([] { return gFrame; });
        gFrame = 0;
    }
    // The cache goes first: its entries were built from fonts this test made, and the base class
    // runs its own cleanup after that.
    void TearDown() override
    {
        TextRendering::ClearGeneratorCache();
        TextureTest::TearDown();
    }
    // Makes a font object with nothing filled in and not yet woken, for a test to fill or read
    // into. It is listed in made, so the tests hold plain pointers and delete nothing.
    Font* Blank()
    {
        Font* f = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemFont, kCreateObjectDefault));
        made.push_back(f);
        return f;
    }
    // A font with ready character records. The tests rely on its 95 records, its size of 10 and an
    // advance of 5 for its letters.
    Font* TextureFont()
    {
        Font* f = Blank();
        MakeTextureFont(*f);
        return f;
    }
    // Fills in the fields before Awake, because Awake works from them: it puts the file's own
    // family ahead of the given names and, when there is no name at all, logs an error and adds
    // one. A path that does not exist leaves the font with its names alone.
    Font* DynamicFont(const char* path, std::vector<const char*> names)
    {
        Font* f = Blank();
        FontImpl& impl = f->GetImpl();
        impl.m_ConvertCase = TextRendering::kFontConvertCaseDynamic;
        impl.m_FontSize = 16;
        impl.m_FontData = ReadFile(path);
        for (const char* n : names)
            impl.m_FontNames.push_back(core::string(n, kMemFont));
        f->Awake(kAwakeCreated);
        return f;
    }
};

TEST_F(FontTest, StoredFormKeepsTheFieldsAndDynamicFontsStoreNoCharacters)
{
    Font* f = TextureFont();
    f->SetName("Stored");
    f->GetImpl().m_KerningValues[{ 'A', 'V' }] = -1.5f;
    f->GetImpl().m_FontNames.push_back(core::string("Foo", kMemFont));
    Font* other = TextureFont();
    f->GetImpl().m_FallbackFonts.push_back(other->GetInstanceID());
    const dynamic_array<uint8_t> bytes = Write(*f);
    TypeTree tree;
    BuildObjectTypeTree(*f, tree, 0);
    // First straight from the bytes, then through the type tree; both have to give the same font.
    for (const TypeTree* t : std::vector<const TypeTree*>{ nullptr, &tree })
    {
        Font* back = Blank();
        ReadInto(*back, bytes, t);
        back->Awake(kAwakeFromLoad);
        EXPECT_STREQ(back->GetName(), "Stored");
        EXPECT_EQ(back->GetFontSize(), 10);
        EXPECT_EQ(back->GetImpl().m_CharacterRects.size(), 95u);
        EXPECT_EQ(back->GetImpl().GetCharacterAdvance('x', 0, 0, 1.f), 5.f);
        EXPECT_EQ(back->GetImpl().m_KerningValues.at({ 'A', 'V' }), -1.5f);
        ASSERT_EQ(back->GetImpl().m_FallbackFonts.size(), 1u);
        EXPECT_EQ(back->GetImpl().m_FallbackFonts[0], other->GetInstanceID());
        EXPECT_EQ(back->GetImpl().m_FontNames.size(), 1u);
        EXPECT_EQ(Write(*back).size(), bytes.size());
    }

    // The records of a dynamic font are rendered again, never stored.
    f->GetImpl().m_ConvertCase = TextRendering::kFontConvertCaseDynamic;
    // The font holds 95 records; at 40 bytes each, more than 3800 bytes have to vanish from the
    // stored form.
    EXPECT_LT(Write(*f).size(), bytes.size() - 95 * 40);
}

TEST_F(FontTest, DamagedStoredFontsAreReadWithoutHarm)
{
    Font* f = DynamicFont(kDejaVu, { "DejaVu Sans" });
    f->GetImpl().m_FontData.resize(2048); // the reader, not FreeType, is under test
    f->GetImpl().m_KerningValues[{ 'A', 'V' }] = -1.5f;
    const dynamic_array<uint8_t> bytes = Write(*f);
    TypeTree tree;
    BuildObjectTypeTree(*f, tree, 0);
    Font* target = Blank();
    int run = 0;
    ConsoleCapture console;
    testsupport::ForEachDamagedCopy(bytes, "VR_FONT_FUZZ_RUNS", 200, 41, [&](const dynamic_array<uint8_t>& damaged) {
        // Even runs read without a tree, odd ones with it. The target is the same font throughout,
        // so each read also meets what the damaged one before it left behind. Nothing is compared;
        // the test passes if all the calls return.
        ReadInto(*target, damaged, run++ % 2 ? &tree : nullptr);
        target->Awake(kAwakeFromLoad);
        const std::u16string text = u"Ab";
        target->GetImpl().RequestCharactersInTexture(text.data(), text.size(), 12, 0, 1.f, 1);
        (void)Write(*target);
    });
}

namespace
{
// A grid font as stored by version 3: no descent, and the grid's counts and
// per-character advances in place of character records.
struct StoredGridFontV3
{
    // An object reference kept as a bare id. Its own type string is just PPtr; the full one, with
    // the class it points to, is given at each field by TransferWithTypeString.
    struct Reference
    {
        int32_t id = 0;
        static const char* GetTypeString() { return "PPtr"; }
        template<class T>
        void Transfer(T& t) { TransferInstanceIDReference(id, t); }
    };
    // The expected values below derive from these defaults: ascent 8 and line spacing 10, a grid
    // of 4 x 2 cells, and character 32 in the first cell.
    core::string name{ "Grid", kMemString };
    float lineSpacing = 10, fontSize = 16, tracking = 1, pixelScale = 0.1f, ascent = 8;
    Reference material, texture;
    int32_t asciiStart = 32, spacing = 0, padding = 1, convertCase = 0, countX = 4, countY = 2;
    std::vector<CharacterInfo> rects;
    std::map<std::pair<uint16_t, uint16_t>, float> kerning;
    bool grid = true;
    std::vector<std::pair<int32_t, float>> perCharacter;
    std::vector<uint8_t> data;

    // Serves both the type tree generator and the binary writer in WriteOld, so tree and bytes
    // agree by construction. The order of the calls is the stored layout; moving one changes the
    // bytes of a version 3 font.
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(3);
        t.Transfer(name, "m_Name");
        t.Transfer(lineSpacing, "m_LineSpacing");
        t.TransferWithTypeString(material, "m_DefaultMaterial", "PPtr<Material>");
        t.Transfer(fontSize, "m_FontSize");
        t.TransferWithTypeString(texture, "m_Texture", "PPtr<Texture>");
        t.Transfer(asciiStart, "m_AsciiStartOffset");
        t.Transfer(tracking, "m_Tracking");
        t.Transfer(spacing, "m_CharacterSpacing");
        t.Transfer(padding, "m_CharacterPadding");
        t.Transfer(convertCase, "m_ConvertCase");
        t.Transfer(rects, "m_CharacterRects");
        t.Transfer(kerning, "m_KerningValues");
        t.Transfer(grid, "m_GridFont");
        t.Transfer(countX, "m_FontCountX");
        t.Transfer(countY, "m_FontCountY");
        t.Transfer(perCharacter, "m_PerCharacterKerning");
        t.Transfer(pixelScale, "m_PixelScale");
        t.Transfer(data, "m_FontData");
        t.Transfer(ascent, "m_Ascent");
    }
};

void WriteOld(StoredGridFontV3& old, dynamic_array<uint8_t>& bytes, TypeTree& tree)
{
    // One entry only, for character 37: with a start of 32 that is index 5, the sixth cell.
    old.perCharacter.assign(1, std::pair<int32_t, float>(32 + 5, 0.75f));
    {
        TypeTreeGenerator generator(tree, 0);
        generator.BeginTransfer("Base", "Font", &old, 0);
        old.Transfer(generator);
        generator.EndTransfer();
    }
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).Open(&cache);
    old.Transfer(writer);
    writer.GetCachedWriter().Finish();
}
} // namespace

TEST_F(FontTest, OldGridFontsBecomeCharacterRecords)
{
    StoredGridFontV3 old;
    dynamic_array<uint8_t> bytes;
    TypeTree tree;
    WriteOld(old, bytes, tree);
    Font* f = Blank();
    ReadInto(*f, bytes, &tree);
    const FontImpl& impl = f->GetImpl();
    // The old form has no descent, so it comes out as ascent minus line spacing: 8 - 10 = -2.
    EXPECT_EQ(impl.m_Descent, 8.f - 10.f);
    ASSERT_EQ(impl.m_CharacterRects.size(), 8u);
    EXPECT_EQ(impl.m_PixelScale, -4.f);
    // Index 5 in rows of 4 is column 1, row 1, so uv.x = 1/4. Its advance of 0.75 comes from the
    // one per-character entry; index 4 has none and gets 1.
    const CharacterInfo& sixth = impl.m_CharacterRects[5];
    EXPECT_FLOAT_EQ(sixth.uv.x, 0.25f);
    EXPECT_FLOAT_EQ(sixth.uv.y, 0.f); // second row from the top: 1 - 1/2 - 1/2
    EXPECT_EQ(sixth.advance, 0.75f);
    EXPECT_EQ(impl.m_CharacterRects[4].advance, 1.f);

    // Without a texture the pixel scale becomes 1: unit quads.
    f->Awake(kAwakeFromLoad);
    EXPECT_EQ(f->GetImpl().m_PixelScale, 1.f);
    EXPECT_EQ(f->GetImpl().m_CharacterRects[0].vert.height, -1.f);
    EXPECT_EQ(f->GetImpl().GetCharacterAdvance(32 + 5, 16, 0, 1.f), 0.75f);

    // A grid of no cells is refused with its error.
    for (const auto& counts : { std::pair<int32_t, int32_t>{ 0, 2 }, { 4, -1 }, { 100000, 100000 } })
    {
        // The three cases are no columns, a negative row count, and 100000 x 100000 = 10^10 cells,
        // more than an int32_t can hold. The error is logged while reading, before any Awake.
        StoredGridFontV3 empty;
        empty.countX = counts.first;
        empty.countY = counts.second;
        dynamic_array<uint8_t> emptyBytes;
        TypeTree emptyTree;
        WriteOld(empty, emptyBytes, emptyTree);
        Font* g = Blank();
        ConsoleCapture console;
        ReadInto(*g, emptyBytes, &emptyTree);
        EXPECT_EQ(console.Count("has an invalid character grid"), 1u);
        EXPECT_TRUE(g->GetImpl().m_CharacterRects.empty());
    }
}

TEST_F(FontTest, OwnFacesNamesAndStyles)
{
    // The file's family goes before the names the font was given.
    Font* f = DynamicFont(kDejaVu, { "Bar" });
    ASSERT_GE(f->GetImpl().m_FontNames.size(), 2u);
    EXPECT_STREQ(f->GetImpl().m_FontNames[0].c_str(), "DejaVu Sans");
    EXPECT_STREQ(f->GetImpl().m_FontNames[1].c_str(), "Bar");
    EXPECT_GT(f->GetAscent(), 0.f);
    EXPECT_GT(f->GetLineSpacing(), f->GetAscent());

    // A bold-only file answers plain requests too.
    Font* bold = DynamicFont(kDejaVuBold, { "DejaVu Sans" });
    // Style 0 asks for a plain face; the file holds only a bold one, and that is returned rather
    // than null.
    FT_FaceRec_* plain = bold->GetImpl().FindFace(FontRef{ "DejaVu Sans", 0 });
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->style_flags & FT_STYLE_FLAG_BOLD);

    // No names: the error, and "Arial" stands in.
    ConsoleCapture console;
    Font* unnamed = DynamicFont("/nonexistent", {});
    EXPECT_EQ(console.Count("Font does not contain font names!"), 1u);
    ASSERT_EQ(unnamed->GetImpl().m_FontNames.size(), 1u);
    EXPECT_STREQ(unnamed->GetImpl().m_FontNames[0].c_str(), "Arial");
    EXPECT_TRUE(unnamed->GetImpl().HasCharacter(' ', 0));
    EXPECT_FALSE(unnamed->GetImpl().HasCharacter('\n', 0));
}

TEST_F(FontTest, SystemFacesMatchTheFamilyOrAMetricAliasOnly)
{
    Font* f = DynamicFont("/nonexistent", { "Nothing Installed By This Name Bold Italic" });
    FontImpl& impl = f->GetImpl();
    // The full name is no family; without " Bold" and " Italic" it is none either.
    EXPECT_EQ(impl.FindFace(FontRef{ "Nothing Installed By This Name", 0 }), nullptr);

    // Set after Awake, so the lookup works from m_FontNames as it stands. The request is for style
    // 0, yet the words Bold and Italic at the end of the name pick the styled face of DejaVu Sans.
    impl.m_FontNames.assign(1, core::string("DejaVu Sans Bold Italic", kMemFont));
    FT_FaceRec_* styled = impl.FindFaceForCharacter(0, 'a');
    ASSERT_NE(styled, nullptr);
    EXPECT_STREQ(FamilyOf(styled), "DejaVu Sans");
    EXPECT_EQ(styled->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC), FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC);

    // "Arial" is the metric-compatible Liberation Sans where that is installed.
    if (std::ifstream("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"))
    {
        EXPECT_STREQ(FamilyOf(impl.FindFace(FontRef{ "Arial", 0 })), "Liberation Sans");
    }
}

// A language's own name in its own script: the platform's fallbacks cover Hangul.
TEST_F(FontTest, HangulComesFromThePlatformsFallback)
{
    Font* f = DynamicFont(kDejaVu, { "DejaVu Sans" });
    FT_FaceRec_* face = f->GetImpl().FindFaceForCharacter(0, 0xD55C); // the first syllable of the language's name
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(FamilyOf(face), "NanumGothic");
    const std::u16string text = u"\uD55C\uAD6D\uC5B4";
    EXPECT_TRUE(f->GetImpl().RequestCharactersInTexture(text.data(), text.size(), 16, 0, 1.f, 1));
    EXPECT_GT(f->GetImpl().GetCharacterAdvance(text[0], 16, 0, 1.f), 0.f);
}

TEST_F(FontTest, MissingCharactersAreRecordedEmptyAndTheRequestSucceeds)
{
    Font* f = DynamicFont(kDejaVu, { "DejaVu Sans" });
    const std::u16string text = u"a\U000F0001"; // a private-use plane character no installed font has
    EXPECT_TRUE(f->GetImpl().RequestCharactersInTexture(text.data(), text.size(), 16, 0, 1.f, 1));
    EXPECT_GT(f->GetImpl().GetCharacterAdvance('a', 16, 0, 1.f), 0.f);
    // In UTF-16 the character is the pair DB80 DC01, so text has three units and text[1] is the
    // first half. Records are looked up by 16-bit unit, and this one exists with an advance of 0.
    EXPECT_TRUE(f->GetImpl().HasCharacterInSet(text[1], 16, 0, 1.f));
    EXPECT_EQ(f->GetImpl().GetCharacterAdvance(text[1], 16, 0, 1.f), 0.f);
}

TEST_F(FontTest, BuiltinFontRendersForFontsWithoutFaces)
{
    Font* builtin = TextRendering::GetBuiltinFont();
    ASSERT_NE(builtin, nullptr);
    EXPECT_TRUE(builtin->IsDynamic());
    EXPECT_GT(builtin->GetAscent(), 0.f);
    // With no data and no installed family of that name, the glyph for W has to come from a face
    // the font does not name.
    Font* f = DynamicFont("/nonexistent", { "Nothing Installed By This Name" });
    const std::u16string text = u"W";
    EXPECT_TRUE(f->GetImpl().RequestCharactersInTexture(text.data(), text.size(), 16, 0, 1.f, 1));
    EXPECT_GT(f->GetImpl().GetCharacterAdvance('W', 16, 0, 1.f), 0.f);
}

// ---- The generator cache ----

TEST_F(FontTest, CachedLabelsAreReusedAndPurgedAfterFiveFrames)
{
    Font* font = TextureFont();
    TextRendering::TextRenderingModule module;
    const ColorRGBA32 white(255, 255, 255, 255), red(255, 0, 0, 255);
    // Varies only colour and anchor; the other arguments stay the same, so a different result has
    // to come from one of these two.
    auto get = [&](ColorRGBA32 c, int anchor = 0) {
        return module.GetGenerator(u"Label", font, anchor, 0, false, true, c, 0, 0, 4, 1, 1, 0);
    };
    TextRendering::CachedTextGenerator* first = get(white);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->mesh, nullptr);
    // Five letters, but 24 vertices: the mesh has one quad of four vertices more than the label
    // has letters.
    EXPECT_EQ(first->mesh->GetVertexCount(), 24u);
    gFrame = 1;
    EXPECT_EQ(get(white), first);
    EXPECT_EQ(TextRendering::GetGeneratorCacheSize(), 1u);
    EXPECT_NE(get(red), first); // colour is part of the key
    EXPECT_EQ(TextRendering::GetGeneratorCacheSize(), 2u);
    EXPECT_EQ(get(white, 9), first); // anchor 9 matches any anchor

    // Both entries were last used at frame 1. At frame 6 they are five frames old and stay; at
    // frame 7 they are six and go. The white one was made at frame 0, so its survival at frame 6
    // shows that reuse renews an entry.
    gFrame = 6;
    TextRendering::TrimGeneratorCache();
    EXPECT_EQ(TextRendering::GetGeneratorCacheSize(), 2u);
    gFrame = 7;
    TextRendering::TrimGeneratorCache();
    EXPECT_EQ(TextRendering::GetGeneratorCacheSize(), 0u);

    // An overlong label is cut with the generator's error.
    {
        ConsoleCapture console;
        TextRendering::CachedTextGenerator* longLabel =
            module.GetGenerator(std::u16string(20000, u'a'), font, 0, 0, false, true, white, 0, 0, 4, 1, 1, 0);
        EXPECT_EQ(console.Count("String too long for TextMeshGenerator. Cutting off characters."), 1u);
        // 16383 quads of four vertices make 65,532, which 16-bit indices can still address.
        EXPECT_EQ(longLabel->cursorX.size(), 16383u);
    }

    // Texture fonts ignore size and style, with the warning.
    ConsoleCapture console;
    module.GetGenerator(u"Label", font, 0, 0, false, true, white, 20, 0, 4, 1, 1, 1);
    EXPECT_EQ(console.Count("Font size and style overrides are only supported for dynamic fonts."), 1u);
}

TEST_F(FontTest, CursorQueries)
{
    Font* font = TextureFont();
    TextRendering::TextRenderingModule module;
    TextRendering::CachedTextGenerator* e =
        module.GetGenerator(u"abc", font, 0, 0, false, true, ColorRGBA32(255, 255, 255, 255), 0, 0, 4, 1, 1, 0);
    ASSERT_NE(e, nullptr);
    const TextRendering::TextPoint origin{ 100, 50 };
    // Each letter advances 5, so the ends are at 100 and 100 + 3 x 5 = 115. Indices outside the
    // text are clamped to them.
    EXPECT_EQ(module.GetCursorPosition(*e, origin, -5).x, 100.f);
    EXPECT_EQ(module.GetCursorPosition(*e, origin, 99).x, 115.f);
    const float y = 50 + 1;
    EXPECT_EQ(module.GetCursorIndexAtPosition(*e, origin, { 90, y }), 0);
    // 106 is 6 into the text, just past the first letter's end at 5, so the index is 1.
    EXPECT_EQ(module.GetCursorIndexAtPosition(*e, origin, { 106, y }), 1);
    EXPECT_EQ(module.GetCursorIndexAtPosition(*e, origin, { 200, y }), 3);

    const std::u16string text = u"abc";
    EXPECT_EQ(module.GetCharactersThatFitWithinWidth(*font, text.data(), 3, 0, 0, 0), 0);
    // Two letters take 10 of the 11 units; a third would need 15.
    EXPECT_EQ(module.GetCharactersThatFitWithinWidth(*font, text.data(), 3, 0, 0, 11), 2);
    EXPECT_EQ(module.GetCharactersThatFitWithinWidth(*font, text.data(), 3, 0, 0, 100), 3);
}

// ---- The script text generator ----

TEST_F(FontTest, BestFitSearchesFromTheRequestedSize)
{
    Font* font = DynamicFont(kDejaVu, { "DejaVu Sans" });
    NativeTextGenerator generator;
    TextGeneratorPopulateParameters p;
    p.text = u"Hi";
    p.font = font;
    p.fontSize = 14;
    p.resizeTextForBestFit = true;
    p.resizeTextMinSize = 10;
    p.resizeTextMaxSize = 40;
    p.extentsX = 1000;
    p.extentsY = 1000;
    uint32_t error = 99;
    ASSERT_TRUE(generator.Populate(p, error));
    EXPECT_EQ(error, 0u);
    ASSERT_GE(generator.GetSizesTried().size(), 3u);
    EXPECT_EQ(generator.GetSizesTried()[0], 14);
    // The first try is the requested size. It fits, so the second is halfway to the maximum: (14 +
    // 40) / 2 = 27.
    EXPECT_EQ(generator.GetSizesTried()[1], 27);
    EXPECT_EQ(generator.GetFontSizeUsedForBestFit(), 40); // everything fits
    EXPECT_EQ(generator.GetSizesTried().back(), 40);

    // Both overflows on: one layout at the requested size, capped at 500.
    p.verticalOverflow = p.horizontalOverflow = 1;
    p.fontSize = 600;
    ASSERT_TRUE(generator.Populate(p, error));
    EXPECT_EQ(generator.GetSizesTried(), std::vector<int32_t>{ 500 });

    // A failed call also clears what the one before it produced: the character count is back to 0.
    p.font = nullptr;
    EXPECT_FALSE(generator.Populate(p, error));
    EXPECT_EQ(error, uint32_t(kTextGeneratorErrorNoFont));
    EXPECT_EQ(generator.GetCharacterCount(), 0);
}

// Sized to fit, a short Japanese word takes a smaller size rather than break,
// though its box has room for two lines; a sentence that fits at no size on
// its spaces alone breaks between its characters, at a size above the least.
TEST_F(FontTest, BestFitKeepsAJapaneseWordWholeAndWrapsASentence)
{
    Font* font = DynamicFont(kDejaVu, { "DejaVu Sans" });
    NativeTextGenerator generator;
    TextGeneratorPopulateParameters p;
    p.font = font;
    p.fontSize = 20;
    p.resizeTextForBestFit = true;
    p.resizeTextMinSize = 8;
    p.resizeTextMaxSize = 20;
    p.extentsX = 90;
    p.extentsY = 60;
    uint32_t error = 0;
    // Seven characters, each about an em wide: at 20 that is some 140 units against a box of 90.
    // Two lines of that size would fit into the 60 of height, so it is staying on one line that
    // forces the size down.
    p.text = u"ランキング一覧";
    ASSERT_TRUE(generator.Populate(p, error));
    EXPECT_EQ(generator.GetLines().size(), 1u);
    EXPECT_LT(generator.GetFontSizeUsedForBestFit(), 20);

    // There are no spaces here, and 22 characters at the least size of 8 need about 176 units, so
    // one line cannot hold them. Breaking between characters allows a size above 8.
    p.text = u"画像を保存しました。いつでも続きから遊べます";
    ASSERT_TRUE(generator.Populate(p, error));
    EXPECT_GT(generator.GetLines().size(), 1u);
    EXPECT_GT(generator.GetFontSizeUsedForBestFit(), 8);
}

TEST_F(FontTest, MiddleCentreWithACentredPivotCentresTheLine)
{
    Font* font = TextureFont();
    NativeTextGenerator generator;
    TextGeneratorPopulateParameters p;
    p.text = u"abcd";
    p.font = font;
    p.anchor = 4;
    p.extentsX = 200;
    p.extentsY = 100;
    // With the pivot in the middle, the box of 200 x 100 runs from -100 to 100 and from -50 to 50,
    // so a centred line has its middle at 0, 0.
    p.pivotX = p.pivotY = 0.5f;
    uint32_t error = 0;
    ASSERT_TRUE(generator.Populate(p, error));
    const std::vector<UIVertex>& v = generator.GetVertices();
    ASSERT_GE(v.size(), 16u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (size_t i = 0; i < 16; ++i)
    {
        const UIVertex& vertex = v[i];
        minX = std::min(minX, vertex.position[0]);
        maxX = std::max(maxX, vertex.position[0]);
        minY = std::min(minY, vertex.position[1]);
        maxY = std::max(maxY, vertex.position[1]);
    }
    EXPECT_NEAR((minX + maxX) / 2, 0.f, 1.f);
    EXPECT_NEAR((minY + maxY) / 2, 0.f, 1.5f);
    EXPECT_EQ(generator.GetLineCount(), 1);

    // Texture fonts serve their own size and no style: the error bits say so.
    p.fontSize = 20;
    p.style = 1;
    // An unserved size or style is no failure: Populate still returns true, and both bits are set
    // at once.
    ASSERT_TRUE(generator.Populate(p, error));
    EXPECT_EQ(error, uint32_t(kTextGeneratorErrorSize | kTextGeneratorErrorStyle));
}

TEST_F(FontTest, DamagedOldGridFontsAreReadWithoutHarm)
{
    StoredGridFontV3 old;
    dynamic_array<uint8_t> bytes;
    TypeTree tree;
    WriteOld(old, bytes, tree);
    Font* target = Blank();
    ConsoleCapture console;
    // Read with the tree each time, as these bytes do not follow the current layout. The damage is
    // to the bytes alone; the tree stays whole.
    testsupport::ForEachDamagedCopy(bytes, "VR_FONT_FUZZ_RUNS", 200, 43, [&](const dynamic_array<uint8_t>& damaged) {
        ReadInto(*target, damaged, &tree);
        target->Awake(kAwakeFromLoad);
        (void)target->GetImpl().GetCharacterAdvance('A', 0, 0, 1.f);
    });
}

TEST_F(FontTest, AGrownTextureClearsTheCacheAndTellsTheFontsUsers)
{
    // Static, so the handler's lambda can use it without a capture. It is set to 0 separately
    // because a static keeps its value if the test is repeated.
    static int rebuilt = 0;
    rebuilt = 0;
    TextRendering::SetFontTextureRebuiltHandler([](Font&) { ++rebuilt; });
    Font* font = DynamicFont(kDejaVu, { "DejaVu Sans" });
    // Leaves out anything reported while the font was created.
    rebuilt = 0;
    TextRendering::TextRenderingModule module;
    module.GetGenerator(u"x", font, 0, 0, false, true, ColorRGBA32(255, 255, 255, 255), 16, 0, 4, 1, 1, 0);
    EXPECT_EQ(TextRendering::GetGeneratorCacheSize(), 1u);
    std::u16string text;
    for (char16_t c = 'A'; c <= 'Z'; ++c)
        text += c;
    // Capitals at size 120 outgrow the first texture. However many steps that takes, the handler
    // runs once for the request, and the cached generator goes, as its mesh was built for the old
    // texture.
    ASSERT_TRUE(font->GetImpl().RequestCharactersInTexture(text.data(), text.size(), 120, 0, 1.f, 1));
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(TextRendering::GetGeneratorCacheSize(), 0u);
    // The handler is not tied to one font, so it is taken out for the tests that follow.
    TextRendering::SetFontTextureRebuiltHandler(nullptr);
}

TEST_F(FontTest, StoredMarginsAndOffsetsOutOfRangeAreHarmless)
{
    // Built by hand and not with DynamicFont, since the bad values have to be in place before
    // Awake.
    Font* f = Blank();
    FontImpl& impl = f->GetImpl();
    impl.m_ConvertCase = TextRendering::kFontConvertCaseDynamic;
    impl.m_FontSize = 16;
    impl.m_FontData = ReadFile(kDejaVu);
    impl.m_FontNames.push_back(core::string("DejaVu Sans", kMemFont));
    impl.m_CharacterPadding = 1 << 30;
    impl.m_CharacterSpacing = -5;
    // Taking this from a character code overflows an int32_t. No check looks at the field
    // afterwards, only at whether the letter still gets its record.
    impl.m_AsciiStartOffset = INT32_MIN;
    f->Awake(kAwakeFromLoad);
    EXPECT_EQ(impl.m_CharacterPadding, 32);
    EXPECT_EQ(impl.m_CharacterSpacing, 0);
    const std::u16string text = u"a";
    impl.RequestCharactersInTexture(text.data(), text.size(), 16, 0, 1.f, 1);
    EXPECT_TRUE(impl.HasCharacterInSet('a', 16, 0, 1.f));
}
