/*
 * Checks how a GL context's version, names and extensions are turned into capability values,
 * format tables and enum tables. The functions under test take plain values, with extensions asked
 * through a predicate that Extensions builds from a set of names, so no context is needed. Most
 * tests walk a table of cases and label failures with the row. Format tests start from arrays
 * filled with true, which shows both what the rules clear and what they leave alone.
 */
#include <gtest/gtest.h>

#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>
#include <string>

#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
// The returned function keeps its own copy of the set, because the parameter is gone by the time
// it is called. Names must match exactly.
GLExtensionTest Extensions(std::set<std::string> names)
{
    return [names](const char* n) { return names.count(n) != 0; };
}
} // namespace

TEST(CapsGLES, LevelIsTheSmallerOfRequestAndVersion)
{
    // The request decides how the version is read: 3.2 is level 4 for a request of 4, but level 5
    // for a request of 12. In these rows ES 3.x counts as 2 + minor and desktop 3.x as 3 + minor,
    // and the smaller of that and the request wins.
    const struct
    {
        int requested, major, minor, level;
    } cases[] = {
        { 1, 3, 2, 1 },   // ES2 asks nothing
        { 4, 3, 2, 4 },   // ES 3.2 serves the extension pack
        { 4, 3, 0, 2 },   // an ES 3.0 context caps it
        { 3, 3, 1, 3 },
        { 4, 2, 0, 1 },
        { 12, 4, 5, 12 }, // desktop: 4.x is 7 + minor
        { 12, 4, 1, 8 },
        { 12, 3, 3, 6 },
        { 12, 3, 2, 5 },
        { 10, 4, 5, 10 },
        { 12, 2, 1, 12 }, // unknown majors do not cap
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContextLevelForVersion(c.requested, c.major, c.minor), c.level) << c.requested << " " << c.major << "." << c.minor;
    // Indexed by level. The values do not rise steadily: level 4 gives 50 and level 5 falls back
    // to 40, so a higher level does not imply a higher shader level.
    const int shaderLevels[] = { 0, 30, 40, 50, 50, 40, 40, 40, 41, 41, 50, 50, 50 };
    for (int level = 0; level <= 12; ++level)
        EXPECT_EQ(ShaderCapsLevelForLevel(level), shaderLevels[level]) << level;
}

TEST(CapsGLES, VersionTextGivesFullTextDriverAndESNumber)
{
    // Text that starts with "OpenGL ES" stays as it is, other text gets "OpenGL " in front. The ES
    // number needs a digit after "OpenGL ES ", so "OpenGL ES-CM 1.1" gives 0. Without a recognised
    // driver name the driver is "n/a".
    const struct
    {
        const char* text;
        const char* full;
        const char* driver;
        int es;
    } cases[] = {
        { "OpenGL ES 3.2 Mesa 23.2.1", "OpenGL ES 3.2 Mesa 23.2.1", "Mesa", 3 },
        { "OpenGL ES 2.0", "OpenGL ES 2.0", "n/a", 2 },
        { "4.6.0 NVIDIA 535.1", "OpenGL 4.6.0 NVIDIA 535.1", "n/a", 0 },
        { "OpenGL ES-CM 1.1", "OpenGL ES-CM 1.1", "n/a", 0 },
        { "", "OpenGL ", "n/a", 0 },
    };
    for (const auto& c : cases)
    {
        const GLVersionText t = ParseGLVersionText(c.text);
        EXPECT_EQ(t.fullVersion, c.full) << c.text;
        EXPECT_EQ(t.driverVersion, c.driver) << c.text;
        EXPECT_EQ(t.glesVersionNumber, c.es) << c.text;
    }
    // Null text is accepted and still gives a usable driver text.
    EXPECT_EQ(ParseGLVersionText(nullptr).driverVersion, "n/a");
}

