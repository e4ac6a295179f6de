// The kit's mixer on the manual output: exact playback, DSP-clock delays,
// pauses, real and virtual voices, loops and resampling, and the answers to
// bad calls.
#include "tests/support/SoundKitTestSupport.h"

#include "shims/SoundKit/SoundKitHooks.h"

#include <cmath>
#include <limits>

using namespace SoundKit;
using namespace soundkittest;

namespace
{
// The valid codes are 0 to 95. The loop requires each of them to have a text of its own kind, and
// the checks after it take the first code past the end, a negative one and a far one.
TEST(SoundKitErrors, TableHasNinetySixTextsAndUnknownPastIt)
{
    EXPECT_STREQ("No errors.", ErrorString(kResultOk));
    // The space at the end belongs to the text, and the comparison includes it.
    EXPECT_STREQ("Value passed in was a NaN, Inf or denormalized float. ", ErrorString(kResultInvalidFloat));
    EXPECT_STREQ("This operation or type is not supported here.", ErrorString(80));
    EXPECT_STREQ("The sound is not ready: it is still opening, buffering or seeking.", ErrorString(54));
    EXPECT_STREQ("File not found.", ErrorString(23));
    for (int code = 0; code < 96; ++code)
        EXPECT_STRNE("Unknown error.", ErrorString(code)) << code;
    EXPECT_STREQ("Unknown error.", ErrorString(96));
    EXPECT_STREQ("Unknown error.", ErrorString(-1));
    EXPECT_STREQ("Unknown error.", ErrorString(1000));
}

TEST(SoundKitMixer, SineAtGainOnePlaysBackItsSamples)
{
    ManualKit kit;
    const std::vector<float> sine = Sine(997.0f, kRate, 4 * kBlock, 0.9f);
    Sound* sound = kit.SoundFromMemory(MakeWav(sine, 1, kRate, true));
    ASSERT_NE(nullptr, sound);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &channel));
    const std::vector<float> out = kit.Mix(4);
    // A mono sound at the centre goes to both sides at full level, so each input sample i is
    // expected at 2i and 2i + 1. The tolerance leaves room for rounding only.
    for (size_t i = 0; i < sine.size(); ++i)
    {
        ASSERT_NEAR(sine[i], out[2 * i], 1e-6f) << i;
        ASSERT_NEAR(sine[i], out[2 * i + 1], 1e-6f) << i;
    }
}

TEST(SoundKitMixer, StereoPanFollowsTheBalanceLaw)
{
    ManualKit kit;
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(kBlock, 0.5f), 1, kRate, true));
    Channel* channel = nullptr;
    // Pan and volume are set while the channel is paused, so the first block already has its final
    // gain and no ramp from an older one.
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &channel));
    ASSERT_EQ(kResultOk, channel->setPan(0.5f));
    ASSERT_EQ(kResultOk, channel->setVolume(0.5f));
    ASSERT_EQ(kResultOk, channel->setPaused(false));
    const std::vector<float> out = kit.Mix(1);
    // Panning right lowers the left side and leaves the right alone. At pan 0.5 the left gain is 1
    // - 0.5, so left is 0.5 × 0.5 × 0.5 = 0.125 and right is 0.5 × 0.5 = 0.25.
    EXPECT_FLOAT_EQ(0.5f * 0.5f * 0.5f, out[100]);
    EXPECT_FLOAT_EQ(0.5f * 0.5f, out[101]);
}

TEST(SoundKitMixer, StartDelayBeginsExactlyAtItsTick)
{
    ManualKit kit;
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(8 * kBlock, 0.25f), 1, kRate, true));
    // Moves the clock off zero, so the delay has to be taken as an absolute tick and not as a
    // distance from now.
    kit.Mix(1);
    const uint64_t start = kit.Clock() + kBlock + 321; // inside the second block from now
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &channel));
    // The 64-bit tick is passed as two halves, the high word first.
    ASSERT_EQ(kResultOk, channel->setDelay(kDelayTypeDSPClockStart, uint32_t(start >> 32), uint32_t(start)));
    ASSERT_EQ(kResultOk, channel->setPaused(false));
    const uint64_t first = kit.Clock();
    const std::vector<float> out = kit.Mix(3);
    // The first kBlock + 321 frames are silent and the next one has the full 0.25. The comparison
    // is exact, so a start at a block's edge or a fade-in would fail here.
    for (size_t i = 0; i < 3 * kBlock; ++i)
        ASSERT_EQ(first + i < start ? 0.0f : 0.25f, out[2 * i]) << i;
    uint32_t position = 0;
    ASSERT_EQ(kResultOk, channel->getPosition(&position, kTimeUnitPCM));
    // The wait does not use up any of the sound: of the three blocks mixed, kBlock + 321 frames
    // were silence, which leaves the position at 2 × kBlock - 321.
    EXPECT_EQ(first + 3 * kBlock - start, position);
}

