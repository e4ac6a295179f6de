// The mixer's built-in effects called as the host calls them, on plain buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerEffects.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

namespace
{
namespace effects_tests
{
using namespace mixer;

// An instance state as the host fills it.
struct Instance
{
    // Plays the host's part: fills the state, then calls create. The effectData given here is what
    // create starts from; an effect may put its own state in its place, as Duck Volume does.
    explicit Instance(const AudioEffectDefinition& d, void* effectData = nullptr, float* sideChain = nullptr)
        : definition(d)
    {
        // Cleared first, so that each state field not set below is zero when create sees it.
        std::memset(&state, 0, sizeof(state));
        state.structSize = sizeof(state);
        state.sampleRate = 48000;
        state.effectData = effectData;
        state.sideChainBuffer = sideChain;
        if (definition.create)
        {
            EXPECT_EQ(definition.create(&state), 0);
        }
    }
    ~Instance()
    {
        if (definition.release)
            definition.release(&state);
    }
    // The samples are interleaved, so the frame count is the size over the channels: four samples
    // on two channels are two frames. The input is copied because process takes a pointer it could
    // write through.
    std::vector<float> Process(const std::vector<float>& in, int channels)
    {
        std::vector<float> out(in.size());
        std::vector<float> input = in;
        EXPECT_EQ(definition.process(&state, input.data(), out.data(), uint32_t(in.size() / size_t(channels)), channels, channels), 0);
        return out;
    }
    void Set(DuckParameter p, float v) { definition.setFloatParameter(&state, p, v); }
    // A reference, so the definition must outlive the instance; the destructor still calls release
    // through it.
    const AudioEffectDefinition& definition;
    AudioEffectState state;
};

// A Duck Volume with threshold -20 dB, ratio 4 and no knee, which makes the expected gains easy to
// work out by hand. The member order matters: holder is declared last and so destroyed first,
// while the owner and side-chain buffer it points to still exist.
struct DuckSetup
{
    DuckSetup(float mix, float attack, float release, float makeUp = 0.0f)
    {
        // create() reads the slice length from the effect's state.
        owner.sideChainLength = 4096;
        // Must be sized before the instance takes its pointer, and not resized afterwards. The
        // length matches the sideChainLength given to the owner.
        sideChain.assign(4096, 0.0f);
        holder = std::make_unique<Instance>(DuckVolumeDefinition(), &owner, sideChain.data());
        Set(kDuckThreshold, -20.0f);
        Set(kDuckRatio, 4.0f);
        Set(kDuckAttackTime, attack);
        Set(kDuckReleaseTime, release);
        Set(kDuckMakeUpGain, makeUp);
        Set(kDuckKnee, 0.0f);
        Set(kDuckSidechainMix, mix);
    }
    void Set(DuckParameter p, float v) { holder->Set(p, v); }
    std::vector<float> Process(const std::vector<float>& in, int channels) { return holder->Process(in, channels); }
    AudioEffectState& State() { return holder->state; }
    // The cast holds only after create, which has replaced the owner passed in effectData with the
    // effect's own DuckVolumeState.
    float Gain() const { return static_cast<const DuckVolumeState*>(holder->state.effectData)->gain; }
    MixerEffectState owner;
    std::vector<float> sideChain;
    std::unique_ptr<Instance> holder;
};

// The sizes pin the layout of the structs shared with the host; a field added or moved shows up
// here first. Index 6 is the last of the seven parameters.
TEST(MixerDuckVolume, DefinitionTable)
{
    const AudioEffectDefinition& d = DuckVolumeDefinition();
    EXPECT_EQ(d.structSize, 136u);
    EXPECT_EQ(d.paramStructSize, 64u);
    EXPECT_EQ(d.numParameters, 7u);
    EXPECT_EQ(d.flags, 1u);
    EXPECT_STREQ(d.name, "Duck Volume");
    EXPECT_STREQ(d.parameterDefinitions[6].name, "Sidechain Mix");
    EXPECT_EQ(d.parameterDefinitions[6].displayScale, 100.0f);
    EXPECT_STREQ(ReceiveDefinition().name, "Receive");
    EXPECT_EQ(ReceiveDefinition().flags, 1u);
    EXPECT_STREQ(SendDefinition().name, "Send");
    EXPECT_STREQ(EmbeddedFaderDefinition().name, "EmbeddedFader");
    EXPECT_STREQ(VUFaderDefinition().name, "VUFader");
}

// With no knee the reduction is the excess over the threshold times (1 - 1 / ratio): a sample of
// 1.0 is 0 dB, 20 over, and 20 × 3/4 = 15 dB down.
TEST(MixerDuckVolume, ZeroTimesFollowInstantly)
{
    DuckSetup duck(0.0f, 0.0f, 0.0f);
    // A loud sample then a quiet one: the gain follows each at once.
    const std::vector<float> out = duck.Process({ 1.0f }, 1);
    // Detector 0 dB, 20 dB over the threshold at ratio 4: 15 dB down.
    EXPECT_NEAR(20.0f * std::log10(duck.Gain()), -15.0f, 0.01f);
    EXPECT_NEAR(out[0], duck.Gain(), 1e-6f);
    // 0.001 is -60 dB, well below the threshold, so the gain is back at 1 after one sample because
    // the release time is zero.
    duck.Process({ 0.001f }, 1);
    EXPECT_NEAR(duck.Gain(), 1.0f, 1e-6f);
    // 99 marks entries that have not been written, so the second one shows whether the length of 1
    // was kept to.
    float levels[2] = { 99.0f, 99.0f };
    DuckVolumeDefinition().getFloatBuffer(&duck.State(), "", levels, 1);
    EXPECT_NEAR(levels[0], -60.0f, 0.1f); // float cancellation in the envelope
    EXPECT_EQ(levels[1], 99.0f); // only the length asked for
}

TEST(MixerDuckVolume, SilenceSettlesAtTheMakeUpGain)
{
    DuckSetup duck(0.5f, 0.1f, 0.3f, 6.0f);
    const std::vector<float> out = duck.Process(std::vector<float>(960, 0.0f), 2);
    for (float s : out)
        ASSERT_EQ(s, 0.0f);
    // 6 dB of make-up gain is 10^(6/20) = 10^0.3, about 2. Silence never passes the threshold, so
    // no reduction is mixed in.
    EXPECT_NEAR(duck.Gain(), std::pow(10.0f, 0.3f), 1e-5f);
}

TEST(MixerDuckVolume, MixChoosesTheKey)
{
    for (float mix : { 0.0f, 1.0f })
    {
        DuckSetup duck(mix, 0.0f, 0.0f);
        // The key is at 0 dB for exactly the 64 samples processed, while the input of 0.01 is -40
        // dB. Mix 0 listens to the input alone and leaves the gain at 1; mix 1 listens to the side
        // chain and ducks by 15 dB.
        std::fill(duck.sideChain.begin(), duck.sideChain.begin() + 64, 1.0f);
        duck.Process(std::vector<float>(64, 0.01f), 1);
        // The input alone lies below the threshold; the side chain far above it.
        if (mix == 0.0f)
            EXPECT_NEAR(duck.Gain(), 1.0f, 1e-6f);
        else
            EXPECT_NEAR(20.0f * std::log10(duck.Gain()), -15.0f, 0.01f);
    }
}

TEST(MixerDuckVolume, ParametersClampAndOtherIndicesAreIgnored)
{
    DuckSetup duck(0.0f, 0.0f, 0.0f);
    duck.Set(kDuckRatio, 0.0f); // below 0.2: clamps, never divides by zero
    // Indices 7 and -1 lie just outside the seven parameters. The call returns 0 for them as for a
    // valid index, so a caller gets no sign that the value was dropped.
    EXPECT_EQ(DuckVolumeDefinition().setFloatParameter(&duck.State(), 7, 1.0f), 0);
    EXPECT_EQ(DuckVolumeDefinition().setFloatParameter(&duck.State(), -1, 1.0f), 0);
    // At the clamped ratio the factor turns negative: 20 × (1 - 1 / 0.2) = -80, a reduction of -80
    // dB, which is a boost.
    const std::vector<float> out = duck.Process({ 1.0f }, 1);
    EXPECT_TRUE(std::isfinite(out[0]));
    // Ratio 0.2 expands: 20 dB over the threshold gives 80 dB up.
    EXPECT_NEAR(20.0f * std::log10(duck.Gain()), 80.0f, 0.05f);
}

// Send finds its buffer in its own MixerEffectState, while Receive gets the buffer from the host's
// state and only the length from its own. Both are pointed at the same eight floats here.
TEST(MixerSend, RampsAcrossOneBlockAndReceiveAddsIt)
{
    std::vector<float> buffer(8, 0.0f);
    MixerEffectState send;
    send.sideChainBuffer = buffer.data();
    send.sideChainLength = 8;
    Instance instance(SendDefinition(), &send);
    const std::vector<float> in = { 1, 1, 1, 1 };
    // The send passes its input on unchanged at any level. Its wet level is still 0 in this block,
    // so nothing reaches the buffer.
    EXPECT_EQ(instance.Process(in, 1), in);
    for (float s : buffer)
        EXPECT_EQ(s, 0.0f);
    send.wetLevel.store(1.0f);
    instance.Process(in, 1);
    // The ramp starts at the old level and would reach the new one at the first sample of the next
    // block: 0, 0.25, 0.5, 0.75 over four samples.
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(buffer[size_t(k)], float(k) / 4.0f) << k;
    // The reached level is kept, so the next block starts from 1 and does not ramp again.
    EXPECT_EQ(send.rampedWetLevel, 1.0f);

    MixerEffectState receive;
    receive.sideChainLength = 8;
    Instance receiver(ReceiveDefinition(), &receive, buffer.data());
    const std::vector<float> out = receiver.Process({ 1, 1, 1, 1 }, 1);
    EXPECT_EQ(out, (std::vector<float>{ 1.0f, 1.25f, 1.5f, 1.75f }));
    // A block longer than the slice stops at its end.
    const std::vector<float> longOut = receiver.Process(std::vector<float>(12, 0.0f), 1);
    // Samples 8 to 11 have no side-chain sample to add, so they must come out as the input, here
    // 0.
    EXPECT_EQ(longOut[11], 0.0f);
}

TEST(MixerFader, RampsToItsTargetAndPassesAtUnity)
{
    MixerFaderState fader;
    fader.flags.store(MixerFaderState::kApplyGain);
    fader.currentGain = 1.0f;
    fader.targetGain.store(0.5f);
    Instance instance(VUFaderDefinition(), &fader);
    // Two frames of two channels. The gain goes from 1 towards 0.5 in steps of 0.25 per frame, so
    // out[0] has gain 1 and out[2], the first sample of the second frame, has 0.75. currentGain
    // then lands on the target.
    const std::vector<float> out = instance.Process({ 1, 1, 1, 1 }, 2);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.75f);
    EXPECT_FLOAT_EQ(fader.currentGain, 0.5f);
    // Back to unity ramps from where the fader is.
    fader.targetGain.store(1.0f);
    const std::vector<float> back = instance.Process({ 1, 1, 1, 1 }, 2);
    EXPECT_FLOAT_EQ(back[0], 0.5f);
    EXPECT_FLOAT_EQ(back[2], 0.75f);
    EXPECT_FLOAT_EQ(fader.currentGain, 1.0f);
    // At unity and there already: untouched.
    const std::vector<float> same = instance.Process({ 0.3f, 0.3f }, 2);
    EXPECT_EQ(same, (std::vector<float>{ 0.3f, 0.3f }));
}

TEST(MixerFader, MeasuresAndCountsDownOverSilence)
{
    MixerFaderState fader;
    InitFaderState(fader, 48000.0f);
    // The coefficient is such that 1% of a level is left after 14400 samples, which is 0.3 seconds
    // at 48000. A rate of 0 gives 1, so the level follows at once and nothing is divided by zero.
    EXPECT_NEAR(fader.levelCoefficient, 1.0f - std::pow(0.01f, 1.0f / 14400.0f), 2e-5f);
    EXPECT_EQ(FaderLevelCoefficient(0.0f), 1.0f);
    fader.flags.store(MixerFaderState::kMeasureLevel);
    fader.level.store(0.5f);
    fader.suspendCountdown.store(1000);
    Instance instance(VUFaderDefinition(), &fader);
    // Each block is 512 samples on two channels, 256 frames. Four of them make 1024 frames, enough
    // to use up a countdown of 1000, which must stop at 0 and not go below. The measured level
    // falls meanwhile but does not drop to 0 at once.
    for (int block = 0; block < 4; ++block)
        instance.Process(std::vector<float>(512, 0.0f), 2);
    EXPECT_EQ(fader.suspendCountdown.load(), 0);
    EXPECT_LT(fader.level.load(), 0.5f);
    EXPECT_GT(fader.level.load(), 0.0f);
}
} // namespace effects_tests
} // namespace
