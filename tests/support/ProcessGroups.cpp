#include "tests/support/ProcessGroups.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace testsupport
{
namespace
{
// The leaders of the groups still to end. Fixed slots: the signal handler
// reads them without a lock.
constexpr int kSlots = 256;
std::atomic<pid_t> g_Leaders[kSlots];

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction g_Previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];

void EndAllGroups()
{
    for (std::atomic<pid_t>& slot : g_Leaders)
        if (const pid_t leader = slot.load(); leader > 0)
            ::kill(-leader, SIGKILL);
}

void OnEndingSignal(int number)
{
    EndAllGroups();
    // Then as the program would have ended without us.
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        if (kEndingSignals[i] == number)
            ::sigaction(number, &g_Previous[i], nullptr);
    ::raise(number);
}

// Every program started from here prints its stack when it dies of a fatal
// signal (tests/support/CrashReport.cpp). Set in this program's own
// environment before the first child, so that programs started another way
// (a shell, a script) have it too. A sanitized build reports crashes itself,
// and its runtime must come first.
void PreloadCrashReport()
{
#if !defined(VR_SANITIZED) && defined(VR_CRASH_REPORT)
    const char* held = std::getenv("LD_PRELOAD");
    std::string list = VR_CRASH_REPORT;
    if (held != nullptr && *held != '\0')
    {
        if (std::string(held).find(VR_CRASH_REPORT) != std::string::npos) return;
        list += std::string(":") + held;
    }
    ::setenv("LD_PRELOAD", list.c_str(), 1);
#endif
}

void InstallOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_handler = &OnEndingSignal;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
            ::sigaction(kEndingSignals[i], &action, &g_Previous[i]);
        std::atexit(&EndAllGroups);
        PreloadCrashReport();
        // CTest killed: this program ends, and its groups with it.
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::raise(SIGTERM);
    });
}

void Remember(pid_t leader)
{
    for (std::atomic<pid_t>& slot : g_Leaders)
    {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, leader))
            return;
    }
}

void Forget(pid_t leader)
{
    for (std::atomic<pid_t>& slot : g_Leaders)
    {
        pid_t held = leader;
        if (slot.compare_exchange_strong(held, 0))
            return;
    }
}

int Reap(pid_t leader)
{
    int status = 0;
    while (::waitpid(leader, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}
} // namespace

pid_t forkInGroup()
{
    InstallOnce();
    const pid_t parent = ::getpid();
    // The kernel's parent-death signal follows the thread that forks: only a
    // child of the main thread (which lives as long as the program) takes it.
    const bool fromMainThread = ::syscall(SYS_gettid) == parent;
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The parent's groups are not this child's to end.
        for (std::atomic<pid_t>& slot : g_Leaders)
            slot.store(0);
        ::setpgid(0, 0);
        if (fromMainThread)
        {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                _exit(127);
        }
        return 0;
    }
    if (child < 0)
        return -1;
    // Both sides set the group, so that it exists whichever runs first.
    ::setpgid(child, child);
    Remember(child);
    return child;
}

bool groupLeaderEnded(pid_t leader, int& status)
{
    siginfo_t info = {};
    // Seen without reaping: while the leader is not reaped its id names the group.
    if (::waitid(P_PID, id_t(leader), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != leader)
        return false;
    ::kill(-leader, SIGKILL);
    status = Reap(leader);
    Forget(leader);
    return true;
}

int waitGroup(pid_t leader)
{
    siginfo_t info = {};
    while (::waitid(P_PID, id_t(leader), &info, WEXITED | WNOWAIT) != 0)
        if (errno != EINTR)
            break;
    return endGroup(leader);
}

int endGroup(pid_t leader)
{
    ::kill(-leader, SIGKILL);
    const int status = Reap(leader);
    Forget(leader);
    return status;
}

} // namespace testsupport
