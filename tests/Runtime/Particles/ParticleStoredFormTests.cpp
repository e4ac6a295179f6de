// The stored records of the particle system and its renderer: round trips in
// the three readers, the module order, the older forms they convert and
// damaged bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

namespace
{
// A system whose values differ from the defaults in most modules.
void MakeDistinct(ParticleSystem& system)
{
    ParticleSystemMainSettings& main = system.GetMainSettings();
    main.lengthInSec = 7.0f;
    // A new system has scaling mode 1, so reading this 0 into one is a change that the round trip
    // can detect through the run state.
    main.scalingMode = 0;
    main.randomSeed = 99;
    main.autoRandomSeed = false;
    ParticleSystemModuleSet& m = system.GetModules();
    m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    m.emission.SetBurstCount(2);
    m.emission.m_Bursts[1] = ParticleSystemEmissionBurst{ 0.5f, 5, 25, 0, 0.7f };
    m.inheritVelocity.enabled = true;
    m.inheritVelocity.m_Curve.Reset(kMinMaxCurveScalar, 0.25f);
    m.trail.enabled = true;
    m.trail.ratio = 0.5f;
    m.size.enabled = true;
    m.noise.enabled = true;
}

// The names of the record's children that are modules, in stored order.
std::vector<std::string> ModuleNames(const TypeTree& tree)
{
    std::vector<std::string> names;
    // Walks only the direct children of the root, so a module nested inside another record would
    // not be listed. The order is the order of the stored bytes.
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        if (std::strstr(it.Name(), "Module") != nullptr)
            names.push_back(it.Name());
    return names;
}
}

// One system is written and read back once per reader. The copy is then written again, and
// matching bytes show that no field was lost, reordered or altered on the way, including those not
// checked by name.
TEST(ParticleStoredForm, SystemRoundTripsInEveryReaderAndKeepsTheModuleOrder)
{
    ParticleObject a;
    MakeDistinct(*a.system);
    const std::vector<std::string> expected = { "InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule",
        "ColorModule", "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule", "ExternalForcesModule",
        "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule",
        "TriggerModule", "SubModule", "LightsModule", "TrailModule", "CustomDataModule" };
    for (int kind = 0; kind < 3; ++kind)
    {
        // Only reader 1 works on byte-swapped data. The same flag has to go to the first write,
        // the read and the second write, or the bytes would not be comparable.
        const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        testsupport::WriteObjectBytes(*a.system, tree, bytes, flags);
        EXPECT_EQ(ModuleNames(tree), expected);
        ParticleObject b;
        // A value the checks clamp: reading must run them again.
        b.system->GetModules().emission.SetBurstCount(0);
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*b.system, bytes, kind, tree, flags)) << kind;
        const ParticleSystemModuleSet& m = b.system->GetModules();
        EXPECT_EQ(m.emission.rateOverTime.scalar, 50.0f) << kind;
        EXPECT_EQ(m.emission.GetBurstCount(), 2) << kind;
        EXPECT_EQ(m.emission.m_Bursts[1].maxCount, 25) << kind;
        EXPECT_TRUE(m.trail.enabled) << kind;
        EXPECT_EQ(m.trail.ratio, 0.5f) << kind;
        EXPECT_EQ(b.system->GetMainSettings().lengthInSec, 7.0f) << kind;
        EXPECT_TRUE(b.system->GetRunState().proceduralDisabled) << kind;
        EXPECT_TRUE(b.system->GetRunState().scalingChanged) << "scaling mode 1 became 0: " << kind;
        TypeTree again;
        dynamic_array<uint8_t> rewritten(kMemTempAlloc);
        testsupport::WriteObjectBytes(*b.system, again, rewritten, flags);
        // The records name their own game objects; compare past the component base.
        ASSERT_EQ(bytes.size(), rewritten.size()) << kind;
        EXPECT_EQ(0, std::memcmp(bytes.data() + 12, rewritten.data() + 12, bytes.size() - 12)) << kind;
    }
}

