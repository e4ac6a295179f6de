// Texture sizes, encoded images and the pool of temporary render textures
// through the script calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/Runtime/Export/NativeObject.h"
#include "EngineCallWrappers.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "scripts/engine/EngineMath.h"
#include "tests/Runtime/Export/DeviceBindingTest.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"

// Refers to the two registrars so that the linker keeps the code defining them, although nothing
// reads the array.
[[gnu::used]] static ModuleClassRegistrar* const kTextureImageRegistrars[] = { &gTextureClasses, &gRenderTargetClasses };

namespace
{
// A stored row is 320 * 3 = 960 bytes with no padding, which the row arithmetic below relies on.
constexpr int kWidth = 320, kHeight = 240, kRowBytes = kWidth * 3;

// Copies native bytes into a new script byte array. A null pointer is allowed when n is 0, because
// the copy is then skipped.
ScriptRuntime::Array* ByteArray(const uint8_t* bytes, size_t n)
{
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(n));
    if (n)
        std::memcpy(ScriptRuntime::ArrayData(a), bytes, n);
    return a;
}

// Copies the array's contents out, so that a test can alter the bytes and leave the script array
// as it was.
std::vector<uint8_t> ArrayBytes(ScriptRuntime::Array* a)
{
    const uint8_t* p = static_cast<const uint8_t*>(ScriptRuntime::ArrayData(a));
    return std::vector<uint8_t>(p, p + ScriptRuntime::GetArrayLength(a));
}

// Stored rows, bottom row first; every channel differs from its neighbours.
std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> rgb(size_t(kRowBytes) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            uint8_t* p = &rgb[size_t(y) * kRowBytes + size_t(x) * 3];
            // Values wrap at 256, so column 300 stores 44.
            p[0] = uint8_t(x);
            // Since 3 is odd and there are fewer than 256 rows, this byte is different in each
            // row: row 85 gives 255 and row 86 wraps to 2. Swapped or flipped rows therefore
            // cannot go unnoticed.
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t(x ^ (y * 7));
        }
    return rgb;
}


// Adds texture helpers to the device fixture. They work through the script calls, except for
// Pixels, which reads the native texture directly.
class TextureImageBindings : public DeviceBindingTest
{
protected:
    ScriptRuntime::Object* NewTexture(int width, int height, int format)
    {
        ScriptRuntime::Class* klass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Texture2D");
        ScriptRuntime::Object* o = Keep(ScriptRuntime::NewObject(klass));
        EngineCall::Texture2D_Internal_Create(o, width, height, format, false, false, nullptr);
        return o;
    }
    // The front end's picture: raw pixels loaded and applied.
    ScriptRuntime::Object* FilledPicture(const std::vector<uint8_t>& rgb)
    {
        ScriptRuntime::Object* texture = NewTexture(kWidth, kHeight, kTexFormatRGB24);
        EngineCall::Texture2D_LoadRawTextureData_ImplArray(texture, ByteArray(rgb.data(), rgb.size()));
        EngineCall::Texture2D_Apply(texture, false, false);
        return texture;
    }
    // Reads the texture as 32-bit colours whatever its own format is, so textures stored
    // differently can be compared. The check inside is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    std::vector<ColorRGBA32> Pixels(ScriptRuntime::Object* texture)
    {
        Texture2D* t = Native<Texture2D>(texture);
        std::vector<ColorRGBA32> out(size_t(t->GetDataWidth()) * size_t(t->GetDataHeight()));
        EXPECT_TRUE(t->GetPixels32(0, out.data(), out.size()));
        return out;
    }
};

// A pool for the test's length; its textures go with it.
struct PoolScope
{
    PoolScope() { CreateTempBufferPool(); }
    ~PoolScope()
    {
        // Textures still in the pool are released before the pool itself goes. As a local of the
        // test body, this scope ends before the fixture's TearDown runs.
        GetTempBufferPool()->ReleaseAll();
        DestroyTempBufferPool();
    }
};
} // namespace

