#include "tests/support/Player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>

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

TempFile::TempFile(const std::string& name)
    : path_((std::filesystem::temp_directory_path() / ("vr-test-" + std::to_string(::getpid()) + "-" + name))
                .string())
{
}

TempFile::~TempFile()
{
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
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

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        addNote(result.output, "could not make a pipe: " + std::string(strerror(errno)));
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0)
    {
        ::close(pipeFds[0]);
        addNote(result.output, "could not start: " + std::string(strerror(spawned)));
        return result;
    }

    // Read until the program closes its end, then wait for it to end, all
    // within the time allowed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    const auto msLeft = [&]
    {
        const auto left = deadline - std::chrono::steady_clock::now();
        return static_cast<int>(
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    };
    char buffer[4096];
    for (;;)
    {
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, msLeft());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break; // out of time, or poll failed: the wait below settles it
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);

    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && msLeft() > 0)
        ::usleep(5000);
    const bool timedOut = done == 0;
    if (timedOut)
    {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        addNote(result.output, "(killed after " + std::to_string(timeoutSeconds) + " s)");
    }
    else if (done > 0 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (done > 0 && WIFSIGNALED(status))
        addNote(result.output, "(ended by signal " + std::to_string(WTERMSIG(status)) + ")");
    return result;
}

RunResult runPlayer(const std::vector<std::string>& args, int timeoutSeconds)
{
    return runProgram(playerPath(), args, timeoutSeconds);
}

} // namespace testsupport
