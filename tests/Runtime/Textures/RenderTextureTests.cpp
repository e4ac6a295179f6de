/*
 * Writes a render texture's description to bytes, reads it back into a fresh one and compares the
 * fields that were set, then damages one field and expects the record to be refused. Further tests
 * send bad values through the setters and switch the sRGB mode before and after Create. Messages
 * are counted through a ConsoleCapture made before the calls that print them.
 */
#include <gtest/gtest.h>

#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Keeps the render-target classes linked into this program.
[[gnu::used]] ModuleClassRegistrar* const kRenderTargets = &gRenderTargetClasses;
} // namespace

class RenderTextureTest : public TextureTest
{
protected:
    RenderTexture* MakeRT()
    {
        RenderTexture* rt = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(rt);
        return rt;
    }
    // Reads with flags 0, as the record is written, so the byte order matches. The cached reader
    // is opened on the whole buffer before the transfer and closed while the cache it reads from
    // is still in scope.
    void Read(RenderTexture& into, const dynamic_array<uint8_t>& bytes)
    {
        MemoryCacheReader cache(bytes);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        into.TransferRead(reader);
        reader.GetCachedReader().Close();
    }
};

TEST_F(RenderTextureTest, StoredDescriptionRoundTripsAndDamageIsRefused)
{
    RenderTexture* source = MakeRT();
    // Width 64 differs from the 256 that a fresh texture has, so a record that was not read cannot
    // pass.
    ASSERT_TRUE(source->SetWidth(64) && source->SetHeight(32) && source->SetAntiAliasing(4) && source->SetDepthFormat(1) &&
        source->SetFormat(2) && source->SetDimension(4));
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*source, bytes, 0, nullptr));
    RenderTexture* copy = MakeRT();
    Read(*copy, bytes);
    EXPECT_EQ(copy->GetDataWidth(), 64);
    EXPECT_EQ(copy->GetDataHeight(), 32);
    EXPECT_EQ(copy->GetAntiAliasing(), 4);
    EXPECT_EQ(copy->GetDepthFormat(), 1);
    EXPECT_EQ(copy->GetColorFormat(), 2);
    EXPECT_EQ(copy->GetDimension(), 4);

    // Width field (after the 4-byte empty name): -5 is refused and the description stays.
    const int32_t bad = -5;
    // Overwrites only the width; the other fields stay valid, so this one alone has to cause the
    // refusal.
    std::memcpy(bytes.data() + 4, &bad, 4);
    RenderTexture* damaged = MakeRT();
    ConsoleCapture capture;
    Read(*damaged, bytes);
    EXPECT_EQ(capture.Count("has a damaged stored description"), 1u);
    EXPECT_EQ(damaged->GetDataWidth(), 256);
}

TEST_F(RenderTextureTest, SettersRefuseBadValues)
{
    RenderTexture* rt = MakeRT();
    ConsoleCapture capture;
    EXPECT_FALSE(rt->SetFormat(26));
    EXPECT_FALSE(rt->SetDepthFormat(3));
    EXPECT_FALSE(rt->SetDimension(7));
    EXPECT_EQ(capture.Count("Invalid RenderTextureFormat!"), 1u);
    EXPECT_EQ(capture.Count("Invalid DepthBufferFormat!"), 1u);
    EXPECT_EQ(capture.Count("Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"), 1u);
}

TEST_F(RenderTextureTest, SRGBModeChangesOnlyBeforeTheSurfacesExist)
{
    RenderTexture* rt = MakeRT();
    EXPECT_TRUE(rt->SetSRGBReadWrite(true));
    EXPECT_TRUE(rt->GetSRGBReadWrite());
    EXPECT_TRUE(rt->GetRenderTextureFlags() & kRTFlagSRGB);
    EXPECT_TRUE(rt->SetSRGBReadWrite(false));
    EXPECT_FALSE(rt->GetSRGBReadWrite());
    ASSERT_TRUE(rt->Create());
    ConsoleCapture capture;
    // Asks for the opposite of the current mode, so a real change is refused and the getter must
    // still answer false.
    EXPECT_FALSE(rt->SetSRGBReadWrite(true));
    EXPECT_FALSE(rt->GetSRGBReadWrite());
    EXPECT_EQ(capture.Count("Setting sRGB mode of already created render texture is not supported!"), 1u);
    rt->MarkRestoreExpected();
}
