// A scene that plays: player data written by mkplayerdata with a listener and
// a looping play-on-awake source of a 440 Hz mono tone at −6 dBFS, run by the
// player for 90 paced frames on OpenAL Soft's wave output. The WAV it writes
// is measured over its steady part: the tone's frequency and its level,
// −9.03 dBFS for the tone heard in full (a sine's RMS is 3.01 dB under its
// peak), 6.02 dB lower at half volume and 12.04 dB lower 4 units ahead of the
// listener under logarithmic roll-off. Routed into the Music group of a
// mixer (Master → Music) whose start snapshot "Quiet" holds Music at −12 dB,
// it is 12.04 dB lower than heard in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Sound.h"

namespace
{
struct Scene
{
    const char* name;
    const char* encoding;
    float volume;
    float distance;
    double expectedDb;
    double toleranceDb;
    bool mixer = false;
};

// A mixer (Master → Music, start snapshot "Quiet" with Music at −12 dB) in
// the shared assets; its Music group is object 3.
const char kMixerObjects[] = R"(object 2 AudioMixer
  m_Name Mix
  m_MasterGroup @5
  m_Snapshots @4
  m_StartSnapshot @4
  group Master none 1 0 0 0
  group Music Master 2 0 0 0
  snapshot Quiet 4 0 0 0
  value Quiet Music.volume -12
object 3 AudioMixerGroup
  m_Name Music
  m_AudioMixer @2
  m_GroupID 2 0 0 0
object 4 AudioMixerSnapshot
  m_Name Quiet
  m_AudioMixer @2
  m_SnapshotID 4 0 0 0
object 5 AudioMixerGroup
  m_Name Master
  m_AudioMixer @2
  m_GroupID 1 0 0 0
  m_Children @3
)";

std::string Description(const Scene& scene)
{
    std::string text = R"(file globalgamemanagers
object 1 PlayerSettings
  m_ShowVororSplashScreen 0
object 2 InputManager
object 3 TagManager
object 4 AudioManager
object 6 ScriptRuntimeManager
  m_AssemblyNames VororEngine.dll
object 7 GraphicsSettings
object 8 TimeManager
object 9 DelayedCallManager
object 11 BuildSettings
  scenes Assets/Scenes/Tone.voror
  m_Version 5.6.3p4
object 12 QualitySettings
object 20 RuntimeInitializeOnLoadManager

file globalgamemanagers.assets
object 1 PreloadData

file sharedassets0.assets
object 1 AudioClip
  m_Name Tone
)";
    text += std::string("  tone 440 0.5011872 2 48000 1 ") + scene.encoding + "\n";
    if (scene.mixer)
        text += kMixerObjects;
    text += R"(
file level0
object 1 GameObject
  m_Name Ear
  m_IsActive true
  m_Component @2
  m_Component @3
object 2 Transform
object 3 AudioListener
object 4 GameObject
  m_Name Speaker
  m_IsActive true
  m_Component @5
  m_Component @6
object 5 Transform
)";
    text += "  m_LocalPosition 0 0 " + std::to_string(scene.distance) + "\n";
    text += "object 6 AudioSource\n  m_audioClip @sharedassets0.assets:1\n  Loop true\n  m_PlayOnAwake true\n";
    text += "  m_Volume " + std::to_string(scene.volume) + "\n";
    if (scene.mixer)
        text += "  OutputAudioMixerGroup @sharedassets0.assets:3\n";
    if (scene.distance > 0)
        text += "  rolloffMode 0\n  MinDistance 1\n  panLevelCustomCurve.m_Curve[0] 0 1 0 0\n";
    return text;
}

// The interleaved 16-bit samples of the WAV's data chunk, as floats; the
// channel count in `channels`. Empty when the file is not a 16-bit WAV.
std::vector<float> ReadWav(const std::vector<uint8_t>& bytes, int& channels, int& rate)
{
    std::vector<float> out;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return out;
    int bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const uint8_t* body = bytes.data() + at + 8;
        const size_t left = bytes.size() - at - 8;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && left >= 16)
        {
            uint16_t c = 0, b = 0;
            uint32_t r = 0;
            std::memcpy(&c, body + 2, 2);
            std::memcpy(&r, body + 4, 4);
            std::memcpy(&b, body + 14, 2);
            channels = c;
            rate = int(r);
            bits = b;
        }
        else if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            // The writer may not have finished the size: the rest of the file is the data.
            const size_t length = (size == 0 || size > left) ? left : size;
            if (bits != 16 || channels <= 0)
                return out;
            for (size_t i = 0; i + 2 <= length; i += 2)
            {
                int16_t s = 0;
                std::memcpy(&s, body + i, 2);
                out.push_back(float(s) / 32768.0f);
            }
            return out;
        }
        at += 8 + size + (size & 1u);
    }
    return out;
}