TEST(ParticleStoredForm, AReadThatKeepsTheScalingModeLeavesItsFlag)
{
    ParticleObject a, b;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    testsupport::WriteObjectBytes(*a.system, tree, bytes);
    // Cleared by hand so that only the read could set it again. Both systems have the default
    // scaling mode, which makes the stored value equal to the current one.
    b.system->GetRunState().scalingChanged = false;
    ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*b.system, bytes, 0, tree));
    EXPECT_FALSE(b.system->GetRunState().scalingChanged);
}

namespace
{
// The first stored form: a float start delay, no scaling mode, the speed under
// its old name and the inherited velocity inside the initial module.
struct InitialModuleV1
{
    bool enabled = true;
    float inheritVelocity = 0.0f;
    static const char* GetTypeString() { return "InitialModule"; }
    template<class T>
    void Transfer(T& t)
    {
        // The version number is what tells the reader that the inherited velocity still sits in
        // this module and has to be moved to the module that now owns it.
        t.SetVersion(1);
        t.Transfer(enabled, "enabled");
        t.Align();
        t.Transfer(inheritVelocity, "inheritVelocity");
    }
};

// This form stores the burst count apart from a growable array, so the two can disagree. The tests
// use that to build records whose count is negative, too large or smaller than the array.
struct EmissionModuleV4
{
    bool enabled = true;
    int32_t count = 0;
    std::vector<ParticleSystemEmissionBurst> bursts;
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(4);
        t.Transfer(enabled, "enabled");
        t.Align();
        t.Transfer(count, "m_BurstCount");
        t.Align();
        t.Transfer(bursts, "m_Bursts");
    }
};

// Holds only the fields the conversion tests need. Reading through the type tree matches fields by
// name, so whatever is absent here is left to the reading system's defaults or to its conversion
// code.
struct SystemV1
{
    float lengthInSec = 5.0f;
    float speed = 3.0f;
    float startDelay = 2.0f;
    InitialModuleV1 initial;
    EmissionModuleV4 emission;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(lengthInSec, "lengthInSec");
        t.Transfer(speed, "speed");
        // Stored as a plain float, although the current settings keep a curve. The conversion has
        // to put the number into the curve's scalar.
        t.Transfer(startDelay, "startDelay");
        t.Transfer(initial, "InitialModule");
        t.Transfer(emission, "EmissionModule");
    }
};
}

TEST(ParticleStoredForm, TheFirstSystemRecordConverts)
{
    // Zero is the edge case: the curve still becomes a constant holding the old value, but the
    // inherit velocity module is switched on only for a value above zero.
    for (float inherit : { 0.5f, 0.0f })
    {
        ParticleObject b;
        SystemV1 old;
        old.initial.inheritVelocity = inherit;
        testsupport::ReadObjectThroughTypeTree(*b.system, old);
        const ParticleSystemMainSettings& main = b.system->GetMainSettings();
        EXPECT_EQ(main.simulationSpeed, 3.0f) << "\"speed\" reads as \"simulationSpeed\"";
        EXPECT_EQ(main.startDelay.scalar, 2.0f);
        // The record has no scaling mode, and the result is 2 rather than the 1 of a newly made
        // system. Content from before the setting existed therefore gets its own mode.
        EXPECT_EQ(main.scalingMode, 2);
        const InheritVelocityModule& iv = b.system->GetModules().inheritVelocity;
        EXPECT_EQ(iv.enabled, inherit > 0.0f) << inherit;
        EXPECT_EQ(iv.m_Curve.minMaxState, kMinMaxCurveScalar) << inherit;
        EXPECT_EQ(iv.m_Curve.scalar, inherit) << inherit;
    }
}

