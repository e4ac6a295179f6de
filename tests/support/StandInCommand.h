#pragma once
// A stand-in for a command the code under test starts through PATH: a shell
// script of that name in a folder put first on PATH while this lives. Each
// run appends one line "<argument count> [<argument>]..." to a file beside it.
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace testsupport
{

class StandInCommand
{
public:
    explicit StandInCommand(const std::string& name);
    // Puts PATH back as it was.
    ~StandInCommand();
    StandInCommand(const StandInCommand&) = delete;
    StandInCommand& operator=(const StandInCommand&) = delete;

    // The recorded runs, in the order they wrote.
    std::vector<std::string> calls() const;
    // Polls until `count` runs are recorded; false after `seconds`.
    bool waitForCalls(size_t count, double seconds) const;

private:
    TempFolder folder_;
    std::string oldPath_;
};

} // namespace testsupport
