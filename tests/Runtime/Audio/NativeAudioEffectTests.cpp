// The native audio effect host with in-process effects registered as plug-in
// libraries (a gain, a side-chain target, a spatializer), run on the sound
// kit's manual output.
#include "tests/support/SoundKitTestSupport.h"

#include "Runtime/Audio/NativeAudioEffect.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/PluginInterface/PluginInterface.h"

#include <cstring>

namespace
{
// Scoped so that the kit helpers' names stay out of the other audio files' way.
namespace native_audio_effect_tests
{
using namespace soundkittest;

// Checks CRC32::Compute against the published check value of the common CRC-32. The length of 9
// leaves out the string's terminating zero, which would change the result.
TEST(AudioFoundation, Crc32OfTheCheckText)
{
    EXPECT_EQ(0xCBF43926u, CRC32::Compute("123456789", 9));
}

// ---- The effects ----

struct GainData
{
    // The process callback reads this on every block, so a test changes the level either by
    // writing it directly or through the unit's parameter 0.
    float gain = 1.0f;
    // A copy of the whole state as it stood in the create callback, so a test can check the fields
    // after CreateDSP has returned.
    AudioEffectState seen{};
    int creates = 0, releases = 0;
};

// Finds the test's own GainData through effectData, which is the pointer the test handed to
// CreateDSP. An instance made without one is still created, but nothing is counted.
int32_t GainCreate(AudioEffectState* state)
{
    GainData* data = static_cast<GainData*>(state->effectData);
    if (data)
    {
        data->seen = *state;
        ++data->creates;
    }
    return 0;
}

int32_t GainRelease(AudioEffectState* state)
{
    if (GainData* data = static_cast<GainData*>(state->effectData))
        ++data->releases;
    return 0;
}

// Samples are interleaved, so the loop runs over length times inChannels: 960 frames of 2 channels
// are 1920 values. The output is written with the input's channel count.
int32_t GainProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    const GainData* data = static_cast<const GainData*>(state->effectData);
    // An instance without a GainData doubles the signal, so its output still differs from an
    // untouched one.
    const float gain = data ? data->gain : 2.0f;
    for (uint32_t i = 0; i < length * uint32_t(inChannels); ++i)
        out[i] = in[i] * gain;
    return 0;
}

// Only index 0 is accepted, and only with a GainData. Any other index returns 1, which
// NonZeroCallbackResultsReachTheKitAsEighty uses to see how the host passes a refusal on.
int32_t GainSetParameter(AudioEffectState* state, int32_t index, float value)
{
    GainData* data = static_cast<GainData*>(state->effectData);
    if (index != 0 || !data)
        return 1; // refused
    data->gain = value;
    return 0;
}

// Answers the same value for any index and needs an instance that was created with a GainData. The
// text takes five bytes with its terminator.
int32_t GainGetParameter(AudioEffectState* state, int32_t, float* value, char* text)
{
    *value = static_cast<GainData*>(state->effectData)->gain;
    std::strcpy(text, "gain");
    return 0;
}

// Static because GainDefinition stores its address rather than a copy, so it has to outlive each
// definition that points to it.
AudioEffectParameterDefinition s_GainParameter = {"Gain", "x", "Multiplies the signal", 0.0f, 4.0f, 1.0f, 1.0f, 1.0f};

// Zeroes the whole definition first, so callbacks and flags that a test does not set stay null or
// 0. snprintf cuts a name that is too long for the field and still terminates it.
AudioEffectDefinition MakeDefinition(const char* name)
{
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.paramStructSize = sizeof(AudioEffectParameterDefinition);
    std::snprintf(definition.name, sizeof(definition.name), "%s", name);
    return definition;
}

// Returned by value, so the test keeps the definition in a local and puts that local's address in
// a library list. The local must live as long as a refresh or a running instance may use it.
AudioEffectDefinition GainDefinition()
{
    AudioEffectDefinition definition = MakeDefinition("Test Gain");
    definition.create = &GainCreate;
    definition.release = &GainRelease;
    definition.process = &GainProcess;
    definition.numParameters = 1;
    definition.parameterDefinitions = &s_GainParameter;
    definition.setFloatParameter = &GainSetParameter;
    definition.getFloatParameter = &GainGetParameter;
    return definition;
}

// Records the side-chain samples it sees at the start of each block.
struct SideChainData
{
    std::vector<float> seen;
};

// Passes the audio through and notes the first side-chain sample, which shows whether the host
// cleared the buffer before or after this call. It needs both a SideChainData and a side-chain
// buffer.
int32_t SideChainProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    SideChainData* data = static_cast<SideChainData*>(state->effectData);
    data->seen.push_back(state->sideChainBuffer[0]);
    std::memcpy(out, in, sizeof(float) * length * uint32_t(inChannels));
    return 0;
}

