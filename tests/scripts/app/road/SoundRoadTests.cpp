// The menus' sound as the audio output receives it (OpenAL Soft's wave
// writer, a file a run): the title's music, a popup's opening sound over it,
// and the options' sound switch, which stops both and stays off at the next
// start until it is turned on again, when the music comes back.
#include <algorithm>
#include <cstring>

#include "tests/scripts/app/road/RoadFixture.h"

namespace
{
namespace road_tests
{
// The last note of the opening sound (A6): no note of the music nor a strong
// overtone of one lies near it.
constexpr double kOpenedNote = 1760.0;
// 16-bit samples: the music's level by a second, silence by far less.
constexpr double kMusicRms = 1000, kSilentRms = 20;

class SoundRoad : public Road
{
protected:
    // The sound is mixed at the rate a person hears it: the frames keep that pace too.
    SoundRoad() { backToBack = false; }
    // The next run's output goes to its own file.
    std::string Record(const std::string& name)
    {
        const std::string wave = folder.path(name + ".wav"), conf = folder.path(name + ".conf");
        std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " << wave
                            << "\n";
        environment.Set("ALSOFT_CONF", conf);
        environment.Set("ALSOFT_DRIVERS", "wave");
        return wave;
    }

    // The emulator's check for an audio device (as the options open) opens a
    // second device on the same writer, which starts the file afresh: the
    // header is not whole after it, so the samples are read past it in the
    // format the configuration sets, and what came before the check reads as
    // silence.
    static testsupport::Wav Read(const std::string& path)
    {
        constexpr size_t kHeaderBytes = 68;
        const std::vector<uint8_t> bytes = testsupport::readFile(path);
        testsupport::Wav wav;
        wav.rate = 44100;
        wav.channels = 2;
        if (bytes.size() > kHeaderBytes)
        {
            wav.interleaved.resize((bytes.size() - kHeaderBytes) / 4 * 2);
            std::memcpy(wav.interleaved.data(), bytes.data() + kHeaderBytes, wav.interleaved.size() * 2);
        }
        return wav;
    }

    // Root mean square of each stretch of `seconds` of the first channel.
    static std::vector<double> Levels(const testsupport::Wav& wav, double seconds)
    {
        std::vector<double> levels;
        const size_t step = size_t(wav.rate * seconds);
        for (size_t at = 0; step > 0 && at + step <= wav.frames(); at += step)
            levels.push_back(testsupport::rootMeanSquare(wav.channelSamples(0, at, step)));
        return levels;
    }

    // The largest share of a 50 ms stretch's power that lies at `frequency`.
    static double PeakShareAt(const testsupport::Wav& wav, double frequency)
    {
        const size_t step = size_t(wav.rate / 20);
        double best = 0;
        for (size_t at = 0; step > 0 && at + step <= wav.frames(); at += step / 2)
        {
            const std::vector<double> samples = wav.channelSamples(0, at, step);
            const double rms = testsupport::rootMeanSquare(samples);
            if (rms < kSilentRms) continue;
            best = std::max(best, testsupport::powerAt(samples, frequency, wav.rate) / (rms * rms * double(step) * double(step)));
        }
        return best;
    }

    void OpenOptions(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Sync(player, 90));
        const int opened = Count(player.output(), "RoadProbe popup opened Options");
        ASSERT_NO_FATAL_FAILURE(Press(player, "OptionsButton"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Options", opened + 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Sync(player, 30));
    }
};

TEST_F(SoundRoad, HeadlessTheTitlesMusicAndSoundsPlayUntilTheSwitchTurnsThemOffForGood)
{
    const std::string data = WriteData();
    device = Device::Keys;

    // A first start: the music, the options' opening sound over it, then the switch off.
    const std::string first = Record("first");
    auto player = Restart(data);
    ASSERT_NO_FATAL_FAILURE(OpenOptions(*player));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Sound"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 120));
    EXPECT_EQ(Pref(*player, "SoundOn"), "0");
    Quit(*player);
    ExpectNoFault(player->output());
    const testsupport::Wav heard = Read(first);
    const std::vector<double> seconds = Levels(heard, 1.0);
    ASSERT_GE(seconds.size(), 3u) << player->output();
    EXPECT_GT(*std::max_element(seconds.begin(), seconds.end()), kMusicRms) << "the title's music";
    EXPECT_LT(seconds.back(), kSilentRms) << "the switch stops the music at once";
    EXPECT_GT(PeakShareAt(heard, kOpenedNote), 0.2) << "the popup's opening sound";

    // The next start keeps the switch off: no music, no sound as the options open.
    const std::string second = Record("second");
    auto again = Restart(data);
    ASSERT_NO_FATAL_FAILURE(OpenOptions(*again));
    ASSERT_NO_FATAL_FAILURE(Sync(*again, 30));
    // What the output has written so far (the writer keeps pace with the mix).
    const double offSeconds = double(std::filesystem::file_size(second)) / (44100.0 * 4) - 0.25;
    // Turned on again, the music comes back.
    ASSERT_NO_FATAL_FAILURE(Press(*again, "Sound"));
    ASSERT_NO_FATAL_FAILURE(Sync(*again, 150));
    Quit(*again);
    ExpectNoFault(again->output());
    const std::vector<double> halves = Levels(Read(second), 0.5);
    ASSERT_GT(double(halves.size()) / 2, offSeconds + 1) << again->output();
    for (size_t i = 0; double(i + 1) / 2 < offSeconds; ++i)
        EXPECT_LT(halves[i], kSilentRms) << "nothing plays with the switch off, at " << double(i) / 2 << " s";
    EXPECT_GT(halves.back(), kMusicRms) << "the switch turned on plays the music again";
}
} // namespace road_tests
} // namespace
