// Audio sources: the roll-off, reverb send, Doppler and spread rules, the
// stored form with its older versions, the clamps and default curves, Play
// now or after a delay, the pitch rules and clip changes, on the manual output.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cmath>
#include <limits>

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

using namespace audiotest;

namespace
{
// Makes a game object with a Transform and hangs an AudioSource on it. The object owns the source,
// so callers free it through Destroy below, not by deleting the source. The position is set before
// the source exists, so the source never sees another place.
AudioSource* MakeSource(const char* name = "source", Vector3f position = Vector3f(0, 0, 0))
{
    // The nullptr ends the list of component names and has to come last.
    GameObject& go = CreateGameObject(name, "Transform", nullptr);
    go.GetTransform().SetPosition(position);
    return static_cast<AudioSource*>(AddComponent(go, TypeOf<AudioSource>()));
}

// A source of a half-second tone, played (waiting for the manager's next update).
AudioSource* PlayingSource(AudioWorld& world, Vector3f position = Vector3f(0, 0, 0))
{
    AudioSource* source = MakeSource("source", position);
    source->SetClip(world.MakeClip(world.WriteTone("tone.wav", 0.5f)));
    source->Play();
    return source;
}

// Takes down the whole game object and, with it, the component, so the pointer must not be used
// afterwards.
void Destroy(Voror::Component* component)
{
    DestroyObjectChecked(component->GetGameObjectPtr());
}

// Returns null when the source's main channel holds no instance, for example before Play or after
// a change of clip. A channel fetched before such a change must be fetched again.
SoundKit::Channel* KitChannel(AudioSource& source)
{
    SoundChannelInstance* instance = source.GetMainChannel()->Get();
    return instance ? instance->GetKitChannel() : nullptr;
}

// One source is reused for all cases, with its fields written directly, so each case has to set
// every input of the gain, the manager's scale included.
TEST(AudioSourceRolloff, GainByModeAndDistance)
{
    AudioWorld world;
    AudioSource* source = MakeSource();
    // Reset gives the custom curve its two keys, (0, 1) and (1, 0), which the custom case below
    // reads.
    source->Reset();
    struct Case
    {
        const char* what;
        int32_t mode;
        float minDistance, maxDistance, scale, distance, gain;
    };
    // Logarithmic gain fits min ÷ (min + scale × (distance − min)): at 4 that is 1 ÷ (1 + 3) =
    // 0.25, and with scale 2 it is 1 ÷ (1 + 6) = 1/7. Linear gives (100 − 50) ÷ 100 = 0.5. With
    // min equal to max that fraction would divide by zero, so the gain has to be 1 near and far.
    // The custom curve is read at 250 ÷ 500 = 0.5, midway between its keys. A mode outside the
    // known ones leaves the sound at full level.
    const Case cases[] = {
        { "log below min", AudioSource::kRolloffLogarithmic, 1, 500, 1, 0.5f, 1.0f },
        { "log at 4", AudioSource::kRolloffLogarithmic, 1, 500, 1, 4, 0.25f },
        { "log scale 2 at 4", AudioSource::kRolloffLogarithmic, 1, 500, 2, 4, 1.0f / 7.0f },
        { "linear min = max near", AudioSource::kRolloffLinear, 10, 10, 1, 0, 1.0f },
        { "linear min = max far", AudioSource::kRolloffLinear, 10, 10, 1, 100, 1.0f },
        { "linear half way", AudioSource::kRolloffLinear, 0, 100, 1, 50, 0.5f },
        { "custom default at 250 of 500", AudioSource::kRolloffCustom, 1, 500, 1, 250, 0.5f },
        { "unknown mode", 7, 1, 500, 1, 250, 1.0f },
    };
    for (const Case& c : cases)
    {
        source->m_RolloffMode = c.mode;
        source->m_MinDistance = c.minDistance;
        source->m_MaxDistance = c.maxDistance;
        world.manager->m_RolloffScale = c.scale;
        EXPECT_NEAR(source->GetDistanceGain(c.distance), c.gain, 1e-6f) << c.what;
    }
    Destroy(source);
}

TEST(AudioSourceSpatial, ReverbSendDopplerAndSpreadRules)
{
    struct Reverb
    {
        float mix;
        int32_t room;
    };
    // Levels are in hundredths of a decibel. A mix of 0.5 gives 2000 × log10(0.5) = −602.06, cut
    // to −602. Above 1 the figures fit 10000 per unit: 1.05f is a hair below 1.05, which makes
    // 499.9995 and is cut to 499, so rounding instead of cutting would break this case. A mix of
    // 1.2 stops at 1000, the level for 1.1. Zero and NaN both land on the floor of −10000.
    for (const Reverb& r : { Reverb{ 1.05f, 499 }, Reverb{ 1.2f, 1000 }, Reverb{ 0.5f, -602 }, Reverb{ 1.0f, 0 }, Reverb{ 0.0f, -10000 },
             Reverb{ std::numeric_limits<float>::quiet_NaN(), -10000 } })
        EXPECT_EQ(AudioReverbRoomLevel(r.mix), r.room) << r.mix;

    const Vector3f still(0, 0, 0);
    // The source is 10 units ahead and closes in at 34 units a second. With sound at 340 units a
    // second the pitch is (340 + 34) ÷ 340 = 1.1.
    EXPECT_NEAR(AudioDopplerPitch(Vector3f(0, 0, 10), Vector3f(0, 0, -34), still, still, 1.0f, 1.0f), 1.1f, 1e-6f);
    // A zero in the fifth argument switches the shift off, and the result must be exactly 1, not
    // merely close to it.
    EXPECT_EQ(AudioDopplerPitch(Vector3f(0, 0, 10), Vector3f(0, 0, -34), still, still, 0.0f, 1.0f), 1.0f);
    // Moving away faster than sound: the pitch never reaches zero.
    EXPECT_GT(AudioDopplerPitch(Vector3f(0, 0, 10), Vector3f(0, 0, 1000), still, still, 1.0f, 1.0f), 0.0f);
}

// A playing source's channel gets its spread, blend, pan and reverb send from
// the curves and its roll-off from the kit's callback.
TEST(AudioSourceSpatial, PlayingChannelTakesTheCurvesValues)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("tone.wav", 0.5f));
    GameObject& ear = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
    AudioSource* source = MakeSource("source", Vector3f(0, 0, 4));
    // Each of these curves is edited at its first key before Play, so the values are in place when
    // the channel is set up.
    source->m_SpatialBlendCurve.GetKey(0).value = 1.0f;
    source->m_SpreadCurve.GetKey(0).value = 0.5f;
    source->m_ReverbZoneMixCurve.GetKey(0).value = 0.5f;
    source->m_Pan2D = 0.25f;
    source->SetClip(clip);
    source->Play();
    // The channel only exists once Play has run, so it cannot be fetched any earlier.
    SoundKit::Channel* channel = KitChannel(*source);
    ASSERT_NE(channel, nullptr);
    float spread = 0, level = 0, pan = 0;
    channel->get3DSpread(&spread);
    channel->get3DPanLevel(&level);
    channel->getPan(&pan);
    // The curve's 0.5 is a share of the full circle: 0.5 × 360 = 180 degrees.
    EXPECT_EQ(spread, 180.0f);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(pan, 0.25f);
    SoundKit::ReverbChannelProperties properties{};
    channel->getReverbProperties(&properties);
    EXPECT_EQ(properties.room, -602);
    // The source stands 4 units from the ear, so the logarithmic gain is 1 ÷ (1 + 3) = 0.25.
    EXPECT_NEAR(source->GetListenerGain(), 0.25f, 1e-6f);
    // The distance handed in by the kit, 123, must have no effect: the answer is still the gain
    // for the 4 units between source and listener, not the far smaller one for 123.
    EXPECT_NEAR(AudioSource::KitRolloffCallback(channel, 123.0f), 0.25f, 1e-6f);
    Destroy(source);
    DestroyObjectChecked(&ear);
}