TEST(SoundKitMixer, EndAndPauseDelaysCutAtTheirTicks)
{
    ManualKit kit;
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(8 * kBlock, 0.5f), 1, kRate, true));
    Channel* ending = nullptr;
    Channel* pausing = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &ending));
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &pausing));
    // The two channels are panned hard to opposite sides, so each can be followed in its own half
    // of the stereo output.
    ASSERT_EQ(kResultOk, ending->setPan(-1.0f));
    ASSERT_EQ(kResultOk, pausing->setPan(1.0f));
    // The clock of a new kit starts at 0, so these ticks are also frame numbers in the mix below.
    // The tick itself is already silent: frame 1499 is the last one heard on the left and 699 on
    // the right.
    ASSERT_EQ(kResultOk, ending->setDelay(kDelayTypeDSPClockEnd, 0, 1500));
    ASSERT_EQ(kResultOk, pausing->setDelay(kDelayTypeDSPClockPause, 0, 700));
    const std::vector<float> out = kit.Mix(2);
    for (size_t i = 0; i < 2 * kBlock; ++i)
    {
        ASSERT_EQ(i < 1500 ? 0.5f : 0.0f, out[2 * i]) << i;
        ASSERT_EQ(i < 700 ? 0.5f : 0.0f, out[2 * i + 1]) << i;
    }
    bool paused = false, playing = true;
    // The two delays leave different states behind. The pause delay sets the channel's paused flag
    // and keeps the channel, while the end delay finishes it.
    ASSERT_EQ(kResultOk, pausing->getPaused(&paused));
    EXPECT_TRUE(paused);
    ASSERT_EQ(kResultOk, ending->isPlaying(&playing));
    EXPECT_FALSE(playing);
    // The ended channel still answers, with "not playing", until update retires it. From then on
    // its handle is invalid.
    ASSERT_EQ(kResultOk, kit.system->update());
    EXPECT_EQ(kResultInvalidHandle, ending->isPlaying(&playing));
}

TEST(SoundKitMixer, PausedGroupHoldsItsChannels)
{
    ManualKit kit;
    const std::vector<float> sine = Sine(440.0f, kRate, 8 * kBlock, 0.5f);
    Sound* sound = kit.SoundFromMemory(MakeWav(sine, 1, kRate, true));
    ChannelGroup* group = nullptr;
    ChannelGroup* parent = nullptr;
    ASSERT_EQ(kResultOk, kit.system->createChannelGroup("Parent", &parent));
    ASSERT_EQ(kResultOk, kit.system->createChannelGroup("Child", &group));
    ASSERT_EQ(kResultOk, parent->addGroup(group));
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &channel));
    ASSERT_EQ(kResultOk, channel->setChannelGroup(group));
    ASSERT_EQ(kResultOk, channel->setPaused(false));
    kit.Mix(1);
    // The pause is set on the parent, one level above the channel's own group, and has to reach
    // down through it.
    ASSERT_EQ(kResultOk, parent->setPaused(true));
    const std::vector<float> held = kit.Mix(2);
    // Unlike a change of volume, the pause takes hold at the first frame of the next block,
    // without a ramp.
    for (float sample : held)
        ASSERT_EQ(0.0f, sample);
    uint32_t position = 0;
    ASSERT_EQ(kResultOk, channel->getPosition(&position, kTimeUnitPCM));
    // One block was played before the pause, and the two held blocks did not move the channel.
    EXPECT_EQ(kBlock, position);
    ASSERT_EQ(kResultOk, parent->setPaused(false));
    const std::vector<float> resumed = kit.Mix(1);
    // Playback goes on with sample kBlock, the very next one after the pause, so nothing is
    // skipped or repeated.
    for (size_t i = 0; i < kBlock; ++i)
        ASSERT_NEAR(sine[kBlock + i], resumed[2 * i], 1e-6f) << i;
}

