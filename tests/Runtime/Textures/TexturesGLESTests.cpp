// Textures on the OpenGL ES device (Mesa's software rasteriser).

#include <gtest/gtest.h>

#include <GLES3/gl32.h>
#include <astcenc.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Textures/Decompression/TextureDecompression.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
void RegisterClasses()
{
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
}

GLuint Compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Draws texel (x, y) of level 0 of a texture into pixel (x, y) of the bound framebuffer.
GLuint TexelCopyProgram()
{
    // Vertex ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3): for id 1, (1 << 2) - 1 is 3. That
    // single triangle covers the whole viewport without any vertex buffer.
    const char* vs = "#version 300 es\nvoid main(){ vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);"
                     " gl_Position = vec4(p, 0.0, 1.0); }\n";
    // Fragment coordinates lie at pixel centres, so 5.5 truncates to texel 5. texelFetch neither
    // filters nor wraps, so the stored value arrives unblended.
    const char* fs = "#version 300 es\nprecision highp float; uniform highp sampler2D t; out vec4 c;"
                     " void main(){ c = texelFetch(t, ivec2(gl_FragCoord.xy), 0); }\n";
    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(program);
    return program;
}

// Compares whole names from the indexed extension list, so an extension whose name merely begins
// with the one asked for does not match.
bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))), name) == 0)
            return true;
    return false;
}
} // namespace

class TexturesGLESTest : public GLESDeviceTest
{
protected:
    // The base class goes first because it creates the device that is installed here.
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        StartObjectModel(nullptr, &RegisterClasses);
        SetGfxDevice(device.get());
    }
    // Objects are destroyed while the device is installed and the base class has not yet torn down
    // its context, because deleting their textures needs both.
    void TearDown() override
    {
        for (Object* o : made)
            Object::DestroySingle(o);
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }

    // Mesa's own decoding of a compressed 64x64 level, read back as RGBA bytes.
    std::vector<uint8_t> DecodeOnDevice(GLenum internalFormat, const std::vector<uint8_t>& blocks)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mip levels. With only level 0 present the texture
        // would be incomplete, and sampling it would not return its texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, kSize, kSize, 0, GLsizei(blocks.size()), blocks.data());
        // Checked right after the upload, so a format or block size the driver rejects shows up
        // here and not as wrong pixels later.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> pixels = SampleOnDevice(texture);
        glDeleteTextures(1, &texture);
        return pixels;
    }

    // Level 0 of a texture as shaders sample it (kSize x kSize texels), as RGBA bytes.
    std::vector<uint8_t> SampleOnDevice(GLuint texture)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        GLuint program = TexelCopyProgram();
        glUseProgram(program);
        glBindFramebuffer(GL_FRAMEBUFFER, s_MainFramebuffer);
        glViewport(0, 0, kSize, kSize);
        // Earlier rendering may have left any of these on, and each could change or drop pixels,
        // so that the readback would no longer equal the texels.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        // The vertex positions come from the vertex id alone, so an empty vertex array is bound to
        // keep leftover attribute state out of the draw.
        GLuint vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<uint8_t> pixels = ReadMain();
        glDeleteVertexArrays(1, &vao);
        // The program is still current, so GL only marks it for deletion until another one takes
        // its place.
        glDeleteProgram(program);
        return pixels;
    }

    std::vector<Object*> made;
};

