// The kit's real outputs against OpenAL Soft's own backends, chosen by the
// test's environment: the null backend runs the mixer thread on a device, a
// driver that does not exist leaves the kit on nosound with its clock running,
// and the wave backend writes what the kit played to a file, which must match
// the manual output's render of the same sound.
#include "tests/support/SoundKitTestSupport.h"

#include "shims/SoundKit/SoundKitHooks.h"
#include "tests/support/Sound.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace SoundKit;
using namespace soundkittest;

namespace
{
// Polls `done` (running the kit's update) until it holds or a generous deadline passes.
template<class Done>
bool Within(System* system, double seconds, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        system->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

uint64_t ClockOf(System* system)
{
    uint32_t high = 0, low = 0;
    system->getDSPClock(&high, &low);
    return (uint64_t(high) << 32) | low;
}

int s_DeviceChanges = 0;
Result CountDeviceChanges(System*, SystemCallbackType type, void*, void*)
{
    if (type == kSystemCallbackDeviceListChanged)
        ++s_DeviceChanges;
    return kResultOk;
}

bool s_Ended = false;
Result NoteEnd(Channel*, ChannelCallbackType type, void*, void*)
{
    if (type == kChannelCallbackEnd)
        s_Ended = true;
    return kResultOk;
}

Sound* SoundFromMemory(System* system, const std::vector<uint8_t>& bytes)
{
    CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    info.length = uint32_t(bytes.size());
    Sound* sound = nullptr;
    EXPECT_EQ(kResultOk, system->createSound(reinterpret_cast<const char*>(bytes.data()), kModeOpenMemory, &info, &sound));
    return sound;
}

TEST(SoundKitNullDriver, MixerThreadRunsOnTheDevice)
{
    System* system = nullptr;
    ASSERT_EQ(kResultOk, System_Create(&system));
    int32_t drivers = 0;
    ASSERT_EQ(kResultOk, system->getNumDrivers(&drivers));
    ASSERT_GE(drivers, 1);
    char name[64] = {};
    Guid guid{}, again{};
    ASSERT_EQ(kResultOk, system->getDriverInfo(0, name, sizeof(name), &guid));
    ASSERT_EQ(kResultOk, system->getDriverInfo(0, nullptr, 0, &again));
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_EQ(0, std::memcmp(&guid, &again, sizeof(guid)));
    EXPECT_NE(0u, guid.data[0] | guid.data[1] | guid.data[2] | guid.data[3]);
    uint32_t caps = 0;
    SpeakerMode mode = kSpeakerModeRaw;
    ASSERT_EQ(kResultOk, system->getDriverCaps(0, &caps, nullptr, &mode));
    EXPECT_EQ(kSpeakerModeStereo, mode);
    ASSERT_EQ(kResultOk, system->setCallback(&CountDeviceChanges));
    ASSERT_EQ(kResultOk, system->init(32, 0, nullptr));
    OutputType output = kOutputNoSound;
    ASSERT_EQ(kResultOk, system->getOutput(&output));
    EXPECT_EQ(kOutputOpenAL, output);

    s_Ended = false;
    Sound* sound = SoundFromMemory(system, MakeWav(Sine(440.0f, 48000, 4800, 0.2f), 1, 48000, true));
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, system->playSound(kChannelFree, sound, false, &channel));
    ASSERT_EQ(kResultOk, channel->setCallback(&NoteEnd));
    // The device takes blocks, so the clock runs and the sound comes to its end.
    EXPECT_TRUE(Within(system, 30.0, [] { return s_Ended; }));
    EXPECT_GE(ClockOf(system), 4800u);

    s_DeviceChanges = 0;
    RaiseDeviceListChanged(system);
    ASSERT_EQ(kResultOk, system->update());
    EXPECT_EQ(1, s_DeviceChanges);
    // Choosing the device again reopens the output; the clock keeps counting.
    const uint64_t before = ClockOf(system);
    ASSERT_EQ(kResultOk, system->setDriver(0));
    EXPECT_TRUE(Within(system, 30.0, [&] { return ClockOf(system) > before + 4096; }));
    EXPECT_EQ(kResultInvalidParam, system->setDriver(drivers));
    ASSERT_EQ(kResultOk, system->release());
}

TEST(SoundKitNoDriver, FallsBackToNoSoundWithTheClockRunning)
{
    System* system = nullptr;
    ASSERT_EQ(kResultOk, System_Create(&system));
    int32_t drivers = -1;
    ASSERT_EQ(kResultOk, system->getNumDrivers(&drivers));
    EXPECT_EQ(0, drivers);
    ASSERT_EQ(kResultOk, system->init(32, 0, nullptr));
    OutputType output = kOutputOpenAL;
    ASSERT_EQ(kResultOk, system->getOutput(&output));
    EXPECT_EQ(kOutputNoSound, output);
    EXPECT_TRUE(Within(system, 30.0, [&] { return ClockOf(system) >= 3 * 1024; }));
    // Still no device to move to.
    ASSERT_EQ(kResultOk, system->getNumDrivers(&drivers));
    EXPECT_EQ(0, drivers);
    EXPECT_EQ(kResultOk, system->setDriver(0));
    ASSERT_EQ(kResultOk, system->getOutput(&output));
    EXPECT_EQ(kOutputNoSound, output);
    ASSERT_EQ(kResultOk, system->close());
    // Asking for OpenAL itself fails without a device.
    ASSERT_EQ(kResultOk, system->setOutput(kOutputOpenAL));
    EXPECT_EQ(kResultOutputInit, system->init(32, 0, nullptr));
    ASSERT_EQ(kResultOk, system->setOutput(kOutputNoSound));
    ASSERT_EQ(kResultOk, system->init(32, 0, nullptr));
    ASSERT_EQ(kResultOk, system->getNumDrivers(&drivers));
    EXPECT_EQ(1, drivers);
    ASSERT_EQ(kResultOk, system->release());
}

// A sweep from 200 Hz to 4 kHz: it lines up with itself at one lag only.
std::vector<float> Sweep(size_t frames)
{
    std::vector<float> samples(frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double frequency = 200.0 + 3800.0 * double(i) / double(frames);
        phase += 2.0 * M_PI * frequency / 48000.0;
        samples[i] = float(0.4 * std::sin(phase));
    }
    return samples;
}

// The sweep as the manual output renders it, left channel.
std::vector<float> ManualSweep(const std::vector<uint8_t>& wav, size_t frames)
{
    ManualKit kit;
    Channel* channel = nullptr;
    EXPECT_EQ(kResultOk, kit.system->playSound(kChannelFree, kit.SoundFromMemory(wav), false, &channel));
    const std::vector<float> out = kit.Mix(48);
    std::vector<float> manual;
    for (size_t i = 0; i < frames; ++i)
        manual.push_back(out[2 * i]);
    return manual;
}

// How well the wave file's left channel matches `manual` (1 is a perfect
// match), at the lag where they line up best.
::testing::AssertionResult WaveFileMatches(const char* file, const std::vector<float>& manual)
{
    testsupport::Wav wave;
    std::string error;
    if (!testsupport::readWav(file, wave, error))
        return ::testing::AssertionFailure() << error;
    // The device writes on its own clock: on a busy machine the kit can fall
    // behind, and the device writes silence until it catches up. Runs of
    // silence are dropped (the sweep itself never holds one).
    const std::vector<double> all = wave.channelSamples(0, 0, wave.frames());
    std::vector<double> written;
    for (size_t i = 0; i < all.size();)
    {
        size_t run = 0;
        while (i + run < all.size() && all[i + run] == 0.0)
            ++run;
        if (run < 4)
            written.insert(written.end(), all.begin() + ptrdiff_t(i), all.begin() + ptrdiff_t(i + std::max<size_t>(run, 1)));
        i += std::max<size_t>(run, 1);
    }
    if (written.size() < manual.size())
        return ::testing::AssertionFailure() << "only " << written.size() << " frames of sound written";
    // Find the lag at which the two line up best.
    size_t lag = 0;
    double best = -1.0;
    for (size_t candidate = 0; candidate + manual.size() <= written.size() && candidate < 48000; ++candidate)
    {
        double sum = 0.0;
        for (size_t i = 0; i < 4096; i += 4)
            sum += written[candidate + i] * manual[i];
        if (sum > best)
        {
            best = sum;
            lag = candidate;
        }
    }
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < manual.size(); ++i)
    {
        ab += written[lag + i] * manual[i];
        aa += written[lag + i] * written[lag + i];
        bb += double(manual[i]) * manual[i];
    }
    const double match = ab / std::sqrt(aa * bb);
    if (match < 0.99)
        return ::testing::AssertionFailure() << "match " << match << " at lag " << lag;
    return ::testing::AssertionSuccess();
}

