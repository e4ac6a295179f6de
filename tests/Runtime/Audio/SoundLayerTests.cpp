// The sound layer: plays of sounds still opening, buffered parameters and
// their order once the kit channel exists, disposal, stream instances per
// play, and the main-thread check.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <thread>

using namespace audiotest;

namespace
{
// A clip opened in the background while the kit's loader is held: its sound
// stays in the loading state until the test lets go.
struct HeldOpen
{
    // The loader is held before the clip is created, otherwise the open could finish before the
    // test looks at it. Opening in the background lets CreateSoundFromResource return while the
    // loader is held.
    explicit HeldOpen(AudioWorld& world_, int loadType = 0) : world(world_)
    {
        SoundKit::HoldLoader(world.Kit(), true);
        clip = world.MakeClip(world.WriteTone("held.wav", 0.5f), loadType, true);
        clip->CreateSoundFromResource();
    }
    // A HeldOpen is declared after its AudioWorld and so is destroyed first, which lets the loader
    // go while the kit still exists, even when an assertion ends the test early.
    ~HeldOpen() { Release(); }
    void Release()
    {
        // Tests call Release themselves and the destructor calls it again, so the second call must
        // do nothing.
        if (held)
            SoundKit::HoldLoader(world.Kit(), false);
        held = false;
    }
    AudioWorld& world;
    AudioClip* clip = nullptr;
    bool held = true;
};

TEST(SoundLayer, PlayDuringHeldOpenReturnsAChannelAndAppliesItsParametersInOrder)
{
    AudioWorld world;
    HeldOpen open(world);
    ASSERT_EQ(open.clip->GetLoadState(), SoundHandle::kLoadStateLoading);
    SoundChannel channel = open.clip->CreateChannel(true, 0);
    ASSERT_TRUE(channel.IsValid());
    // The channel can be used before the kit has one for it. What is set from here on is kept in
    // its buffer.
    EXPECT_EQ(channel->GetKitChannel(), nullptr);
    channel->m_Volume = 0.25f;
    const SoundKit::Vector position{ 1, 2, 3 };
    EXPECT_EQ(channel->set3DAttributes(&position, nullptr), 0);
    EXPECT_EQ(channel->setDelay(SoundKit::kDelayTypeDSPClockStart, 0, 5000), 0);
    EXPECT_EQ(channel->set3DSpread(400.0f), 0);
    // Both start as the opposite of what is expected, so the calls must really write them. A play
    // still waiting for its sound reports itself as virtual and not playing.
    bool playing = true, isVirtual = false;
    channel->isPlaying(&playing);
    channel->isVirtual(&isVirtual);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(isVirtual);

    // Empties the log so that the positions found below count only calls made after the loader was
    // let go.
    CallLog::Get().Take();
    open.Release();
    ASSERT_TRUE(world.UpdateUntil([&] { return channel.IsValid() && channel->GetKitChannel() != nullptr; }));
    const std::vector<std::string> calls = CallLog::Get().Take();
    const int play = IndexOf(calls, "System::playSound(");
    const int delay = IndexOf(calls, "Channel::setDelay(1, 0, 5000)");
    const int position3D = IndexOf(calls, "Channel::set3DAttributes(1, 2, 3");
    const int spread = IndexOf(calls, "Channel::set3DSpread(360)");
    const int volume = IndexOf(calls, "Channel::setVolume(0.25)");
    // IndexOf gives -1 for a missing call. With play at 0 or more and each later position greater
    // than the one before, this chain also proves that all five calls were made.
    ASSERT_GE(play, 0);
    EXPECT_GT(delay, play);
    EXPECT_GT(position3D, delay);
    EXPECT_GT(spread, position3D);
    EXPECT_GT(volume, spread);
    // Cleared flags mean that nothing is left waiting, so a later update will not send the same
    // parameters again.
    EXPECT_EQ(channel->GetBuffer().flags, 0);
    EXPECT_EQ(channel->GetBuffer().flags3D, 0);
    channel->Stop();
}

TEST(SoundLayer, SoundWhosePendingPlaysWereAllStoppedIsDisposedWhenLoaded)
{
    AudioWorld world;
    HeldOpen open(world);
    SoundChannel first = open.clip->CreateChannel(true, 0);
    SoundChannel second = open.clip->CreateChannel(true, 0);
    first->Stop();
    second->Stop();
    // Stopping a pending play only marks it. The channel stays valid until its sound has opened
    // and is disposed of, as the checks at the end show.
    EXPECT_TRUE(first->m_StoppedWhilePending);
    CallLog::Get().Take();
    open.Release();
    ASSERT_TRUE(world.UpdateUntil([&] { return world.Sounds().GetLoadingCount() == 0 && world.Sounds().GetDisposedCount() == 0; }));
    EXPECT_EQ(IndexOf(CallLog::Get().Take(), "System::playSound("), -1);
    EXPECT_TRUE(open.clip->m_Sound.IsNull());
    EXPECT_EQ(world.Sounds().GetLoadedCount(), 0u);
    // The channels went with their sound.
    EXPECT_FALSE(first.IsValid());
    EXPECT_FALSE(second.IsValid());
}

TEST(SoundLayer, HandleDroppedWhileOpeningIsDisposedOnceOpened)
{
    AudioWorld world;
    HeldOpen open(world);
    open.clip->m_Sound.Release();
    // Dropping the clip's handle does not take the sound off the loading list, because its open is
    // still under way. It can leave only after the loader is released.
    EXPECT_EQ(world.Sounds().GetLoadingCount(), 1u);
    open.Release();
    ASSERT_TRUE(world.UpdateUntil([&] {
        return world.Sounds().GetLoadingCount() == 0 && world.Sounds().GetLoadedCount() == 0 &&
               world.Sounds().GetDisposedCount() == 0;
    }));
}

TEST(SoundLayer, FlushWaitsAtMostItsLimitThenRetriesLater)
{
    AudioWorld world;
    HeldOpen open(world);
    // With the loader held the disposed sound cannot finish opening, so the flush is bound to run
    // into its limit. A small one keeps the test short.
    world.Sounds().SetFlushLimit(0.05);
    ConsoleCapture console;
    open.clip->m_Sound.GetInstance()->Dispose();
    world.Sounds().FlushDisposedSounds();
    // The sound stays queued after the flush gives up, and later updates dispose of it once it has
    // opened.
    EXPECT_EQ(world.Sounds().GetDisposedCount(), 1u);
    EXPECT_EQ(console.Count("disposed sounds are still opening"), 1u);
    open.Release();
    ASSERT_TRUE(world.UpdateUntil([&] { return world.Sounds().GetDisposedCount() == 0; }));
}

TEST(SoundLayer, SecondPlayOfAStreamedClipMakesASecondInstance)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("stream.wav", 1.0f), 2);
    // Load type 2 is what gives the clip this flag, and the flag is why the second play below gets
    // a sound instance of its own.
    EXPECT_EQ(clip->CalculateSoundHandleFlags(), uint32_t(SoundHandleFlags::kNewInstancePerPlay));
    SoundChannel first = clip->CreateChannel(true, 0);
    SoundChannel second = clip->CreateChannel(true, 0);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(world.Sounds().GetLoadedCount(), 2u);
    EXPECT_FALSE(first->GetSoundHandle() == second->GetSoundHandle());
    // The two instances are separate but refer to the same resource.
    EXPECT_EQ(first->GetSoundHandle().GetInstance()->m_Resource, second->GetSoundHandle().GetInstance()->m_Resource);
    first->Stop();
    second->Stop();
}