// At 40 units the logarithmic gain would be 1/40. With no listener to measure from, the distance
// counts as zero and the gain stays 1.
TEST(AudioSourceSpatial, NoListenerMeansDistanceZero)
{
    AudioWorld world;
    AudioSource* source = MakeSource("source", Vector3f(0, 0, 40));
    EXPECT_EQ(source->GetListenerGain(), 1.0f);
    Destroy(source);
}

// ---- Stored form ----

// The oldest stored form: a clip, volumes and a roll-off factor.
struct StoredSourceV1
{
    // The tree generated from this struct carries the real class's type name, so it stands for a
    // stored AudioSource.
    static const char* GetTypeString() { return "AudioSource"; }
    // The same template produces both the type tree and the bytes, which keeps the two in step.
    // The order of fields, their names and the Align calls are the stored format itself: changing
    // one changes what the test feeds to the reader.
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        // Pads after the single-byte bool so that the floats behind it start on an aligned offset.
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        transfer.Align();
    }
    // These defaults are the test's input. The roll-off factor of 0.1 sets both the key times and
    // the key values that the version 1 test expects.
    bool playOnAwake = false;
    float volume = 1.0f, pitch = 1.0f, minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
    bool loop = true;
};

// Reads by the layout the tree describes instead of the class's present one. This is how bytes of
// an older version reach the conversion code.
void ReadWithTree(AudioSource& into, const dynamic_array<uint8_t>& bytes, const TypeTree& tree)
{
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    into.TransferCheckedRead(reader);
}