class AudioScenePlay : public ::testing::TestWithParam<Scene>
{
};

TEST_P(AudioScenePlay, WaveOutputHoldsTheTone)
{
    const Scene& scene = GetParam();
    testsupport::TempFolder folder(std::string("audio-scene-") + scene.name);
    const std::string description = folder.path("scene.txt");
    const std::string data = folder.path("Data");
    const std::string wave = folder.path("out.wav");
    const std::string config = folder.path("alsoft.conf");
    testsupport::writeText(description, Description(scene));
    testsupport::writeText(config,
        "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " + wave + "\n");
    const testsupport::RunResult made = testsupport::runProgram(VR_MKPLAYERDATA, { description, data }, 120);
    ASSERT_EQ(made.exitCode, 0) << made.describe();

    testsupport::ScopedEnvironment environment("ALSOFT_CONF", config);
    environment.Set("ALSOFT_DRIVERS", "wave");
    const testsupport::RunResult run =
        testsupport::runProgram(VR_VOROR_PLAYER, { "--data", data, "--headless", "--frames", "90" }, 240);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.output.find("Error executing"), std::string::npos) << run.describe();

    int channels = 0, rate = 0;
    const std::vector<float> samples = ReadWav(testsupport::readFile(wave), channels, rate);
    ASSERT_EQ(channels, 2) << run.describe();
    ASSERT_GT(rate, 0);
    // The first left sample of real sound on, less a quarter second at each end.
    const size_t frames = samples.size() / 2;
    size_t first = 0;
    while (first < frames && std::fabs(samples[first * 2]) < 1e-3f)
        ++first;
    size_t last = frames;
    while (last > first && std::fabs(samples[(last - 1) * 2]) < 1e-3f)
        --last;
    const size_t margin = size_t(rate / 4);
    ASSERT_GT(last, first + 2 * margin + size_t(rate / 4)) << "too little sound: " << first << " … " << last << " of " << frames;
    // The level of the steady part is the median of its 50 ms windows: a moment
    // the busy machine let the real-time output run dry does not count.
    std::vector<double> left, windows;
    const size_t window = size_t(rate / 20);
    double sum = 0;
    for (size_t i = first + margin; i < last - margin; ++i)
    {
        const double l = samples[i * 2], r = samples[i * 2 + 1];
        EXPECT_NEAR(l, r, 2.0 / 32768.0) << "a centred mono source: both sides alike";
        if (::testing::Test::HasFailure())
            return;
        left.push_back(l);
        sum += l * l;
        if (left.size() % window == 0)
        {
            windows.push_back(10.0 * std::log10(sum / double(window)));
            sum = 0;
        }
    }
    ASSERT_FALSE(windows.empty());
    std::sort(windows.begin(), windows.end());
    EXPECT_NEAR(windows[windows.size() / 2], scene.expectedDb, scene.toleranceDb);
    double best = 0, peak = 0;
    for (double f = 300.0; f <= 600.0; f += 0.5)
        if (const double p = testsupport::powerAt(left, f, rate); p > best)
        {
            best = p;
            peak = f;
        }
    EXPECT_NEAR(peak, 440.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, AudioScenePlay,
    ::testing::Values(Scene{ "wav", "wav", 1.0f, 0.0f, -9.03, 0.3 }, Scene{ "ogg", "ogg", 1.0f, 0.0f, -9.03, 1.0 },
        Scene{ "half", "wav", 0.5f, 0.0f, -9.03 - 6.02, 0.3 }, Scene{ "ahead", "wav", 1.0f, 4.0f, -9.03 - 12.04, 0.3 },
        Scene{ "mixer", "wav", 1.0f, 0.0f, -9.03 - 12.04, 0.3, true }),
    [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });
} // namespace
