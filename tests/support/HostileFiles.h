#pragma once
// The files a person may hand any reader by mistake or on purpose, made once
// for a table of cases: damaged copies of a good file, a file longer than the
// reader takes, and paths that are no regular file at all. Every reader of a
// person's files is tested against the whole table.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace testsupport
{
struct HostileFile
{
    const char* what;
    std::string path;
    // What the refusal says, for the paths the one file rule refuses ("it is
    // a named pipe, not a file", the system's text, "the file is larger
    // than"); empty for damaged bytes, which a reader takes or refuses by
    // what it makes of them.
    std::string reason;
};

// The table, made in `folder` from `good`: empty, short (its first bytes),
// zeros, random bytes, every bit flipped, `hugeLength` bytes (a sparse file:
// give one past the reader's limit), a folder, a named pipe, /dev/zero, a
// symbolic link to itself and, unless the tests run as root, a file nobody
// may read.
std::vector<HostileFile> HostileFiles(const TempFolder& folder, const std::vector<uint8_t>& good, uint64_t hugeLength);
std::vector<HostileFile> HostileFiles(const TempFolder& folder, const std::string& good, uint64_t hugeLength);
} // namespace testsupport
