#pragma once

#include <string>

// The name of the game services' catalog in the player data.
inline constexpr const char* kGameServicesCatalogName = "game-services.txt";

// Reads the catalog text at `source` and checks it (shims/GameServices gives
// its lines); false with the reason. Read before anything is written, so a
// refused catalog leaves no player data behind.
bool ReadGameServicesCatalog(const std::string& source, std::string& text, std::string& error);

class FileSet;
// Writes the checked catalog text into `folder` under kGameServicesCatalogName,
// as a member of the run's set of files.
bool WriteGameServicesCatalog(const std::string& text, const std::string& folder, FileSet& set, std::string& error);
