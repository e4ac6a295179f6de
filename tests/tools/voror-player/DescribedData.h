// The scenes these tests play are descriptions beside them, written into a
// data folder by mkplayerdata's own writer, as a person's build makes them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

// A placeholder of a description and the text that stands for it.
using DescriptionFill = std::pair<std::string, std::string>;

// Writes the description `file` of this folder into `root`, each of `fills`
// put in for its placeholder and @SOURCE@ for the source folder; a test
// failure names what could not be read or written.
inline ::testing::AssertionResult WriteDescribedData(const std::string& file, const std::string& root,
    std::vector<DescriptionFill> fills = {})
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/" + file);
    if (!in) return ::testing::AssertionFailure() << "cannot read " << file;
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    fills.emplace_back("@SOURCE@", VR_SOURCE_DIR);
    for (const DescriptionFill& fill : fills)
        for (size_t at = text.find(fill.first); at != std::string::npos; at = text.find(fill.first, at + fill.second.size()))
            text.replace(at, fill.first.size(), fill.second);
    StartPlayerDataClasses();
    RegisterProbeScriptModule();
    PlayerDataDescription description;
    std::string error;
    if (!ParsePlayerDataDescription(text, description, error))
        return ::testing::AssertionFailure() << file << ": " << error;
    if (!WritePlayerData(description, root, error)) return ::testing::AssertionFailure() << file << ": " << error;
    return ::testing::AssertionSuccess();
}
