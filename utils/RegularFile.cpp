#include "utils/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
// Why a file of this kind is not read; empty for a regular file.
std::string NotAFile(mode_t mode)
{
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is not a regular file";
}
} // namespace

FileHandle OpenRegularFile(const std::string& path, uint64_t& length, std::string& error)
{
    FileHandle none(nullptr, &std::fclose);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        error = std::strerror(errno);
        return none;
    }
    if (error = NotAFile(st.st_mode); !error.empty()) return none;
    // Not blocking, and checked again once open: the name may have been given
    // to a pipe in between.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        error = std::strerror(errno);
        return none;
    }
    if (fstat(fd, &st) != 0 || !(error = NotAFile(st.st_mode)).empty())
    {
        if (error.empty()) error = std::strerror(errno);
        close(fd);
        return none;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FileHandle file(fdopen(fd, "rb"), &std::fclose);
    if (!file)
    {
        error = std::strerror(errno);
        close(fd);
        return none;
    }
    length = static_cast<uint64_t>(st.st_size);
    return file;
}

bool ReadRegularFile(const std::string& path, uint64_t limit, const char* limitText, std::string& bytes, std::string& error)
{
    bytes.clear();
    uint64_t length = 0;
    const FileHandle file = OpenRegularFile(path, length, error);
    if (!file) return false;
    if (length > limit)
    {
        error = "the file is larger than " + std::string(limitText);
        return false;
    }
    // Up to one byte past the limit: a file that grew since it was measured is still caught.
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0 && bytes.size() <= limit) bytes.append(chunk, n);
    if (std::ferror(file.get()))
    {
        error = std::strerror(errno);
        bytes.clear();
        return false;
    }
    if (bytes.size() > limit)
    {
        error = "the file is larger than " + std::string(limitText);
        bytes.clear();
        return false;
    }
    return true;
}
