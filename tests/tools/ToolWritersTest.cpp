// Every file the tools write, onto every place a person may name: a new name
// or a regular file is written whole; a folder, a named pipe, a device node,
// a symbolic link or a full disk is refused in one line with the reason, and
// what stood there stays as it was, with nothing left beside it (the movie
// makers, the emulator's sound and pictures, the packers of cartridges and
// shaders, the player data's resource file and archive).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/Player.h"

using namespace testsupport;

namespace
{
const std::string kDemoImage = builtCartridge("demo", "demo");
// A shader description of the test's own, with its two stages.
std::string g_ShaderDescription;
// Player data with a tone, whose samples go to a resource file beside the data file.
std::string g_ToneDescription;

// The player data's writer names a folder; its file there is the output.
std::string FolderOf(const std::string& output) { return std::filesystem::path(output).parent_path().string(); }

struct Writer
{
    const char* name;
    const char* extension;
    // The command that writes `output`.
    std::vector<std::string> (*command)(const std::string& output);
};

const Writer kWriters[] = {
    {VR_WEBM_MAKE, ".webm", [](const std::string& out) { return std::vector<std::string>{"--size", "64x48", "--frames", "2", out}; }},
    {VR_MP4_MAKE, ".mp4", [](const std::string& out) { return std::vector<std::string>{"--size", "64x48", "--frames", "2", "--mpeg4", out}; }},
    {VR_SARNIX_RUN, ".wav", [](const std::string& out) { return std::vector<std::string>{kDemoImage, "--frames", "2", "--wav", out}; }},
    {VR_SARNIX_RUN, ".png", [](const std::string& out) { return std::vector<std::string>{kDemoImage, "--frames", "2", "--png", out}; }},
    {VR_CARTRIDGE_PACK, ".blob", [](const std::string& out) { return std::vector<std::string>{kDemoImage, out}; }},
    {VR_SHADER_PACK, ".shader", [](const std::string& out) { return std::vector<std::string>{g_ShaderDescription, out}; }},
    {VR_MKPLAYERDATA, "sharedassets0.assets.resource", [](const std::string& out) { return std::vector<std::string>{g_ToneDescription, FolderOf(out)}; }},
    {VR_MKPLAYERDATA, "data.voror3d", [](const std::string& out) { return std::vector<std::string>{"--archive", g_ToneDescription, FolderOf(out)}; }},
};

TEST(ToolWriters, WriteWholeOrRefuseAndLeaveWhatStoodThere)
{
    const std::string old = "an earlier file that must survive a refused write\n";
    TempFolder shader("tool-writers-shader");
    writeText(shader.path("ok.vert"), "#version 300 es\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n");
    writeText(shader.path("ok.frag"), "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    g_ShaderDescription = shader.path("flat.shader.txt");
    writeText(g_ShaderDescription, "shader Flat\nsubshader\n  pass\n    vertex ok.vert\n    fragment ok.frag\n");
    g_ToneDescription = shader.path("tone.txt");
    writeText(g_ToneDescription, "file sharedassets0.assets\nobject 1 AudioClip\n  m_Name beep\n  tone 440 0.5 0.1 22050 1 wav\n");
    for (const Writer& writer : kWriters)
    {
        TempFolder folder("tool-writers");
        const std::string name = writer.extension[0] == '.' ? std::string("out") + writer.extension : writer.extension;
        const HostileTargets targets(folder, old, name);
        for (const HostileTarget& target : targets.Targets())
        {
            const RunResult run = runProgram(writer.name, writer.command(target.path), 60);
            const std::string what = std::string(writer.extension) + " onto " + target.what;
            if (target.reason.empty())
            {
                EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.describe();
                EXPECT_NE(readText(target.path), old) << what;
                EXPECT_GT(readText(target.path).size(), 0u) << what;
                continue;
            }
            EXPECT_EQ(run.exitCode, 1) << what << "\n" << run.describe();
            EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << what << ": one line\n" << run.output;
            EXPECT_NE(run.output.find(target.reason), std::string::npos) << what << "\n" << run.output;
            EXPECT_EQ(targets.Unchanged(target), "") << what << "\n" << run.output;
        }
    }
}

// The packer's output is never its input, under whatever name it is given.
TEST(ToolWriters, ThePackerRefusesToWriteOverItsInput)
{
    TempFolder folder("pack-over-input");
    const std::string image = folder.path("good.bin");
    writeFile(image, readFile(kDemoImage));
    const std::string link = folder.path("other-name.bin");
    ASSERT_EQ(::link(image.c_str(), link.c_str()), 0);
    for (const std::string& output : {image, folder.root().string() + "/./good.bin", link})
    {
        const RunResult run = runProgram(VR_CARTRIDGE_PACK, {image, output});
        EXPECT_EQ(run.exitCode, 1) << run.describe();
        EXPECT_EQ(run.output, "cartridge-pack: " + output + ": it is the ROM image itself; give another output file\n");
        EXPECT_EQ(readFile(image), readFile(kDemoImage));
    }
}
} // namespace
