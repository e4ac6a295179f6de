/*
 * Runs the window probe and the player as child processes and judges them by exit code, printed
 * text and the PNG files they write. The XvfbTest tests share one X server, started once for the
 * suite, whose number reaches the programs through DISPLAY. Each test then looks for known lines
 * in the captured output and compares their offsets to prove the order of the life cycle's steps.
 * The HeadlessProbe test needs no X server and ends its probe with a signal instead of a frame
 * count.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"

namespace
{
std::string Program(const char* name)
{
    return std::string(VR_BINARY_DIR) + "/tests/Classes/" + name;
}

std::string FindXvfb()
{
    // The folders are tried in this order and PATH is not consulted. An empty result means that
    // none of them holds an Xvfb this user may execute.
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    {
        std::string path = std::string(dir) + "/Xvfb";
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

// A virtual X server of our own for the tests of this program.
class XvfbTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string xvfb = FindXvfb();
        // Leaving display_ empty is enough here: SetUp looks for Xvfb again before each test and
        // decides between skipping and failing.
        if (xvfb.empty())
            return;
        // The log comes first because the server is handed its path.
        log_ = std::make_unique<testsupport::TempFile>("xvfb.log");
        server_ = std::make_unique<testsupport::Process>(xvfb,
            std::vector<std::string>{"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, log_->path());
        // -displayfd writes the display number it chose on a line of its own.
        for (int i = 0; i < 100 && display_.empty(); ++i)
        {
            // Up to 100 rounds with a sleep of 100 ms give the server about ten seconds. The whole
            // output is read again each round, so a line that was incomplete in one round is seen
            // in full in a later one.
            std::string out = server_->output();
            size_t start = 0;
            while (start < out.size())
            {
                size_t end = out.find('\n', start);
                // Text without its newline may still be growing: the "9" of a "99" would name the
                // wrong display.
                if (end == std::string::npos)
                    break;
                std::string line = out.substr(start, end - start);
                // Only a line made of digits alone counts, so "99" becomes ":99" while a message
                // such as "3 screens" is passed over. The cast keeps isdigit defined for bytes
                // above 127.
                if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
                    line.find_first_not_of("0123456789") == std::string::npos)
                    display_ = ":" + line;
                start = end + 1;
            }
            if (display_.empty())
                usleep(100000);
        }
        if (!display_.empty())
            setenv("DISPLAY", display_.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // The server is released before the log whose path it was given. Both are static, so
        // without these resets they would live on until the program exits.
        server_.reset();
        log_.reset();
        unsetenv("DISPLAY");
    }
    void SetUp() override
    {
        // A missing Xvfb is a failure only where CI is exactly "true"; elsewhere the test is
        // skipped. Both macros return from SetUp, and the test body does not run after either.
        if (FindXvfb().empty())
        {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true")
                FAIL() << "Xvfb is missing (scripts/setup installs it)";
            GTEST_SKIP() << "Xvfb is not installed; scripts/setup installs it";
        }
        // Reached only with Xvfb installed, so an empty display_ means that no number was read in
        // time. The null check keeps the message itself from dereferencing a server that was never
        // made.
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << (server_ ? server_->output() : "");
    }

    static std::unique_ptr<testsupport::Process> server_;
    static std::unique_ptr<testsupport::TempFile> log_;
    static std::string display_;
};
std::unique_ptr<testsupport::Process> XvfbTest::server_;
std::unique_ptr<testsupport::TempFile> XvfbTest::log_;
std::string XvfbTest::display_;
} // namespace

TEST_F(XvfbTest, WindowRunsItsFramesAndQuitsOnClose)
{
    testsupport::RunResult run = testsupport::runProgram(Program("host-window-probe"), {"--frames", "30"}, 60);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    const std::string& out = run.output;
    size_t launched = out.find("-> applicationDidFinishLaunching()\n");
    size_t active = out.find("-> applicationDidBecomeActive()\n");
    size_t quitMessage = out.find("script: OnApplicationQuit after ");
    size_t terminated = out.find("-> applicationWillTerminate()\n");
    // npos is the largest size_t, so a missing line would pass as "later" in the comparisons
    // below. That is why the offsets are checked first, and with ASSERT.
    ASSERT_NE(launched, std::string::npos) << out;
    ASSERT_NE(active, std::string::npos) << out;
    ASSERT_NE(quitMessage, std::string::npos) << out;
    ASSERT_NE(terminated, std::string::npos) << out;
    EXPECT_NE(out.find("pixel: 0 128 255\n"), std::string::npos) << "the frame is drawn on the window's surface: " << out;
    EXPECT_LT(launched, active);
    EXPECT_LT(active, terminated);
    EXPECT_LT(terminated, quitMessage) << "the terminate line comes first, then the scripts hear of it";
    // The hidden start-up frame and the first shown one, then one per tick.
    EXPECT_EQ(std::atol(out.c_str() + quitMessage + std::strlen("script: OnApplicationQuit after ")), 32) << out;
}

TEST_F(XvfbTest, SplashShowsBeforeTheGameTakesTheWindow)
{
    // Any image the decoder knows will do under the launch image's name.
    const unsigned char bitmap[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,
        0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0};
    testsupport::TempFolder bundle("probe-bundle");
    testsupport::writeFile(bundle.path("LaunchImage.png"), std::vector<uint8_t>(std::begin(bitmap), std::end(bitmap)));
    testsupport::RunResult run =
        testsupport::runProgram(Program("host-window-probe"), {"--bundle", bundle.root().string(), "--frames", "10"}, 60);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    // The expected colour is the one the run without a bundle gives, so a splash left on the
    // surface would fail here.
    EXPECT_NE(run.output.find("pixel: 0 128 255\n"), std::string::npos) << "the game draws after the splash: " << run.output;
}

TEST_F(XvfbTest, MissingDataEndsTheLaunchWithStatusOne)
{
    testsupport::RunResult run = testsupport::runProgram(Program("host-window-probe"), {"--no-data", "--frames", "5"}, 60);
    EXPECT_EQ(run.exitCode, 1) << run.describe();
    EXPECT_NE(run.output.find("   engine intialization failed\n"), std::string::npos) << run.output;
    // The launch has to stop before activation; the exit code alone would not show that.
    EXPECT_EQ(run.output.find("applicationDidBecomeActive"), std::string::npos) << run.output;
}

// A plain TEST without the fixture, so it also runs on machines that have no Xvfb.
TEST(HeadlessProbe, InterruptEndsTheRunLikeAClosedWindow)
{
    testsupport::TempFile log("probe.log");
    testsupport::Process probe(Program("host-window-probe"), {"--headless"}, log.path());
    ASSERT_TRUE(probe.started()) << probe.startError();
    // Waiting for the pixel line makes sure the probe is drawing before the signal is sent. By
    // default SIGTERM kills a process, so the exit code 0 below shows that the probe handled it
    // and left by its normal path.
    ASSERT_TRUE(probe.waitForText("pixel: 0 128 255\n", 30)) << probe.output();
    probe.signal(SIGTERM);
    EXPECT_EQ(probe.wait(30), 0) << probe.output();
    std::string out = probe.output();
    size_t terminated = out.find("-> applicationWillTerminate()\n");
    ASSERT_NE(terminated, std::string::npos) << out;
    // The search starts at the terminate line, so a quit message counts only when it comes after
    // it.
    EXPECT_NE(out.find("script: OnApplicationQuit", terminated), std::string::npos) << out;
}

TEST_F(XvfbTest, PlayerOpensItsWindowAndClosesAfterItsFrames)
{
    // The life cycle's steps are detail lines.
    testsupport::RunResult run = testsupport::runProgram(VR_VOROR_PLAYER, {"--frames", "30", "--verbose"}, 60);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    const std::string& out = run.output;
    size_t launched = out.find("-> applicationDidFinishLaunching()\n");
    size_t active = out.find("-> applicationDidBecomeActive()\n");
    size_t terminated = out.find("-> applicationWillTerminate()\n");
    ASSERT_NE(launched, std::string::npos) << out;
    ASSERT_NE(active, std::string::npos) << out;
    ASSERT_NE(terminated, std::string::npos) << out;
    EXPECT_LT(launched, active);
    EXPECT_LT(active, terminated);
}

TEST_F(XvfbTest, PlayerWithoutDataExitsWithOne)
{
    // The folder stays empty; its path is both the --data argument and part of the expected
    // message.
    testsupport::TempFolder empty("voror-player-nodata");
    testsupport::RunResult run = testsupport::runProgram(VR_VOROR_PLAYER, {"--data", empty.root().string(), "--frames", "5"}, 60);
    EXPECT_EQ(run.exitCode, 1) << run.describe();
    // The player's own refusal is the run's one line.
    EXPECT_EQ(run.output, "No GlobalGameManagers file was found at " + empty.root().string() + ", quitting player!\n") << run.output;
}

// --png from a window: the frame the window showed last, the same picture the
// surfaceless path gives for the same run (the built data's splash at a fixed
// frame time, its logo half faded in).
TEST_F(XvfbTest, PlayerWritesTheWindowsLastFrameAsHeadless)
{
    testsupport::TempFolder folder("voror-player-window-png");
    // --png stands last because the path pushed next is its value. For the same reason --headless
    // may only be added after the path.
    const std::vector<std::string> common = {"--frames", "4", "--frame-time", "0.1", "--no-pace", "--size", "64x48", "--png"};
    std::vector<std::string> window = common, headless = common;
    window.push_back(folder.path("window.png"));
    headless.push_back(folder.path("headless.png"));
    headless.push_back("--headless");
    for (const std::vector<std::string>* args : {&window, &headless})
    {
        testsupport::RunResult run = testsupport::runProgram(VR_VOROR_PLAYER, *args, 60);
        ASSERT_EQ(run.exitCode, 0) << run.describe();
    }
    testsupport::Picture a, b;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(folder.path("window.png"), a, error)) << error;
    ASSERT_TRUE(testsupport::readPng(folder.path("headless.png"), b, error)) << error;
    ASSERT_EQ(a.width, 64u);
    ASSERT_EQ(a.height, 48u);
    // The loop below walks a.rgb and uses the same index in b.rgb, so equal sizes have to be
    // established first.
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    int differing = 0, logo = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
    {
        // Differences of up to 2 per channel value are accepted: 100 against 102 passes, 100
        // against 103 counts.
        differing += std::abs(int(a.rgb[i]) - int(b.rgb[i])) > 2;
        // i % 3 picks the same channel of the first pixel, which serves as the background: value 7
        // is compared with value 1. The count is of channel values, not pixels, so more than 100
        // needs at least 34 differing pixels.
        logo += a.rgb[i] != a.rgb[i % 3];
    }
    EXPECT_EQ(differing, 0);
    // Two blank pictures would also be equal, so the comparison above needs this check to mean
    // anything.
    EXPECT_GT(logo, 100) << "the picture holds more than the background";
}
