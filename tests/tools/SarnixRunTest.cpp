// The headless player and the packer as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/RefusedCartridges.h"
#include "tests/support/Sound.h"
#include "tools/sarnix-run/MediaOutput.h"
#include "tools/sarnix-run/PadScript.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace
{

// Runs the player and the packer as programs on the built demo cartridge and judges them by exit
// code, printed text and the files they leave. Each test works in its own TempFolder, with file
// names built through path(), so what one test packs or records is there only for its own later
// steps. Refusals come with two codes: 2 for a mistake in the command line, 1 for an input that
// cannot be used. The last cases call the pad script parser and the picture numbering directly,
// without starting a program.
const std::string kDemo = builtCartridge("demo", "demo");

// GoogleTest builds a new fixture object for each test, so names such as demo.blob can be used
// again in another test.
class Tools : public testing::Test
{
protected:
    // Runs the packer with `args`.
    static RunResult pack(const std::vector<std::string>& args)
    {
        return runProgram(VR_CARTRIDGE_PACK, args);
    }
    std::string path(const std::string& name) const { return folder.path(name); }

    TempFolder folder{"sarnix-run"};
};

TEST_F(Tools, PlayerWritesAPictureOfTheDemoCartridge)
{
    const RunResult run = runPlayer({kDemo, "--frames", "30", "--png", path("demo.png")});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    Picture picture;
    std::string error;
    ASSERT_TRUE(readPng(path("demo.png"), picture, error)) << error;
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 240u);
    EXPECT_NE(run.output.find("30 frames"), std::string::npos) << run.output;
}

// The demo turns its backdrop red while Start is held on pad 1.
TEST_F(Tools, ScriptedPadsReachTheCartridge)
{
    // Start is down from frame 0 and the "-" at frame 20 lets go of it, so frame 15 falls inside
    // the hold and frame 40 after it.
    writeText(path("pads.txt"), "# hold Start, then let go\n0 1 START\n20 1 -\n");
    // The checks inside are EXPECT, not ASSERT: a fatal assertion returns without a value, which
    // does not compile in a lambda that returns the pixel.
    auto firstPixel = [&](int frames)
    {
        const RunResult run = runPlayer(
            {kDemo, "--frames", std::to_string(frames), "--pads", path("pads.txt"), "--png", path("p.png")});
        EXPECT_EQ(run.exitCode, 0) << run.describe();
        Picture picture;
        std::string error;
        EXPECT_TRUE(readPng(path("p.png"), picture, error)) << error;
        // Keeps the first pixel's three bytes. Had the picture failed to load and stayed empty,
        // this gives three zeros instead of a read past the end.
        picture.rgb.resize(3);
        return picture.rgb;
    };
    EXPECT_EQ(firstPixel(15), (std::vector<uint8_t>{0xE0, 0x00, 0x00}));
    EXPECT_NE(firstPixel(40), (std::vector<uint8_t>{0xE0, 0x00, 0x00}));
}

