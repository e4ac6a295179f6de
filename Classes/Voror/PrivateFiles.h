#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Small files of the user's own data (preferences, scheduled notifications):
// read whole, written whole through the one file writer (utils/RegularFile.h:
// a link or a pipe at the name is refused) with mode 0600, and set aside
// rather than overwritten when damaged.
using PrivateFileWriteFunction = ssize_t (*)(int fd, const void* data, size_t size);

// Only a regular file of at most 64 MiB is read; false with the reason in `error`.
bool ReadPrivateFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);
// Makes the folder (mode 0700) when missing; the rename reaches the disk too.
bool WritePrivateFile(const std::string& path, const std::string& data, PrivateFileWriteFunction write, std::string* error);
// Renames a damaged file to "<path>.damaged"; returns that name.
std::string SetDamagedFileAside(const std::string& path);
// Reads the file (stale temporaries removed first) and hands its bytes to
// `parse`. A missing file is no error; one that cannot be read is logged; one
// that `parse` refuses is set aside and logged as "<owner>: <path> is damaged
// (<reason>); it was moved to <path>.damaged and <fallback>". True when parsed.
bool LoadPrivateFile(const std::string& path, const char* owner, const char* fallback,
                     const std::function<bool(const std::vector<uint8_t>& bytes, std::string* reason)>& parse);