TEST(SoundKitMixer, GroupVolumeAndMuteActOnEveryChannelBelow)
{
    ManualKit kit;
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(4 * kBlock, 1.0f), 1, kRate, true));
    ChannelGroup* outer = nullptr;
    ChannelGroup* inner = nullptr;
    ASSERT_EQ(kResultOk, kit.system->createChannelGroup("Outer", &outer));
    ASSERT_EQ(kResultOk, kit.system->createChannelGroup("Inner", &inner));
    ASSERT_EQ(kResultOk, outer->addGroup(inner));
    ASSERT_EQ(kResultOk, outer->setVolume(0.5f));
    ASSERT_EQ(kResultOk, inner->setVolume(0.5f));
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &channel));
    ASSERT_EQ(kResultOk, channel->setChannelGroup(inner));
    ASSERT_EQ(kResultOk, channel->setPaused(false));
    // The volumes of nested groups multiply: 1 × 0.5 × 0.5 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, kit.Mix(1)[10]);
    ASSERT_EQ(kResultOk, outer->setMute(true));
    // The step from the last block's gain to silence is ramped over one block.
    const std::vector<float> ramp = kit.Mix(1);
    EXPECT_GT(ramp[0], 0.0f);
    // The ramp reaches zero on the last frame of its block, so the block after it is silent
    // throughout.
    EXPECT_EQ(0.0f, ramp[2 * (kBlock - 1)]);
    EXPECT_EQ(0.0f, kit.Mix(1)[10]);
}

TEST(SoundKitMixer, VoicesPastTheRealLimitAreVirtual)
{
    // Two voices can be real at a time, out of eight that can exist.
    ManualKit kit(2, 8);
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(4 * kBlock, 0.1f), 1, kRate, true));
    Channel* channels[4] = {};
    // The loop variable is a reference to the pointer, so each playSound call writes its handle
    // into the array.
    for (Channel*& channel : channels)
        ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &channel));
    ASSERT_EQ(kResultOk, channels[3]->setPriority(0)); // most important from the next update
    ASSERT_EQ(kResultOk, kit.system->update());
    bool isVirtual[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(kResultOk, channels[i]->isVirtual(&isVirtual[i]));
    // Channel 3 wins by its priority, where 0 ranks first. The other three are equal in priority
    // and level, and the one started first keeps the remaining real voice.
    EXPECT_FALSE(isVirtual[3]);
    EXPECT_FALSE(isVirtual[0]);
    EXPECT_TRUE(isVirtual[1]);
    EXPECT_TRUE(isVirtual[2]);
    // Only the two real voices are heard; the virtual ones still move on.
    EXPECT_FLOAT_EQ(0.2f, kit.Mix(1)[10]);
    uint32_t position = 0;
    ASSERT_EQ(kResultOk, channels[2]->getPosition(&position, kTimeUnitPCM));
    // Channel 2 is virtual, yet it has moved on by the block just mixed. If it becomes real later
    // it is at the right place in the sound.
    EXPECT_EQ(kBlock, position);
}

TEST(SoundKitMixer, RunningOutOfVirtualVoicesAnswersTen)
{
    ManualKit kit(2, 3);
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(kBlock, 0.1f), 1, kRate, true));
    Channel* channel = nullptr;
    // A paused channel holds its voice too, so three of them use up the whole limit of 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &channel));
    EXPECT_EQ(kResultChannelAlloc, kit.system->playSound(kChannelFree, sound, true, &channel));
    // The variable held the third channel's handle before the failed call, so the null was written
    // by that call.
    EXPECT_EQ(nullptr, channel);
}

struct CallbackLog
{
    std::vector<std::pair<Channel*, ChannelCallbackType>> calls;
};
// The channel callback is a plain function, so it finds the running test's log through this
// pointer. It has to be set before the first callback can come.
CallbackLog* s_Log = nullptr;

