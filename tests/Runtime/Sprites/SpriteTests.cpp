/*
 * Builds sprites and sprite renderers over small textures held in memory and checks their meshes,
 * texture coordinates, bounds, stored bytes and draws. SpriteTest supplies the objects: what New
 * makes is noted in made, and teardown works through that list backwards. Sprites own a
 * SpriteRenderData whose mesh exists after Create, while coordinates and device buffers wait for
 * PrepareRenderData or for the building of render nodes. The drawing tests put renderers into a
 * SpriteFrame, which swaps in a recording device, builds the nodes in its constructor and gives
 * the old device back at its end. Sprites, materials and draw modes must therefore be set before
 * the frame is made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Meshes/MeshTransferTraits.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Sprites/SpriteDrawing.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Sprites/SpriteTiling.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/GfxDevice/InstancedTestProgram.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/DamagedBytes.h"

// Nothing reads this array. The attribute makes the compiler keep it all the same, so the object
// file still refers to both registrars and the linker has to bring in their definitions.
[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gRendererClasses, &gSpriteClasses };

namespace
{
    // Compares centre and half size axis by axis. The extent is half the box, so a sprite 1 unit
    // wide is expected with 0.5; the axis number is streamed to show which one failed.
    void ExpectBox(const AABB& box, Vector3f centre, Vector3f extent)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(box.m_Center[i], centre[i], 1e-5f) << i;
            EXPECT_NEAR(box.m_Extent[i], extent[i], 1e-5f) << i;
        }
    }

    // Copies one vertex channel out of the mesh's interleaved data. T must be exactly the type
    // stored for that channel, since sizeof(T) bytes are copied per vertex with no conversion.
    template<class T>
    std::vector<T> Channel(const SpriteRenderData& rd, int channel)
    {
        const VertexData& v = rd.GetMesh().m_VertexData;
        std::vector<T> out(v.GetVertexCount());
        StrideIterator it = v.MakeStrideIterator(channel);
        // The iterator moves by the stride of the whole vertex, not by sizeof(T), because other
        // channels may lie between two values. The memcpy avoids asking for any alignment of T in
        // the raw bytes.
        for (size_t i = 0; i < out.size(); ++i, it.pointer += it.stride)
            std::memcpy(&out[i], it.pointer, sizeof(T));
        return out;
    }
    // Positions are in units relative to the pivot, not in pixels: with 100 pixels per unit and a
    // centred pivot, a sprite 100 pixels wide runs from -0.5 to 0.5.
    std::vector<Vector3f> Positions(const SpriteRenderData& rd) { return Channel<Vector3f>(rd, kChannelVertex); }
    std::vector<Vector2f> UVs(const SpriteRenderData& rd) { return Channel<Vector2f>(rd, kChannelTexCoord0); }

    // Fixture for all the tests here. Anything a test destroys by itself must first leave made, or
    // must never have been put there, so that teardown does not meet it again.
    class SpriteTest : public TextureTest
    {
    protected:
        template<class T>
        T* New()
        {
            T* o = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
            made.push_back(o);
            return o;
        }

        // An RGBA32 texture, opaque everywhere.
        Texture2D* Opaque(int width, int height)
        {
            Texture2D* t = Make(width, height, 4);
            // Four bytes per pixel, each 0xFF, so alpha is 255 everywhere and a tight outline
            // finds no transparent edge to cut away. Width is widened to size_t before the
            // multiplication.
            std::vector<uint8_t> bytes(size_t(width) * height * 4, 0xFF);
            EXPECT_TRUE(t->LoadRawTextureData(bytes.data(), bytes.size()));
            return t;
        }

        // Makes a sprite with no border and, unless told otherwise, the full rectangle mesh at 100
        // pixels per unit. The rectangle is in texture pixels; the pivot is a fraction of that
        // rectangle.
        Sprite* MakeSprite(Texture2D& texture, Rectf rect, Vector2f pivot, int meshType = kSpriteMeshTypeFullRect, float ppu = 100.0f)
        {
            Sprite* s = New<Sprite>();
            s->Create(texture, rect, pivot, 0, meshType, Vector4f(0, 0, 0, 0), false, ppu, -1.0f);
            return s;
        }

        // A sprite renderer on an active game object with a transform; the
        // three go with the test.
        SpriteRenderer* MakeRenderer()
        {
            // The game object is produced first and its components after it. TearDown relies on
            // this order: reversed, it gives renderer, transform, game object.
            GameObject* go = New<GameObject>();
            Transform* t = New<Transform>();
            SpriteRenderer* r = New<SpriteRenderer>();
            go->AppendComponent(*t);
            go->AppendComponent(*r);
            go->SetSelfActiveInternal(true);
            go->ClearCachedActive();
            return r;
        }

        // Two renderers drawing one new 16 x 16 sprite.
        std::vector<SpriteRenderer*> TwoRenderersOfOneSprite(Sprite*& sprite)
        {
            // Both renderers refer to the same sprite and so to one mesh and one set of device
            // buffers, which is what allows an instanced draw to cover the pair. The sprite is
            // handed back through the reference parameter.
            sprite = MakeSprite(*Opaque(64, 64), Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
            std::vector<SpriteRenderer*> renderers = { MakeRenderer(), MakeRenderer() };
            for (SpriteRenderer* r : renderers)
                r->SetSprite(sprite->GetInstanceID());
            return renderers;
        }

        void TearDown() override
        {
            // Components before their game objects.
            std::reverse(made.begin(), made.end());
            // The list has to be reversed before this call, since the base class takes made as it
            // finds it.
            TextureTest::TearDown();
        }
    };
}

TEST_F(SpriteTest, FullRectangleMeshAndItsTextureCoordinates)
{
    Texture2D* texture = Opaque(200, 100);
    // The rectangle covers x 50 to 150 and y 20 to 70 of a 200 x 100 texture. At 100 pixels per
    // unit that is a quad of 1 x 0.5 units around the pivot.
    Sprite* s = MakeSprite(*texture, Rectf(50, 20, 100, 50), Vector2f(0.5f, 0.5f));
    const SpriteRenderData& rd = s->GetRenderData();
    ASSERT_EQ(rd.GetMesh().GetIndexCount(), 6u);
    // The corners run top left, top right, bottom left, bottom right, and the two triangles share
    // the diagonal between corners 1 and 2. Other tests here count on this corner order.
    const uint16_t expectedIndices[6] = { 0, 1, 2, 2, 1, 3 };
    EXPECT_EQ(std::memcmp(rd.GetMesh().GetIndices(), expectedIndices, sizeof(expectedIndices)), 0);
    const std::vector<Vector3f> p = Positions(rd);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], Vector3f(-0.5f, 0.25f, 0));
    EXPECT_EQ(p[3], Vector3f(0.5f, -0.25f, 0));
    EXPECT_EQ(rd.GetMeshType(), 0u);
    // Create leaves the render data unfinished. PrepareRenderData completes it, so the coordinates
    // below are read after that call.
    EXPECT_FALSE(s->IsRenderDataReady());
    s->PrepareRenderData();
    EXPECT_TRUE(s->IsRenderDataReady());
    // The quad's corners sample the rectangle's corners.
    const std::vector<Vector2f> uv = UVs(rd);
    // Corner 0 is the top left one: u is 50 / 200 = 0.25 and v is (20 + 50) / 100 = 0.7, as v
    // grows upwards. Corner 3 is its opposite at 0.75 and 0.2.
    EXPECT_NEAR(uv[0].x, 50.0f / 200, 1e-6f);
    EXPECT_NEAR(uv[0].y, 70.0f / 100, 1e-6f);
    EXPECT_NEAR(uv[3].x, 150.0f / 200, 1e-6f);
    EXPECT_NEAR(uv[3].y, 20.0f / 100, 1e-6f);
    EXPECT_EQ(SpriteDataUtility::GetPadding(*s), Vector4f(0, 0, 0, 0));
    // The outer coordinates hold the left edge in x and the top edge in w, the same 0.25 and 0.7
    // that corner 0 samples.
    const Vector4f outer = SpriteDataUtility::GetOuterUV(*s);
    EXPECT_NEAR(outer.x, 0.25f, 1e-6f);
    EXPECT_NEAR(outer.w, 0.7f, 1e-6f);
}

TEST_F(SpriteTest, FlippedPackingMirrorsTheCoordinates)
{
    Texture2D* texture = Opaque(200, 100);
    Sprite* s = MakeSprite(*texture, Rectf(50, 20, 100, 50), Vector2f(0.5f, 0.5f));
    s->PrepareRenderData();
    // A copy of the unflipped coordinates, so every case below is compared with the same starting
    // values although the sprite itself is changed each time.
    const std::vector<Vector2f> plain = UVs(s->GetRenderData());
    struct Case
    {
        uint32_t rotation;
        bool mirrorsU, mirrorsV;
    };
    // Rotation 1 swaps left and right, 2 swaps top and bottom, 3 does both. For corner 0 with
    // plain coordinates (0.25, 0.7) this gives (0.75, 0.7), (0.25, 0.2) and (0.75, 0.2).
    for (const Case& c : { Case{ 1, true, false }, Case{ 2, false, true }, Case{ 3, true, true } })
    {
        s->GetRenderData().SetPacking(true, true, c.rotation);
        // The coordinates were already computed once. Marking them dirty makes the next
        // PrepareRenderData work them out again with the new packing.
        s->GetRenderData().uvsDirty = 1;
        s->PrepareRenderData();
        const std::vector<Vector2f> uv = UVs(s->GetRenderData());
        // Corners 0 and 1 share a row, 0 and 2 a column.
        EXPECT_NEAR(uv[0].x, c.mirrorsU ? plain[1].x : plain[0].x, 1e-6f) << c.rotation;
        EXPECT_NEAR(uv[0].y, c.mirrorsV ? plain[2].y : plain[0].y, 1e-6f) << c.rotation;
    }
}

TEST_F(SpriteTest, TightRequestsFallBackToTheRectangle)
{
    Texture2D* texture = Opaque(64, 64);
    // Below 32 pixels in a side: the rectangle, with the tight bit kept.
    Sprite* narrow = MakeSprite(*texture, Rectf(0, 0, 31, 64), Vector2f(0.5f, 0.5f), kSpriteMeshTypeTight);
    // Four vertices show the plain quad, while the mesh type still says tight. The type records
    // what was asked for, so it does not tell which shape the mesh has.
    EXPECT_EQ(narrow->GetRenderData().GetMesh().m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(narrow->GetRenderData().GetMeshType(), 1u);
    // Without pixels on the CPU side: the rectangle.
    Texture2D* bare = MakeEmpty();
    ASSERT_TRUE(bare->InitTexture(64, 64, 4, Texture2D::kDontFillFlag, 1, 1, nullptr));
    // Drops the pixels held in memory, which leaves a texture of the right size with nothing for
    // the outline tracing to read.
    bare->ReleaseImageData();
    Sprite* noPixels = MakeSprite(*bare, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), kSpriteMeshTypeTight);
    EXPECT_EQ(noPixels->GetRenderData().GetMesh().m_VertexData.GetVertexCount(), 4u);
    // An opaque 64 × 64 square traced tight still covers the whole rectangle.
    Sprite* tight = MakeSprite(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), kSpriteMeshTypeTight);
    EXPECT_EQ(tight->GetRenderData().GetMeshType(), 1u);
    // A lower limit, because the tracer may use more triangles than needed. Two triangles, or 6
    // indices, are the least that can cover a rectangle.
    EXPECT_GE(tight->GetRenderData().GetMesh().GetIndexCount(), 6u);
    EXPECT_EQ(tight->GetRenderData().textureRect.width, 64.0f);
}

TEST_F(SpriteTest, PixelsPerUnitPivotAndBounds)
{
    Texture2D* texture = Opaque(128, 64);
    // Zero pixels per unit is passed here on purpose: Create replaces it with 100, as the next
    // check shows.
    Sprite* kept = MakeSprite(*texture, Rectf(0, 0, 100, 50), Vector2f(0, 0), kSpriteMeshTypeFullRect, 0.0f);
    EXPECT_EQ(kept->GetPixelsToUnits(), 100.0f);
    // The offset is the pivot's distance from the rectangle's centre in pixels: (0 - 0.5) * 100 =
    // -50 and (0 - 0.5) * 50 = -25.
    EXPECT_EQ(kept->GetOffset(), Vector2f(-50, -25));
    // With the pivot in the lower left corner the box spans 0 to 1 and 0 to 0.5, hence a centre of
    // (0.5, 0.25). Flat sprites still get a half depth of 0.1.
    ExpectBox(kept->GetBounds(), Vector3f(0.5f, 0.25f, 0), Vector3f(0.5f, 0.25f, 0.1f));
    // Flipping x mirrors the box about the pivot and not about its own middle, so the centre moves
    // from 0.5 to -0.5 while the extent stays.
    ExpectBox(kept->GetBounds(Vector2f(0, 0), true, false), Vector3f(-0.5f, 0.25f, 0), Vector3f(0.5f, 0.25f, 0.1f));
    Sprite* centred = MakeSprite(*texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(centred->GetOffset(), Vector2f(0, 0));
    ExpectBox(centred->GetBounds(), Vector3f(0, 0, 0), Vector3f(0.5f, 0.25f, 0.1f));

    Sprite* bordered = New<Sprite>();
    // The border holds left 4, bottom 5, right 6 and top 7 pixels. The smallest size is the sum of
    // opposite borders: 4 + 6 = 10 wide and 5 + 7 = 12 high.
    bordered->Create(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(4, 5, 6, 7), false, 100, -1);
    EXPECT_EQ(SpriteDataUtility::GetMinSize(*bordered), Vector2f(10, 12));
    const Vector4f inner = SpriteDataUtility::GetInnerUV(*bordered);
    // The inner coordinates are the rectangle without its borders, divided by the 128 x 64
    // texture: left 4, right 64 - 6 = 58, top 64 - 7 = 57.
    EXPECT_NEAR(inner.x, 4.0f / 128, 1e-6f);
    EXPECT_NEAR(inner.z, 58.0f / 128, 1e-6f);
    EXPECT_NEAR(inner.w, 57.0f / 64, 1e-6f);
}

TEST_F(SpriteTest, StoredFormRoundTripsAndDamagedCopiesAreSafe)
{
    Texture2D* texture = Opaque(64, 64);
    // Position, size and pivot differ between x and y, so two fields swapped in the stored form
    // would show up in the checks.
    Sprite* s = MakeSprite(*texture, Rectf(8, 4, 32, 16), Vector2f(0.25f, 0.75f));
    s->SetName("Hero");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBytes(*s, bytes, 0, nullptr));

    // Reads stored bytes into an existing sprite. The cache is declared before the reader that
    // points to it, so it outlives the reader, and the reader is closed before either goes.
    auto read = [](Sprite& into, const dynamic_array<uint8_t>& data) {
        MemoryCacheReader cache(data);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, data.size());
        into.TransferRead(reader);
        reader.GetCachedReader().Close();
    };
    Sprite* copy = New<Sprite>();
    read(*copy, bytes);
    EXPECT_STREQ(copy->GetName(), "Hero");
    EXPECT_EQ(copy->GetRect().x, 8.0f);
    EXPECT_EQ(copy->GetRect().height, 16.0f);
    EXPECT_EQ(copy->GetPivot(), Vector2f(0.25f, 0.75f));
    EXPECT_EQ(copy->GetRenderData().texture, texture->GetInstanceID());
    // The transform and the positions are compared with the source sprite, since they are derived
    // values that Create worked out rather than arguments of this test.
    EXPECT_EQ(copy->GetRenderData().uvTransform, s->GetRenderData().uvTransform);
    EXPECT_EQ(Positions(copy->GetRenderData()), Positions(s->GetRenderData()));
    EXPECT_EQ(copy->GetRenderData().GetMesh().GetIndexCount(), 6u);

    testsupport::ForEachDamagedCopy(bytes, "VR_SPRITE_FUZZ_RUNS", 300, 61u, [&](const dynamic_array<uint8_t>& damaged) {
        // The victim is produced directly instead of through New: it is destroyed at the end of
        // the same run and so must not be in made.
        Sprite* victim = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        ConsoleCapture quiet;
        read(*victim, damaged);
        // Whatever was read holds together: every index names a vertex.
        const SharedMeshData& d = victim->GetRenderData().GetMesh();
        EXPECT_TRUE(IsStoredMeshDataConsistent(d));
        // Forces the coordinates to be computed from the mesh just read, so a mesh that passes the
        // consistency check also goes through the code that walks its vertices.
        victim->GetRenderData().uvsDirty = 1;
        victim->PrepareRenderData();
        Object::DestroySingle(victim);
    });
}

TEST_F(SpriteTest, RendererSizeFollowsTheFirstSpriteOnly)
{
    Texture2D* texture = Opaque(256, 256);
    Sprite* first = MakeSprite(*texture, Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f));
    Sprite* second = MakeSprite(*texture, Rectf(0, 0, 50, 50), Vector2f(0.5f, 0.5f));
    SpriteRenderer* r = MakeRenderer();
    r->SetSprite(first->GetInstanceID());
    // The first sprite gives the size: 200 x 100 pixels at 100 per unit is 2 x 1 units.
    EXPECT_EQ(r->GetSize(), Vector2f(2, 1));
    EXPECT_TRUE(r->WasSpriteAssigned());
    EXPECT_EQ(first->CountUsers(), 1);
    r->SetSprite(second->GetInstanceID());
    // The second sprite measures 0.5 x 0.5 units, yet the size stays. The user counts and the
    // local box do follow the switch.
    EXPECT_EQ(r->GetSize(), Vector2f(2, 1));
    EXPECT_EQ(first->CountUsers(), 0);
    EXPECT_EQ(second->CountUsers(), 1);
    ExpectBox(r->m_LocalAABB, Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.1f));
    // The same sprite again changes nothing.
    r->SetSprite(second->GetInstanceID());
    EXPECT_EQ(second->CountUsers(), 1);
    // The sprite going away leaves the renderer nothing to draw.
    made.erase(std::find(made.begin(), made.end(), second));
    // The sprite was taken out of made first, because teardown would otherwise destroy it a second
    // time. The renderer has to notice the loss by itself, as no SetSprite call follows.
    Object::DestroySingle(second);
    EXPECT_EQ(r->GetActiveRenderData(), nullptr);
}

TEST_F(SpriteTest, TwoMaterialsWarnAndDrawNothing)
{
    Texture2D* texture = Opaque(64, 64);
    Sprite* s = MakeSprite(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
    SpriteRenderer* r = MakeRenderer();
    r->GetGameObject().SetName("Ship");
    r->SetSprite(s->GetInstanceID());
    r->SetMaterialCount(1);
    // One material is the normal case and hands out the sprite's own render data, by address and
    // not as a copy.
    EXPECT_EQ(r->GetRenderDataForNode(), &s->GetRenderData());
    r->SetMaterialCount(2);
    ConsoleCapture capture;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(r->GetRenderDataForNode(), nullptr);
    // The message carries the game object's name and is expected twice for two calls: each refused
    // request reports again.
    EXPECT_EQ(capture.Count("Ship has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's "
                            "material list."),
        2u);
}

TEST_F(SpriteTest, SlicedModeKeepsTheWorldSizeAndFlipsAboutThePivot)
{
    Texture2D* texture = Opaque(256, 256);
    Sprite* s = MakeSprite(*texture, Rectf(0, 0, 200, 100), Vector2f(0, 0));
    SpriteRenderer* r = MakeRenderer();
    r->SetSprite(s->GetInstanceID());
    // The size is changed while the renderer still draws in simple mode, so the visible width
    // stays 2 units until the mode switches.
    r->SetSize(Vector2f(4, 1));
    Transform& t = *r->GetGameObject().QueryComponent<Transform>();
    r->SetDrawMode(kSpriteDrawModeSliced);
    // Simple drew 2 × 1 units, the sliced mesh is 4 × 1: x scale halves.
    EXPECT_NEAR(t.GetLocalScale().x, 0.5f, 1e-6f);
    EXPECT_NEAR(t.GetLocalScale().y, 1.0f, 1e-6f);
    EXPECT_GT(r->GetSlicedRenderData().GetMesh().m_VertexData.GetVertexCount(), 0u);
    // In sliced mode the renderer draws a mesh of its own, no longer the one it shares with other
    // users of the sprite.
    EXPECT_EQ(r->GetActiveRenderData(), &r->GetSlicedRenderData());

    r->SetSize(Vector2f(2, 1));
    r->SetFlip(true, false);
    // The pivot is at the left edge, so 2 units of width span 0 to 2 unflipped and -2 to 0 once x
    // is mirrored about it.
    AABB b = r->GetLocalBounds(kSpriteDrawModeSliced);
    EXPECT_NEAR(b.GetMin().x, -2.0f, 1e-6f);
    EXPECT_NEAR(b.GetMax().x, 0.0f, 1e-6f);

    // Without its sprite the sliced mesh goes on the next refresh.
    r->SetSprite(0);
    EXPECT_EQ(r->GetSlicedRenderData().GetMesh().m_VertexData.GetVertexCount(), 0u);
    EXPECT_FALSE(r->WasSpriteAssigned());
}

TEST_F(SpriteTest, SlicedRenderDataIsListedOnce)
{
    SpriteRenderer* r = New<SpriteRenderer>();
    // Counted after the renderer was produced, so its sliced data is already in the list. A second
    // insert must then be refused with a message and leave the count as it is.
    const size_t listed = SlicedRenderDataList::Count();
    ConsoleCapture capture;
    SlicedRenderDataList::Insert(const_cast<SpriteRenderData&>(r->GetSlicedRenderData()));
    EXPECT_EQ(capture.Count("Attempt to insert 9Slice RenderData twice"), 1u);
    EXPECT_EQ(SlicedRenderDataList::Count(), listed);
    // The renderer was the last object New added, so removing the last entry keeps teardown away
    // from it. Its destruction must take its sliced data off the list.
    made.pop_back();
    Object::DestroySingle(r);
    EXPECT_EQ(SlicedRenderDataList::Count(), listed - 1);
}

TEST_F(SpriteTest, AnimationSwitchesTheSprite)
{
    Texture2D* texture = Opaque(64, 64);
    Sprite* s = MakeSprite(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
    SpriteRenderer* r = MakeRenderer();
    SpriteRendererAnimationBinding binding;
    animation::GenericBinding generated;
    // A value that is not the expected result, so the zero checked further down proves that
    // GenerateBinding wrote the field.
    generated.attribute = 77;
    // The flag tells whether the curve holds object references. m_Sprite is refused without it,
    // and m_Color is refused with it.
    EXPECT_FALSE(binding.GenerateBinding("m_Sprite", false, generated));
    EXPECT_FALSE(binding.GenerateBinding("m_Color", true, generated));
    ASSERT_TRUE(binding.GenerateBinding("m_Sprite", true, generated));
    EXPECT_EQ(generated.attribute, 0u);
    generated.isPPtrCurve = 1;
    BoundCurve bound;
    // BindValue returns the type of object the curve may supply and fills bound, which the set and
    // get calls below need.
    ASSERT_EQ(binding.BindValue(*r, generated, bound), TypeOf<Sprite>());
    binding.SetObjectReferenceValue(bound, s->GetInstanceID());
    EXPECT_EQ(binding.GetObjectReferenceValue(bound), s->GetInstanceID());
    EXPECT_EQ(r->GetSprite(), s);
}

namespace
{
    // The stored form of a sprite whose render data is of the first version:
    // vertices with their coordinates and 16-bit indices of its own.
    struct OlderSpriteVertex
    {
        Vector3f pos;
        Vector2f uv;
        static const char* GetTypeString() { return "SpriteVertex"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(1);
            t.Transfer(pos, "pos");
            t.Transfer(uv, "uv");
        }
    };

    // Written with version 2 and four floats under the type name Rectf. The default of 32 x 32
    // serves both the sprite's rectangle and the texture rectangle.
    struct StoredRectf
    {
        float x = 0, y = 0, width = 32, height = 32;
        static const char* GetTypeString() { return "Rectf"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(2);
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(width, "width");
            t.Transfer(height, "height");
        }
    };

    struct OlderRenderData
    {
        int32_t texture = 0, alpha = 0;
        std::vector<OlderSpriteVertex> vertices;
        std::vector<uint16_t> indices;
        // Recognisable values which the test expects back unchanged after the conversion.
        Vector4f uvTransform = Vector4f(100, 16, 100, 16);
        static const char* GetTypeString() { return "SpriteRenderData"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(1);
            PPtr<Texture2D> tex(texture), alphaTex(alpha);
            t.Transfer(tex, "texture");
            t.Transfer(alphaTex, "alphaTexture");
            t.Transfer(vertices, "vertices");
            t.Transfer(indices, "indices");
            // Indices are 2 bytes each, so an odd number of them ends off a four-byte boundary: 3
            // indices take 6 bytes. The padding puts the floats that follow where a reader expects
            // them.
            t.Align();
            StoredRectf rect;
            t.Transfer(rect, "textureRect");
            Vector2f offset(0, 0), atlas(-1, -1);
            t.Transfer(offset, "textureRectOffset");
            t.Transfer(atlas, "atlasRectOffset");
            uint32_t settings = 0;
            t.Transfer(settings, "settingsRaw");
            t.Transfer(uvTransform, "uvTransform");
        }
    };

    // The order of the calls in Transfer, not the order of the fields, fixes the stored layout.
    // The type tree and the bytes both come from this one function and so agree with each other.
    struct OlderSprite
    {
        core::string name = core::string("old", kMemString);
        StoredRectf rect;
        Vector2f offset = Vector2f(0, 0), pivot = Vector2f(0.5f, 0.5f);
        Vector4f border = Vector4f(0, 0, 0, 0);
        float pixelsToUnits = 100;
        uint32_t extrude = 0;
        bool isPolygon = false;
        OlderRenderData rd;
        static const char* GetTypeString() { return "Sprite"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(name, "m_Name");
            t.Transfer(rect, "m_Rect");
            t.Transfer(offset, "m_Offset");
            t.Transfer(border, "m_Border");
            t.Transfer(pixelsToUnits, "m_PixelsToUnits");
            t.Transfer(pivot, "m_Pivot");
            t.Transfer(extrude, "m_Extrude");
            t.Transfer(isPolygon, "m_IsPolygon");
            // The bool before this takes a single byte, so padding is needed before the render
            // data.
            t.Align();
            t.Transfer(rd, "m_RD");
            t.Align();
        }
    };
}

TEST_F(SpriteTest, FirstVersionRenderDataBecomesOneSubMesh)
{
    struct Case
    {
        std::vector<uint16_t> indices;
        uint32_t expectedIndices;
    };
    // Indices past the vertices give no mesh rather than a bad one.
    for (const Case& c : { Case{ { 0, 1, 2, 2, 1, 3 }, 6u }, Case{ { 0, 1, 7 }, 0u } })
    {
        OlderSprite older;
        // Makes the unit square (0,0), (1,0), (0,1), (1,1) from the two low bits of i, with u
        // rising by 0.25 per vertex. Index 7 of the second case therefore lies past the last
        // vertex, 3.
        for (int i = 0; i < 4; ++i)
            older.rd.vertices.push_back({ Vector3f(float(i & 1), float(i >> 1), 0), Vector2f(0.25f * float(i), 0.5f) });
        older.rd.indices = c.indices;
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeOf(older, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(older, bytes, 0));
        MemoryCacheReader cache(bytes);
        Sprite* back = New<Sprite>();
        // This reader is led by the type tree of the stored form instead of the current layout,
        // which is how fields of an older version can be recognised and converted.
        TypeTreeReader reader(TypeTreeIterator(&tree, 0), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        back->TransferCheckedRead(reader);
        EXPECT_STREQ(back->GetName(), "old");
        const SpriteRenderData& rd = back->GetRenderData();
        EXPECT_EQ(rd.GetMesh().GetIndexCount(), c.expectedIndices);
        // Checked in both cases: refusing the mesh must not lose the rest of the render data.
        EXPECT_EQ(rd.uvTransform, Vector4f(100, 16, 100, 16));
        // A refused mesh has no sub-mesh or vertices to look at, so the remaining checks do not
        // apply.
        if (c.expectedIndices == 0)
            continue;
        ASSERT_EQ(rd.GetMesh().m_SubMeshes.size(), 1u);
        // The older form has no sub-mesh list. The conversion has to create one entry that covers
        // all 4 vertices.
        EXPECT_EQ(rd.GetMesh().m_SubMeshes[0].vertexCount, 4u);
        EXPECT_EQ(Positions(rd)[3], Vector3f(1, 1, 0));
        EXPECT_EQ(UVs(rd)[2], Vector2f(0.5f, 0.5f));
    }
}

namespace
{
    // Render nodes of the given renderers through the registered builders,
    // drawn on a recording device.
    struct SpriteFrame
    {
        RecordingGfxDevice device;
        RenderNodeQueue queue;
        std::vector<RendererSceneEntry> entries;
        std::vector<int32_t> visible;
        // The test's device comes back afterwards: sprites drop the buffers
        // made here through it when the test destroys them.
        GfxDevice* previous = GetGfxDevice();
        explicit SpriteFrame(const std::vector<SpriteRenderer*>& renderers)
        {
            // The member previous was initialised before this body runs, so it already holds the
            // device that was current until now.
            SetGfxDevice(&device);
            // The layouts sprite draws write, resolved at the player's graphics start.
            GetMeshVertexFormatManager().InitializeStaticFormats();
            for (size_t i = 0; i < renderers.size(); ++i)
            {
                RendererSceneEntry e;
                e.renderer = renderers[i];
                entries.push_back(e);
                visible.push_back(int32_t(i));
            }
            RenderNodeBuildInput input;
            // The visible list holds positions in entries. Pointers to both arrays are taken after
            // the loop, because adding elements may move the storage.
            input.sources[0] = entries.data();
            input.lists[0] = VisibleRendererList{ visible.data(), int32_t(visible.size()) };
            BuildRenderNodes(queue, input, 0);
        }
        ~SpriteFrame() { SetGfxDevice(previous); }
        void DrawAll()
        {
            std::vector<RenderNodeSubMeshPair> pairs;
            // Takes one pair per node in the queue, not per renderer, as a renderer may have been
            // refused. A sprite has a single sub-mesh, hence 0.
            for (uint32_t i = 0; i < queue.GetSize(); ++i)
                pairs.push_back(RenderNodeSubMeshPair{ i, 0 });
            // The pass names the channels to write and carries no instancing layout, so these
            // draws go through the dynamic vertex buffer.
            const RenderNodePass pass{ (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0) };
            DrawSpriteNodes(queue, pairs.data(), pairs.size(), &pass, kSpriteBatchingAllowed);
        }
        // Reads a vertex back from what was written to the dynamic buffer. It relies on the
        // position being the first thing in each vertex, at offset 0.
        Vector3f Position(size_t chunk, uint32_t vertex) const
        {
            const RecordingDynamicVBO::Chunk& c = const_cast<RecordingGfxDevice&>(device).Vbo().chunks[chunk];
            Vector3f p;
            std::memcpy(&p, c.vertices.data() + size_t(vertex) * c.stride, sizeof(p));
            return p;
        }
    };
}

TEST_F(SpriteTest, SmallSpritesBatchIntoOneDrawAndLargeOnesDrawAlone)
{
    Texture2D* texture = Opaque(64, 64);
    Sprite* small = MakeSprite(*texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f));
    SpriteRenderer* a = MakeRenderer();
    SpriteRenderer* b = MakeRenderer();
    a->SetSprite(small->GetInstanceID());
    b->SetSprite(small->GetInstanceID());
    a->SetFlip(true, false);
    {
        // The inner scope ends this frame before the next one starts, so the second frame counts
        // its draws on a new device from zero.
        SpriteFrame frame({ a, b });
        ASSERT_EQ(frame.queue.GetSize(), 2u);
        frame.DrawAll();
        RecordingDynamicVBO& vbo = frame.device.Vbo();
        ASSERT_EQ(vbo.draws.size(), 1u);
        // Both quads share one chunk: 4 + 4 vertices and 6 + 6 indices. Vertices 0 to 3 belong to
        // the first renderer and 4 to 7 to the second, so 0 and 4 are the same corner.
        EXPECT_EQ(vbo.chunks[0].usedVertices, 8u);
        EXPECT_EQ(vbo.chunks[0].usedIndices, 12u);
        // The flipped sprite's vertices are mirrored about its pivot.
        EXPECT_FLOAT_EQ(frame.Position(0, 0).x, -frame.Position(0, 4).x);
        EXPECT_FLOAT_EQ(frame.Position(0, 0).y, frame.Position(0, 4).y);
    }

    // A sprite past 300 vertices is drawn on its own.
    Sprite* large = MakeSprite(*texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f));
    // 301 is the first count past the limit. The index 300 names the last of these vertices, so
    // the mesh itself is valid and size alone decides.
    std::vector<Vector3f> positions(301, Vector3f(0, 0, 0));
    const uint16_t indices[3] = { 0, 1, 300 };
    ASSERT_TRUE(large->GetRenderData().SetMesh(positions.data(), 301, indices, 3));
    b->SetSprite(large->GetInstanceID());
    SpriteFrame frame({ a, b });
    frame.DrawAll();
    // One draw for the small sprite and one for the large: a sprite that cannot join ends the
    // batch.
    EXPECT_EQ(frame.device.Vbo().draws.size(), 2u);
}

// A sprite is lit by neither probe kind, whatever usage its renderer asks for.
TEST_F(SpriteTest, SpriteNodesUseNoProbes)
{
    Texture2D* texture = Opaque(64, 64);
    Sprite* sprite = MakeSprite(*texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f));
    // The four values a two-bit usage field can hold. They are merged into the flags with an or,
    // so 0 leaves the renderer's default usage in place.
    for (const uint32_t usage : { 0u, 1u, 2u, 3u })
    {
        SCOPED_TRACE(usage);
        SpriteRenderer* r = MakeRenderer();
        r->SetSprite(sprite->GetInstanceID());
        r->m_RendererFlags |= (usage << kReflectionProbeUsageShift) | (usage << kLightProbeUsageShift);
        SpriteFrame frame({ r });
        ASSERT_EQ(frame.queue.GetSize(), 1u);
        const RenderNode& node = frame.queue.GetNode(0);
        EXPECT_EQ((node.rendererFlags >> kReflectionProbeUsageShift) & 3, 0u);
        EXPECT_EQ(node.GetLightProbeUsage(), 0);
        // -1 stands for no index, so the node refers to neither a proxy volume nor a reflection
        // probe.
        EXPECT_EQ(node.lightProbeProxyVolumeIndex, -1);
        EXPECT_EQ(node.anchorReflectionProbe, -1);
    }
}

TEST_F(SpriteTest, IncompleteMeshesMakeNoNode)
{
    Texture2D* texture = Opaque(64, 64);
    SpriteRenderer* r = MakeRenderer();
    struct Case
    {
        const char* what;
        void (*damage)(SharedMeshData& mesh);
    };
    const Case cases[] = {
        { "two sub-meshes", [](SharedMeshData& m) { m.m_SubMeshes.push_back(m.m_SubMeshes[0]); } },
        { "an index past the vertices", [](SharedMeshData& m) { m.GetIndices()[2] = 4; } },
    };
    for (const Case& c : cases)
    {
        // A new sprite per case, since the damage stays in the mesh. The renderer is reused and
        // just switched to it.
        Sprite* s = MakeSprite(*texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
        c.damage(s->GetRenderData().GetMeshForWrite());
        r->SetSprite(s->GetInstanceID());
        ConsoleCapture capture;
        // The nodes are built in this constructor, so the capture has to exist before it to see
        // the message.
        SpriteFrame frame({ r });
        EXPECT_EQ(frame.queue.GetSize(), 0u) << c.what;
        EXPECT_EQ(capture.Count("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."), 1u) << c.what;
        // Nothing of the refused mesh went to the device.
        const SharedMeshRenderingData& rd = *s->GetRenderData().renderingData;
        EXPECT_EQ(rd.m_IndexBuffer, nullptr) << c.what;
        for (const SharedMeshRenderingData::Stream& stream : rd.m_Streams)
            EXPECT_EQ(stream.buffer, nullptr) << c.what;
        EXPECT_EQ(std::count(frame.device.calls.begin(), frame.device.calls.end(), "CreateBuffer"), 0) << c.what;
    }
}

TEST_F(SpriteTest, UploadMakesTheDeviceBuffersAndAnEmptyMeshDropsThem)
{
    Texture2D* texture = Opaque(64, 64);
    Sprite* s = MakeSprite(*texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
    SpriteRenderData& rd = s->GetRenderData();
    s->PrepareRenderData();
    EXPECT_TRUE(s->IsRenderDataReady());
    ASSERT_NE(rd.renderingData->m_Streams[0].buffer, nullptr);
    // One stream holds position and texture coordinate together: 3 floats and 2 floats are 12 + 8
    // = 20 bytes per vertex.
    EXPECT_EQ(rd.renderingData->m_Streams[0].stride, 20u);
    EXPECT_NE(rd.renderingData->m_IndexBuffer, nullptr);

    // An empty mesh is accepted, not refused. The buffers go with the upload that follows, which
    // also has to clear the pending mark although there is nothing to send.
    ASSERT_TRUE(rd.SetMesh(nullptr, 0, nullptr, 0));
    rd.UploadGPUData();
    for (const SharedMeshRenderingData::Stream& stream : rd.renderingData->m_Streams)
        EXPECT_EQ(stream.buffer, nullptr);
    EXPECT_EQ(rd.renderingData->m_IndexBuffer, nullptr);
    EXPECT_EQ(rd.uploadPending, 0);
}

// A sprite node's uploaded buffers serve draws that read them directly
// (instanced and mesh-node draws): its streams, its index buffer and its one
// sub-mesh as the range, with a default stream for a wanted normal.
TEST_F(SpriteTest, NodesHandTheirUploadedBuffersToBufferDraws)
{
    Texture2D* texture = Opaque(64, 64);
    Sprite* s = MakeSprite(*texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
    SpriteRenderer* r = MakeRenderer();
    r->SetSprite(s->GetInstanceID());
    SpriteFrame frame({ r });
    ASSERT_EQ(frame.queue.GetSize(), 1u);
    const RenderNode& node = frame.queue.GetNode(0);
    const SharedMeshRenderingData& rd = *s->GetRenderData().renderingData;
    const uint32_t wanted = (1u << kChannelVertex) | (1u << kChannelTexCoord0);
    MeshDrawBuffers buffers;
    // Building the nodes has already uploaded the mesh, so the call can hand out the sprite's own
    // buffers, compared here by address.
    ASSERT_TRUE(node.GetMeshDrawData()->prepare(node, 0, wanted, buffers));
    EXPECT_EQ(buffers.indexBuffer, rd.m_IndexBuffer);
    ASSERT_EQ(buffers.streamCount, 1);
    EXPECT_EQ(buffers.streams[0].buffer, rd.m_Streams[0].buffer);
    EXPECT_EQ(buffers.range.indexCount, int32_t(s->GetRenderData().GetMesh().GetIndexCount()));
    EXPECT_EQ(buffers.range.vertexCount, 4);
    EXPECT_NE(buffers.declaration, nullptr);
    MeshDrawBuffers withNormal;
    // The sprite's mesh has no normals. Asking for them adds a second stream beside the shared
    // one, so the call still succeeds.
    ASSERT_TRUE(GetSpriteVertexStreams(node, 0, wanted | (1u << kChannelNormal), withNormal));
    EXPECT_EQ(withNormal.streamCount, 2) << "a default stream stands in for the normal";
}

// A run drawn instanced carries its pass's instancing layout: the sprites are
// then drawn from their uploaded buffers, one instanced draw for sprites that
// share a mesh, and nothing goes through the dynamic vertex buffer.
TEST_F(SpriteTest, AnInstancedRunDrawsFromTheSpritesBuffers)
{
    InitializeInstancing();
    Sprite* s = nullptr;
    // The helper runs before the frame is constructed and fills s, so the renderers have their
    // sprite by the time the nodes are built.
    SpriteFrame frame(TwoRenderersOfOneSprite(s));
    ASSERT_EQ(frame.queue.GetSize(), 2u);
    InstancingLayout layout;
    // Room for 8 instances, more than the 2 sprites, so the limit does not split the run into
    // several draws.
    layout.maxInstances = 8;
    layout.hasObjectToWorld = 1;
    const RenderNodeSubMeshPair pairs[2] = { { 0, 0 }, { 1, 0 } };
    const RenderNodePass pass{ (1u << kChannelVertex) | (1u << kChannelTexCoord0), &layout };
    DrawSpriteNodes(frame.queue, pairs, 2, &pass, kSpriteBatchingAllowed);
    EXPECT_TRUE(frame.device.Vbo().draws.empty());
    ASSERT_EQ(frame.device.drawCalls.size(), 1u);
    const RecordingGfxDevice::DrawCall& draw = frame.device.drawCalls[0];
    EXPECT_EQ(draw.indexBuffer, s->GetRenderData().renderingData->m_IndexBuffer);
    ASSERT_EQ(draw.ranges.size(), 1u);
    // One range with two instances, and the index count is that of a single sprite: the mesh is
    // repeated by the device, not copied.
    EXPECT_EQ(draw.ranges[0].instanceCount, 2);
    EXPECT_EQ(draw.ranges[0].indexCount, int32_t(s->GetRenderData().GetMesh().GetIndexCount()));

    // Without the layout the same run is batched through the dynamic vertex buffer.
    const RenderNodePass plain{ pass.channels };
    DrawSpriteNodes(frame.queue, pairs, 2, &plain, kSpriteBatchingAllowed);
    EXPECT_EQ(frame.device.Vbo().draws.size(), 1u);
    // Still the one instanced draw from before, which shows that the second run added nothing to
    // the direct draws.
    EXPECT_EQ(frame.device.drawCalls.size(), 1u);
    CleanupInstancing();
}

// The draw batcher hands a sprite run the instancing layout of a pass with an
// instanced variant (for an instancing material): the sprites go out as one
// instanced draw from their buffers. Under a pass without the variant each
// sprite draws alone through the dynamic vertex buffer, as before.
TEST_F(SpriteTest, TheBatcherGivesSpriteRunsTheLayoutOfAnInstancedPass)
{
    ShaderFX::SetSubProgramDeviceFactory(&InstancedPrograms);
    InitializeInstancing();
    Sprite* s = nullptr;
    SpriteFrame frame(TwoRenderersOfOneSprite(s));
    ASSERT_EQ(frame.queue.GetSize(), 2u);
    // Run after the frame has made the recording device current, so that the callbacks see that
    // device. The next line stops the test if instancing is not available there.
    AfterGraphicsCapsCallbacks().Invoke();
    ASSERT_TRUE(IsInstancingSupported());
    const struct Case
    {
        bool variant;
        size_t instancedDraws, bufferDraws;
    } cases[] = { { true, 1, 0 }, { false, 0, 2 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.variant);
        Shader* shader = New<Shader>();
        SerializedSubShader sub;
        SerializedPass p;
        // Bits 1 and 2 are set (2 + 4 = 6), matching the two stages that receive a sub-program in
        // the loop below.
        p.m_ProgramMask = 0x6;
        for (int stage : { 1, 2 })
            p.m_Programs[stage].m_SubPrograms.resize(1);
        p.m_HasInstancingVariant = c.variant;
        sub.m_Passes.push_back(p);
        shader->GetRecord().m_ParsedForm.m_SubShaders.push_back(sub);
        shader->Awake(0);
        Material* material = Material::CreateMaterial(shader, 0);
        made.push_back(material);
        // Acquiring takes a reference, which the Release at the end of the loop body gives back
        // after the batcher has finished with the data.
        SharedMaterialData* data = material->AcquireSharedMaterialData();
        data->flags |= SharedMaterialData::kInstancing;

        ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
        // The recording device keeps its lists across both cases, so each case is judged by how
        // much they grew.
        const size_t drawsBefore = frame.device.drawCalls.size(), bufferDrawsBefore = frame.device.Vbo().draws.size();
        {
            DrawBatcher batcher(nullptr, frame.queue, true, true, false);
            // The batcher is given its state, material and pass before any node is added. Both
            // nodes come from one sprite, so the batch flags of node 0 serve for the run.
            batcher.Prepare(state, data, shader, shader->GetRuntimeShader()->subShaders[0]->passes[0], 0, frame.queue.GetNode(0).batchFlags,
                false);
            batcher.Add(0, 0);
            batcher.Add(1, 0);
            batcher.Flush();
        }
        // The pass state is shared between the cases, so the keyword is switched off before the
        // case without the variant can inherit it.
        state.keywords.Disable(25); // INSTANCING_ON
        ASSERT_EQ(frame.device.drawCalls.size() - drawsBefore, c.instancedDraws);
        if (c.instancedDraws != 0)
        {
            EXPECT_EQ(frame.device.drawCalls.back().ranges[0].instanceCount, 2);
        }
        EXPECT_EQ(frame.device.Vbo().draws.size() - bufferDrawsBefore, c.bufferDraws);
        data->Release();
    }
    // The factory is set for the whole process and not for this fixture, so it is cleared for the
    // tests that run later.
    ShaderFX::SetSubProgramDeviceFactory(nullptr);
    CleanupInstancing();
}
