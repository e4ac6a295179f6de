#pragma once
// Running the built headless player (or any program) from a test, and finding
// what the build and the source tree hold.
#include <string>
#include <vector>

namespace testsupport
{

// "<source>/<relative>", for golden files kept beside the tests.
std::string sourcePath(const std::string& relative);
// The ROM image a cartridges/<folder>/ build made: "<build>/cartridges/<folder>/<name>.bin".
std::string builtCartridge(const std::string& folder, const std::string& name);
// The headless player built by tools/sarnix-run.
std::string playerPath();

// A path in the temporary folder named after this process and `name`; the file
// is removed when this goes out of scope, whatever the test's outcome.
class TempFile
{
public:
    explicit TempFile(const std::string& name);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct RunResult
{
    int exitCode = -1;   // -1 when the program could not start, was killed or timed out
    std::string output;  // standard output and error together
    std::string command; // the argument list, quoted, for failure messages
    // Command, exit code and output, for a failed assertion's message.
    std::string describe() const;
};

// Runs the program at path `program` with `args` directly (no shell, no PATH
// search, standard input empty), waiting at most `timeoutSeconds` before
// killing it.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     int timeoutSeconds = 120);
// The headless player with `args`.
RunResult runPlayer(const std::vector<std::string>& args, int timeoutSeconds = 120);

} // namespace testsupport
