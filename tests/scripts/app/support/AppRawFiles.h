// The app's raw files (its intro movie) beside a test's copy of the app's
// player data, as in the shipped data folder: the data names them against
// its own folder.
#pragma once

#include <filesystem>
#include <string>

inline void CopyAppRawFiles(const std::string& dataFolder)
{
    std::error_code failed;
    std::filesystem::create_directories(dataFolder, failed);
    std::filesystem::copy(std::string(VR_BINARY_DIR) + "/AppData/Raw", dataFolder + "/Raw",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, failed);
}
