#include "utils/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>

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

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The rename reaches the disk too: a crash after it keeps the new file.
void SyncFolder(const std::string& folder)
{
    if (const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

constexpr const char* kTemporaryMark = ".tmp-";

// The process a temporary name was made by, or 0 for a name TemporaryName did not make.
pid_t TemporaryOwner(const std::string& name)
{
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0) return 0;
    size_t at = mark + std::strlen(kTemporaryMark), digits = 0;
    long long pid = 0;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 10; ++at, ++digits) pid = pid * 10 + (name[at] - '0');
    // Six letters of mkstemp's after the dash; a set's backup adds "-old".
    const std::string rest = at < name.size() && name[at] == '-' ? name.substr(at + 1) : std::string();
    const bool shaped = rest.size() == 6 || (rest.size() == 10 && rest.compare(6, 4, "-old") == 0);
    return digits > 0 && shaped && pid > 0 && pid <= INT32_MAX ? pid_t(pid) : 0;
}

bool Running(pid_t pid) { return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM; }

// A set's journal, written whole and synced before its first rename: each
// member's temporary and target, each old file's backup, then "end". A
// writer killed during the renames leaves it for the next one in the folder.
constexpr const char* kSetJournalStem = ".file-set";
constexpr const char* kJournalEnd = "end";

// Finishes the renames of a set whose writer was killed after its journal
// was whole: every member still at its temporary name goes to its target, so
// the folder holds the whole new set. A journal never finished goes (its
// writer renamed nothing: the whole old set stands).
void FinishStaleSet(const std::string& journal)
{
    std::string text;
    {
        std::FILE* in = std::fopen(journal.c_str(), "rb");
        if (in == nullptr) return;
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0 && text.size() < (size_t{1} << 24);) text.append(block, n);
        std::fclose(in);
    }
    const std::string ending = std::string("\n") + kJournalEnd + "\n";
    if (text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0)
    {
        std::vector<std::string> folders;
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        {
            const std::string line = text.substr(at, end - at);
            const size_t tab = line.find('\t'), second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
            if (line.compare(0, tab, "rename") == 0 && second != std::string::npos)
            {
                const std::string temporary = line.substr(tab + 1, second - tab - 1), target = line.substr(second + 1);
                struct stat st;
                if (lstat(temporary.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::rename(temporary.c_str(), target.c_str()) == 0)
                    folders.push_back(FolderOf(target));
            }
            else if (line.compare(0, tab, "old") == 0 && tab != std::string::npos)
                unlink(line.substr(tab + 1).c_str());
        }
        for (const std::string& folder : folders) SyncFolder(folder);
    }
    unlink(journal.c_str());
}
} // namespace

std::string TemporaryName(const std::string& folder, const std::string& stem)
{
    return folder + "/" + stem + kTemporaryMark + std::to_string(getpid()) + "-XXXXXX";
}

void RemoveStaleTemporaries(const std::string& folder, const std::string& stem)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale, journals;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        const pid_t owner = TemporaryOwner(name);
        if (owner == 0 || Running(owner)) continue;
        if (name.rfind(std::string(kSetJournalStem) + kTemporaryMark, 0) == 0)
            journals.push_back(name);
        else if (name.compare(0, stem.size(), stem) == 0)
            stale.push_back(name);
    }
    closedir(dir);
    // A set cut off half-way is finished before its members' temporaries could be taken for leftovers.
    for (const std::string& name : journals) FinishStaleSet(folder + "/" + name);
    for (const std::string& name : stale)
    {
        // Only what the writers make there: a file or a folder of their own, never what a link points to.
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode))
            unlink(path.c_str());
        else if (S_ISDIR(st.st_mode))
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
}

bool WritableTarget(const std::string& path, std::string& error)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT || FailWrite(error, errno);
    if (S_ISREG(st.st_mode)) return true;
    error = S_ISLNK(st.st_mode) ? "it is a symbolic link, not a file" : NotAFile(st.st_mode);
    errno = 0;
    return false;
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard()
{
    if (file_ != nullptr) std::fclose(file_);
    if (file_ != nullptr || closed_) unlink(temporary_.c_str());
    file_ = nullptr;
    closed_ = false;
}

