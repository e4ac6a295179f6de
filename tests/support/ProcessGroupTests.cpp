// A test's children end with the test however it ends: this program runs
// itself as a test program (its disabled helper) that starts a long child,
// then ends that program as CTest would, and sees the child go. This program
// takes the orphans in (a child subreaper), so it can wait for them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
namespace process_group_tests
{
constexpr const char* kHelper = "ProcessGroupHelper.DISABLED_StartsAChildAndWaits";

std::string SelfPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Reaps `pid` once it has ended and came to this program (its parent died);
// false when it still runs after `seconds`.
bool Reaped(pid_t pid, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Run by the tests below only: a long child, its id on standard output, then
// a wait the test cuts short.
TEST(ProcessGroupHelper, DISABLED_StartsAChildAndWaits)
{
    testsupport::TempFolder dir("process-groups");
    testsupport::Process child("/bin/sleep", {"300"}, (dir.root() / "sleep.log").string());
    ASSERT_TRUE(child.started()) << child.startError();
    std::printf("child %d helper %d\n", int(child.pid()), int(::getpid()));
    std::fflush(stdout);
    EXPECT_EQ(child.wait(120), -1);
}

TEST(ProcessGroups, ATestsChildEndsWhenTheTestIsKilledEndedOrLosesCTest)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    const std::vector<std::string> helperArgs{std::string("--gtest_filter=") + kHelper, "--gtest_also_run_disabled_tests"};
    const struct
    {
        const char* name;
        bool underShell; // a shell stands for CTest: it is the test program's parent, and it is killed
        int signal;
    } cases[] = {
        {"the test program killed, as at a time-out", false, SIGKILL},
        {"the test program told to end", false, SIGTERM},
        {"the test program interrupted", false, SIGINT},
        {"CTest killed", true, SIGKILL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder dir("process-groups");
        std::vector<std::string> args = helperArgs;
        std::string program = self;
        if (c.underShell)
        {
            args = {"-c", "\"$0\" \"$1\" \"$2\" & wait", self, helperArgs[0], helperArgs[1]};
            program = "/bin/sh";
        }
        testsupport::Process outer(program, args, (dir.root() / "helper.log").string());
        ASSERT_TRUE(outer.started()) << outer.startError();
        ASSERT_TRUE(outer.waitForText("child ", 60)) << outer.output();
        ASSERT_TRUE(outer.waitForText("\n", 10)) << outer.output();
        const std::string text = outer.output();
        const pid_t child = pid_t(std::stol(text.substr(text.find("child ") + 6)));
        const pid_t helper = pid_t(std::stol(text.substr(text.find("helper ") + 7)));
        ASSERT_GT(child, 0);
        outer.signal(c.signal);
        // Under the shell the helper and its child come to this program once
        // the shell is gone; else the child does once the helper is.
        const bool gone = Reaped(child, 20);
        EXPECT_TRUE(gone) << "the test's child outlived it";
        if (c.underShell)
        {
            const bool helperGone = Reaped(helper, 20);
            EXPECT_TRUE(helperGone) << "the test program outlived CTest";
            if (!helperGone)
            {
                ::kill(helper, SIGKILL);
                Reaped(helper, 20);
            }
        }
        if (!gone)
        {
            ::kill(child, SIGKILL);
            Reaped(child, 20);
        }
        outer.wait(60);
    }
}
// Run by the test below only: a program that dies of a bad access in a
// function of its own.
__attribute__((noinline)) void ReadThroughANullPointerOnPurpose(volatile int* where)
{
    std::printf("%d\n", *where);
}

TEST(ProcessGroupHelper, DISABLED_DiesOfABadAccess)
{
    ReadThroughANullPointerOnPurpose(nullptr);
}

// A program a test starts that dies of a signal leaves its stack, with the
// names of its functions, in the output the test keeps.
TEST(ProcessGroups, AProgramThatCrashesLeavesItsStackInItsOutput)
{
#ifdef VR_SANITIZED
    GTEST_SKIP() << "a sanitized program reports its own crashes";
#endif
    testsupport::TempFolder dir("process-groups-crash");
    testsupport::Process crashing(SelfPath(), {"--gtest_filter=ProcessGroupHelper.DISABLED_DiesOfABadAccess", "--gtest_also_run_disabled_tests"},
                                  (dir.root() / "crash.log").string());
    ASSERT_TRUE(crashing.started()) << crashing.startError();
    ASSERT_EQ(crashing.wait(120), 128 + SIGSEGV) << crashing.output();
    const std::string output = crashing.output();
    EXPECT_NE(output.find("*** stopped by signal 11, its stack:"), std::string::npos) << output;
    const size_t named = output.find("*** the stack's functions:");
    ASSERT_NE(named, std::string::npos) << output;
    EXPECT_NE(output.find("ReadThroughANullPointerOnPurpose", named), std::string::npos) << output;
}
} // namespace process_group_tests
} // namespace
