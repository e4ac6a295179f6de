#pragma once
// Two-process link tests: players started as child processes with their output
// in a file, free UDP ports, and the hash line the player prints.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace linktest
{

using Clock = std::chrono::steady_clock;

inline const std::string kPlayer = std::string(VR_BINARY_DIR) + "/tools/sarnix-run/sarnix-run";
inline const std::string kDemo = std::string(VR_BINARY_DIR) + "/cartridges/demo/demo.bin";

// A UDP port that nothing on 127.0.0.1 uses right now.
inline int FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A player process whose stdout and stderr go to one file.
class Player
{
public:
    Player(const std::vector<std::string>& args, const std::string& logPath) : log_(logPath)
    {
        std::vector<std::string> all{kPlayer};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, kPlayer.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Player()
    {
        if (pid_ > 0 && !exited_)
        {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    std::string Output() const
    {
        std::ifstream in(log_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool WaitForText(const std::string& text, double seconds) const
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline)
        {
            if (Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Exit code, 128 + signal when killed, -1 when still running at the end.
    int Wait(double seconds)
    {
        if (exited_) return code_;
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline)
        {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
            {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Resident memory in KiB (0 when gone).
    long ResidentKib() const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return 0;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
};

// The player's "hash: frame N ram X picture Y" line, or "" when missing.
inline std::string HashLine(const std::string& output)
{
    const size_t at = output.find("hash: frame ");
    if (at == std::string::npos) return std::string();
    return output.substr(at, output.find('\n', at) - at);
}

// The whole number that follows the first `prefix` in the output, or -1.
inline long NumberAfter(const std::string& output, const std::string& prefix)
{
    const size_t at = output.find(prefix);
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    const char* start = output.c_str() + at + prefix.size();
    const long value = std::strtol(start, &end, 10);
    return end == start ? -1 : value;
}

// Two players of one test: a temporary folder, pad scripts and a free port.
// Generous bounds for a loaded two-core machine; none is a timing target.
inline constexpr double kRunSeconds = 90;
inline constexpr double kStartSeconds = 30;

class LinkPlay : public testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("sarnix-link-test-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        port_ = FreeUdpPort();
        ASSERT_GT(port_, 0);
        write("server-pads.txt", "0 1 -\n100 1 START\n200 1 A+RIGHT\n500 1 -\n900 1 C\n");
        write("client-pads.txt", "0 1 B\n300 1 UP+C\n700 1 -\n1000 1 X+LEFT\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }

    std::vector<std::string> server(std::vector<std::string> extra) const
    {
        extra.insert(extra.end(), {"--pads", path("server-pads.txt"), "--link-server",
                                   "127.0.0.1:" + std::to_string(port_)});
        return extra;
    }
    std::vector<std::string> client(std::vector<std::string> extra) const
    {
        extra.insert(extra.end(), {"--pads", path("client-pads.txt"), "--link-client",
                                   "127.0.0.1:" + std::to_string(port_)});
        return extra;
    }

    std::filesystem::path dir_;
    int port_ = 0;
};

} // namespace linktest
