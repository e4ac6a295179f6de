#pragma once
// Opening the files a person hands the programs: only a regular file is read.
// A folder, a named pipe, a device or a socket is refused before it is opened
// for reading, so that nothing can block on a pipe without a writer or read a
// device without end.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The open file and its length; a null handle with the reason ("it is a named
// pipe, not a file", the system's own text for a missing file, ...) in `error`.
FileHandle OpenRegularFile(const std::string& path, uint64_t& length, std::string& error);

// Reads the whole regular file, refusing one longer than `limit` bytes (the
// reason then says "the file is larger than `limitText`").
bool ReadRegularFile(const std::string& path, uint64_t limit, const char* limitText, std::string& bytes, std::string& error);

// Writing the files a person names and the programs' own: only a regular
// file or a new name is replaced. A folder, a device, a named pipe or a
// symbolic link there (dangling or not) is refused ("it is a named pipe, not a
// file") and left as it is, so nothing blocks on a pipe, writes through a link
// or removes what it did not make.
bool WritableTarget(const std::string& path, std::string& error);

// The mode a FileReplacement gives its file: the replaced file's own, or 0644
// for a new one; or one given (0600 for a person's private data).
inline constexpr int kModeOfReplacedFile = -1;

// A file written whole or not at all: the bytes go to a new temporary file
// beside the target, "<target>.tmp-<process>-XXXXXX", which is renamed over it
// only by Finish, once every byte is on disk (and the rename is on disk too).
// Until then, and after any failure, the old file stands as it was; the
// temporary file goes with the object, and one a killed process left goes
// with RemoveStaleTemporaries. On failure `error` says why (the system's
// reason; a full disk: "No space left on device"), never naming the
// temporary file, and errno holds the system's number, or 0 for a target refused.
class FileReplacement
{
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    bool Begin(const std::string& target, std::string& error, int mode = kModeOfReplacedFile);
    // The stream to write to, its descriptor for writes of one's own (not
    // mixed with the stream's), and the temporary file's name for a library
    // that opens its output by name (its writes reach the same file).
    std::FILE* Stream() const { return file_; }
    int Descriptor() const;
    const std::string& TemporaryPath() const { return temporary_; }
    const std::string& Target() const { return target_; }
    bool Finish(std::string& error);
    // The same for a name that must stay another's once taken: false with
    // errno EEXIST when something stands there by then, which is kept.
    bool FinishAsNew(std::string& error);

private:
    friend class FileSet;
    // Every byte on the disk and the temporary file closed.
    bool Close(std::string& error);
    // The temporary file renamed over the target (checked again first), or
    // put at the name only while nothing stands there.
    bool Commit(std::string& error, bool asNew = false);
    void Discard();

    std::string target_, temporary_;
    std::FILE* file_ = nullptr;
    bool closed_ = false;
};

// Files that belong together (data files and the resource files they point
// into, a catalogue beside them): each written whole, and put
// in place only once every one is on disk and every target still takes it. A
// refused target or a failed write leaves every old file; a rename that fails
// half-way puts the old files back. Errors name the target ("<target>: <reason>").
// Every member is in one folder (a target of another is refused). The old
// files are kept under a second name, and the renames listed in a journal in
// that folder, until the set is whole: a writer killed
// half-way leaves them for RemoveStaleTemporaries there.
class FileSet
{
public:
    // A new member, owned by the set; null when its target is refused or no
    // temporary file can be made there.
    FileReplacement* Begin(const std::string& target, std::string& error, int mode = kModeOfReplacedFile);
    bool Finish(std::string& error);
    // Every member dropped, the old files kept.
    void Discard() { files_.clear(); }

private:
    std::vector<std::unique_ptr<FileReplacement>> files_;
};

// Writes `size` bytes at `path` through a FileReplacement.
bool ReplaceRegularFile(const std::string& path, const void* data, size_t size, std::string& error, int mode = kModeOfReplacedFile);

// Writes a new file at `path`, never over anything: 0 when written, EEXIST
// when the name is taken (what stands there is kept), else the system's
// number or -1 for a refusal, with the reason in `error`.
int WriteNewFile(const std::string& path, const void* data, size_t size, std::string& error);

// Makes `folder` (and its parents) when missing, for the app's folders in a
// person's home: a symbolic link there that leads to a folder is followed (a
// person may keep their saves or pictures elsewhere); one that leads nowhere
// or to what is no folder, or a file, is refused. `error` names the path at
// fault ("<path>: it is a symbolic link to nothing").
bool MakeHomeFolder(const std::string& folder, std::string& error);

// A temporary name of this process in `folder` ("<folder>/<stem>.tmp-<process>-XXXXXX"
// for mkstemp or mkdtemp), which RemoveStaleTemporaries tells from a running one's.
std::string TemporaryName(const std::string& folder, const std::string& stem);

// Removes what writers killed half-way left in `folder`: the files (and the
// folders) named as TemporaryName names them, of a process that is gone, and
// whose name starts with `stem` when one is given. A running process's are kept.
// A process is gone when none has its number, or the one that has it now
// started after its files were last changed. A FileSet killed in its renames
// is ended first, from any working folder: the whole new set when every new
// file is there, else the whole old one put back; one that cannot be ended
// now keeps its files, old ones included. A journal naming a file outside
// `folder` is not followed, and said in a line added to `notes` when given.
void RemoveStaleTemporaries(const std::string& folder, const std::string& stem = std::string(), std::vector<std::string>* notes = nullptr);
