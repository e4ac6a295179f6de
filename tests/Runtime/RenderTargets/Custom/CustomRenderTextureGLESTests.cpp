// Custom render textures initialised and updated on the software rasteriser.

#include <gtest/gtest.h>

#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/Custom/CustomRenderTexture.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"

namespace
{
// Does nothing at run time. Naming the registrars makes the linker bring in the object files that
// define them when these come from a static library.
void RegisterClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
    (void)&gCustomRenderTextureClasses;
}

class CustomRenderTextureTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        // An early return leaves the shader and the manager null, and gtest still calls TearDown
        // afterwards.
        if (!StartEngine(&RegisterClasses))
            return;
        blitShader = KeepBuiltinShader(kBlitCopyLocalID);
        ASSERT_NE(blitShader, nullptr);
        CustomRenderTextureManager::Create();
        manager = CustomRenderTextureManager::Get();
    }
    void TearDown() override
    {
        // Kept objects go first, while the manager still exists, because a destroyed texture takes
        // itself out of the manager's lists. The blit's cached materials are not owned by the
        // fixture, so they are dropped separately before the engine stops.
        DestroyKept();
        CustomRenderTextureManager::Destroy();
        ImageBlit::ForgetCachedMaterials();
        EngineGLESTest::TearDown();
    }
    CustomRenderTexture* MakeTexture(int size)
    {
        CustomRenderTexture* t = Keep(MakeObject<CustomRenderTexture>());
        t->SetWidth(size);
        t->SetHeight(size);
        return t;
    }
    Material* MakeMaterial()
    {
        return Keep(Material::CreateMaterial(blitShader, 0));
    }
    std::vector<uint8_t> Read(RenderTexture* t)
    {
        // The native pointer carries a GL texture name rather than an address, hence the cast
        // through uintptr_t. The bytes read back are four to a pixel, with green at index 1 and
        // blue at index 2.
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(t->GetTextureID())));
        return ReadTexture(name, t->GetDataWidth(), t->GetDataHeight());
    }
    Shader* blitShader = nullptr;
    CustomRenderTextureManager* manager = nullptr;
};
} // namespace

TEST_F(CustomRenderTextureTest, InitialisesFromAColourOrATintedTexture)
{
    CustomRenderTexture* plain = MakeTexture(2);
    plain->initColor = ColorRGBAf(0, 1, 0, 1);
    CustomRenderTexture* tinted = MakeTexture(2);
    Texture2D* source = Texture2D::CreateFromScript(2, 2, 4, false, true, nullptr);
    // Added to the kept list by hand so that TearDown destroys it with the rest.
    made.push_back(source);
    const ColorRGBAf blue[4] = { ColorRGBAf(0, 0, 1, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(0, 0, 1, 1) };
    source->SetPixels(0, 0, 2, 2, 4, blue, 0, 0);
    source->Apply(false, false);
    // The texture is referred to by instance ID, not by pointer. The initial colour stays at its
    // default, which must let blue through unchanged for the check below.
    tinted->initTexture = source->GetInstanceID();
    manager->Add(*plain);
    manager->Add(*tinted);
    manager->UpdateFrame(1, 0.0f, false);

    const std::vector<uint8_t> green = Read(plain);
    EXPECT_EQ(green[0], 0);
    EXPECT_EQ(green[1], 255);
    const std::vector<uint8_t> copied = Read(tinted);
    EXPECT_EQ(copied[2], 255);
    EXPECT_EQ(copied[1], 0);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr); // the previous target is restored
}

TEST_F(CustomRenderTextureTest, OneStepAFrameUnlessForced)
{
    CustomRenderTexture* t = MakeTexture(4);
    t->updateMaterial = MakeMaterial()->GetInstanceID();
    // In the default mode a texture is updated once only, so the forced step below would find
    // nothing to do.
    t->updateMode = CustomRenderTexture::kRealtime;
    manager->Add(*t);
    manager->UpdateFrame(1, 0.0f, false);
    EXPECT_EQ(manager->GetLastUpdated().size(), 1u);
    // A refused step leaves the list of the last step that ran, so the size stays 1 instead of
    // dropping to 0.
    manager->UpdateFrame(1, 0.0f, false);
    EXPECT_EQ(manager->GetLastUpdated().size(), 1u); // the same frame's step was not repeated
    manager->UpdateFrame(1, 0.0f, true);
    EXPECT_EQ(manager->GetLastUpdated().size(), 1u); // forced: ran again (period 0 is always due)
}