TEST_F(TextureImageBindings, EncodedPictureDecodesToTheSamePixelsAndLoadsBack)
{
    const std::vector<uint8_t> rgb = Picture();
    ScriptRuntime::Object* picture = FilledPicture(rgb);
    ScriptRuntime::Array* png = EngineCall::Texture2D_EncodeToPNG(picture);
    ASSERT_NE(png, nullptr);

    testsupport::TempFile file("encoded.png");
    // The picture goes through a file because readPng takes a path; this checks the encoder with a
    // reader other than the engine's own load call.
    testsupport::writeFile(file.path(), ArrayBytes(png));
    testsupport::Picture decoded;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(file.path(), decoded, error)) << error;
    ASSERT_EQ(decoded.width, uint32_t(kWidth));
    ASSERT_EQ(decoded.height, uint32_t(kHeight));
    // The file starts with the top row, the last one stored.
    for (int row = 0; row < kHeight; ++row)
        ASSERT_EQ(std::memcmp(&decoded.rgb[size_t(row) * kRowBytes], &rgb[size_t(kHeight - 1 - row) * kRowBytes], kRowBytes), 0) << "row " << row;

    // Size and format both differ from the picture, so the checks below show that loading replaces
    // them.
    ScriptRuntime::Object* copy = NewTexture(2, 2, kTexFormatRGBA32);
    EXPECT_TRUE(EngineCall::Texture2D_LoadImage(copy, png, false));
    EXPECT_EQ(EngineCall::Texture_Internal_GetWidth(copy), kWidth);
    EXPECT_EQ(EngineCall::Texture_Internal_GetHeight(copy), kHeight);
    // The picture was RGB24, but a loaded PNG ends up as ARGB32.
    EXPECT_EQ(Native<Texture2D>(copy)->GetTextureFormat(), kTexFormatARGB32);
    // The two formats differ, so the comparison goes through the common 32-bit colours.
    EXPECT_TRUE(Pixels(copy) == Pixels(picture));
}

TEST_F(TextureImageBindings, CompressedAndUnreadableTexturesAreNotEncoded)
{
    ScriptRuntime::Object* block = NewTexture(8, 8, kTexFormatDXT1);
    ConsoleCapture capture;
    // A compressed texture gives null and one logged message, while the unreadable one below
    // raises an exception.
    EXPECT_EQ(EngineCall::Texture2D_EncodeToPNG(block), nullptr);
    EXPECT_EQ(capture.Count("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."), 1u);

    ScriptRuntime::Object* sealed = NewTexture(4, 4, kTexFormatRGB24);
    Native<Texture2D>(sealed)->SetName("sealed");
    // The last argument drops the readable pixels, which leaves the encoder nothing to read.
    EngineCall::Texture2D_Apply(sealed, false, true);
    EXPECT_NE(RaisedBy([&] { EngineCall::Texture2D_EncodeToPNG(sealed); }).find("Texture 'sealed' is not readable"), std::string::npos);
    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture2D_EncodeToPNG(nullptr); }), "System.NullReferenceException: ");
}

