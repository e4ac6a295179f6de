#include "utils/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>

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

// Whether process `pid` may have made files last changed at `latest`: it
// runs, and it started before them. One that started after them holds the
// number of a gone process that came round again. Where its start cannot be
// read the files are taken for its own.
bool MayOwn(pid_t pid, const timespec& latest)
{
    if (pid == getpid()) return true;
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    std::string stat, error;
    if (!ReadRegularFile("/proc/" + std::to_string(pid) + "/stat", 4096, "4 KiB", stat, error)) return true;
    // The start, in clock ticks after boot, is the 22nd field; the name before it may hold spaces and parentheses.
    const size_t named = stat.rfind(')');
    if (named == std::string::npos) return true;
    const char* at = stat.c_str() + named + 1;
    for (int field = 2; field < 22 && at != nullptr; ++field) at = std::strchr(at + 1, ' ');
    const long ticks = sysconf(_SC_CLK_TCK);
    timespec real{}, boot{};
    if (at == nullptr || ticks <= 0 || clock_gettime(CLOCK_REALTIME, &real) != 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return true;
    char* end = nullptr;
    const unsigned long long start = std::strtoull(at + 1, &end, 10);
    if (end == at + 1) return true;
    const double started = double(real.tv_sec) + real.tv_nsec * 1e-9 - (double(boot.tv_sec) + boot.tv_nsec * 1e-9 - double(start) / double(ticks));
    // A minute of slack: the start is read off the boot clock, and the wall
    // clock the file times follow may have been set forward since.
    return started <= double(latest.tv_sec) + latest.tv_nsec * 1e-9 + 60.0;
}

// A set's journal, written whole and synced before its first rename: each
// member's temporary and target, each old file's backup, then "end". Every
// member is of the journal's own folder and named by its name there, so the
// next run in that folder reads it the same from any working folder.
constexpr const char* kSetJournalStem = ".file-set";
constexpr const char* kJournalEnd = "end";
// An old file kept under its member's temporary name and this, until the set is whole.
constexpr const char* kBackupMark = "-old";

// The name within its folder: what follows the last slash.
std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary name with the backup's mark after it.
bool IsBackupName(const std::string& name)
{
    const size_t n = std::strlen(kBackupMark);
    return name.size() > n && name.compare(name.size() - n, n, kBackupMark) == 0 && TemporaryOwner(name.substr(0, name.size() - n)) != 0;
}

// A member of a set: the paths of its temporary file, its target and its
// backup; `hadOld` when the journal says an old file was kept (its backup
// may be gone since: put back, or dropped once the set was whole).
struct SetMember
{
    std::string temporary, target, backup;
    bool hadOld = false;
};

// The member whose temporary file is `temporary`, of process `owner`: false
// for a name no FileReplacement of that process makes.
bool MemberOf(const std::string& temporary, pid_t owner, SetMember& member)
{
    const std::string name = NameOf(temporary);
    const size_t mark = name.rfind(kTemporaryMark);
    if (IsBackupName(name) || TemporaryOwner(name) != owner || mark == std::string::npos) return false;
    member.temporary = temporary;
    member.target = temporary.substr(0, temporary.size() - name.size() + mark);
    member.backup = temporary + kBackupMark;
    return true;
}

// What stands at `path`: false when nothing does.
bool Stands(const std::string& path, struct stat& st) { return lstat(path.c_str(), &st) == 0; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the new file of `m` is there: still under its temporary name, or
// already at its target (which then is not the old file its backup holds).
bool NewFileThere(const SetMember& m)
{
    struct stat temporary, target, backup;
    if (Stands(m.temporary, temporary)) return S_ISREG(temporary.st_mode);
    if (!Stands(m.target, target) || !S_ISREG(target.st_mode)) return false;
    return !Stands(m.backup, backup) || !SameFile(target, backup);
}

void SyncFoldersOf(const std::vector<SetMember>& members)
{
    std::vector<std::string> folders;
    for (const SetMember& m : members)
        if (std::find(folders.begin(), folders.end(), FolderOf(m.target)) == folders.end()) folders.push_back(FolderOf(m.target));
    for (const std::string& folder : folders) SyncFolder(folder);
}

// The new set in place: every member still under its temporary name renamed
// to its target, once every such target takes it. False, with the rest left
// as it is, when one cannot be.
bool PutNewInPlace(const std::vector<SetMember>& members)
{
    struct stat st;
    std::string why;
    for (const SetMember& m : members)
        if (Stands(m.temporary, st) && !WritableTarget(m.target, why)) return false;
    for (const SetMember& m : members)
        if (Stands(m.temporary, st) && std::rename(m.temporary.c_str(), m.target.c_str()) != 0) return false;
    SyncFoldersOf(members);
    return true;
}

// The old set back: each backup at its target again, each new file that had
// no old one removed, each temporary file removed. False, with the backups
// not yet put back kept, when one cannot be.
bool PutOldBack(const std::vector<SetMember>& members)
{
    for (const SetMember& m : members)
    {
        struct stat kept, standing;
        if (Stands(m.backup, kept))
        {
            // Two names of one file: the old one never left its place.
            if (Stands(m.target, standing) && SameFile(kept, standing))
                unlink(m.backup.c_str());
            else if (std::rename(m.backup.c_str(), m.target.c_str()) != 0)
                return false;
        }
        else if (!m.hadOld && !Stands(m.temporary, standing) && Stands(m.target, standing) && S_ISREG(standing.st_mode))
            unlink(m.target.c_str());
        unlink(m.temporary.c_str());
    }
    SyncFoldersOf(members);
    return true;
}

// The backups go once the set is whole, and its journal last.
void DropBackups(const std::vector<SetMember>& members)
{
    for (const SetMember& m : members) unlink(m.backup.c_str());
}

// Where a path the journal in `folder` names stands: its name in that
// folder. An earlier build's journal may name a file by its absolute path, or
// by a relative path as it was typed, read by its last part. False for an
// absolute path of another folder: a journal sets right its own folder only.
bool JournalPath(const std::string& folder, const std::string& path, std::string& at)
{
    if (!path.empty() && path[0] == '/')
    {
        struct stat here, there;
        if (stat(folder.c_str(), &here) != 0 || stat(FolderOf(path).c_str(), &there) != 0 || !SameFile(here, there)) return false;
    }
    at = folder + "/" + NameOf(path);
    return true;
}

// The members the journal at `path` names, when it is whole and every line
// is one the set's writer made for a process `owner`; false otherwise (cut
// short, emptied, its end changed, a name of another's). A path of another
// folder is put in `outside`.
bool ReadJournal(const std::string& path, pid_t owner, std::vector<SetMember>& members, std::string& outside)
{
    std::string text, error;
    if (!ReadRegularFile(path, uint64_t{1} << 24, "16 MiB", text, error)) return false;
    const std::string ending = std::string("\n") + kJournalEnd + "\n";
    if (text.size() < ending.size() || text.compare(text.size() - ending.size(), ending.size(), ending) != 0) return false;
    text.resize(text.size() - ending.size() + 1);
    const std::string folder = FolderOf(path);
    const auto here = [&](const std::string& named, std::string& at) {
        if (JournalPath(folder, named, at)) return true;
        outside = named;
        return false;
    };
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    {
        const std::string line = text.substr(at, end - at);
        const size_t tab = line.find('\t'), second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
        SetMember member;
        std::string first, other;
        if (line.compare(0, tab, "rename") == 0 && second != std::string::npos && line.find('\t', second + 1) == std::string::npos &&
            here(line.substr(tab + 1, second - tab - 1), first) && here(line.substr(second + 1), other) && MemberOf(first, owner, member) &&
            other == member.target)
            members.push_back(member);
        else if (line.compare(0, tab, "old") == 0 && tab != std::string::npos && !members.empty() && here(line.substr(tab + 1), other) &&
                 other == members.back().backup)
            members.back().hadOld = true;
        else
            return false;
    }
    return !members.empty();
}

// Whether a journal's members account for every file their run left in
// `folder`: each backup is a member's kept old file, each temporary file a
// member's new one. A journal that lost a member's lines (or was cut at a
// line with its end kept) would leave that member out of the ending, half old
// and half new; the files on disk are then the truer list.
bool AccountsForItsFiles(const std::vector<SetMember>& members, const std::string& folder, pid_t owner, const std::vector<std::string>& backups,
                         const std::vector<std::string>& temporaries)
{
    for (const std::string& backup : backups)
        if (std::none_of(members.begin(), members.end(), [&](const SetMember& m) { return m.hadOld && m.backup == folder + "/" + backup; }))
            return false;
    for (const std::string& temporary : temporaries)
    {
        const std::string path = folder + "/" + temporary;
        SetMember shaped;
        struct stat st;
        if (Stands(path, st) && S_ISREG(st.st_mode) && MemberOf(path, owner, shaped) &&
            std::none_of(members.begin(), members.end(), [&](const SetMember& m) { return m.temporary == path; }))
            return false;
    }
    return true;
}

// Ends the set of process `owner`, killed in its renames, whose journals and
// backups are the names given in `folder`. With a whole journal that accounts
// for what the process left here, its members are the ones it lists; else
// they are what the process left (its temporary files and its backups). When
// every new file is there the new set is finished, else the old one is put
// back; then the backups and the journal go. False when neither could be
// done: everything of the set stays for the next run, so no backup of a set
// that is not whole is lost. A journal naming a file of another folder is
// not followed, and told in `notes`.
bool FinishStaleSet(const std::string& folder, pid_t owner, const std::vector<std::string>& journals, const std::vector<std::string>& backups,
                    const std::vector<std::string>& temporaries, std::vector<std::string>* notes)
{
    std::vector<SetMember> members;
    bool listed = false;
    for (size_t i = 0; !listed && i < journals.size(); ++i)
    {
        members.clear();
        std::string outside;
        listed = ReadJournal(folder + "/" + journals[i], owner, members, outside) && AccountsForItsFiles(members, folder, owner, backups, temporaries);
        if (!outside.empty() && notes != nullptr)
            notes->push_back(folder + "/" + journals[i] + ": an interrupted run's journal names a file outside its folder (" + outside +
                             "); it is not followed");
    }
    if (!listed)
    {
        members.clear();
        const auto add = [&](const std::string& temporary) {
            SetMember member;
            for (const SetMember& known : members)
                if (known.temporary == temporary) return;
            if (MemberOf(temporary, owner, member)) members.push_back(member);
        };
        for (const std::string& backup : backups) add(folder + "/" + backup.substr(0, backup.size() - std::strlen(kBackupMark)));
        // Only the files: a folder of the process's own (an archive's staging) is no member.
        for (const std::string& temporary : temporaries)
            if (struct stat st; Stands(folder + "/" + temporary, st) && S_ISREG(st.st_mode)) add(folder + "/" + temporary);
    }
    bool whole = true;
    for (const SetMember& m : members) whole = whole && NewFileThere(m);
    if (!(whole ? PutNewInPlace(members) : PutOldBack(members))) return false;
    DropBackups(members);
    for (const std::string& backup : backups) unlink((folder + "/" + backup).c_str());
    for (const std::string& journal : journals) unlink((folder + "/" + journal).c_str());
    SyncFolder(folder);
    return true;
}
} // namespace

std::string TemporaryName(const std::string& folder, const std::string& stem)
{
    return folder + "/" + stem + kTemporaryMark + std::to_string(getpid()) + "-XXXXXX";
}

void RemoveStaleTemporaries(const std::string& folder, const std::string& stem, std::vector<std::string>* notes)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    // Per process: its sets' journals and backups, its other temporary files,
    // and when they were last changed.
    struct Left
    {
        std::vector<std::string> journals, backups, temporaries;
        timespec made{}, linked{};
    };
    const auto later = [](timespec& latest, const timespec& t) {
        if (t.tv_sec > latest.tv_sec || (t.tv_sec == latest.tv_sec && t.tv_nsec > latest.tv_nsec)) latest = t;
    };
    std::map<pid_t, Left> left;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        const pid_t owner = TemporaryOwner(name);
        struct stat st;
        if (owner == 0 || lstat((folder + "/" + name).c_str(), &st) != 0) continue;
        const bool file = S_ISREG(st.st_mode);
        Left& files = left[owner];
        // A backup is an old file's second name: its change time is when the set took it.
        if (file && IsBackupName(name))
        {
            files.backups.push_back(name);
            later(files.linked, st.st_ctim);
            continue;
        }
        (file && name.rfind(std::string(kSetJournalStem) + kTemporaryMark, 0) == 0 ? files.journals : files.temporaries).push_back(name);
        later(files.made, st.st_mtim);
    }
    closedir(dir);
    for (const auto& [owner, files] : left)
    {
        if (MayOwn(owner, files.journals.empty() && files.temporaries.empty() ? files.linked : files.made)) continue;
        // A set cut off half-way is ended before its members' temporaries could be taken for leftovers;
        // one that cannot be ended now keeps every file of its process for the next run.
        if (!(files.journals.empty() && files.backups.empty()) &&
            !FinishStaleSet(folder, owner, files.journals, files.backups, files.temporaries, notes))
            continue;
        for (const std::string& name : files.temporaries)
        {
            if (name.compare(0, stem.size(), stem) != 0) continue;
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
    // The journal, in the first member's folder, names its members there only.
    if (!files_.empty() && FolderOf(target) != FolderOf(files_.front()->Target()))
    {
        error = target + ": not in the folder of the set's other files";
        errno = 0;
        return nullptr;
    }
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
    if (files_.empty()) return true;
    std::string why;
    for (auto& file : files_)
        if (!file->Close(why)) return fail(*file, why);
    for (auto& file : files_)
        if (!WritableTarget(file->Target(), why)) return fail(*file, why);
    // The old files kept under a second name until every new one is in place.
    const std::string folder = FolderOf(files_.front()->Target());
    std::vector<SetMember> members(files_.size());
    std::string text;
    for (size_t i = 0; i < files_.size(); ++i)
    {
        SetMember& m = members[i];
        m.temporary = files_[i]->TemporaryPath();
        m.target = files_[i]->Target();
        m.backup = m.temporary + kBackupMark;
        m.hadOld = link(m.target.c_str(), m.backup.c_str()) == 0;
        text += "rename\t" + NameOf(m.temporary) + "\t" + NameOf(m.target) + "\n";
        if (m.hadOld) text += "old\t" + NameOf(m.backup) + "\n";
    }
    text += std::string(kJournalEnd) + "\n";
    const std::string journal = WriteJournal(folder, text);
    if (journal.empty())
    {
        const int number = errno;
        DropBackups(members);
        errno = number;
        return fail(*files_.front(), std::strerror(number));
    }
    size_t done = 0;
    for (; done < files_.size(); ++done)
        if (std::rename(files_[done]->TemporaryPath().c_str(), files_[done]->Target().c_str()) != 0) break;
    const int number = errno;
    for (auto& file : files_) file->closed_ = false;
    if (done < files_.size())
    {
        // The files not renamed go first: a kill while the old ones are put back
        // leaves a set the next run sees is not whole, and puts back too.
        for (size_t i = done; i < files_.size(); ++i) unlink(files_[i]->TemporaryPath().c_str());
        // Old files that cannot be put back stay with the journal for the next run.
        if (PutOldBack(std::vector<SetMember>(members.begin(), members.begin() + std::ptrdiff_t(done))))
        {
            DropBackups(members);
            unlink(journal.c_str());
        }
        errno = number;
        return fail(*files_[done], std::strerror(number));
    }
    DropBackups(members);
    unlink(journal.c_str());
    SyncFoldersOf(members);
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