int FileReplacement::Descriptor() const { return file_ != nullptr ? fileno(file_) : -1; }

bool FileReplacement::Begin(const std::string& target, std::string& error, int mode)
{
    errno = 0;
    if (file_ != nullptr || closed_ || !WritableTarget(target, error)) return false;
    target_ = target;
    const size_t slash = target.rfind('/');
    temporary_ = TemporaryName(FolderOf(target), slash == std::string::npos ? target : target.substr(slash + 1));
    if (slash == std::string::npos) temporary_.erase(0, 2); // "./": the name as the target gives it
    const int fd = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd < 0) return FailWrite(error, errno);
    // A file replaced keeps who may read it.
    struct stat old;
    const bool replaced = lstat(target.c_str(), &old) == 0;
    fchmod(fd, mode != kModeOfReplacedFile ? mode_t(mode) : replaced ? (old.st_mode & 07777) : 0644);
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

bool FileReplacement::Close(std::string& error)
{
    if (file_ == nullptr) return closed_ || FailWrite(error, EBADF);
    // The first failure is the one to tell: a full disk fails the write, and the flush after it again.
    int why = std::ferror(file_) ? (errno != 0 ? errno : EIO) : 0;
    const auto step = [&why](bool ok) {
        if (!ok && why == 0) why = errno != 0 ? errno : EIO;
    };
    step(std::fflush(file_) == 0);
    step(fsync(fileno(file_)) == 0);
    step(std::fclose(file_) == 0);
    file_ = nullptr;
    closed_ = true;
    if (why == 0) return true;
    Discard();
    return FailWrite(error, why);
}

bool FileReplacement::Commit(std::string& error, bool asNew)
{
    // The target may have become a link or a pipe while the file was written.
    const auto put = [&] {
        if (!asNew) return std::rename(temporary_.c_str(), target_.c_str()) == 0;
        // A link to the whole file, made only where nothing stands (as rename cannot promise), then the temporary name goes.
        if (link(temporary_.c_str(), target_.c_str()) != 0) return false;
        unlink(temporary_.c_str());
        return true;
    };
    if (!WritableTarget(target_, error) || !put())
    {
        const int why = errno;
        Discard();
        return why == 0 ? false : FailWrite(error, why);
    }
    closed_ = false;
    SyncFolder(FolderOf(target_));
    return true;
}

bool FileReplacement::Finish(std::string& error) { return Close(error) && Commit(error); }

bool FileReplacement::FinishAsNew(std::string& error) { return Close(error) && Commit(error, true); }

int WriteNewFile(const std::string& path, const void* data, size_t size, std::string& error)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return EEXIST;
    FileReplacement out;
    if (out.Begin(path, error) && (size == 0 || std::fwrite(data, 1, size, out.Stream()) == size || (errno = errno != 0 ? errno : EIO, false)) &&
        out.FinishAsNew(error))
        return 0;
    return errno != 0 ? errno : -1;
}

bool MakeHomeFolder(const std::string& folder, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    struct stat st;
    const bool found = stat(folder.c_str(), &st) == 0;
    if (found && S_ISDIR(st.st_mode)) return true;
    // The reason is the failure's own, never what an earlier call left in errno.
    const int number = found ? ENOTDIR : errno;
    // The nearest of the folder and its parents that stands in the way.
    std::filesystem::path at(folder);
    bool stands = false;
    while (!(stands = lstat(at.c_str(), &st) == 0) && at.has_relative_path() && at.parent_path() != at) at = at.parent_path();
    if (!stands)
        error = folder + ": " + (made ? made.message() : std::strerror(number));
    else if (S_ISLNK(st.st_mode))
    {
        struct stat target;
        const bool leads = stat(at.c_str(), &target) == 0;
        error = at.string() + ": " + (leads ? "it is a symbolic link to what is not a folder" : "it is a symbolic link to nothing");
    }
    else if (!S_ISDIR(st.st_mode))
        error = at.string() + ": it is not a folder";
    else
        error = folder + ": " + (made ? made.message() : std::strerror(number));
    errno = number != 0 ? number : ENOTDIR;
    return false;
}

