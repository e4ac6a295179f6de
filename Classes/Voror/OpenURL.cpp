#include "Classes/Voror/OpenURL.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "Runtime/Logging/LogAssert.h"

extern char** environ;

namespace
{
// The address comes from script code: only schemes the desktop hands to a
// browser or mail program, and no spaces, control or non-ASCII bytes that an
// opener might read as something else.
bool IsOpenable(const std::string& url)
{
    bool known = false;
    for (const char* scheme : {"http://", "https://", "mailto:"})
    {
        const size_t n = std::strlen(scheme);
        known = known || (url.size() > n && strncasecmp(url.c_str(), scheme, n) == 0);
    }
    if (!known)
        return false;
    for (unsigned char c : url)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}
} // namespace

namespace Application
{
pid_t OpenURL(const std::string& url)
{
    if (!IsOpenable(url))
    {
        DebugLogMessage("OpenURL: only http, https and mailto addresses of visible ASCII characters are opened", 0, __FILE__,
                        __LINE__, kLogModeWarning);
        return 0;
    }
    std::string address = url;
    char program[] = "xdg-open";
    char* argv[] = {program, address.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The player ignores SIGPIPE; the opener and what it starts should not.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
    {
        const std::string message = std::string("OpenURL: cannot start xdg-open: ") + std::strerror(failed);
        DebugLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning);
        return 0;
    }
    // The opener may run as long as the browser it starts; it is waited for
    // beside the player so that it never stays behind as a zombie.
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return pid;
}
} // namespace Application
