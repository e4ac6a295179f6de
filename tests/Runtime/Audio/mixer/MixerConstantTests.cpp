/*
 * Checks the serialized mixer constant from both ends: what a write puts out, and what a read
 * accepts. A description is built into a mixer in a MixerWorld, WriteMixer turns that mixer into
 * bytes, and ReadStoredObject loads the bytes into a second mixer, whose constant is then
 * inspected. A constant that breaks a rule leaves that second mixer with a null constant, so
 * GetConstant() is how these tests tell accepted from refused. Damage is done in two places: in
 * the description or built constant before the write, or in the bytes after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Audio/mixer/MixerTestSupport.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace constant_tests
{
using namespace mixer;
using namespace mixertest;

// Gives the stored form of a whole mixer, not just of its constant. With kSwapEndianess in the
// flags the same record comes out in the other byte order.
dynamic_array<uint8_t> WriteMixer(AudioMixer& m, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so do not
    // compile in a function that has a result.
    EXPECT_TRUE(WriteObjectToBytes(m, bytes, flags, nullptr));
    return bytes;
}

// The 48 bytes are the size of a constant with nothing in it;
// WritingWithoutConstantLogsAndWritesAnEmptyOne relies on the same figure to find the constant at
// the end of a mixer.
TEST(MixerConstant, EmptyConstantWritesFortyEightZeroBytes)
{
    AudioMixerConstant empty;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(empty, bytes, 0));
    ASSERT_EQ(bytes.size(), 48u);
    for (uint8_t b : bytes)
        EXPECT_EQ(b, 0);
}

// Each lookup is tried with a hit and a miss. Index lookups answer a miss with -1 and name lookups
// with null, and names match by exact case.
TEST(MixerConstant, LookUpsByNameGuidAndIndex)
{
    roduziz::memory::RoduzizAllocator allocator(kMemAudio);
    MixerDescription d = ThreeGroups();
    d.snapshots.push_back(d.snapshots[1]); // a second "Quiet"
    d.pluginNames = { "Alpha", "Beta" };
    AudioMixerConstant* c = BuildMixerConstant(d, allocator);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(CheckMixerConstant(*c), nullptr);
    // Names lie one after another, each with its terminator: "Master" takes 7 bytes, "Music" 6 and
    // "Effects" 8, which makes 21. The comparison below covers the first 13, that is the first two
    // names with their terminators.
    ASSERT_EQ(c->groupNameBufferSize, 21u);
    EXPECT_EQ(std::memcmp(c->groupNameBuffer.Get(), "Master\0Music\0", 13), 0);
    EXPECT_STREQ(FindGroupName(*c, 1), "Music");
    EXPECT_EQ(FindGroupName(*c, 3), nullptr);
    EXPECT_EQ(FindSnapshotByName(*c, "Quiet"), 1); // the lower of two equal names
    EXPECT_EQ(FindSnapshotByName(*c, "QUIET"), -1);
    EXPECT_EQ(FindSnapshotByName(*c, "Missing"), -1);
    EXPECT_EQ(FindExposedParameterByName(*c, "MusicVolume"), 0);
    EXPECT_EQ(FindExposedParameterByName(*c, "musicvolume"), -1);
    EXPECT_EQ(FindGroupByGUID(*c, Guid(102)), 2);
    EXPECT_EQ(FindGroupByGUID(*c, Guid(7)), -1);
    // Plugin effect types count up from 1000, so 1001 is the second plugin name. 1002 is one past
    // the two names, and 0 is below the plugin range; both give null.
    EXPECT_STREQ(FindPluginEffectName(*c, 1001), "Beta");
    EXPECT_EQ(FindPluginEffectName(*c, 1002), nullptr);
    EXPECT_EQ(FindPluginEffectName(*c, 0), nullptr);
    EXPECT_EQ(MixerNameHash(""), 0u);
    DestroyMixerConstant(c, allocator);
}

// The three readers (plain, swapped, type tree) give one record: written again
// plainly, all three are the bytes the plain write made.
TEST(MixerConstant, EveryReaderGivesTheSameRecord)
{
    MixerWorld world;
    MixerDescription d = ThreeGroups();
    MixerDescription::Effect duck;
    duck.type = kEffectDuckVolume;
    duck.group = 1;
    duck.parameterIndices = { 0, 2, 4 };
    d.effects.push_back(duck);
    d.snapshots[1].transitionTypes = { 5 };
    d.snapshots[1].transitionIndices = { 2 };
    MixerObjects o = world.MakeMixer(d);
    const dynamic_array<uint8_t> plain = WriteMixer(*o.mixer);
    const dynamic_array<uint8_t> swapped = WriteMixer(*o.mixer, kSwapEndianess);
    TypeTree tree;
    GenerateObjectTypeTree(*o.mixer, tree, 0);
    // Kind 0 reads the plain bytes, kind 1 the swapped ones, and kind 2 the plain ones again by
    // way of the type tree.
    for (int kind : { 0, 1, 2 })
    {
        AudioMixer* copy = world.Make<AudioMixer>("");
        ASSERT_TRUE(audiotest::ReadStoredObject(*copy, kind == 1 ? swapped : plain, kind, tree)) << kind;
        ASSERT_NE(copy->GetConstant(), nullptr) << kind;
        EXPECT_EQ(copy->GetConstant()->effects[0].numParameters, 3u);
        const dynamic_array<uint8_t> again = WriteMixer(*copy);
        ASSERT_EQ(again.size(), plain.size()) << kind;
        EXPECT_EQ(std::memcmp(again.data(), plain.data(), plain.size()), 0) << kind;
    }
}

// The false passed to MakeMixer leaves the mixer without a constant. The write still succeeds, so
// that the stream keeps its shape, and the message names the mixer.
TEST(MixerConstant, WritingWithoutConstantLogsAndWritesAnEmptyOne)
{
    MixerWorld world;
    MixerObjects o = world.MakeMixer(ThreeGroups(), "Bare", false);
    ConsoleCapture console;
    const dynamic_array<uint8_t> bytes = WriteMixer(*o.mixer);
    EXPECT_EQ(console.Count("Unable to generate valid runtime data for serialization of AudioMixer: Bare."), 1u);
    ASSERT_GE(bytes.size(), 48u);
    // The constant is the last thing a mixer writes, so an empty one fills the final 48 bytes.
    for (size_t i = bytes.size() - 48; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

// Each broken rule is refused at the read with one error; the mixer then
// reports that it is not initialised.
TEST(MixerConstant, BrokenRulesAreRefusedAtTheRead)
{
    // Every entry starts from a fresh ThreeGroups() and breaks one rule, so a refusal can be put
    // down to that rule. A new rule in the check wants a new entry here.
    const std::pair<const char*, std::function<void(MixerDescription&)>> cases[] = {
        { "no groups", [](MixerDescription& d) { d.groups.clear(); } },
        { "volume index past the values", [](MixerDescription& d) { d.groups[1].volumeIndex = kValueCount; } },
        { "parent after its child", [](MixerDescription& d) { d.groups[1].parent = 2; } },
        { "a group its own parent", [](MixerDescription& d) { d.groups[2].parent = 2; } },
        { "exposed index past the values", [](MixerDescription& d) { d.exposed[0].index = 99; } },
        { "transition index past the values",
            [](MixerDescription& d) {
                d.snapshots[1].transitionTypes = { 1 };
                d.snapshots[1].transitionIndices = { 6 };
            } },
        { "snapshots of different lengths", [](MixerDescription& d) { d.snapshots[1].values.pop_back(); } },
        { "a name too many", [](MixerDescription& d) { d.groups[2].name = std::string("Effects\0More", 12); } },
        { "side chains beyond the buffers",
            [](MixerDescription& d) {
                MixerDescription::Effect receive;
                receive.type = kEffectReceive;
                d.effects.push_back(receive);
                d.extraSideChainBuffers = 0;
            } },
        { "send target past the effects",
            [](MixerDescription& d) {
                MixerDescription::Effect send;
                send.type = kEffectSend;
                send.sendTarget = 4;
                d.effects.push_back(send);
            } },
    };
    MixerWorld world;
    for (const auto& [name, breakIt] : cases)
    {
        MixerDescription d = ThreeGroups();
        breakIt(d);
        MixerObjects o = world.MakeMixer(d);
        // The side-chain count is changed on the built constant, just before the write, so that
        // the stored bytes carry 0 whatever count the build arrived at.
        if (std::string(name) == "side chains beyond the buffers")
            const_cast<AudioMixerConstant*>(o.mixer->GetConstant())->numSideChainBuffers = 0;
        const dynamic_array<uint8_t> bytes = WriteMixer(*o.mixer);
        AudioMixer* copy = world.Make<AudioMixer>("Copy");
        ConsoleCapture console;
        audiotest::ReadStoredObject(*copy, bytes, 0, TypeTree());
        EXPECT_EQ(copy->GetConstant(), nullptr) << name;
        // The message says "Mix" although the object was made as "Copy": the name has already been
        // read from the bytes when the constant is refused.
        EXPECT_EQ(console.Count("The mixer constant of AudioMixer Mix is damaged"), 1u) << name;
        copy->Update(0.1f);
        EXPECT_EQ(console.Count("Mixer is not initialized"), 1u) << name;
    }
}

// Parallel arrays, such as the exposed names and their indices, are stored with separate counts,
// so a stream can be well formed and still disagree with itself.
TEST(MixerConstant, PairsOfDifferentCountsAreRefused)
{
    MixerWorld world;
    MixerObjects o = world.MakeMixer(ThreeGroups());
    dynamic_array<uint8_t> bytes = WriteMixer(*o.mixer);
    // The last array is exposedParameterIndices: count 1, one index.
    const size_t countAt = bytes.size() - 8;
    uint32_t count = 0;
    std::memcpy(&count, &bytes[countAt], 4);
    ASSERT_EQ(count, 1u);
    count = 0;
    std::memcpy(&bytes[countAt], &count, 4);
    // Dropping the index along with its count keeps the stream readable to its end. The mismatch
    // between the pair is then the only thing wrong with it.
    bytes.resize_uninitialized(bytes.size() - 4);
    AudioMixer* copy = world.Make<AudioMixer>("Copy");
    ConsoleCapture console;
    audiotest::ReadStoredObject(*copy, bytes, 0, TypeTree());
    EXPECT_EQ(copy->GetConstant(), nullptr);
    EXPECT_EQ(console.Count("paired arrays differ in count"), 1u);
}

// Damaged constants read without harm; those that pass the rules build and run.
TEST(MixerConstant, DamagedConstantsNeverHurt)
{
    MixerWorld world;
    MixerDescription d = ThreeGroups();
    MixerDescription::Effect duck, send, plain;
    duck.type = kEffectDuckVolume;
    duck.group = 1;
    duck.wetIndex = kMusicVolume;
    duck.parameterIndices = { 0, 2 };
    send.type = kEffectSend;
    send.group = 2;
    send.sendTarget = 0;
    send.wetIndex = kEffectsVolume;
    plain.group = 2;
    plain.wetIndex = kMasterVolume;
    // The send's target 0 is the duck's place in this list, so the order matters: the two share a
    // side chain, and damage can strike that link as well.
    d.effects = { duck, send, plain };
    d.snapshots[1].transitionTypes = { 1, 5 };
    d.snapshots[1].transitionIndices = { 2, 3 };
    MixerObjects o = world.MakeMixer(d);
    const dynamic_array<uint8_t> bytes = WriteMixer(*o.mixer);
    TypeTree tree;
    GenerateObjectTypeTree(*o.mixer, tree, 0);
    int built = 0;
    ConsoleCapture quiet;
    testsupport::ForEachDamagedCopy(bytes, "VR_MIXER_FUZZ_RUNS", 300, 0x6d697831u, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind : { 0, 1, 2 })
        {
            AudioMixer* copy = world.Make<AudioMixer>("Fuzz");
            audiotest::ReadStoredObject(*copy, damaged, kind, tree);
            // Most rules are enforced at the read, so only a copy that kept its constant goes on
            // to build. The calls inside then use the indices that got through: a transition, an
            // exposed value and two updates.
            if (copy->GetConstant() != nullptr && copy->EnsureRuntime())
            {
                ++built;
                copy->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(o.snapshots[1]), 0.1f);
                copy->Update(0.05f);
                copy->SetExposedParameter("MusicVolume", -3.0f);
                copy->Update(0.1f);
            }
            // Runs for refused copies too. It releases what each pass built, as all the copies
            // live in the one world until the test ends.
            copy->Cleanup();
        }
    });
    // Guards the test itself: if every damaged copy were refused, the build and update steps above
    // would never have run and the test would prove little.
    EXPECT_GT(built, 0);
}
} // namespace constant_tests
} // namespace