// Makes a source with no game object, for tests that only read, write or clamp fields. The caller
// frees it with Object::DestroySingle; Destroy above does not fit, as it goes through the game
// object.
AudioSource* LooseSource()
{
    AudioSource* source = static_cast<AudioSource*>(Object::Produce(TypeOf<AudioSource>(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    return source;
}

// Version 1 holds a roll-off factor and no curve, so the reader has to build one, switch the mode
// to custom and mark the source as legacy data.
TEST(AudioSourceStoredForm, Version1BuildsTheLegacyRolloffCurve)
{
    StartObjectModel();
    StoredSourceV1 v1;
    TypeTree tree;
    GenerateTypeTreeOf(v1, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(v1, bytes, 0));
    AudioSource* source = LooseSource();
    ReadWithTree(*source, bytes, tree);
    EXPECT_EQ(source->m_RolloffMode, AudioSource::kRolloffCustom);
    EXPECT_TRUE(source->m_Loop);
    EXPECT_FALSE(source->m_PlayOnAwake);
    EXPECT_TRUE(source->IsLegacyData());
    // The expected times are 0, then 0.1 doubled for as long as it is below 500, then 500 itself:
    // 0, 0.1, 0.2 and so on to 409.6, 500, fifteen keys in all. Doubling a float is exact, which
    // is why the times can be compared for equality.
    std::vector<float> expected{ 0.0f };
    for (float t = 0.1f; t < 500.0f; t *= 2.0f)
        expected.push_back(t);
    expected.push_back(500.0f);
    ASSERT_EQ(source->m_RolloffCurve.GetKeyCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(source->m_RolloffCurve.GetKey(i).time, expected[i]) << i;
    // The last doubled key is 0.1 × 2^12 = 409.6; the next, 819.2, would lie beyond 500.
    EXPECT_EQ(source->m_RolloffCurve.GetKey(expected.size() - 2).time, 0.1f * 4096.0f);
    // Volume 1 over (x − 1) × 0.1 + 1: 1 at the start (1 ÷ 0.9 held to 1), 0.1 at 91.
    EXPECT_EQ(source->m_RolloffCurve.GetKey(0).value, 1.0f);
    // At 500 this is 1 ÷ (499 × 0.1 + 1) = 1 ÷ 50.9, about 0.0196.
    EXPECT_NEAR(source->m_RolloffCurve.GetKey(expected.size() - 1).value, 1.0f / (499.0f * 0.1f + 1.0f), 1e-6f);
    Object::DestroySingle(source);
}

// Version 2 curves have their key times in distance units. On reading they become fractions of the
// maximum distance, and the slopes are scaled the other way so that the shape stays the same.
TEST(AudioSourceStoredForm, Version2RescalesCurvesToTheMaximumDistance)
{
    StartObjectModel();
    AudioSource* written = LooseSource();
    written->m_MaxDistance = 50.0f;
    written->m_RolloffCurve.RemoveKeys(0, written->m_RolloffCurve.GetKeyCount());
    // With a maximum distance of 50 the time 25 becomes 25 ÷ 50 = 0.5, and the slope 2 per unit
    // becomes 2 × 50 = 100.
    Keyframe key(25.0f, 0.5f);
    key.inSlope = key.outSlope = 2.0f;
    written->m_RolloffCurve.AddKey(key);
    TypeTree tree;
    GenerateObjectTypeTree(*written, tree, 0);
    // Only the version number in the tree is changed; the bytes below are written in the current
    // layout. The reader goes by this number when it decides to rescale.
    tree.Node(tree.Root()).version = 2;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBytes(*written, bytes, 0, nullptr));
    AudioSource* source = LooseSource();
    ReadWithTree(*source, bytes, tree);
    ASSERT_EQ(source->m_RolloffCurve.GetKeyCount(), 1u);
    EXPECT_EQ(source->m_RolloffCurve.GetKey(0).time, 0.5f);
    EXPECT_EQ(source->m_RolloffCurve.GetKey(0).inSlope, 100.0f);
    EXPECT_EQ(source->m_MaxDistance, 50.0f);
    EXPECT_TRUE(source->IsLegacyData());
    Object::DestroySingle(written);
    Object::DestroySingle(source);
}

TEST(AudioSourceStoredForm, RoundTripsInEveryReader)
{
    StartObjectModel();
    AudioSource* a = LooseSource();
    // The values lie inside the ranges CheckConsistency enforces and are exact in binary, so they
    // can be compared for equality after the trip.
    a->m_Volume = 0.5f;
    a->m_Pitch = -1.5f;
    a->m_Priority = 17;
    a->m_MinDistance = 2.0f;
    a->m_MaxDistance = 40.0f;
    a->m_RolloffMode = AudioSource::kRolloffLinear;
    a->m_BypassReverbZones = true;
    a->m_SpreadCurve.GetKey(0).value = 0.75f;
    TypeTree tree;
    GenerateObjectTypeTree(*a, tree, 0);
    for (int kind = 0; kind < 3; ++kind)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Kind 1 is written with its byte order swapped and has to be read back as kind 1; kinds 0
        // and 2 share the native order.
        ASSERT_TRUE(WriteObjectToBytes(*a, bytes, kind == 1 ? uint32_t(kSwapEndianess) : 0u, nullptr));
        AudioSource* b = LooseSource();
        EXPECT_TRUE(ReadStoredObject(*b, bytes, kind, tree)) << kind;
        EXPECT_EQ(b->m_Volume, 0.5f) << kind;
        EXPECT_EQ(b->m_Pitch, -1.5f) << kind;
        EXPECT_EQ(b->m_Priority, 17) << kind;
        EXPECT_EQ(b->m_MaxDistance, 40.0f) << kind;
        EXPECT_EQ(b->m_RolloffMode, AudioSource::kRolloffLinear) << kind;
        EXPECT_TRUE(b->m_BypassReverbZones) << kind;
        EXPECT_EQ(b->m_SpreadCurve.GetKey(0).value, 0.75f) << kind;
        EXPECT_EQ(b->m_RolloffCurve.GetKeyCount(), 2u) << kind;
        // Data of the current version must not be taken for legacy data, which would mark its
        // curves as converted.
        EXPECT_FALSE(b->IsLegacyData()) << kind;
        Object::DestroySingle(b);
    }
    Object::DestroySingle(a);
}

TEST(AudioSourceStoredForm, OversizedCurveIsRefusedOnRead)
{
    StartObjectModel();
    AudioSource* a = LooseSource();
    // Reset left one key and the loop adds 1500 at times of their own, which makes the 1501 that
    // the message reports.
    for (int i = 0; i < 1500; ++i)
        a->m_SpreadCurve.AddKey(Keyframe(float(i + 1), 0.5f));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBytes(*a, bytes, 0, nullptr));
    AudioSource* b = LooseSource();
    ConsoleCapture capture;
    // The read as a whole still succeeds; only the oversized curve is refused, with a single
    // message. CheckConsistency then has to leave that curve with one usable key.
    EXPECT_TRUE(ReadStoredObject(*b, bytes, 0, TypeTree()));
    EXPECT_EQ(capture.Count("spreadCustomCurve holds 1501 keys"), 1u) << capture.Get();
    b->CheckConsistency();
    EXPECT_EQ(b->m_SpreadCurve.GetKeyCount(), 1u);
    Object::DestroySingle(a);
    Object::DestroySingle(b);
}

TEST(AudioSourceStoredForm, DamagedRecordsReadSafely)
{
    // A full AudioWorld is needed here, since GetDistanceGain depends on the manager's roll-off
    // scale.
    AudioWorld world;
    AudioSource* a = LooseSource();
    TypeTree tree;
    GenerateObjectTypeTree(*a, tree, 0);
    for (int kind = 0; kind < 3; ++kind)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBytes(*a, bytes, kind == 1 ? uint32_t(kSwapEndianess) : 0u, nullptr));
        testsupport::ForEachDamagedCopy(bytes, "VR_AUDIO_FUZZ_RUNS", 300, 41u + uint32_t(kind), [&](const dynamic_array<uint8_t>& damaged) {
            AudioSource* b = LooseSource();
            // The result is ignored because a damaged record may rightly fail to read. What counts
            // is that CheckConsistency brings whatever was read back into range.
            ReadStoredObject(*b, damaged, kind, tree);
            b->CheckConsistency();
            EXPECT_GE(b->m_Volume, 0.0f);
            EXPECT_LE(b->m_Volume, 1.0f);
            EXPECT_GE(b->m_MaxDistance, b->m_MinDistance);
            // The value does not matter; the call shows that the gain can be worked out from the
            // repaired fields and curves.
            b->GetDistanceGain(3.0f);
            Object::DestroySingle(b);
        });
    }
    Object::DestroySingle(a);
}

