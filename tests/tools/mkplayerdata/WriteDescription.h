#pragma once

// Writes the player data a description text gives into a temporary folder,
// the player data classes started first; false with the reader's or the
// writer's message.
#include <string>
#include "tests/support/Files.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

inline bool WriteDescribedPlayerData(const testsupport::TempFolder& folder, const std::string& text, std::string& error)
{
    StartPlayerDataClasses();
    PlayerDataDescription description;
    return ParsePlayerDataDescription(text, description, error) && WritePlayerData(description, folder.root().string(), error);
}
