/*
 * Starts programs from a test and follows them until they end. Process forks a group leader,
 * learns through a pipe whether the exec worked, and sends the program's output to a file that the
 * output calls read back. Once wait has seen the end, the result is stored and the process id is
 * no longer used. runProgram adds a log file, a time limit and a readable result on top.
 */
#include "tests/support/Player.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/FileChanges.h"
#include "tests/support/ProcessGroups.h"

extern char** environ;

namespace testsupport
{

std::string sourcePath(const std::string& relative)
{
    return std::string(VR_SOURCE_DIR) + "/" + relative;
}

std::string builtCartridge(const std::string& folder, const std::string& name)
{
    return std::string(VR_BINARY_DIR) + "/cartridges/" + folder + "/" + name + ".bin";
}

std::string playerPath()
{
    return VR_SARNIX_RUN;
}

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::string& outputPath, const std::string& workingFolder)
    : outputPath_(outputPath)
{
    // Own copies, because argv needs writable pointers. The pointers refer into these strings, so
    // `words` must not change once argv is filled. All of it is built before the fork, leaving the
    // child little but system calls to make.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // The child says why it could not run the program through this pipe; a
    // successful exec closes it unwritten.
    int report[2];
    // Close-on-exec is set as the pipe is made: a write end inherited by another program started
    // meanwhile would keep the read below from reaching its end.
    if (::pipe2(report, O_CLOEXEC) != 0)
    {
        startError_ = std::strerror(errno);
        return;
    }
    const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();
    const char* output = outputPath_.c_str();
    pid_ = forkInGroup();
    if (pid_ == 0)
    {
        ::close(report[0]);
        int failure = 0;
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The output file is opened before the folder changes, so a relative output path means the
        // same file here as in output(). A relative program path, however, is looked up from the
        // new folder.
        if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0 ||
            (folder != nullptr && ::chdir(folder) != 0))
            failure = errno;
        else
        {
            ::execve(argv[0], argv.data(), environ);
            failure = errno;
        }
        while (::write(report[1], &failure, sizeof failure) < 0 && errno == EINTR)
        {
        }
        // Leaves without running the test's exit handlers or flushing its copied stdio buffers,
        // which would otherwise print twice.
        _exit(127);
    }
    // Saved at once, since the close that follows may change errno.
    const int forkError = errno;
    ::close(report[1]);
    if (pid_ < 0)
    {
        ::close(report[0]);
        startError_ = std::strerror(forkError);
        return;
    }
    int failure = 0;
    ssize_t n;
    // Blocks until the child has either run the program or failed. No bytes means the exec closed
    // the pipe, so the program is running; a whole int is the child's errno. The parent's own
    // write end must be closed by now, or this would never end.
    while ((n = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR)
    {
    }
    ::close(report[0]);
    if (n == ssize_t(sizeof failure))
    {
        // The child is of no more use; with the id back at -1, started() is false, wait gives -1
        // and the destructor does nothing.
        endGroup(pid_);
        pid_ = -1;
        startError_ = std::strerror(failure);
    }
}

Process::~Process()
{
    // After wait has seen the end, the system may give the id to another process, so the group is
    // left alone.
    if (started() && !ended_)
        endGroup(pid_);
}

std::string Process::output() const
{
    return readText(outputPath_);
}

bool Process::waitForText(const std::string& text, double seconds) const
{
    return waitForOutput([&](const std::string& output) { return output.find(text) != std::string::npos; }, seconds);
}

bool Process::waitForOutput(const std::function<bool(const std::string& output)>& done, double seconds) const
{
    // `done` gets the whole output each time, not just what was added.
    return waitForFiles({outputPath_}, [&] { return done(output()); }, seconds);
}