TEST(SoundLayer, GetDelayAnswersTheLastValuesWithAKitChannel)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("tone.wav", 0.5f));
    SoundChannel channel = clip->CreateChannel(true, 0);
    ASSERT_NE(channel->GetKitChannel(), nullptr);
    channel->setDelay(SoundKit::kDelayTypeDSPClockStart, 7, 9);
    // Start and end are kept apart: setting the end must not disturb the 7 and 9 stored for the
    // start.
    channel->setDelay(SoundKit::kDelayTypeDSPClockEnd, 0, 11);
    uint32_t hi = 0, lo = 0;
    channel->getDelay(SoundKit::kDelayTypeDSPClockStart, &hi, &lo);
    EXPECT_EQ(hi, 7u);
    EXPECT_EQ(lo, 9u);
    channel->getDelay(SoundKit::kDelayTypeDSPClockEnd, &hi, &lo);
    EXPECT_EQ(lo, 11u);
    channel->Stop();
}

// Clamped on the way to the kit, buffered or sent at once.
TEST(SoundLayer, SpreadAndPanLevelReachTheKitClamped)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("tone.wav", 0.5f));
    SoundChannel channel = clip->CreateChannel(true, 0);
    CallLog::Get().Take();
    channel->set3DSpread(400.0f);
    channel->set3DPanLevel(-2.0f);
    // Negative distances are raised to 0, so -1 and -5 reach the kit as 0 and 0.
    channel->set3DMinMaxDistance(-1.0f, -5.0f);
    const std::vector<std::string> calls = CallLog::Get().Take();
    EXPECT_TRUE(Contains(calls, "Channel::set3DSpread(360)"));
    EXPECT_TRUE(Contains(calls, "Channel::set3DPanLevel(0)"));
    EXPECT_TRUE(Contains(calls, "Channel::set3DMinMaxDistance(0, 0)"));
    // The buffer keeps the value as the caller gave it. Only the call to the kit carries the
    // limited 360.
    EXPECT_EQ(channel->GetBuffer().spread, 400.0f);
    channel->Stop();
}

