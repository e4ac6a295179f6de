#pragma once
// Running the built headless player (or any program) from a test, and finding
// what the build and the source tree hold.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace testsupport
{

// "<source>/<relative>", for golden files kept beside the tests.
std::string sourcePath(const std::string& relative);
// The ROM image a cartridges/<folder>/ build made: "<build>/cartridges/<folder>/<name>.bin".
std::string builtCartridge(const std::string& folder, const std::string& name);
// The headless player built by tools/sarnix-run.
std::string playerPath();

// A program running beside the test, started directly (no shell, no PATH
// search, standard input empty) with its standard output and error in one
// file, in `workingFolder` (empty: the test's own). It leads a process group
// of its own (tests/support/ProcessGroups.h): the group is killed when this
// goes out of scope while the program runs, and when its program has ended.
class Process
{
public:
    Process(const std::string& program, const std::vector<std::string>& args, const std::string& outputPath,
            const std::string& workingFolder = std::string());
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    // Why it did not start.
    const std::string& startError() const { return startError_; }
    pid_t pid() const { return pid_; }
    // What it printed so far.
    std::string output() const;
    // Waits up to `seconds` for `text` in the output.
    bool waitForText(const std::string& text, double seconds) const;
    // Waits up to `seconds` until `done` holds of the output, asked again as
    // the program writes (tests/support/FileChanges.h): false when it never did.
    bool waitForOutput(const std::function<bool(const std::string& output)>& done, double seconds) const;
    // Its exit code, 128 + the signal when a signal ended it, -1 when it
    // still runs after `seconds` (or never started).
    int wait(double seconds);
    // The signal that ended it, 0 while it runs or when it exited.
    int endingSignal() const { return signal_; }
    void signal(int number) const;
    // Resident memory in KiB, 0 once it has gone.
    long residentKib() const;

private:
    std::string outputPath_;
    std::string startError_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int code_ = -1;
    int signal_ = 0;
};

struct RunResult
{
    int exitCode = -1;   // -1 when the program could not start, was killed or timed out
    std::string output;  // standard output and error together
    std::string command; // the argument list, quoted, for failure messages
    // Command, exit code and output, for a failed assertion's message.
    std::string describe() const;
};

// Runs the program at path `program` with `args` as a Process and waits for it,
// at most `timeoutSeconds` before killing it.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     int timeoutSeconds = 120);
// The headless player with `args`.
RunResult runPlayer(const std::vector<std::string>& args, int timeoutSeconds = 120);

} // namespace testsupport