TEST_F(TextureImageBindings, UndecodableBytesLeaveThePlaceholderAndGiveFalse)
{
    ScriptRuntime::Object* picture = FilledPicture(Picture());
    ScriptRuntime::Array* png = EngineCall::Texture2D_EncodeToPNG(picture);
    ASSERT_NE(png, nullptr);
    // A copy is cut, so the array in png stays whole for the successful load at the end.
    std::vector<uint8_t> damaged = ArrayBytes(png);
    damaged.resize(damaged.size() / 2); // the picture's data cut short

    // Starts at 16 x 16 so that the 8 x 8 RGB24 placeholder can be told from a texture that was
    // left alone.
    ScriptRuntime::Object* target = NewTexture(16, 16, kTexFormatRGBA32);
    ConsoleCapture quiet;
    const uint8_t notAPicture[] = { 'G', 'I', 'F', '8', '9', 'a' };
    // A truncated PNG, six bytes that are no complete picture, and an empty array. The same target
    // is used for all three, so the later ones also load over a placeholder.
    for (ScriptRuntime::Array* bytes : { ByteArray(damaged.data(), damaged.size()), ByteArray(notAPicture, sizeof(notAPicture)), ByteArray(nullptr, 0) })
    {
        EXPECT_FALSE(EngineCall::Texture2D_LoadImage(target, bytes, false));
        EXPECT_EQ(EngineCall::Texture_Internal_GetWidth(target), 8);
        EXPECT_EQ(EngineCall::Texture_Internal_GetHeight(target), 8);
        EXPECT_EQ(Native<Texture2D>(target)->GetTextureFormat(), kTexFormatRGB24);
    }
    // A null array also gives false and raises nothing.
    EXPECT_FALSE(EngineCall::Texture2D_LoadImage(target, nullptr, false));

    // A texture that gave up its pixels still takes a new picture.
    EngineCall::Texture2D_Apply(target, false, true);
    // Loading does not need the old pixels to be readable, unlike encoding.
    EXPECT_TRUE(EngineCall::Texture2D_LoadImage(target, png, false));
    EXPECT_EQ(EngineCall::Texture_Internal_GetWidth(target), kWidth);
}

TEST_F(TextureImageBindings, DamagedPicturesNeverBreakTheLoad)
{
    // The pixels are never filled in, as only the width is checked. 24 differs from both the
    // placeholder's 8 and the target's first width of 4, so the width alone tells what happened.
    ScriptRuntime::Object* picture = NewTexture(24, 16, kTexFormatRGB24);
    ScriptRuntime::Array* png = EngineCall::Texture2D_EncodeToPNG(picture);
    ASSERT_NE(png, nullptr);
    const std::vector<uint8_t> whole = ArrayBytes(png);
    dynamic_array<uint8_t> bytes;
    bytes.assign(whole.data(), whole.data() + whole.size());
    ScriptRuntime::Object* target = NewTexture(4, 4, kTexFormatRGBA32);
    ConsoleCapture quiet;
    // Passes damaged copies of the PNG to the callback one after another, all loaded into the same
    // target.
    testsupport::ForEachDamagedCopy(bytes, "VR_TEXTURE_FUZZ_RUNS", 200, 82u, [&](const dynamic_array<uint8_t>& copy) {
        const bool decoded = EngineCall::Texture2D_LoadImage(target, ByteArray(copy.data(), copy.size()), false);
        const int width = EngineCall::Texture_Internal_GetWidth(target);
        // Damage need not stop decoding, so both results are accepted, but the width has to agree
        // with the returned value: 24 for a decoded picture, 8 for the placeholder.
        EXPECT_TRUE(decoded ? width == 24 : width == 8) << "decoded " << decoded << ", width " << width;
    });
}

TEST_F(TextureImageBindings, SizesAndTexelSizeOfEveryKind)
{
    ScriptRuntime::Object* flat = NewTexture(64, 32, kTexFormatRGBA32);
    EXPECT_EQ(EngineCall::Texture_Internal_GetWidth(flat), 64);
    EXPECT_EQ(EngineCall::Texture_Internal_GetHeight(flat), 32);
    VororEngine::Vector2 texel{};
    EngineCall::Texture_INTERNAL_get_texelSize(flat, &texel);
    // Texel size is one over the size in each direction, so a 64 x 32 texture gives 1/64 and 1/32.
    EXPECT_FLOAT_EQ(texel.x, 1.0f / 64);
    EXPECT_FLOAT_EQ(texel.y, 1.0f / 32);

    ScriptRuntime::Object* target = Keep(ScriptRuntime::NewObject(
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "RenderTexture")));
    EngineCall::RenderTexture_Internal_CreateRenderTexture(target);
    EngineCall::RenderTexture_Internal_SetWidth(target, 48);
    EngineCall::RenderTexture_Internal_SetHeight(target, 24);
    EngineCall::RenderTexture_set_format(target, 2);
    EngineCall::RenderTexture_Internal_SetSRGBReadWrite(target, true);
    EXPECT_EQ(EngineCall::RenderTexture_Internal_GetWidth(target), 48);
    // The height is read through the call shared by all textures and the width through the render
    // texture's own, so both routes are covered.
    EXPECT_EQ(EngineCall::Texture_Internal_GetHeight(target), 24);
    EXPECT_EQ(EngineCall::RenderTexture_get_format(target), 2);
    EXPECT_TRUE(Native<RenderTexture>(target)->GetSRGBReadWrite());
    // There is no result to compare; the call only has to return normally.
    EngineCall::RenderTexture_INTERNAL_CALL_MarkRestoreExpected(target);

    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture_Internal_GetWidth(nullptr); }), "System.NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { EngineCall::RenderTexture_get_format(nullptr); }), "System.NullReferenceException: ");
}

