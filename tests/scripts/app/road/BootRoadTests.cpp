// The boot scene: the intro plays in the window, then the title; a press by
// each device skips it; a clip that cannot be played still leads to the
// title, with one error in the log.
#include "tests/scripts/app/road/RoadFixture.h"
#include "tests/support/HostileFiles.h"

namespace
{
namespace road_tests
{
// The intro's length in frames at the tests' 60 frames a second: the clip
// cannot end sooner after its first picture.
constexpr int kIntroFrames = 120;

// A picture of the intro in a window of 4:3: the movie's 16:9 picture fitted
// into it leaves black bands above and below, an eighth of the window's
// height each; between them the movie's night blue, with the app's name in
// gold across its middle (more than 10,000 pixels of the 640 x 480 window).
void ExpectTheIntrosPicture(const std::string& png, int width, int height)
{
    testsupport::Picture shown;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(png, shown, error)) << error;
    ASSERT_EQ(shown.width, unsigned(width));
    ASSERT_EQ(shown.height, unsigned(height));
    const int band = height / 8, nameRows = height * 3 / 16;
    int dark = 0, inBands = 0, gold = 0, goldOutside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &shown.rgb[size_t(y * width + x) * 3];
            const bool black = p[0] + p[1] + p[2] < 24, golden = p[0] > 40 && p[0] > p[2] + 30;
            if (y < band - 1 || y > height - band)
                inBands += !black;
            else if (y > band && y < height - band - 1)
            {
                dark += black;
                // The name and its line lie within the middle 70 % of the movie.
                const bool middle = x > width * 3 / 20 && x < width * 17 / 20 && y > height / 2 - nameRows && y < height / 2 + nameRows;
                (middle ? gold : goldOutside) += golden;
            }
        }
    EXPECT_EQ(inBands, 0) << "pixels lit in the bands above and below the movie";
    EXPECT_LT(dark, width * 4) << "black pixels where the movie's blue shows";
    EXPECT_GT(gold, int(10000LL * width * height / (kWidth * kHeight))) << "the name's gold pixels";
    EXPECT_EQ(goldOutside, 0) << "gold outside the name";
}

