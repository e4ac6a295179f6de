/*
 * Waits on inotify watches of the paths' folders, asking the condition again after each wake-up or
 * after 100 milliseconds without one.
 */
#include "tests/support/FileChanges.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace testsupport
{

bool waitForFiles(const std::vector<std::string>& paths, const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // The watches are set before the condition is first asked, so a change that falls between
    // asking and polling is still queued and wakes the poll.
    for (const std::string& path : paths)
    {
        // The folder, not the file: the file may not be there yet, or be made anew.
        const std::string folder = std::filesystem::path(path).parent_path().string();
        if (watch >= 0) ::inotify_add_watch(watch, folder.empty() ? "." : folder.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO);
    }
    bool held = false;
    while (!(held = done()) && std::chrono::steady_clock::now() < deadline)
    {
        if (watch < 0)
        {
            ::usleep(100000);
            continue;
        }
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0)
        {
            // The events' content is not used, but the queue must be emptied or the next poll
            // would return at once. The descriptor is non-blocking, so read ends the loop when
            // nothing is left.
            alignas(inotify_event) char events[4096];
            while (::read(watch, events, sizeof events) > 0)
            {
            }
        }
    }
    if (watch >= 0) ::close(watch);
    return held;
}

} // namespace testsupport
