/*
 * Checks the path from a declared program layout to the flat stream of 32-bit words that carries
 * its values, and the lookups and text helpers around it. Most tests declare values, buffers and
 * textures into a GpuProgramParamLayout, call CompleteLayout, then run one of the two writers over
 * property sheets and decode the bytes with Words. The rest feed texture blocks to a recording
 * device, classify program types, cut stage blocks out of shader text and resolve textures.
 * Property ids, default textures, the host API and the current device are reached without a
 * test-owned object, so a value set in one test can be seen by the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
// Copies instead of casting the pointer, so alignment and aliasing don't matter. The division
// rounds down: 10 bytes would give 2 words and drop the last 2 bytes.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
}
} // namespace

TEST(GpuProgramLayoutTests, EmptyLayoutWritesTerminatorsOnly)
{
    GpuProgramParamLayout layout;
    CompleteLayout(layout);
    std::vector<uint8_t> out;
    WriteValuesFromSheets(layout, nullptr, nullptr, nullptr, out);
    // Even with nothing declared the stream has three words: the end marker of the global values,
    // a texture count of 0, and the closing -1. Readers can therefore walk it without a special
    // case for empty.
    EXPECT_EQ(Words(out), (std::vector<uint32_t>{ 0x0000FFFF, 0, 0xFFFFFFFF }));
    EXPECT_LE(out.size(), layout.valuesSizeHint);
}

TEST(GpuProgramLayoutTests, ArraySizesInBothWriters)
{
    GpuProgramParamLayout layout;
    // An array size of 0 declares a plain value, which still takes one vector in the stream;
    // test_Array declares four elements.
    DeclareVectorValue(layout, "test_Single", 0, 0, 0, 4, -1, nullptr);
    DeclareVectorValue(layout, "test_Array", 1, 4, 0, 4, -1, nullptr);
    CompleteLayout(layout);
    ShaderPropertySheet sheet;
    const float two[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // Supplies two of the four declared elements, which is where the writers differ: the full
    // writer pads to the declared size, the single-sheet writer emits the two it was given.
    sheet.SetArray(GetPropertyNameID("test_Array"), kSheetVector, two, 2);
    const float one[4] = { 9, 9, 9, 9 };
    sheet.SetVector(GetPropertyNameID("test_Single"), one);

    std::vector<uint8_t> full;
    WriteValuesFromSheets(layout, &sheet, nullptr, nullptr, full);
    // header + 1 vector, header + 4 vectors, end, texture count, -1
    EXPECT_EQ(full.size(), size_t(4 + 16 + 4 + 64 + 4 + 4 + 4));
    EXPECT_LE(full.size(), layout.valuesSizeHint);
    std::vector<uint32_t> w = Words(full);
    // The order of the values after CompleteLayout is not assumed. If the array comes first its
    // header is word 0; otherwise it follows the single value's header and four floats, at word 5.
    const size_t arrayHeader = (layout.globalValues[0].arraySize == 4) ? 0 : 5;
    // The upper 16 bits of a value's header hold its element count, here the declared 4 and not
    // the 2 in the sheet.
    EXPECT_EQ(w[arrayHeader] >> 16, 4u);
    const size_t arrayData = arrayHeader + 1;
    float v[16];
    std::memcpy(v, &w[arrayData], 64);
    // Float 4 starts the second element, the last one the sheet supplied; float 8 starts the
    // third, which has no source.
    EXPECT_EQ(v[4], 5.0f);
    EXPECT_EQ(v[8], 0.0f); // padded
    EXPECT_EQ(v[15], 0.0f);

    std::vector<uint8_t> one_sheet;
    WriteValuesFromSheet(layout, sheet, one_sheet);
    // 68 bytes against 100 from the full writer: the array shrinks from 64 to 32 bytes because no
    // padding is added.
    EXPECT_EQ(one_sheet.size(), size_t(4 + 16 + 4 + 32 + 4 + 4 + 4));
}

TEST(GpuProgramLayoutTests, BufferHintAndOutput)
{
    GpuProgramParamLayout layout;
    DeclareBuffer(layout, "b0", 0, nullptr, -1, -1);
    DeclareBuffer(layout, "b1", 1, nullptr, -1, -1);
    DeclareBuffer(layout, "b2", 2, nullptr, -1, -1);
    CompleteLayout(layout);
    // The hint is an upper bound, not the exact size. The output below is 36 bytes, the 12 of an
    // empty layout plus 8 for each of the three buffers, half of what the hint allows.
    EXPECT_EQ(layout.valuesSizeHint, 72u);
    std::vector<uint8_t> out;
    WriteValuesFromSheets(layout, nullptr, nullptr, nullptr, out);
    EXPECT_EQ(out.size(), 36u);
}

TEST(GpuProgramLayoutTests, BuiltinMatricesFillTheirSlots)
{
    GpuProgramParamLayout layout;
    std::vector<int32_t> names;
    DeclareMatrixValue(layout, "voror_ObjectToWorld", 3, 0, 0, 4, 4, -1, 1, &names);
    DeclareMatrixValue(layout, "voror_MatrixVP", 7, 0, 0, 4, 4, -1, 3, &names);
    // A recognised matrix name selects a fixed slot, and the slot keeps the index it was declared
    // with: 3 in slot 0, 7 in slot 5.
    EXPECT_EQ(layout.builtinMatrices[0].index, 3);
    EXPECT_EQ(layout.builtinMatrices[5].index, 7);
    EXPECT_EQ(layout.builtinMatrices[5].rowArray, 1);
    // The view-projection matrix stays among the global values as well as filling its slot, while
    // the object-to-world matrix goes to its slot alone. Only the former is therefore reported in
    // names. This is an ASSERT because the next line reads element 0.
    ASSERT_EQ(layout.globalValues.size(), 1u);
    EXPECT_EQ(layout.globalValues[0].name, GetPropertyNameID("voror_MatrixVP"));
    EXPECT_EQ(names.size(), 1u);
}

// A matrix's buffer key keeps the buffer's full size: a buffer 64 KiB larger
// than another of the same name is a different buffer.
TEST(GpuProgramLayoutTests, BuiltinMatrixBufferKeysHoldTheFullSize)
{
    uint64_t keys[2] = {};
    // 65664 and 128 have the same low 16 bits, so a key that kept just 16 bits of the size would
    // come out equal for both and fail the last comparison but one.
    const int32_t sizes[2] = { 128, 128 + 65536 };
    for (int i = 0; i < 2; ++i)
    {
        GpuProgramParamLayout layout;
        const int cb = DeclareConstantBuffer(layout, "VororPerDraw", sizes[i], 0, kConstantBufferProperties);
        DeclareMatrixValue(layout, "voror_ObjectToWorld", 64, 0, 0, 4, 4, cb, 1, nullptr);
        EXPECT_EQ(layout.builtinMatrices[kProgramMatObjectToWorld].index, 64);
        keys[i] = layout.builtinMatrices[kProgramMatObjectToWorld].constantBuffer;
        EXPECT_EQ(keys[i], BuiltinMatrixBufferKey(GetPropertyNameID("VororPerDraw"), sizes[i]));
    }
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[0], 0u);
}

TEST(GpuProgramLayoutTests, KindsOfConstantBuffersAndDefaultTextures)
{
    // Makes 77 the texture that stands in for id 0 of dimension 2. The full writer is expected to
    // substitute it, the single-sheet writer to leave the texture out.
    SetDefaultTextureID(2, 77);
    GpuProgramParamLayout layout;
    const int inst = DeclareConstantBuffer(layout, "VororInstancing_Props", 16 * 4, 0, kConstantBufferInstancing);
    DeclareVectorValue(layout, "inst_Color", 0, 4, 0, 4, inst, nullptr);
    DeclareTexture(layout, "_MainTex", 0, 0, 2, nullptr);
    CompleteLayout(layout);
    ShaderPropertySheet sheet;
    float c[16] = { 1 };
    sheet.SetArray(GetPropertyNameID("inst_Color"), kSheetVector, c, 4);
    sheet.SetTextureWithID(GetPropertyNameID("_MainTex"), 0, 2, 0);

    std::vector<uint8_t> full;
    WriteValuesFromSheets(layout, &sheet, nullptr, nullptr, full);
    std::vector<uint32_t> w = Words(full);
    // globals end, instancing buffer empty, one texture bound to the default.
    ASSERT_EQ(w.size(), 1u + 1u + 1u + 3u + 1u);
    // The seven words are the end of the globals, the end of the instancing buffer, the texture
    // count, a three-word texture record with the id last, and the closing -1. The full writer
    // emits none of the instancing values although the sheet has them.
    EXPECT_EQ(w[1], 0x0000FFFFu);
    EXPECT_EQ(w[2], 1u);
    EXPECT_EQ(w[5], 77u);
    EXPECT_LE(full.size(), layout.valuesSizeHint);

    std::vector<uint8_t> one;
    WriteValuesFromSheet(layout, sheet, one);
    std::vector<uint32_t> o = Words(one);
    // Word 0 ends the empty globals, so word 1 is the header of inst_Color with its four elements.
    EXPECT_EQ(o[1] >> 16, 4u); // the instancing buffer is written
    EXPECT_EQ(o[o.size() - 2], 0u); // texture id 0 skipped: count stays 0
}

TEST(GpuProgramLayoutTests, FullWriterStaysWithinTheHintForRandomLayouts)
{
    // The fixed seed gives the same layouts on each run, so the round printed on failure can be
    // replayed. Adding or removing a draw changes all the layouts after it.
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round)
    {
        GpuProgramParamLayout layout;
        const int cbs = int(rng() % 3);
        for (int b = 0; b < cbs; ++b)
            DeclareConstantBuffer(layout, "cb", int(rng() % 256), b, int(rng() % 3));
        const int values = int(rng() % 12);
        for (int v = 0; v < values; ++v)
        {
            // Ranges from -1, outside any constant buffer, to the last declared buffer; with no
            // buffers it can only be -1.
            const int cb = int(rng() % (cbs + 1)) - 1;
            // Two thirds of the values are plain; the others get 0 to 8 elements, so a drawn 0 is
            // plain too.
            const int arraySize = (rng() % 3 == 0) ? int(rng() % 9) : 0;
            char name[16];
            // Twenty names shared by layout and sheet make repeated names and matches likely,
            // while leaving some values without a source.
            std::snprintf(name, sizeof(name), "r_%d", int(rng() % 20));
            if (rng() % 3 == 0)
                DeclareMatrixValue(layout, name, v, arraySize, 0, 4, 4, cb, 1, nullptr);
            else
                DeclareVectorValue(layout, name, v, arraySize, 0, 1 + int(rng() % 4), cb, nullptr);
        }
        // The bound is drawn again before each pass, so the loop ends after three textures at the
        // latest and usually earlier.
        for (int t = 0; t < int(rng() % 4); ++t)
            DeclareTexture(layout, "_T", t, t, 2, nullptr);
        for (int b = 0; b < int(rng() % 3); ++b)
            DeclareBuffer(layout, "_B", b, nullptr, -1, -1);
        CompleteLayout(layout);
        ShaderPropertySheet sheet;
        // Large enough for the biggest request below: 12 matrices of 16 floats read 192 of the
        // 1024.
        float data[64 * 16] = {};
        for (int p = 0; p < 10; ++p)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "r_%d", int(rng() % 20));
            // Up to 12 elements are supplied where at most 8 are declared, so the writer also
            // meets arrays longer than the layout wants; they must not push the output past the
            // hint.
            sheet.SetArray(GetPropertyNameID(name), int(rng() % 3), data, 1 + int(rng() % 12));
        }
        std::vector<uint8_t> out;
        WriteValuesFromSheets(layout, &sheet, nullptr, nullptr, out);
        ASSERT_LE(out.size(), layout.valuesSizeHint) << round;
        ASSERT_EQ(out.size() % 4, 0u);
    }
}

TEST(GpuProgramLayoutTests, ReadTextureBlockChecksItsSize)
{
    RecordingGfxDevice device;
    // A 4-byte count followed by two 12-byte texture records, the three words per texture that the
    // writers emit.
    std::vector<uint8_t> block(4 + 24);
    const uint32_t count = 2;
    std::memcpy(block.data(), &count, 4);
    EXPECT_EQ(ReadTextureBlock(block.data(), block.size(), 0, device, 1), block.size());
    ASSERT_EQ(device.textureBinds.size(), 1u);
    EXPECT_EQ(device.textureBinds[0].size(), 2u);
    // A count that runs past the data binds nothing.
    const uint32_t huge = 0x40000000;
    // At 12 bytes a record this count needs 0x300000000 bytes, which is 0 in 32 bits, so a size
    // check in 32-bit arithmetic would let it through. The expected result is the end of the data,
    // with the number of recorded binds unchanged.
    std::memcpy(block.data(), &huge, 4);
    EXPECT_EQ(ReadTextureBlock(block.data(), block.size(), 0, device, 1), block.size());
    EXPECT_EQ(device.textureBinds.size(), 1u);
    // Two bytes cannot hold the count, so the read ends at the end of the data.
    EXPECT_EQ(ReadTextureBlock(block.data(), 2, 0, device, 1), 2u);
}

TEST(GpuProgramLayoutTests, ReadTextureBlockOnRandomBytes)
{
    const char* env = std::getenv("VR_PREPARED_VALUES_FUZZ_RUNS");
    // The variable can raise the number of rounds for longer runs. Text that isn't a number
    // becomes 0 and runs none.
    const int rounds = env ? std::atoi(env) : 300;
    std::mt19937 rng(99);
    RecordingGfxDevice device;
    for (int r = 0; r < rounds; ++r)
    {
        std::vector<uint8_t> bytes(rng() % 64);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        // A random count is nearly always far too large, so about half of the blocks get one from
        // 0 to 5. With at most 63 bytes, 4 records (52 bytes) can fit and 5 (64 bytes) cannot,
        // which exercises both outcomes.
        if (bytes.size() >= 4 && (rng() & 1))
        {
            const uint32_t small = rng() % 6;
            std::memcpy(bytes.data(), &small, 4);
        }
        // The start may lie up to 7 bytes past the end. The returned position is then allowed to
        // equal the start, hence the max in the check.
        const size_t position = rng() % (bytes.size() + 8);
        const size_t next = ReadTextureBlock(bytes.data(), bytes.size(), position, device, 1);
        ASSERT_LE(next, std::max(bytes.size(), position));
    }
}

TEST(GpuProgramTypes, Classification)
{
    // Cleans up in a destructor because a failed ASSERT returns from the test early; the device,
    // the factory and the host API would otherwise leak into later tests.
    struct Guard
    {
        ~Guard()
        {
            DestroyGfxDevice();
            SetRealGfxDeviceFactory(kGfxRendererMetal, nullptr);
            SetHostRenderingAPIForTests(3);
        }
    } guard;
    // No device: the null renderer accepts everything.
    EXPECT_EQ(ClassifyGpuProgramType(1), 0);
    SetHostRenderingAPIForTests(4);
    SetRealGfxDeviceFactory(kGfxRendererMetal, [](int) -> GfxDevice* { return new RecordingGfxDevice(kGfxRendererMetal); });
    SetForcedGfxThreading(kGfxForceDirect);
    ASSERT_NE(InitializeGfxDevice(0), nullptr);
    // The forced mode is needed just while the device is created; it is lifted at once so that it
    // doesn't affect later initialisation.
    SetForcedGfxThreading(kGfxForceNothing);
    // Type 1 gave 0 without a device and must give 1 now, so the result depends on the current
    // device and not on the type alone.
    const struct
    {
        int type, result;
    } cases[] = { { 1, 1 }, { 5, 1 }, { 12, 1 }, { 23, 0 }, { 24, 0 }, { 25, 1 }, { 26, 0 }, { 0, 0 } };
    for (auto c : cases)
        EXPECT_EQ(ClassifyGpuProgramType(c.type), c.result) << c.type;
}

TEST(ShaderTextHelpers, StageBlocksAndRemainder)
{
    // Holds the two traps for the parser: a nested #if whose #endif must not close the stage
    // block, and VERTEXX, which begins with the stage name but is another symbol.
    const char* src = "A\n#ifdef VERTEX\nv1\n#if X\nx\n#endif\nv2\n#endif\nB\n#ifdef VERTEXX\nnot\n#endif\n#ifdef FRAGMENT\nf\n#endif\nC";
    core::string rest;
    core::string vs = ExtractShaderStageSource("VERTEX", src, &rest);
    EXPECT_STREQ(vs.c_str(), "\nv1\n#if X\nx\n#endif\nv2\n");
    // The block goes together with its #ifdef and #endif, but the newline after the #endif stays,
    // which leaves the empty line between A and B.
    EXPECT_STREQ(rest.c_str(), "A\n\nB\n#ifdef VERTEXX\nnot\n#endif\n#ifdef FRAGMENT\nf\n#endif\nC");
    core::string none;
    EXPECT_STREQ(ExtractShaderStageSource("GEOMETRY", "plain", &none).c_str(), "");
    EXPECT_STREQ(none.c_str(), "plain");
    // A block that is never closed yields nothing, and the remainder pointer may be null.
    EXPECT_STREQ(ExtractShaderStageSource("VERTEX", "#ifdef VERTEX\nunclosed", nullptr).c_str(), "");

    bool zero;
    // The name's "[0]" ending makes it an array even with one element, and the flag reports that
    // ending. A name without it counts as an array only by its size, as the 1 and 3 below show.
    EXPECT_TRUE(IsArrayUniformName("abc[0]", 6, 1, zero));
    EXPECT_TRUE(zero);
    EXPECT_FALSE(IsArrayUniformName("a", 1, 1, zero));
    EXPECT_TRUE(IsArrayUniformName("a", 1, 3, zero));
}

TEST(ShaderTextHelpers, UniformCacheLayout)
{
    GpuProgramParamLayout layout;
    DeclareVectorValue(layout, "u_a", 0, 0, 0, 4, -1, nullptr);
    DeclareMatrixValue(layout, "u_m", 1, 2, 0, 4, 4, -1, 1, nullptr);
    DeclareVectorValue(layout, "u_f", 2, -3, 0, 1, -1, nullptr);
    std::vector<int32_t> starts;
    std::vector<float> cache;
    LayoutUniformValueCache(layout, starts, cache);
    // u_a takes 4 floats, u_m two matrices of 16 from float 4, and u_f one float from 36; its
    // negative array size counts as a single element. That makes 37 in all.
    EXPECT_EQ(starts, (std::vector<int32_t>{ 0, 4, 36 }));
    ASSERT_EQ(cache.size(), 37u);
    // NaN equals no number, so a first value compared with the cache can't be mistaken for one
    // already set.
    EXPECT_TRUE(std::isnan(cache[0]));
}

// A texture property looks in the draw's sheet, then the globals; an entry
// left unset reads its shader's default texture ("white") from the device's
// built-in records, and a name found nowhere the dimension's default.
TEST(ShaderPropertyLookupTests, UnsetTexturesReadTheirDefaultNameThenTheDimensionDefault)
{
    RecordingGfxDevice device;
    const int32_t white = GetPropertyNameID("white");
    // An id carries its kind in the masked bits and the slot in the rest, which is why the
    // device's texture records are indexed with the mask removed.
    ASSERT_EQ(white & kPropertyKindMask, kPropertyBuiltinTexture);
    const int32_t mainTex = GetPropertyNameID("_MainTex");
    SetDefaultTextureID(2, 77);
    struct Case
    {
        const char* name;
        int32_t sheetTexture, sheetDimension; // 0: the entry is unset
        int32_t globalTexture;                // 0: no global entry
        int32_t whiteTexture;                 // the device's "white" record (dimension 2), 0: empty
        int request;
        int32_t expected, expectedSource;
    } const cases[] = {
        { "a set entry", 5, 2, 0, 40, 2, 5, kPropertyFromSheet },
        { "an unset entry reads white", 0, 0, 9, 40, 2, 40, kPropertyFromBuiltin },
        { "white empty: the globals", 0, 0, 9, 0, 2, 9, kPropertyFromGlobals },
        { "white empty, no globals: the dimension's default", 0, 0, 0, 0, 2, 77, kPropertyMissing },
        { "a cube where a 2D texture is wanted reads white", 6, 4, 0, 40, 2, 40, kPropertyFromBuiltin },
        { "a cube where any texture is wanted", 6, 4, 0, 40, 1, 6, kPropertyFromSheet },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The device outlives the loop, so its record is rewritten for each case; the sheets are
        // created anew.
        device.GetBuiltinParamValues().textures[white & ~kPropertyKindMask] = BuiltinTextureValue{ { c.whiteTexture, 2, 0, 0, 0 } };
        ShaderPropertySheet sheet, globals;
        // Declares the entry with a dimension and a default name but no texture, which is the
        // unset state that the cases with sheetTexture 0 test.
        const int at = sheet.AddTextureProperty(mainTex, 2, "white");
        ASSERT_GE(at, 0);
        if (c.sheetTexture != 0)
            sheet.SetTextureWithID(mainTex, c.sheetTexture, c.sheetDimension, 0);
        if (c.globalTexture != 0)
            globals.SetTextureWithID(mainTex, c.globalTexture, 2, 0);
        const TextureLookup found = LookupTextureProperty(&sheet, &globals, mainTex, c.request, &device);
        EXPECT_EQ(found.textureID, c.expected);
        EXPECT_EQ(found.source, c.expectedSource);
    }
    // The built-in name itself reads the device's record first.
    device.GetBuiltinParamValues().textures[white & ~kPropertyKindMask] = BuiltinTextureValue{ { 40, 2, 0, 0, 0 } };
    EXPECT_EQ(LookupTextureProperty(nullptr, nullptr, white, 2, &device).textureID, 40);
    // Clears the default set above so that it doesn't reach later tests.
    SetDefaultTextureID(2, 0);
}

// A program's array of a built-in name takes every element the device keeps
// in the slots from the array's first: the vertex lights, the shadow offsets,
// split spheres and matrices, the camera's clip planes.
TEST(ShaderPropertyLookupTests, BuiltinArraysReachTheProgramWhole)
{
    RecordingGfxDevice device;
    struct Case
    {
        const char* name;
        int count;
        bool matrix;
    } const cases[] = {
        { "voror_LightColor", 8, false }, { "voror_LightPosition", 8, false }, { "voror_SpotDirection", 8, false },
        { "voror_LightAtten", 8, false }, { "_ShadowOffsets", 4, false }, { "voror_ShadowSplitSpheres", 4, false },
        { "voror_CameraWorldClipPlanes", 6, false }, { "voror_WorldToShadow", 4, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t id = GetPropertyNameID(c.name);
        const int slot = id & ~kPropertyKindMask;
        ASSERT_EQ(id & kPropertyKindMask, c.matrix ? kPropertyBuiltinMatrix : kPropertyBuiltinVector);
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        // Relies on the elements of a built-in array lying in consecutive slots. Each gets its own
        // nonzero number, so a skipped, repeated or zero-padded element shows up.
        for (int i = 0; i < c.count; ++i)
            if (c.matrix)
                values.matrices[slot + i].m_Data[0] = float(100 + i);
            else
                values.vectors[slot + i] = BuiltinVector4{ float(100 + i), 0, 0, 0 };
        GpuProgramParamLayout layout;
        if (c.matrix)
            DeclareMatrixValue(layout, c.name, 0, c.count, 0, 4, 4, -1, kProgramValueMatrix, nullptr);
        else
            DeclareVectorValue(layout, c.name, 0, c.count, 0, 4, -1, nullptr);
        CompleteLayout(layout);
        std::vector<uint8_t> out;
        WriteValuesFromSheets(layout, nullptr, nullptr, &device, out);
        const std::vector<uint32_t> w = Words(out);
        // At least the header and all elements, 65 words for four matrices or 33 for eight
        // vectors; the end words follow. Checked first because the loop indexes into the data.
        ASSERT_GE(w.size(), size_t(1 + c.count * (c.matrix ? 16 : 4)));
        EXPECT_EQ(w[0] >> 16, uint32_t(c.count));
        for (int i = 0; i < c.count; ++i)
        {
            float first = 0;
            // Element i starts after the header and i whole elements: vector 2 is at word 9 and
            // must hold 102.
            std::memcpy(&first, &w[1 + size_t(i) * (c.matrix ? 16 : 4)], 4);
            EXPECT_EQ(first, float(100 + i)) << "element " << i;
        }
    }
}