FileReplacement* FileSet::Begin(const std::string& target, std::string& error, int mode)
{
    auto file = std::make_unique<FileReplacement>();
    if (!file->Begin(target, error, mode))
    {
        error = target + ": " + error;
        return nullptr;
    }
    files_.push_back(std::move(file));
    return files_.back().get();
}

namespace
{
// The set's journal made and synced in `folder`; its path, or empty with errno set.
std::string WriteJournal(const std::string& folder, const std::string& text)
{
    std::string path = TemporaryName(folder, kSetJournalStem);
    const int fd = mkstemp(path.data());
    if (fd < 0) return {};
    bool whole = true;
    for (size_t at = 0; whole && at < text.size();)
    {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        whole = n > 0;
        if (whole) at += size_t(n);
    }
    whole = whole && fsync(fd) == 0;
    const int number = errno;
    close(fd);
    if (!whole)
    {
        unlink(path.c_str());
        errno = number != 0 ? number : EIO;
        return {};
    }
    SyncFolder(folder);
    return path;
}
} // namespace

bool FileSet::Finish(std::string& error)
{
    const auto fail = [&](const FileReplacement& file, const std::string& why) {
        error = file.Target() + ": " + why;
        const int number = errno;
        files_.clear();
        errno = number;
        return false;
    };
    std::string why;
    for (auto& file : files_)
        if (!file->Close(why)) return fail(*file, why);
    for (auto& file : files_)
        if (!WritableTarget(file->Target(), why)) return fail(*file, why);
    // The old files kept under a second name until every new one is in place.
    std::vector<std::string> kept(files_.size());
    for (size_t i = 0; i < files_.size(); ++i)
        if (const std::string old = files_[i]->TemporaryPath() + "-old"; link(files_[i]->Target().c_str(), old.c_str()) == 0) kept[i] = old;
    std::string text;
    for (size_t i = 0; i < files_.size(); ++i)
    {
        text += "rename\t" + files_[i]->TemporaryPath() + "\t" + files_[i]->Target() + "\n";
        if (!kept[i].empty()) text += "old\t" + kept[i] + "\n";
    }
    text += std::string(kJournalEnd) + "\n";
    const std::string journal = WriteJournal(FolderOf(files_.front()->Target()), text);
    if (journal.empty())
    {
        const int number = errno;
        for (const std::string& old : kept)
            if (!old.empty()) unlink(old.c_str());
        errno = number;
        return fail(*files_.front(), std::strerror(number));
    }
    size_t done = 0;
    for (; done < files_.size(); ++done)
        if (std::rename(files_[done]->TemporaryPath().c_str(), files_[done]->Target().c_str()) != 0) break;
    const int number = errno;
    if (done < files_.size())
        for (size_t i = 0; i < done; ++i)
        {
            if (!kept[i].empty())
                std::rename(kept[i].c_str(), files_[i]->Target().c_str());
            else
                unlink(files_[i]->Target().c_str());
            files_[i]->closed_ = false;
        }
    for (const std::string& old : kept)
        if (!old.empty()) unlink(old.c_str());
    unlink(journal.c_str());
    if (done < files_.size()) return fail(*files_[done], std::strerror(number));
    for (auto& file : files_)
    {
        file->closed_ = false;
        SyncFolder(FolderOf(file->Target()));
    }
    files_.clear();
    return true;
}

bool ReplaceRegularFile(const std::string& path, const void* data, size_t size, std::string& error, int mode)
{
    FileReplacement out;
    if (!out.Begin(path, error, mode)) return false;
    if (size > 0 && std::fwrite(data, 1, size, out.Stream()) != size && errno == 0) errno = EIO;
    return out.Finish(error);
}
