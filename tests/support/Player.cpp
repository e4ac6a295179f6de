#include "tests/support/Player.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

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
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        pid_ = -1;
        startError_ = std::strerror(spawned);
    }
}

Process::~Process()
{
    if (started() && !ended_)
    {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
}

std::string Process::output() const
{
    return readText(outputPath_);
}

bool Process::waitForText(const std::string& text, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        if (output().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Process::wait(double seconds)
{
    if (ended_ || !started()) return code_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
        {
            ended_ = true;
            signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + signal_;
            return code_;
        }
        if (done < 0 && errno != EINTR) return -1;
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

    static std::atomic<int> runs{0};
    const TempFile log("run-" + std::to_string(++runs) + ".log");
    Process process(program, args, log.path());
    if (!process.started())
    {
        addNote(result.output, "could not start: " + process.startError());
        return result;
    }
    const int code = process.wait(timeoutSeconds);
    if (code < 0)
    {
        process.signal(SIGKILL);
        process.wait(timeoutSeconds);
        result.output = process.output();
        addNote(result.output, "(killed after " + std::to_string(timeoutSeconds) + " s)");
    }
    else if (process.endingSignal() != 0)
    {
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