// ---- The libraries ----

std::vector<AudioEffectDefinition*> s_LibraryA;
// The entry points below are plain function pointers without a context argument, so their contents
// have to be globals. Tests edit these lists to offer or withdraw effects between refreshes.
std::vector<AudioEffectDefinition*> s_LibraryB;

// Hands out the vector's own storage, so the pointer holds only until the list is next changed. An
// empty list answers a count of 0.
int LibraryA(void** definitions)
{
    *definitions = s_LibraryA.data();
    return int(s_LibraryA.size());
}

int LibraryB(void** definitions)
{
    *definitions = s_LibraryB.data();
    return int(s_LibraryB.size());
}

// Gives each test two registered but empty libraries, a manual kit and a host record with known
// values. Tests fill the lists first and then refresh, since effects are found only at a refresh.
class Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNativePlugin(&LibraryA);
        RegisterNativePlugin(&LibraryB);
        AudioHostRecord& host = GetAudioHostRecord();
        // The record is shared by the whole process and tests overwrite it, so each test starts
        // again from tick 0 and the kit's rate and block size.
        host = AudioHostRecord{0, 1, uint32_t(kRate), kBlock};
        kit.system->getMasterChannelGroup(&master);
    }

    void TearDown() override
    {
        ReleaseNativeAudioEffects(effects);
        UnregisterNativePlugin(&LibraryA);
        UnregisterNativePlugin(&LibraryB);
        // The lists hold addresses of locals from the test body that has just ended. Emptying them
        // keeps the next test's refresh from following those pointers.
        s_LibraryA.clear();
        s_LibraryB.clear();
    }

    // Plays a constant on the master group and returns one block's left level,
    // advancing the host's clock as the master unit would.
    float Level(float value = 0.5f)
    {
        // The sound starts on the first call only, so a value passed to later calls has no effect.
        // It is one block long and loops, which gives an endless constant.
        if (!channel)
        {
            SoundKit::Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(kBlock, value), 1, kRate, true),
                SoundKit::kModeLoopNormal);
            EXPECT_EQ(SoundKit::kResultOk, kit.system->playSound(SoundKit::kChannelFree, sound, false, &channel));
        }
        // Advancing by exactly one block per mix makes successive calls look contiguous to the
        // host. The side-chain test depends on this and adds extra ticks to make a gap.
        GetAudioHostRecord().dspTick += kBlock;
        return kit.Mix(1)[100];
    }

    // Refreshes before searching, so the answer reflects the libraries as they are now. With no
    // effects the count is 0 and the list is not touched.
    NativeAudioEffect* Find(const char* name)
    {
        int count = 0;
        NativeAudioEffect** list = RefreshNativeAudioEffects(effects, false, count);
        for (int i = 0; i < count; ++i)
            if (std::strcmp(list[i]->GetName(), name) == 0)
                return list[i];
        return nullptr;
    }

    ManualKit kit;
    SoundKit::ChannelGroup* master = nullptr;
    SoundKit::Channel* channel = nullptr;
    NativeAudioEffectArray effects;
};

TEST_F(Host, InstanceStateCarriesTheHostFields)
{
    AudioEffectDefinition gain = GainDefinition();
    gain.flags = kAudioEffectDefinitionFlagsIsSideChainTarget;
    s_LibraryA.push_back(&gain);
    // These values differ from those of SetUp, so a field filled from anywhere but the current
    // record would show up.
    GetAudioHostRecord() = AudioHostRecord{12345, 3, 44100, 512};
    GainData data;
    float sideChain[4] = {};
    SoundKit::DSP* dsp = Find("Test Gain")->CreateDSP(kit.system, &data, sideChain);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(1, data.creates);
    EXPECT_EQ(80u, data.seen.structSize);
    EXPECT_EQ(66304u, data.seen.hostAPIVersion);
    EXPECT_EQ(44100u, data.seen.sampleRate);
    EXPECT_EQ(512u, data.seen.dspBufferSize);
    EXPECT_EQ(12345u, data.seen.currentDSPTick);
    EXPECT_EQ(sideChain, data.seen.sideChainBuffer);
    EXPECT_EQ(&GetAudioHostRecord(), data.seen.hostRecord);
    // The state's flags join the record's own flags, here 3, with the side-chain bit that follows
    // from the definition's flag.
    EXPECT_EQ(uint32_t(kAudioEffectStateFlagsIsSideChainTarget | 3), data.seen.flags);
    EXPECT_EQ(nullptr, data.seen.spatializerData);
    ASSERT_EQ(SoundKit::kResultOk, dsp->release());
    EXPECT_EQ(1, data.releases);
}

