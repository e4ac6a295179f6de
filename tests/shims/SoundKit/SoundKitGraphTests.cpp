// The DSP network: user units in group chains and their order, bypass and
// active, connections with their mix, the mixing unit type, played units, and
// 3D channels against listener 0.
#include "tests/support/SoundKitTestSupport.h"

#include <cmath>

using namespace SoundKit;
using namespace soundkittest;

namespace
{
// A unit that multiplies by the factor in its user data, or adds it when negative.
Result Scale(DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t outChannels)
{
    // The loop below walks both buffers with one sample count, so the unit must be given the same
    // number of channels on each side.
    EXPECT_EQ(inChannels, outChannels);
    void* data = nullptr;
    EXPECT_EQ(kResultOk, state->instance->getUserData(&data));
    // The user data is a pointer to the caller's float and is read again on every call, so that
    // float has to live for as long as the unit is mixed.
    const float factor = *static_cast<float*>(data);
    // The sign picks the operation. A factor of 3 turns 1 into 3, while -1 turns 3 into 3 - (-1) =
    // 4. A factor of 0 counts as a multiplier and gives silence.
    for (uint32_t i = 0; i < length * uint32_t(inChannels); ++i)
        out[i] = factor < 0.0f ? in[i] - factor : in[i] * factor;
    return kResultOk;
}

// Creates a unit that runs Scale but leaves it unconnected; the caller places it with addDSP.
// Fields of the description not set here stay zero. If creation fails the expectation is recorded
// and null comes back, as nothing here stops the test.
DSP* MakeUnit(System* system, float* factor, const char* name = "Scale")
{
    DSPDescription description{};
    std::snprintf(description.name, sizeof(description.name), "%s", name);
    description.read = &Scale;
    // The address is handed over, not the number. The tests keep the float in their own body, next
    // to the unit that reads it.
    description.userData = factor;
    DSP* dsp = nullptr;
    EXPECT_EQ(kResultOk, system->createDSP(&description, &dsp));
    return dsp;
}

// A channel of constant ones playing through one group. Since each input sample is 1, the mixed
// level is simply the gain of the chain: 15 means the units multiplied by 15. The sound lasts 64
// blocks, so it does not run out under the few blocks a test mixes.
struct Fixture
{
    ManualKit kit;
    // This initialiser calls the kit, so the kit must stay declared above it: members are built in
    // the order of their declaration.
    Sound* ones = kit.SoundFromMemory(MakeWav(std::vector<float>(64 * kBlock, 1.0f), 1, kRate, true));
    ChannelGroup* group = nullptr;
    Channel* channel = nullptr;

    Fixture()
    {
        EXPECT_EQ(kResultOk, kit.system->createChannelGroup("Group", &group));
        // Started paused, so that no frame can be mixed before the channel has been moved from its
        // default group into this one.
        EXPECT_EQ(kResultOk, kit.system->playSound(kChannelFree, ones, true, &channel));
        EXPECT_EQ(kResultOk, channel->setChannelGroup(group));
        EXPECT_EQ(kResultOk, channel->setPaused(false));
    }

    // Mixes one further block and returns one sample of it. Each call therefore moves the channel
    // on by kBlock frames. The output is interleaved stereo, so index 100 is the left side of
    // frame 50.
    float Level() { return kit.Mix(1)[100]; }
};

TEST(SoundKitGraph, UnitsAddedToAGroupRunInTheOrderOfTheCalls)
{
    Fixture f;
    // By Scale's rule the negative value adds: -1 stands for "plus one". Multiplying and adding do
    // not commute, so the result shows the order of the units.
    float times3 = 3.0f, plus1 = -1.0f;
    DSP* first = MakeUnit(f.kit.system, &times3, "First");
    DSP* second = MakeUnit(f.kit.system, &plus1, "Second");
    ASSERT_EQ(kResultOk, f.group->addDSP(first, nullptr));
    ASSERT_EQ(kResultOk, f.group->addDSP(second, nullptr));
    EXPECT_FLOAT_EQ(4.0f, f.Level()); // (1 × 3) + 1, not (1 + 1) × 3
    // The head's input is the latest unit; below it the first, then the group's mix.
    DSP* head = nullptr;
    DSP* below = nullptr;
    ASSERT_EQ(kResultOk, f.group->getDSPHead(&head));
    ASSERT_EQ(kResultOk, head->getInput(0, &below, nullptr));
    EXPECT_EQ(second, below);
    // The same variable is the object of the call and its result: the call runs on the second
    // unit, then the pointer is overwritten with that unit's own input.
    ASSERT_EQ(kResultOk, below->getInput(0, &below, nullptr));
    EXPECT_EQ(first, below);
    char name[32] = {};
    ASSERT_EQ(kResultOk, first->getInfo(name, nullptr, nullptr));
    EXPECT_STREQ("First", name);
    // The master's head feeds the output unit.
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kResultOk, f.kit.system->getMasterChannelGroup(&master));
    ASSERT_EQ(kResultOk, master->getDSPHead(&head));
    DSP* output = nullptr;
    ASSERT_EQ(kResultOk, head->getOutput(0, &output, nullptr));
    int32_t inputs = 0;
    ASSERT_EQ(kResultOk, output->getNumInputs(&inputs));
    // One connection reaches the output unit, the one from the master's head. Groups come in
    // through the master and not beside it.
    EXPECT_EQ(1, inputs);
}