TEST_F(TexturesGLESTest, FrontEndPictureUploadsAndReadsBackEqual)
{
    Texture2D* t = Texture2D::CreateFromScript(320, 240, 3, false, true, nullptr);
    ASSERT_NE(t, nullptr);
    made.push_back(t);
    std::vector<uint8_t> picture(230400);
    // A fixed seed gives the same bytes on each run, so a failing pixel can be reproduced.
    std::mt19937 random(7);
    for (uint8_t& b : picture)
        b = uint8_t(random());
    for (int frame = 0; frame < 3; ++frame)
    {
        // Flips bits in byte 0, 1 or 2, one channel of the first pixel per frame. Each frame
        // therefore differs from the one before, and a skipped upload would be caught.
        picture[size_t(frame)] ^= 0x5A;
        ASSERT_EQ(t->ScriptLoadRawTextureData(picture.data(), picture.size()), "");
        ASSERT_EQ(t->ScriptApply(false, false), "");
        // The native pointer carries the GL texture name as an integer. It is asked for again
        // after each Apply, so the test does not depend on the name staying the same.
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(t->GetTextureID())));
        ASSERT_NE(name, 0u);
        const std::vector<uint8_t> back = ReadTexture(name, 320, 240);
        // The source has 3 bytes per pixel and the readback 4, hence the two strides. The format
        // stores no alpha, so it must read back as 255.
        for (size_t i = 0; i < size_t(320 * 240); ++i)
            ASSERT_TRUE(std::memcmp(&back[i * 4], &picture[i * 3], 3) == 0 && back[i * 4 + 3] == 255) << "frame " << frame << " pixel " << i;
    }
    EXPECT_EQ(t->ScriptLoadRawTextureData(picture.data(), 230399), "LoadRawTextureData: not enough data provided (will result in overread).");
}

TEST_F(TexturesGLESTest, ByteOrderedFormatsSampleAsRGBA)
{
    // Each format's bytes for the colour R=0x10, G=0x80, B=0xC0, A=0x40.
    const struct
    {
        int format;
        std::vector<uint8_t> texel;
    } kCases[] = {
        { kTexFormatARGB32, { 0x40, 0x10, 0x80, 0xC0 } },
        { kTexFormatRGBA32, { 0x10, 0x80, 0xC0, 0x40 } },
        { kTexFormatBGRA32, { 0xC0, 0x80, 0x10, 0x40 } },
    };
    for (const auto& c : kCases)
    {
        Texture2D* t = Texture2D::CreateFromScript(kSize, kSize, c.format, false, true, nullptr);
        ASSERT_NE(t, nullptr);
        made.push_back(t);
        std::vector<uint8_t> image;
        for (int i = 0; i < kSize * kSize; ++i)
            image.insert(image.end(), c.texel.begin(), c.texel.end());
        ASSERT_EQ(t->ScriptLoadRawTextureData(image.data(), image.size()), "");
        ASSERT_EQ(t->ScriptApply(false, false), "");
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(t->GetTextureID())));
        // Sampling through a shader shows the channel order that rendering sees, including any
        // swizzle set on the texture, which GL applies when sampling.
        const std::vector<uint8_t> sampled = SampleOnDevice(name);
        const std::vector<uint8_t> expected = { 0x10, 0x80, 0xC0, 0x40 };
        // Every texel is the same colour, so checking the first and the last is enough to show
        // that the order holds and the upload reached the end.
        EXPECT_EQ(std::vector<uint8_t>(sampled.begin(), sampled.begin() + 4), expected) << "format " << c.format;
        EXPECT_EQ(std::vector<uint8_t>(sampled.end() - 4, sampled.end()), expected) << "format " << c.format;
    }
}

TEST_F(TexturesGLESTest, ETC2DecodersMatchTheDevice)
{
    struct Case
    {
        int format;
        GLenum glFormat;
        size_t blockBytes;
    } const cases[] = {
        { 45, GL_COMPRESSED_RGB8_ETC2, 8 },
        { 46, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 8 },
        { 47, GL_COMPRESSED_RGBA8_ETC2_EAC, 16 },
    };
    std::mt19937 random(31);
    for (const Case& c : cases)
    {
        // Random blocks exercise every mode: individual, differential, T, H and planar.
        std::vector<uint8_t> blocks(size_t(kSize / 4) * (kSize / 4) * c.blockBytes);
        for (uint8_t& b : blocks)
            b = uint8_t(random());
        std::vector<uint8_t> ours(size_t(kSize) * kSize * 4);
        ASSERT_TRUE(DecompressImage(c.format, kSize, kSize, blocks.data(), blocks.size(), kSize, kSize, ours.data()));
        const std::vector<uint8_t> mesa = DecodeOnDevice(c.glFormat, blocks);
        // ETC2 decoding is defined exactly, so no tolerance is allowed. Counting first yields one
        // failure per format instead of one per byte.
        size_t differences = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            differences += ours[i] != mesa[i];
        EXPECT_EQ(differences, 0u) << "format " << c.format;
    }
}

