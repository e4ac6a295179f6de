#pragma once

#include <vector>
#include "Runtime/Core/String.h"

// Packs player data files of `folder` into the archive at `archivePath`
// (LZ4 blocks of 128 KiB, one node per file). The archive is written beside
// its name and put in place whole: a failed pack leaves what stood there (a
// folder, a pipe, a device or a link there is refused and left as it is).
// False with a reason when any file cannot be read or the archive written.
bool PackPlayerDataArchive(const core::string& folder, const std::vector<core::string>& files, const core::string& archivePath,
                           core::string& error);
