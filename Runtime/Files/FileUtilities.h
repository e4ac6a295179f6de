// Directory and file helpers over the engine's file system (paths are made
// absolute first), and the uniquely named temporary folders of the bundle
// cache. Every failure is false or an empty path.
#pragma once

#include "Runtime/Core/String.h"
#include "Runtime/Hashing/Hash128.h"

// True when the path is a directory afterwards (an existing file: false).
bool CreateDirectoryAtPath(const core::string& path, bool recursive);
// Creates the missing parents, then the directory. A relative path without
// "/" is created as one directory.
bool CreateDirectoryRecursive(const core::string& path);
// An existing file is left as it is; a directory there fails.
bool CreateFileAtPath(const core::string& path);
// False when nothing is there; a directory only goes with its contents when
// recursive.
bool DeletePath(const core::string& path, bool recursive);
// The folder the application's "Data" folder lies in.
core::string GetApplicationContentsPath();

typedef VororGUID (*TemporaryNameSource)();
// base followed by 32 hex digits of a new GUID, created (one level); each
// name taken already or not creatable logs a warning and the next attempt
// follows; empty when all attempts are used.
core::string CreateTemporaryCacheDirectory(const core::string& base, int attempts, TemporaryNameSource names = &GenerateGUID);
