/*
 * Exercises LightmapSettings and its GISceneMapping without drawing anything. Additive scenes are
 * merged from a second settings object into the active one, which appends their lightmaps and
 * mapping rows and shifts the indices of the renderers passed in; unloading a scene reverses this
 * for the scenes after it. Other tests cover the shared data that is copied before a change while
 * someone holds it, the real-time decode values, the mapping's lookups, and the stored form, where
 * an inconsistent mapping is dropped on reading.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tests/support/DamagedBytes.h"

[[gnu::used]] static ModuleClassRegistrar* const kLightmapRegistrar = &gLightmapSettingsClass;

namespace
{
using gitest::H;

// A renderer record for index tests only.
struct IndexHolder : BaseRenderer
{
    // Takes the baked index first and the real-time index second; merging and unloading rewrite
    // these two fields in place.
    IndexHolder(uint16_t baked, uint16_t realtime) : BaseRenderer(0)
    {
        m_LightmapIndex = baked;
        m_LightmapIndexDynamic = realtime;
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int) const override { return 0; }
};

// One system with one renderer in one atlas.
GISceneMapping OneSystem(uint64_t tag, int32_t rendererID)
{
    GISceneMapping m;
    RendererGIInformation r;
    r.renderer = rendererID;
    m.m_Renderers.push_back(r);
    SystemGIInformation s;
    s.rendererSize = 1;
    // The second word tells the three hashes of one tag apart: 1 for the input system, 2 for the
    // radiosity system, 3 for the atlas. A lookup that compares the wrong hash therefore finds
    // nothing.
    s.inputSystemHash = H(tag, 1);
    s.radiositySystemHash = H(tag, 2);
    m.m_Systems.push_back(s);
    SystemAtlasInformation a;
    a.atlasSize = 64;
    a.atlasHash = H(tag, 3);
    m.m_SystemAtlases.push_back(a);
    // The lookup is derived from the tables, so it is rebuilt once they are filled.
    m.RebuildLookup();
    return m;
}

class LightmapSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        active = MakeObject<LightmapSettings>();
        // Plays the scene being merged in, while active is the one that receives it.
        loaded = MakeObject<LightmapSettings>();
    }
    void TearDown() override
    {
        Object::DestroySingle(active);
        Object::DestroySingle(loaded);
    }
    LightmapSettings* active = nullptr;
    LightmapSettings* loaded = nullptr;
};
} // namespace

TEST_F(LightmapSettingsTest, AppendingPastTheLimitIsRefused)
{
    // 65531 + 3 = 65534 is one past the limit, so the append is refused and the list keeps its
    // size. Further down, 65530 + 3 = 65533 meets the limit exactly and is accepted.
    active->SetLightmaps(std::vector<LightmapData>(65531));
    PrintedText printed;
    EXPECT_FALSE(active->AppendLightmaps(7, std::vector<LightmapData>(3)));
    EXPECT_EQ(printed.Count("Can't append 3 lightmaps, since that would exceed the 65533 lightmaps limit. "), 1u);
    EXPECT_EQ(active->GetLightmaps().size(), 65531u);
    active->SetLightmaps(std::vector<LightmapData>(65530));
    EXPECT_TRUE(active->AppendLightmaps(7, std::vector<LightmapData>(3)));
    EXPECT_EQ(active->GetSharedData().m_Lightmaps.size(), 65533u);
}

TEST_F(LightmapSettingsTest, AdditiveScenesShiftTheirRenderersIndices)
{
    // Scene A: two lightmaps and one atlas.
    active->AppendLightmaps(1, std::vector<LightmapData>(2));
    active->GetSceneMapping() = OneSystem(0xA, 100);
    // The mapping was assigned directly instead of being merged, so its rows are tied to scene 1
    // by hand.
    active->GetSceneMapping().SetSceneRange(1);
    loaded->SetLightmaps(std::vector<LightmapData>(1));
    loaded->GetSceneMapping() = OneSystem(0xB, 200);
    IndexHolder plain(0, 0), marked(0xFFFF, 0);
    // Scene A already holds two lightmaps and one atlas, so a baked index of 0 becomes 2 and a
    // real-time index of 0 becomes 1. The baked marker 0xFFFF stays put while the same renderer's
    // real-time index still moves.
    active->MergeAdditiveScene(2, *loaded, { &plain, &marked });
    EXPECT_EQ(plain.m_LightmapIndex, 2);
    EXPECT_EQ(plain.m_LightmapIndexDynamic, 1);
    EXPECT_EQ(marked.m_LightmapIndex, 0xFFFF) << "markers never move";
    EXPECT_EQ(marked.m_LightmapIndexDynamic, 1);
    const GISceneMapping& m = active->GetSceneMapping();
    ASSERT_EQ(m.m_Systems.size(), 2u);
    // The merged rows point into the joined tables: the renderer, atlas and system that were row 0
    // in scene B are now row 1.
    EXPECT_EQ(m.m_Systems[1].rendererIndex, 1u);
    EXPECT_EQ(m.m_Systems[1].atlasIndex, 1);
    EXPECT_EQ(m.m_Renderers[1].systemId, 1);
    EXPECT_EQ(m.GetInputSystemHashOfRenderer(200), H(0xB, 1));
    EXPECT_EQ(active->GetLightmaps().size(), 3u);
}

TEST_F(LightmapSettingsTest, UnloadingAMiddleSceneLowersLaterIndices)
{
    active->AppendLightmaps(1, std::vector<LightmapData>(2));
    active->GetSceneMapping() = OneSystem(0xA, 100);
    active->GetSceneMapping().SetSceneRange(1);
    for (int scene : { 2, 3 })
    {
        loaded->SetLightmaps(std::vector<LightmapData>(2));
        loaded->GetSceneMapping() = OneSystem(uint64_t(scene), 100 * scene);
        // A throwaway renderer that only satisfies the merge; the renderers checked below are
        // given their merged indices by hand.
        IndexHolder none(0, 0);
        active->MergeAdditiveScene(scene, *loaded, { &none });
    }
    // Renderers of scenes 1, 2, 3 after the merges.
    IndexHolder a(1, 0), b(3, 1), c(5, 2);
    active->OnSceneUnloaded(3, { &a, &b, &c });
    EXPECT_EQ(c.m_LightmapIndex, 5) << "the last scene's removal remaps nothing";
    EXPECT_EQ(active->GetLightmaps().size(), 4u);
    active->OnSceneUnloaded(2, { &a, &b });
    EXPECT_EQ(a.m_LightmapIndex, 1);
    EXPECT_EQ(a.m_LightmapIndexDynamic, 0);
    EXPECT_EQ(b.m_LightmapIndex, 3) << "scene 2 was last once scene 3 left";
    EXPECT_EQ(active->GetSceneMapping().m_Systems.size(), 1u);

    // A middle scene leaves while a later one stays.
    for (int scene : { 4, 5 })
    {
        loaded->SetLightmaps(std::vector<LightmapData>(2));
        loaded->GetSceneMapping() = OneSystem(uint64_t(scene), 100 * scene);
        IndexHolder none(0, 0);
        active->MergeAdditiveScene(scene, *loaded, { &none });
    }
    // Scene 5 owns lightmaps 4-5 and atlas 2 here. Removing scene 4 takes out two lightmaps and
    // one atlas below it, so 5 becomes 3 and 2 becomes 1.
    IndexHolder later(5, 2);
    active->OnSceneUnloaded(4, { &later });
    EXPECT_EQ(later.m_LightmapIndex, 3);
    EXPECT_EQ(later.m_LightmapIndexDynamic, 1);
    // Scene 5's system has moved down into the row that scene 4 left, behind scene 1's row 0.
    EXPECT_EQ(active->GetSceneMapping().m_Systems[1].inputSystemHash, H(5, 1));
    EXPECT_TRUE(active->GetSceneMapping().IsConsistent());
}

TEST_F(LightmapSettingsTest, ADifferentLightmapsModeWarns)
{
    active->SetLightmapsMode(1);
    loaded->SetLightmapsMode(0);
    loaded->SetLightmaps(std::vector<LightmapData>(1));
    PrintedText printed;
    // A mode mismatch only warns: the merge goes on and the mode of the active settings wins.
    active->MergeAdditiveScene(2, *loaded, {});
    EXPECT_EQ(printed.Count("The loaded level has a different lightmaps mode than the current one. Current: Directional. Loaded: "
                            "Non-Directional. Will use: Directional."),
        1u);
    EXPECT_EQ(active->GetLightmapsMode(), 1);
}

TEST_F(LightmapSettingsTest, SharedDataIsCopiedBeforeAChange)
{
    LightmapData d;
    d.m_ShadowMask = 987654; // resolves to nothing
    active->SetLightmaps({ d });
    EXPECT_FALSE(active->GetSharedData().m_HasShadowMask);
    // This extra reference is what forces the next change onto a copy; it has to be given back
    // with Release at the end.
    SharedLightmapSettingsData* held = active->AcquireSharedData();
    const LightmapTextureTriple t{ 5, 6, 7 };
    active->SetRealtimeLightmapTextures(&t, 1);
    EXPECT_TRUE(held->m_RealtimeLightmaps.empty()) << "a job's copy stays as it was";
    EXPECT_EQ(active->GetSharedData().m_RealtimeLightmaps.size(), 1u);
    held->Release();
}

TEST_F(LightmapSettingsTest, RealtimeDecodeValuesFollowFormatAndColourSpace)
{
    // This object is constructed without being registered, which is why it is deleted with
    // DeleteUnregistered and not DestroySingle.
    PlayerSettings* player = static_cast<PlayerSettings*>(ConstructObjectOfClass<PlayerSettings>(kMemBaseObject, kCreateObjectDefault));
    player->m_ActiveColorSpace = 0;
    SetManagerInTable(kPlayerSettingsIndex, player);
    SetGIOutputFormat(4);
    float v[4];
    active->GetRealtimeLightmapDecodeValues(v);
    EXPECT_EQ(v[0], 5.0f);
    EXPECT_EQ(v[1], 0.45454547f);
    EXPECT_EQ(v[2], 0.0f);
    player->m_ActiveColorSpace = 1;
    SetGIOutputFormat(22);
    active->GetRealtimeLightmapDecodeValues(v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 1.0f);
    // The table entry is cleared before the object is deleted, so the table is never left with a
    // dangling pointer.
    SetManagerInTable(kPlayerSettingsIndex, nullptr);
    Object::DeleteUnregistered(player);
}

TEST(GISceneMapping, QueriesAndPlacements)
{
    GISceneMapping m = OneSystem(1, 10);
    m.m_Renderers[0].dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
    EXPECT_EQ(m.FindSystem(H(1, 1)), 0);
    EXPECT_EQ(m.FindSystem(H(9, 9)), -1);
    EXPECT_EQ(m.FindRenderer(11), nullptr);
    // There is only system 0, and an index past the table gives a count of 0.
    EXPECT_EQ(m.GetRendererCount(3), 0);
    // The atlas is looked up by its system's input hash, not by the atlas's own hash, which is
    // H(1, 3).
    EXPECT_EQ(m.FindSystemAtlas(H(1, 1))->atlasSize, 64);
    const GISystemPlacement p{ 4, 2, 1, 1 };
    // The scale comes out as 0.5 / 4 = 0.125 and 0.5 / 2 = 0.25. The offset is 0.25 less that
    // scale on each axis, which gives 0.125 and 0.
    const Vector4f st = GISceneMapping::GetRealtimeLightmapST(&p, m.m_Renderers[0]);
    EXPECT_FLOAT_EQ(st.x, 0.125f);
    EXPECT_FLOAT_EQ(st.y, 0.25f);
    EXPECT_FLOAT_EQ(st.z, 0.25f - 0.125f);
    EXPECT_FLOAT_EQ(st.w, 0.25f - 0.25f);
    // A 2 × 2 terrain: chunk 3 sits at column 1, row 1.
    GISceneMapping t;
    for (int i = 0; i < 4; ++i)
    {
        SystemGIInformation s;
        s.inputSystemHash = H(50 + uint64_t(i));
        t.m_Systems.push_back(s);
    }
    RendererGIInformation r;
    r.renderer = 77;
    t.m_Renderers.push_back(r);
    // Only the first chunk's system lists the terrain renderer; the other chunks are reached
    // through the terrain entry.
    t.m_Systems[0].rendererSize = 1;
    t.m_TerrainChunks.push_back(TerrainChunksInformation{ 0, 2, 2 });
    Vector4f so;
    // H(53) belongs to system 3, which is column 3 % 2 = 1 and row 3 / 2 = 1. Each chunk spans
    // half the terrain, so scale and offset are both 0.5.
    ASSERT_TRUE(t.GetTerrainChunkScaleOffset(77, H(53), so));
    EXPECT_EQ(so.x, 0.5f);
    EXPECT_EQ(so.z, 0.5f);
    EXPECT_EQ(so.w, 0.5f);
    EXPECT_FALSE(t.GetTerrainChunkScaleOffset(77, H(99), so));
}

TEST_F(LightmapSettingsTest, StoredFormRoundTripsAndDamagedMappingsAreDropped)
{
    active->GetSceneMapping() = OneSystem(3, 55);
    active->GetSceneMapping().m_Probesets.push_back(H(8, 8));
    active->GetGISettings().m_AlbedoBoost = 2.5f;
    active->SetLightmapsMode(0);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*active, bytes, kSkipOwnerLinks, nullptr));
    ReadStoredObject(*loaded, bytes);
    EXPECT_EQ(loaded->GetGISettings().m_AlbedoBoost, 2.5f);
    EXPECT_EQ(loaded->GetLightmapsMode(), 0);
    ASSERT_EQ(loaded->GetSceneMapping().m_Systems.size(), 1u);
    EXPECT_EQ(loaded->GetSceneMapping().m_Systems[0].radiositySystemHash, H(3, 2));
    EXPECT_EQ(loaded->GetSceneMapping().GetProbesetHashes().size(), 1u);
    EXPECT_NE(loaded->GetSceneMapping().FindRenderer(55), nullptr) << "the lookup is rebuilt after a read";

    // The mapping has a single atlas, so 4 is out of range. Writing still succeeds; the check
    // happens on reading, which also discards the good mapping that loaded held from the first
    // read.
    active->GetSceneMapping().m_Systems[0].atlasIndex = 4; // past the atlas table
    ASSERT_TRUE(WriteObjectToBytes(*active, bytes, kSkipOwnerLinks, nullptr));
    PrintedText printed;
    ReadStoredObject(*loaded, bytes);
    EXPECT_TRUE(loaded->GetSceneMapping().m_Systems.empty());
    EXPECT_EQ(printed.Count("The GI scene mapping of this scene is damaged and is ignored."), 1u);

    // The same object takes in each damaged copy in turn, so a read must end with a consistent
    // mapping whatever the previous one left behind.
    testsupport::ForEachDamagedCopy(bytes, "VR_GI_FUZZ_RUNS", 300, 41u, [&](const dynamic_array<uint8_t>& damaged) {
        ReadStoredObject(*loaded, damaged);
        EXPECT_TRUE(loaded->GetSceneMapping().IsConsistent());
    });
}
