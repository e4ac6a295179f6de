/*
 * Gives a test a directory of its own for as long as a TempFolder object lives, and reads or
 * writes whole files by path. Neither file helper reports a stream failure, so a missing file
 * reads as an empty vector, just as an empty one does.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed afterwards, and
// whole-file helpers for the state-file tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace statetest
{

struct TempFolder
{
    TempFolder()
    {
        std::random_device rd;
        root = std::filesystem::temp_directory_path() /
               ("vr-state-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root);
    }
    ~TempFolder()
    {
        // The error_code overload doesn't throw when removal fails; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // A copy would share the root, and the first of the two destroyed would remove the folder
    // under the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& name) const { return (root / name).string(); }

    std::filesystem::path root;
};

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

} // namespace statetest
