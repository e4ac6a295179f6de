// Meta-pass albedo on the software rasteriser with the built-in Standard shader.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

namespace
{
// The fixture passes this ID to LoadPackedBuiltinShader, and SetUp stops if no shader comes back.
constexpr int64_t kStandardLocalID = 20001;

// The used attribute makes the compiler emit this array though nothing reads it, which keeps the
// references to the class registrars in the object file.
[[gnu::used]] ModuleClassRegistrar* const kMetaRegistrars[] = { &gCameraClasses, &gShaderObjectClasses, &gMeshClass, &gRendererClasses, &gTextureClasses };

// Holds one renderable quad for the tests. The renderer refers to its mesh and material by
// instance ID, and the tests hand over the renderer's own ID in a GIMetaObject. Objects created in
// SetUp go into made so that TearDown can destroy them.
class GIMetaPassGLESTest : public GLESDeviceTest
{
protected:
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this one has to
        // stop by itself before it uses the device.
        if (HasFatalFailure())
            return;
        StartObjectModel();
        InitializeShaderData();
        SetGfxDevice(device.get());
        CreateTempBufferPool();
        Shader* standard = LoadPackedBuiltinShader(kStandardLocalID);
        ASSERT_NE(standard, nullptr);
        made.push_back(standard);
        material = Material::CreateMaterial(standard, 0);
        made.push_back(material);
        const float red[4] = { 1, 0, 0, 1 };
        material->SetColor(FastPropertyName::IdOfName("_Color"), red);
        // A white texel leaves the surface colour to _Color, so the expected albedo is pure red.
        Texture2D* white = Texture2D::CreateFromScript(1, 1, 4, false, true, nullptr);
        made.push_back(white);
        const ColorRGBAf texel(1, 1, 1, 1);
        white->SetPixels(0, 0, 1, 1, 1, &texel, 0, 0);
        white->Apply(false, false);
        material->SetTexture(FastPropertyName::IdOfName("_MainTex"), white);

        // A quad whose lightmap coordinates cover the whole unit square.
        mesh = MakeObject<Mesh>();
        made.push_back(mesh);
        const Vector3f positions[4] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0) };
        const float uvs[8] = { 0, 0, 1, 0, 0, 1, 1, 1 };
        const uint32_t indices[6] = { 0, 2, 1, 1, 2, 3 };
        mesh->SetVertices(positions, 4);
        // Both channels get the same coordinates, so either one spreads the quad over the whole
        // lightmap rect.
        mesh->SetUVs(0, uvs, 2, 4);
        mesh->SetUVs(1, uvs, 2, 4);
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0);

        go = MakeObject<GameObject>();
        Transform* t = MakeObject<Transform>();
        renderer = MakeObject<MeshRenderer>();
        go->AppendComponent(*t);
        go->AppendComponent(*renderer);
        // TearDown walks the list from the front, so these three are inserted there: the order
        // becomes renderer, transform, game object, shader, material, texture, mesh. The renderer
        // is gone before the mesh and material it refers to.
        made.insert(made.begin(), { renderer, t, go });
        renderer->SetSharedMesh(mesh->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetSharedMaterial(material->GetInstanceID(), 0);
    }
    void TearDown() override
    {
        for (auto it = made.begin(); it != made.end(); ++it)
            Object::DestroySingle(*it);
        made.clear();
        // SetUp can return before the pool is created, and TearDown runs in that case too.
        if (GetTempBufferPool() != nullptr)
            GetTempBufferPool()->ReleaseAll();
        ShaderFX::ReleaseShaderPassState();
        // The device is withdrawn after the objects, pool and pass state have been released, and
        // before the base TearDown runs.
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }

    std::vector<Object*> made;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    GameObject* go = nullptr;
    MeshRenderer* renderer = nullptr;
};
} // namespace

TEST_F(GIMetaPassGLESTest, ARedMetaPassFillsItsLightmapRect)
{
    ASSERT_EQ(FindMetaPass(*material), material->GetPassCount() - 1) << "the meta pass is the last";
    constexpr int kImage = 16;
    GIMetaObject object;
    object.instanceID = renderer->GetInstanceID();
    // The first two values scale and the last two offset, in fractions of the image: x starts at
    // 0.25 * 16 = 4 and spans 0.5 * 16 = 8 texels, y starts at 8 and spans 4.
    const float st[4] = { 0.5f, 0.25f, 0.25f, 0.5f }; // x 4..11, y 8..11
    std::copy(st, st + 4, object.lightmapST);
    // The filler is neither 0 nor 255, so a texel that the render fails to clear or to draw shows
    // up in the checks below.
    std::vector<uint8_t> image(kImage * kImage * 4, 0x55);
    GIRenderRequest r;
    r.width = r.height = kImage;
    r.objects = &object;
    r.objectCount = 1;
    r.destination = image.data();
    r.flags = kGIRenderAlbedo | kGIFirstLightmapUVs;
    ASSERT_TRUE(RenderGIAlbedo(r));
    int red = 0, empty = 0;
    for (int y = 0; y < kImage; ++y)
        for (int x = 0; x < kImage; ++x)
        {
            const uint8_t* p = &image[size_t(y * kImage + x) * 4];
            const bool inside = x >= 4 && x < 12 && y >= 8 && y < 12;
            if (inside)
            {
                EXPECT_EQ(p[0], 255) << x << "," << y;
                EXPECT_EQ(p[1], 0);
                EXPECT_EQ(p[3], 255);
                red += p[0] == 255 && p[1] == 0 && p[3] == 255;
            }
            else
            {
                EXPECT_EQ(p[3], 0) << "outside the rect stays clear: " << x << "," << y;
                empty += p[3] == 0;
            }
        }
    // The rect covers 32 of the 256 texels, which leaves 224 clear ones.
    EXPECT_EQ(red, 8 * 4);
    EXPECT_EQ(empty, kImage * kImage - 32);
}

TEST_F(GIMetaPassGLESTest, EmissionSkipsMaterialsMarkedBlack)
{
    GIMetaObject object;
    object.instanceID = renderer->GetInstanceID();
    // With its only object skipped, the render must still succeed and overwrite the filler with
    // zeros; an untouched buffer would fail the comparison.
    std::vector<uint8_t> image(8 * 8 * 4, 0x55);
    GIRenderRequest r;
    r.width = r.height = 8;
    r.objects = &object;
    r.objectCount = 1;
    r.destination = image.data();
    r.flags = kGIRealtimeEmissive | kGIFirstLightmapUVs;
    material->SetLightmapFlags(5); // realtime emissive marked black
    ASSERT_TRUE(RenderGIEmission(r));
    EXPECT_EQ(image, std::vector<uint8_t>(8 * 8 * 4, 0));
}