TEST_F(CustomRenderTextureTest, ARepeatingTextureWaitsForItsPeriod)
{
    CustomRenderTexture* t = MakeTexture(4);
    t->updateMaterial = MakeMaterial()->GetInstanceID();
    t->updateMode = CustomRenderTexture::kRealtime;
    t->updatePeriod = 0.5f;
    manager->Add(*t);
    // Traced against a period of 0.5: 0.2 and 0.4 wait, 0.6 draws and the time restarts at zero,
    // 0.4 waits, and 0.5 draws because reaching the period exactly is enough.
    const struct { float delta; bool drawn; } frames[] = { { 0.2f, false }, { 0.2f, false }, { 0.2f, true }, { 0.4f, false }, { 0.1f, true } };
    int frame = 1;
    for (const auto& f : frames)
    {
        // Read before the increment below, so a failure names the frame that was run. The number
        // has to rise on each turn, as a repeated frame is refused.
        SCOPED_TRACE(frame);
        manager->UpdateFrame(frame++, f.delta, false);
        EXPECT_EQ(manager->GetLastUpdated().size(), f.drawn ? 1u : 0u);
    }
}

TEST_F(CustomRenderTextureTest, SeventeenZonesOfOnePassTakeTwoDraws)
{
    CustomRenderTexture* t = MakeTexture(4);
    t->updateMaterial = MakeMaterial()->GetInstanceID();
    t->SetUpdateZones(std::vector<CustomRenderTextureUpdateZone>(17));
    manager->Add(*t);
    manager->UpdateFrame(1, 0.0f, false);
    // Each zone takes six vertices and a draw holds at most 16 zones, so 17 zones give 96 vertices
    // and then 6.
    EXPECT_EQ(manager->GetLastZoneDraws(), std::vector<int>({ 6 * 16, 6 * 1 }));
    manager->UpdateFrame(2, 0.0f, false);
    EXPECT_TRUE(manager->GetLastZoneDraws().empty()); // updated once only
}

TEST_F(CustomRenderTextureTest, TexturesAreUpdatedAfterWhatTheyRead)
{
    CustomRenderTexture* a = MakeTexture(4);
    CustomRenderTexture* b = MakeTexture(4);
    CustomRenderTexture* c = MakeTexture(4);
    const int32_t mainTex = FastPropertyName::IdOfName("_MainTex");
    Material* ma = MakeMaterial();
    Material* mb = MakeMaterial();
    Material* mc = MakeMaterial();
    ma->SetTexture(mainTex, b);
    // Texture a now depends on c both directly and through b; c must still be updated once, ahead
    // of both.
    ma->SetTexture(FastPropertyName::IdOfName("_SecondTex"), c);
    mb->SetTexture(mainTex, c);
    mc->SetTexture(mainTex, nullptr);
    a->updateMaterial = ma->GetInstanceID();
    b->updateMaterial = mb->GetInstanceID();
    c->updateMaterial = mc->GetInstanceID();
    // Added in the reverse of the order needed, so keeping the order of insertion would fail.
    for (CustomRenderTexture* t : { a, b, c })
        manager->Add(*t);
    manager->UpdateFrame(1, 0.0f, false);
    EXPECT_EQ(manager->GetLastUpdated(), std::vector<int32_t>({ c->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID() }));
    // The links also run the other way: a texture holds the instance IDs of those that read it.
    EXPECT_EQ(c->GetReadBy().count(b->GetInstanceID()), 1u);
}

TEST_F(CustomRenderTextureTest, DoubleBufferingKeepsAMatchingTwin)
{
    CustomRenderTexture* t = MakeTexture(4);
    t->SetName("Water");
    t->doubleBuffered = true;
    manager->Add(*t);
    // The twin is made or dropped during a frame's step, not when the flag changes, which is why
    // each change is followed by an UpdateFrame with a new number.
    manager->UpdateFrame(1, 0.0f, false);
    RenderTexture* twin = t->GetDoubleBufferTexture();
    ASSERT_NE(twin, nullptr);
    EXPECT_STREQ(twin->GetName(), "Water_2");
    EXPECT_EQ(twin->GetDataWidth(), 4);
    EXPECT_TRUE(twin->IsCreated());
    t->doubleBuffered = false;
    manager->UpdateFrame(2, 0.0f, false);
    EXPECT_EQ(t->GetDoubleBufferTexture(), nullptr);
}

TEST_F(CustomRenderTextureTest, GraphicsReadyZeroesTheZoneArrays)
{
    CustomRenderTexture* t = MakeTexture(4);
    Material* m = MakeMaterial();
    t->updateMaterial = m->GetInstanceID();
    manager->Add(*t);
    manager->OnGraphicsReady();
    EXPECT_TRUE(manager->IsPrepared());
    int count = 0;
    // The array has its full length of 16, the most zones one draw takes, although this texture
    // has no zones of its own.
    const float* centers = m->GetArray(FastPropertyName::IdOfName("CustomRenderTextureCenters"), kSheetVector, count);
    ASSERT_NE(centers, nullptr);
    EXPECT_EQ(count, 16);
    EXPECT_FLOAT_EQ(centers[0], 0.0f);
    Object::DestroySingle(t); // a destroyed texture leaves the manager's lists
    // Without this TearDown would destroy the texture a second time.
    made.erase(std::find(made.begin(), made.end(), t));
    EXPECT_EQ(manager->GetTextureCount(), 0u);
}
