// The app's own data and preferences damaged past their own checks, as a
// person's disk or a hand edit leaves them: the game scene with a few bytes
// changed, and preferences that read whole but hold values no run of the app
// wrote. The player runs the README's quick play on them and ends as a
// program should: a game that plays, or one line and status 1, never a
// crash. Fixed seeds; VR_APP_DATA_DAMAGE_RUNS and VR_APP_PREFS_DAMAGE_RUNS
// set how many copies (the sanitizer runs take more).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Classes/Voror/PlayerPrefs.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
namespace fs = std::filesystem;

int Runs(const char* variable, int fallback)
{
    const char* set = std::getenv(variable);
    return set ? std::atoi(set) : fallback;
}

testsupport::RunResult QuickPlay(const std::string& data, const std::string& home)
{
    testsupport::ScopedEnvironment environment;
    environment.SetHome(home);
    environment.Unset("DISPLAY");
    environment.Unset("WAYLAND_DISPLAY");
    environment.Set("KAVRIM_ADS_OFF", "1");
    return testsupport::runProgram(VR_VOROR_PLAYER,
                                   {"--data", data, "--headless", "--frames", "1200", "--frame-time", "0.0166667", "--input",
                                    testsupport::sourcePath("scripts/app/data/quickplay.input")},
                                   300);
}

// A run that ended as a program should: played (0), or refused in one line (1).
void ExpectAnEnd(const testsupport::RunResult& run, const std::string& what)
{
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << what << "\n" << run.describe();
    for (const char* fault : {"runtime error:", "AddressSanitizer", "Segmentation", "Assertion"})
        EXPECT_EQ(run.output.find(fault), std::string::npos) << what << "\n" << run.describe();
}

std::string FileNamed(const std::string& folder, const std::string& name)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == name && entry.is_regular_file()) return entry.path().string();
    return {};
}

TEST(DamagedAppData, AGameSceneWithChangedBytesPlaysOrIsRefusedInOneLine)
{
    testsupport::TempFolder folder("damaged-app-scene");
    const std::vector<uint8_t> scene = testsupport::readFile(std::string(VR_APP_DATA) + "/level3");
    ASSERT_GT(scene.size(), 4096u);
    std::mt19937 rng(0x1E3E13u);
    const int runs = Runs("VR_APP_DATA_DAMAGE_RUNS", 3);
    for (int i = 0; i < runs; ++i)
    {
        const std::string data = folder.path("data-" + std::to_string(i));
        fs::copy(VR_APP_DATA, data, fs::copy_options::recursive);
        std::vector<uint8_t> damaged = scene;
        std::string what = "level3 with bytes changed at";
        for (int n = 0; n < 4; ++n)
        {
            const size_t at = rng() % damaged.size();
            damaged[at] = uint8_t(rng());
            what += " " + std::to_string(at);
        }
        testsupport::writeFile(data + "/level3", damaged);
        ExpectAnEnd(QuickPlay(data, folder.path("home-" + std::to_string(i))), what);
        fs::remove_all(data);
    }
}

TEST(DamagedAppData, PreferencesWithValuesNoRunWroteStartAndPlay)
{
    testsupport::TempFolder folder("damaged-app-prefs");
    const std::string home = folder.path("home");
    const testsupport::RunResult first = QuickPlay(VR_APP_DATA, home);
    ASSERT_EQ(first.exitCode, 0) << first.describe();
    const std::string path = FileNamed(home, "playerprefs");
    ASSERT_FALSE(path.empty()) << "the app kept no preferences";
    const std::vector<uint8_t> written = testsupport::readFile(path);
    PlayerPrefsEntries kept;
    std::string error;
    ASSERT_TRUE(ParsePlayerPrefs(written.data(), written.size(), kept, &error)) << error;
    ASSERT_FALSE(kept.empty());

    const int64_t integers[] = {INT32_MAX, INT32_MIN, -1, 0, INT64_MAX, 7};
    const std::string texts[] = {"", "zz", std::string(5000, 'x'), "\xff\xfe", "-1", "pt"};
    std::mt19937 rng(0x9E7F5u);
    const int runs = Runs("VR_APP_PREFS_DAMAGE_RUNS", 3);
    for (int i = 0; i < runs; ++i)
    {
        PlayerPrefsEntries damaged = kept;
        std::string what = "changed:";
        for (auto& [key, entry] : damaged)
        {
            if (rng() % 2) continue;
            what += " " + key;
            // A value of its own kind, or of another: an integer where a text was, and back.
            if (rng() % 4 == 0 ? !entry.IsText() : entry.IsText())
            {
                entry = PlayerPrefsEntry{};
                entry.typeCode = '@';
                entry.text = texts[rng() % std::size(texts)];
            }
            else
            {
                entry = PlayerPrefsEntry{};
                entry.typeCode = 'q';
                entry.integer = integers[rng() % std::size(integers)];
            }
        }
        const std::string bytes = SerializePlayerPrefs(damaged);
        testsupport::writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ExpectAnEnd(QuickPlay(VR_APP_DATA, home), what);
    }
}
} // namespace
