/*
 * Drives GIManager against the fake kit and checks what reaches it: lights, systems, environment,
 * emission and worker settings. The fixture puts the settings objects into the manager table; a
 * test then usually installs a FakeKitScope, creates the GIManager and calls UpdateSceneData,
 * which creates the kit's update manager. Outcomes are read from the fake's logs, the printed
 * messages and the settings objects. Tests without the fixture cover the helpers around it, such
 * as thread counts, texture kinds, probe lookups and debug sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/GI/GIManager.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/ProbeSetLookups.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/GI/FakeGIKit.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tests/support/Files.h"

// Naming the registrars here makes the program refer to them, so a linker that takes objects from
// static libraries on demand keeps the ones that define them. The attribute stops the compiler
// from dropping the otherwise unreferenced array.
[[gnu::used]] static ModuleClassRegistrar* const kManagerRegistrars[] = { &gLightmapSettingsClass, &gLightClasses, &gRenderSettingsClass,
    &gTextureClasses };

namespace
{
using gitest::H;

class GIManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order runs from the object model to the objects made in it, then to the table that
        // points at them.
        StartObjectModel();
        settings = MakeObject<LightmapSettings>();
        SetManagerInTable(kLightmapSettingsIndex, settings);
        render = MakeObject<RenderSettings>();
        render->m_AmbientMode = kAmbientFlat;
        SetManagerInTable(kRenderSettingsIndex, render);
        SetGIOutputFormat(4);
    }
    void TearDown() override
    {
        // The manager goes first, while the lights and settings it worked with still exist. The
        // table entries are cleared before the objects behind them are destroyed, so the table
        // holds no dead pointer. A FakeKitScope local to the test body has ended by now, so the
        // GIManager must also be destructible with no kit installed.
        manager.reset();
        lights.clear();
        SetManagerInTable(kLightmapSettingsIndex, nullptr);
        SetManagerInTable(kRenderSettingsIndex, nullptr);
        Object::DestroySingle(settings);
        Object::DestroySingle(render);
    }
    void AddLights(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto l = std::make_unique<ComponentOnObject<Light>>();
            l->component->Reset();
            l->component->SetType(kLightPoint);
            // A different x for each light keeps the hashes of these point lights apart, since
            // position enters the hash of a point light.
            l->transform->SetLocalPosition(Vector3f(float(i), 0, 0));
            // The light is told of the move by hand, after the new position is set.
            l->component->OnTransformChanged();
            lights.push_back(std::move(l));
        }
    }
    // One system of one renderer in a 16 × 16 atlas, its files written to `folder`.
    void WriteSystem(const std::filesystem::path& folder, const Hash128& dataHash, const Hash128& guid, bool withCore = true)
    {
        // Entries are appended to the mapping, so a second call in one test needs a fresh
        // GISceneMapping first, as the emissive test does.
        GISceneMapping& m = settings->GetSceneMapping();
        RendererGIInformation r;
        r.renderer = 4242;
        m.m_Renderers.push_back(r);
        SystemGIInformation s;
        s.rendererSize = 1;
        // The two hashes have different roles: this one is the GUID under which the kit knows the
        // system, while radiositySystemHash names its files and is the key for looking up its
        // loaded data and output textures.
        s.inputSystemHash = guid;
        s.radiositySystemHash = dataHash;
        s.atlasOffsetX = 4;
        s.atlasOffsetY = 2;
        m.m_Systems.push_back(s);
        SystemAtlasInformation a;
        // The 8 × 8 system at offset (4, 2) ends at (12, 10), inside the 16 × 16 atlas.
        a.atlasSize = 16;
        a.atlasHash = H(0xA71A5);
        m.m_SystemAtlases.push_back(a);
        // Needed after the lists have changed, because the lookup is built from them.
        m.RebuildLookup();
        // Laid out as the fake kit reads it: 16 bytes of GUID, then the width at offset 16 and the
        // height at offset 20.
        std::vector<uint8_t> core(24);
        std::memcpy(core.data(), guid.u64, 16);
        const int32_t size[2] = { 8, 8 };
        std::memcpy(core.data() + 16, size, 8);
        // A texel map of size 0 × 0 is valid and carries no values, so eight bytes are a complete
        // file.
        const int32_t ecm[2] = { 0, 0 };
        const struct
        {
            GIFileKind kind;
            std::vector<uint8_t> bytes;
        } files[] = { { kGIFileInputWorkspace, { 1, 2, 3 } }, { kGIFileVisibility, { 4 } }, { kGIFileRadSystemCore, core }, { kGIFileMaterialData, { 5 } },
            { kGIFileRGBX, { 6 } }, { kGIFileTexelMap, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(ecm), reinterpret_cast<const uint8_t*>(ecm) + 8) } };
        for (const auto& f : files)
        {
            // Leaves the other five files in place, so the missing core is the one reason for the
            // load to fail.
            if (f.kind == kGIFileRadSystemCore && !withCore)
                continue;
            const std::filesystem::path p = folder / MakeGIFileName(dataHash, GIFileExtension(f.kind)).c_str();
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        }
    }

    LightmapSettings* settings = nullptr;
    RenderSettings* render = nullptr;
    // Left null by SetUp so that a test decides whether a kit is installed before the manager
    // exists.
    std::unique_ptr<GIManager> manager;
    std::vector<std::unique_ptr<ComponentOnObject<Light>>> lights;
};
} // namespace

TEST(GIWorkers, ThreadCountsFollowTheTiersUsage)
{
    const struct
    {
        // The count is the given percentage of the processors, held between 1 and the processor
        // count: 8 at 75 gives 6, 4 at 150 would be 6 but stops at 4, and 4 at 0 or -20 still gets
        // one thread.
        int processors, usage, threads;
    } cases[] = { { 4, 25, 1 }, { 4, 50, 2 }, { 4, 100, 4 }, { 4, 0, 1 }, { 1, 100, 1 }, { 4, 150, 4 }, { 8, 75, 6 }, { 4, -20, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(GetGIWorkerThreadCount(c.processors, c.usage), c.threads) << c.processors << " / " << c.usage;
}

TEST(GILights, FalloffTableAndConeAngles)
{
    const float* t = GetGILightFalloffTable();
    const float expected[13] = { 0.07932f, 0.122807f, 0.169184f, 0.21875f, 0.271845f, 0.328859f, 0.390244f, 0.456522f, 0.528302f, 0.606299f,
        0.691358f, 0.784483f, 0.886878f };
    // The 16 entries start with two zeros and end at 1; the 13 between them are compared with
    // rounded literals, hence the tolerance.
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1], 0.0f);
    for (int i = 0; i < 13; ++i)
        EXPECT_NEAR(t[2 + i], expected[i], 5e-6f) << i;
    EXPECT_EQ(t[15], 1.0f);
    // The angle goes in as degrees and comes out as radians: 30 gives about 0.3805, which is 21.8
    // degrees.
    EXPECT_NEAR(GetGISpotInnerAngle(30.0f) * 180.0f / 3.14159265f, 21.8f, 0.05f);
}

TEST_F(GIManagerTest, WithRealtimeGIOffUpdatesLeaveTheKitUntouched)
{
    gitest::FakeKitScope kit;
    manager = std::make_unique<GIManager>();
    manager->UpdateSceneData("");
    ASSERT_NE(kit.kit.manager, nullptr);
    AddLights(3);
    settings->GetGISettings().m_EnableRealtimeLightmaps = false;
    // Creating the scene data may already have logged calls, so the frames are measured against
    // this count and not against zero.
    const size_t calls = kit.kit.manager->calls.size();
    for (int frame = 0; frame < 3; ++frame)
        manager->Update();
    EXPECT_EQ(kit.kit.manager->calls.size(), calls);
    EXPECT_EQ(kit.kit.manager->updates, 0);
    EXPECT_TRUE(kit.kit.manager->lights.empty());
    settings->GetGISettings().m_EnableRealtimeLightmaps = true;
    // The lights added while the setting was off are not lost: the first enabled frame sends all
    // three.
    manager->Update();
    EXPECT_EQ(kit.kit.manager->updates, 1);
    EXPECT_EQ(kit.kit.manager->lights.size(), 3u);
}

TEST_F(GIManagerTest, AChangedLightIsRemovedAndAddedAgain)
{
    gitest::FakeKitScope kit;
    manager = std::make_unique<GIManager>();
    manager->UpdateSceneData("");
    AddLights(2);
    manager->UpdateLights();
    // Taken after UpdateSceneData, since the update manager doesn't exist before that call.
    gitest::FakeUpdateManager& m = *kit.kit.manager;
    ASSERT_EQ(m.lights.size(), 2u);
    lights[0]->component->SetColor(ColorRGBAf(1, 0, 0, 1));
    manager->UpdateLights();
    // The change is sent as one removal and one new add. The fake's send history grows from 2 to
    // 3, while the manager's own record stays at two lights.
    EXPECT_EQ(m.removedLights.size(), 1u);
    EXPECT_EQ(m.lights.size(), 3u);
    EXPECT_EQ(manager->GetLights().Size(), 2u);

    lights[1]->component->SetBounceIntensity(0);
    manager->UpdateLights();
    // The old version of the light is still taken out of the kit, though no new one follows it.
    EXPECT_EQ(m.removedLights.size(), 2u);
    EXPECT_EQ(m.lights.size(), 3u) << "bounce intensity 0 never reaches the kit";
    EXPECT_EQ(manager->GetLights().Size(), 2u) << "but it is recorded";

    lights[0]->component->SetType(kLightSpot);
    lights[0]->component->SetSpotAngle(30);
    manager->UpdateLights();
    ASSERT_EQ(m.lights.back().kind, gikit::kSpotLight);
    // The kit receives the 30-degree spot angle in radians, as π / 6.
    EXPECT_NEAR(m.lights.back().cone, 0.5235988f, 1e-6f);
    EXPECT_NE(m.lights.back().falloffTable, nullptr);
}

TEST_F(GIManagerTest, AnUnchangedFrameOfLightsMakesNoElementComparisons)
{
    gitest::FakeKitScope kit;
    manager = std::make_unique<GIManager>();
    manager->UpdateSceneData("");
    AddLights(100);
    manager->UpdateLights();
    // Read after the first pass, which may compare elements while it records the lights. An equal
    // count after the second pass shows that the unchanged set was recognised without walking its
    // hundred elements.
    const uint64_t before = Hash128SetComparisons().load();
    manager->UpdateLights();
    EXPECT_EQ(Hash128SetComparisons().load(), before);
    EXPECT_EQ(kit.kit.manager->lights.size(), 100u);
}

TEST_F(GIManagerTest, SceneDataAddsSystemsAndPublishesTheirOutputs)
{
    gitest::FakeKitScope kit;
    testsupport::TempFolder temp("gi-scene");
    const Hash128 dataHash = H(0x3F00000000000011ull, 7), guid = H(0x77, 0x88);
    // The files and the mapping must both be there before UpdateSceneData, which gets the system
    // from the mapping and its blocks from the folder.
    WriteSystem(temp.root(), dataHash, guid);
    manager = std::make_unique<GIManager>();
    manager->UpdateSceneData(temp.root().string().c_str());
    gitest::FakeUpdateManager& m = *kit.kit.manager;
    ASSERT_EQ(m.systems.size(), 1u);
    EXPECT_EQ(m.systems[0], guid);
    ASSERT_EQ(m.outputTexels.size(), 1u);
    // The kit is handed the memory for its output, so that memory has to exist before the system
    // is added.
    EXPECT_NE(m.outputTexels[0], nullptr);
    EXPECT_EQ(manager->GetPendingMetaPass().size(), 1u);
    Texture2D* irradiance = manager->GetOutputTexture(dataHash, 0);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(std::string(irradiance->GetName()), std::string("Voror GI (16x16)") + GetGITextureKindInfo(kGITextureIrradiance).suffix);
    ASSERT_EQ(settings->GetSharedData().m_RealtimeLightmaps.size(), 1u);
    // The shared data publishes the texture's ID, not a pointer to the object.
    EXPECT_EQ(settings->GetSharedData().m_RealtimeLightmaps[0].lightmap, int32_t(irradiance->GetTextureID()));

    // The same data again loads and adds nothing.
    const int reads = kit.kit.reads;
    manager->UpdateSceneData(temp.root().string().c_str());
    EXPECT_EQ(kit.kit.reads, reads);
    EXPECT_EQ(m.Count("AddSystem"), 1u);

    // Unloading the last scene removes everything and publishes no lightmaps.
    settings->GetSceneMapping() = GISceneMapping();
    manager->UpdateSceneData("");
    // Removal has to reach three places: the kit, the published lightmap list and the cache of
    // loaded data.
    EXPECT_TRUE(m.systems.empty());
    EXPECT_TRUE(settings->GetSharedData().m_RealtimeLightmaps.empty());
    EXPECT_EQ(manager->GetDataCache().LoadedSystems().Size(), 0u);
}

TEST_F(GIManagerTest, MissingCoresAndClimbingFoldersAreReported)
{
    gitest::FakeKitScope kit;
    testsupport::TempFolder temp("gi-missing");
    const Hash128 dataHash = H(0x1234, 5), guid = H(9, 9);
    WriteSystem(temp.root(), dataHash, guid, false);
    manager = std::make_unique<GIManager>();
    PrintedText printed;
    manager->UpdateSceneData(temp.root().string().c_str());
    const std::string hex = Hash128ToString(dataHash).c_str();
    // The load and the later attempt to add the system each report once, so a missing core gives
    // two different messages.
    EXPECT_EQ(printed.Count(("Failed loading GI system data for hash: 0x" + hex).c_str()), 1u);
    EXPECT_EQ(printed.Count(("Error adding GI system data: " + hex + ". RadiosityData is missing.").c_str()), 1u);
    EXPECT_TRUE(kit.kit.manager->systems.empty());
    manager->UpdateSceneData(temp.root().string().c_str());
    EXPECT_EQ(printed.Count("RadiosityData is missing."), 2u) << "retried at the next data update";
    // The path ends in ".." and is refused for that component, even though it would lead back to a
    // folder that holds the files.
    manager->UpdateSceneData((temp.root() / "a" / "..").string().c_str());
    EXPECT_EQ(printed.Count("names a parent folder and is not read"), 1u);
}

TEST_F(GIManagerTest, WithoutAKitNothingRuns)
{
    manager = std::make_unique<GIManager>();
    manager->UpdateSceneData("");
    // Without a FakeKitScope no update manager can be made, and Update must then return before it
    // counts a frame.
    EXPECT_EQ(manager->GetUpdateManager(), nullptr);
    AddLights(1);
    manager->Update();
    EXPECT_EQ(manager->GetFrameCount(), 0u);
}

TEST_F(GIManagerTest, ChangedUsageRecreatesTheUpdateManager)
{
    gitest::FakeKitScope kit;
    GraphicsSettings* graphics = MakeObject<GraphicsSettings>();
    SetManagerInTable(kGraphicsSettingsIndex, graphics);
    manager = std::make_unique<GIManager>();
    // A fixed processor count makes the expected thread numbers independent of the machine. It has
    // to be set before UpdateSceneData creates the update manager.
    manager->SetProcessorCountForTests(4);
    manager->UpdateSceneData("");
    EXPECT_EQ(kit.kit.managersMade, 1);
    EXPECT_EQ(manager->GetWorkerThreadCount(), 1);
    EXPECT_EQ(manager->GetUpdateProperties().maxQueuedUpdates, 2);
    EXPECT_NEAR(manager->GetUpdateProperties().fourth, 0.2f, 1e-7f);
    // Half of four processors is two threads. The next Update notices the difference and replaces
    // the update manager, because the thread count is among the properties it was created with.
    graphics->GetTierSettings(0).realtimeGICPUUsage = 50;
    manager->Update();
    EXPECT_EQ(kit.kit.managersMade, 2);
    EXPECT_EQ(manager->GetWorkerThreadCount(), 2);
    // Read through the kit again, since its pointer now names the second manager.
    EXPECT_EQ(kit.kit.manager->properties.threadCount, 2);
    // The GIManager lives until TearDown, so the table must stop pointing at the graphics settings
    // before they are destroyed.
    SetManagerInTable(kGraphicsSettingsIndex, nullptr);
    Object::DestroySingle(graphics);
}

TEST_F(GIManagerTest, EnvironmentIsSentOnlyWhenItsHashChanges)
{
    gitest::FakeKitScope kit;
    manager = std::make_unique<GIManager>();
    manager->UpdateSceneData("");
    render->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.1f, 1);
    manager->UpdateEnvironment();
    // The colour is the same as in the first call, so the hash is too and nothing more is sent.
    manager->UpdateEnvironment();
    EXPECT_EQ(kit.kit.manager->Count("UpdateEnvironment"), 1u);
    render->m_AmbientSkyColor = ColorRGBAf(0.4f, 0.25f, 0.1f, 1);
    manager->UpdateEnvironment();
    EXPECT_EQ(kit.kit.manager->Count("UpdateEnvironment"), 2u);
}

TEST_F(GIManagerTest, FlatAndGradientEnvironments)
{
    render->m_AmbientSkyColor = ColorRGBAf(0.5f, 0, 1, 0.25f);
    // Six faces of 2 × 2 texels with four floats each, 96 floats in all.
    std::vector<float> cube(2 * 2 * 6 * 4);
    ASSERT_TRUE(BuildGIEnvironment(2, cube.data()));
    // The colour channels are converted from gamma to linear; 1 stays 1, and alpha is not
    // converted.
    EXPECT_NEAR(cube[0], GammaToLinearSpace(0.5f), 1e-6f);
    EXPECT_EQ(cube[2], 1.0f);
    EXPECT_EQ(cube[3], 0.25f) << "a flat colour keeps its alpha";

    render->m_AmbientMode = kAmbientTrilight;
    render->m_AmbientEquatorColor = ColorRGBAf(1, 0, 0, 1);
    render->m_AmbientSkyColor = ColorRGBAf(0, 1, 0, 1);
    render->m_AmbientGroundColor = ColorRGBAf(0, 0, 1, 1);
    ASSERT_TRUE(BuildGIEnvironment(2, cube.data()));
    // One face spans 16 floats, so 2 * face + 1 is index 33, the green channel of the first texel
    // on the third face.
    const int face = 2 * 2 * 4;
    EXPECT_EQ(cube[0 * face + 0], 1.0f) << "+X: equator";
    EXPECT_EQ(cube[2 * face + 1], 1.0f) << "+Y: sky";
    EXPECT_EQ(cube[3 * face + 2], 1.0f) << "-Y: ground";
    EXPECT_EQ(cube[5 * face + 0], 1.0f) << "-Z: equator";

    // A black flat sky hashes as nothing but its mode and version.
    render->m_AmbientMode = kAmbientFlat;
    render->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
    Hash128 expected;
    const int32_t tail[2] = { kAmbientFlat, 201512230 };
    // SpookyHash reads the two result words as its seed before it overwrites them. The second call
    // therefore continues from the first result, and swapping the calls would give another hash.
    SpookyHash::Hash128(&tail[0], 4, &expected.u64[0], &expected.u64[1]);
    SpookyHash::Hash128(&tail[1], 4, &expected.u64[0], &expected.u64[1]);
    EXPECT_EQ(HashGIEnvironment(), expected);
    // Skybox mode without a sky material hashes as the flat colour.
    render->m_AmbientMode = kAmbientSkybox;
    render->m_AmbientSkyColor = ColorRGBAf(0.3f, 0.3f, 0.3f, 1);
    const Hash128 skyboxHash = HashGIEnvironment();
    render->m_AmbientMode = kAmbientFlat;
    // The sky colour is the same on both sides, which leaves the mode as the difference.
    EXPECT_NE(skyboxHash, HashGIEnvironment()) << "the mode enters the hash";
}

TEST_F(GIManagerTest, DirectionalLightsKeepTheirHashWhenMoved)
{
    AddLights(1);
    Light& light = *lights[0]->component;
    light.SetType(kLightDirectional);
    const Hash128 before = HashGILight(light);
    // Position is no part of a directional light's hash, so moving one must not cause a resend to
    // the kit.
    lights[0]->transform->SetLocalPosition(Vector3f(5, 6, 7));
    light.OnTransformChanged();
    EXPECT_EQ(HashGILight(light), before);
    light.SetType(kLightPoint);
    // A new baseline is taken after the type change, so the comparison below shows the effect of
    // the move from x = 5 to x = 1 alone.
    const Hash128 point = HashGILight(light);
    lights[0]->transform->SetLocalPosition(Vector3f(1, 6, 7));
    light.OnTransformChanged();
    EXPECT_NE(HashGILight(light), point);
}

TEST(GISystemTextures, KindsAndDebugViewSizes)
{
    // Kinds 8 and 13 have no suffix, yet their other fields still come back with settled values:
    // format 0, colour space 1 and no point filter.
    const struct
    {
        int kind;
        const char* suffix;
        int lightmapFormat, colorSpace;
        bool point;
    } cases[] = { { 0, " Charting", 0, 1, true }, { 2, " Emissive RGBM", 2, 0, true }, { 4, " Directionality RGBM", 2, 0, false },
        { 5, " Baked", 2, 1, false }, { 12, " Baked Texel Validity", 0, 1, true }, { 8, nullptr, 0, 1, false }, { 13, nullptr, 0, 1, false } };
    for (const auto& c : cases)
    {
        const GITextureKindInfo info = GetGITextureKindInfo(c.kind);
        if (c.suffix == nullptr)
            EXPECT_EQ(info.suffix, nullptr);
        else
            EXPECT_STREQ(info.suffix, c.suffix);
        EXPECT_EQ(info.lightmapFormat, c.lightmapFormat) << c.kind;
        EXPECT_EQ(info.colorSpace, c.colorSpace) << c.kind;
        EXPECT_EQ(info.pointFilter, c.point) << c.kind;
    }
    int w = 0, h = 0;
    // The result keeps the texture's 2:1 shape, 662 by 331. A scale of 0, below, gives the
    // texture's own size.
    GetGIDebugViewSize(1024, 512, 1334, 750, 0.5f, w, h);
    EXPECT_EQ(w, 662);
    EXPECT_EQ(h, 331);
    GetGIDebugViewSize(100, 50, 1334, 750, 0.0f, w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    float decode[4];
    // Kind 2 gets its decode values without any lightmap values being passed, while kind 5 hands
    // the caller's four through.
    GetGIDebugDecodeValues(2, nullptr, decode);
    EXPECT_EQ(decode[0], 97.0f);
    const float lightmap[4] = { 2, 3, 4, 5 };
    GetGIDebugDecodeValues(5, lightmap, decode);
    EXPECT_EQ(decode[3], 5.0f);
}

TEST(ProbeSetIndexMap, FindsByBothWords)
{
    ProbeSetIndexMap m;
    EXPECT_EQ(m.Find(H(1)), -1);
    // The entries are given unsorted, and two keys share their first number, so a lookup that
    // compared only that number could return 20 where 10 is expected.
    m.Build({ { H(5, 2), 20 }, { H(5, 1), 10 }, { H(1, 9), 30 } });
    EXPECT_EQ(m.Find(H(5, 1)), 10);
    EXPECT_EQ(m.Find(H(5, 2)), 20);
    EXPECT_EQ(m.Find(H(1, 9)), 30);
    EXPECT_EQ(m.Find(H(5, 3)), -1);
    m.Build({ { H(7), 1 }, { H(7), 2 } });
    const int32_t v = m.Find(H(7));
    // Equal keys have no promised order, so either value is accepted; the rule is that a
    // duplicated key is still found.
    EXPECT_TRUE(v == 1 || v == 2);
}

TEST(ProbeSetLookups, RealtimeDataOfTheWrongSizeIsRefused)
{
    GILightProbeSource probes;
    probes.expectedRealtimeCount = 54;
    int fired = 0;
    // The hook captures nothing, which lets it convert to a plain function pointer; the static
    // gives it a way to reach the local counter.
    static int* s_Fired = nullptr;
    s_Fired = &fired;
    auto hook = [] { ++*s_Fired; };
    GetLightProbesChangedCallbacks().Register(hook);
    std::vector<float> good(54), bad(27);
    EXPECT_TRUE(SetRealtimeProbeData(probes, good.data(), 54));
    EXPECT_FALSE(SetRealtimeProbeData(probes, bad.data(), 27));
    EXPECT_EQ(probes.realtimeData, good.data());
    EXPECT_FALSE(SetRealtimeProbeData(probes, nullptr, 0)) << "none is accepted only when none is expected";
    // Three calls were made, and only the accepted one raised the callback. The refused ones also
    // left the earlier data pointer in place.
    EXPECT_EQ(fired, 1);
    probes.expectedRealtimeCount = 0;
    EXPECT_TRUE(SetRealtimeProbeData(probes, nullptr, 0));
    // The hook writes through a pointer to a local variable, so it must be gone before this test
    // returns.
    GetLightProbesChangedCallbacks().Unregister(hook);
    EXPECT_EQ(GetSceneLightProbes(), nullptr);
}

// The render loops read the scene's probes from start-up on: their cells
// make objects probe-lit, and realtime coefficients count only when they
// cover every probe.
TEST(ProbeSetLookups, TheLoopsSeeTheScenesProbes)
{
    LightProbeContext none;
    FillLightProbeContext(none);
    EXPECT_EQ(none.flags, 0);
    GILightProbeSource probes;
    const LightProbeCell cell = { { 0, 1, 2, -1 }, { -1, -1, -1, -1 }, {} };
    probes.probeCount = 3;
    probes.cells = &cell;
    probes.cellCount = 1;
    // Each of the three probes takes 27 floats, nine coefficients for three colour channels, 81 in
    // all.
    std::vector<float> realtime(3 * 27, 0.5f);
    probes.realtimeData = realtime.data();
    probes.realtimeDataCount = int32_t(realtime.size());
    SetSceneLightProbesOverride(&probes);
    LightProbeContext c;
    FillLightProbeContext(c);
    // The two bits are separate: once the cells are taken away below, the value drops to 1, so the
    // bit worth 2 depends on them.
    EXPECT_EQ(c.flags, 3);
    EXPECT_EQ(c.probeCount, 3);
    ASSERT_NE(c.realtimeSH, nullptr);
    SphericalHarmonicsL2 sh;
    ProbeSH(c, 2, sh);
    // Probe 2 starts at float 54, so its coefficient 26 is float 80, the last in the array. A
    // wrong stride would miss it.
    EXPECT_FLOAT_EQ(sh.sh[26], 0.5f);
    // 27 floats cover one probe of three, so the realtime data is left out as a whole and not used
    // in part.
    probes.realtimeDataCount = 27;
    probes.cellCount = 0;
    FillLightProbeContext(c);
    EXPECT_EQ(c.flags, 1) << "probes without cells are not interpolated";
    EXPECT_EQ(c.realtimeSH, nullptr);
    // The override points at a local object and has to be cleared before that object goes out of
    // scope.
    SetSceneLightProbesOverride(nullptr);
}

TEST(GIDebugTextures, SizesByTypeAndTerrainGrid)
{
    int w = 0, h = 0;
    // Ten probes fit a 3 × 4 grid with two cells to spare. With a count of 0 the same type has no
    // size and the call fails, as the last line checks.
    ASSERT_TRUE(GetGIDebugTextureSize(7, 0, 0, 0, 0, 10, 0, 0, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
    // Two terrain tiles of 8 share one texel along their common edge: 2 × 8 - 1 = 15.
    ASSERT_TRUE(GetGIDebugTextureSize(3, 8, 8, 4, 4, 0, 2, 2, w, h));
    EXPECT_EQ(w, 15);
    EXPECT_EQ(h, 15);
    // This type goes by the second pair of sizes and shares no edge: 2 × 4 = 8 and 2 × 5 = 10.
    ASSERT_TRUE(GetGIDebugTextureSize(1, 8, 8, 4, 5, 0, 2, 2, w, h));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 10);
    EXPECT_FALSE(GetGIDebugTextureSize(5, 8, 8, 4, 4, 0, 0, 0, w, h));
    EXPECT_FALSE(GetGIDebugTextureSize(7, 8, 8, 4, 4, 0, 0, 0, w, h));
}

TEST_F(GIManagerTest, DebugViewStepsThroughRenderersAndRebuildsOnChange)
{
    gitest::FakeKitScope kit;
    testsupport::TempFolder temp("gi-debug");
    const Hash128 dataHash = H(0xD1, 1), guid = H(0xD2, 2);
    WriteSystem(temp.root(), dataHash, guid);
    manager = std::make_unique<GIManager>();
    manager->UpdateSceneData(temp.root().string().c_str());
    GIDebugView view;
    view.Step(1);
    EXPECT_EQ(view.target, 4242);
    EXPECT_EQ(view.systemGuid, guid);
    view.Step(-3);
    EXPECT_EQ(view.systemIndex, 0) << "wraps around the one entry";
    view.type = kGITextureIrradiance;
    ASSERT_TRUE(view.Refresh(*manager));
    // The ID is kept in place of the pointer because a change destroys the texture, and a new one
    // could be placed at the same address.
    const int32_t first = view.texture->GetInstanceID();
    // The width is the system's own 8 from its core, not the atlas's 16.
    EXPECT_EQ(view.texture->GetDataWidth(), 8);
    ASSERT_TRUE(view.Refresh(*manager));
    EXPECT_EQ(view.texture->GetInstanceID(), first) << "unchanged content keeps the texture";
    view.type = kGITextureDirectionality;
    ASSERT_TRUE(view.Refresh(*manager));
    EXPECT_NE(view.texture->GetInstanceID(), first);
    EXPECT_EQ(Object::IDToPointer(first), nullptr) << "the old texture is destroyed";
    // The view's current texture is left to the test to destroy.
    Object::DestroySingle(view.texture);
}

TEST_F(GIManagerTest, OutputsAreReadyOnlyOnceUploadedAndComplete)
{
    gitest::FakeKitScope kit;
    testsupport::TempFolder temp("gi-ready");
    WriteSystem(temp.root(), H(0xE1, 1), H(0xE2, 2));
    manager = std::make_unique<GIManager>();
    manager->UpdateSceneData(temp.root().string().c_str());
    EXPECT_FALSE(manager->AreAllOutputsReady()) << "new textures wait for their upload and a solution";
    GIManager empty;
    // A manager that was never given scene data has no outputs to wait for, so it counts as ready.
    EXPECT_TRUE(empty.AreAllOutputsReady());
}

namespace
{
// The first texel of a system's emission as the kit wrote it.
std::vector<int> FirstTexel(const RadiosityData& data)
{
    // Needs at least four bytes, so the caller checks for an empty buffer first. Integers are
    // returned so that a mismatch prints as numbers and not as characters.
    return { data.emissiveTextureData[0], data.emissiveTextureData[1], data.emissiveTextureData[2], data.emissiveTextureData[3] };
}
} // namespace

// An emissive colour change edits the renderer's system emission through the
// kit with the colour made linear (1 stays 1, 2 becomes 2^2.2, 0.04 becomes
// 0.04 / 12.92, alpha untouched) and queues the system for the next albedo
// hand-over; a renderer outside the mapping, or one whose instance the
// material data lacks, changes nothing.
TEST_F(GIManagerTest, AnEmissiveColourReachesTheKitLinearAndQueuesTheHandOver)
{
    gitest::FakeKitScope kit;
    testsupport::TempFolder temp("gi-emissive");
    const Hash128 dataHash = H(0xE1, 1), guid = H(0xE2, 2), instance = H(0xE3, 3);
    struct Case
    {
        const char* name;
        int32_t renderer;
        Hash128 instance;
        bool accepted;
        std::vector<int> texel; // the emission's first texel afterwards
    } cases[] = {
        { "a renderer of the mapping", 4242, instance, true, { 255, 255, 1, 128 } },
        { "a renderer outside the mapping", 999, instance, false, { 0, 0, 0, 0 } },
        { "an instance the material data lacks", 4242, Hash128(), false, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // WriteSystem appends, so without this the second case would run with two systems in the
        // mapping.
        settings->GetSceneMapping() = GISceneMapping();
        WriteSystem(temp.root(), dataHash, guid);
        // Set after WriteSystem has made the renderer entry, and followed by a rebuild of the
        // lookup before the scene data is read.
        settings->GetSceneMapping().m_Renderers[0].instanceHash = c.instance;
        settings->GetSceneMapping().RebuildLookup();
        manager = std::make_unique<GIManager>();
        manager->UpdateSceneData(temp.root().string().c_str());
        // One kit serves all three cases, so the record is emptied to count this case alone.
        kit.kit.emissiveInstances.clear();
        // As bytes in the fake, 2^2.2 is clamped to 255, 0.04 / 12.92 × 255 is about 0.79 and
        // rounds to 1, and the alpha of 0.5 becomes 128.
        const float colour[4] = { 1.0f, 2.0f, 0.04f, 0.5f };
        EXPECT_EQ(manager->UpdateRendererEmissiveColor(c.renderer, colour), c.accepted);
        EXPECT_EQ(manager->GetPendingAlbedo().size(), c.accepted ? 1u : 0u);
        RadiosityData* data = manager->GetDataCache().FindSystem(dataHash);
        ASSERT_NE(data, nullptr);
        // A refused change may leave no emission buffer at all; if there is one, its first texel
        // must still be zero.
        if (!data->emissiveTextureData.empty())
        {
            EXPECT_EQ(FirstTexel(*data), c.texel);
        }
        // The two refusals happen in different places: an unknown renderer is turned away before
        // the kit is asked, while an unknown instance gets as far as the kit.
        EXPECT_EQ(kit.kit.emissiveInstances.size(), c.renderer == 4242 ? 1u : 0u);
        if (c.accepted)
        {
            ASSERT_EQ(kit.kit.lastEmissive.size(), 4u);
            EXPECT_FLOAT_EQ(kit.kit.lastEmissive[0], 1.0f);
            EXPECT_NEAR(kit.kit.lastEmissive[1], 4.594794f, 1e-5f);
            EXPECT_FLOAT_EQ(kit.kit.lastEmissive[2], 0.04f / 12.92f);
            EXPECT_FLOAT_EQ(kit.kit.lastEmissive[3], 0.5f);
            // The next frame hands the edited emission to the kit.
            const size_t before = kit.kit.manager->Count("SubmitAlbedo");
            manager->Update();
            EXPECT_EQ(kit.kit.manager->Count("SubmitAlbedo"), before + 1);
            // The hand-over empties the queue, so the edited emission is not left waiting for a
            // second one.
            EXPECT_TRUE(manager->GetPendingAlbedo().empty());
        }
        // Assigning a new manager in the next round would construct it while the old one was still
        // alive; the reset keeps the two from overlapping.
        manager.reset();
    }
}

// The debug view after each camera: while cycling it steps once its period
// has passed (and waits for the next one), and it builds the system's texture
// only for a target that resolves to an object; the texture keeps its own
// filter mode once drawn.
TEST_F(GIManagerTest, TheDebugViewCyclesOnItsPeriodAndDrawsOnlyOverALiveTarget)
{
    gitest::FakeKitScope kit;
    testsupport::TempFolder temp("gi-debug-camera");
    const Hash128 dataHash = H(0xD5, 1), guid = H(0xD6, 2);
    WriteSystem(temp.root(), dataHash, guid);
    manager = std::make_unique<GIManager>();
    manager->UpdateSceneData(temp.root().string().c_str());
    GIDebugView view;
    view.cycle = 1;
    view.OnCameraRendered(*manager, 0.5);
    EXPECT_EQ(view.target, 4242) << "the first step picks the mapping's renderer";
    // The next step is due two seconds after the time of this one, 0.5 + 2.
    EXPECT_DOUBLE_EQ(view.nextStep, 2.5);
    view.OnCameraRendered(*manager, 2.0);
    EXPECT_DOUBLE_EQ(view.nextStep, 2.5) << "no step before the period is over";
    view.OnCameraRendered(*manager, 3.0);
    // The period runs from the time of the call, 3.0 + 2, and not from the missed due time, which
    // would give 4.5.
    EXPECT_DOUBLE_EQ(view.nextStep, 5.0);
    EXPECT_EQ(view.texture, nullptr) << "instance 4242 is no object: nothing is built or drawn";

    // Any live object will do as a target. The system chosen by the earlier steps stays selected,
    // so the texture is still built from it.
    Texture2D* target = MakeObject<Texture2D>();
    view.cycle = 256; // the high byte turns cycling off
    view.target = target->GetInstanceID();
    view.filterMode = 0;
    view.OnCameraRendered(*manager, 10.0);
    // At time 10 a step is long overdue, so the unchanged due time shows that cycling is off.
    EXPECT_DOUBLE_EQ(view.nextStep, 5.0);
    ASSERT_NE(view.texture, nullptr);
    EXPECT_EQ(view.texture->GetSettings().m_FilterMode, 1) << "bilinear, its own, again: the view's point filter holds only while it draws";
    Object::DestroySingle(view.texture);
    Object::DestroySingle(target);
}