TEST(ParticleStoredForm, EachModulesCheckRunsAfterItsRead)
{
    // The emission check keeps bursts inside the duration the main settings just read.
    ParticleObject b;
    SystemV1 old;
    // The burst at 4.0 lies beyond this duration and must come back at 1.5. That works only if the
    // duration is read before the emission check runs; checked against the default length of 5,
    // the burst would keep its 4.0.
    old.lengthInSec = 1.5f;
    old.emission.count = 1;
    old.emission.bursts.push_back(ParticleSystemEmissionBurst{ 4.0f, 7, 9, 1, 0.01f });
    testsupport::ReadObjectThroughTypeTree(*b.system, old);
    EXPECT_EQ(b.system->GetModules().emission.m_Bursts[0].time, 1.5f);
}

TEST(ParticleStoredForm, BurstCountsAndArraysOutOfRange)
{
    struct Case
    {
        int32_t count;
        size_t stored;
        int32_t expectedCount;
        bool tableRead;
    };
    // A count outside 0–8 is clamped; an array longer than its count leaves the table.
    const Case cases[] = { { 2, 2, 2, true }, { -3, 0, 0, true }, { 12, 3, 8, true }, { 1, 3, 1, false } };
    for (const Case& c : cases)
    {
        ParticleObject b;
        EmissionModule& e = b.system->GetModules().emission;
        // The table is filled with a recognisable maximum of 1 beforehand, while the stored bursts
        // have 9. Afterwards the first entry tells whether the table was read or left alone, which
        // the count cannot show.
        e.SetBurstCount(8);
        for (int i = 0; i < 8; ++i)
            e.m_Bursts[i] = ParticleSystemEmissionBurst{ 0.0f, 1, 1, 0, 0.01f };
        SystemV1 old;
        old.emission.count = c.count;
        for (size_t i = 0; i < c.stored; ++i)
            old.emission.bursts.push_back(ParticleSystemEmissionBurst{ 0.0f, 7, 9, 0, 0.01f });
        testsupport::ReadObjectThroughTypeTree(*b.system, old);
        EXPECT_EQ(e.GetBurstCount(), c.expectedCount) << c.count;
        // A case without stored bursts says nothing about the table, so only its count is checked.
        if (c.stored > 0)
        {
            EXPECT_EQ(e.m_Bursts[0].maxCount, c.tableRead ? 9 : 1) << c.count << " " << c.stored;
        }
    }
}

namespace
{
// The renderer as versions 1 and 2 stored it: a mask instead of the list.
struct RendererV2
{
    // The members act as switches for the test: the version is chosen at run time and the mask can
    // be left out of the record altogether, which is a different case from a mask of zero.
    int version = 2;
    bool hasMask = true;
    uint16_t renderMode = 0;
    bool useCustom = false;
    int32_t mask = 27;
    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(version);
        t.Transfer(renderMode, "m_RenderMode");
        t.Transfer(useCustom, "m_UseCustomVertexStreams");
        // The 16-bit mode and the bool take three bytes, so padding is needed to bring the 32-bit
        // mask to its boundary.
        t.Align();
        if (hasMask)
            t.Transfer(mask, "m_VertexStreamMask");
    }
};

std::vector<int> StreamList(const ParticleRendererSettings& s)
{
    std::vector<int> out;
    // The index is tested before the entry is read, so a list with no end marker stops at the
    // array's size instead of running past it. The marker itself is not part of the result.
    for (int i = 0; i < kParticleStreamListSize && s.vertexStreams[i] != kParticleStreamEnd; ++i)
        out.push_back(s.vertexStreams[i]);
    return out;
}
}

