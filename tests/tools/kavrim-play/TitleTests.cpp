// The name a person knows a game by: its header's name on the title and in
// the app's texts, and, when another game beside it has the same header name
// (a library's default), its file's name with it; the saves stay the game's own.
// The name a raw image runs under is sarnix-run's: its header's, else its
// file's, so that the app and sarnix-run link with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/tools/kavrim-play/GameRuns.h"

namespace
{
// The data's files that hold the text, by name.
std::vector<std::string> FilesHolding(const std::string& data, const std::string& text)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(data))
    {
        if (!entry.is_regular_file()) continue;
        const std::vector<uint8_t> bytes = testsupport::readFile(entry.path().string());
        if (std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end()) found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(KavrimPlayTitles, TwoGamesOfOneHeaderNameShowTheirFilesNamesWithIt)
{
    testsupport::TempFolder folder("kavrim-play-titles");
    const std::string games = folder.path("games");
    std::vector<uint8_t> rom = testsupport::readFile(std::string(VR_BINARY_DIR) + "/cartridges/demo/demo.bin");
    ASSERT_FALSE(rom.empty());
    const std::string alpha = folder.path("alpha.bin"), beta = folder.path("beta.bin");
    testsupport::writeFile(alpha, rom);
    rom.back() ^= 0x5A; // another game of the same header name
    testsupport::writeFile(beta, rom);
    auto prepare = [&](const std::string& game) {
        const testsupport::RunResult run = testsupport::runProgram(VR_KAVRIM_PLAY, {game, "--app", VR_KAVRIM_TEST_APP, "--games", games, "--prepare"});
        EXPECT_EQ(run.exitCode, 0) << run.describe();
        const std::string out = run.output.substr(0, run.output.size() - 1);
        return out.substr(out.rfind('\n') + 1);
    };

    // Alone, the header's name is the game's.
    const std::string alphaData = prepare(alpha);
    EXPECT_FALSE(FilesHolding(alphaData, "SARNIX DEMO").empty());
    EXPECT_TRUE(FilesHolding(alphaData, "SARNIX DEMO (alpha)").empty());

    // A namesake beside it: each shows its file's name, the first from its next start on.
    const std::string betaData = prepare(beta);
    EXPECT_NE(betaData, alphaData);
    const std::vector<std::string> titled = FilesHolding(betaData, "SARNIX DEMO (beta)");
    EXPECT_FALSE(titled.empty()) << "the title and the app's name for itself";
    EXPECT_EQ(prepare(alpha), alphaData) << "the same folder: its saves stay its own";
    EXPECT_EQ(FilesHolding(alphaData, "SARNIX DEMO (alpha)"), titled);
    // The identity the saves are kept under is the name and the hash as before.
    const std::string folderName = std::filesystem::path(alphaData).parent_path().filename().string();
    const std::string product = "SARNIX DEMO " + folderName.substr(folderName.rfind('-') + 1);
    EXPECT_EQ(FilesHolding(alphaData, product), std::vector<std::string>{"globalgamemanagers"});
}

// The app names the game in its log as it runs it: a header's name whatever
// the file is called, else the file's name cut to the 47 bytes a blob header
// holds, the name sarnix-run gives the same file.
TEST(KavrimPlayTitles, ARawImageRunsUnderItsHeadersNameElseItsFilesAsInSarnixRun)
{
    gameruns::Person person("kavrim-play-raw-names");
    const std::vector<uint8_t> demo = testsupport::readFile(gameruns::DemoRom());
    ASSERT_GT(demo.size(), 0x180u);
    std::vector<uint8_t> blank = demo;
    std::fill(blank.begin() + 0x120, blank.begin() + 0x180, uint8_t(' ')); // both of the header's names
    const std::string longStem(60, 'L');
    struct Case
    {
        const std::vector<uint8_t>& rom;
        std::string file, name;
    };
    const Case cases[] = {
        {demo, "renamed.bin", "SARNIX DEMO"},
        {blank, "Blank Header Game.bin", "Blank Header Game"},
        {blank, longStem + ".md", longStem.substr(0, 47)},
    };
    for (const Case& c : cases)
    {
        const std::string game = person.path(c.file);
        testsupport::writeFile(game, c.rom);
        const testsupport::RunResult run =
            person.Play(game, {"--headless", "--frames", "3000", "--frame-time", "0.0166667", "--no-pace"}, gameruns::QuickPlay("+1 quit\n"));
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        EXPECT_NE(run.output.find("game loaded: " + c.name + "\n"), std::string::npos) << c.file << "\n" << run.output;
    }
}
} // namespace