System* WaveSystem()
{
    System* system = nullptr;
    EXPECT_EQ(kResultOk, System_Create(&system));
    EXPECT_EQ(kResultOk, system->setSoftwareFormat(48000, kSoundFormatPCMFloat, 0, 8, kResamplerLinear));
    EXPECT_EQ(kResultOk, system->init(32, 0, nullptr));
    return system;
}

// Once the device has taken more blocks than it queues, the sound's blocks were written.
void AwaitSoundWritten(System* system)
{
    ASSERT_TRUE(Within(system, 60.0, [] { return s_Ended; }));
    const uint64_t end = ClockOf(system);
    ASSERT_TRUE(Within(system, 60.0, [&] { return ClockOf(system) > end + 6 * 1024; }));
}

TEST(SoundKitWaveDriver, WrittenFileMatchesTheManualRender)
{
    const char* file = std::getenv("VR_SOUNDKIT_WAVE_FILE");
    ASSERT_NE(nullptr, file);
    const std::vector<float> sweep = Sweep(48000);
    const std::vector<uint8_t> wav = MakeWav(sweep, 1, 48000, true);
    const std::vector<float> manual = ManualSweep(wav, sweep.size());
    {
        System* system = WaveSystem();
        s_Ended = false;
        Channel* channel = nullptr;
        ASSERT_EQ(kResultOk, system->playSound(kChannelFree, SoundFromMemory(system, wav), false, &channel));
        ASSERT_EQ(kResultOk, channel->setCallback(&NoteEnd));
        AwaitSoundWritten(system);
        ASSERT_EQ(kResultOk, system->release());
    }
    EXPECT_TRUE(WaveFileMatches(file, manual));
}

