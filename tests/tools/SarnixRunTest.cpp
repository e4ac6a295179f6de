// The headless player and the packer as a user runs them.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/sarnix-run/MediaOutput.h"
#include "tools/sarnix-run/PadScript.h"

namespace fs = std::filesystem;

namespace
{

const std::string kBin = VR_BINARY_DIR;
const std::string kPlayer = kBin + "/tools/sarnix-run/sarnix-run";
const std::string kPacker = kBin + "/tools/cartridge-pack/cartridge-pack";
const std::string kDemo = kBin + "/cartridges/demo/demo.bin";

class Tools : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("sarnix-run-test-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a command; returns its exit code and keeps its output in `output`.
    int run(const std::string& command)
    {
        const std::string log = (dir / "output.txt").string();
        const int status = std::system(("(" + command + ") > " + log + " 2>&1").c_str());
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        output = ss.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    std::string output;
};

bool readPngSize(const std::string& file, png_uint_32& width, png_uint_32& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    width = image.width;
    height = image.height;
    png_image_free(&image);
    return true;
}

TEST_F(Tools, PlayerWritesAPictureOfTheDemoCartridge)
{
    ASSERT_EQ(run(kPlayer + " " + kDemo + " --frames 30 --png " + path("demo.png")), 0) << output;
    png_uint_32 w = 0, h = 0;
    ASSERT_TRUE(readPngSize(path("demo.png"), w, h));
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 240u);
    EXPECT_NE(output.find("30 frames"), std::string::npos) << output;
}

// The demo turns its backdrop red while Start is held on pad 1.
TEST_F(Tools, ScriptedPadsReachTheCartridge)
{
    std::ofstream(path("pads.txt")) << "# hold Start, then let go\n0 1 START\n20 1 -\n";
    auto firstPixel = [&](int frames)
    {
        EXPECT_EQ(run(kPlayer + " " + kDemo + " --frames " + std::to_string(frames) + " --pads " +
                      path("pads.txt") + " --png " + path("p.png")),
                  0)
            << output;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        EXPECT_TRUE(png_image_begin_read_from_file(&image, path("p.png").c_str()));
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        return std::vector<uint8_t>(pixels.begin(), pixels.begin() + 3);
    };
    EXPECT_EQ(firstPixel(15), (std::vector<uint8_t>{0xE0, 0x00, 0x00}));
    EXPECT_NE(firstPixel(40), (std::vector<uint8_t>{0xE0, 0x00, 0x00}));
}

TEST_F(Tools, PlayerWritesEveryKthPictureAndTheSound)
{
    ASSERT_EQ(run(kPlayer + " " + kDemo + " --frames 6 --png " + path("f.png") + " --png-every 3 --wav " +
                  path("s.wav")),
              0)
        << output;
    EXPECT_TRUE(fs::exists(path("f-000003.png")));
    EXPECT_TRUE(fs::exists(path("f-000006.png")));
    EXPECT_FALSE(fs::exists(path("f.png")));
    EXPECT_EQ(fs::file_size(path("s.wav")), 44u + 6 * 735 * 4);
}

TEST_F(Tools, PackedBlobPlaysLikeTheRawImage)
{
    ASSERT_EQ(run(kPacker + " " + kDemo + " " + path("demo.blob") + " --name DEMO --region pal"), 0)
        << output;
    ASSERT_EQ(run(kPlayer + " " + path("demo.blob") + " --frames 5 --wav " + path("pal.wav")), 0) << output;
    EXPECT_EQ(fs::file_size(path("pal.wav")), 44u + 5 * 882 * 4); // PAL: 50 frames a second
}

struct BadRun
{
    const char* name;
    const char* setup; // shell command run in the test folder first, or ""
    const char* arguments;
    int exitCode;
    const char* message;
};

class PlayerRefuses : public Tools, public testing::WithParamInterface<BadRun>
{
};

TEST_P(PlayerRefuses, WithAMessageAndANonZeroExit)
{
    const BadRun& b = GetParam();
    if (*b.setup)
    {
        ASSERT_EQ(run("cd " + dir.string() + " && " + b.setup), 0) << output;
    }
    const int code = run("cd " + dir.string() + " && " + kPlayer + " " + b.arguments);
    EXPECT_EQ(code, b.exitCode) << output;
    EXPECT_NE(output.find(b.message), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PlayerRefuses,
    testing::Values(BadRun{"MissingFile", "", "nothing.bin", 1, "No such file"},
                    BadRun{"EmptyFile", ": > empty.bin", "empty.bin", 1, "empty"},
                    BadRun{"OversizedFile", "head -c 4194305 /dev/zero > big.bin", "big.bin", 1, "4 MiB"},
                    BadRun{"NoCartridge", "", "", 2, "no cartridge"},
                    BadRun{"BadFrameCount", "", "x.bin --frames 0", 2, "--frames"},
                    BadRun{"UnknownOption", "", "x.bin --fast", 2, "unknown option"},
                    BadRun{"EveryWithoutPng", "", "x.bin --png-every 2", 2, "--png-every needs --png"},
                    BadRun{"BadPadScript", "echo '5 3 A' > pads.txt", "x.bin --pads pads.txt", 1,
                           "line 1: the pad must be 1 or 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The truncated-blob case needs a real blob cut short.
class PlayerRefusesBlob : public Tools
{
};
TEST_F(PlayerRefusesBlob, TruncatedBlobIsRefused)
{
    ASSERT_EQ(run(kPacker + " " + kDemo + " " + path("demo.blob")), 0) << output;
    const auto size = fs::file_size(path("demo.blob"));
    fs::resize_file(path("demo.blob"), size - 10);
    EXPECT_EQ(run(kPlayer + " " + path("demo.blob")), 1);
    EXPECT_NE(output.find("refused"), std::string::npos) << output;
}

TEST_F(Tools, PackerRefusesAnEmptyImage)
{
    ASSERT_EQ(run(": > " + path("empty.bin")), 0);
    EXPECT_EQ(run(kPacker + " " + path("empty.bin") + " " + path("out.blob")), 1);
    EXPECT_NE(output.find("empty"), std::string::npos) << output;
    EXPECT_EQ(run(kPacker + " " + kDemo), 2);
}

struct ScriptCase
{
    const char* name;
    const char* text;
    bool ok;
    const char* error;
};

class PadScripts : public testing::TestWithParam<ScriptCase>
{
};

TEST_P(PadScripts, ParseOrSayWhereTheyFail)
{
    std::vector<PadEvent> events;
    std::string error;
    EXPECT_EQ(ParsePadScript(GetParam().text, events, error), GetParam().ok);
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PadScripts,
    testing::Values(ScriptCase{"Good", "# comment\n\n0 1 a+start\n10 2 -  # release\n", true, ""},
                    ScriptCase{"UnknownButton", "0 1 A+Q\n", false, "line 1: unknown button \"Q\""},
                    ScriptCase{"MissingField", "\n3 1\n", false, "line 2: expected <frame> <pad> <buttons>"},
                    ScriptCase{"BackInTime", "5 1 A\n4 1 B\n", false,
                               "line 2: events must not go back in time"},
                    ScriptCase{"BadFrame", "x 1 A\n", false, "line 1: bad frame \"x\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PadScript, ButtonsLandInRecordOrder)
{
    std::vector<PadEvent> events;
    std::string error;
    ASSERT_TRUE(ParsePadScript("7 2 RIGHT+x+Mode\n", events, error));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].frame, 7);
    EXPECT_EQ(events[0].pad, 2);
    const PadRecord expected = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(events[0].record, expected);
}

TEST(MediaOutput, NumberedPathsKeepTheExtension)
{
    EXPECT_EQ(NumberedPath("out.png", 60), "out-000060.png");
    EXPECT_EQ(NumberedPath("a.dir/out", 7), "a.dir/out-000007");
}

} // namespace
