// A small disk of its own (a tmpfs) mounted over a folder for one test, so
// that writes there meet a full or a read-only disk as a person's would.
// Mounting takes the right to mount: Mounted() says whether it was given and
// Refusal() why not, for the test to skip with. The disk goes with the object.
#pragma once

#include <sys/mount.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport
{
class SmallDisk
{
public:
    SmallDisk(std::string folder, size_t bytes) : folder_(std::move(folder))
    {
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("none", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!mounted_) refusal_ = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Refusal() const { return refusal_; }

    // Takes every byte left with one file, until the disk says it is full.
    bool Fill()
    {
        const std::string filler = folder_ + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'x');
        ssize_t n = 0;
        while ((n = ::write(fd, block.data(), block.size())) > 0)
        {
        }
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }
    void Empty() { ::unlink((folder_ + "/filler").c_str()); }

    bool MakeReadOnly(bool readOnly)
    {
        return ::mount("none", folder_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
    }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string refusal_;
};
} // namespace testsupport
