/*
 * Runs the data writer with --archive and checks that its output folder holds one archive in place
 * of loose files. Both tests go through RunProgram, then open data.voror3d with the engine's own
 * reader and search its nodes for an expected path. The first test goes on to boot the headless
 * player from the same folder, so the archive is proved by use as well as by its listing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
int RunProgram(const std::string& program, const std::vector<std::string>& args, const testsupport::TempFolder& folder, std::string* output)
{
    // The captured output lands beside the Data folder, not in it, so it never mixes with the data
    // under test.
    testsupport::Process process(program, args, folder.path("output.txt"));
    // An ASSERT macro returns without a value and can't be used in a function returning int, so a
    // failed start is recorded and the code goes on to wait.
    EXPECT_TRUE(process.started()) << process.startError();
    int status = process.wait(60);
    *output = process.output();
    return status;
}
}

TEST(PlayerDataArchive, ThePlayerBootsFromThePackedData)
{
    testsupport::TempFolder folder("packed-data");
    std::string data = folder.path("Data");
    std::filesystem::create_directories(data);
    std::string output;
    ASSERT_EQ(0, RunProgram(VR_MKPLAYERDATA, {"--archive", std::string(VR_SOURCE_DIR) + "/tools/mkplayerdata/playerdata.txt", data}, folder, &output))
        << output;
    // Only the archive is left, and it holds the files.
    EXPECT_TRUE(std::filesystem::exists(data + "/data.voror3d"));
    // With no loose copy left, the player run below can't boot from one by accident.
    EXPECT_FALSE(std::filesystem::exists(data + "/globalgamemanagers"));
    ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize((data + "/data.voror3d").c_str(), 0));
    bool found = false;
    for (const ArchiveNode& node : reader->GetNodes())
        found |= node.path == "globalgamemanagers" && node.flags == 4;
    EXPECT_TRUE(found);
    // The reader lets go of the archive before the player is started on it.
    reader->Close();
    reader->Release();

    // The engine's start-up and its data's source are detail lines.
    int status = RunProgram(VR_VOROR_PLAYER, {"--data", data, "--headless", "--frames", "3", "--verbose"}, folder, &output);
    EXPECT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("Initialize engine version: 5.6.3p4")) << output;
    EXPECT_EQ(std::string::npos, output.find("Player data archive not found")) << output;
    EXPECT_EQ(std::string::npos, output.find("No GlobalGameManagers file was found")) << output;
}

// A tone's samples go to a resource file beside the data file; the archive
// has to carry it, or the packed clip points at nothing.
TEST(PlayerDataArchive, ResourceFilesWrittenBesideTheDataArePacked)
{
    testsupport::TempFolder folder("packed-resource");
    const std::string data = folder.path("Data");
    std::filesystem::create_directories(data);
    const std::string description = folder.path("tone.txt");
    testsupport::writeText(description, "file sharedassets0.assets\nobject 1 AudioClip\n  m_Name beep\n  tone 440 0.5 0.1 22050 1 wav\n");
    std::string output;
    ASSERT_EQ(0, RunProgram(VR_MKPLAYERDATA, {"--archive", description, data}, folder, &output)) << output;
    EXPECT_FALSE(std::filesystem::exists(data + "/sharedassets0.assets.resource"));
    ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize((data + "/data.voror3d").c_str(), 0));
    bool found = false;
    // The name alone isn't enough: an entry of 44 bytes or fewer fails too, so an empty resource
    // doesn't pass.
    for (const ArchiveNode& node : reader->GetNodes())
        found |= node.path == "sharedassets0.assets.resource" && node.size > 44;
    EXPECT_TRUE(found);
    reader->Close();
    reader->Release();
}
