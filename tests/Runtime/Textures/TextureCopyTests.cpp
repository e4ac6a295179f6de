/*
 * Checks the texture copy calls at their levels: whole texture, slice, single mip and region.
 * Arguments are validated first, and a refusal logs its reason and must not reach the device,
 * whose copies counter rises by one for each accepted call. Since the recording device only
 * counts, pixels that change in these tests were moved by the CPU-side copy that readable textures
 * also get.
 */
#include <gtest/gtest.h>
#include <functional>

#include "Runtime/Textures/TextureCopy.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

class TextureCopyTest : public TextureTest
{
protected:
    // A mip count above one also sets the mip map flag. The size is square, so 256 with 9 mips
    // runs down to 1 x 1, and with 8 it stops at 2 x 2.
    Texture2D* Make2D(int size, int format, int mips)
    {
        Texture2D* t = MakeEmpty();
        EXPECT_TRUE(t->InitTexture(size, size, format, mips > 1 ? uint32_t(Texture2D::kMipMapFlag) : 0u, 1, mips, nullptr));
        return t;
    }
};

TEST_F(TextureCopyTest, ChecksInOrderAndTheirMessages)
{
    Texture2D* a9 = Make2D(256, 4, 9);
    Texture2D* b8 = Make2D(256, 4, 8);
    Texture2D* small = Make2D(64, 4, 1);
    Texture2D* big = Make2D(128, 4, 8);
    Texture2D* rgb = Make2D(256, 3, 1);
    Texture2D* rgba = Make2D(256, 4, 1);
    Texture2DArray* array = static_cast<Texture2DArray*>(Object::Produce(TypeOf<Texture2DArray>(), 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(array);
    ASSERT_TRUE(array->InitTexture(8, 8, 4, 4, false));
    struct Case
    {
        // The copy is stored as a callable so that it runs inside the loop, after that case's
        // capture and counter snapshot are in place.
        std::function<bool()> copy;
        bool ok;
        const char* message;
    } const cases[] = {
        { [&] { return CopyTexture(a9, a9); }, false, "called with identical source and destination texture." },
        { [&] { return CopyTexture(nullptr, a9); }, false, "Graphics.CopyTexture called with null source texture" },
        { [&] { return CopyTexture(a9, b8); }, false, "Graphics.CopyTexture called with mismatching mip counts (src 9 dst 8)" },
        { [&] { return CopyTextureSliceMip(a9, 0, 0, b8, 0, 0); }, true, nullptr },
        { [&] { return CopyTextureSliceMip(big, 0, 1, small, 0, 0); }, true, nullptr },
        { [&] { return CopyTextureSliceMip(a9, 0, 9, b8, 0, 0); }, false, "invalid source mip level (got 9, have 9 mips)" },
        { [&] { return CopyTextureSliceMip(array, 2, 0, array, 3, 0); }, true, nullptr },
        { [&] { return CopyTextureSliceMip(array, 2, 0, array, 2, 0); }, false, "identical source and destination element (srcElement 2, srcMip 0, dstElement 2, dstMip 0)." },
        { [&] { return CopyTextureSliceMip(array, 4, 0, array, 0, 0); }, false, "invalid source element index (got 4, have 4 elements/layers)" },
        { [&] { return CopyTextureRegion(big, 0, 0, 120, 0, 16, 16, big, 0, 1, 0, 0); }, false, "region not fitting in source element (srcX 120" },
        { [&] { return CopyTextureRegion(big, 0, 0, 112, 0, 16, 16, big, 0, 1, 0, 0); }, true, nullptr },
        { [&] { return CopyTextureRegion(big, 0, 7, 1, 0, 0, 1, big, 0, 0, 0, 0); }, true, nullptr },
        { [&] { return CopyTextureRegion(big, 0, 0, -1, 0, 1, 1, big, 0, 1, 0, 0); }, false, "negative region coordinate or size (srcX -1" },
        { [&] { return CopyTexture(rgba, rgb); }, false, "mismatching texture data sizes, perhaps formats are incompatible? (srcsize=262144 dstsize=196608)" },
        { [&] { return CopyTextureSlice(a9, 0, b8, 0); }, false, "mismatching mip counts (src 9 dst 8)" },
    };
    // Cases worth tracing: mip 1 of the 128 texture is 64 wide and so matches small. A 16 wide
    // region at 120 ends at 136, beyond 128, while at 112 it ends exactly on the edge. Mip 7 is 1
    // x 1, so a region of zero width at x 1 still fits and is sent to the device. One array may be
    // both source and destination as long as the elements differ.
    for (const Case& c : cases)
    {
        ConsoleCapture capture;
        const int before = device.copies;
        EXPECT_EQ(c.copy(), c.ok) << (c.message ? c.message : "accepted");
        EXPECT_EQ(device.copies, before + (c.ok ? 1 : 0));
        if (c.message)
            EXPECT_EQ(capture.Count(c.message), 1u) << c.message;
        else
            EXPECT_EQ(capture.Get(), "");
    }
}

TEST_F(TextureCopyTest, ReadableCopiesFollowTheDevice)
{
    Texture2D* rgba = Make2D(4, 4, 1);
    Texture2D* rgb = Make2D(4, 3, 1);
    rgba->SetPixel(0, 1, 1, ColorRGBAf(1, 0, 0, 1));
    // The 2 x 2 region moves from (0, 0) to (2, 2), so the red pixel at (1, 1) arrives at (3, 3).
    // The formats differ, 4 bytes per pixel against 3, so the CPU copy has to convert.
    ASSERT_TRUE(CopyTextureRegion(rgba, 0, 0, 0, 0, 2, 2, rgb, 0, 0, 2, 2));
    EXPECT_EQ(rgb->GetPixel(0, 3, 3), ColorRGBAf(1, 0, 0, 1));
    Texture2D* other = Make2D(4, 4, 1);
    ASSERT_TRUE(CopyTexture(rgba, other));
    EXPECT_EQ(other->GetPixel(0, 1, 1), ColorRGBAf(1, 0, 0, 1));

    // Compressed readable data is not converted by the region form; the device copy still happens.
    Texture2D* dxt = Make2D(8, 12, 1);
    Texture2D* dxt2 = Make2D(8, 12, 1);
    ConsoleCapture capture;
    // Counted from here because the two copies above already raised the counter.
    const int before = device.copies;
    EXPECT_TRUE(CopyTextureRegion(dxt, 0, 0, 0, 0, 4, 4, dxt2, 0, 0, 0, 0));
    EXPECT_EQ(capture.Count("will not copy readable texture data for compressed formats (source texture format 12)"), 1u);
    EXPECT_EQ(device.copies, before + 1);
}