Result RecordCallback(Channel* channel, ChannelCallbackType type, void*, void*)
{
    s_Log->calls.emplace_back(channel, type);
    // The handle is still good inside the end callback.
    void* data = reinterpret_cast<void*>(1);
    // The pointer starts out non-null, so the null expected next shows that the call wrote its
    // result for a channel without user data.
    EXPECT_EQ(kResultOk, channel->getUserData(&data));
    EXPECT_EQ(nullptr, data);
    return kResultOk;
}

TEST(SoundKitMixer, EndCallbacksComeInsideUpdateAndStopCallsAtOnce)
{
    ManualKit kit(1, 8);
    CallbackLog log;
    s_Log = &log;
    // Half a block long, so the sound ends in the middle of the one block mixed below.
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(kBlock / 2, 0.1f), 1, kRate, true));
    Channel* ends = nullptr;
    Channel* stopped = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &ends));
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &stopped));
    ASSERT_EQ(kResultOk, ends->setCallback(&RecordCallback));
    ASSERT_EQ(kResultOk, stopped->setCallback(&RecordCallback));
    kit.Mix(1);
    // The channel has run out by now, but mixing does not call back. That waits for the next
    // update.
    EXPECT_TRUE(log.calls.empty());
    ASSERT_EQ(kResultOk, stopped->stop());
    // The callback has run before stop returns, and even a paused channel gets it. It therefore
    // comes first in the log, although the other channel ran out earlier.
    ASSERT_EQ(1u, log.calls.size());
    EXPECT_EQ(stopped, log.calls[0].first);
    ASSERT_EQ(kResultOk, kit.system->update());
    ASSERT_EQ(2u, log.calls.size());
    EXPECT_EQ(ends, log.calls[1].first);
    EXPECT_EQ(kChannelCallbackEnd, log.calls[1].second);
    bool playing = true;
    EXPECT_EQ(kResultInvalidHandle, ends->isPlaying(&playing));
    EXPECT_EQ(kResultInvalidHandle, stopped->setVolume(1.0f));
    s_Log = nullptr;
}

TEST(SoundKitMixer, VirtualCallbackReportsEachChange)
{
    ManualKit kit(1, 8);
    CallbackLog log;
    s_Log = &log;
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(4 * kBlock, 0.1f), 1, kRate, true));
    Channel* first = nullptr;
    Channel* second = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &first));
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &second));
    ASSERT_EQ(kResultOk, second->setCallback(&RecordCallback));
    // With one real voice and two equal channels, the first keeps it. The second becomes virtual,
    // which is a change of state and is reported once.
    ASSERT_EQ(kResultOk, kit.system->update());
    ASSERT_EQ(1u, log.calls.size());
    EXPECT_EQ(kChannelCallbackVirtualVoice, log.calls[0].second);
    ASSERT_EQ(kResultOk, first->setMute(true)); // quieter now, so the second takes the real voice
    ASSERT_EQ(kResultOk, kit.system->update());
    // Regaining the real voice is reported by the same callback type as losing it, so the log
    // grows from one entry to two.
    ASSERT_EQ(2u, log.calls.size());
    bool isVirtual = true;
    ASSERT_EQ(kResultOk, second->isVirtual(&isVirtual));
    EXPECT_FALSE(isVirtual);
    // The second channel is still alive. Its callback is removed before the log pointer is
    // cleared, because a later call, such as the one for its end, would write through null.
    ASSERT_EQ(kResultOk, second->setCallback(nullptr));
    s_Log = nullptr;
}

