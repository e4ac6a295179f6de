#include "tests/support/HostileFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

namespace testsupport
{
std::vector<HostileFile> HostileFiles(const TempFolder& folder, const std::vector<uint8_t>& good, uint64_t hugeLength)
{
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        writeFile(folder.path(name), bytes);
        return folder.path(name);
    };
    std::vector<uint8_t> random(good.size() + 64), flipped = good;
    std::mt19937 rng(169);
    for (uint8_t& b : random)
        b = uint8_t(rng());
    for (uint8_t& b : flipped)
        b = uint8_t(~b);
    const std::string huge = write("huge", {});
    std::filesystem::resize_file(huge, hugeLength);
    const std::string pipe = folder.path("pipe");
    mkfifo(pipe.c_str(), 0600);
    const std::string loop = folder.path("loop");
    symlink(loop.c_str(), loop.c_str());
    std::filesystem::create_directories(folder.path("folder"));
    std::vector<HostileFile> files = {
        { "empty", write("empty", {}), "" },
        { "short", write("short", std::vector<uint8_t>(good.begin(), good.begin() + std::min<size_t>(good.size(), 7))), "" },
        { "zeros", write("zeros", std::vector<uint8_t>(good.size() + 64, 0)), "" },
        { "random", write("random", random), "" },
        { "flipped", write("flipped", flipped), "" },
        { "huge", huge, "the file is larger than" },
        { "folder", folder.path("folder"), "it is a folder, not a file" },
        { "named pipe", pipe, "it is a named pipe, not a file" },
        { "device", "/dev/zero", "it is a device, not a file" },
        { "symbolic link loop", loop, "Too many levels of symbolic links" },
    };
    // Permissions hold nobody back who runs as root.
    if (geteuid() != 0)
    {
        const std::string unreadable = write("unreadable", good);
        chmod(unreadable.c_str(), 0);
        files.push_back({ "unreadable", unreadable, "Permission denied" });
    }
    return files;
}

std::vector<HostileFile> HostileFiles(const TempFolder& folder, const std::string& good, uint64_t hugeLength)
{
    return HostileFiles(folder, std::vector<uint8_t>(good.begin(), good.end()), hugeLength);
}
} // namespace testsupport
