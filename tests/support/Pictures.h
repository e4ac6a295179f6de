#pragma once
// Pictures in PNG files, read to RGB pixels and compared pixel for pixel.
#include <cstdint>
#include <string>
#include <vector>

namespace testing
{
class AssertionResult;
}

namespace testsupport
{

struct Picture
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows top to bottom
};

// Reads `path`; on failure says why in `error`.
bool readPng(const std::string& path, Picture& out, std::string& error);

// Success when both files read and their pictures have the same size and
// pixels, each channel within `tolerance` of the golden one; otherwise says
// which file, which size or where the first differing pixel is and how many
// differ.
testing::AssertionResult pngMatchesGolden(const std::string& actualPath, const std::string& goldenPath, int tolerance = 0);

} // namespace testsupport