TEST(SoundKitGraph, BypassPassesInputAndInactiveSilencesWithoutReading)
{
    Fixture f;
    float times3 = 3.0f;
    DSP* unit = MakeUnit(f.kit.system, &times3);
    ASSERT_EQ(kResultOk, f.group->addDSP(unit, nullptr));
    // Bypass keeps the unit in the chain but skips its effect, so the ones come through as 1.
    // Clearing it brings the factor 3 back in the next block.
    ASSERT_EQ(kResultOk, unit->setBypass(true));
    EXPECT_FLOAT_EQ(1.0f, f.Level());
    ASSERT_EQ(kResultOk, unit->setBypass(false));
    EXPECT_FLOAT_EQ(3.0f, f.Level());
    DSP* head = nullptr;
    ASSERT_EQ(kResultOk, f.group->getDSPHead(&head));
    // This switches off the head of the whole group, not just the added unit, so everything that
    // enters through the group goes silent.
    ASSERT_EQ(kResultOk, head->setActive(false));
    EXPECT_EQ(0.0f, f.Level());
    // The channel behind the inactive head still moves on.
    uint32_t position = 0;
    ASSERT_EQ(kResultOk, f.channel->getPosition(&position, kTimeUnitPCM));
    // Level has run three times by now, at 1, 3 and 0, one block each. The silent block counts as
    // well, which gives 3 × kBlock.
    EXPECT_EQ(3 * kBlock, position);
    ASSERT_EQ(kResultOk, head->setActive(true));
    EXPECT_FLOAT_EQ(3.0f, f.Level());
}

TEST(SoundKitGraph, RemoveJoinsInputsToOutputsAndReleaseLeavesTheChain)
{
    Fixture f;
    float times3 = 3.0f, times5 = 5.0f;
    DSP* a = MakeUnit(f.kit.system, &times3);
    DSP* b = MakeUnit(f.kit.system, &times5);
    ASSERT_EQ(kResultOk, f.group->addDSP(a, nullptr));
    ASSERT_EQ(kResultOk, f.group->addDSP(b, nullptr));
    EXPECT_FLOAT_EQ(15.0f, f.Level());
    // The unit leaves the chain but still exists. What fed it now feeds b, so the level falls from
    // 1 × 3 × 5 = 15 to 5 and not to silence.
    ASSERT_EQ(kResultOk, a->remove());
    EXPECT_FLOAT_EQ(5.0f, f.Level());
    // Releasing a unit that is still connected closes the gap in the same way, leaving the plain
    // 1. After that its handle is refused.
    ASSERT_EQ(kResultOk, b->release());
    EXPECT_FLOAT_EQ(1.0f, f.Level());
    EXPECT_EQ(kResultInvalidHandle, b->setBypass(true));
}

TEST(SoundKitGraph, ParallelDryPathMixesWithTheWetPath)
{
    Fixture f;
    float times3 = 3.0f;
    DSP* effect = MakeUnit(f.kit.system, &times3);
    ASSERT_EQ(kResultOk, f.group->addDSP(effect, nullptr));
    DSP* input = nullptr;
    DSP* output = nullptr;
    DSPConnection* wet = nullptr;
    DSPConnection* dry = nullptr;
    // The neighbours are looked up before the second path exists, while index 0 can mean just one
    // connection on each side of the effect.
    ASSERT_EQ(kResultOk, effect->getInput(0, &input, nullptr));
    ASSERT_EQ(kResultOk, effect->getOutput(0, &output, &wet));
    // This adds a direct connection from the effect's input to its output, next to the one through
    // the effect. The mixes weight the two: 0.25 × 3 + 0.75 × 1 = 1.5.
    ASSERT_EQ(kResultOk, output->addInput(input, &dry));
    ASSERT_EQ(kResultOk, wet->setMix(0.25f));
    ASSERT_EQ(kResultOk, dry->setMix(0.75f));
    EXPECT_FLOAT_EQ(0.25f * 3.0f + 0.75f, f.Level());
    DSP* end = nullptr;
    ASSERT_EQ(kResultOk, dry->getOutput(&end));
    EXPECT_EQ(output, end);
    // A connection that would close a loop is refused.
    EXPECT_EQ(kResultDSPConnection, input->addInput(output, nullptr));
    EXPECT_EQ(kResultInvalidFloat, dry->setMix(std::nanf("")));
}