TEST_F(Host, EffectsProcessTheGroupTheyAreAddedTo)
{
    AudioEffectDefinition gain = GainDefinition();
    s_LibraryA.push_back(&gain);
    GainData data;
    data.gain = 3.0f;
    SoundKit::DSP* dsp = Find("Test Gain")->CreateDSP(kit.system, &data, nullptr);
    ASSERT_EQ(SoundKit::kResultOk, master->addDSP(dsp, nullptr));
    // 0.5 times a gain of 3 gives 1.5, so this also shows that the mix is not clipped at full
    // scale. After the parameter is set to 0.5, the next block gives 0.25.
    EXPECT_FLOAT_EQ(1.5f, Level());
    ASSERT_EQ(SoundKit::kResultOk, dsp->setParameter(0, 0.5f));
    EXPECT_FLOAT_EQ(0.25f, Level());
    float value = 0.0f;
    char text[16] = {};
    ASSERT_EQ(SoundKit::kResultOk, dsp->getParameter(0, &value, text, sizeof(text)));
    EXPECT_EQ(0.5f, value);
    EXPECT_STREQ("gain", text);
    ASSERT_EQ(SoundKit::kResultOk, dsp->release());
}

TEST_F(Host, NonZeroCallbackResultsReachTheKitAsEighty)
{
    AudioEffectDefinition gain = GainDefinition();
    // Declaring two parameters lets index 1 pass the range check and reach GainSetParameter, which
    // refuses it. With an undeclared index the kit would answer kResultInvalidParam instead, as
    // the next test shows.
    gain.numParameters = 2;
    AudioEffectParameterDefinition parameters[2] = {s_GainParameter, s_GainParameter};
    gain.parameterDefinitions = parameters;
    s_LibraryA.push_back(&gain);
    GainData data;
    SoundKit::DSP* dsp = Find("Test Gain")->CreateDSP(kit.system, &data, nullptr);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(SoundKit::kResultUnsupported, dsp->setParameter(1, 1.0f));
    ASSERT_EQ(SoundKit::kResultOk, dsp->release());
    // A creation that fails gives no unit (and leaks nothing).
    AudioEffectDefinition failing = MakeDefinition("Failing");
    failing.create = [](AudioEffectState*) { return int32_t(7); };
    // The spatializer flag makes the failed creation cover the spatializer record as well: the
    // caller's pointer must still be null afterwards.
    failing.flags = kAudioEffectDefinitionFlagsIsSpatializer;
    NativeAudioEffect effect(failing);
    AudioEffectSpatializerData* spatializer = nullptr;
    EXPECT_EQ(nullptr, effect.CreateDSP(kit.system, nullptr, nullptr, &spatializer));
    EXPECT_EQ(nullptr, spatializer);
}

TEST_F(Host, EffectWithoutProcessCallbackLeavesTheAudioAlone)
{
    AudioEffectDefinition silent = MakeDefinition("Nothing");
    NativeAudioEffect effect(silent);
    SoundKit::DSP* dsp = effect.CreateDSP(kit.system, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    ASSERT_EQ(SoundKit::kResultOk, master->addDSP(dsp, nullptr));
    EXPECT_EQ(0.5f, Level());
    EXPECT_EQ(SoundKit::kResultInvalidParam, dsp->setParameter(0, 1.0f)); // it has no parameters
    ASSERT_EQ(SoundKit::kResultOk, dsp->release());
}

TEST_F(Host, SideChainIsClearedAfterEachBlockOrBeforeOneAfterAGap)
{
    AudioEffectDefinition target = MakeDefinition("Target");
    target.flags = kAudioEffectDefinitionFlagsIsSideChainTarget;
    target.process = &SideChainProcess;
    NativeAudioEffect effect(target);
    SideChainData data;
    // Room for one block of two channels, which the test fills itself in place of a send.
    std::vector<float> buffer(size_t(kBlock) * 2, 0.0f);
    SoundKit::DSP* dsp = effect.CreateDSP(kit.system, &data, buffer.data());
    ASSERT_EQ(SoundKit::kResultOk, master->addDSP(dsp, nullptr));
    // Blocks that follow each other: a send's samples are seen once, then cleared.
    for (int block = 0; block < 3; ++block)
    {
        // Each block gets its own number, so the list of seen values tells which fill reached the
        // effect. The check after Level proves the buffer was zeroed once the block was done.
        std::fill(buffer.begin(), buffer.end(), float(block + 1));
        Level();
        for (float sample : buffer)
            ASSERT_EQ(0.0f, sample) << block;
    }
    // After a gap in the clock, what lies in the buffer is stale: cleared first.
    std::fill(buffer.begin(), buffer.end(), 9.0f);
    // Together with the block that Level adds, the clock is now four blocks past the last
    // processed one instead of one. The host therefore clears the 9s first and the effect sees 0.
    GetAudioHostRecord().dspTick += 3 * kBlock;
    Level();
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 3.0f, 0.0f}), data.seen);
    ASSERT_EQ(SoundKit::kResultOk, dsp->release());
}