TEST(ParticleStoredForm, OlderRendererMasksBecomeStreamLists)
{
    struct Case
    {
        int version;
        bool hasMask;
        int32_t mask;
        bool storedCustom;
        std::vector<int> streams;
        bool custom;
    };
    // Each mask bit expands to one or more streams, lowest bit first. Mask 27 has bits 0, 1, 3 and
    // 4, and bit 4 gives both 4 and 5. In mask 48, bit 4 gives 4, 5 and bit 5 gives 5, 8, 9; the
    // repeated 5 is kept. A record without a mask gets the same list as mask 27. In version 1 a
    // mask other than 27 also turns custom streams on, whereas version 2 keeps the stored flag.
    const Case cases[] = {
        { 2, false, 0, false, { 0, 1, 3, 4, 5 }, false },
        { 2, true, 48, false, { 4, 5, 5, 8, 9 }, false },
        { 1, true, 27, false, { 0, 1, 3, 4, 5 }, false },
        { 1, true, 27, true, { 0, 1, 3, 4, 5 }, true },
        { 1, true, 1 | 8192, false, { 0, 25, 27 }, true },
        { 2, true, 1 | 8192, false, { 0, 25, 27 }, false },
    };
    for (const Case& c : cases)
    {
        ParticleObject b;
        RendererV2 old;
        old.version = c.version;
        old.hasMask = c.hasMask;
        old.mask = c.mask;
        old.useCustom = c.storedCustom;
        testsupport::ReadObjectThroughTypeTree(*b.renderer, old);
        const ParticleRendererSettings& s = b.renderer->GetSettings();
        EXPECT_EQ(StreamList(s), c.streams) << c.version << " " << c.mask;
        EXPECT_EQ(s.useCustomVertexStreams, c.custom) << c.version << " " << c.mask;
    }
}

namespace
{
// Stores more entries than the renderer can hold, with no end marker among them, so the reader has
// to cut the list and place the marker itself.
struct LongStreamList
{
    std::vector<uint8_t> streams = std::vector<uint8_t>(45, uint8_t(kParticleStreamColor));
    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(3);
        t.Transfer(streams, "m_VertexStreams");
    }
};
}

TEST(ParticleStoredForm, RendererStreamListsAtTheirLimits)
{
    ParticleObject a;
    ParticleRendererSettings& s = a.renderer->GetSettingsForWrite();
    // The marker first: an empty list.
    s.vertexStreams[0] = kParticleStreamEnd;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    testsupport::WriteObjectBytes(*a.renderer, tree, bytes);
    {
        ParticleObject b;
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*b.renderer, bytes, 2, tree));
        EXPECT_TRUE(StreamList(b.renderer->GetSettings()).empty());
    }
    // A stored list of 45 keeps its first 39 and the marker after them.
    LongStreamList longList;
    ParticleObject c;
    testsupport::ReadObjectThroughTypeTree(*c.renderer, longList);
    const ParticleRendererSettings& r = c.renderer->GetSettings();
    // StreamList stops at the array's size as well as at the marker, so the length alone would not
    // prove that a marker was written. The next check looks at its slot directly.
    EXPECT_EQ(StreamList(r).size(), size_t(kParticleStreamMaxEntries));
    EXPECT_EQ(r.vertexStreams[kParticleStreamMaxEntries], kParticleStreamEnd);
}

TEST(ParticleStoredForm, ARenderModeChangeWithoutCustomStreamsRebuildsThem)
{
    ParticleObject a, b;
    a.renderer->GetSettingsForWrite().renderMode = kParticleRenderMeshInstance;
    a.renderer->GetSettingsForWrite().useCustomVertexStreams = false;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    testsupport::WriteObjectBytes(*a.renderer, tree, bytes);
    // Starts equal to the stored custom flag, so a true afterwards can only come from the read.
    // The two flags then differ, and that difference is what makes the renderer rebuild its
    // streams although the custom setting itself did not change.
    b.renderer->GetSettingsForWrite().lastCustomFlag = false;
    ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*b.renderer, bytes, 0, tree));
    EXPECT_TRUE(b.renderer->GetSettings().lastCustomFlag) << "the opposite of the flag forces the rebuild";
}