TEST(SoundKitGraph, MixingUnitTypeOnlyAndUnitsWithParameters)
{
    ManualKit kit;
    DSP* mixer = nullptr;
    ASSERT_EQ(kResultOk, kit.system->createDSPByType(kDSPTypeMixer, &mixer));
    DSP* other = nullptr;
    // One small and one large type number get the same refusal, and the result pointer is null
    // afterwards.
    EXPECT_EQ(kResultUnsupported, kit.system->createDSPByType(DSPType(2), &other));
    EXPECT_EQ(kResultUnsupported, kit.system->createDSPByType(DSPType(999), &other));
    EXPECT_EQ(nullptr, other);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kResultOk, kit.system->getMasterChannelGroup(&master));
    ASSERT_EQ(kResultOk, master->addDSP(mixer, nullptr));

    // The callbacks below are plain function pointers, so their lambdas cannot capture. A static
    // is how they share the value.
    static float s_Value = 0.0f;
    DSPParameterDesc parameter{0.0f, 10.0f, 1.0f, "Gain", "x", "The gain"};
    DSPDescription description{};
    // The count and the array go together: with one entry, index 0 is valid and index 1 is refused
    // below as a bad parameter.
    description.numParameters = 1;
    description.paramDesc = &parameter;
    description.setParameter = [](DSPState*, int32_t, float value) {
        s_Value = value;
        return kResultOk;
    };
    description.getParameter = [](DSPState*, int32_t, float* value, char* text) {
        *value = s_Value;
        // The limit of 16 matches the buffer that the test passes to getParameter, so the two
        // sizes must change together.
        std::snprintf(text, 16, "%.1f", double(s_Value));
        return kResultOk;
    };
    DSP* unit = nullptr;
    ASSERT_EQ(kResultOk, kit.system->createDSP(&description, &unit));
    ASSERT_EQ(kResultOk, unit->setParameter(0, 2.5f));
    EXPECT_EQ(kResultInvalidParam, unit->setParameter(1, 2.5f));
    // The non-finite value is turned away before it can replace the stored one, so the read that
    // follows still finds 2.5.
    EXPECT_EQ(kResultInvalidFloat, unit->setParameter(0, INFINITY));
    float value = 0.0f;
    char text[16] = {};
    ASSERT_EQ(kResultOk, unit->getParameter(0, &value, text, sizeof(text)));
    EXPECT_EQ(2.5f, value);
    EXPECT_STREQ("2.5", text);
}

struct Lifetime
{
    int created = 0, released = 0, reset = 0;
};

TEST(SoundKitGraph, CreateReleaseAndResetCallbacksReachTheUnit)
{
    ManualKit kit;
    static Lifetime s_Counts;
    // The static outlives the test body, so the counts are cleared here in case the test runs more
    // than once in a process.
    s_Counts = Lifetime{};
    DSPDescription description{};
    description.create = [](DSPState* state) {
        ++s_Counts.created;
        // What create leaves in pluginData has to come back in the same state later; the release
        // callback compares the pointer.
        state->pluginData = &s_Counts;
        return kResultOk;
    };
    description.release = [](DSPState* state) {
        EXPECT_EQ(&s_Counts, state->pluginData);
        ++s_Counts.released;
        return kResultOk;
    };
    description.reset = [](DSPState*) {
        ++s_Counts.reset;
        return kResultOk;
    };
    DSP* unit = nullptr;
    ASSERT_EQ(kResultOk, kit.system->createDSP(&description, &unit));
    EXPECT_EQ(1, s_Counts.created);
    ASSERT_EQ(kResultOk, unit->reset());
    EXPECT_EQ(1, s_Counts.reset);
    ASSERT_EQ(kResultOk, unit->release());
    EXPECT_EQ(1, s_Counts.released);
    // A unit whose creation fails is neither handed out nor released.
    description.create = [](DSPState*) { return kResultUnsupported; };
    // Just the create callback was replaced, so the release callback would still count if it were
    // called. The count staying at 1 shows that it was not.
    EXPECT_EQ(kResultUnsupported, kit.system->createDSP(&description, &unit));
    EXPECT_EQ(1, s_Counts.released);
}

