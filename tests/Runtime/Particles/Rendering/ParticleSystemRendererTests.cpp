// The renderer component: its setting checks, material slots, the mesh
// cache and its clean-up when a mesh goes, and its stored form.
#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"

// The minimum is held at 0 or above, the maximum is raised to the minimum when it is smaller, and
// the normal direction is kept within 0 to 1. In the second case 0.6 and 0.2 become 0.6 and 0.6:
// the maximum gives way, not the minimum.
TEST(ParticleSystemRenderer, ChecksClampTheSizesAndNormalDirection)
{
    struct Case
    {
        float minSize, maxSize, normal;
        float expectMin, expectMax, expectNormal;
    };
    const Case cases[] = {
        { -1.0f, 0.2f, 3.0f, 0.0f, 0.2f, 1.0f },
        { 0.6f, 0.2f, -2.0f, 0.6f, 0.6f, 0.0f },
        { 0.1f, 0.5f, 0.5f, 0.1f, 0.5f, 0.5f },
    };
    ParticleObject o;
    for (const Case& c : cases)
    {
        // This reference is to the live settings, so the values read after CheckConsistency are
        // the corrected ones.
        ParticleRendererSettings& s = o.renderer->GetSettingsForWrite();
        s.minParticleSize = c.minSize;
        s.maxParticleSize = c.maxSize;
        s.normalDirection = c.normal;
        o.renderer->CheckConsistency();
        EXPECT_EQ(s.minParticleSize, c.expectMin);
        EXPECT_EQ(s.maxParticleSize, c.expectMax);
        EXPECT_EQ(s.normalDirection, c.expectNormal);
    }
}

TEST(ParticleSystemRenderer, LoadingGivesASecondMaterialSlot)
{
    ParticleObject o;
    o.renderer->SetMaterialCount(1);
    // Awake raises the count to two but never cuts it, as the three slots below show.
    o.renderer->Awake(0);
    EXPECT_EQ(o.renderer->GetMaterialCount(), 2);
    o.renderer->SetMaterialCount(3);
    o.renderer->Awake(0);
    EXPECT_EQ(o.renderer->GetMaterialCount(), 3);
}

TEST(ParticleSystemRenderer, CacheKeepsSingleSubMeshMeshesPackedToTheFront)
{
    ParticleObject o;
    Mesh* twoParts = MakeParticleMesh(6, 3, 2);
    Mesh* onePart = MakeParticleMesh(4, 6);
    o.renderer->SetMeshReference(0, twoParts->GetInstanceID());
    // Slot 1 stays unset and slot 0 holds a mesh with two sub-meshes, which the cache refuses. The
    // mesh from slot 2 must therefore move to cache slot 0, so cache positions need not match
    // reference positions.
    o.renderer->SetMeshReference(2, onePart->GetInstanceID());
    o.renderer->UpdateCachedMeshes();
    EXPECT_EQ(o.renderer->GetCachedMesh(0), onePart);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(o.renderer->GetCachedMesh(i), nullptr) << i;
    EXPECT_GT(o.renderer->GetLargestMeshExtent(), 0.0f);
    DestroyObjectChecked(twoParts);
    DestroyObjectChecked(onePart);
    // The entry is cleared by the mesh's destruction alone, with no further UpdateCachedMeshes;
    // otherwise the cache would keep a dangling pointer.
    EXPECT_EQ(o.renderer->GetCachedMesh(0), nullptr);
}

TEST(ParticleSystemRenderer, DestroyingACachedMeshClearsOnlyItsSlot)
{
    ParticleObject o;
    Mesh* a = MakeParticleMesh(3, 3);
    Mesh* b = MakeParticleMesh(4, 6);
    o.renderer->SetMeshReference(0, a->GetInstanceID());
    o.renderer->SetMeshReference(1, b->GetInstanceID());
    o.renderer->UpdateCachedMeshes();
    ASSERT_EQ(o.renderer->GetCachedMesh(0), a);
    ASSERT_EQ(o.renderer->GetCachedMesh(1), b);
    DestroyObjectChecked(a);
    EXPECT_EQ(o.renderer->GetCachedMesh(0), nullptr);
    // Destruction leaves a gap and does not repack: b stays in slot 1, so code that walks the
    // cache between updates can meet a null before a valid mesh.
    EXPECT_EQ(o.renderer->GetCachedMesh(1), b);
    DestroyObjectChecked(b);
    EXPECT_EQ(o.renderer->GetCachedMesh(1), nullptr);
}

TEST(ParticleSystemRenderer, StripMeshesAreCachedAsTriangleLists)
{
    ParticleObject o;
    Mesh* m = MakeParticleMesh(4, 6);
    const uint32_t strip[4] = { 0, 1, 2, 3 };
    // Replaces the triangle list made by MakeParticleMesh, and has to come before the cache update
    // that converts the strip.
    ASSERT_TRUE(m->SetIndices(strip, 4, 0, kPrimitiveTriangleStrip, 0));
    o.renderer->SetMeshReference(0, m->GetInstanceID());
    o.renderer->UpdateCachedMeshes();
    const dynamic_array<uint16_t>* list = o.renderer->GetCachedStripIndices(0);
    ASSERT_NE(list, nullptr);
    // A strip of n indices holds n - 2 triangles, so 4 indices give 2 triangles and 6 list
    // indices.
    EXPECT_EQ(list->size(), 6u);
    DestroyObjectChecked(m);
}

TEST(ParticleSystemRenderer, StoredFormKeepsTheSettings)
{
    ParticleObject a, b;
    ParticleRendererSettings& s = a.renderer->GetSettingsForWrite();
    s.renderMode = kParticleRenderStretchedQuad;
    s.sortMode = kParticleSortOldestOnTop;
    s.pivot = Vector3f(1, 2, 3);
    s.useCustomVertexStreams = true;
    const uint8_t streams[] = { kParticleStreamPosition, kParticleStreamCenter, kParticleStreamEnd };
    // Overwrites only the first three entries; kParticleStreamEnd marks where the list stops.
    std::memcpy(s.vertexStreams, streams, sizeof(streams));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBytes(*a.renderer, bytes, 0, nullptr));
    // The record names the writer's game object; the reader stays on its own.
    GameObject* owner = b.renderer->GetGameObjectPtr();
    // The reader works on the bytes through this cache, so both must outlive the read, and the
    // reader is closed before they go.
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    b.renderer->TransferRead(reader);
    reader.GetCachedReader().Close();
    // Without this, b's renderer would keep pointing at a's game object after the read, and the
    // two objects would no longer be torn down independently.
    b.renderer->SetGameObjectInternal(owner);
    const ParticleRendererSettings& r = b.renderer->GetSettings();
    EXPECT_EQ(r.renderMode, kParticleRenderStretchedQuad);
    EXPECT_EQ(r.sortMode, kParticleSortOldestOnTop);
    EXPECT_EQ(r.pivot.z, 3.0f);
    EXPECT_TRUE(r.useCustomVertexStreams);
    EXPECT_EQ(r.vertexStreams[1], kParticleStreamCenter);
    EXPECT_EQ(r.vertexStreams[2], kParticleStreamEnd);
    // A read that changes the render mode forces a new layout.
    EXPECT_NE(r.lastCustomFlag, r.useCustomVertexStreams);
}
