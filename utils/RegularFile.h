#pragma once
// Opening the files a person hands the programs: only a regular file is read.
// A folder, a named pipe, a device or a socket is refused before it is opened
// for reading, so that nothing can block on a pipe without a writer or read a
// device without end.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The open file and its length; a null handle with the reason ("it is a named
// pipe, not a file", the system's own text for a missing file, ...) in `error`.
FileHandle OpenRegularFile(const std::string& path, uint64_t& length, std::string& error);

// Reads the whole regular file, refusing one longer than `limit` bytes (the
// reason then says "the file is larger than `limitText`").
bool ReadRegularFile(const std::string& path, uint64_t limit, const char* limitText, std::string& bytes, std::string& error);

// Writing the files a person names: only a regular file or a new name is
// replaced. A folder, a device, a named pipe or a symbolic link there is
// refused ("it is a named pipe, not a file") and left as it is,
// so nothing blocks on a pipe or removes what it did not make.
bool WritableTarget(const std::string& path, std::string& error);

// A file written whole or not at all: the bytes go to a new temporary file
// beside the target, which is renamed over it only by Finish, once every byte
// is on disk. Until then, and after any failure, the old file stands as it
// was; the temporary file goes with the object. On failure `error` says why
// (the system's reason; a full disk: "No space left on device"), and errno
// holds the system's number, or 0 for a target refused.
class FileReplacement
{
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    bool Begin(const std::string& target, std::string& error);
    // The stream to write to, and the temporary file's name for a library
    // that opens its output by name (its writes reach the same file).
    std::FILE* Stream() const { return file_; }
    const std::string& TemporaryPath() const { return temporary_; }
    bool Finish(std::string& error);

private:
    std::string target_, temporary_;
    std::FILE* file_ = nullptr;
};

// Writes `size` bytes at `path` through a FileReplacement.
bool ReplaceRegularFile(const std::string& path, const void* data, size_t size, std::string& error);
