#pragma once

#include <string>

// The name of the game services' catalog in the player data.
inline constexpr const char* kGameServicesCatalogName = "game-services.txt";

// Checks the catalog text at `source` (shims/GameServices gives its lines) and
// writes it into `folder` under kGameServicesCatalogName; false with the reason.
bool WriteGameServicesCatalog(const std::string& source, const std::string& folder, std::string& error);
