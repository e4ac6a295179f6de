/*
 * Loads and saves small files as a whole. LoadPrivateFile clears stale temporaries, reads through
 * ReadPrivateFile and passes the bytes to the caller's parser; what cannot be read or parsed goes
 * to SetDamagedFileAside and is logged. WritePrivateFile makes the folder, then sends the data
 * through the caller's write function into a replacement for the old file.
 */
#include "Classes/Voror/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/Voror/HostFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "utils/RegularFile.h"

namespace
{
// Far beyond what preferences or notifications hold; a file larger than this
// is not one the app wrote.
constexpr uint64_t kMaxPrivateFileBytes = uint64_t{64} << 20;

std::string FolderOf(const std::string& path)
{
    // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(PrivateFileWriteFunction write, int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size())
    {
        // A write may take only part of the data, so the loop goes on from done, and it retries
        // after an interrupting signal.
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write of zero bytes is no error to the system and sets no errno; EIO gives the
            // caller a reason to report.
            if (n == 0 || errno == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}
} // namespace

bool ReadPrivateFile(const std::string& path, std::vector<uint8_t>& out, std::string& error)
{
    std::string bytes;
    if (!ReadRegularFile(path, kMaxPrivateFileBytes, "64 MiB", bytes, error))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool WritePrivateFile(const std::string& path, const std::string& data, PrivateFileWriteFunction write, std::string* error)
{
    const std::string folder = FolderOf(path);
    if (!HostMakeFolders(folder))
    {
        *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    FileReplacement file;
    std::string why;
    // The steps run in this order and stop at the first failure. Begin and Finish are given why to
    // fill; for WriteAll the comma expression copies errno's text at once and still yields false.
    if (!file.Begin(path, why, 0600) || !(WriteAll(write, file.Descriptor(), data) || (why = std::strerror(errno), false)) || !file.Finish(why))
    {
        *error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

std::string SetDamagedFileAside(const std::string& path)
{
    // An earlier copy set aside is kept too: the first free of ".damaged", ".damaged-2", ...
    std::string aside = path + ".damaged";
    struct stat st;
    // rename would silently replace an existing file, so a free name is searched first. With
    // ".damaged" and ".damaged-2" taken, the result is ".damaged-3". lstat also counts a dangling
    // link as taken.
    for (int n = 2; lstat(aside.c_str(), &st) == 0; ++n)
        aside = path + ".damaged-" + std::to_string(n);
    if (rename(path.c_str(), aside.c_str()) != 0)
        return std::string();
    return aside;
}

bool LoadPrivateFile(const std::string& path, const char* owner, const char* fallback,
                     const std::function<bool(const std::vector<uint8_t>& bytes, std::string* reason)>& parse)
{
    RemoveStaleTemporaries(FolderOf(path), BaseNameOf(path));
    std::vector<uint8_t> bytes;
    std::string error;
    struct stat st;
    // A missing file is no error: there is nothing stored yet.
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return false;
    // What cannot be read or parsed is kept aside rather than replaced by the next save.
    const auto setAside = [&](const std::string& what) {
        const std::string aside = SetDamagedFileAside(path);
        const std::string message = std::string(owner) + ": " + path + what +
            (aside.empty() ? "; it could not be moved aside (" + std::string(std::strerror(errno)) + ") and " : "; it was moved to " + aside + " and ") +
            fallback;
        DebugLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    };
    if (!ReadPrivateFile(path, bytes, error))
    {
        setAside(std::string(" cannot be read: ") + error);
        return false;
    }
    std::string reason;
    if (parse(bytes, &reason))
        return true;
    setAside(" is damaged (" + reason + ")");
    // Missing, unreadable and refused files all return false, so the caller must fall back to its
    // own empty state.
    return false;
}