// Left alone, the intro plays to its end and the title follows; Return,
// Space, Escape, a click on the picture or the controller's south or east
// button skips to the title at once, before the clip could have ended.
TEST_F(Road, HeadlessTheIntroPlaysToTheTitleAndEachDeviceSkipsIt)
{
    // The movie's pictures come at the clock's pace: frames run back to back
    // would reach the one judged before the movie had drawn into it.
    backToBack = false;
    const std::string data = WriteData();
    const struct
    {
        const char* name;
        Device device;
        std::string press; // empty: no press
    } cases[] = {
        {"left alone", Device::Keys, ""},
        {"Return", Device::Keys, "key Return"},
        {"Space", Device::Keys, "key Space"},
        {"Escape", Device::Keys, "key Escape"},
        {"a click", Device::Mouse, "click " + std::to_string(width / 2) + " " + std::to_string(height / 2)},
        {"the south button", Device::Controller, "button a"},
        {"the east button", Device::Controller, "button b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto player = StartBy(c.device, data);
        const int shows = std::atoi(WaitForLine(*player, "RoadProbe intro shows at frame ").c_str());
        ASSERT_GT(shows, 0) << player->output();
        if (!c.press.empty())
            Type(c.press);
        else
        {
            // Faded in.
            ASSERT_NO_FATAL_FAILURE(Sync(*player, 20));
            ASSERT_NO_FATAL_FAILURE(ExpectTheIntrosPicture(Picture(*player, "intro.png"), width, height));
        }
        const int title = std::atoi(WaitForLine(*player, "RoadProbe scene Title at frame ").c_str());
        ASSERT_GT(title, 0) << player->output();
        if (!c.press.empty())
            EXPECT_LT(title, shows + kIntroFrames) << player->output();
        else
            EXPECT_GE(title, shows + kIntroFrames) << player->output();
        Quit(*player);
        EXPECT_EQ(FrameOf(player->output(), "scene Boot"), 1) << player->output();
        ExpectNoFault(player->output());
    }
}

// The window closed at every stage of the road: as the intro's first picture
// shows, during the movie, on the title and in a game. Every quit tears the
// scenes down with nothing read after it went (the movie's picture handed
// back before the temporary buffers go) and says nothing of buffers it never
// had; a sanitized build of the probe player runs the same table.
TEST_F(Road, HeadlessQuittingAtEveryStageOfTheRoadEndsCleanly)
{
    // The movie's pictures come at the clock's pace (as in the intro's road above).
    backToBack = false;
    const std::string data = WriteData();
    const struct
    {
        const char* stage;
        int introFrames; // frames of the intro before the quit; -1: past it
        bool game;
    } cases[] = {
        {"as the intro shows", 0, false},
        {"ten frames into the intro", 10, false},
        {"a second into the intro", 60, false},
        {"on the title", -1, false},
        {"in a game", -1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stage);
        auto player = StartBy(Device::Keys, data);
        if (c.introFrames >= 0)
        {
            ASSERT_TRUE(player->waitForText("RoadProbe intro shows", kGuardSeconds)) << player->output();
            ASSERT_NO_FATAL_FAILURE(Sync(*player, c.introFrames));
            ASSERT_EQ(Count(player->output(), "RoadProbe scene Title"), 0) << player->output();
        }
        else if (c.game)
            ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
        else
            ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        Quit(*player);
        EXPECT_EQ(Count(player->output(), "Attempting to release RenderTexture"), 0) << player->output();
        EXPECT_EQ(Count(player->output(), "ERROR"), 0) << player->output();
        ExpectNoFault(player->output());
    }
}

// The data folder's own clip gone, damaged or of the hostile table (a
// folder, a pipe, a device, a link loop in its place) cannot be played: the
// boot goes on to the title at once, never waiting on a pipe, and the log
// says why in one line and that the intro is skipped in another.
TEST_F(Road, HeadlessAnIntroThatCannotBePlayedStillLeadsToTheTitleWithOneError)
{
    const std::string data = WriteOwnData();
    const std::string clip = data + "/Raw/intro.webm";
    const std::string good = testsupport::readText(clip);
    ASSERT_FALSE(good.empty());
    testsupport::TempFolder hostile("intro-hostile");
    std::vector<testsupport::HostileFile> files = testsupport::HostileFiles(hostile, good, 1 << 20);
    files.push_back({"gone", hostile.path("gone.webm"), ""});
    for (const testsupport::HostileFile& file : files)
    {
        SCOPED_TRACE(file.what);
        testsupport::PlaceAt(clip, file);
        auto player = StartBy(Device::Keys, data);
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        Quit(*player);
        EXPECT_EQ(Count(player->output(), "The intro cannot be played"), 1) << player->output();
        EXPECT_EQ(Count(player->output(), "Error: Unable to read movie header for Raw/intro.webm"), 1) << player->output();
        EXPECT_EQ(Count(player->output(), "RoadProbe intro shows"), 0) << player->output();
        ExpectNoFault(player->output());
    }
}
// The game's scene damaged on the disk while the app shows its title (every
// file was whole when it started): when the game's turn comes the player
// ends in one line naming the file, status 1, rather than play on broken.
TEST_F(Road, HeadlessASceneDamagedWhileTheAppRunsEndsItInOneLineWhenItsTurnComes)
{
    const std::string data = WriteOwnData();
    auto player = StartBy(Device::Keys, data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    const std::string level = data + "/level3";
    std::filesystem::resize_file(level, std::filesystem::file_size(level) / 2);
    const size_t before = player->output().size();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "QuickPlay"));
    EXPECT_EQ(player->wait(kGuardSeconds), 1) << player->output();
    // After the presses the app's own lines, then the one that ends it.
    std::istringstream lines(player->output().substr(before));
    std::vector<std::string> told;
    for (std::string line; std::getline(lines, line);)
        if (line.find("level3") != std::string::npos || line.find("rror") != std::string::npos) told.push_back(line);
    EXPECT_EQ(told, std::vector<std::string>{"voror-player: the player cannot go on with the data in " + data + ": level3 is damaged"})
        << player->output();
    // The game never runs on the empty scene left in its place.
    EXPECT_EQ(player->output().find("RoadProbe driver state"), std::string::npos) << player->output();
}

} // namespace road_tests
} // namespace
