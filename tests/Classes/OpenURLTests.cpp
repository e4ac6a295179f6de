#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Voror/OpenURL.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/StandInCommand.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
// Gone entirely: a zombie would still answer.
bool WaitUntilReaped(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Signal 0 only asks whether the process exists. errno is read only when kill has failed, and
    // ESRCH alone means the pid is gone; another error keeps the loop going until the deadline.
    while (kill(pid, 0) == 0 || errno != ESRCH)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace

TEST(OpenURL, OpensWebAndMailAddressesOnly)
{
    testsupport::StandInCommand opener("xdg-open");
    struct Case
    {
        std::string url;
        bool opens;
    } cases[] = {
        {"https://example.org/", true},
        {"http://example.org/a?b=c&d=$(e)#f", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},
        {"ftp://example.org/", false},
        {"", false},
        {"https://", false},
        {"https://example.org/\nsecond line", false},
        {"https://example.org/ two words", false},
        {"https://ex\xc3\xa4mple.org/", false},
        {"javascript:alert(1)", false},
        {"--help https://example.org/", false},
    };
    ConsoleCapture console;
    std::vector<std::string> expected;
    std::vector<pid_t> children;
    size_t refused = 0;
    for (const Case& c : cases)
    {
        const pid_t pid = Application::OpenURL(c.url);
        EXPECT_EQ(pid > 0, c.opens) << c.url;
        if (pid > 0)
        {
            children.push_back(pid);
            // The characters &, $( ) and # must arrive as written, which shows that no shell has
            // expanded the address on the way.
            expected.push_back("1 [" + c.url + "]");
        }
        else
            ++refused;
    }
    ASSERT_TRUE(opener.waitForCalls(expected.size(), 60));
    std::vector<std::string> calls = opener.calls();
    // The children run side by side and may record their calls in any order, so both lists are
    // sorted before they are compared.
    std::sort(calls.begin(), calls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(console.Count("OpenURL: only http, https and mailto addresses"), refused);
    // The test never waits for these pids itself, so they can vanish only if the code under test
    // reaps them.
    for (pid_t pid : children)
        EXPECT_TRUE(WaitUntilReaped(pid)) << pid;
}

TEST(OpenURL, AMissingOpenerIsLogged)
{
    testsupport::TempFolder empty("openurl-none");
    // The search path holds one empty folder, so no xdg-open can be found even on a machine that
    // has one.
    testsupport::ScopedEnvironment environment("PATH", empty.root().string());
    ConsoleCapture console;
    EXPECT_EQ(Application::OpenURL("https://example.org/"), 0);
    environment.Restore();
    EXPECT_EQ(console.Count("OpenURL: cannot start xdg-open: "), 1u) << console.Get();
}