TEST(CapsGLES, VendorClassesComeFromTheNames)
{
    GLVendorClasses c = ClassifyGLVendor("Mali-400 MP", "ARM", 1);
    EXPECT_TRUE(c.isMali);
    EXPECT_TRUE(c.isLowEndES2GPU);
    EXPECT_FALSE(c.isPowerVR);
    EXPECT_FALSE(ClassifyGLVendor("Mali-400 MP", "ARM", 2).isLowEndES2GPU); // only an ES2 context is low-end
    c = ClassifyGLVendor("llvmpipe (LLVM 15.0.7, 256 bits)", "Mesa", 4);
    // A software renderer must fall into none of the classes, or it would be treated as that
    // vendor's hardware.
    EXPECT_FALSE(c.isPowerVR || c.isMali || c.isAdreno || c.isAMD || c.isIntel || c.isNVIDIA || c.isVivante);
    EXPECT_TRUE(ClassifyGLVendor("ATI Radeon", "", 4).isAMD);
    // The renderer name alone says nothing here, the vendor text decides. For the Radeon above it
    // is the other way round, with an empty vendor.
    EXPECT_TRUE(ClassifyGLVendor("GC2000", "Vivante Corporation", 4).isVivante);
    EXPECT_TRUE(ClassifyGLVendor("PowerVR Rogue GE8320", "Imagination", 4).isPowerVR);
}

