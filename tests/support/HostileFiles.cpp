/*
 * Builds awkward paths on disk for tests of readers and writers, each paired with the text a
 * refusal should give. For readers, one call fills a folder with damaged copies of a good file and
 * with special paths, and PlaceAt can link any of them under a name the reader insists on. For
 * writers, the HostileTargets constructor lays out the output places, and after a refused write
 * Unchanged compares what stands there with what was laid out. Apart from /dev/zero the paths lie
 * in the caller's TempFolder, which must outlive their use.
 */
#include "tests/support/HostileFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

namespace testsupport
{
std::vector<HostileFile> HostileFiles(const TempFolder& folder, const std::vector<uint8_t>& good, uint64_t hugeLength)
{
    // Returns the path it wrote, so a row of the table can create its file in place.
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        writeFile(folder.path(name), bytes);
        return folder.path(name);
    };
    // The 64 extra bytes keep the random file from being empty even when `good` is.
    std::vector<uint8_t> random(good.size() + 64), flipped = good;
    // A fixed seed gives the same bytes on every run, so a failing case can be repeated.
    std::mt19937 rng(169);
    for (uint8_t& b : random)
        b = uint8_t(rng());
    for (uint8_t& b : flipped)
        b = uint8_t(~b);
    // Created empty and then stretched: the added length is a hole, which takes no real space
    // where the file system supports sparse files.
    const std::string huge = write("huge", {});
    std::filesystem::resize_file(huge, hugeLength);
    const std::string pipe = folder.path("pipe");
    // Nothing here opens the other end, so a reader that opens the pipe in blocking mode before
    // checking its kind would hang.
    mkfifo(pipe.c_str(), 0600);
    const std::string loop = folder.path("loop");
    symlink(loop.c_str(), loop.c_str());
    std::filesystem::create_directories(folder.path("folder"));
    // The short file takes at most 7 bytes: a 100-byte `good` gives its first 7, a 3-byte one all
    // 3, so the range stays inside `good`.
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
        // Written first and closed afterwards, since the write itself needs the permission.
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

void PlaceAt(const std::string& path, const HostileFile& file)
{
    std::error_code ignored;
    // For a symbolic link this removes the link and not what it points to, so one path can take
    // each row of the table in turn.
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    symlink(file.path.c_str(), path.c_str());
}
} // namespace testsupport

#include <sys/sysmacros.h>

namespace testsupport
{
namespace
{
// The kind of thing at `path`, the link itself for a link.
std::string Kind(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling or looping link still counts as a link. A failed
    // call counts as nothing being there.
    if (lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISREG(st.st_mode)) return "file";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISFIFO(st.st_mode)) return "named pipe";
    if (S_ISLNK(st.st_mode)) return "symbolic link";
    return "device";
}
} // namespace

HostileTargets::HostileTargets(const TempFolder& folder, const std::string& old, const std::string& name) : old_(old)
{
    // Each target in a folder of its own, so what is left beside it can be seen.
    auto place = [&](const std::string& what) {
        const std::string inside = folder.path(what);
        std::filesystem::create_directories(inside);
        return inside + "/" + name;
    };
    // Only the folder is made; the target itself does not exist yet.
    targets_.push_back({ "new name", place("new"), "" });
    const std::string regular = place("regular");
    writeText(regular, old);
    targets_.push_back({ "regular file", regular, "" });
    const std::string inner = place("folder");
    std::filesystem::create_directories(inner);
    targets_.push_back({ "folder", inner, "it is a folder, not a file" });
    const std::string pipe = place("pipe");
    mkfifo(pipe.c_str(), 0600);
    targets_.push_back({ "named pipe", pipe, "it is a named pipe, not a file" });
    // A device node of one's own takes root; /dev/null itself is never handed to a writer under test.
    if (const std::string device = place("device"); mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        targets_.push_back({ "device node", device, "it is a device, not a file" });
    // The linked file lies outside the link's own folder, where it would be taken for a leftover.
    const std::string linked = folder.path("linked");
    writeText(linked, old);
    const std::string link = place("link");
    symlink(linked.c_str(), link.c_str());
    targets_.push_back({ "symbolic link", link, "it is a symbolic link, not a file" });
    const std::string dangling = place("dangling");
    symlink(folder.path("nothing-here").c_str(), dangling.c_str());
    targets_.push_back({ "dangling symbolic link", dangling, "it is a symbolic link, not a file" });
    const std::string loop = place("loop");
    symlink(loop.c_str(), loop.c_str());
    targets_.push_back({ "symbolic link loop", loop, "it is a symbolic link, not a file" });
    // A full disk takes the right to mount a small one.
    const std::string full = folder.path("full");
    // Held by a member, so the small disk lasts as long as the targets do. Where it cannot be
    // mounted, the row is left out.
    disk_ = std::make_unique<SmallDisk>(full, 64 << 10);
    if (disk_->Mounted())
    {
        // The old bytes go in before the disk is filled, while there is still room for them.
        writeText(full + "/" + name, old);
        disk_->Fill();
        targets_.push_back({ "full disk", full + "/" + name, "No space left on device" });
    }
}

std::string HostileTargets::Unchanged(const HostileTarget& target) const
{
    // Pairs a target's label with the kind it must still have. A pipe replaced by a regular file
    // gives "named pipe is now a file"; "new name" has no pair, as nothing stood there.
    const std::string kinds[][2] = {
        { "regular file", "file" }, { "folder", "folder" }, { "named pipe", "named pipe" }, { "device node", "device" },
        { "symbolic link", "symbolic link" }, { "dangling symbolic link", "symbolic link" }, { "symbolic link loop", "symbolic link" },
        { "full disk", "file" },
    };
    for (const auto& kind : kinds)
        if (kind[0] == std::string(target.what) && Kind(target.path) != kind[1])
            return std::string(target.what) + " is now a " + Kind(target.path);
    const std::filesystem::path at(target.path);
    if (Kind(target.path) == "file" && readText(target.path) != old_) return std::string(target.what) + ": the old bytes are gone";
    // Reading follows the link, so this notices a writer that kept the link but wrote through it.
    if (Kind(target.path) == "symbolic link" && std::string(target.what) == "symbolic link" && readText(target.path) != old_)
        return "the linked file's bytes are gone";
    // Two levels up from the target is the folder the dangling link points into; a write through
    // the link would have created the file there.
    if (std::string(target.what) == "dangling symbolic link" && Kind((at.parent_path().parent_path() / "nothing-here").string()) != "nothing")
        return "the dangling link's file was made";
    for (const auto& entry : std::filesystem::directory_iterator(at.parent_path()))
        if (entry.path() != at && entry.path().filename() != "filler")
            return std::string(target.what) + ": " + entry.path().filename().string() + " was left beside it";
    return {};
}
} // namespace testsupport