TEST(AudioSourceDefaults, ConstructedResetAndClamped)
{
    StartObjectModel();
    // Produced directly and not through LooseSource, whose Reset would hide the state that
    // construction leaves behind.
    AudioSource* source = static_cast<AudioSource*>(Object::Produce(TypeOf<AudioSource>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Freshly made: fully 3D, no roll-off keys yet.
    EXPECT_EQ(source->m_SpatialBlendCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(source->m_RolloffCurve.GetKeyCount(), 0u);
    source->Reset();
    EXPECT_EQ(source->m_SpatialBlendCurve.GetKeyCount(), 1u);
    EXPECT_EQ(source->m_SpatialBlendCurve.GetKey(0).value, 0.0f);
    ASSERT_EQ(source->m_RolloffCurve.GetKeyCount(), 2u);
    EXPECT_EQ(source->m_RolloffCurve.GetKey(0).time, 0.0f);
    EXPECT_EQ(source->m_RolloffCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(source->m_RolloffCurve.GetKey(1).time, 1.0f);
    EXPECT_EQ(source->m_RolloffCurve.GetKey(1).value, 0.0f);
    EXPECT_EQ(source->m_ReverbZoneMixCurve.GetKey(0).value, 1.0f);

    // Every value from here to the clamp lies outside its range, so each check below proves that
    // one limit was applied.
    source->m_Volume = 3.0f;
    source->m_Pitch = -7.0f;
    source->m_Priority = 999;
    source->m_DopplerLevel = 9.0f;
    source->m_MinDistance = -2.0f;
    source->m_MaxDistance = -5.0f;
    source->m_ReverbZoneMixCurve.GetKey(0).value = 2.0f;
    source->m_SpreadCurve.GetKey(0).value = -1.0f;
    source->CheckConsistency();
    EXPECT_EQ(source->m_Volume, 1.0f);
    EXPECT_EQ(source->m_Pitch, -3.0f);
    EXPECT_EQ(source->m_Priority, 256);
    EXPECT_EQ(source->m_DopplerLevel, 5.0f);
    EXPECT_EQ(source->m_MinDistance, 0.0f);
    // The maximum has to end above zero, not at it, because the custom curve is read at distance ÷
    // maximum.
    EXPECT_GT(source->m_MaxDistance, 0.0f);
    EXPECT_EQ(source->m_ReverbZoneMixCurve.GetKey(0).value, 1.1f);
    EXPECT_EQ(source->m_SpreadCurve.GetKey(0).value, 0.0f);
    Object::DestroySingle(source);
}

// ---- Playback ----

uint64_t StartDelay(AudioSource& source)
{
    // Joins the two 32-bit halves of the start clock. The high half is widened before the shift,
    // since shifting a 32-bit value by 32 is undefined. The source must have a live channel, as
    // nothing here tests for null.
    uint32_t hi = 0, lo = 0;
    source.GetMainChannel()->Get()->getDelay(SoundKit::kDelayTypeDSPClockStart, &hi, &lo);
    return (uint64_t(hi) << 32) | lo;
}

TEST(AudioSourcePlay, DelayedPlayStartsAfterTheNextUpdate)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("tone.wav", 0.5f));
    AudioSource* source = MakeSource();
    source->SetClip(clip);
    // Moves the clock off zero first, so that a start counted from zero instead of from now would
    // fail the check below.
    world.Mix(uint32_t(kBlock) * 3);
    // A negative argument is a delay in seconds from now: −2 means a start 2 × kRate samples after
    // the current clock.
    source->Play(-2.0);
    ASSERT_TRUE(source->GetMainChannel()->IsValid());
    const uint64_t clock = world.manager->GetDSPClock();
    // Until the manager's update the source waits in the schedule list; the update sets its start
    // and moves it to the registry list. Nothing is mixed in between, so the clock read above is
    // still the one the start is counted from.
    EXPECT_TRUE(source->m_ScheduleLink.IsInList());
    world.manager->Update();
    EXPECT_FALSE(source->m_ScheduleLink.IsInList());
    EXPECT_TRUE(source->m_RegistryLink.IsInList());
    EXPECT_EQ(StartDelay(*source), clock + 2u * uint64_t(kRate));
    EXPECT_TRUE(source->m_HasScheduledStart);
    Destroy(source);
}

// Play creates the channel paused and the manager's update releases it. A plain Play sets no start
// clock, so the delay reads 0.
TEST(AudioSourcePlay, PlayNowUnpausesAtTheNextUpdate)
{
    AudioWorld world;
    AudioSource* source = PlayingSource(world);
    bool paused = false;
    KitChannel(*source)->getPaused(&paused);
    EXPECT_TRUE(paused);
    world.manager->Update();
    KitChannel(*source)->getPaused(&paused);
    EXPECT_FALSE(paused);
    EXPECT_EQ(StartDelay(*source), 0u);
    EXPECT_EQ(source->GetClip()->m_PlayCount.load(), 1);
    Destroy(source);
}

TEST(AudioSourcePlay, SameClipKeepsPlayingAnotherStops)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("tone.wav", 0.5f));
    AudioClip* other = world.MakeClip(world.WriteTone("other.wav", 0.5f));
    AudioSource* source = MakeSource();
    source->SetClip(clip);
    source->Play();
    ASSERT_TRUE(source->GetMainChannel()->IsValid());
    // Setting the clip already in use must leave the running channel alone, while a different clip
    // ends it at once.
    source->SetClip(clip);
    EXPECT_TRUE(source->GetMainChannel()->IsValid());
    source->SetClip(other);
    EXPECT_FALSE(source->GetMainChannel()->IsValid());
    EXPECT_EQ(source->GetClip(), other);
    Destroy(source);
}