TEST(CapsGLES, ExtensionListsMatchWholeWords)
{
    // A hit counts only with a space or an end of the list on both sides. In the first row the
    // search must go on after the hit inside the longer name. An empty name is not found.
    const struct
    {
        const char* list;
        const char* name;
        bool found;
    } cases[] = {
        { "GL_EXT_sRGB_write_control GL_EXT_sRGB", "GL_EXT_sRGB", true }, // first seen inside a longer name
        { "GL_EXT_sRGB_write_control", "GL_EXT_sRGB", false },
        { "XGL_EXT_sRGB GL_OES_x", "GL_EXT_sRGB", false },
        { "GL_A GL_B", "GL_B", true },
        { "GL_A GL_B ", "GL_A", true },
        { "GL_A", "", false },
        { "", "GL_A", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionListHasWord(c.list, c.name), c.found) << c.list << " / " << c.name;
    EXPECT_FALSE(ExtensionListHasWord(nullptr, "GL_A"));
}

// The level, the renderer name, the forced flag and the extensions can each change the mode, so
// the calls vary them against a plain context.
TEST(CapsGLES, SwizzleModeByLevelRendererAndExtensions)
{
    const GLExtensionTest none = Extensions({});
    EXPECT_EQ(TextureSwizzleModeForContext(4, false, "llvmpipe", none), 2);
    EXPECT_EQ(TextureSwizzleModeForContext(5, false, "llvmpipe", none), 1);
    // Same level and extensions as the first check, so the renderer name alone turns 2 into 0.
    EXPECT_EQ(TextureSwizzleModeForContext(4, false, "AMD Radeon HD 4850", none), 0);
    // The forced flag outweighs the extension, which gives mode 2 in the next check.
    EXPECT_EQ(TextureSwizzleModeForContext(1, true, "x", Extensions({ "GL_EXT_texture_swizzle" })), 0);
    EXPECT_EQ(TextureSwizzleModeForContext(1, false, "x", Extensions({ "GL_EXT_texture_swizzle" })), 2);
    EXPECT_EQ(TextureSwizzleModeForContext(1, false, "x", Extensions({ "GL_EXT_texture_format_BGRA8888" })), 1);
    EXPECT_EQ(TextureSwizzleModeForContext(1, false, "x", none), 0);
}

TEST(CapsGLES, MultisampleAndBlitFollowVersionAndExtensions)
{
    // Desktop at version 20 has both features without extensions, ES at 20 has neither. The NV
    // extensions count in pairs: multisampling needs the NV blit extension as well, and the NV
    // blit needs GL_NV_read_buffer. In the forced row the listed extensions are ignored.
    const struct
    {
        bool desktop;
        int version;
        bool forced, renderToTexture;
        std::set<std::string> extensions;
        bool multiSample, blit;
    } cases[] = {
        { false, 30, false, false, {}, true, true },
        { true, 20, false, false, {}, true, true },
        { false, 20, false, false, {}, false, false },
        { false, 20, false, true, {}, true, false },
        { false, 20, true, false, { "GL_APPLE_framebuffer_multisample", "GL_ARB_framebuffer_blit" }, false, false },
        { false, 20, false, false, { "GL_APPLE_framebuffer_multisample" }, true, false },
        { false, 20, false, false, { "GL_NV_framebuffer_multisample" }, false, false },
        { false, 20, false, false, { "GL_NV_framebuffer_multisample", "GL_NV_framebuffer_blit" }, true, false },
        { false, 20, false, false, { "GL_NV_framebuffer_blit", "GL_NV_read_buffer" }, false, true },
        { false, 20, false, false, { "GL_ARB_framebuffer_blit" }, false, true },
    };
    for (const auto& c : cases)
    {
        // The loop variable is a reference into the array, so the difference is the row number.
        SCOPED_TRACE(&c - cases);
        const FramebufferMultisampleCaps got =
            FramebufferMultisampleCapsForContext(c.desktop, c.version, c.forced, c.renderToTexture, Extensions(c.extensions));
        EXPECT_EQ(got.hasMultiSample, c.multiSample);
        EXPECT_EQ(got.hasFramebufferBlit, c.blit);
    }
}

TEST(CapsGLES, SampledFormatsFollowLevelAndExtensions)
{
    const struct
    {
        const char* what;
        int level;
        bool forced, amd;
        std::set<std::string> extensions;
        // A format in neither list is not checked for that row, so the lists need not be complete.
        std::set<int> on, off;
    } cases[] = {
        { "ES 3.2 bare", 4, false, false, {}, { 1, 3, 4, 7, 13, 14, 15, 17, 18, 20, 21, 22, 34, 41, 47 }, { 2, 5, 6, 8, 9, 10, 24, 26, 30, 35, 48 } },
        { "ES 3.2 with ASTC and S3TC", 4, false, false, { "GL_KHR_texture_compression_astc_ldr", "GL_EXT_texture_compression_s3tc" },
            { 10, 11, 12, 48, 59 }, {} },
        { "AMD has no ETC2", 4, false, true, {}, {}, { 34, 41, 47 } },
        { "ES2 bare", 1, false, false, {}, { 1, 3 }, { 15, 17, 18, 20, 22, 34 } },
        { "ES2 with float and RG", 1, false, false, { "GL_OES_texture_float", "GL_EXT_texture_rg" }, { 18, 19, 20 }, { 15, 17 } },
        { "ES2 forced", 1, true, false, { "GL_OES_texture_float", "GL_EXT_texture_rg", "GL_OES_compressed_ETC1_RGB8_texture" }, {}, { 18, 20, 34 } },
        { "desktop", 12, false, false, {}, { 8, 9, 10, 24, 26, 41 }, { 30, 35 } },
    };
    for (const auto& c : cases)
    {
        // Starting from true means a false entry was cleared by a rule. A true entry may have been
        // set or merely left alone.
        bool supports[kSampledTextureFormatCount];
        for (bool& s : supports)
            s = true;
        const GLExtensionTest has = Extensions(c.extensions);
        // The swizzle mode is worked out from the same level, flag and extensions, so each row
        // describes one consistent context.
        FillSampledTextureFormats(c.level, c.forced, TextureSwizzleModeForContext(c.level, c.forced, "", has), c.amd, has, supports);
        for (int f : c.on)
            EXPECT_TRUE(supports[f]) << c.what << ": " << f;
        for (int f : c.off)
            EXPECT_FALSE(supports[f]) << c.what << ": " << f;
        // Formats no rule decides keep what the record held.
        for (int f : { 0, 23, 28, 60, 63 })
            EXPECT_TRUE(supports[f]) << c.what << ": " << f;
    }
}

TEST(CapsGLES, RenderTextureFormatsFollowLevelExtensionsAndTests)
{
    const struct
    {
        const char* what;
        int level;
        bool forced, shadowSamplers;
        std::set<std::string> extensions;
        // Format 25 also hangs on the test of format 19: it is expected in the first row, but
        // missing along with 19 in the row where 19 fails.
        std::set<int> failing; // formats whose test framebuffer is incomplete
        // The full list, unlike the lists for sampled formats: a decided format that is not named
        // here must come out false.
        std::set<int> expected;
    } cases[] = {
        { "ES 3 renders what its tests pass", 2, false, false, {}, { 11, 12, 14 },
            { 0, 1, 2, 4, 5, 6, 8, 13, 15, 16, 17, 18, 19, 22, 24, 25 } },
        { "ES 3 with norm16 and shadow samplers", 4, false, true, { "GL_EXT_texture_norm16", "GL_EXT_shadow_samplers" }, {},
            { 0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25 } },
        { "ES 3 whose integer red test fails", 2, false, false, {}, { 19 },
            { 0, 1, 2, 4, 5, 6, 8, 11, 12, 13, 14, 15, 16, 17, 18, 22, 24 } },
        { "forced ES 2", 1, true, false, { "GL_EXT_color_buffer_float", "GL_EXT_texture_rg", "GL_OES_depth_texture" }, {},
            { 0, 1, 4, 5, 6 } },
        { "ES 2 with extensions", 1, false, false,
            { "GL_EXT_color_buffer_half_float", "GL_EXT_texture_rg", "GL_EXT_packed_float", "GL_EXT_texture_type_2_10_10_10_REV" }, {},
            { 0, 2, 4, 5, 6, 8, 13, 15, 16, 22, 25 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool supports[kRenderTextureFormatRuleCount];
        // Entries the rules leave alone keep what they held.
        std::fill(std::begin(supports), std::end(supports), true);
        std::set<int> tested;
        // The callback takes the place of the framebuffer test. It notes each format it is asked
        // about and fails those the row names.
        FillRenderTextureFormats(c.level, c.forced, c.shadowSamplers, Extensions(c.extensions),
            [&](int format) {
                tested.insert(format);
                return c.failing.count(format) == 0;
            },
            supports);
        for (int f = 0; f < kRenderTextureFormatRuleCount; ++f)
        {
            // These four entries are not decided by the rules and must still hold the true they
            // were filled with.
            const bool undecided = f == 7 || f == 9 || f == 20 || f == 21;
            EXPECT_EQ(supports[f], undecided || c.expected.count(f) != 0) << f;
        }
        EXPECT_EQ(tested.count(21), 0u) << "format 21 has no format of its own";
    }

    bool randomWrite[kRenderTextureFormatRuleCount];
    // The array was not initialised, so the call has to write all entries, the false ones
    // included.
    FillRandomWriteRenderTextureFormats(3, true, randomWrite);
    std::set<int> writable;
    for (int f = 0; f < kRenderTextureFormatRuleCount; ++f)
        if (randomWrite[f])
            writable.insert(f);
    EXPECT_EQ(writable, (std::set<int>{ 0, 2, 11, 14, 17, 19 }));
    // The array still holds true values from the call before, so a count of 0 shows that they were
    // cleared, even at the highest level used here.
    FillRandomWriteRenderTextureFormats(12, false, randomWrite);
    EXPECT_EQ(std::count(std::begin(randomWrite), std::end(randomWrite), true), 0);
    // Code 21 answers -1, which fits the check above that no test framebuffer is asked for it.
    // Code 26 answers 0 instead.
    EXPECT_EQ(GLEnumTablesGLES::FormatOfRenderTexture(21), -1);
    EXPECT_EQ(GLEnumTablesGLES::FormatOfRenderTexture(2), 23);
    EXPECT_EQ(GLEnumTablesGLES::FormatOfRenderTexture(26), 0);
}

TEST(CapsGLES, TheDeferredGBufferNeedsFourTargetsInItsFormats)
{
    bool all[kRenderTextureFormatRuleCount];
    std::fill(std::begin(all), std::end(all), true);
    bool noTenBit[kRenderTextureFormatRuleCount];
    std::fill(std::begin(noTenBit), std::end(noTenBit), true);
    // Clears one format. The row that uses this array has level 3 and 8 attachments, so nothing
    // but the format can make it fail.
    noTenBit[8] = false;
    // The passing rows include exactly four attachments at level 2, and the rows with 3
    // attachments or level 1 fail with all formats present.
    const struct
    {
        const char* what;
        int level, attachments;
        const bool* supports;
        bool expected;
    } cases[] = {
        { "ES 3 with four targets", 2, 4, all, true },
        { "desktop with eight", 12, 8, all, true },
        { "ES 3 with three targets", 2, 3, all, false },
        { "ES 2", 1, 4, all, false },
        { "without the ten-bit format", 3, 8, noTenBit, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(HoldsDeferredGBuffer(c.level, c.attachments, c.supports), c.expected) << c.what;
}

TEST(CapsGLES, ProgramTypesFollowTheLevel)
{
    // The order of the types counts, since whole vectors are compared. Higher levels keep the
    // types of the lower ones of the same family and add to the end: level 3 has 4, 3 and level 4
    // has 4, 3, 2.
    const struct
    {
        int level;
        std::vector<int> types;
    } cases[] = { { 1, { 5 } }, { 2, { 4 } }, { 3, { 4, 3 } }, { 4, { 4, 3, 2 } }, { 5, { 6 } }, { 8, { 6, 7 } },
        { 12, { 6, 7, 8 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        GraphicsCapsGLES caps;
        caps.level = c.level;
        GraphicsCaps shared;
        FillGraphicsCapsFromGLES(caps, shared);
        // Only the first supportedProgramTypeCount entries of the array are meaningful, so only
        // those are compared.
        EXPECT_EQ(std::vector<int>(shared.supportedProgramTypes, shared.supportedProgramTypes + shared.supportedProgramTypeCount),
            c.types);
        EXPECT_EQ(shared.isOpenGLES, c.level <= 4);
        // Desktop levels, from 5 up, report an ES level of 0 and not their own number.
        EXPECT_EQ(shared.glesLevel, c.level <= 4 ? c.level : 0);
    }
}

// Builds the same tables object twice with opposite capabilities, so the second half also shows
// that Build replaces what the first run left behind.
TEST(GLEnumTables, DeviceDependentPartsFollowTheCapabilities)
{
    GraphicsCapsGLES caps;
    caps.level = kGLLevelES30;
    caps.majorVersion = 3;
    caps.has3DTextures = false;
    caps.hasSRGBReadWrite = false;
    caps.hasTextureStorage = true;
    GLEnumTablesGLES tables;
    tables.Build(caps);
    // Without 3D textures the lookup fails in both directions: the target is the invalid enum and
    // the dimension is -1.
    EXPECT_EQ(tables.TextureTarget(3), kInvalidGLEnum);
    EXPECT_EQ(tables.TextureDimension(GL_TEXTURE_3D), -1);
    EXPECT_EQ(tables.TextureDimension(GL_TEXTURE_CUBE_MAP), 4);
    EXPECT_EQ(tables.TextureTarget(8), kInvalidGLEnum);
    // Without sRGB support the sRGB entries are their linear twins.
    EXPECT_EQ(tables.FormatDesc(4).internalFormat, GLenum(GL_RGBA8));
    EXPECT_EQ(tables.FormatOfTexture(63, true), 12) << "R8 has no sRGB twin";
    EXPECT_EQ(tables.FormatOfTexture(4, true), 4);
    // Immutable storage for every format but the alpha-only one.
    EXPECT_TRUE(tables.FormatDesc(3).flags & kGLFormatImmutable);
    EXPECT_FALSE(tables.FormatDesc(13).flags & kGLFormatImmutable);

    caps.level = kGLLevelES20;
    caps.majorVersion = 2;
    caps.hasSRGBReadWrite = true;
    caps.hasTextureStorage = false;
    tables.Build(caps);
    // ES 2 gets half floats from an extension whose enum value differs from the core
    // GL_HALF_FLOAT, so textures and vertex components must both switch to it.
    EXPECT_EQ(tables.FormatDesc(21).type, GLenum(GL_HALF_FLOAT_OES));
    EXPECT_EQ(tables.VertexComponentType(1), GLenum(GL_HALF_FLOAT_OES));
    // The same entry was GL_RGBA8 after the first Build. Only the capabilities have changed.
    EXPECT_EQ(tables.FormatDesc(4).internalFormat, GLenum(GL_SRGB8_ALPHA8));
    EXPECT_FALSE(tables.FormatDesc(3).flags & kGLFormatImmutable);
    // ES 2 has no separate read and draw framebuffer targets, so this code falls back to the
    // common one.
    EXPECT_EQ(tables.FramebufferTarget(1), GLenum(GL_FRAMEBUFFER));
    // Codes outside the fixed tables answer their neutral value.
    EXPECT_EQ(GLEnumTablesGLES::CompareFunction(99), GLenum(GL_ALWAYS));
    EXPECT_EQ(GLEnumTablesGLES::Topology(2), GLenum(GL_TRIANGLES));
}