// The ramp's next value; each test that plays it starts it at 0.
float s_Next = 0.0f;
// Ignores its input and writes a counter that rises by one per frame, the same on each output
// channel. The value of a sample thus tells how many frames have been pulled from the unit before
// it.
Result Ramp(DSPState*, float*, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    for (uint32_t k = 0; k < length; ++k, s_Next += 1.0f)
        for (int32_t c = 0; c < outChannels; ++c)
            out[k * uint32_t(outChannels) + uint32_t(c)] = s_Next;
    return kResultOk;
}

TEST(SoundKitGraph, PlayedUnitIsAChannelAtItsFrequency)
{
    s_Next = 0.0f;
    ManualKit kit;
    DSPDescription description{};
    description.channels = 1;
    description.read = &Ramp;
    DSP* unit = nullptr;
    ASSERT_EQ(kResultOk, kit.system->createDSP(&description, &unit));
    Channel* channel = nullptr;
    // Started paused, so that mode and pan level are in force before the first frame is pulled; a
    // frame taken earlier would shift the ramp.
    ASSERT_EQ(kResultOk, kit.system->playDSP(kChannelFree, unit, true, &channel));
    ASSERT_EQ(kResultOk, channel->setMode(kModeLoopNormal | kMode3D | kModeSoftware));
    // At pan level 0 the 3D position has no say in the gain, so the ramp arrives unscaled and can
    // be compared sample by sample.
    ASSERT_EQ(kResultOk, channel->set3DPanLevel(0.0f));
    float frequency = 0.0f;
    ASSERT_EQ(kResultOk, channel->getFrequency(&frequency));
    EXPECT_EQ(float(kRate), frequency);
    ASSERT_EQ(kResultOk, channel->setPaused(false));
    std::vector<float> out = kit.Mix(1);
    for (size_t k = 0; k < kBlock; ++k)
        ASSERT_EQ(float(k), out[2 * k]) << k;
    // At half the frequency the unit's frames come at half the pace, interpolated.
    ASSERT_EQ(kResultOk, channel->setFrequency(float(kRate) / 2.0f));
    out = kit.Mix(1);
    // The first block used up the values 0 to kBlock - 1. From there each output frame advances
    // half a value: k = 3 gives kBlock + 1.5, midway between two frames of the unit.
    for (size_t k = 0; k < kBlock; ++k)
        ASSERT_FLOAT_EQ(float(kBlock) + float(k) / 2.0f, out[2 * k]) << k;
    // Releasing the unit ends its channel.
    ASSERT_EQ(kResultOk, unit->release());
    bool playing = true;
    EXPECT_EQ(kResultInvalidHandle, channel->isPlaying(&playing));
}

float s_RolloffGain = 0.25f;
// Ignores the distance and returns a gain that the test can change between updates.
float Rolloff(Channel*, float) { return s_RolloffGain; }

