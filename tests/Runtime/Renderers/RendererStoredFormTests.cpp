#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"
#include "tests/support/DamagedBytes.h"

namespace
{
    // The record names the writer's game object; the reader stays on its own,
    // which still lists it and destroys it with the test's objects.
    void ReadPlain(Renderer& into, const dynamic_array<uint8_t>& bytes)
    {
        GameObject* owner = into.GetGameObjectPtr();
        MemoryCacheReader cache(bytes);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        into.TransferRead(reader);
        reader.GetCachedReader().Close();
        into.SetGameObjectInternal(owner);
    }

    void ReadChecked(Renderer& into, const dynamic_array<uint8_t>& bytes, const TypeTree& tree)
    {
        GameObject* owner = into.GetGameObjectPtr();
        MemoryCacheReader cache(bytes);
        TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        into.TransferCheckedRead(reader);
        into.SetGameObjectInternal(owner);
    }

    dynamic_array<uint8_t> Write(Renderer& r)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        EXPECT_TRUE(WriteObjectToBytes(r, bytes, 0, nullptr));
        return bytes;
    }
}

TEST(RendererStoredForm, RecordSizeFollowsTheMaterialCount)
{
    for (int materials : { 0, 1, 5 })
    {
        // The renderer record alone, and the mesh renderer's with its one reference after it.
        RendererOnObject<LineRenderer> line;
        line.renderer->SetMaterialCount(materials);
        EXPECT_EQ(Write(*line.renderer).size(), size_t(108 + 12 * materials)) << materials;
        RendererOnObject<MeshRenderer> o;
        o.renderer->SetMaterialCount(materials);
        const dynamic_array<uint8_t> bytes = Write(*o.renderer);
        EXPECT_EQ(bytes.size(), size_t(120 + 12 * materials)) << materials;
        int32_t count = -1;
        std::memcpy(&count, bytes.data() + 56, 4);
        EXPECT_EQ(count, materials);
    }
}

TEST(RendererStoredForm, RoundTripsEveryField)
{
    RendererOnObject<MeshRenderer> a, b;
    Renderer& r = *a.renderer;
    r.SetMaterialCount(3);
    r.SetSharedMaterial(11, 0);
    r.SetSharedMaterial(13, 2);
    r.SetStaticBatchInfo(4, 2);
    r.SetSortingLayer(-3);
    r.SetSortingOrder(-7);
    r.m_SortingLayerID = 1234;
    r.m_LightmapIndex = 5;
    r.m_LightmapTilingOffset = Vector4f(2, 3, 4, 5);
    r.m_Enabled = false;
    r.m_RendererFlags = (r.m_RendererFlags & ~(3u << kCastShadowsShift)) | (3u << kCastShadowsShift);
    r.SetReceiveShadows(false);
    const dynamic_array<uint8_t> bytes = Write(r);
    ReadPlain(*b.renderer, bytes);
    const Renderer& c = *b.renderer;
    ASSERT_EQ(c.GetMaterialCount(), 3);
    EXPECT_EQ(c.GetMaterialID(0), 11);
    EXPECT_EQ(c.GetMaterialID(1), 0);
    EXPECT_EQ(c.GetMaterialID(2), 13);
    EXPECT_EQ(c.GetStaticBatchInfo().firstSubMesh, 4);
    EXPECT_EQ(c.GetStaticBatchInfo().subMeshCount, 2);
    EXPECT_EQ(c.GetSortingLayer(), -3);
    EXPECT_EQ(c.GetSortingOrder(), -7);
    EXPECT_EQ(c.m_SortingLayerID, 1234);
    EXPECT_EQ(c.m_LightmapIndex, 5);
    EXPECT_EQ(c.m_LightmapTilingOffset, Vector4f(2, 3, 4, 5));
    EXPECT_FALSE(c.m_Enabled);
    EXPECT_EQ(c.GetCastShadows(), 3);
    EXPECT_FALSE(c.GetReceiveShadows());

    // The checked read against the written tree reads the same.
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    r.TransferTypeTree(generator);
    RendererOnObject<MeshRenderer> d;
    ReadChecked(*d.renderer, bytes, tree);
    EXPECT_EQ(d.renderer->GetMaterialCount(), 3);
    EXPECT_EQ(d.renderer->GetMaterialID(2), 13);
    EXPECT_EQ(d.renderer->GetSortingOrder(), -7);
    EXPECT_EQ(d.renderer->GetCastShadows(), 3);
}

TEST(RendererStoredForm, SettingsBytesAreCutToTheirWidth)
{
    RendererOnObject<MeshRenderer> a, b;
    dynamic_array<uint8_t> bytes = Write(*a.renderer);
    bytes[13] = 6; // m_CastShadows
    bytes[14] = 2; // m_ReceiveShadows
    ReadPlain(*b.renderer, bytes);
    EXPECT_EQ(b.renderer->GetCastShadows(), 2);
    EXPECT_FALSE(b.renderer->GetReceiveShadows());
}

TEST(RendererStoredForm, DamagedRecordsReadWithoutHarm)
{
    RendererOnObject<MeshRenderer> a;
    a.renderer->SetMaterialCount(4);
    const dynamic_array<uint8_t> bytes = Write(*a.renderer);
    testsupport::ForEachDamagedCopy(bytes, "VR_RENDERER_FUZZ_RUNS", 300, 33u, [](const dynamic_array<uint8_t>& damaged) {
        RendererOnObject<MeshRenderer> b;
        ReadPlain(*b.renderer, damaged);
        b.renderer->CheckConsistency();
        EXPECT_LE(b.renderer->GetStaticBatchInfo().subMeshCount, b.renderer->GetMaterialCount());
    });
}