TEST_F(Host, OneRecordPerNameAcrossLibraries)
{
    AudioEffectDefinition gainA = GainDefinition();
    AudioEffectDefinition gainB = GainDefinition();
    AudioEffectDefinition other = MakeDefinition("Other");
    // Three definitions are offered under two names, so the expected count is 2. The second
    // refresh checks that known effects are not added again.
    s_LibraryA = {&gainA, &other};
    s_LibraryB = {&gainB};
    int count = 0;
    ASSERT_NE(nullptr, RefreshNativeAudioEffects(effects, false, count));
    EXPECT_EQ(2, count);
    RefreshNativeAudioEffects(effects, false, count);
    EXPECT_EQ(2, count);
    // Asking for spatializers only leaves nothing here, and an empty result is a null list with a
    // count of 0.
    EXPECT_EQ(nullptr, RefreshNativeAudioEffects(effects, true, count));
    EXPECT_EQ(0, count);
}

TEST_F(Host, WithdrawnEffectLeavesAtTheNextRefreshWhileItsInstanceRunsOn)
{
    AudioEffectDefinition gain = GainDefinition();
    AudioEffectDefinition other = MakeDefinition("Other");
    s_LibraryA = {&gain, &other};
    GainData data;
    data.gain = 2.0f;
    SoundKit::DSP* dsp = Find("Test Gain")->CreateDSP(kit.system, &data, nullptr);
    ASSERT_EQ(SoundKit::kResultOk, master->addDSP(dsp, nullptr));
    // Only the list entry goes away. The definition itself stays alive in this test, and the
    // running instance goes on processing, taking parameters and calling its release callback.
    s_LibraryA = {&other};
    EXPECT_EQ(nullptr, Find("Test Gain"));
    int count = 0;
    RefreshNativeAudioEffects(effects, false, count);
    EXPECT_EQ(1, count);
    EXPECT_FLOAT_EQ(1.0f, Level());
    ASSERT_EQ(SoundKit::kResultOk, dsp->setParameter(0, 3.0f));
    EXPECT_FLOAT_EQ(1.5f, Level());
    ASSERT_EQ(SoundKit::kResultOk, dsp->release());
    EXPECT_EQ(1, data.releases);
}

TEST_F(Host, SpatializersGetTheirDataRecord)
{
    AudioEffectDefinition spatializer = MakeDefinition("Test Spatializer");
    spatializer.flags = kAudioEffectDefinitionFlagsIsSpatializer;
    // Captures nothing, so it converts to the plain function pointer the definition needs. It
    // treats both buffers as interleaved stereo.
    spatializer.process = [](AudioEffectState* state, float* in, float* out, uint32_t length, int32_t channels, int32_t) {
        // Pans hard left or right by the data's stereo pan.
        const float pan = state->spatializerData->stereoPan;
        for (uint32_t k = 0; k < length; ++k)
        {
            out[2 * k] = pan <= 0.0f ? in[2 * k] : 0.0f;
            out[2 * k + 1] = pan >= 0.0f ? in[2 * k + 1] : 0.0f;
        }
        (void)channels;
        return int32_t(0);
    };
    AudioEffectDefinition gain = GainDefinition();
    s_LibraryA = {&gain};
    s_LibraryB = {&spatializer};
    dynamic_array<NativeAudioEffect*> spatializers;
    // The gain in the other library lacks the spatializer flag, so exactly one effect may be
    // collected.
    CollectSpatializerEffects(effects, false, spatializers);
    ASSERT_EQ(1u, spatializers.size());
    EXPECT_STREQ("Test Spatializer", spatializers[0]->GetName());
    AudioEffectSpatializerData* record = nullptr;
    SoundKit::DSP* dsp = spatializers[0]->CreateDSP(kit.system, nullptr, nullptr, &record);
    ASSERT_NE(nullptr, dsp);
    ASSERT_NE(nullptr, record);
    for (int i = 0; i < 16; ++i)
    {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both matrices must start as
        // the identity.
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, record->listenerMatrix[i]) << i;
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, record->sourceMatrix[i]) << i;
    }
    EXPECT_EQ(nullptr, record->distanceAttenuationCallback);
    ASSERT_EQ(SoundKit::kResultOk, master->addDSP(dsp, nullptr));
    // The record is the same memory the process callback reads, so a write here takes effect in
    // the next block. Level reads the left channel: pan 1 silences it and pan -1 lets the 0.5
    // through.
    record->stereoPan = 1.0f;
    EXPECT_EQ(0.0f, Level());
    record->stereoPan = -1.0f;
    EXPECT_EQ(0.5f, Level());
    ASSERT_EQ(SoundKit::kResultOk, dsp->release());
}
} // namespace native_audio_effect_tests
} // namespace
