// The scenes these tests play are descriptions beside them, written into a
// data folder by mkplayerdata's own writer, as a person's build makes them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

// Writes the description `file` of this folder into `root`; a test failure
// names what could not be read or written.
inline ::testing::AssertionResult WriteDescribedData(const std::string& file, const std::string& root)
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/" + file);
    if (!in) return ::testing::AssertionFailure() << "cannot read " << file;
    std::stringstream text;
    text << in.rdbuf();
    StartPlayerDataClasses();
    RegisterProbeScriptModule();
    PlayerDataDescription description;
    std::string error;
    if (!ParsePlayerDataDescription(text.str(), description, error))
        return ::testing::AssertionFailure() << file << ": " << error;
    if (!WritePlayerData(description, root, error)) return ::testing::AssertionFailure() << file << ": " << error;
    return ::testing::AssertionSuccess();
}
