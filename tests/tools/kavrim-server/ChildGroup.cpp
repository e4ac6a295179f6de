/*
 * Runs a program under test in a forked child that leads its own process group, with its output
 * going to a file that is read back by polling. A successful Wait reaps the child and sets
 * m_Ended, which later waits and signals check before using the pid. The free functions below pick
 * values out of output and web answers, and build a picture for uploads.
 */
#include "tests/tools/kavrim-server/ChildGroup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>

namespace servertest
{
ChildGroup::ChildGroup(const std::string& program, const std::vector<std::string>& args, const std::string& outputPath, uid_t uid, gid_t gid)
    : m_OutputPath(outputPath)
{
    // argv points into the strings of words, so words must stay unchanged until execv; the closing
    // null ends the list.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return;
    if (uid != uid_t(-1)) [[maybe_unused]] int ignored = fchown(out, uid, gid);
    m_Pid = fork();
    if (m_Pid == 0)
    {
        setpgid(0, 0);
        dup2(out, 1);
        dup2(out, 2);
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        // The group goes first, because after setuid the child may no longer have the right to
        // change it. A failure here shows up in Wait as 126, a failed execv as 127.
        if (uid != uid_t(-1) && (setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Both sides set the group, so that a signal right after the fork reaches it.
    if (m_Pid > 0) setpgid(m_Pid, m_Pid);
    close(out);
}

ChildGroup::~ChildGroup()
{
    if (m_Pid <= 0) return;
    kill(-m_Pid, SIGKILL);
    if (!m_Ended)
        while (waitpid(m_Pid, nullptr, 0) < 0 && errno == EINTR) {}
}

std::string ChildGroup::Output() const
{
    std::ifstream in(m_OutputPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ChildGroup::WaitForText(const std::string& text, double seconds) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (Output().find(text) != std::string::npos) return true;
        siginfo_t info{};
        // WNOWAIT leaves the ended child unreaped, so Wait can still collect its status. With
        // WNOHANG, si_pid stays 0 while it runs.
        const bool ended = m_Ended || (m_Pid > 0 && waitid(P_PID, id_t(m_Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_Pid);
        // Read once more, since the text may have been written between the last read and the
        // program's end.
        if (ended) return Output().find(text) != std::string::npos;
        poll(nullptr, 0, 10);
    }
    return false;
}

void ChildGroup::Signal(int number) const
{
    if (m_Pid > 0 && !m_Ended) kill(-m_Pid, number);
}

int ChildGroup::Wait(double seconds)
{
    if (m_Pid <= 0) return -1;
    if (m_Ended) return m_Status;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
        {
            m_Ended = true;
            // An exit code of 3 gives 3; an end by SIGKILL (9) gives 137.
            m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // What the program started (its group) goes with it.
            kill(-m_Pid, SIGKILL);
            return m_Status;
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
        poll(nullptr, 0, 10);
    }
}

int ChildGroup::Stop(int first, double seconds)
{
    Signal(first);
    const int status = Wait(seconds);
    // Real statuses are never negative, so -1 means still running or never started.
    if (status >= 0) return status;
    Signal(SIGKILL);
    return Wait(60);
}

std::string LineAfter(const std::string& output, const std::string& prefix)
{
    for (size_t at = 0; at < output.size();)
    {
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

std::string DataMember(const std::string& body, const std::string& name)
{
    const std::string key = "\"" + name + "\":";
    // Starting at "data" skips members of the same name before it. In {"data":{"id":"ab","n":5}},
    // id gives ab and n gives 5.
    const size_t at = body.find(key, body.find("\"data\":"));
    if (at == std::string::npos) return {};
    const size_t start = at + key.size() + (body[at + key.size()] == '"' ? 1 : 0);
    return body.substr(start, body.find_first_of("\",}", start) - start);
}

std::string SlotPicture(size_t body, uint32_t width, uint32_t height)
{
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Big-endian: 320 becomes 00 00 01 40.
    for (uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png += char((side >> shift) & 0xff);
    png += std::string("\x08\x02\0\0\0", 5);
    png += std::string(4, '\0'); // the header's CRC
    // The bytes before this come to 33, so the result is body + 33 long.
    for (size_t i = 0; i < body; ++i) png += char(i * 7 + 1);
    return png;
}
} // namespace servertest