TEST_F(TexturesGLESTest, ASTCWrapperMatchesTheDevice)
{
    if (!HasExtension("GL_KHR_texture_compression_astc_ldr"))
        GTEST_SKIP() << "the device decodes no ASTC";
    // Blocks made by the library's encoder from a noisy picture.
    std::vector<uint8_t> picture(size_t(kSize) * kSize * 4);
    std::mt19937 random(5);
    // A horizontal ramp of 3 per column plus noise of 0 to 39, the same ramp in all four channels.
    // The largest value is 63 * 3 + 39 = 228, so nothing wraps around in the byte.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t((i / 4 % kSize) * 3 + random() % 40);
    astcenc_config config;
    ASSERT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, 0, &config), ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    ASSERT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    // The encoder takes an array with one pointer per depth slice; a flat image has one, so the
    // address of this variable serves as that array.
    void* slice = picture.data();
    astcenc_image image{ unsigned(kSize), unsigned(kSize), 1, ASTCENC_TYPE_U8, &slice };
    const astcenc_swizzle swizzle{ ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A };
    // 64 does not divide by 6, so the image takes 11 blocks a side and the outer ones are only
    // partly covered. That makes 121 blocks of 16 bytes, 1936 in all, and also tests the cropping
    // at the edges.
    std::vector<uint8_t> blocks(size_t(CalculateImageSize(kSize, kSize, 56)));
    ASSERT_EQ(astcenc_compress_image(context, &image, &swizzle, blocks.data(), blocks.size(), 0), ASTCENC_SUCCESS);
    astcenc_context_free(context);

    std::vector<uint8_t> ours(size_t(kSize) * kSize * 4);
    ASSERT_TRUE(DecompressImage(56, kSize, kSize, blocks.data(), blocks.size(), kSize, kSize, ours.data()));
    const std::vector<uint8_t> mesa = DecodeOnDevice(GL_COMPRESSED_RGBA_ASTC_6x6, blocks);
    // Unlike for ETC2, a difference of one step is accepted, which leaves room for the two
    // decoders to round differently.
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(ours[i], mesa[i], 1) << "byte " << i;
}

TEST_F(TexturesGLESTest, CompressedFormatsTheDeviceLacksAreDecodedOrReplaced)
{
    // ETC2 through the texture: decoded in software, uploaded as RGBA.
    Texture2D* etc = Texture2D::CreateFromScript(8, 8, 45, false, true, nullptr);
    ASSERT_NE(etc, nullptr);
    made.push_back(etc);
    ConsoleCapture capture;
    etc->Apply(false, false);
    const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(etc->GetTextureID())));
    ASSERT_NE(name, 0u);
    std::vector<uint8_t> expected(8 * 8 * 4);
    // Decodes the texture's own CPU bytes directly, so the comparison needs no known picture: the
    // device must hold what this decoder makes of them.
    ASSERT_TRUE(DecompressImage(45, 8, 8, etc->GetImageData()->GetData(), size_t(etc->GetImageData()->GetImageSize()), 8, 8, expected.data()));
    EXPECT_EQ(ReadTexture(name, 8, 8), expected);

    // ATC has no decoder: one error and a 1x1 placeholder, never uninitialised pixels.
    Texture2D* atc = Texture2D::CreateFromScript(8, 8, 35, false, true, nullptr);
    ASSERT_NE(atc, nullptr);
    made.push_back(atc);
    const GLuint atcName = GLuint(uintptr_t(device->GetNativeTexturePointer(atc->GetTextureID())));
    ASSERT_NE(atcName, 0u);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, atcName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
    // The same colour as the placeholder bytes 255, 128, 128, 255 in the upload tests once alpha
    // is read first.
    EXPECT_EQ(ReadTexture(atcName, 1, 1), (std::vector<uint8_t>{ 128, 128, 255, 255 }));
    EXPECT_GE(capture.Count("has no decoder on this platform"), 1u);
}