TEST(AudioSourcePlay, NeitherClipNorFilterPlaysNothingSilently)
{
    AudioWorld world;
    AudioSource* source = MakeSource();
    ConsoleCapture capture;
    source->Play();
    EXPECT_FALSE(source->GetMainChannel()->IsValid());
    // Having nothing to play is a normal state, so nothing may be logged, unlike playing a
    // disabled source.
    EXPECT_EQ(capture.Get(), "");
    Destroy(source);
}

TEST(AudioSourcePlay, DisabledSourceWarns)
{
    AudioWorld world;
    AudioSource* source = MakeSource();
    source->SetEnabled(false);
    ConsoleCapture capture;
    source->Play();
    EXPECT_EQ(capture.Count("Can not play a disabled audio source"), 1u);
    Destroy(source);
}

TEST(AudioSourceParameters, PitchRules)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("tone.wav", 0.5f));
    AudioSource* source = MakeSource();
    source->SetClip(clip);
    const char* longWarning = "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported "
                              "for AudioClips which are stored in an uncompressed format or will be decompressed at load time.";
    struct Case
    {
        const char* what;
        int32_t compression, loadType;
        float pitch, stored;
        const char* warning;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // By the case names, compression 0 is PCM, load type 0 decompresses on load and load type 1
    // keeps the clip as stored. Negative pitch is refused only where the data stays compressed.
    // The infinite and NaN cases use a PCM clip, so the rule for negative pitch cannot be what
    // turns them down.
    const Case cases[] = {
        { "compressed in memory refuses negative", 1, 1, -1.0f, 0.5f, longWarning },
        { "decompressed on load takes negative", 1, 0, -1.0f, -1.0f, nullptr },
        { "PCM takes negative", 0, 1, -2.0f, -2.0f, nullptr },
        { "infinite", 0, 0, inf, 0.5f, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!" },
        { "NaN", 0, 0, std::nanf(""), 0.5f, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!" },
    };
    for (const Case& c : cases)
    {
        // Puts back a known pitch before the clip is altered, so a refused value shows up as 0.5
        // and nothing carries over from the case before.
        source->SetPitch(0.5f);
        clip->m_CompressionFormat = c.compression;
        clip->m_LoadType = c.loadType;
        ConsoleCapture capture;
        source->SetPitch(c.pitch);
        EXPECT_EQ(source->GetPitch(), c.stored) << c.what;
        if (c.warning)
            EXPECT_EQ(capture.Count(c.warning), 1u) << c.what << capture.Get();
        else
            EXPECT_EQ(capture.Get(), "") << c.what;
    }
    Destroy(source);
}

TEST(AudioSourceParameters, NonFiniteVolumeIsRefusedAndTheOldValueKept)
{
    AudioWorld world;
    AudioSource* source = MakeSource();
    source->SetVolume(0.25f);
    for (float bad : { std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        ConsoleCapture capture;
        source->SetVolume(bad);
        EXPECT_EQ(source->GetVolume(), 0.25f);
        EXPECT_EQ(capture.Count("Attempt to set volume to"), 1u) << capture.Get();
    }
    // A finite value out of range is clamped, not refused: 4 becomes 1 and replaces the old 0.25.
    source->SetVolume(4.0f);
    EXPECT_EQ(source->GetVolume(), 1.0f);
    Destroy(source);
}

TEST(AudioSourceParameters, NonFinitePositionKeepsTheLastOne)
{
    AudioWorld world;
    AudioSource* source = PlayingSource(world, Vector3f(1, 2, 3));
    source->GetGameObject().GetTransform().SetPosition(Vector3f(std::nanf(""), 0, 0));
    ConsoleCapture capture;
    // Pushes the position to the kit, which is where the NaN is noticed.
    source->Update3DAll();
    EXPECT_EQ(capture.Count("position is not a finite value"), 1u);
    SoundKit::Vector position{};
    KitChannel(*source)->get3DAttributes(&position, nullptr);
    EXPECT_EQ(position.x, 1.0f);
    // The new z was 0, yet the old 3 remains, so the whole position is refused and not just its
    // NaN part.
    EXPECT_EQ(position.z, 3.0f);
    Destroy(source);
}

TEST(AudioSourceGroups, ChannelsPlayThroughDryAndWetIntoTheManagersGroup)
{
    AudioWorld world;
    AudioSource* source = PlayingSource(world);
    SoundKit::ChannelGroup* group = nullptr;
    KitChannel(*source)->getChannelGroup(&group);
    EXPECT_EQ(group, source->GetDryGroup());
    SoundKit::ChannelGroup* parent = nullptr;
    source->GetDryGroup()->getParentGroup(&parent);
    EXPECT_EQ(parent, source->GetWetGroup());
    source->GetWetGroup()->getParentGroup(&parent);
    EXPECT_EQ(parent, world.manager->GetChannelGroup_FX_UseVolume());
    source->m_BypassEffects = true;
    source->m_BypassListenerEffects = true;
    // The bypass flags were written straight to the fields, so the groups are only rerouted by
    // this call.
    source->ApplyAllParameters();
    source->GetDryGroup()->getParentGroup(&parent);
    // With effects and listener effects both bypassed, the dry group hangs directly under the
    // manager's group without effects and no longer passes through the wet group.
    EXPECT_EQ(parent, world.manager->GetChannelGroup_NoFX_UseVolume());
    // Disabling releases the groups and leaves the manager's lists.
    source->SetEnabled(false);
    EXPECT_EQ(source->GetDryGroup(), nullptr);
    EXPECT_FALSE(source->m_RegistryLink.IsInList());
    Destroy(source);
}

TEST(AudioSourceUpdateMode, RigidbodyOnAnAncestorMeansFixedStep)
{
    AudioWorld world;
    GameObject& body = CreateGameObject("body", "Transform", "Rigidbody", nullptr);
    AudioSource* child = MakeSource("child");
    AudioSource* loose = MakeSource("loose");
    child->GetGameObject().GetTransform().SetParent(&body.GetTransform());
    // The mode is settled in Update, so both sources need one after the child has been parented.
    child->Update();
    loose->Update();
    // Mode 1 is the fixed step, chosen because the parent has a Rigidbody; mode 2 is what a source
    // gets with no body above it.
    EXPECT_EQ(child->GetUpdateMode(), 1);
    EXPECT_EQ(loose->GetUpdateMode(), 2);
    Destroy(loose);
    // The child goes down with its parent, so destroying it separately would free it twice.
    DestroyObjectChecked(&body);
}
} // namespace