TEST(ParticleStoredForm, RendererRoundTripsInEveryReader)
{
    ParticleObject a;
    ParticleRendererSettings& s = a.renderer->GetSettingsForWrite();
    s.renderMode = kParticleRenderStretchedQuad;
    s.lengthScale = 3.0f;
    s.useCustomVertexStreams = true;
    const uint8_t streams[] = { kParticleStreamPosition, kParticleStreamCenter, kParticleStreamEnd };
    // The end marker is copied along with the two entries. Without it, whatever the later slots
    // already held would still count as part of the list.
    std::memcpy(s.vertexStreams, streams, sizeof(streams));
    for (int kind = 0; kind < 3; ++kind)
    {
        const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
        TypeTree tree, again;
        dynamic_array<uint8_t> bytes(kMemTempAlloc), rewritten(kMemTempAlloc);
        testsupport::WriteObjectBytes(*a.renderer, tree, bytes, flags);
        ParticleObject b;
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*b.renderer, bytes, kind, tree, flags)) << kind;
        EXPECT_EQ(StreamList(b.renderer->GetSettings()), (std::vector<int>{ 0, 10 })) << kind;
        testsupport::WriteObjectBytes(*b.renderer, again, rewritten, flags);
        ASSERT_EQ(bytes.size(), rewritten.size()) << kind;
        EXPECT_EQ(0, std::memcmp(bytes.data() + 12, rewritten.data() + 12, bytes.size() - 12)) << kind;
    }
}

// The same two target objects take every damaged copy, so a bad value left behind by one read is
// still there when the next one starts. The type trees stay intact; only the record bytes are
// altered.
TEST(ParticleStoredForm, DamagedRecordsReadWithoutHarm)
{
    ParticleObject a;
    MakeDistinct(*a.system);
    a.renderer->GetSettingsForWrite().useCustomVertexStreams = true;
    TypeTree systemTree, rendererTree;
    dynamic_array<uint8_t> systemBytes(kMemTempAlloc), rendererBytes(kMemTempAlloc);
    testsupport::WriteObjectBytes(*a.system, systemTree, systemBytes);
    testsupport::WriteObjectBytes(*a.renderer, rendererTree, rendererBytes);
    ParticleObject b;
    // A damaged record can carry a different game object reference. The real owner is remembered
    // here and put back after each read, so that the component is attached properly again before
    // it is used or destroyed.
    GameObject* owner = b.system->GetGameObjectPtr();
    int run = 0;
    testsupport::ForEachDamagedCopy(systemBytes, "VR_PARTICLE_FUZZ_RUNS", 300, 61u, [&](const dynamic_array<uint8_t>& damaged) {
        // Successive copies go to the three readers in turn. The counter runs on into the renderer
        // loop and is not reset between the two.
        const int kind = run++ % 3;
        // The result is ignored on purpose: a read may refuse the bytes or accept them, but the
        // limits below have to hold in either case.
        testsupport::ReadObjectStoredBytes(*b.system, damaged, kind, systemTree);
        b.system->SetGameObjectInternal(owner);
        const ParticleSystemModuleSet& m = b.system->GetModules();
        EXPECT_GE(m.emission.GetBurstCount(), 0);
        EXPECT_LE(m.emission.GetBurstCount(), 8);
        // The comparison is also false for a NaN, so a damaged duration that is not a number fails
        // here just like one that is too short.
        EXPECT_GE(b.system->GetMainSettings().lengthInSec, 0.1f);
    });
    testsupport::ForEachDamagedCopy(rendererBytes, "VR_PARTICLE_FUZZ_RUNS", 300, 62u, [&](const dynamic_array<uint8_t>& damaged) {
        const int kind = run++ % 3;
        testsupport::ReadObjectStoredBytes(*b.renderer, damaged, kind, rendererTree);
        b.renderer->SetGameObjectInternal(owner);
        // A damaged list must still be cut to the maximum, which leaves room for the end marker
        // behind the last entry.
        EXPECT_LE(StreamList(b.renderer->GetSettings()).size(), size_t(kParticleStreamMaxEntries));
    });
}