TEST(SoundKitMixer, LoopsWrapAtTheirPointsAndHalfSpeedInterpolates)
{
    ManualKit kit;
    std::vector<float> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 64.0f;
    Sound* sound = kit.SoundFromMemory(MakeWav(ramp, 1, kRate, true), kModeLoopNormal);
    // Both loop points are part of the loop, so frames 16 to 31 make 16 frames.
    ASSERT_EQ(kResultOk, sound->setLoopPoints(16, kTimeUnitPCM, 31, kTimeUnitPCM));
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &channel));
    std::vector<float> out = kit.Mix(1);
    for (size_t i = 0; i < 16; ++i)
        ASSERT_FLOAT_EQ(ramp[i], out[2 * i]);
    // After frame 31 playback returns to 16. Output frame 32 gives 16 + 16 % 16 = 16, and frame 35
    // gives 19.
    for (size_t i = 16; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(ramp[16 + (i - 16) % 16], out[2 * i]) << i;

    ASSERT_EQ(kResultOk, channel->setMode(kModeLoopOff));
    // Playing again from the start without the loop lets the ramp run to its end.
    ASSERT_EQ(kResultOk, channel->setPosition(0, kTimeUnitPCM));
    ASSERT_EQ(kResultOk, channel->setFrequency(float(kRate) / 2.0f));
    out = kit.Mix(1);
    // At half speed output frame i reads source position i / 2, whose value is (i / 2) / 64 = i /
    // 128. Odd frames fall midway between two samples: i = 3 reads position 1.5.
    for (size_t i = 0; i < 126; ++i)
        ASSERT_NEAR(float(i) / 128.0f, out[2 * i], 1e-6f) << i;
    // The 64 source frames last 128 output frames at this speed. The few frames around the end are
    // left unchecked, and from 130 on there must be exact silence.
    for (size_t i = 130; i < kBlock; ++i)
        ASSERT_EQ(0.0f, out[2 * i]) << i;
}

TEST(SoundKitMixer, NegativeFrequencyPlaysBackwards)
{
    ManualKit kit;
    std::vector<float> ramp(kBlock * 2);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / float(ramp.size());
    Sound* sound = kit.SoundFromMemory(MakeWav(ramp, 1, kRate, true));
    Channel* channel = nullptr;
    // The start position and the direction must both be in place before the first frame, so the
    // channel begins paused.
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &channel));
    // A backward run needs sound behind it, so it starts on the last frame. Output frame 0 is that
    // last sample, frame 1 the one before it, and so on.
    ASSERT_EQ(kResultOk, channel->setPosition(uint32_t(ramp.size() - 1), kTimeUnitPCM));
    ASSERT_EQ(kResultOk, channel->setFrequency(-float(kRate)));
    ASSERT_EQ(kResultOk, channel->setPaused(false));
    const std::vector<float> out = kit.Mix(1);
    for (size_t i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(ramp[ramp.size() - 1 - i], out[2 * i]) << i;
}

