/*
 * Checks the property sheet, which keeps named floats, vectors, matrices, textures and buffers
 * grouped by kind, with GetRange giving the index at which each kind starts. The tests follow
 * values through colour space conversion, growth that moves later kinds along, size caps on
 * arrays, hashing, and the flat image that another sheet can read in place. A sheet reading an
 * image must copy it before its first change, which is tried for each kind of setter. The dynamic
 * sheet can also hold vectors back as pending entries until MergePendingEntries puts them among
 * the others.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Math/EngineServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "ShaderTestSupport.h"

namespace
{
::testing::Environment* const gSheetEnv = ::testing::AddGlobalTestEnvironment(new ShaderDataEnvironment);

int32_t Id(const char* name) { return FastPropertyName::IdOfName(name); }

// Linear colour space for the life of the fixture.
class LinearSpace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sheet finds the colour space through the manager table, so a settings object has to
        // be installed there; 1 selects linear.
        m_Settings = static_cast<PlayerSettings*>(ConstructObjectOfClass<PlayerSettings>(kMemBaseObject, kCreateObjectDefault));
        m_Settings->m_ActiveColorSpace = 1;
        SetManagerInTable(kPlayerSettingsManagerIndex, m_Settings);
    }
    void TearDown() override
    {
        // The table entry goes first, so that it never points at a deleted object.
        SetManagerInTable(kPlayerSettingsManagerIndex, nullptr);
        Object::DeleteUnregistered(m_Settings);
    }
    PlayerSettings* m_Settings = nullptr;
};

TEST_F(LinearSpace, GammaFloatsStoredLinearAndReadBack)
{
    // Between 0 and 1 the sRGB curve applies: 0.5 becomes ((0.5 + 0.055) / 1.055) ^ 2.4 = 0.2140.
    // Above 1 it is a plain power, 2 ^ 2.2 = 4.5948. Negative input takes the linear foot, -0.1 /
    // 12.92 = -0.00774, and is the one case that does not survive the trip, since it reads back as
    // 0.
    struct Case
    {
        float given, stored, readBack;
    } cases[] = {
        { 0.5f, 0.21404114f, 0.5f },
        { 0.25f, 0.050876088f, 0.25f },
        { 2.0f, 4.5947938f, 2.0f },
        { -0.1f, -0.0077399383f, 0.0f },
        { 1.0f, 1.0f, 1.0f },
    };
    ShaderPropertySheet sheet;
    for (const Case& c : cases)
    {
        sheet.SetFloat(Id("_Gamma"), c.given, kPropertyFlagGamma);
        const int i = sheet.FindPropertyIndex(Id("_Gamma"), kSheetFloat);
        EXPECT_FLOAT_EQ(*sheet.GetStoredValue(i), c.stored) << c.given;
        EXPECT_NEAR(sheet.GetFloat(i), c.readBack, 2e-6f) << c.given;
    }
    // The gamma flag stays once set.
    sheet.SetFloat(Id("_Gamma"), 0.5f, 0);
    // Set with no flags, 0.5 is still converted, because the property remembers the flag from its
    // first set.
    EXPECT_FLOAT_EQ(*sheet.GetStoredValue(sheet.FindPropertyIndex(Id("_Gamma"), kSheetFloat)), 0.21404114f);

    const float v[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    sheet.SetVector(Id("_GammaColor"), v, kPropertyFlagGamma);
    const float* stored = sheet.GetStoredValue(sheet.FindPropertyIndex(Id("_GammaColor"), kSheetVector));
    EXPECT_FLOAT_EQ(stored[0], 0.21404114f);
    // Alpha is never converted, so it is stored as given.
    EXPECT_FLOAT_EQ(stored[3], 0.5f);
}

// A colour made from a default by setting one channel keeps the default's
// other channels as given, alpha included, in linear space.
TEST_F(LinearSpace, ColourChannelSetOnADefaultKeepsTheDefaultsOtherChannels)
{
    const float tint[4] = { 0.2f, 0.4f, 0.6f, 1.0f };
    for (int component = 0; component < 4; ++component)
    {
        SCOPED_TRACE(component);
        ShaderPropertySheet sheet;
        // With component 1 the result must be {0.2, 0.5, 0.6, 1.0}. The default is in gamma space
        // like the new value, so both have to pass through the same conversion; the tolerance
        // allows for the way there and back.
        sheet.SetVectorComponent(Id("_Color"), component, tint, kPropertyFlagGamma, 0.5f);
        float v[4];
        sheet.GetVector(sheet.FindPropertyIndex(Id("_Color"), kSheetVector), v);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(v[c], c == component ? 0.5f : tint[c], 1e-5f) << "channel " << c;
    }
}

TEST(PropertySheet, GammaSpaceConvertsNothing)
{
    // No settings object is installed here, so the gamma flag has no effect and the values must
    // match exactly.
    ShaderPropertySheet sheet;
    sheet.SetFloat(Id("_Gamma"), 0.5f, kPropertyFlagGamma);
    EXPECT_EQ(*sheet.GetStoredValue(0), 0.5f);
    EXPECT_EQ(sheet.GetFloat(0), 0.5f);
}

TEST(PropertySheet, TexturePropertyAddsItsCompanions)
{
    ShaderPropertySheet sheet;
    sheet.SetTextureFromRecord(Id("_MainTex"), nullptr);
    // The texture itself and three companion vectors. They are added even when the record is null.
    EXPECT_EQ(sheet.GetPropertyCount(), 4);
    struct Companion
    {
        const char* name;
        float value[4];
    } companions[] = { { "_MainTex_ST", { 1, 1, 0, 0 } }, { "_MainTex_TexelSize", { 1, 1, 1, 1 } }, { "_MainTex_HDR", { 1, 1, 0, 0 } } };
    for (const Companion& c : companions)
    {
        const int i = sheet.FindPropertyIndex(Id(c.name), kSheetVector);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_TRUE(sheet.GetDescriptor(i) & kSheetDescCompanion);
        EXPECT_EQ(std::memcmp(sheet.GetStoredValue(i), c.value, 16), 0) << c.name;
    }
    const SheetTextureEntry* e = sheet.TextureEntryAt(sheet.FindPropertyOffset(Id("_MainTex"), kSheetTexture));
    EXPECT_EQ(e->declaredDimension, 1);
    // The index is counted from the start of the vectors, not of the sheet, so it stays right when
    // a new float pushes the whole vector range up by one.
    EXPECT_EQ(e->scaleOffsetIndex, sheet.FindPropertyIndex(Id("_MainTex_ST"), kSheetVector) - sheet.GetRange(1));

    // Companions stay reachable after floats move the vector range.
    sheet.SetFloat(Id("_AFloat"), 3.0f);
    // A scale about 5e-7 away from 1 is stored as exactly 1 while the other scale is 1 too. With
    // 1.5 as the other scale, below, it is kept as given.
    const float scale[2] = { 1.0000005f, 1.0f }, offset[2] = { 0.25f, 0.0f };
    sheet.SetTextureScaleOffset(Id("_MainTex"), scale, offset);
    const float* st = sheet.GetStoredValue(sheet.FindPropertyIndex(Id("_MainTex_ST"), kSheetVector));
    EXPECT_EQ(st[0], 1.0f);
    EXPECT_EQ(st[2], 0.25f);
    const float scale2[2] = { 1.0000005f, 1.5f };
    sheet.SetTextureScaleOffset(Id("_MainTex"), scale2, offset);
    EXPECT_EQ(st = sheet.GetStoredValue(sheet.FindPropertyIndex(Id("_MainTex_ST"), kSheetVector)), st);
    EXPECT_EQ(st[0], 1.0000005f);

    ShaderPropertySheet byId;
    // Setting by ID adds the texture alone, without companions.
    byId.SetTextureWithID(Id("_Other"), 7, 2, 0);
    EXPECT_EQ(byId.GetPropertyCount(), 1);
}

TEST(PropertySheet, ArraysCapAt1023AndAtTheirFirstSize)
{
    ShaderPropertySheet sheet;
    std::vector<float> values(2000, 1.0f);
    LogCapture capture;
    EXPECT_GE(sheet.SetArray(Id("_Big"), kSheetFloat, values.data(), 2000), 0);
    const int i = sheet.FindPropertyIndex(Id("_Big"), kSheetFloat);
    EXPECT_EQ(sheet.GetArraySize(i), 1023);
    std::vector<float> ten(10, 2.0f);
    // A shorter array overwrites the front only: elements 0 to 9 change, element 10 keeps its old
    // value, and the size stays 1023.
    sheet.SetArray(Id("_Big"), kSheetFloat, ten.data(), 10);
    EXPECT_EQ(sheet.GetStoredValue(i)[9], 2.0f);
    EXPECT_EQ(sheet.GetStoredValue(i)[10], 1.0f);

    // A null source still creates the array and fixes its size at 5 vectors. The later 8 vectors
    // (32 floats) are cut to 5, because an array never grows after its first set.
    sheet.SetArray(Id("_Small"), kSheetVector, nullptr, 5);
    std::vector<float> eight(32, 3.0f);
    sheet.SetArray(Id("_Small"), kSheetVector, eight.data(), 8);
    const std::string log = capture.Get();
    EXPECT_NE(log.find("Property (_Big) exceeds maximum allowed array size (2000). Cap to (1023)."), std::string::npos) << log;
    EXPECT_NE(log.find("Property (_Small) exceeds previous array size (8 vs 5). Cap to previous size."), std::string::npos) << log;
    EXPECT_EQ(sheet.GetArraySize(sheet.FindPropertyIndex(Id("_Small"), kSheetVector)), 5);
    // An array of no elements is not stored, and -1 is returned in place of an index.
    EXPECT_EQ(sheet.SetArray(Id("_None"), kSheetFloat, nullptr, 0), -1);
}

TEST(PropertySheet, EmptySheetHashesAndFlatImage)
{
    ShaderPropertySheet sheet;
    sheet.ComputeHashes();
    EXPECT_EQ(sheet.GetContentHash(), 0);
    EXPECT_EQ(sheet.GetLayoutHash(), 0);
    EXPECT_EQ(sheet.GetFlatSize(), 32u);
    // Filled with a non-zero pattern, so a byte that WriteFlat leaves alone would show.
    std::vector<uint8_t> image(32, 0xAB);
    sheet.WriteFlat(image.data());
    EXPECT_EQ(image, std::vector<uint8_t>(32, 0));

    sheet.SetFloat(Id("_A"), 1.0f);
    sheet.ComputeHashes();
    EXPECT_NE(sheet.GetContentHash(), 0);
    // Clear also resets the hash; no second ComputeHashes is needed.
    sheet.Clear(true);
    EXPECT_EQ(sheet.GetContentHash(), 0);
    EXPECT_EQ(sheet.GetPropertyCount(), 0);
}

// A sheet lets go of its block while its ranges still count properties: on
// destruction, and when a view takes a copy. Nothing is read past it.
TEST(PropertySheet, FreedArraysPointNowhere)
{
    ShaderPropertySheet source;
    source.SetFloat(Id("_F"), 0.5f);
    source.SetFloat(Id("_G"), 2.0f);
    std::vector<uint8_t> image(source.GetFlatSize());
    source.WriteFlat(image.data());
    for (bool copyEmpty : {true, false})
    {
        // The view reads the image in place until CopyFrom replaces its contents, with nothing in
        // one round and with two floats in the other.
        ShaderPropertySheet view;
        ASSERT_TRUE(view.ReadFlatView(image.data(), image.size()));
        ShaderPropertySheet empty;
        view.CopyFrom(copyEmpty ? empty : source);
        EXPECT_EQ(view.GetPropertyCount(), copyEmpty ? 0 : 2);
        // This sheet is destroyed while it still counts a property, the other path on which the
        // block is let go.
        auto* held = new ShaderPropertySheet();
        held->SetFloat(Id("_H"), 1.0f);
        delete held;
    }
}

TEST(PropertySheet, FlatImageReadsBackAsAView)
{
    ShaderPropertySheet sheet;
    const float m[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    // The matrix is set before the float although floats come first in the sheet, so the image is
    // written from arrays that have already been moved.
    sheet.SetMatrix(Id("_M"), m);
    sheet.SetFloat(Id("_F"), 0.5f);
    sheet.SetTextureFromRecord(Id("_T"), nullptr);
    sheet.SetBuffer(Id("_B"), 9);
    sheet.ComputeHashes();
    std::vector<uint8_t> image(sheet.GetFlatSize());
    sheet.WriteFlat(image.data());
    ShaderPropertySheet view;
    // The view points into the image, which therefore has to outlive it or its first change.
    ASSERT_TRUE(view.ReadFlatView(image.data(), image.size()));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(view.GetRange(k), sheet.GetRange(k));
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        EXPECT_EQ(view.GetName(i), sheet.GetName(i));
        EXPECT_EQ(view.GetDescriptor(i), sheet.GetDescriptor(i));
    }
    EXPECT_EQ(std::memcmp(view.GetValueBytes(), sheet.GetValueBytes(), sheet.GetValueBytesSize()), 0);
    EXPECT_EQ(view.GetContentHash(), sheet.GetContentHash());
    EXPECT_EQ(view.GetLayoutHash(), sheet.GetLayoutHash());
    // A view that is changed becomes a copy; the image is untouched, also
    // when the change only overwrites a value that is already there.
    const std::vector<uint8_t> before = image;
    view.SetFloat(Id("_New"), 1.0f);
    EXPECT_EQ(image, before);
    const float v4[4] = { 7, 7, 7, 7 };
    const struct
    {
        const char* what;
        void (*change)(ShaderPropertySheet&, const float*);
    } changes[] = {
        { "float", [](ShaderPropertySheet& s, const float*) { s.SetFloat(Id("_F"), 2.0f); } },
        { "matrix", [](ShaderPropertySheet& s, const float* v) { s.SetMatrix(Id("_M"), v); } },
        { "buffer", [](ShaderPropertySheet& s, const float*) { s.SetBuffer(Id("_B"), 3); } },
        { "texture", [](ShaderPropertySheet& s, const float*) { s.SetTextureWithID(Id("_T"), 5, 0, 0); } },
        { "scale", [](ShaderPropertySheet& s, const float* v) { s.SetTextureScaleOffset(Id("_T"), v, v); } },
        { "vector component", [](ShaderPropertySheet& s, const float* v) { s.SetVectorComponent(Id("_T_ST"), 1, v, 0, 3.0f); } },
        { "array", [](ShaderPropertySheet& s, const float* v) { s.SetArray(Id("_M"), kSheetMatrix, v, 1); } },
        { "value bytes", [](ShaderPropertySheet& s, const float*) { s.GetValueBytesForWrite()[0] ^= 1; } },
    };
    const float sixteen[16] = { 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 };
    for (const auto& c : changes)
    {
        // Each change needs a new view, because the first write turns a view into a copy and would
        // hide a later setter that fails to make one.
        ShaderPropertySheet fresh;
        ASSERT_TRUE(fresh.ReadFlatView(image.data(), image.size()));
        // The matrix setters read 16 floats, more than v4 holds.
        c.change(fresh, c.what == std::string("matrix") || c.what == std::string("array") ? sixteen : v4);
        EXPECT_EQ(image, before) << c.what;
    }
    DynamicPropertySheet dynamic;
    ShaderPropertySheet withVector;
    withVector.SetVector(Id("_V"), v4);
    std::vector<uint8_t> vectorImage(withVector.GetFlatSize());
    withVector.WriteFlat(vectorImage.data());
    const std::vector<uint8_t> vectorBefore = vectorImage;
    // The dynamic sheet has a SetVector of its own, so it must make the copy on that path as well.
    ASSERT_TRUE(dynamic.ReadFlatView(vectorImage.data(), vectorImage.size()));
    const float other[4] = { 1, 2, 3, 4 };
    dynamic.SetVector(Id("_V"), other);
    EXPECT_EQ(vectorImage, vectorBefore);
    EXPECT_EQ(std::memcmp(dynamic.GetStoredValue(0), other, 16), 0);

    // Images whose ranges do not fit their size are refused.
    std::vector<uint8_t> bad = image;
    // The four bytes at offset 20 belong to the ranges; the largest int cannot fit an image of
    // this size. A refused read also empties the view, which held eight properties until then.
    int32_t huge = 0x7FFFFFFF;
    std::memcpy(bad.data() + 20, &huge, 4);
    EXPECT_FALSE(view.ReadFlatView(bad.data(), bad.size()));
    EXPECT_EQ(view.GetPropertyCount(), 0);
}

TEST(PropertySheet, DynamicSheetMergesPendingVectorsAfterTheirKind)
{
    DynamicPropertySheet sheet;
    sheet.SetFloat(Id("_F"), 1.0f);
    const float v1[4] = { 1, 2, 3, 4 }, v2[4] = { 5, 6, 7, 8 };
    // The qualified call goes past the dynamic sheet's own SetVector, so _V0 is in the sheet at
    // once and not pending.
    sheet.ShaderPropertySheet::SetVector(Id("_V0"), v1);
    sheet.SetMatrix(Id("_M"), std::vector<float>(16, 1.0f).data());
    // Without a lookup nobody notices that _V0 already exists, so it ends up in the sheet twice.
    // After the merge the order is _F, _V0, _V1, _V0, _M: the pending vectors go behind the older
    // ones, and the matrix moves from index 2 to 4.
    sheet.SetVector(Id("_V1"), v2, kPropertyFlagNoLookup);
    sheet.SetVector(Id("_V0"), v2, kPropertyFlagNoLookup);
    EXPECT_TRUE(sheet.HasPendingEntries());
    EXPECT_EQ(sheet.GetPropertyCount(), 3);
    sheet.MergePendingEntries();
    EXPECT_FALSE(sheet.HasPendingEntries());
    EXPECT_EQ(sheet.GetPropertyCount(), 5);
    EXPECT_EQ(sheet.GetRange(1), 1);
    EXPECT_EQ(sheet.GetRange(2), 4);
    EXPECT_EQ(sheet.GetName(2), Id("_V1"));
    EXPECT_EQ(sheet.GetName(4), Id("_M"));
    EXPECT_EQ(sheet.FindPropertyIndex(Id("_V0"), kSheetVector), 1); // the older entry first
    EXPECT_EQ(std::memcmp(sheet.GetStoredValue(2), v2, 16), 0);
}

TEST(PropertySheet, CopiesAndReferences)
{
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    sheet->SetTextureFromRecord(Id("_MainTex"), nullptr);
    ShaderPropertySheet* copy = ShaderPropertySheet::CopyConstruct(*sheet, kMemShader);
    EXPECT_EQ(copy->GetPropertyCount(), 4);
    ShaderPropertySheet other;
    // The companions come along with the texture, which makes four properties again.
    other.CopyTexturePropertyFrom(*sheet, Id("_MainTex"));
    EXPECT_EQ(other.GetPropertyCount(), 4);
    sheet->AddRef();
    // A new sheet starts with one reference, so this only undoes the AddRef; the Release after the
    // check gives up the last one.
    sheet->Release();
    EXPECT_EQ(sheet->RefCount(), 1);
    sheet->Release();
    copy->Release();
}
} // namespace

namespace
{
// Properties of every kind added in a random order keep their names,
// kinds and values while later additions move the arrays around them.
TEST(PropertySheet, MixedAdditionsKeepEveryValue)
{
    // A fixed seed gives the same order on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    ShaderPropertySheet sheet;
    DynamicPropertySheet dynamic;
    struct Added
    {
        int32_t name;
        int kind;
        // The first component, and the only one that is not zero in a vector or matrix.
        float first;
    };
    std::vector<Added> added;
    for (int i = 0; i < 200; ++i)
    {
        const int kind = int(rng() % 3);
        const int32_t name = FastPropertyName::IdOfName(("_Mixed" + std::to_string(i)).c_str());
        const float value = float(i) + 0.5f;
        float data[16] = { value };
        if (kind == kSheetFloat)
            sheet.SetFloat(name, value);
        else if (kind == kSheetVector)
            sheet.SetVector(name, data);
        else
            sheet.SetMatrix(name, data);
        added.push_back(Added{ name, kind, value });
        // About half of the vectors stay pending until the merge. The names are all different, so
        // skipping the lookup creates no duplicates and the count must still be 200.
        if (kind == kSheetVector)
            dynamic.SetVector(name, data, rng() % 2 ? kPropertyFlagNoLookup : 0);
        else
            dynamic.SetFloat(name, value);
    }
    dynamic.MergePendingEntries();
    for (const Added& a : added)
    {
        const int i = sheet.FindPropertyIndex(a.name, a.kind);
        // The index must lie within the range of its own kind: finding the name is not enough if a
        // range start was not moved with the arrays.
        ASSERT_GE(i, sheet.GetRange(a.kind));
        ASSERT_LT(i, sheet.GetRange(a.kind + 1));
        EXPECT_EQ(*sheet.GetStoredValue(i), a.first);
        const int d = dynamic.FindPropertyIndex(a.name, a.kind == kSheetVector ? kSheetVector : kSheetFloat);
        ASSERT_GE(d, 0);
        EXPECT_EQ(*dynamic.GetStoredValue(d), a.first);
    }
    EXPECT_EQ(sheet.GetPropertyCount(), 200);
    EXPECT_EQ(dynamic.GetPropertyCount(), 200);
}
} // namespace
