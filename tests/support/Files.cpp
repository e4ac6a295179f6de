/*
 * Temporary paths that clean up after themselves, and whole-file reads and writes in binary mode,
 * so bytes and line ends pass unchanged.
 */
#include "tests/support/Files.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace testsupport
{

namespace
{

// The process number keeps test programs running side by side apart; within one process, two
// TempFile objects of the same name share a path.
std::filesystem::path tempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("vr-test-" + std::to_string(::getpid()) + "-" + name);
}

} // namespace

TempFile::TempFile(const std::string& name) : path_(tempPath(name).string()) {}

TempFile::~TempFile()
{
    // Taking an error code keeps remove from throwing out of the destructor, and a file that was
    // never made is no error.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

TempFolder::TempFolder(const std::string& name)
{
    // The counter gives each folder its own path even when names repeat or threads create them
    // together.
    static std::atomic<int> made{0};
    root_ = tempPath(name + "-" + std::to_string(++made));
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored); // left by an earlier process with our number
    std::filesystem::create_directories(root_);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened reads as empty, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace testsupport