TEST_F(TexturesGLESTest, MultisampledRenderTextureCreatesResolvesAndReleases)
{
    RenderTexture* rt = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(rt);
    // SetAntiAliasing and the size setters report success, and all three must come before Create,
    // as the later refusal of a new width shows.
    ASSERT_TRUE(rt->SetWidth(16) && rt->SetHeight(16) && rt->SetAntiAliasing(4));
    ConsoleCapture capture;
    EXPECT_FALSE(rt->SetAntiAliasing(3));
    EXPECT_EQ(capture.Count("Invalid antiAliasing value (must be 1, 2, 4 or 8)"), 1u);
    ASSERT_TRUE(rt->Create());
    ASSERT_TRUE(rt->IsCreated());
    // With 4 samples, drawing goes to a multisampled surface, and a second, single-sampled one has
    // to exist for the result to be read as a texture.
    ASSERT_NE(rt->GetResolvedSurface(), nullptr);
    EXPECT_FALSE(rt->SetWidth(32));
    EXPECT_EQ(capture.Count("Setting width of already created render texture is not supported!"), 1u);

    // The setup starts zeroed, so only the fields that differ are filled in; a cube face of -1
    // means that no face is selected.
    RenderTargetSetup setup{};
    setup.color[0] = rt->GetColorSurface();
    setup.depth = rt->GetDepthSurface();
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device->SetRenderTargets(setup);
    device->SetViewport({ 0, 0, 16, 16 });
    const float clear[4] = { 0.25f, 0.5f, 0.75f, 1.0f };
    device->Clear(7, clear, 1.0f, 0);
    // The clear touched only the multisampled surface. Without this step the texture read below
    // would not yet hold the colour.
    rt->ResolveIfNeeded();
    const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(rt->GetTextureID())));
    ASSERT_NE(name, 0u);
    const std::vector<uint8_t> pixels = ReadTexture(name, 16, 16);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        // 0.25 * 255 is 63.75, 0.5 gives 127.5 and 0.75 gives 191.25. The tolerance of 1 covers
        // either rounding of the half.
        ASSERT_NEAR(pixels[i], 64, 1) << i;
        ASSERT_NEAR(pixels[i + 1], 128, 1) << i;
        ASSERT_NEAR(pixels[i + 2], 191, 1) << i;
    }
    // Releasing the active target warns and falls back to the back buffer.
    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(capture.Count("Releasing render texture that is set to be RenderTexture.active!"), 1u);
    // The width is locked only while the surfaces exist, so the value refused above is accepted
    // after the release.
    EXPECT_TRUE(rt->SetWidth(32));
}

TEST_F(TexturesGLESTest, LeavingAMultisampledTargetResolvesItAndMipsClampTheViewport)
{
    RenderTexture* rt = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(rt);
    ASSERT_TRUE(rt->SetWidth(16) && rt->SetHeight(16) && rt->SetAntiAliasing(4));
    // Create is not called in this test: making the texture active has to bring its surfaces into
    // being.
    ASSERT_TRUE(RenderTexture::SetActive(rt, 0, -1, 0, 0));
    EXPECT_EQ(RenderTexture::GetActive(0), rt);
    const float clear[4] = { 1.0f, 0.0f, 0.5f, 1.0f };
    device->Clear(7, clear, 1.0f, 0);
    // No explicit resolve follows, so the colours read below prove that switching targets did it.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0); // leaving it resolves it
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(rt->GetTextureID())));
    const std::vector<uint8_t> pixels = ReadTexture(name, 16, 16);
    EXPECT_NEAR(pixels[0], 255, 1);
    EXPECT_NEAR(pixels[2], 128, 1);

    RenderTexture* mipped = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(mipped);
    ASSERT_TRUE(mipped->SetWidth(16) && mipped->SetHeight(16));
    // The texture has one level, so a request for mip 5 falls back to level 0 and the viewport
    // stays 16 wide instead of shrinking with the mip number.
    RenderTexture::SetActive(mipped, 5, -1, 0, 0); // no mip maps: mip 0
    EXPECT_EQ(device->GetViewport().width, 16);
    // Leaves the target before TearDown destroys it, so that it is not released while still
    // active.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}
