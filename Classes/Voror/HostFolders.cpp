/*
 * Works out the folders the application keeps its files in, and holds each path as a heap string
 * whose character pointer is handed to callers. The getters go through one shared cache, which
 * first drops the user folders if the application's identity has moved on, and then fill an empty
 * slot on demand. The rest stands apart from that cache: making folder chains, marking files for
 * backup tools and looking up language codes.
 */
#include "Classes/Voror/HostFolders.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/Files/ApplicationIdentity.h"

namespace
{
struct Folders
{
    // Held by pointer so that moving an entry to the retired list leaves its characters where
    // callers' pointers expect them.
    std::unique_ptr<std::string> data, documents, library, caches;
    uint32_t identity = 0;
    // Paths handed out before the identity changed stay valid.
    std::vector<std::unique_ptr<std::string>> retired;
};

Folders& Cache()
{
    static Folders folders;
    // The user's folders follow the application's identity (the player settings name it once read).
    if (folders.identity != ApplicationIdentityGeneration())
    {
        folders.identity = ApplicationIdentityGeneration();
        // The data folder is left out because it comes from the executable's path, not the
        // identity. A moved-from slot is null, so the next getter works the path out again.
        for (std::unique_ptr<std::string>* slot : {&folders.documents, &folders.library, &folders.caches})
            if (*slot) folders.retired.push_back(std::move(*slot));
    }
    return folders;
}

// An XDG variable counts only as an absolute path.
std::unique_ptr<std::string> XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    // With the variable unset or relative and HOME=/home/u, ".config" gives "/home/u/.config/"
    // plus the application's folder name.
    const char* value = std::getenv(variable);
    std::string base;
    if (value && value[0] == '/')
        base = value;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/" + fallbackBelowHome;
    else
        return nullptr;
    return std::make_unique<std::string>(base + "/" + ApplicationFolderName());
}

const char* Path(const std::unique_ptr<std::string>& p)
{
    return p ? p->c_str() : nullptr;
}

const char* CachedXdgFolder(std::unique_ptr<std::string>& slot, const char* variable, const char* fallbackBelowHome)
{
    // A null result leaves the slot empty, so a later call tries the environment again.
    if (!slot)
        slot = XdgFolder(variable, fallbackBelowHome);
    return Path(slot);
}
} // namespace

const char* HostGetDataFolder()
{
    Folders& f = Cache();
    if (!f.data)
    {
        char path[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (n <= 0)
            return nullptr;
        // readlink adds no terminator, so the length has to come from its result.
        std::string exe(path, size_t(n));
        const size_t slash = exe.rfind('/');
        // "/opt/game/player" gives "/opt/game"; "/player" has its only slash at 0 and gives "/",
        // not an empty string.
        f.data = std::make_unique<std::string>(slash == 0 ? std::string("/") : exe.substr(0, slash));
    }
    return Path(f.data);
}

const char* HostGetDocumentsFolder()
{
    return CachedXdgFolder(Cache().documents, "XDG_DATA_HOME", ".local/share");
}

const char* HostGetLibraryFolder()
{
    return CachedXdgFolder(Cache().library, "XDG_CONFIG_HOME", ".config");
}

const char* HostGetCachesFolder()
{
    return CachedXdgFolder(Cache().caches, "XDG_CACHE_HOME", ".cache");
}

void HostResetFolders()
{
    // These strings are freed, not retired, so pointers returned earlier must not be used after
    // this call.
    Folders& f = Cache();
    f.data.reset();
    f.documents.reset();
    f.library.reset();
    f.caches.reset();
}

bool HostMakeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    // Starting at 1 skips the leading slash: "/a/b" makes "/a", then on npos the whole path.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1))
    {
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at == std::string::npos)
            break;
    }
    // EEXIST also covers a plain file of that name, so the end result is checked; errno then tells
    // the caller why.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    return S_ISDIR(st.st_mode);
}

bool HostSetNoBackupFlag(const char* path, bool exclude)
{
    static const char kAttribute[] = "user.xdg.robots.backup";
    if (path == nullptr)
        return false;
    // The value is stored as 5 bytes without a terminator; flags 0 creates the attribute or
    // replaces it.
    if (exclude)
        return setxattr(path, kAttribute, "false", 5, 0) == 0;
    return removexattr(path, kAttribute) == 0;
}

const char* SystemLanguageToISOCode(int language)
{
    // The position is the language number (0 is "af", 10 is "en", 39 is "vi"), so the order must
    // not change.
    static const char* const kCodes[40] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi", "fr",
        "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv",
        "th", "tr", "uk", "vi"};
    return language >= 0 && language < 40 ? kCodes[language] : "";
}