// Holds the system lock inside a kit call made on another thread, so the
// mixer stops between taking a free buffer and writing it, until released.
struct MixerStall
{
    static void Log(void* user, const char* call)
    {
        auto* self = static_cast<MixerStall*>(user);
        if (std::strcmp(call, "System::getDSPBufferSize()") != 0)
            return;
        std::unique_lock<std::mutex> lock(self->mutex);
        self->holding = true;
        self->changed.notify_all();
        self->changed.wait(lock, [self] { return self->released; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
};

// The device runs its queue dry while the mixer is held; when the mixer comes
// back, what had been queued before the stall must not play a second time.
TEST(SoundKitWaveDriver, AMixerStallDoesNotReplayHeardBlocks)
{
    const char* file = std::getenv("VR_SOUNDKIT_WAVE_FILE");
    ASSERT_NE(nullptr, file);
    const std::vector<float> sweep = Sweep(48000);
    const std::vector<uint8_t> wav = MakeWav(sweep, 1, 48000, true);
    const std::vector<float> manual = ManualSweep(wav, sweep.size());
    {
        System* system = WaveSystem();
        uint32_t blockLength = 0;
        int32_t blocks = 0;
        ASSERT_EQ(kResultOk, system->getDSPBufferSize(&blockLength, &blocks));
        s_Ended = false;
        Channel* channel = nullptr;
        ASSERT_EQ(kResultOk, system->playSound(kChannelFree, SoundFromMemory(system, wav), false, &channel));
        ASSERT_EQ(kResultOk, channel->setCallback(&NoteEnd));
        ASSERT_TRUE(Within(system, 60.0, [&] { return ClockOf(system) > 12000; }));

        MixerStall stall;
        SetCallLog(system, &MixerStall::Log, &stall);
        std::thread holder([&] {
            uint32_t length = 0;
            int32_t count = 0;
            system->getDSPBufferSize(&length, &count);
        });
        {
            std::unique_lock<std::mutex> lock(stall.mutex);
            ASSERT_TRUE(stall.changed.wait_for(lock, std::chrono::seconds(60), [&] { return stall.holding; }));
        }
        // The device keeps writing (silence once its queue is dry): wait until
        // it has written well past everything that was queued (stereo int16).
        const uintmax_t start = std::filesystem::file_size(file);
        const uintmax_t dry = uintmax_t(blocks + 4) * blockLength * 4;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool ranDry = false;
        while (!(ranDry = std::filesystem::file_size(file) > start + dry) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::lock_guard<std::mutex> lock(stall.mutex);
            stall.released = true;
            stall.changed.notify_all();
        }
        holder.join();
        SetCallLog(system, nullptr, nullptr);
        ASSERT_TRUE(ranDry);
        AwaitSoundWritten(system);
        ASSERT_EQ(kResultOk, system->release());
    }
    EXPECT_TRUE(WaveFileMatches(file, manual));
}
} // namespace
