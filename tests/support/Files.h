#pragma once
// Temporary files and folders that clean up after a test, and whole files
// read and written in one call.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport
{

// A path in the temporary folder named after this process and `name`; the file
// is removed when this goes out of scope, whatever the test's outcome.
class TempFile
{
public:
    explicit TempFile(const std::string& name);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A fresh, empty folder under the temporary folder, named after this process
// and `name` (and unique within the process); removed with all it holds when
// this goes out of scope.
class TempFolder
{
public:
    explicit TempFolder(const std::string& name = "folder");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& root() const { return root_; }
    // "<folder>/<name>".
    std::string path(const std::string& name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
};

// The whole file; empty when it cannot be read.
std::vector<uint8_t> readFile(const std::string& path);
std::string readText(const std::string& path);
// Replaces the file's contents.
void writeFile(const std::string& path, const std::vector<uint8_t>& data);
void writeText(const std::string& path, const std::string& text);

} // namespace testsupport
