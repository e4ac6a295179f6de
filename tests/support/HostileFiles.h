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

// Puts a symbolic link to `file` at `path`, whatever stood there removed, so
// that a reader of a name of its own meets the hostile file there.
void PlaceAt(const std::string& path, const HostileFile& file);
} // namespace testsupport

#include <memory>

#include "tests/support/SmallDisk.h"

namespace testsupport
{
// The places a person may name as a writer's output: a new name and a
// regular file, which are written, and a folder, a named pipe, a device
// node, a symbolic link (to a regular file), a dangling one, a symbolic link loop and a file
// on a full disk, which are refused and stay as they were. `reason` is what
// the refusal says; empty for the two that are written.
struct HostileTarget
{
    const char* what;
    std::string path;
    std::string reason;
};

class HostileTargets
{
public:
    // Made in `folder`; `old` is what the regular file, the link's file and
    // the file on the full disk hold before. `name` is the file name each
    // target takes (a writer may ask for an extension).
    HostileTargets(const TempFolder& folder, const std::string& old, const std::string& name = "out");
    const std::vector<HostileTarget>& Targets() const { return targets_; }
    // Empty when the target is as a refused write must leave it: the same
    // kind of thing, the old bytes in the files, and no other file beside it
    // (no temporary file left); else what differs.
    std::string Unchanged(const HostileTarget& target) const;

private:
    std::string old_;
    std::vector<HostileTarget> targets_;
    std::unique_ptr<SmallDisk> disk_;
};
} // namespace testsupport
