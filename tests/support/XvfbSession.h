// A window session for the player's tests: an Xvfb server on a display of
// its own (DISPLAY set for the test's children while it lives), the
// player's window found and focused, and keys typed into it with xdotool.
// Without the tools a test is skipped, or fails on CI (scripts/setup
// installs them).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/Player.h"

namespace testsupport
{
class XvfbSession
{
public:
    // Starts Xvfb with one screen of that size ("640x480x24"); its output goes to logPath.
    XvfbSession(const std::string& screen, const std::string& logPath);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // Empty when the session runs; else why not (a missing tool, a server that did not start).
    const std::string& failure() const { return failure_; }
    // The missing tool was the reason: skip the test outside CI.
    bool toolMissing() const { return toolMissing_; }

    // Waits for the window of that process and gives it the keyboard.
    bool focusWindowOf(const Process& player, std::string& error);
    RunResult xdotool(const std::vector<std::string>& args) const;
    // One key pressed and released ("Return", "Escape").
    bool key(const std::string& name) const { return xdotool({"key", name}).exitCode == 0; }
    // Text typed one character after another into the focused window.
    bool type(const std::string& text) const { return xdotool({"type", "--delay", "40", text}).exitCode == 0; }
    // The mouse moved to a point of the focused window (origin top left) and its left button clicked there.
    bool click(int x, int y) const;
    // The mouse moved to a point of the focused window (origin top left; a point outside it is off the window).
    bool move(int x, int y) const;
    // The focused window given a new size, as a person drags its corner.
    bool resize(int width, int height) const;

private:
    std::unique_ptr<Process> server_;
    std::string display_;
    std::string window_; // the player's, once focused
    std::string failure_;
    bool toolMissing_ = false;
};
} // namespace testsupport

// In a test body: a session that cannot run skips the test, or fails it on CI.
#define VR_REQUIRE_XVFB_SESSION(session)                                                                                            \
    do                                                                                                                             \
    {                                                                                                                              \
        if (!(session).failure().empty())                                                                                          \
        {                                                                                                                          \
            const char* ci = std::getenv("CI");                                                                                    \
            if ((session).toolMissing() && !(ci && std::string(ci) == "true")) GTEST_SKIP() << (session).failure();                 \
            FAIL() << (session).failure();                                                                                         \
        }                                                                                                                          \
    } while (false)
