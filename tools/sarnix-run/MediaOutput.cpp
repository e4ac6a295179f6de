/*
 * Turns pictures and sound held in memory into files, and puts the path in front of file errors so
 * that callers can print them as they are. WritePng streams rows through libpng into a
 * FileReplacement, which takes effect only when finish() succeeds. WriteWav builds the complete
 * file in a byte vector and hands it over in one call. NumberedPath only computes names and
 * touches no file.
 */
#include "tools/sarnix-run/MediaOutput.h"

#include "utils/RegularFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

// The output is written whole or not at all: a full disk leaves the old file.
bool openForWriting(const std::string& path, FileReplacement& file, std::string& error)
{
    if (file.Begin(path, error)) return true;
    error = path + ": " + error;
    return false;
}

// Must be the last step of a successful write; the error paths in WritePng return without calling
// it, so the replacement is never completed.
bool finish(const std::string& path, FileReplacement& file, std::string& error)
{
    if (file.Finish(error)) return true;
    error = path + ": " + error;
    return false;
}

// Appends the low bytes of value, lowest first, whatever the host's byte order: 44100 (0xAC44) in
// 4 bytes becomes 44 AC 00 00.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error)
{
    FileReplacement file;
    if (!openForWriting(path, file, error)) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        // Reached with png null or with only info missing; the destroy call copes with both.
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for the PNG writer";
        return false;
    }
    // libpng reports errors by jumping back here with a nonzero value, so this has to be set
    // before the calls below that can fail. On the first pass it yields 0 and writing goes on.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        error = path + ": PNG write failed";
        return false;
    }
    png_init_io(png, file.Stream());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
    {
        // The cast makes the row offset a size_t product instead of an int one.
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
    }
    png_write_end(png, nullptr);
    // libpng does not own the stream, so its structures can go first; completing the file is left
    // to finish().
    png_destroy_write_struct(&png, &info);
    return finish(path, file, error);
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate,
              std::string& error)
{
    // WAV sizes are 32-bit fields. The caller in main refuses a run whose sound would not fit
    // before any frame is run.
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the fmt chunk and
    // 8 for the data chunk header make 36.
    putLe(header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(header, 16, 4); // fmt chunk size
    putLe(header, 1, 2);  // PCM
    putLe(header, 2, 2);  // stereo
    putLe(header, static_cast<uint32_t>(sampleRate), 4);
    putLe(header, static_cast<uint32_t>(sampleRate) * 4, 4); // bytes per second
    putLe(header, 4, 2);                                     // bytes per sample frame
    putLe(header, 16, 2);                                    // bits per sample
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLe(header, dataBytes, 4);

    std::vector<uint8_t> body = std::move(header);
    body.reserve(body.size() + dataBytes);
    // Samples go through putLe one by one so that they are little-endian on any host.
    for (int16_t s : samples)
        putLe(body, static_cast<uint16_t>(s), 2);
    if (ReplaceRegularFile(path, body.data(), body.size(), error)) return true;
    error = path + ": " + error;
    return false;
}

std::string NumberedPath(const std::string& path, int64_t number)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "-%06lld", static_cast<long long>(number));
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "shots.d/out" with 60 becomes
    // "shots.d/out-000060". Numbers over six digits are written in full.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + digits;
    return path.substr(0, dot) + digits + path.substr(dot);
}
