// End to end: the player with the tone-probe module runs 120 paced frames of a
// scene whose probe script plays a clip its own reader fills (a 440 Hz sine at
// half scale) on OpenAL Soft's wave output. The WAV holds the tone: 440 Hz,
// and −9.03 dBFS over its steady part (a sine's RMS is 3.01 dB under its peak).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "tests/Runtime/Audio/probe/ToneProbe.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/Sound.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

// The description's audio objects are written with the audio classes.
[[gnu::used]] static ModuleClassRegistrar* const kToneProbeAudioClasses = &gAudioClasses;

namespace
{
namespace tone_probe_player
{
const char kDescription[] = R"(file globalgamemanagers
object 1 PlayerSettings
  m_ShowVororSplashScreen 0
object 2 InputManager
object 3 TagManager
object 4 AudioManager
object 6 ScriptRuntimeManager
  m_AssemblyNames VororEngine.dll
  m_AssemblyNames ToneProbe.dll
  m_Scripts @globalgamemanagers.assets:2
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
object 2 ScriptAsset
  m_Name ToneProbe
  m_ClassName ToneProbe
  m_AssemblyName ToneProbe.dll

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
  m_Component @7
object 5 Transform
object 6 AudioSource
  m_PlayOnAwake false
object 7 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2

file sharedassets0.assets
)";

TEST(ToneProbePlayer, WaveOutputHoldsTheScriptTone)
{
    testsupport::TempFolder folder("tone-probe-player");
    const std::string data = folder.path("Data");
    const std::string wave = folder.path("out.wav");
    const std::string config = folder.path("alsoft.conf");
    testsupport::writeText(config,
        "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " + wave + "\n");
    // The probe's script fields are read from its module, registered here as in the player.
    RegisterEngineApiModule();
    RegisterToneProbeModule();
    PlayerDataDescription parsed;
    std::string problem;
    ASSERT_TRUE(ParsePlayerDataDescription(kDescription, parsed, problem)) << problem;
    ASSERT_TRUE(WritePlayerData(parsed, data, problem)) << problem;

    setenv("ALSOFT_CONF", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    const testsupport::RunResult run =
        testsupport::runProgram(VR_TONE_PROBE_PLAYER, { "--data", data, "--headless", "--frames", "120" }, 240);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_NE(run.output.find("ToneProbe playing 10.000\n"), std::string::npos) << run.describe();
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.describe();

    testsupport::Wav wav;
    std::string error;
    ASSERT_TRUE(testsupport::readWav(wave, wav, error)) << error << "\n" << run.describe();
    ASSERT_EQ(wav.channels, 2);
    const size_t frames = wav.frames();
    std::vector<double> left = wav.channelSamples(0, 0, frames);
    for (double& sample : left)
        sample /= 32768.0;
    size_t first = 0;
    while (first < frames && std::fabs(left[first]) < 1e-3)
        ++first;
    size_t last = frames;
    while (last > first && std::fabs(left[last - 1]) < 1e-3)
        --last;
    const size_t margin = size_t(wav.rate / 8);
    ASSERT_GT(last, first + 2 * margin + size_t(wav.rate / 4)) << "too little sound: " << first << " … " << last << " of " << frames;
    const std::vector<double> steady(left.begin() + std::ptrdiff_t(first + margin), left.begin() + std::ptrdiff_t(last - margin));
    // The level is the median of 50 ms windows: a moment the busy machine let
    // the real-time output run dry does not count.
    std::vector<double> windows;
    const size_t window = size_t(wav.rate / 20);
    for (size_t at = 0; at + window <= steady.size(); at += window)
        windows.push_back(20.0 * std::log10(testsupport::rootMeanSquare(
                                   std::vector<double>(steady.begin() + std::ptrdiff_t(at), steady.begin() + std::ptrdiff_t(at + window)))));
    ASSERT_FALSE(windows.empty());
    std::sort(windows.begin(), windows.end());
    EXPECT_NEAR(windows[windows.size() / 2], -9.03, 0.5);
    double best = 0, peak = 0;
    for (double f = 300.0; f <= 600.0; f += 0.5)
        if (const double p = testsupport::powerAt(steady, f, wav.rate); p > best)
        {
            best = p;
            peak = f;
        }
    EXPECT_NEAR(peak, 440.0, 1.0);
}
} // namespace tone_probe_player
} // namespace