TEST_F(Tools, PlayerWritesEveryKthPictureAndTheSound)
{
    const RunResult run = runPlayer(
        {kDemo, "--frames", "6", "--png", path("f.png"), "--png-every", "3", "--wav", path("s.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_TRUE(fs::exists(path("f-000003.png")));
    EXPECT_TRUE(fs::exists(path("f-000006.png")));
    // With --png-every the given name serves only as a pattern for the numbered files.
    EXPECT_FALSE(fs::exists(path("f.png")));
    // A 44-byte WAV header, then 735 sample frames for each picture (44100 / 60) at 4 bytes for a
    // stereo pair: 44 + 6 * 735 * 4 = 17684.
    EXPECT_EQ(fs::file_size(path("s.wav")), 44u + 6 * 735 * 4);
}

// The demo's tone is there to be heard: two seconds of its sound are well
// above silence on both sides.
TEST_F(Tools, TheDemoCartridgeIsNotSilent)
{
    const RunResult run = runPlayer({kDemo, "--frames", "120", "--wav", path("demo.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    Wav wav;
    std::string error;
    ASSERT_TRUE(readWav(path("demo.wav"), wav, error)) << error;
    ASSERT_EQ(wav.channels, 2);
    for (int channel = 0; channel < 2; ++channel)
    {
        // Each side is measured alone, so a tone on one channel cannot hide silence on the other.
        // The root mean square is used because a plain mean of a wave swinging around zero comes
        // out near zero.
        EXPECT_GT(rootMeanSquare(wav.channelSamples(channel, 0, wav.frames())), 500.0) << "channel " << channel;
    }
}

TEST_F(Tools, PackedBlobPlaysLikeTheRawImage)
{
    const RunResult packed = pack({kDemo, path("demo.blob"), "--name", "DEMO", "--region", "pal"});
    ASSERT_EQ(packed.exitCode, 0) << packed.describe();
    // No --region here: the blob itself has to carry the PAL setting given to the packer. The raw
    // image below has nowhere to carry it, so that run names the region.
    const RunResult run = runPlayer({path("demo.blob"), "--frames", "5", "--wav", path("pal.wav"), "--hash"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(fs::file_size(path("pal.wav")), 44u + 5 * 882 * 4); // PAL: 50 frames a second
    // The raw image, loaded as it is, for the same region: the same game.
    const RunResult raw = runPlayer({kDemo, "--region", "pal", "--frames", "5", "--wav", path("raw.wav"), "--hash"});
    ASSERT_EQ(raw.exitCode, 0) << raw.describe();
    // Takes the first line only; without a newline, find gives npos and the whole output is
    // compared.
    const auto hashLine = [](const std::string& output) { return output.substr(0, output.find('\n')); };
    EXPECT_EQ(hashLine(raw.output), hashLine(run.output));
    // Without this prefix check, two equal first lines that are no hash at all would satisfy the
    // comparison above.
    EXPECT_EQ(hashLine(raw.output).rfind("hash: frame 5 ", 0), 0u) << raw.output;
    EXPECT_EQ(fs::file_size(path("raw.wav")), fs::file_size(path("pal.wav")));
}

struct BadRun
{
    const char* name;
    const char* file; // made in the test folder first with `contents`, or ""
    std::string contents;
    std::vector<std::string> arguments; // words ending in .bin or .txt name files in the test folder
    int exitCode;
    const char* message;
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second testing::Test base beside the one in Tools.
class PlayerRefuses : public Tools, public testing::WithParamInterface<BadRun>
{
};

TEST_P(PlayerRefuses, WithAMessageAndANonZeroExit)
{
    const BadRun& b = GetParam();
    // Tests the first character of the name, not the contents, so the EmptyFile row still gets its
    // file, of zero bytes.
    if (*b.file) writeText(path(b.file), b.contents);
    std::vector<std::string> arguments;
    for (const std::string& a : b.arguments)
    {
        // Names without such an ending, like --frames or 0, pass through untouched. A named file
        // need not exist: nothing.bin is missing on purpose.
        const bool file = a.ends_with(".bin") || a.ends_with(".txt");
        arguments.push_back(file ? path(a) : a);
    }
    const RunResult run = runPlayer(arguments);
    EXPECT_EQ(run.exitCode, b.exitCode) << run.describe();
    EXPECT_NE(run.output.find(b.message), std::string::npos) << run.describe();
}

// The oversized file is 4 * 1024 * 1024 + 1 bytes, one past the limit. No row creates x.bin, so
// the expected messages must come from the options or the pad script, not from the absent
// cartridge. The first field becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PlayerRefuses,
    testing::Values(
        BadRun{"MissingFile", "", "", {"nothing.bin"}, 1, "No such file"},
        BadRun{"EmptyFile", "empty.bin", "", {"empty.bin"}, 1, "empty"},
        BadRun{"OversizedFile", "big.bin", std::string(4194305, '\0'), {"big.bin"}, 1, "4 MiB"},
        BadRun{"NoCartridge", "", "", {}, 2, "no cartridge"},
        BadRun{"BadFrameCount", "", "", {"x.bin", "--frames", "0"}, 2, "--frames"},
        BadRun{"UnknownOption", "", "", {"x.bin", "--fast"}, 2, "unknown option"},
        BadRun{"EveryWithoutPng", "", "", {"x.bin", "--png-every", "2"}, 2, "--png-every needs --png"},
        BadRun{"BadPadScript",
               "pads.txt",
               "5 3 A\n",
               {"x.bin", "--pads", "pads.txt"},
               1,
               "line 1: the pad must be 1 or 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The truncated-blob case needs a real blob cut short.
class PlayerRefusesBlob : public Tools
{
};
TEST_F(PlayerRefusesBlob, TruncatedBlobIsRefused)
{
    const RunResult packed = pack({kDemo, path("demo.blob")});
    ASSERT_EQ(packed.exitCode, 0) << packed.describe();
    const auto size = fs::file_size(path("demo.blob"));
    // Cuts only the tail, so the start of the file is still that of a real blob.
    fs::resize_file(path("demo.blob"), size - 10);
    const RunResult run = runPlayer({path("demo.blob")});
    EXPECT_EQ(run.exitCode, 1) << run.describe();
    EXPECT_NE(run.output.find("refused"), std::string::npos) << run.describe();
}

TEST_F(Tools, PackerRefusesAnEmptyImage)
{
    writeText(path("empty.bin"), "");
    const RunResult empty = pack({path("empty.bin"), path("out.blob")});
    EXPECT_EQ(empty.exitCode, 1) << empty.describe();
    EXPECT_NE(empty.output.find("empty"), std::string::npos) << empty.describe();
    // One operand is a mistake in the command, hence status 2, while the empty image above was a
    // well-formed command with a bad input.
    const RunResult noOutput = pack({kDemo});
    EXPECT_EQ(noOutput.exitCode, 2) << noOutput.describe();
}

// The loaders' one check in both tools: the emulator refuses each file of
// the shared table before it runs a frame (status 1, one line, no state
// written), and the packer refuses to pack it (no blob written). A blob is
// not packed again: no loader would take what that makes.
TEST_F(Tools, TheEmulatorAndThePackerRefuseTheSharedTableInOneLine)
{
    std::vector<RefusedCartridge> cases = RefusedCartridges();
    const RunResult blob = pack({kDemo, path("demo.blob")});
    ASSERT_EQ(blob.exitCode, 0) << blob.describe();
    for (const RefusedCartridge& c : cases)
    {
        SCOPED_TRACE(c.file);
        // All three names derive from the case's own file name, which keeps the existence checks
        // below tied to this case.
        const std::string file = path(c.file), state = path(c.file + ".state"), out = path(c.file + ".out");
        writeFile(file, c.bytes);
        const RunResult run = runPlayer({file, "--frames", "5", "--save-state", state});
        EXPECT_EQ(run.exitCode, 1) << run.describe();
        // Whole-output equality proves the single line: anything more printed would fail. Both
        // tools must give the same reason, differing only in the program name in front.
        EXPECT_EQ(run.output, "sarnix-run: " + file + ": " + c.reason + "\n") << run.describe();
        EXPECT_FALSE(fs::exists(state));
        const RunResult packed = pack({file, out});
        EXPECT_EQ(packed.exitCode, 1) << packed.describe();
        EXPECT_EQ(packed.output, "cartridge-pack: " + file + ": " + c.reason + "\n") << packed.describe();
        EXPECT_FALSE(fs::exists(out));
    }
    const RunResult again = pack({path("demo.blob"), path("again.blob")});
    EXPECT_EQ(again.exitCode, 1) << again.describe();
    EXPECT_EQ(again.output, "cartridge-pack: " + path("demo.blob") + ": it is a cartridge blob already; give the raw image it was packed from\n")
        << again.describe();
    EXPECT_FALSE(fs::exists(path("again.blob")));
}

// What only the running game shows ends the run the same way: the add-on
// refusing its header when the game starts it is one line and status 1, and
// no state is written.
TEST_F(Tools, TheEmulatorsOwnRefusalEndsTheRunInOneLine)
{
    const std::vector<uint8_t> rom = AddOnCartridgeOnlyTheEmulatorRefuses();
    ASSERT_FALSE(rom.empty());
    writeFile(path("unmarked.bin"), rom);
    // 600 frames is an upper bound: the game has to run far enough to start the add-on before the
    // refusal can come.
    const RunResult run = runPlayer({path("unmarked.bin"), "--frames", "600", "--save-state", path("unmarked.state")});
    EXPECT_EQ(run.exitCode, 1) << run.describe();
    EXPECT_EQ(run.output,
              "sarnix-run: " + path("unmarked.bin") + ": the add-on refused the cartridge: the add-on's header names no program (length 0)\n")
        << run.describe();
    EXPECT_FALSE(fs::exists(path("unmarked.state")));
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

// The error text is compared for good scripts too, so a successful parse must leave it empty.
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
    // The three buttons set entries 3, 7 and 11 and the rest stay 0, whatever the case of the
    // letters in the script.
    const PadRecord expected = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(events[0].record, expected);
}

TEST(MediaOutput, NumberedPathsKeepTheExtension)
{
    EXPECT_EQ(NumberedPath("out.png", 60), "out-000060.png");
    // The dot belongs to the folder, not to an extension, so the number goes at the very end and
    // not after "a".
    EXPECT_EQ(NumberedPath("a.dir/out", 7), "a.dir/out-000007");
}

} // namespace
