// The mixer runtime through the mixer: decibels, transitions, exposed values,
// solo and mute, routing, messages and suspension, on the kit's manual output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "tests/Runtime/Audio/mixer/MixerTestSupport.h"

namespace
{
namespace runtime_tests
{
using namespace mixer;
using namespace mixertest;

// Minus infinity has a meaning of its own for exposed parameters: setting it is the same as
// clearing the value.
constexpr float kInf = std::numeric_limits<float>::infinity();

// A tolerance of 0 demands the exact value: -80 dB and everything tried below it is true silence,
// and 0 dB is exactly 1.
TEST(MixerDecibels, GainTable)
{
    struct Case
    {
        float decibels, gain, tolerance;
    };
    const Case cases[] = {
        { -80.0f, 0.0f, 0.0f },
        { -200.0f, 0.0f, 0.0f },
        { 0.0f, 1.0f, 0.0f },
        { -6.0206f, 0.5f, 0.005f },
        { 20.0f, 10.0f, 0.1f },
        { -40.0f, 0.01f, 0.0002f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DecibelsToGain(c.decibels), c.gain, c.tolerance) << c.decibels;
    // NaN becomes silence, so a bad value cannot spread into the samples.
    EXPECT_EQ(DecibelsToGain(std::nanf("")), 0.0f);
    // Far past the float range the gain clamps instead of wrapping its exponent.
    for (float huge : { 1e6f, kInf })
    {
        const float g = DecibelsToGain(huge);
        EXPECT_TRUE(std::isfinite(g)) << huge;
        EXPECT_GT(g, 1e37f) << huge;
    }
    // The power ratio is 10^(dB / 10) and has no cut at -80 dB, where DecibelsToGain already gives
    // 0. Far lower it may run down to 0 but must not turn negative.
    EXPECT_NEAR(DecibelsToPowerRatio(-80.0f), 1e-8f, 1e-9f);
    EXPECT_GE(DecibelsToPowerRatio(-1000.0f), 0.0f);
}

TEST(MixerTransitions, CurvesByType)
{
    struct Case
    {
        uint32_t type;
        float h, expected;
    };
    const Case cases[] = {
        { 0, 0.5f, 5.0f }, { 1, 0.5f, 5.0f }, { 1, 0.25f, 1.5625f }, { 2, 0.5f, 2.5f }, { 3, 0.25f, 5.0f },
        { 4, 0.0f, 0.0f }, { 4, 0.01f, 10.0f }, { 5, 0.99f, 0.0f }, { 5, 1.0f, 10.0f }, { 9, 0.5f, 5.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BlendTransition(c.type, 0.0f, 10.0f, c.h), c.expected, 1e-5f) << c.type << " at " << c.h;
}

// Gives each test its own world, since gtest makes a new fixture object per test. Tests that need
// a mixer before its runtime exists call world.MakeMixer directly and not Make.
class MixerRuntimeTest : public ::testing::Test
{
protected:
    MixerObjects Make(const MixerDescription& d = ThreeGroups(), const char* name = "Mix")
    {
        MixerObjects o = world.MakeMixer(d, name);
        // The runtime is built here, so that tests can use GetRuntime() and Current() straight
        // away.
        EXPECT_TRUE(o.mixer->EnsureRuntime());
        return o;
    }
    MixerWorld world;
};

TEST_F(MixerRuntimeTest, TransitionsMoveTheValues)
{
    MixerDescription d = ThreeGroups();
    // Only the effects pitch gets a curve of its own. The music volume has no entry and blends
    // linearly, which makes its halfway values easy to predict.
    d.snapshots[1].transitionTypes = { 5 };
    d.snapshots[1].transitionIndices = { kEffectsPitch };
    d.snapshots[1].values[kEffectsPitch] = 2.0f;
    MixerObjects o = Make(d);
    AudioMixer& m = *o.mixer;
    ASSERT_EQ(Current(m, kMusicVolume), 0.0f);
    m.TransitionToSnapshot(o.snapshots[1], 0.5f);
    m.Update(0.25f);
    // 0.25 of 0.5 seconds is halfway from 0 to -12 dB.
    EXPECT_FLOAT_EQ(Current(m, kMusicVolume), -6.0f);
    EXPECT_FLOAT_EQ(Current(m, kEffectsPitch), 1.0f); // type 5 holds
    // Back to "Loud" from the blended values of this moment.
    m.TransitionToSnapshot(o.snapshots[0], 0.5f);
    // The way back starts at the blended -6, so halfway is -3. Starting from the snapshot's own
    // -12 would give -6 and an audible jump.
    m.Update(0.25f);
    EXPECT_FLOAT_EQ(Current(m, kMusicVolume), -3.0f);
    m.Update(0.25f);
    EXPECT_FLOAT_EQ(Current(m, kMusicVolume), 0.0f);
    m.TransitionToSnapshot(o.snapshots[1], 0.5f);
    m.Update(0.25f);
    // The two updates add up to the full 0.5 seconds. Only now does the type 5 value change, from
    // 1 straight to 2.
    m.Update(0.25f);
    EXPECT_FLOAT_EQ(Current(m, kMusicVolume), -12.0f);
    EXPECT_FLOAT_EQ(Current(m, kEffectsPitch), 2.0f);
    // Time 0 reaches the target at the next update.
    m.SetSnapshotImmediately(o.snapshots[0]);
    m.Update(0.001f);
    EXPECT_FLOAT_EQ(Current(m, kMusicVolume), 0.0f);
    // The group gain reaches its fader.
    EXPECT_FLOAT_EQ(m.GetRuntime()->groupFaderStates[1].targetGain.load(), 1.0f);
    m.SetSnapshotImmediately(o.snapshots[1]);
    // An update of zero seconds still completes a transition of time 0; the other tests use this
    // to apply a snapshot at once. The fader gets the volume as a gain, not in decibels.
    m.Update(0.0f);
    EXPECT_NEAR(m.GetRuntime()->groupFaderStates[1].targetGain.load(), DecibelsToGain(-12.0f), 1e-6f);
}

// An exposed value lies over the snapshot's and does not replace it. The transition to -12 goes on
// underneath while -20 is heard, and clearing brings out -12, not the 0 that was there when the
// value was set.
TEST_F(MixerRuntimeTest, ExposedValuesHoldUntilCleared)
{
    MixerObjects o = Make();
    AudioMixer& m = *o.mixer;
    ASSERT_TRUE(m.SetExposedParameter("MusicVolume", -20.0f));
    m.Update(0.0f);
    EXPECT_EQ(Current(m, kMusicVolume), -20.0f);
    m.TransitionToSnapshot(o.snapshots[1], 0.0f);
    m.Update(0.0f);
    EXPECT_EQ(Current(m, kMusicVolume), -20.0f);
    ASSERT_TRUE(m.ClearExposedParameter("MusicVolume"));
    m.Update(0.0f);
    EXPECT_EQ(Current(m, kMusicVolume), -12.0f);
    ASSERT_TRUE(m.SetExposedParameter("MusicVolume", -30.0f));
    ASSERT_TRUE(m.SetExposedParameter("MusicVolume", -kInf)); // the same as clearing
    m.Update(0.0f);
    EXPECT_EQ(Current(m, kMusicVolume), -12.0f);
    ConsoleCapture console;
    EXPECT_FALSE(m.SetExposedParameter("Nope", 1.0f));
    EXPECT_FALSE(m.ClearExposedParameter("Nope"));
    EXPECT_EQ(console.Count("Exposed name does not exist: Nope"), 2u);
}

// Sources are given the mute group in place of a silenced group's own, so silencing works by where
// a sound is routed. With a solo on Music, both its sibling and its parent hand out the mute
// group.
TEST_F(MixerRuntimeTest, SoloAndMuteHandOutTheMuteGroup)
{
    struct Case
    {
        const char* what;
        bool musicSolo, effectsMute;
        const char* master;
        const char* music;
        const char* effects;
    };
    const Case cases[] = {
        { "nothing", false, false, "Master", "Music", "Effects" },
        { "solo on Music", true, false, "MuteGroup", "Music", "MuteGroup" },
        { "mute on Effects", false, true, "Master", "Music", "MuteGroup" },
    };
    for (const Case& c : cases)
    {
        MixerDescription d = ThreeGroups();
        d.groups[1].solo = c.musicSolo;
        d.groups[2].mute = c.effectsMute;
        MixerObjects o = Make(d);
        // Guids 100, 101 and 102 belong to the groups at indices 0, 1 and 2; 999 belongs to none,
        // which gives null and not the mute group.
        EXPECT_EQ(GroupName(o.mixer->GetGroupChannelGroup(Guid(100))), c.master) << c.what;
        EXPECT_EQ(GroupName(o.mixer->GetGroupChannelGroup(Guid(101))), c.music) << c.what;
        EXPECT_EQ(GroupName(o.mixer->GetGroupChannelGroup(Guid(102))), c.effects) << c.what;
        EXPECT_EQ(o.mixer->GetGroupChannelGroup(Guid(999)), nullptr) << c.what;
        // The soloed child still sounds through the master's own group.
        SoundKit::ChannelGroup* parent = nullptr;
        // Solo changes only what is handed out. The kit's tree stays as it was, otherwise Music
        // would lose its way to the output along with the muted Master.
        ASSERT_EQ(o.mixer->GetRuntime()->groupChannelGroups[1]->getParentGroup(&parent), SoundKit::kResultOk);
        EXPECT_EQ(parent, o.mixer->GetRuntime()->groupChannelGroups[0]) << c.what;
        // All the mixers live in the one world, so each is taken down before the next case builds
        // its own.
        o.mixer->Cleanup();
    }
}

TEST_F(MixerRuntimeTest, MessagesInTheirCases)
{
    MixerObjects bare = world.MakeMixer(ThreeGroups(), "Bare", false);
    {
        ConsoleCapture console;
        bare.mixer->Update(0.1f);
        bare.mixer->TransitionToSnapshot(bare.snapshots[0], 1.0f);
        EXPECT_EQ(bare.mixer->GetGroupChannelGroup(Guid(100)), nullptr);
        // One message for each of the three calls above; none of them may crash or build anything
        // without a constant.
        EXPECT_EQ(console.Count("Mixer is not initialized"), 3u);
    }
    MixerObjects o = Make();
    AudioMixerSnapshot* stranger = world.Make<AudioMixerSnapshot>("Stranger");
    // The snapshot names this mixer as its own, yet the mixer's constant has no entry for it, so
    // the lookup by name must fail.
    stranger->m_AudioMixer = o.mixer;
    // Moves away from snapshot 0 first. Otherwise the fallback to it, checked below, could not be
    // told from nothing having happened.
    o.mixer->TransitionToSnapshot(o.snapshots[1], 0.0f);
    o.mixer->Update(0.0f);
    {
        ConsoleCapture console;
        AudioMixerSnapshotTransitionTo(stranger, 0.0f);
        EXPECT_EQ(console.Count("Snapshot name does not exist: Stranger"), 1u);
    }
    o.mixer->Update(0.0f);
    // After the message the mixer goes to its first snapshot: the music volume returns from -12 to
    // 0.
    EXPECT_EQ(o.mixer->GetRuntime()->targetSnapshot, 0u);
    EXPECT_EQ(Current(*o.mixer, kMusicVolume), 0.0f);

    // Output into a group of a mixer that cannot build its runtime.
    MixerObjects child = world.MakeMixer(ThreeGroups(), "Child");
    // The output group exists as an object, but its mixer has no constant and so can offer no
    // channel group to connect to.
    child.mixer->m_OutputGroup = bare.groups[1];
    {
        ConsoleCapture console;
        // A failed output does not fail the build. The child reports it and goes to the manager's
        // effects group instead, so its sounds are still heard.
        EXPECT_TRUE(child.mixer->EnsureRuntime());
        EXPECT_GE(console.Count("Mixer is not initialized"), 1u);
        EXPECT_GE(console.Count("Invalid AudioMixerGroup output for mixer: Child, routing directly to device output."), 1u);
    }
    SoundKit::ChannelGroup* parent = nullptr;
    child.mixer->GetRuntime()->groupChannelGroups[0]->getParentGroup(&parent);
    EXPECT_EQ(parent, world.manager->GetChannelGroup_FX_UseVolume());
}

TEST_F(MixerRuntimeTest, MixersOutputIntoEachOther)
{
    MixerObjects a = world.MakeMixer(ThreeGroups(), "A");
    MixerObjects b = world.MakeMixer(ThreeGroups(), "B");
    a.mixer->m_OutputGroup = b.groups[1];
    // Only A is asked for, but connecting it needs B's channel group, so B's runtime is built
    // along the way.
    ASSERT_TRUE(a.mixer->EnsureRuntime());
    SoundKit::ChannelGroup* parent = nullptr;
    a.mixer->GetRuntime()->groupChannelGroups[0]->getParentGroup(&parent);
    EXPECT_EQ(parent, b.mixer->GetRuntime()->groupChannelGroups[1]);
    // A ring is refused, not followed.
    b.mixer->m_OutputGroup = a.groups[2];
    {
        ConsoleCapture console;
        b.mixer->ConnectToOutput();
        // Waking A passes the wake on towards its output. It has to come to an end here although
        // the two mixers' output groups point at each other.
        a.mixer->WakeUp();
        EXPECT_EQ(console.Count("Invalid AudioMixerGroup output for mixer: B, routing directly to device output."), 1u);
    }
    b.mixer->GetRuntime()->groupChannelGroups[0]->getParentGroup(&parent);
    EXPECT_EQ(parent, world.manager->GetChannelGroup_FX_UseVolume());
    // Cleaning up B takes A with it (A outputs into B), and the ring ends.
    b.mixer->Cleanup();
    EXPECT_EQ(a.mixer->GetConstant(), nullptr);
    EXPECT_EQ(b.mixer->GetConstant(), nullptr);
    // Cleanup drops the constant as well as the runtime, so a later update finds the mixer
    // uninitialised and says so.
    ConsoleCapture console;
    a.mixer->Update(0.1f);
    EXPECT_EQ(console.Count("Mixer is not initialized"), 1u);
}

// A send can only write into an effect that owns a side-chain slice. Here it gets no unit, but it
// keeps its entry, so the plain effect is still found at index 1.
TEST_F(MixerRuntimeTest, SendWithoutTargetSliceGetsNoUnit)
{
    MixerDescription d = ThreeGroups();
    MixerDescription::Effect send, plain;
    send.type = kEffectSend;
    send.group = 1;
    send.sendTarget = 1; // the plain unit: no side-chain slice
    send.wetIndex = kMusicVolume;
    plain.group = 2;
    d.effects = { send, plain };
    ConsoleCapture console;
    MixerObjects o = Make(d);
    EXPECT_EQ(o.mixer->GetRuntime()->effectStates[0].dsp, nullptr);
    EXPECT_NE(o.mixer->GetRuntime()->effectStates[1].dsp, nullptr);
    EXPECT_EQ(console.Get(), "");
}

TEST_F(MixerRuntimeTest, AClaimedSideChainCountMakesOnlyTheSlicesUsed)
{
    MixerDescription d = ThreeGroups();
    MixerDescription::Effect receive;
    receive.type = kEffectReceive;
    d.effects = { receive };
    MixerObjects o = world.MakeMixer(d);
    // Set after the constant is made and before the runtime is built, so only the build sees it.
    // Memory must follow the one slice the receive uses; room for the claimed count, over four
    // billion, could not be had.
    const_cast<AudioMixerConstant*>(o.mixer->GetConstant())->numSideChainBuffers = 0xFFFFFFF0u;
    ASSERT_TRUE(o.mixer->EnsureRuntime());
    EXPECT_NE(o.mixer->GetRuntime()->effectStates[0].sideChainBuffer, nullptr);
}

// Send and receive meet in one buffer: the send's target 0 is the receive's place in the effects
// list, and both states must point to the same slice.
TEST_F(MixerRuntimeTest, WetLevelsAndBypass)
{
    MixerDescription d = ThreeGroups();
    MixerDescription::Effect send, receive;
    receive.type = kEffectReceive;
    receive.group = 2;
    send.type = kEffectSend;
    send.group = 1;
    send.sendTarget = 0;
    send.wetIndex = kMusicVolume;
    d.effects = { receive, send };
    d.snapshots[1].values[kMusicVolume] = -80.0f;
    MixerObjects o = Make(d);
    MixerRuntime& r = *o.mixer->GetRuntime();
    ASSERT_NE(r.effectStates[1].dsp, nullptr);
    EXPECT_EQ(r.effectStates[1].sideChainBuffer, r.effectStates[0].sideChainBuffer);
    // Starts as true so that the false expected below has to come from the kit. The send's wet
    // level is 0 dB here, hence not bypassed.
    bool bypass = true;
    r.effectStates[1].dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    o.mixer->SetSnapshotImmediately(o.snapshots[1]);
    // The snapshot's -80 dB becomes a gain of exactly 0, which is what lets the unit be bypassed.
    o.mixer->Update(0.0f);
    EXPECT_EQ(r.effectStates[1].wetLevel.load(), 0.0f);
    r.effectStates[1].dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass); // a Send at -80 dB is bypassed
}

// With audio disabled each call gives up quietly: false or null, and no runtime. This differs from
// a mixer without a constant, which reports "Mixer is not initialized" for the same kind of call.
TEST(MixerDisabledAudio, NothingIsBuiltAndNothingLogged)
{
    MixerWorld world([](AudioManager& m) { m.m_DisableAudio = true; });
    MixerObjects o = world.MakeMixer(ThreeGroups());
    ConsoleCapture console;
    o.mixer->Update(0.1f);
    o.mixer->TransitionToSnapshot(o.snapshots[1], 1.0f);
    EXPECT_FALSE(o.mixer->SetExposedParameter("MusicVolume", 1.0f));
    EXPECT_EQ(o.mixer->GetGroupChannelGroup(Guid(101)), nullptr);
    EXPECT_EQ(o.mixer->GetRuntime(), nullptr);
    EXPECT_EQ(console.Get(), "");
}

TEST(MixerObjectsGuid, MadeFromCodeGetsAFreshOneLoadedKeepsItsOwn)
{
    MixerWorld world;
    AudioMixerGroup* made = world.Make<AudioMixerGroup>("Made");
    AudioMixerSnapshot* snapshot = world.Make<AudioMixerSnapshot>("Made");
    AudioMixerGroup* loaded = world.Make<AudioMixerGroup>("Loaded");
    // Set before Awake, as a load would have done, so the awake has an identifier to keep.
    // Replacing it would break every lookup of the group by its GUID.
    loaded->m_GroupID = Guid(5);
    made->Awake(kAwakeCreated);
    snapshot->Awake(kAwakeCreated);
    loaded->Awake(kAwakeFromLoad);
    const VororGUID zero{};
    EXPECT_NE(std::memcmp(made->m_GroupID.data, zero.data, 16), 0);
    EXPECT_NE(std::memcmp(snapshot->m_SnapshotID.data, zero.data, 16), 0);
    EXPECT_EQ(loaded->m_GroupID.data[0], 5u);
}

// Adds a source to the mixer fixture, to watch a mixer rest while nothing plays and wake when
// something does.
class MixerSuspensionTest : public MixerRuntimeTest
{
protected:
    // Returns a source routed to the group but not yet playing; the test decides when to call
    // Play. The clip loops, so the sound cannot run out while the test is still waiting or mixing.
    AudioSource* SourceInto(AudioMixerGroup* group)
    {
        GameObject& go = CreateGameObject("source", "Transform", nullptr);
        AudioSource* source = static_cast<AudioSource*>(AddComponent(go, TypeOf<AudioSource>()));
        source->m_OutputAudioMixerGroup = group;
        source->SetClip(world.MakeClip(world.WriteTone("tone.wav", 2.0f)));
        source->m_Loop = true;
        return source;
    }
};

TEST_F(MixerSuspensionTest, RestsSuspendedAndWakesForAPlayingSource)
{
    MixerObjects o = Make();
    EXPECT_TRUE(IsMixerSuspended(*o.mixer->GetRuntime()));
    // At rest an update asks the kit only whether anything plays.
    audiotest::CallLog::Get().Take();
    o.mixer->Update(0.02f);
    // Queries only. A call that changes something, such as setting a volume, would mean a resting
    // mixer still costs work in every frame. The log holds calls with their arguments, so the name
    // is cut at the bracket.
    const std::set<std::string> allowed = { "ChannelGroup::getNumChannels", "ChannelGroup::getChannel", "ChannelGroup::getNumGroups",
        "ChannelGroup::getGroup", "Channel::isPlaying" };
    for (const std::string& call : audiotest::CallLog::Get().Take())
        EXPECT_EQ(allowed.count(call.substr(0, call.find('('))), 1u) << call;

    AudioSource* source = SourceInto(o.groups[1]);
    source->Play();
    // The mixer wakes within Play itself, before the source is known to have a kit channel; the
    // wait for that channel comes next. Waking later could lose the start of the sound.
    EXPECT_FALSE(IsMixerSuspended(*o.mixer->GetRuntime()));
    ASSERT_TRUE(world.UpdateUntil([&] {
        world.manager->Update();
        return source->GetMainChannel()->Get() != nullptr && source->GetMainChannel()->Get()->GetKitChannel() != nullptr;
    }));
    // The source plays into the Music group's own channel group.
    SoundKit::ChannelGroup* target = o.mixer->GetGroupChannelGroup(Guid(101));
    EXPECT_EQ(GroupName(target), "Music");
    // Asked of the Master group although the source plays into Music, so the search has to go down
    // into child groups.
    EXPECT_TRUE(IsAnyChannelPlaying(o.mixer->GetRuntime()->groupChannelGroups[0]));
    world.Mix(audiotest::kBlock * 4);
    // The same update that left the resting mixer suspended must not suspend it now, as a channel
    // is playing below Master.
    o.mixer->Update(0.02f);
    EXPECT_FALSE(IsMixerSuspended(*o.mixer->GetRuntime()));
    DestroyObjectChecked(source->GetGameObjectPtr());
}
} // namespace runtime_tests
} // namespace
