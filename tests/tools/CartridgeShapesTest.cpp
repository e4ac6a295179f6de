// The console headers real programs carry: each is taken by the headless
// emulator as a raw image and by the packer, and plays the frames the demo
// plays as built; the first 1,000 bytes of a program start too and play on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CartridgeShapes.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
using namespace testsupport;

// The run's "hash: ..." lines: work RAM and picture after every 30th frame.
std::string Hashes(const RunResult& run)
{
    std::string lines;
    for (size_t at = run.output.find("hash: "); at != std::string::npos; at = run.output.find("hash: ", at + 1))
        lines += run.output.substr(at, run.output.find('\n', at) - at + 1);
    return lines;
}

const std::vector<std::string> kRun = {"--frames", "120", "--hash-every", "30"};

std::vector<std::string> With(const std::string& cartridge, std::vector<std::string> args = kRun)
{
    args.insert(args.begin(), cartridge);
    return args;
}

TEST(CartridgeShapes, EveryHeaderRealProgramsWriteIsTakenRawAndPackedAndPlaysTheSameFrames)
{
    TempFolder folder("cartridge-shapes");
    const RunResult built = runPlayer(With(builtCartridge("demo", "demo")));
    ASSERT_EQ(built.exitCode, 0) << built.describe();
    const std::string frames = Hashes(built);
    ASSERT_NE(frames.find("hash: frame 120 "), std::string::npos) << built.output;
    const std::vector<CartridgeShape> shapes = RealHeaderShapes();
    ASSERT_FALSE(shapes.empty());
    for (const CartridgeShape& shape : shapes)
    {
        SCOPED_TRACE(shape.file);
        const std::string raw = folder.path(shape.file), blob = folder.path(shape.file + ".blob");
        writeFile(raw, shape.bytes);
        const RunResult run = runPlayer(With(raw));
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        EXPECT_EQ(Hashes(run), frames);
        EXPECT_EQ(run.output.find("short"), std::string::npos) << run.output;
        const RunResult packed = runProgram(VR_CARTRIDGE_PACK, {raw, blob});
        ASSERT_EQ(packed.exitCode, 0) << packed.describe();
        EXPECT_EQ(packed.output, "cartridge-pack: " + std::to_string(shape.bytes.size()) + " bytes -> " +
                                     std::to_string(readFile(blob).size()) + " bytes\n")
            << packed.describe();
        const RunResult played = runPlayer(With(blob));
        ASSERT_EQ(played.exitCode, 0) << played.describe();
        EXPECT_EQ(Hashes(played), frames);
    }
}

// Its header's end lies far beyond its 1,000 bytes: it starts, runs into
// what the cartridge buffer holds past it and plays on, saves and loads.
TEST(CartridgeShapes, TheFirstBytesOfAProgramStartAndPlayOn)
{
    TempFolder folder("cartridge-first-bytes");
    const CartridgeShape head = FirstBytesOfAProgram();
    ASSERT_EQ(head.bytes.size(), 1000u);
    const std::string raw = folder.path(head.file), blob = folder.path(head.file + ".blob"), state = folder.path("head.state");
    writeFile(raw, head.bytes);
    RunResult run = runPlayer(With(raw, {"--frames", "600", "--hash", "--save-state", state}));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_NE(run.output.find("hash: frame 600 "), std::string::npos) << run.output;
    run = runPlayer(With(raw, {"--frames", "60", "--load-state", state}));
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    const RunResult packed = runProgram(VR_CARTRIDGE_PACK, {raw, blob});
    ASSERT_EQ(packed.exitCode, 0) << packed.describe();
    run = runPlayer(With(blob, {"--frames", "60"}));
    EXPECT_EQ(run.exitCode, 0) << run.describe();
}
} // namespace
