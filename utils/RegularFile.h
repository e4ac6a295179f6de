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
