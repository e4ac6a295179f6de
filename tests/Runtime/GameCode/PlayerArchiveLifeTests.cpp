// A life of the player on data packed into its archive: the archive answers
// for the data folder while the player runs and no longer once the runtime is
// cleaned up, its file let go.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Runtime/Files/Archive/PlayerDataArchive.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GameCode/Player.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tools/mkplayerdata/AudioExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

// The boot data holds the audio manager.
[[gnu::used]] static ModuleClassRegistrar* const kPlayerArchiveAudioExtras = &gPlayerDataAudioExtras;

namespace
{
TEST(PlayerArchiveLife, TheArchiveAnswersForTheDataUntilTheRuntimeGoes)
{
    testsupport::TempFolder staging("player-archive-files"), folder("player-archive");
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(testsupport::readText(std::string(VR_SOURCE_DIR) + "/tools/mkplayerdata/playerdata.txt"), description, error))
        << error;
    ASSERT_TRUE(WritePlayerData(description, staging.root().string(), error)) << error;
    std::vector<core::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(staging.root()))
        if (entry.is_regular_file())
            names.push_back(core::string(entry.path().filename().string().c_str()));
    const core::string data(folder.root().string().c_str());
    core::string packError;
    ASSERT_TRUE(PackPlayerDataArchive(core::string(staging.root().string().c_str()), names, AppendPathName(data, "data.voror3d"), packError))
        << packError.c_str();
    const core::string managers = AppendPathName(data, "globalgamemanagers");
    ASSERT_FALSE(FileSystemEntry(managers.c_str()).Exists()) << "only the archive stands in the folder";

    ConsoleCapture console;
    PlayerInitRuntime();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data)) << console.Get();
    EXPECT_TRUE(FileSystemEntry(managers.c_str()).Exists()) << "the archive answers for the folder";
    ASSERT_TRUE(PlayerCleanup(true));
    PlayerCleanupRuntime();
    EXPECT_FALSE(FileSystemEntry(managers.c_str()).Exists()) << "the archive went with the runtime";
}
} // namespace