// Walks temporary textures through the pool by way of the script calls, then tries to release a
// texture the pool did not hand out.
TEST_F(TextureImageBindings, TemporaryTexturesComeFromThePool)
{
    PoolScope pool;
    struct Case
    {
        // Requested depth bits and the depth format the pooled texture must report.
        int depthBits, depthFormat;
    } const cases[] = { { 24, 2 }, { 16, 1 }, { 0, 0 } };
    for (const Case& c : cases)
    {
        // These textures are not passed to Keep: the pool owns them and disposes of them when the
        // scope ends.
        ScriptRuntime::Object* temp = EngineCall::RenderTexture_GetTemporary(32, 16, c.depthBits, 0, 0, 1, 0);
        ASSERT_NE(temp, nullptr) << c.depthBits;
        EXPECT_EQ(Native<RenderTexture>(temp)->GetDepthFormat(), c.depthFormat) << c.depthBits;
        EXPECT_EQ(EngineCall::RenderTexture_Internal_GetWidth(temp), 32);
        EngineCall::RenderTexture_ReleaseTemporary(temp);
    }
    // The calls above pass 1 in this place and succeed; a sample count of 3 gives null and raises
    // nothing.
    EXPECT_EQ(EngineCall::RenderTexture_GetTemporary(32, 16, 0, 0, 0, 3, 0), nullptr) << "anti-aliasing 3";

    ScriptRuntime::Object* own = Keep(ScriptRuntime::NewObject(
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "RenderTexture")));
    EngineCall::RenderTexture_Internal_CreateRenderTexture(own);
    ConsoleCapture capture;
    EngineCall::RenderTexture_ReleaseTemporary(own);
    EngineCall::RenderTexture_ReleaseTemporary(nullptr);
    // Two releases but one message: the foreign texture is reported and the null is ignored
    // silently.
    EXPECT_EQ(capture.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"), 1u);
}

TEST_F(TextureImageBindings, RefusedVolumeTextureLeavesNothingBehind)
{
    dynamic_array<Object*> before, after;
    // Other volume textures may already exist, so the test compares counts before and after and
    // does not expect zero.
    Object::FindObjectsOfType(TypeOf<Texture3D>(), before);
    ScriptRuntime::Object* volume = Keep(ScriptRuntime::NewObject(
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Texture3D")));
    ConsoleCapture quiet;
    EXPECT_EQ(RaisedBy([&] { EngineCall::Texture3D_Internal_Create(volume, 4096, 4, 4, kTexFormatARGB32, false); }),
        "VororEngine.VororException: Failed to create texture because of invalid parameters.");
    Object::FindObjectsOfType(TypeOf<Texture3D>(), after);
    // An equal count shows that the refused native texture was destroyed and not merely left
    // unattached.
    EXPECT_EQ(after.size(), before.size());
    // The script object must not keep a link to the refused texture, or later calls would reach a
    // destroyed object.
    EXPECT_EQ(Native<Texture3D>(volume), nullptr);
}
