/*
 * Runs an X server of its own and drives a player's window in it through xdotool. The constructor
 * starts Xvfb, reads the display number from its output and sets DISPLAY, which programs started
 * later inherit. focusWindowOf() has to succeed before click(), move() and resize(), which return
 * false while window_ is empty.
 */
#include "tests/support/XvfbSession.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace testsupport
{
namespace
{
constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr int kToolSeconds = 60;
} // namespace

XvfbSession::XvfbSession(const std::string& screen, const std::string& logPath)
{
    // Both tools are looked for before anything starts, and toolMissing_ tells this case from a
    // server that did not come up.
    for (const char* tool : {kXvfb, kXdotool})
        if (access(tool, X_OK) != 0)
        {
            failure_ = std::string(tool) + " is missing (scripts/setup installs it)";
            toolMissing_ = true;
            return;
        }
    server_ = std::make_unique<Process>(kXvfb, std::vector<std::string>{"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, logPath);
    // -displayfd writes the display number it chose on a line of its own.
    for (int i = 0; i < 200 && display_.empty(); ++i)
    {
        // The whole output is read again each round, and only a line made of digits alone counts,
        // so other messages are passed over: "99" gives ":99". 200 rounds with 0.1 s pauses wait
        // about 20 seconds.
        std::istringstream lines(server_->output());
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) display_ = ":" + line;
        if (display_.empty()) usleep(100000);
    }
    if (display_.empty())
    {
        failure_ = "Xvfb did not start: " + server_->output();
        return;
    }
    setenv("DISPLAY", display_.c_str(), 1);
}

XvfbSession::~XvfbSession()
{
    // DISPLAY is removed, not put back to an earlier value, and only if the constructor got as far
    // as setting it.
    if (!display_.empty()) unsetenv("DISPLAY");
    server_.reset();
}

RunResult XvfbSession::xdotool(const std::vector<std::string>& args) const { return runProgram(kXdotool, args, kToolSeconds); }

bool XvfbSession::focusWindowOf(const Process& player, std::string& error)
{
    // A window found before it is mapped refuses the focus (BadMatch): wait for a viewable one.
    const RunResult found = xdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(player.pid())});
    std::istringstream ids(found.output);
    std::string window;
    // The search may print several windows, one id a line; this takes the first.
    ids >> window;
    if (found.exitCode != 0 || window.empty())
    {
        error = "no window of the player: " + found.describe();
        return false;
    }
    const RunResult focused = xdotool({"windowfocus", "--sync", window});
    if (focused.exitCode != 0)
    {
        error = "the window did not take the focus: " + focused.describe();
        return false;
    }
    // Kept only once the focus is taken, so a failed call leaves the earlier window in use.
    window_ = window;
    return true;
}

bool XvfbSession::click(int x, int y) const
{
    if (window_.empty()) return false;
    // The position is relative to the window. If the pointer cannot be moved, the button is not
    // pressed.
    return xdotool({"mousemove", "--window", window_, "--sync", std::to_string(x), std::to_string(y)}).exitCode == 0 &&
           xdotool({"click", "1"}).exitCode == 0;
}

bool XvfbSession::move(int x, int y) const
{
    if (window_.empty()) return false;
    return xdotool({"mousemove", "--window", window_, "--sync", std::to_string(x), std::to_string(y)}).exitCode == 0;
}

bool XvfbSession::resize(int width, int height) const
{
    if (window_.empty()) return false;
    return xdotool({"windowsize", "--sync", window_, std::to_string(width), std::to_string(height)}).exitCode == 0;
}
} // namespace testsupport
