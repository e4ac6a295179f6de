// A legacy download's picture through the script calls: a PNG download gives
// its pixels, other bytes the placeholder, and a texture given to it takes the
// picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/Math/Color.h"
#include "tests/Runtime/Export/DeviceBindingTest.h"
#include "tests/Runtime/Export/NativeObject.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace www_texture_tests
{
// Also bounds the colour formula in PicturePng: 16 pixels take the red value up to 15 * 16 = 240,
// while a side of 5 would reach 384 and wrap in a byte. It differs from the 8 and 16 used as other
// sizes in the test, so a wrong texture shows.
constexpr int kSide = 4;

class WWWTextureBindings : public DeviceBindingTest
{
protected:
    void SetUp() override
    {
        // This override hides the base version, so the base set-up has to be called by hand, and
        // it comes before anything that creates textures.
        DeviceBindingTest::SetUp();
        ASSERT_TRUE(server.running()) << server.error();
    }

    ScriptRuntime::Class* EngineClass(const char* name)
    {
        return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
    }

    ScriptRuntime::Object* NewTexture(int side, int format)
    {
        ScriptRuntime::Object* o = Keep(ScriptRuntime::NewObject(EngineClass("Texture2D")));
        EngineCall::Texture2D_Internal_Create(o, side, side, format, false, false, nullptr);
        return o;
    }

    // A finished download of the path.
    ScriptRuntime::Object* Download(const std::string& path)
    {
        ScriptRuntime::Object* www = ScriptRuntime::NewObject(EngineClass("WWW"));
        EngineCall::WWW_InitWWW(www, ScriptRuntime::NewString(server.url(path).c_str()), nullptr, nullptr);
        // Polls once a millisecond and normally leaves as soon as the download is done. After a
        // timeout the check below records the failure, but the unfinished object is still
        // returned.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60); // failure guard only
        while (!EngineCall::WWW_get_isDone(www) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(EngineCall::WWW_get_isDone(www));
        return www;
    }

    std::vector<ColorRGBA32> Pixels(ScriptRuntime::Object* texture)
    {
        Texture2D* t = Native<Texture2D>(texture);
        // The size is read from the texture itself and not assumed, so a texture that was resized
        // by a load is read whole.
        std::vector<ColorRGBA32> out(size_t(t->GetDataWidth()) * size_t(t->GetDataHeight()));
        EXPECT_TRUE(t->GetPixels32(0, out.data(), out.size()));
        return out;
    }

    // A 4 x 4 picture of distinct colours, as PNG bytes.
    std::string PicturePng(std::vector<ColorRGBA32>& pixels)
    {
        // Fills the caller's vector with the expected colours while it paints the same colours
        // into a texture, then lets the engine encode that texture. The test thereby compares a
        // full round trip without a stored picture.
        ScriptRuntime::Object* picture = NewTexture(kSide, kTexFormatRGBA32);
        Texture2D* t = Native<Texture2D>(picture);
        pixels.clear();
        std::vector<ColorRGBAf> colours;
        for (int i = 0; i < kSide * kSide; ++i)
        {
            // Pixel 5 becomes (80, 215, 25) and pixel 15 becomes (240, 135, 75). Red differs for
            // every pixel, so swapped rows or columns are noticed.
            pixels.push_back(ColorRGBA32(uint8_t(i * 16), uint8_t(255 - i * 8), uint8_t(i * 5), 255));
            // SetPixels takes floats, so each byte is divided by 255: 80 becomes about 0.314 and
            // rounds back to 80.
            colours.emplace_back(pixels.back().r / 255.f, pixels.back().g / 255.f, pixels.back().b / 255.f, 1.f);
        }
        t->SetPixels(0, 0, kSide, kSide, colours.size(), colours.data(), 0, 0);
        ScriptRuntime::Array* png = EngineCall::Texture2D_EncodeToPNG(picture);
        EXPECT_NE(png, nullptr);
        // The length is passed explicitly because PNG data contains zero bytes that would cut a C
        // string short. A null array gives an empty body, so the test fails on its checks and not
        // on a null read.
        return png ? std::string(static_cast<const char*>(ScriptRuntime::ArrayData(png)), size_t(ScriptRuntime::GetArrayLength(png))) : "";
    }

    testsupport::LoopbackWebServer server;
};
} // namespace www_texture_tests
} // namespace

using www_texture_tests::WWWTextureBindings;
using www_texture_tests::kSide;

TEST_F(WWWTextureBindings, APngDownloadGivesItsPixelsAndOtherBytesThePlaceholder)
{
    std::vector<ColorRGBA32> pixels;
    // The answer has to be in place before the download starts, and the same call fills the
    // expected pixels.
    server.SetAnswer("/answer/picture.png", 200, PicturePng(pixels));
    ScriptRuntime::Object* png = Download("/answer/picture.png");
    ScriptRuntime::Object* texture = Keep(EngineCall::WWW_GetTexture(png, false));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Native<Texture2D>(texture)->GetDataWidth(), kSide);
    const std::vector<ColorRGBA32> got = Pixels(texture);
    // Stops on a size mismatch, because the loop uses the same index in both vectors. PNG is
    // lossless, so the bytes have to match exactly.
    ASSERT_EQ(got.size(), pixels.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::memcmp(&got[i], &pixels[i], sizeof got[i]), 0) << i;

    // A texture given to the download takes the picture, whatever its size was.
    ScriptRuntime::Object* target = NewTexture(16, kTexFormatRGBA32);
    // The target starts at 16 x 16, so a width of 4 afterwards proves that the load replaced its
    // size. A null target raises with an empty message.
    EngineCall::WWW_LoadImageIntoTexture(png, target);
    EXPECT_EQ(Native<Texture2D>(target)->GetDataWidth(), kSide);
    EXPECT_EQ(RaisedBy([&] { EngineCall::WWW_LoadImageIntoTexture(png, nullptr); }), "System.NullReferenceException: ");

    // These 100 bytes are no picture, yet the call returns a real 8 x 8 texture, not null.
    ScriptRuntime::Object* other = Download("/bytes/100");
    ScriptRuntime::Object* placeholder = Keep(EngineCall::WWW_GetTexture(other, false));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(Native<Texture2D>(placeholder)->GetDataWidth(), 8);
    EXPECT_EQ(Native<Texture2D>(placeholder)->GetDataHeight(), 8);
    EngineCall::WWW_DestroyWWW(png, false);
    EngineCall::WWW_DestroyWWW(other, false);
}