TEST(SoundKitGraph, ThreeDChannelsPanAndAttenuateAgainstListenerZero)
{
    s_RolloffGain = 0.25f;
    ManualKit kit;
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(64 * kBlock, 1.0f), 1, kRate, true), kMode3D);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &channel));
    // With +z ahead and +y up, the listener's right is +x, which is why the position (4, 0, 0)
    // used below is heard on the right.
    const Vector forward{0, 0, 1}, up{0, 1, 0}, origin{0, 0, 0};
    ASSERT_EQ(kResultOk, kit.system->set3DListenerAttributes(0, &origin, nullptr, &forward, &up));
    // There is a single listener, so index 1 is out of range.
    EXPECT_EQ(kResultInvalidParam, kit.system->set3DListenerAttributes(1, &origin, nullptr, &forward, &up));
    // At the listener: full level on both sides.
    ASSERT_EQ(kResultOk, kit.system->update());
    // A changed gain is ramped over one block. The first block after each change is thrown away
    // and the second, which is steady, is measured. The same pair of mixes returns after each step
    // below.
    kit.Mix(1);
    std::vector<float> out = kit.Mix(1);
    EXPECT_FLOAT_EQ(1.0f, out[100]);
    EXPECT_FLOAT_EQ(1.0f, out[101]);
    // Four units ahead, inverse-distance roll-off from 1: a quarter on both sides.
    const Vector ahead{0, 0, 4};
    ASSERT_EQ(kResultOk, channel->set3DAttributes(&ahead, nullptr));
    // With a minimum distance of 1 and the channel 4 units away the gain is 1 / 4 = 0.25.
    ASSERT_EQ(kResultOk, channel->set3DMinMaxDistance(1.0f, 500.0f));
    ASSERT_EQ(kResultOk, kit.system->update());
    kit.Mix(1);
    out = kit.Mix(1);
    EXPECT_FLOAT_EQ(0.25f, out[100]);
    EXPECT_FLOAT_EQ(0.25f, out[101]);
    // To the right: the left side falls silent.
    const Vector right{4, 0, 0};
    ASSERT_EQ(kResultOk, channel->set3DAttributes(&right, nullptr));
    ASSERT_EQ(kResultOk, kit.system->update());
    kit.Mix(1);
    out = kit.Mix(1);
    EXPECT_NEAR(0.0f, out[100], 1e-6f);
    EXPECT_FLOAT_EQ(0.25f, out[101]);
    // Full spread and a 2D blend bring the centre back.
    ASSERT_EQ(kResultOk, channel->set3DSpread(360.0f));
    ASSERT_EQ(kResultOk, kit.system->update());
    kit.Mix(1);
    EXPECT_FLOAT_EQ(0.25f, kit.Mix(1)[100]);
    // No update is needed for this one: the new pan level shows in the mix without it, back at the
    // full level of 1.
    ASSERT_EQ(kResultOk, channel->set3DPanLevel(0.0f));
    kit.Mix(1);
    EXPECT_FLOAT_EQ(1.0f, kit.Mix(1)[100]);
    // The roll-off callback replaces the kit's own curve, from the next update.
    ASSERT_EQ(kResultOk, channel->set3DPanLevel(1.0f));
    ASSERT_EQ(kResultOk, kit.system->set3DRolloffCallback(&Rolloff));
    ASSERT_EQ(kResultOk, kit.system->update());
    kit.Mix(1);
    EXPECT_FLOAT_EQ(0.25f, kit.Mix(1)[101]);
    s_RolloffGain = 0.5f;
    // The gain is asked for during the update, so changing the variable alone would not be heard.
    // The value 0.5 cannot come from the distance, which still gives 0.25.
    ASSERT_EQ(kResultOk, kit.system->update());
    kit.Mix(1);
    EXPECT_FLOAT_EQ(0.5f, kit.Mix(1)[101]);
}

TEST(SoundKitGraph, ReleasingAGroupMovesItsChannelsAndChildrenToTheMaster)
{
    Fixture f;
    ChannelGroup* child = nullptr;
    ASSERT_EQ(kResultOk, f.kit.system->createChannelGroup("Child", &child));
    ASSERT_EQ(kResultOk, f.group->addGroup(child));
    ASSERT_EQ(kResultOk, f.group->setVolume(0.5f));
    float times3 = 3.0f;
    DSP* unit = MakeUnit(f.kit.system, &times3);
    ASSERT_EQ(kResultOk, f.group->addDSP(unit, nullptr));
    // 1 × 3 from the unit, × 0.5 from the group's volume.
    EXPECT_FLOAT_EQ(1.5f, f.Level());
    ASSERT_EQ(kResultOk, f.group->release());
    // Lets the gain settle after the release. Both the unit and the group's volume are gone from
    // the channel's path, so the next block is at 1.
    f.kit.Mix(1);
    EXPECT_FLOAT_EQ(1.0f, f.Level());
    ChannelGroup* parent = nullptr;
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kResultOk, child->getParentGroup(&parent));
    ASSERT_EQ(kResultOk, f.kit.system->getMasterChannelGroup(&master));
    EXPECT_EQ(master, parent);
    ChannelGroup* of = nullptr;
    ASSERT_EQ(kResultOk, f.channel->getChannelGroup(&of));
    EXPECT_EQ(master, of);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int32_t outputs = -1;
    ASSERT_EQ(kResultOk, unit->getNumOutputs(&outputs)); // the unit lives on, out of any chain
    EXPECT_EQ(0, outputs);
    // Moving a group under its own child is refused.
    ChannelGroup* grandchild = nullptr;
    ASSERT_EQ(kResultOk, f.kit.system->createChannelGroup("Grandchild", &grandchild));
    ASSERT_EQ(kResultOk, child->addGroup(grandchild));
    // The grandchild already feeds the child, so this would close a loop and gets the same error
    // as a looping connection between units. The master, which can have no parent, is refused as a
    // bad parameter instead.
    EXPECT_EQ(kResultDSPConnection, grandchild->addGroup(child));
    EXPECT_EQ(kResultInvalidParam, child->addGroup(master));
}
} // namespace