TEST(SoundKitMixer, BadArgumentsChangeNothing)
{
    ManualKit kit;
    Sound* sound = kit.SoundFromMemory(MakeWav(std::vector<float>(kBlock, 0.1f), 1, kRate, true));
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &channel));
    // A known good value, read back after the refused calls to show that the NaN did not get
    // through.
    ASSERT_EQ(kResultOk, channel->setVolume(0.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(kResultInvalidFloat, channel->setVolume(nan));
    EXPECT_EQ(kResultInvalidFloat, channel->setFrequency(inf));
    EXPECT_EQ(kResultInvalidFloat, channel->set3DMinMaxDistance(1.0f, inf));
    const Vector bad{0.0f, nan, 0.0f};
    EXPECT_EQ(kResultInvalidFloat, channel->set3DAttributes(&bad, nullptr));
    EXPECT_EQ(kResultInvalidFloat, kit.system->set3DListenerAttributes(0, &bad, nullptr, nullptr, nullptr));
    float volume = 0.0f;
    ASSERT_EQ(kResultOk, channel->getVolume(&volume));
    EXPECT_EQ(0.5f, volume);
    EXPECT_EQ(kResultInvalidParam, channel->getVolume(nullptr));
    EXPECT_EQ(kResultInvalidParam, channel->getDelay(kDelayTypeDSPClockStart, nullptr, nullptr));
    EXPECT_EQ(kResultInvalidParam, kit.system->getDSPClock(nullptr, nullptr));
    // Starts as a live handle, so the null below shows that a failed playSound clears its result.
    Channel* none = channel;
    EXPECT_EQ(kResultInvalidParam, kit.system->playSound(kChannelFree, nullptr, false, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(kResultInvalidParam, channel->setDelay(DelayType(0), 0, 1));
    // Spread is an angle in degrees, and 400 is more than a full circle.
    EXPECT_EQ(kResultInvalidParam, channel->set3DSpread(400.0f));
    ChannelGroup* master = nullptr;
    ASSERT_EQ(kResultOk, kit.system->getMasterChannelGroup(&master));
    EXPECT_EQ(kResultInvalidFloat, master->setVolume(nan));
    // The master group belongs to the system and cannot be released by a caller.
    EXPECT_EQ(kResultInvalidParam, master->release());
    // Released objects answer "invalid handle" from then on.
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kResultOk, kit.system->createChannelGroup("Gone", &group));
    ASSERT_EQ(kResultOk, group->release());
    EXPECT_EQ(kResultInvalidHandle, group->setVolume(1.0f));
    // A stale handle is caught as an argument too, not just as the object of the call.
    EXPECT_EQ(kResultInvalidHandle, channel->setChannelGroup(group));
    ASSERT_EQ(kResultOk, sound->release());
    EXPECT_EQ(kResultInvalidHandle, sound->release());
    EXPECT_EQ(kResultInvalidHandle, channel->setVolume(1.0f)); // the channel ended with its sound
}

TEST(SoundKitMixer, SettingsAfterInitAreRefused)
{
    ManualKit kit;
    EXPECT_EQ(kResultInitialized, kit.system->setDSPBufferSize(512, 4));
    EXPECT_EQ(kResultInitialized, kit.system->setSoftwareFormat(44100, kSoundFormatPCM16, 0, 8, kResamplerLinear));
    EXPECT_EQ(kResultInitialized, kit.system->setSpeakerMode(kSpeakerModeQuad));
    EXPECT_EQ(kResultInitialized, kit.system->init(32, 0, nullptr));
    int32_t rate = 0, outputs = 0;
    // Null is accepted for values the caller does not want. The two that are read still hold the
    // kit's own settings, so the refused calls above left no trace.
    ASSERT_EQ(kResultOk, kit.system->getSoftwareFormat(&rate, nullptr, &outputs, nullptr, nullptr, nullptr));
    EXPECT_EQ(kRate, rate);
    EXPECT_EQ(2, outputs);
    // An invalid rate before init answers 37.
    System* other = nullptr;
    // This system is created but not initialised, so settings are still open to it and are judged
    // by their values, while update is refused.
    ASSERT_EQ(kResultOk, System_Create(&other));
    EXPECT_EQ(kResultInvalidParam, other->setSoftwareFormat(5, kSoundFormatPCM16, 0, 8, kResamplerLinear));
    EXPECT_EQ(kResultNotInitialized, other->update());
    other->release();
}

TEST(SoundKitMixer, ClosingAndInitialisingAgainStartsAFreshClock)
{
    ManualKit kit;
    kit.Mix(3);
    EXPECT_EQ(3 * kBlock, kit.Clock());
    ASSERT_EQ(kResultOk, kit.system->close());
    // Once closed, the system takes settings again; the same call is refused while it is
    // initialised.
    ASSERT_EQ(kResultOk, kit.system->setDSPBufferSize(512, 4));
    ASSERT_EQ(kResultOk, kit.system->init(16, 0, nullptr));
    EXPECT_EQ(0u, kit.Clock());
    std::vector<float> out(512 * 2);
    // Called directly with a buffer for the new block size, 512 frames of two samples each.
    ASSERT_EQ(kResultOk, kit.system->mixBlocks(1, out.data()));
    // One block advances the clock by the new size, counting from zero and not from the three
    // blocks mixed before closing.
    EXPECT_EQ(512u, kit.Clock());
}

std::vector<std::string>* s_Calls = nullptr;
// Each text is copied into a string of its own, so the pointer needs to be good only during the
// call.
void RecordCall(void*, const char* call) { s_Calls->push_back(call); }

TEST(SoundKitMixer, CallLogRecordsEachCall)
{
    ManualKit kit;
    std::vector<std::string> calls;
    s_Calls = &calls;
    SetCallLog(kit.system, &RecordCall, nullptr);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kResultOk, kit.system->createChannelGroup("FX", &group));
    ASSERT_EQ(kResultOk, group->setVolume(0.5f));
    // The log is switched off before the checks, so the two calls made in between are the whole
    // record; setting the log is not recorded itself.
    SetCallLog(kit.system, nullptr, nullptr);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("System::createChannelGroup(FX)", calls[0]);
    // An entry gives the object's name first and then the arguments, with the number in its short
    // form.
    EXPECT_EQ("ChannelGroup::setVolume(FX, 0.5)", calls[1]);
    s_Calls = nullptr;
}
} // namespace
