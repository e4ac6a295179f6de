/*
 * Reads PNG files through libpng's simplified interface and compares two of them pixel by pixel
 * for a test assertion. The comparison stops at the first problem, in the order unreadable file,
 * different size, different pixels, and its failure message describes that one.
 */
#include "tests/support/Pictures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

namespace testsupport
{

bool readPng(const std::string& path, Picture& out, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        error = path + ": " + image.message;
        return false;
    }
    // Set between the two libpng calls: it asks for 8-bit RGB whatever the file holds, and
    // PNG_IMAGE_SIZE below is worked out from it.
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr))
    {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

testing::AssertionResult pngMatchesGolden(const std::string& actualPath, const std::string& goldenPath, int tolerance)
{
    Picture actual, golden;
    std::string error;
    if (!readPng(actualPath, actual, error) || !readPng(goldenPath, golden, error))
        return testing::AssertionFailure() << error;
    if (actual.width != golden.width || actual.height != golden.height)
        return testing::AssertionFailure()
               << actualPath << " is " << actual.width << "x" << actual.height << ", " << goldenPath << " is "
               << golden.width << "x" << golden.height;
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < actual.rgb.size(); i += 3)
    {
        bool near = true;
        for (size_t c = i; c < i + 3; ++c)
            near = near && std::abs(int(actual.rgb[c]) - int(golden.rgb[c])) <= tolerance;
        // The count rises for each differing pixel, but its place is kept for the first alone.
        // With tolerance 2, channels 100 and 102 match, 100 and 103 do not. Index 25 in a picture
        // 10 wide is reported as x 5, y 2.
        if (!near && differing++ == 0) first = i / 3;
    }
    if (differing == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << differing << " pixels differ from " << goldenPath << ", the first at x " << first % actual.width
           << ", y " << first / actual.width;
}

} // namespace testsupport
