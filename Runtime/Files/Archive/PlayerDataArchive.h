#pragma once

#include <vector>
#include "Runtime/Core/String.h"

// Packs player data files of a folder into its "data.voror3d" (LZ4 blocks of
// 128 KiB, one node per file), optionally removing the loose files after.
// False with a reason when any file cannot be read or the archive written.
bool PackPlayerDataArchive(const core::string& folder, const std::vector<core::string>& files, bool removeLooseFiles, core::string& error);
