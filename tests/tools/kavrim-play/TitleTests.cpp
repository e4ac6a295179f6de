// The name a person knows a game by: its header's name on the title and in
// the app's texts, and, when another game beside it has the same header name
// (a library's default), its file's name with it; the saves stay the game's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"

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
} // namespace
