/*
 * Runs the GL wrapper and device creation against a real ES context: capabilities are compared
 * with what the context answers, and cached bindings, error reports, framebuffer checks and the
 * device factory are exercised through the fixture's device. Some tests swap entries of the
 * wrapper's function table (api.gl) for counting or faked functions, which shows what gets through
 * the cache. The counters are file-wide, so a test sets them before the step it measures. Swapped
 * entries are put back at the end of the test, so that the device is torn down with the real ones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Replacement functions that count and do not forward, so the context itself keeps its old
// bindings while the wrapper believes the new ones are in place.
int gCalls = 0;
void CountUseProgram(GLuint) { ++gCalls; }
void CountEnable(GLenum) { ++gCalls; }
void CountBindTexture(GLenum, GLuint) { ++gCalls; }
void CountBindBuffer(GLenum, GLuint) { ++gCalls; }
void CountBindBufferBase(GLenum, GLuint, GLuint) { ++gCalls; }

int gPendingErrors = 0;
// Answers one GL_INVALID_ENUM per pending error and then GL_NO_ERROR. The count goes on falling
// below zero after the last error, which is why the test sets it again before the next check.
GLenum FakeGetError() { return gPendingErrors-- > 0 ? GLenum(GL_INVALID_ENUM) : GLenum(GL_NO_ERROR); }
} // namespace

using GLWrapperTest = GLESDeviceTest;

TEST_F(GLWrapperTest, CreationLogLineNamesVersionLevelAndContext)
{
    // The first device is destroyed before console capture starts, so the captured log belongs to
    // the creation of the second.
    device.reset();
    ConsoleCapture console;
    device.reset(new GfxDeviceGLES());
    ASSERT_TRUE(device->Init(kGLLevelES31AEP));
    const GraphicsCapsGLES& caps = device->Api().Caps();
    const std::string expected = "OPENGL LOG: Creating OpenGL ES " + std::to_string(caps.majorVersion) + "." +
        std::to_string(caps.minorVersion) + " graphics device ; Context level  <OpenGL ES 3.1 AEP> ; Context handle " +
        std::to_string(device->Api().GetCurrentContextHandle()) + "\n";
    EXPECT_NE(console.Get().find(expected), std::string::npos) << console.Get();
    EXPECT_GE(caps.majorVersion * 10 + caps.minorVersion, 31) << "compute needs ES 3.1";
    EXPECT_TRUE(caps.hasComputeShaders);
    // Identity and level rules from the context's own answers.
    EXPECT_EQ(caps.level, kGLLevelES31AEP);
    EXPECT_EQ(caps.shaderCapsLevel, 50);
    EXPECT_EQ(caps.glesVersionNumber, caps.majorVersion);
    EXPECT_EQ(caps.fullVersionString, caps.versionString);
    EXPECT_EQ(caps.fullVersionString.rfind("OpenGL ES ", 0), 0u) << caps.fullVersionString;
    EXPECT_FALSE(caps.rendererString.empty());
    EXPECT_TRUE(caps.supportsTextureFormat[41]) << "ETC2 is core in ES 3";
    EXPECT_TRUE(GetGraphicsCaps().usesOpenGLClipSpace);
    EXPECT_GE(GetGraphicsCaps().maxRenderBufferSize, 2048);
}

TEST_F(GLWrapperTest, SharedCapsComeFromTheContext)
{
    const GraphicsCaps& shared = GetGraphicsCaps();
    const GraphicsCapsGLES& caps = device->Api().Caps();
    EXPECT_EQ(shared.glLevel, kGLLevelES31AEP);
    EXPECT_TRUE(shared.isOpenGLES);
    EXPECT_FALSE(shared.isDesktopGL || shared.isES2);
    EXPECT_EQ(shared.deviceName, caps.rendererString);
    EXPECT_EQ(shared.shaderLevel, 50);
    EXPECT_EQ(shared.defaultVertexChannelMask, 134u);
    // The shared values are checked against a fresh query of the context, not against fixed
    // numbers, because texture limits differ between drivers.
    EXPECT_EQ(shared.maxTextureSize, GLint(device->Api().GetInteger(GL_MAX_TEXTURE_SIZE)));
    EXPECT_EQ(shared.maxCubeMapSize, GLint(device->Api().GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE)));
    EXPECT_GE(shared.maxMRTs, 4) << "ES 3 guarantees four colour attachments";
    EXPECT_LE(shared.maxMRTs, 8);
    EXPECT_EQ(shared.copyTextureSupport, caps.hasCopyImage ? 31 : 0);
    EXPECT_TRUE(shared.hasComputeShaders);
    EXPECT_GT(shared.maxRandomWriteTargets, 0);
    EXPECT_LE(shared.maxRandomWriteTargets, caps.maxStorageBufferBindings);
    EXPECT_TRUE(shared.has3DTexture && shared.has2DArrayTexture);
    EXPECT_FALSE(shared.supportsTextureFormat[2]) << "the rules decide every format the context is asked about";
    // An ES 3.1 context with the extension pack runs the three ES program types.
    ASSERT_EQ(shared.supportedProgramTypeCount, 3);
    EXPECT_EQ(shared.supportedProgramTypes[0], 4);
    EXPECT_EQ(shared.supportedProgramTypes[1], 3);
    EXPECT_EQ(shared.supportedProgramTypes[2], 2);
}

TEST_F(GLWrapperTest, InitFailsWithoutACurrentContext)
{
    // Releases the context that the fixture made current; Init then has no context to ask and has
    // to answer false.
    GfxHostMakeCurrent(nullptr, nullptr);
    GLWrapperGLES api;
    EXPECT_FALSE(api.Init(kGLLevelES30));
}

TEST_F(GLWrapperTest, RepeatedBindsMakeOneCallWhileTheCacheIsValid)
{
    GLWrapperGLES& api = device->Api();
    GLuint texture = 0, buffer = 0;
    glGenTextures(1, &texture);
    glGenBuffers(1, &buffer);
    GLuint program = glCreateProgram();
    api.gl.glUseProgram = &CountUseProgram;
    api.gl.glEnable = &CountEnable;
    api.gl.glBindTexture = &CountBindTexture;
    api.gl.glBindBuffer = &CountBindBuffer;
    api.gl.glBindBufferBase = &CountBindBufferBase;
    struct Case
    {
        const char* what;
        std::function<void()> bind;
    } cases[] = {
        { "program", [&] { api.BindProgram(program); } },
        { "capability", [&] { api.EnableCapability(kGLCapBlend); } },
        { "texture", [&] { api.BindTextureOnUnit(3, texture, GL_TEXTURE_2D); } },
        { "buffer", [&] { api.BindBuffer(buffer, kGLBufferArray); } },
        { "uniform buffer", [&] { api.BindUniformBuffer(2, buffer); } },
        { "element buffer", [&] { api.BindElementArrayBuffer(buffer); } },
    };
    for (const Case& c : cases)
    {
        // Two identical binds must reach GL once: the first misses the cache and the second hits
        // it. The element buffer gets a call of its own although the same buffer is already bound
        // as array buffer, so the cache is kept per target.
        gCalls = 0;
        c.bind();
        c.bind();
        EXPECT_EQ(gCalls, 1) << c.what;
    }
    // Another target on the same unit with the same name is still the same binding.
    gCalls = 0;
    // Unit 3 is still the active one from the texture case above. The cache compares the texture
    // name and not the target, so asking for the cube target with the same name makes no call.
    api.BindTextureOnActiveUnit(texture, GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(gCalls, 0);
    api.gl.glUseProgram = &::glUseProgram;
    api.gl.glEnable = &::glEnable;
    api.gl.glBindTexture = &::glBindTexture;
    api.gl.glBindBuffer = &::glBindBuffer;
    api.gl.glBindBufferBase = &::glBindBufferBase;
    glDeleteProgram(program);
}

// A texture bound again on its unit while another unit is active: the upload
// that follows the bind must reach it, not the other unit's texture. (A font's
// glyphs, uploaded while a two-texture shader had left its second unit
// active, went into that unit's texture, and the text drew nothing.)
TEST_F(GLWrapperTest, BindingATextureCachedOnItsUnitMakesThatUnitActive)
{
    GLWrapperGLES& api = device->Api();
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    api.BindTextureOnUnit(0, textures[0], GL_TEXTURE_2D);
    api.BindTextureOnUnit(1, textures[1], GL_TEXTURE_2D);
    // Unit 1 is active now and unit 0 still holds textures[0], so the bind itself is redundant.
    // The switch back to unit 0 is not: without it the GL queries below would see textures[1] on
    // unit 1.
    api.BindTextureOnUnit(0, textures[0], GL_TEXTURE_2D);
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(GLuint(bound), textures[0]);
    glDeleteTextures(2, textures);
}

TEST_F(GLWrapperTest, ErrorReportsStopAfterTheEleventh)
{
    GLWrapperGLES& api = device->Api();
    api.gl.glGetError = &FakeGetError;
    ConsoleCapture console;
    // Of 13 pending errors 11 are printed, followed by one notice that reporting stops. The bound
    // keeps a context that goes on returning errors from filling the log.
    gPendingErrors = 13;
    EXPECT_FALSE(api.CheckGLErrors("OPENGL NATIVE PLUG-IN ERROR", "file.cpp", 7));
    EXPECT_EQ(console.Count("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"), 11u);
    EXPECT_EQ(console.Count("GLES: error count exceeds 10, stop reporting errors\n"), 1u);
    gPendingErrors = 0;
    EXPECT_TRUE(api.CheckGLErrors(nullptr, "file.cpp", 8));
    api.gl.glGetError = &::glGetError;
}

// Incomplete framebuffers are described with their status and attachments;
// the draw binding is the same afterwards either way.
TEST_F(GLWrapperTest, FramebufferChecksDescribeIncompleteOnes)
{
    GLWrapperGLES& api = device->Api();
    const GLObjectBinding before = api.GetFramebufferBinding(0);
    GLuint texture = 0;
    glGenTextures(1, &texture); // no storage: an incomplete attachment
    GLObjectBinding empty = api.GenFramebuffer(), unready = api.GenFramebuffer();
    api.BindFramebuffer(0, unready);
    // Raw GL calls attach the texture here; the wrapper supplies the framebuffer binding they act
    // on. The former binding is put back before the cases run, as they compare against it.
    glBindTexture(GL_TEXTURE_2D, texture);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    api.BindFramebuffer(0, before);
    struct Case
    {
        GLObjectBinding framebuffer;
        bool complete;
        std::string report;
    } cases[] = {
        { before, true, "untouched" },
        { empty, false, "Framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT\nDetailed description:\n" },
        { unready, false,
            "Framebuffer fail: INCOMPLETE_ATTACHMENT\nDetailed description:\nGL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:" +
                std::to_string(texture) + "\n" },
    };
    for (const Case& c : cases)
    {
        // The preset text shows that a complete framebuffer leaves the report as it was.
        std::string report = "untouched";
        EXPECT_EQ(api.CheckFramebuffer(c.framebuffer, &report), c.complete) << c.report;
        EXPECT_EQ(report, c.report);
        EXPECT_TRUE(api.GetFramebufferBinding(0) == before);
        GLint bound = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), before.name);
    }
    EXPECT_FALSE(api.CheckFramebuffer(empty, nullptr));
    EXPECT_STREQ(GLWrapperGLES::FramebufferStatusName(0x1234), "unknown error");
    api.DeleteFramebuffer(empty, before);
    api.DeleteFramebuffer(unready, before);
    glDeleteTextures(1, &texture);
}

TEST_F(GLWrapperTest, ExtensionQueriesMatchWholeNames)
{
    GLWrapperGLES& api = device->Api();
    const std::string all = api.GetExtensionsString();
    ASSERT_FALSE(all.empty());
    // The extension string starts with a space and separates names with one, so the first name
    // runs from index 1 to the next space. With " GL_A GL_B" the space is found at 5 and the
    // length is 4.
    const std::string first = all.substr(1, all.find(' ', 1) - 1);
    EXPECT_TRUE(api.QueryExtension(first.c_str()));
    // A name cut short by one character is still a substring of the list, so a plain text search
    // would wrongly accept it.
    EXPECT_FALSE(api.QueryExtension(first.substr(0, first.size() - 1).c_str()));
    EXPECT_FALSE(api.QueryExtension("GL_"));
}

TEST(GLContextLevelNames, EveryLevelHasItsName)
{
    EXPECT_EQ(GLWrapperGLES::GetContextLevelName(0), " <OpenGL>");
    EXPECT_EQ(GLWrapperGLES::GetContextLevelName(1), " <OpenGL ES 2.0>");
    EXPECT_EQ(GLWrapperGLES::GetContextLevelName(4), " <OpenGL ES 3.1 AEP>");
    EXPECT_EQ(GLWrapperGLES::GetContextLevelName(12), " <OpenGL 4.5>");
    EXPECT_EQ(GLWrapperGLES::GetContextLevelName(99), " <OpenGL>");
}

TEST(GLLevelForRenderer, RendererAndHostAPIPickTheLevel)
{
    // For the ES 3.x renderer the host API number picks the level: 2 gives ES 2.0, 3 gives ES 3.0,
    // and 0, 5 and 6 give ES 3.1 AEP. The core renderer gets GL 4.5, and renderers that are not
    // OpenGL get no level.
    struct Case
    {
        int renderer, hostAPI, level;
    } cases[] = {
        { kGfxRendererOpenGLES20, 3, kGLLevelES20 },
        { kGfxRendererOpenGLES3x, 2, kGLLevelES20 },
        { kGfxRendererOpenGLES3x, 3, kGLLevelES30 },
        { kGfxRendererOpenGLES3x, 5, kGLLevelES31AEP },
        { kGfxRendererOpenGLES3x, 0, kGLLevelES31AEP },
        { kGfxRendererOpenGLES3x, 6, kGLLevelES31AEP },
        { kGfxRendererOpenGLCore, 3, kGLLevelGL45 },
        { kGfxRendererMetal, 3, kGLLevelNone },
        { kGfxRendererNull, 3, kGLLevelNone },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLLevelForRenderer(c.renderer, c.hostAPI), c.level) << c.renderer << " " << c.hostAPI;
}

TEST_F(GLWrapperTest, NoLevelIsRefused)
{
    GfxDeviceGLES refused;
    EXPECT_FALSE(refused.Init(kGLLevelNone));
}

TEST_F(GLWrapperTest, DeviceCreationMakesTheDeviceOnceRegistered)
{
    RegisterGfxDeviceGLES();
    std::unique_ptr<GfxDevice> made(CreateRealGfxDevice(kGfxRendererOpenGLES3x, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(static_cast<GfxDeviceGLES*>(made.get())->GetContextLevel(), kGLLevelES31AEP);
    made.reset();
    // The factory registry is global, so both entries are removed again to leave nothing behind
    // for later tests.
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES20, nullptr);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
    // Without a context the factory answers null instead of a half-made device.
    RegisterGfxDeviceGLES();
    // The fixture's device goes first, while its context is still current, as its GL objects can
    // be released only there.
    device.reset();
    GfxHostMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererOpenGLES3x, 0), nullptr);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES20, nullptr);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
}

TEST_F(GLWrapperTest, RenderTextureFormatsAreTestedOnTheContext)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The software rasteriser renders to 8-bit, half and float colour, and
    // refuses nothing the rules leave to a test here.
    for (int format : { 0, 2, 4, 11, 16, 17, 22 })
        EXPECT_TRUE(caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_TRUE(caps.supportsRandomWriteOnRenderTextureFormat[0]);
    EXPECT_FALSE(caps.supportsRandomWriteOnRenderTextureFormat[4]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Render formats are probed with framebuffers of their own while the device starts; afterwards
    // the wrapper has to report the fixture's framebuffer as bound.
    EXPECT_EQ(device->Api().GetFramebufferBinding(0).name, GLuint(s_MainFramebuffer)) << "the test framebuffers leave the binding alone";
}
