// A program the test starts in a process group of its own (optionally as
// another user), its standard output and error in one file. The group is
// ended with SIGKILL when this goes out of scope, on every exit path.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace servertest
{
class ChildGroup
{
public:
    // `uid` and `gid` -1: the test's own user.
    ChildGroup(const std::string& program, const std::vector<std::string>& args, const std::string& outputPath, uid_t uid = uid_t(-1),
               gid_t gid = gid_t(-1));
    ~ChildGroup();
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;

    bool Started() const { return m_Pid > 0; }
    pid_t Pid() const { return m_Pid; }
    std::string Output() const;
    // Polls the output for `text` up to `seconds` (false early when the program ended).
    bool WaitForText(const std::string& text, double seconds) const;
    // Signals the whole group.
    void Signal(int number) const;
    // Its exit status (128 + signal when a signal ended it), -1 while it still runs after `seconds`.
    int Wait(double seconds);
    // SIGTERM (or `first`), then SIGKILL after `seconds`; the exit status.
    int Stop(int first, double seconds);

private:
    std::string m_OutputPath;
    pid_t m_Pid = -1;
    bool m_Ended = false;
    int m_Status = -1;
};

// The first line of the output that starts with `prefix`, without it; "" when none.
std::string LineAfter(const std::string& output, const std::string& prefix);
// A text or number member of a web answer's "data"; "" when it has none.
std::string DataMember(const std::string& body, const std::string& name);
// A cloud slot's picture as far as the server reads one: a PNG's signature and
// header chunk (RGB, `width` x `height`), then `body` bytes of its own.
std::string SlotPicture(size_t body, uint32_t width = 320, uint32_t height = 224);
} // namespace servertest
