// webm-make's picture descriptions: one that holds a picture makes a movie;
// each kind of fault is refused with status 2 and says where it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/Player.h"

namespace
{
constexpr const char* kGood = "# a comment\nbackground 13 20 38\ncolour X 255 217 77\nfade 0.2\nrow .X.\nrow XXX\n";

TEST(WebmMake, APictureDescriptionMakesAMovieAndEachFaultIsRefusedWithItsLine)
{
    testsupport::TempFolder folder("webm-make");
    const struct
    {
        const char* what;
        std::string text; // empty: no file at all
        int status;
        const char* says;
    } cases[] = {
        {"a picture", kGood, 0, ""},
        {"no file", "", 2, "cannot read"},
        {"no rows", "background 0 0 0\n", 2, "no rows"},
        {"an unknown line", "row XX\nsparkle 3\n", 2, ":2: not a picture line"},
        {"rows of two lengths", "row XX\nrow XXX\n", 2, ":2: not a picture line"},
        {"a channel past 255", "colour X 256 0 0\nrow X\n", 2, ":1: not a picture line"},
        {"a colour of two characters", "colour XY 1 2 3\nrow X\n", 2, ":1: not a picture line"},
        {"a negative fade", "fade -1\nrow X\n", 2, ":1: not a picture line"},
        {"words after a row", "row X X\n", 2, ":1: not a picture line"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string description = folder.path("picture.txt"), movie = folder.path("movie.webm");
        std::remove(description.c_str());
        std::remove(movie.c_str());
        if (!c.text.empty()) std::ofstream(description) << c.text;
        const testsupport::RunResult run =
            testsupport::runProgram(VR_WEBM_MAKE, {"--size", "64x48", "--frames", "6", "--fps", "10", "--picture", description, movie});
        EXPECT_EQ(run.exitCode, c.status) << run.describe();
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.describe();
        std::ifstream written(movie, std::ios::binary);
        char magic[4] = {};
        written.read(magic, 4);
        EXPECT_EQ(written.good() && std::string(magic, 4) == "\x1a\x45\xdf\xa3", c.status == 0) << "a WebM file written";
    }
}

// A picture description that is no regular file within 1 MiB is refused in
// one line naming it and why, status 2; damaged bytes are refused by line.
TEST(WebmMake, HostilePictureDescriptionsAreRefusedInOneLine)
{
    testsupport::TempFolder folder("webm-make-hostile");
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, std::string(kGood), (1 << 20) + 1))
    {
        const testsupport::RunResult run =
            testsupport::runProgram(VR_WEBM_MAKE, {"--size", "64x48", "--frames", "2", "--picture", file.path, folder.path("movie.webm")});
        EXPECT_EQ(run.exitCode, 2) << file.what << "\n" << run.describe();
        EXPECT_EQ(run.output.rfind("webm-make: ", 0), 0u) << file.what << "\n" << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << file.what << ": one line\n" << run.output;
        if (!file.reason.empty())
        {
            EXPECT_NE(run.output.find("cannot read " + file.path + ": " + file.reason), std::string::npos) << file.what << "\n" << run.output;
        }
    }
}

// A movie that cannot be written (its folder missing, a folder in its place)
// is told in one line with the reason, status 1, and nothing is left behind.
TEST(WebmMake, AnOutputThatCannotBeWrittenIsToldInOneLine)
{
    testsupport::TempFolder folder("webm-make-output");
    const struct
    {
        std::string output;
        const char* reason;
    } cases[] = {
        {folder.path("missing/movie.webm"), "No such file or directory"},
        {folder.root().string(), "it is a folder, not a file"},
    };
    for (const auto& c : cases)
    {
        const testsupport::RunResult run = testsupport::runProgram(VR_WEBM_MAKE, {"--size", "64x48", "--frames", "2", c.output});
        EXPECT_EQ(run.exitCode, 1) << run.describe();
        EXPECT_EQ(run.output, "webm-make: cannot write " + c.output + ": " + c.reason + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path("missing")));
}

// A rate of pictures, for the movie or for its track's element: a number
// above 0 makes the movie; any other value is refused in one line naming
// the option, status 2, and nothing is written.
TEST(WebmMake, ARateOfPicturesIsANumberAboveZeroOrRefusedInOneLine)
{
    testsupport::TempFolder folder("webm-make-rates");
    const std::string movie = folder.path("movie.webm");
    for (const char* option : {"--fps", "--track-fps"})
        for (const auto& [value, good] : std::initializer_list<std::pair<const char*, bool>>{
                 {"25", true}, {"29.97", true}, {"12.5", true}, {"0.5", true}, {"-3", false}, {"0", false}, {"nan", false},
                 {"abc", false}, {"inf", false}, {"12.5x", false}, {"", false}})
        {
            SCOPED_TRACE(testing::Message() << option << " '" << value << "'");
            std::filesystem::remove(movie);
            const testsupport::RunResult run = testsupport::runProgram(VR_WEBM_MAKE, {"--size", "64x48", "--frames", "2", option, value, movie});
            EXPECT_EQ(run.exitCode, good ? 0 : 2) << run.describe();
            EXPECT_EQ(std::filesystem::exists(movie), good) << run.describe();
            if (!good)
            {
                EXPECT_EQ(run.output, std::string("webm-make: ") + option + " takes a number of pictures per second above 0, not " + value +
                                          " (webm-make --help says how to use it)\n");
            }
        }
}

// A number of pictures is a whole number from 1 up: any other text (one a
// reader of numbers would wrap round or cut short) is refused in one line,
// status 2, and nothing is written.
TEST(WebmMake, ANumberOfPicturesIsAWholeNumberFromOneOrRefusedInOneLine)
{
    testsupport::TempFolder folder("webm-make-frames");
    const std::string movie = folder.path("movie.webm");
    for (const auto& [value, good] : std::initializer_list<std::pair<const char*, bool>>{
             {"1", true}, {"3", true}, {"-1", false}, {"0", false}, {"2147483648", false}, {"4294967297", false}, {"65536x2", false},
             {"1e3", false}, {"+2", false}, {" 2", false}, {"abc", false}, {"", false}})
    {
        SCOPED_TRACE(testing::Message() << "--frames '" << value << "'");
        std::filesystem::remove(movie);
        const testsupport::RunResult run = testsupport::runProgram(VR_WEBM_MAKE, {"--size", "64x48", "--frames", value, "--fps", "10", movie});
        EXPECT_EQ(run.exitCode, good ? 0 : 2) << run.describe();
        EXPECT_EQ(std::filesystem::exists(movie), good) << run.describe();
        if (!good)
        {
            EXPECT_EQ(run.output, std::string("webm-make: --frames takes a whole number of pictures from 1 to 2147483647, not ") + value +
                                      " (webm-make --help says how to use it)\n");
        }
    }
}
} // namespace
