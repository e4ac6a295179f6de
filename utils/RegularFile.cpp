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

namespace
{
bool FailWrite(std::string& error, int why)
{
    error = std::strerror(why);
    errno = why;
    return false;
}
} // namespace

bool WritableTarget(const std::string& path, std::string& error)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT || FailWrite(error, errno);
    if (S_ISREG(st.st_mode)) return true;
    error = S_ISLNK(st.st_mode) ? "it is a symbolic link, not a file" : NotAFile(st.st_mode);
    errno = 0;
    return false;
}

FileReplacement::~FileReplacement()
{
    if (file_ == nullptr) return;
    std::fclose(file_);
    unlink(temporary_.c_str());
}

bool FileReplacement::Begin(const std::string& target, std::string& error)
{
    errno = 0;
    if (file_ != nullptr || !WritableTarget(target, error)) return false;
    target_ = target;
    temporary_ = target + ".XXXXXX";
    const int fd = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd < 0) return FailWrite(error, errno);
    // A file replaced keeps who may read it.
    struct stat old;
    fchmod(fd, stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr)
    {
        const int why = errno;
        close(fd);
        unlink(temporary_.c_str());
        return FailWrite(error, why);
    }
    return true;
}

bool FileReplacement::Finish(std::string& error)
{
    if (file_ == nullptr) return FailWrite(error, EBADF);
    // The first failure is the one to tell: a full disk fails the write, and the flush after it again.
    int why = std::ferror(file_) ? (errno != 0 ? errno : EIO) : 0;
    const auto step = [&why](bool ok) {
        if (!ok && why == 0) why = errno != 0 ? errno : EIO;
    };
    step(std::fflush(file_) == 0);
    step(fsync(fileno(file_)) == 0);
    step(std::fclose(file_) == 0);
    file_ = nullptr;
    // The target may have become a link or a pipe while the file was written.
    std::string refusal;
    if (why == 0 && !WritableTarget(target_, refusal))
    {
        unlink(temporary_.c_str());
        error = refusal;
        return false;
    }
    if (why == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) why = errno;
    if (why != 0)
    {
        unlink(temporary_.c_str());
        return FailWrite(error, why);
    }
    return true;
}

bool ReplaceRegularFile(const std::string& path, const void* data, size_t size, std::string& error)
{
    FileReplacement out;
    if (!out.Begin(path, error)) return false;
    if (size > 0 && std::fwrite(data, 1, size, out.Stream()) != size && errno == 0) errno = EIO;
    return out.Finish(error);
}