TEST(SoundLayer, PCMPositionTheStreamCannotTakeYetLandsLater)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("stream.wav", 1.0f), 2);
    SoundChannel channel = clip->CreateChannel(true, 0);
    ASSERT_NE(channel->GetKitChannel(), nullptr);
    // Back-to-back seeks on a stream: the second finds the first still pending
    // and is kept for a later update.
    bool buffered = false;
    // Whether the first seek is still pending when the second arrives depends on timing, so the
    // pair is repeated up to 200 times. The target changes with each try, 4800, 4801 and so on,
    // which ties the logged call to the buffered one.
    for (int i = 0; i < 200 && !buffered; ++i)
    {
        channel->SetPositionPCM(1000);
        // Answers 0 even when the position could only be buffered, so the flag is the one sign of
        // the delay.
        EXPECT_EQ(channel->SetPositionPCM(4800 + uint32_t(i)), 0);
        buffered = (channel->GetBuffer().flags & SoundChannelInstance::ParameterBuffer::kPositionPCM) != 0;
    }
    ASSERT_TRUE(buffered);
    // Read before the updates run, since they send the position and clear its flag.
    const uint32_t wanted = channel->GetBuffer().position_pcm;
    CallLog::Get().Take();
    ASSERT_TRUE(world.UpdateUntil([&] { return !(channel->GetBuffer().flags & SoundChannelInstance::ParameterBuffer::kPositionPCM); }));
    EXPECT_TRUE(Contains(CallLog::Get().Take(), "Channel::setPosition(" + std::to_string(wanted) + ", 2)"));
    channel->Stop();
}

TEST(SoundLayer, PlayingADisposedSoundIsAnError)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("tone.wav", 0.5f));
    clip->CreateSoundFromResource();
    // A second handle to the same sound. Dispose must turn it null too, not just the clip's own.
    SoundHandle handle = clip->m_Sound;
    SoundHandle::Instance* instance = handle.GetInstance();
    ASSERT_NE(instance, nullptr);
    instance->Dispose();
    EXPECT_TRUE(handle.IsNull());
    ConsoleCapture console;
    // The raw pointer is still usable here because a disposed instance waits in the manager's list
    // until an update. After the Update below it must not be touched.
    EXPECT_FALSE(instance->CreateChannel(handle, false).IsValid());
    EXPECT_EQ(console.Count("Error: Trying to play disposed sound!\n"), 1u);
    world.Sounds().Update();
    EXPECT_EQ(world.Sounds().GetDisposedCount(), 0u);
}

TEST(SoundLayer, EndedChannelIsDestroyedAndItsStreamReleasedByTheClip)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("stream.wav", 1.0f), 2);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_FALSE(clip->m_Sound.IsNull());
    // Stops the kit's channel directly instead of going through the layer. The layer learns of it
    // at once: the handle is already invalid on the next line, before any update.
    channel->GetKitChannel()->stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(clip->m_Sound.IsNull());
    world.Sounds().Update();
    EXPECT_EQ(world.Sounds().GetChannelCount(), 0u);
}

TEST(SoundLayer, AClipOfThePrimedFormatLoopsPastItsPrimingSamples)
{
    AudioWorld world;
    const std::string file = world.WriteTone("primed.wav", 1.25f);
    // 1.25 times 48000 is 60000 samples, so the first two rows loop from 0 to 59999, the last
    // sample being included.
    const uint32_t total = uint32_t(1.25f * float(kRate));
    const struct
    {
        int32_t format;
        uint32_t start, end;
    } rows[] = {
        { 0, 0, total - 1 },
        { 1, 0, total - 1 },
        { 7, 2112, uint32_t(1.0f * float(kRate)) + 2112 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.format);
        AudioClip* clip = world.MakeClip(file);
        clip->m_CompressionFormat = row.format;
        clip->CreateSoundFromResource();
        ASSERT_FALSE(clip->m_Sound.IsNull());
        SoundKit::Sound* sound = clip->m_Sound.GetInstance()->m_Sound;
        ASSERT_NE(sound, nullptr);
        uint32_t start = 0, end = 0;
        ASSERT_EQ(sound->getLoopPoints(&start, SoundKit::kTimeUnitPCM, &end, SoundKit::kTimeUnitPCM), SoundKit::kResultOk);
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
    }
}

TEST(SoundLayerDeathTest, OffTheMainThreadEndsTheProcess)
{
    // This style runs the test binary afresh for the child instead of continuing from a fork,
    // which matters because threads may already be running in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The world is built inside the statement so that it exists in the child process. The thread
    // is joined because destroying a joinable std::thread would end the process for another
    // reason. The pattern is a regular expression, hence the escaped star and parentheses.
    EXPECT_DEATH(
        {
            AudioWorld world;
            std::thread other([] { GetSoundManager(); });
            other.join();
        },
        "Function SoundManager \\*GetSoundManager\\(\\) may only be called from main thread!");
}
} // namespace
