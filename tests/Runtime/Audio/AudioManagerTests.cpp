// The audio manager: its settings and their clamps, the kit's start-up as the
// call log shows it, rebuilds, the configuration notification, device choice,
// pause time and scheduled starts on the manual output's DSP clock.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cmath>
#include <limits>

using namespace audiotest;

namespace
{
// A source that only has a channel to schedule.
struct ScheduledSource : AudioManagedSource
{
    SoundChannel channel;
    int pauseUpdates = 0;
    // Hands the manager the address of a member, so a source must stay alive while it is
    // registered. The tests call RemoveAudioSource before theirs go out of scope.
    SoundChannel* GetMainChannel() override { return &channel; }
    // Only counts, so a test can see how often the manager asked for the pause state.
    void UpdatePauseState() override { ++pauseUpdates; }
};

// The kit returns the start tick as two 32-bit halves. The high one is widened before the shift,
// since shifting a 32-bit value by 32 is undefined. For example, hi 1 and lo 5 give 4294967301. A
// channel without a start reads as 0.
uint64_t StartTick(const SoundChannel& channel)
{
    uint32_t hi = 0, lo = 0;
    channel->getDelay(SoundKit::kDelayTypeDSPClockStart, &hi, &lo);
    return (uint64_t(hi) << 32) | lo;
}

// Works on a bare manager without an AudioWorld, so the clamps are tested without building a kit.
// CheckConsistency does the clamping, and several fields are tried on both sides of their range.
TEST(AudioManagerSettings, ClampsEveryField)
{
    StartObjectModel();
    AudioManager* m = static_cast<AudioManager*>(Object::Produce(TypeOf<AudioManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    m->Reset();
    // `set` puts one field out of range, `check` looks at that same field afterwards, and `what`
    // names the row when it fails.
    struct Case
    {
        const char* what;
        std::function<void(AudioManager&)> set;
        std::function<bool(const AudioManager&)> check;
    };
    const Case cases[] = {
        { "rate -5", [](AudioManager& a) { a.m_SampleRate = -5; }, [](const AudioManager& a) { return a.m_SampleRate == 0; } },
        { "real 300", [](AudioManager& a) { a.m_RealVoiceCount = 300; }, [](const AudioManager& a) { return a.m_RealVoiceCount == 255; } },
        { "real 0", [](AudioManager& a) { a.m_RealVoiceCount = 0; }, [](const AudioManager& a) { return a.m_RealVoiceCount == 1; } },
        { "speaker 0", [](AudioManager& a) { a.m_DefaultSpeakerMode = 0; }, [](const AudioManager& a) { return a.m_DefaultSpeakerMode == 1; } },
        { "speaker 9", [](AudioManager& a) { a.m_DefaultSpeakerMode = 9; }, [](const AudioManager& a) { return a.m_DefaultSpeakerMode == 7; } },
        { "virtual 5000", [](AudioManager& a) { a.m_VirtualVoiceCount = 5000; }, [](const AudioManager& a) { return a.m_VirtualVoiceCount == 4095; } },
        { "volume 1.5", [](AudioManager& a) { a.m_Volume = 1.5f; }, [](const AudioManager& a) { return a.m_Volume == 1.0f; } },
        { "volume -1", [](AudioManager& a) { a.m_Volume = -1.0f; }, [](const AudioManager& a) { return a.m_Volume == 0.0f; } },
        { "rolloff 12", [](AudioManager& a) { a.m_RolloffScale = 12.0f; }, [](const AudioManager& a) { return a.m_RolloffScale == 10.0f; } },
        { "buffer 9000", [](AudioManager& a) { a.m_DSPBufferSize = 9000; }, [](const AudioManager& a) { return a.m_DSPBufferSize == 8192; } },
        { "rate 200000", [](AudioManager& a) { a.m_SampleRate = 200000; }, [](const AudioManager& a) { return a.m_SampleRate == 96000; } },
    };
    for (const Case& c : cases)
    {
        // Back to defaults before each row, so a value left by one row cannot influence the next.
        m->Reset();
        c.set(*m);
        m->CheckConsistency();
        EXPECT_TRUE(c.check(*m)) << c.what;
    }
    Object::DestroySingle(m);
}

// The record in stored order, and its aligned size: 8 fields of 4 bytes, the
// string with its length, aligned, two bools, aligned.
TEST(AudioManagerSettings, RecordRoundTripsInEveryReader)
{
    StartObjectModel();
    // Every manager starts from Reset. A field that a reader skipped would therefore hold its
    // default instead of the value stored by `a`.
    auto make = [] {
        AudioManager* m = static_cast<AudioManager*>(Object::Produce(TypeOf<AudioManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m->Reset();
        return m;
    };
    AudioManager* a = make();
    a->m_Volume = 0.25f;
    a->m_DopplerFactor = 3.0f;
    a->m_DefaultSpeakerMode = 5;
    a->m_SampleRate = 22050;
    a->m_RealVoiceCount = 12;
    a->m_SpatializerPlugin = "Spat";
    a->m_DisableAudio = true;
    a->m_VirtualizeEffects = false;
    // Kind 1 is written with swapped byte order; the other two are written plainly and differ in
    // how ReadStoredObject reads them. The type tree is generated from the writing object.
    for (int kind = 0; kind < 3; ++kind)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree;
        GenerateObjectTypeTree(*a, tree, 0);
        ASSERT_TRUE(WriteObjectToBytes(*a, bytes, kind == 1 ? uint32_t(kSwapEndianess) : 0u, nullptr));
        // 32 bytes of scalars, 4 for the string's length, 4 for "Spat" and 4 for the two padded
        // bools make 44. The name fills its four bytes exactly, so another length would change the
        // sum.
        EXPECT_EQ(bytes.size(), size_t(8 * 4 + 4 + 4 + 4)) << kind;
        AudioManager* b = make();
        EXPECT_TRUE(ReadStoredObject(*b, bytes, kind, tree)) << kind;
        EXPECT_EQ(b->m_Volume, 0.25f) << kind;
        EXPECT_EQ(b->m_DopplerFactor, 3.0f) << kind;
        EXPECT_EQ(b->m_DefaultSpeakerMode, 5) << kind;
        EXPECT_EQ(b->m_SampleRate, 22050) << kind;
        EXPECT_EQ(b->m_RealVoiceCount, 12) << kind;
        EXPECT_STREQ(b->m_SpatializerPlugin.c_str(), "Spat") << kind;
        EXPECT_TRUE(b->m_DisableAudio) << kind;
        EXPECT_FALSE(b->m_VirtualizeEffects) << kind;
        Object::DestroySingle(b);
    }
    Object::DestroySingle(a);
}

TEST(AudioManagerStartUp, DisabledAudioMakesNoKitCallAtAll)
{
    // The log is shared by the whole process, so the system count is compared with its earlier
    // value rather than with zero.
    const size_t systemsBefore = CallLog::Get().Systems();
    AudioWorld world([](AudioManager& m) { m.m_DisableAudio = true; });
    EXPECT_EQ(CallLog::Get().Systems(), systemsBefore);
    EXPECT_EQ(world.manager->GetKitSystem(), nullptr);
    EXPECT_EQ(world.manager->GetSoundManager(), nullptr);
    EXPECT_FALSE(world.manager->InitKit());
    world.manager->Update();
    world.manager->FixedUpdate();
    world.manager->SetPlayerPause(true);
    EXPECT_EQ(world.manager->GetDSPClock(), 0u);
    EXPECT_EQ(world.manager->GetNumOutputDrivers(), 0);
    EXPECT_FALSE(world.manager->SetOutputDevice(nullptr));
    AudioClip* clip = world.MakeClip(world.WriteTone("t.wav", 0.1f));
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    // Loading reports success although nothing is loaded, and the state stays at none: with audio
    // disabled this is not treated as an error.
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateNone);
    // Stands last so that it covers the start-up and each call made above.
    EXPECT_TRUE(CallLog::Get().Take().empty());
}

// The kit calls are compared as full text, so a changed argument fails as surely as a missing
// call.
TEST(AudioManagerStartUp, BuildsTheGroupGraphAndTheMasterDSP)
{
    AudioWorld world;
    ASSERT_NE(world.Kit(), nullptr);
    const std::vector<std::string> calls = CallLog::Get().Take();
    for (const char* call : { "System::setStreamBufferSize(64000, 8)", "System::setSoftwareFormat(48000, 2, 0, 8, 1)",
             "System::setSoftwareChannels(32)", "System::init(512, 0)", "System::setDSPBufferSize(960, 4)" })
        EXPECT_TRUE(Contains(calls, call)) << call;
    // Both UseVolume groups hang below their IgnoreVolume counterparts, and the FX branch ends at
    // the master group.
    SoundKit::ChannelGroup* parent = nullptr;
    world.manager->GetChannelGroup_FX_UseVolume()->getParentGroup(&parent);
    EXPECT_EQ(parent, world.manager->GetChannelGroup_FX_IgnoreVolume());
    world.manager->GetChannelGroup_NoFX_UseVolume()->getParentGroup(&parent);
    EXPECT_EQ(parent, world.manager->GetChannelGroup_NoFX_IgnoreVolume());
    world.manager->GetChannelGroup_FX_IgnoreVolume()->getParentGroup(&parent);
    EXPECT_EQ(parent, world.manager->GetMasterChannelGroup());
    char name[32] = {};
    ASSERT_NE(world.manager->GetMasterDSP(), nullptr);
    world.manager->GetMasterDSP()->getInfo(name, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");
    // The master DSP counts what the kit mixes into the host record.
    const uint64_t before = GetAudioHostRecord().dspTick;
    // Measured as a difference, because the host record is global and may already have counted
    // ticks. Three blocks must add exactly three times kBlock.
    world.Mix(kBlock * 3);
    EXPECT_EQ(GetAudioHostRecord().dspTick - before, uint64_t(kBlock * 3));
    EXPECT_EQ(GetAudioHostRecord().sampleRate, uint32_t(kRate));
}

TEST(AudioManagerStartUp, SpeakerModeSevenIsKeptAndSixLowered)
{
    // The manual output's driver reports stereo.
    for (const auto& [requested, expected] : { std::pair{ 7, 7 }, std::pair{ 6, 2 }, std::pair{ 1, 1 } })
    {
        // The init-capture makes a copy under the same name, because before C++20 a lambda cannot
        // capture a structured binding directly.
        AudioWorld world([requested = requested](AudioManager& m) { m.m_DefaultSpeakerMode = requested; });
        const std::vector<std::string> calls = CallLog::Get().Take();
        EXPECT_TRUE(Contains(calls, "System::setSpeakerMode(" + std::to_string(expected) + ")")) << requested;
        // The configuration goes on reporting what was asked for. With 6 requested the kit is
        // given 2, yet the active speaker mode reads 6.
        EXPECT_EQ(world.manager->GetActiveConfiguration().speakerMode, requested);
    }
}

TEST(AudioManagerReconfigure, OnlyVirtualizeEffectsChangedKeepsTheKit)
{
    AudioWorld world;
    // Throws away the start-up calls. Otherwise the init recorded there would be mistaken for a
    // rebuild by the check below.
    CallLog::Get().Take();
    SoundKit::System* before = world.Kit();
    world.manager->m_VirtualizeEffects = !world.manager->m_VirtualizeEffects;
    // Awake is what applies the changed field. It compares equal enough to the running
    // configuration here that the kit system stays the same object.
    world.manager->Awake(kAwakeFromLoad);
    const std::vector<std::string> calls = CallLog::Get().Take();
    EXPECT_FALSE(Contains(calls, "System::close()"));
    EXPECT_FALSE(Contains(calls, "System::init(512, 0)"));
    EXPECT_EQ(world.Kit(), before);
    EXPECT_EQ(world.manager->GetActiveConfiguration().virtualizeEffects, world.manager->m_VirtualizeEffects);
}

// One entry per notification, so comparing the whole vector checks both the number of calls and
// the argument of each.
std::vector<bool> s_Notified;
void RecordNotification(bool deviceWasChanged)
{
    s_Notified.push_back(deviceWasChanged);
}

TEST(AudioManagerReconfigure, BufferSizeRebuildsAndNotifiesWithoutDeviceChange)
{
    AudioWorld world;
    s_Notified.clear();
    AudioManager::SetConfigurationChangedHook(&RecordNotification);
    CallLog::Get().Take();
    world.manager->m_DSPBufferSize = 480;
    world.manager->Awake(kAwakeFromLoad);
    const std::vector<std::string> calls = CallLog::Get().Take();
    const int close = IndexOf(calls, "System::close()");
    EXPECT_GE(close, 0);
    // The search starts at the close, which proves the order: the new buffer size is set on the
    // rebuilt kit. max keeps a missing close, a negative index, from turning into a huge size_t.
    EXPECT_GT(IndexOf(calls, "System::setDSPBufferSize(480, 4)", size_t(std::max(close, 0))), close);
    EXPECT_EQ(s_Notified, std::vector<bool>{ false });
    EXPECT_EQ(world.manager->GetActiveConfiguration().dspBufferSize, 480);
    ASSERT_NE(world.manager->GetSoundManager(), nullptr);
}

// Must be set before the hook below can fire, since the handler uses it without a check.
AudioManager* s_Reentered = nullptr;
int s_Entries = 0;
void ReconfigureFromHandler(bool)
{
    ++s_Entries;
    // Switches between 480 and 960 so that the nested Awake meets a changed buffer size and
    // notifies again. Setting the same value twice would give it nothing to rebuild for.
    s_Reentered->m_DSPBufferSize = s_Reentered->m_DSPBufferSize == 480 ? 960 : 480;
    s_Reentered->Awake(kAwakeFromLoad);
}

// The outer Awake applies 480 and enters the handler once. That sets 960 and wakes the manager
// again, giving the second entry, which sets 480. The third notification is cut off and logged
// instead, so the handler counts 2 and the message appears once.
TEST(AudioManagerReconfigure, ReenteringHandlerIsCutAtTheThirdEntry)
{
    AudioWorld world;
    ConsoleCapture console;
    s_Reentered = world.manager;
    s_Entries = 0;
    AudioManager::SetConfigurationChangedHook(&ReconfigureFromHandler);
    world.manager->m_DSPBufferSize = 480;
    world.manager->Awake(kAwakeFromLoad);
    EXPECT_EQ(s_Entries, 2);
    EXPECT_EQ(console.Count("It appears that OnAudioConfigurationChanged is being called recursively and therefore the "
                            "calls have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                            "AudioSettings.SetConfiguration in response to device changes."),
        1u);
}

TEST(AudioManagerDevices, AllZeroIdentifierSelectsDriverZero)
{
    AudioWorld world;
    CallLog::Get().Take();
    const SoundKit::Guid zero{};
    EXPECT_TRUE(world.manager->SetOutputDevice(&zero));
    EXPECT_TRUE(Contains(CallLog::Get().Take(), "System::setDriver(0)"));
    // Taking the log above emptied it, so this call has to produce a setDriver entry of its own.
    EXPECT_TRUE(world.manager->SetOutputDevice(nullptr));
    EXPECT_TRUE(Contains(CallLog::Get().Take(), "System::setDriver(0)"));
}

TEST(AudioManagerDevices, UnknownIdentifierIsRefusedAndTheDriverKept)
{
    AudioWorld world;
    const SoundKit::Guid unknown{ { 1, 2, 3, 4 } };
    EXPECT_FALSE(world.manager->SetOutputDevice(&unknown));
    // Starts at -1 so that a getDriver call that wrote nothing is not mistaken for driver 0.
    int32_t driver = -1;
    world.Kit()->getDriver(&driver);
    EXPECT_EQ(driver, 0);
}

// A changed device list raises the notification with deviceWasChanged set on
// the next update.
TEST(AudioManagerDevices, DeviceListChangeNotifiesWithDeviceChanged)
{
    AudioWorld world;
    s_Notified.clear();
    AudioManager::SetConfigurationChangedHook(&RecordNotification);
    SoundKit::RaiseDeviceListChanged(world.Kit());
    world.manager->Update();
    // The second update shows that the change is reported once and not repeated on later frames.
    world.manager->Update();
    EXPECT_EQ(s_Notified, std::vector<bool>{ true });
}

TEST(AudioManagerPause, PausedTimeDelaysAbsoluteStartsAndRelativeStartsCountFromTheUpdate)
{
    AudioWorld world;
    const std::string file = world.WriteTone("tone.wav", 0.5f);
    AudioClip* clip = world.MakeClip(file);
    // Moves the clock off zero before the pause, so the paused time and the clock are different
    // numbers and cannot be confused.
    world.Mix(kBlock * 10);
    world.manager->SetPlayerPause(true);
    EXPECT_TRUE(world.manager->IsPaused(false));
    // One second of frames mixed during the pause. The clock goes on counting, and that second is
    // what becomes the paused time, 48000 ticks.
    world.Mix(uint32_t(kRate));
    world.manager->SetPlayerPause(false);
    EXPECT_EQ(world.manager->GetPausedDSPTime(), uint64_t(kRate));

    ScheduledSource absolute, relative;
    absolute.channel = clip->CreateChannel(true, 0);
    relative.channel = clip->CreateChannel(true, 0);
    ASSERT_TRUE(absolute.channel.IsValid());
    ASSERT_TRUE(relative.channel.IsValid());
    world.manager->ScheduleSource(absolute, 2.0);
    // A negative time is a delay counted from the update that handles it, here half a second; a
    // positive one is a moment on the audio clock.
    world.manager->ScheduleSource(relative, -0.5);
    // Nothing is mixed between this read and the update, so both see the same clock value.
    const uint64_t clock = world.manager->GetDSPClock();
    world.manager->Update();
    // 2.0 seconds are 96000 ticks at 48000 Hz, and the 48000 paused ticks are added: 144000. The
    // relative start gets 0.5 * 48000 = 24000 ticks on top of the current clock and no share of
    // the paused time.
    EXPECT_EQ(StartTick(absolute.channel), 144000u);
    EXPECT_EQ(StartTick(relative.channel), clock + 24000u);
    EXPECT_TRUE(absolute.m_HasScheduledStart);
    // Once its start is set, the source has moved from the schedule list to the manager's
    // registry.
    EXPECT_TRUE(absolute.m_RegistryLink.IsInList());
    EXPECT_FALSE(absolute.m_ScheduleLink.IsInList());
    EXPECT_EQ(absolute.pauseUpdates, 1);
    // The sources are locals whose links sit in the manager's lists, so they are taken out before
    // they are destroyed.
    world.manager->RemoveAudioSource(absolute);
    world.manager->RemoveAudioSource(relative);
}

// Infinity and NaN have no tick at all, and 1e300 seconds is finite but far beyond a 64-bit count.
// Converting such a double to an integer would be undefined, so the start must be refused: the
// tick stays 0 and one message is logged.
TEST(AudioManagerPause, StartTimesOutsideTheClockAreRefused)
{
    AudioWorld world;
    AudioClip* clip = world.MakeClip(world.WriteTone("tone.wav", 0.2f));
    for (double time : { std::numeric_limits<double>::infinity(), std::nan(""), 1e300 })
    {
        ConsoleCapture console;
        ScheduledSource source;
        source.channel = clip->CreateChannel(true, 0);
        world.manager->ScheduleSource(source, time);
        world.manager->Update();
        EXPECT_EQ(StartTick(source.channel), 0u) << time;
        EXPECT_FALSE(source.m_HasScheduledStart) << time;
        EXPECT_EQ(console.Count("lies outside the audio clock's range"), 1u) << time;
        world.manager->RemoveAudioSource(source);
    }
}

// The kit's file callbacks open files of the data folder only.
TEST(AudioManagerFiles, NamesOutsideTheDataFolderAreRefused)
{
    AudioWorld world;
    testsupport::TempFolder outside("audio-outside");
    // The outside file is a copy of a valid tone, so a refusal must come from its location and not
    // from missing or broken data.
    testsupport::writeFile(outside.path("far.wav"), testsupport::readFile(world.m_Folder.path(world.WriteTone("near.wav", 0.1f))));
    SoundKit::Sound* sound = nullptr;
    // The same kind of file opens from within the data folder, which rules out a callback that
    // refuses everything.
    EXPECT_EQ(SoundKit::kResultOk, world.Kit()->createSound("near.wav", SoundKit::kModeCreateSample, nullptr, &sound));
    if (sound)
        sound->release();
    // Two ways out of the folder are tried: an absolute path, and a relative one that climbs with
    // ".." into the neighbouring folder. The second relies on both temporary folders having the
    // same parent.
    for (const std::string& name : { outside.path("far.wav"), std::string("../") + outside.root().filename().string() + "/far.wav" })
    {
        ConsoleCapture console;
        sound = nullptr;
        EXPECT_EQ(SoundKit::kResultFileNotFound, world.Kit()->createSound(name.c_str(), SoundKit::kModeCreateSample, nullptr, &sound))
            << name;
        EXPECT_EQ(console.Count("lies outside the data folder"), 1u) << name;
    }
}
} // namespace
