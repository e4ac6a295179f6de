/*
 * Tests decision code on plain values, with no GL device: how a render target is attached to a
 * framebuffer, how framebuffer setups compare as cache keys, how GL contexts are tracked, and how
 * clip distance numbers are read from shader text. Results are compared field by field, and the
 * tests do not depend on one another. The context table test carries state from step to step: a
 * surface released while one context is current has to show up as pending in the other.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <set>

#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

TEST(ChooseTextureAttachment, EachKindOfTargetGetsItsCall)
{
    // Three feature sets drive the table: the defaults, the four extensions switched on, and the
    // defaults without mip rendering. The defaults leave mip rendering on, since the first row
    // keeps level 3 while the noMips row drops to level 0 and asks for a warning.
    AttachFeaturesGLES none;
    AttachFeaturesGLES all;
    all.hasMultisampledRenderToTexture = all.hasLayeredAttach = all.hasMultiview = all.hasMultiviewMultisampledRenderToTexture = true;
    AttachFeaturesGLES noMips;
    noMips.hasMipRendering = false;
    // Face numbers are clamped to the six cube faces: 7 ends at the negative Z face and -3 at the
    // positive X face. A slice of -1 asks for the whole array; where layered attachment is absent
    // it falls back to layer 0.
    const struct Case
    {
        const char* what;
        AttachFeaturesGLES features;
        int dimension, samples, layers;
        bool multiview;
        uint32_t mip;
        int face, slice;
        bool stencil;
        AttachCallGLES call;
        GLenum textureTarget;
        GLint level, layer;
        GLsizei views;
        bool warning, alsoDepthStencil;
    } cases[] = {
        { "2D", none, 2, 1, 1, false, 3, -1, -1, false, AttachCallGLES::kTexture2D, GL_TEXTURE_2D, 3, 0, 0, false, false },
        { "2D, no mip rendering", noMips, 2, 1, 1, false, 3, -1, -1, false, AttachCallGLES::kTexture2D, GL_TEXTURE_2D, 0, 0, 0, true, false },
        { "multisampled, resolved by the context", all, 2, 4, 1, false, 0, -1, -1, false, AttachCallGLES::kTexture2DMultisample, GL_TEXTURE_2D, 0, 0, 0, false, false },
        { "multisampled without it", none, 2, 4, 1, false, 0, -1, -1, false, AttachCallGLES::kTexture2D, GL_TEXTURE_2D, 0, 0, 0, false, false },
        { "cube face 2", all, 4, 1, 1, false, 0, 2, 0, false, AttachCallGLES::kTexture2D, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, 0, 0, false, false },
        { "cube face 7", none, 4, 1, 1, false, 0, 7, -1, false, AttachCallGLES::kTexture2D, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 0, 0, false, false },
        { "cube face -3", none, 4, 1, 1, false, 0, -3, -1, false, AttachCallGLES::kTexture2D, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 0, 0, false, false },
        { "whole cube", all, 4, 1, 1, false, 0, 0, -1, false, AttachCallGLES::kLayered, GL_TEXTURE_2D, 0, 0, 0, false, false },
        { "array slice", all, 5, 1, 4, false, 1, -1, 2, false, AttachCallGLES::kLayer, GL_TEXTURE_2D, 1, 2, 0, false, false },
        { "whole array", all, 5, 1, 4, false, 0, -1, -1, false, AttachCallGLES::kLayered, GL_TEXTURE_2D, 0, 0, 0, false, false },
        { "whole array, no layered entry", none, 3, 1, 4, false, 0, -1, -1, false, AttachCallGLES::kLayer, GL_TEXTURE_2D, 0, 0, 0, false, false },
        { "multiview", all, 5, 1, 2, true, 0, -1, -1, false, AttachCallGLES::kMultiview, GL_TEXTURE_2D, 0, 0, 2, false, false },
        { "multiview, multisampled", all, 5, 4, 2, true, 0, -1, -1, false, AttachCallGLES::kMultiviewMultisample, GL_TEXTURE_2D, 0, 0, 2, false, false },
        { "multiview stencil", all, 5, 1, 2, true, 0, -1, -1, true, AttachCallGLES::kMultiview, GL_TEXTURE_2D, 0, 0, 2, false, true },
        { "multiview flag without the extension", none, 5, 1, 2, true, 0, -1, -1, false, AttachCallGLES::kLayer, GL_TEXTURE_2D, 0, 0, 0, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureAttachmentGLES a =
            ChooseTextureAttachment(c.features, c.dimension, c.samples, c.layers, c.multiview, c.mip, c.face, c.slice, c.stencil);
        EXPECT_EQ(a.call, c.call);
        // The texture target is compared for the two 2D calls alone; in the other rows
        // GL_TEXTURE_2D merely fills the column.
        if (c.call == AttachCallGLES::kTexture2D || c.call == AttachCallGLES::kTexture2DMultisample)
        {
            EXPECT_EQ(a.textureTarget, c.textureTarget);
        }
        EXPECT_EQ(a.level, c.level);
        EXPECT_EQ(a.layer, c.layer);
        EXPECT_EQ(a.views, c.views);
        EXPECT_EQ(a.mipWarning, c.warning);
        EXPECT_EQ(a.alsoDepthStencil, c.alsoDepthStencil);
    }
}

TEST(FramebufferSetupGLES, EqualSurfacesShareOneKeyAndEachFieldTellsApart)
{
    FramebufferSetupGLES base;
    base.colorCount = 2;
    base.colorTexture[0] = 5;
    base.colorRenderbuffer[1] = 9;
    base.hasDepth = true;
    base.depthRenderbuffer = 11;
    std::set<FramebufferSetupGLES> keys{ base };
    FramebufferSetupGLES same = base;
    // A set treats two keys as equal when neither orders before the other, so a refused insert
    // shows that operator< finds no difference.
    EXPECT_FALSE(keys.insert(same).second);
    // Depth fields of a setup without depth are not part of it.
    FramebufferSetupGLES noDepthA = base, noDepthB = base;
    noDepthA.hasDepth = noDepthB.hasDepth = false;
    noDepthB.depthRenderbuffer = 12;
    EXPECT_FALSE(noDepthA < noDepthB || noDepthB < noDepthA);

    const std::function<void(FramebufferSetupGLES&)> changes[] = {
        [](FramebufferSetupGLES& s) { s.colorCount = 1; },
        [](FramebufferSetupGLES& s) { s.colorTexture[0] = 6; },
        [](FramebufferSetupGLES& s) { s.colorRenderbuffer[1] = 10; },
        [](FramebufferSetupGLES& s) { s.hasDepth = false; },
        [](FramebufferSetupGLES& s) { s.depthRenderbuffer = 13; },
        [](FramebufferSetupGLES& s) { s.depthTexture = 3; },
        [](FramebufferSetupGLES& s) { s.stencilRenderbuffer = 4; },
        [](FramebufferSetupGLES& s) { s.mipLevel = 1; },
        [](FramebufferSetupGLES& s) { s.cubeFace = 2; },
        [](FramebufferSetupGLES& s) { s.depthSlice = 1; },
    };
    // Every change starts from the same base, so an insert that succeeds shows that the changed
    // field takes part in the ordering. The changed setups stay in the set and so have to differ
    // from one another as well.
    for (size_t i = 0; i < std::size(changes); ++i)
    {
        FramebufferSetupGLES changed = base;
        changes[i](changed);
        EXPECT_TRUE(keys.insert(changed).second) << i;
    }

    EXPECT_TRUE(base.UsesTexture(5));
    // Name 0 means no texture in GL, so asking for it has to answer false even though unused slots
    // may hold it.
    EXPECT_FALSE(base.UsesTexture(0));
    EXPECT_TRUE(base.UsesRenderbuffer(9));
    EXPECT_TRUE(base.UsesRenderbuffer(11));
    EXPECT_FALSE(noDepthA.UsesRenderbuffer(11)) << "a depth name left over in a setup without depth";
}

TEST(ContextTableGLES, TheFirstContextIsMainAndReleasesWaitForTheirContext)
{
    ContextTableGLES table;
    EXPECT_EQ(table.Current(), nullptr);
    ContextRecordGLES& first = table.MakeContextCurrent(100);
    ContextRecordGLES& second = table.MakeContextCurrent(200);
    EXPECT_EQ(table.Main(), &first);
    EXPECT_EQ(table.Current(), &second);
    // The main context handle is an alias for the first context made current, not a third one,
    // which the count of 2 below confirms.
    EXPECT_EQ(&table.MakeContextCurrent(ContextTableGLES::kMainContextHandle), &first);
    EXPECT_EQ(&table.MakeContextCurrent(200), &second);
    EXPECT_EQ(table.Count(), 2u);

    // Released while the second is current: only the first is told.
    table.ForgetSurfaceInOtherContexts(7, 8, 0);
    EXPECT_TRUE(second.pendingTextures.empty());
    EXPECT_EQ(first.pendingTextures, std::vector<int32_t>{ 7 });
    EXPECT_EQ(first.pendingRenderbuffers, std::vector<GLuint>{ 8 });
}

TEST(ClipDistanceMaskOf, NumbersAfterTheTokenAreCombined)
{
    EXPECT_EQ(ClipDistanceMaskOf("out float HLSLcc_ClipDistances_3;"), 3u);
    // The numbers 1 and 2 found after two tokens give the mask 3; a token without a number adds
    // nothing.
    EXPECT_EQ(ClipDistanceMaskOf("HLSLcc_ClipDistances_1 x HLSLcc_ClipDistances_2"), 3u);
    EXPECT_EQ(ClipDistanceMaskOf("HLSLcc_ClipDistances_"), 0u);
    EXPECT_EQ(ClipDistanceMaskOf("gl_Position = p;"), 0u);
}