namespace
{
// The function (and, with debug information, the line) of each frame that a
// crashed program's report (tests/support/CrashReport.cpp) gives only as an
// offset into its file: "FILE(+0x1f2e3)[0x...]".
std::string NameCrashFrames(const std::string& output)
{
    // The last report counts, should the output hold several; without one the result is empty.
    const size_t start = output.rfind("*** stopped by signal ");
    if (start == std::string::npos) return {};
    std::string named = "*** the stack's functions:\n";
    std::istringstream lines(output.substr(start));
    for (std::string line; std::getline(lines, line) && line.rfind("*** end of stack", 0) != 0;)
    {
        const size_t open = line.find("(+0x"), close = line.find(')', open);
        if (open == std::string::npos || close == std::string::npos || line.find('\'') != std::string::npos)
        {
            if (line.find('[') != std::string::npos) named += "  " + line + "\n";
            continue;
        }
        // "prog(+0x1f2e3)[0x...]" gives the file "prog" and the offset "0x1f2e3". Lines of another
        // form, or with a quote that would break the shell command, were kept as they are above if
        // they hold a '['.
        const std::string file = line.substr(0, open), offset = line.substr(open + 2, close - open - 2);
        std::string answer;
        if (FILE* pipe = ::popen(("addr2line -C -f -p -e '" + file + "' " + offset + " 2>/dev/null").c_str(), "r"))
        {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) answer += buffer;
            ::pclose(pipe);
        }
        while (!answer.empty() && answer.back() == '\n') answer.pop_back();
        named += "  " + (answer.empty() || answer.rfind("??", 0) == 0 ? line : answer + "  (" + file + ")") + "\n";
    }
    return named;
}
} // namespace

// Looks every 5 ms, and at least once even for 0 seconds. Later calls return the stored code.
int Process::wait(double seconds)
{
    if (ended_ || !started()) return code_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        int status = 0;
        // What it started ends with it.
        if (groupLeaderEnded(pid_, status))
        {
            ended_ = true;
            signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            // Exit code 3 gives 3; an end by SIGKILL (9) gives 137.
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + signal_;
            if (signal_ != 0)
                if (const std::string named = NameCrashFrames(output()); !named.empty())
                    std::ofstream(outputPath_, std::ios::app) << named;
            return code_;
        }
        // Nothing is stored on a timeout, so the caller may signal the program and wait again.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Process::signal(int number) const
{
    if (started() && !ended_) ::kill(pid_, number);
}

long Process::residentKib() const
{
    if (!started() || ended_) return 0;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
    {
        // From "VmRSS: 5120 kB" stol skips the blanks, reads 5120 and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

std::string RunResult::describe() const
{
    std::string text = "command: " + command + "\nexit code: " + std::to_string(exitCode);
    if (!output.empty()) text += "\noutput:\n" + output;
    return text;
}

namespace
{

// Adds a line of our own after whatever the program printed.
void addNote(std::string& output, const std::string& note)
{
    if (!output.empty() && output.back() != '\n') output.push_back('\n');
    output.append(note);
}

std::string quoted(const std::string& arg)
{
    std::string q(1, '\'');
    q.append(arg).push_back('\'');
    return q;
}

} // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, int timeoutSeconds)
{
    RunResult result;
    result.command = quoted(program);
    for (const std::string& a : args)
        result.command.append(" ").append(quoted(a));

    // Atomic, so that runs on several threads of this process get different log names.
    static std::atomic<int> runs{0};
    const TempFile log("run-" + std::to_string(++runs) + ".log");
    Process process(program, args, log.path());
    if (!process.started())
    {
        addNote(result.output, "could not start: " + process.startError());
        return result;
    }
    const int code = process.wait(timeoutSeconds);
    // The program did start, so a negative code can only mean the time ran out. The second wait
    // collects the killed program before its output is read; exitCode stays -1.
    if (code < 0)
    {
        process.signal(SIGKILL);
        process.wait(timeoutSeconds);
        result.output = process.output();
        addNote(result.output, "(killed after " + std::to_string(timeoutSeconds) + " s)");
    }
    else if (process.endingSignal() != 0)
    {
        // exitCode stays -1 here too; the 128 + signal value from wait is not passed on, and the
        // note names the signal instead.
        result.output = process.output();
        addNote(result.output, "(ended by signal " + std::to_string(process.endingSignal()) + ")");
    }
    else
    {
        result.output = process.output();
        result.exitCode = code;
    }
    return result;
}

RunResult runPlayer(const std::vector<std::string>& args, int timeoutSeconds)
{
    return runProgram(playerPath(), args, timeoutSeconds);
}

} // namespace testsupport
