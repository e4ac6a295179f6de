/*
 * Writes a shell script that records its arguments and puts its folder first on PATH, so a lookup
 * of that name finds the script. The runs reach the test only through calls.txt, which calls()
 * reads afresh and waitForCalls() polls.
 */
#include "tests/support/StandInCommand.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace testsupport
{

StandInCommand::StandInCommand(const std::string& name)
    : folder_("stand-in-" + name)
{
    const std::string script = folder_.path(name);
    // The line is put together first and appended by one printf; arguments `a` and `b c` give "2
    // [a] [b c]". dirname finds the folder whatever the caller's working directory.
    writeText(script, "#!/bin/sh\n"
                      "line=\"$#\"\n"
                      "for a in \"$@\"; do line=\"$line [$a]\"; done\n"
                      "printf '%s\\n' \"$line\" >> \"$(dirname \"$0\")/calls.txt\"\n");
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath_ = path != nullptr ? path : "";
    setenv("PATH", (folder_.root().string() + ":" + oldPath_).c_str(), 1);
}

StandInCommand::~StandInCommand()
{
    setenv("PATH", oldPath_.c_str(), 1);
}

std::vector<std::string> StandInCommand::calls() const
{
    std::istringstream in(readText(folder_.path("calls.txt")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool StandInCommand::waitForCalls(size_t count, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The count is tested before the deadline, so runs already recorded succeed even with
    // `seconds` at 0.
    while (calls().size() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testsupport
