#include "tools/sarnix-run/MediaOutput.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File openForWriting(const std::string& path, std::string& error)
{
    File file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) error = path + ": " + std::strerror(errno);
    return file;
}

void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error)
{
    File file = openForWriting(path, error);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for the PNG writer";
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        error = path + ": PNG write failed";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
    {
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0)
    {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate,
              std::string& error)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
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

    File file = openForWriting(path, error);
    if (!file) return false;
    std::vector<uint8_t> body;
    body.reserve(dataBytes);
    for (int16_t s : samples)
        putLe(body, static_cast<uint16_t>(s), 2);
    if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size() ||
        std::fwrite(body.data(), 1, body.size(), file.get()) != body.size() || std::fflush(file.get()) != 0)
    {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string NumberedPath(const std::string& path, int64_t number)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "-%06lld", static_cast<long long>(number));
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + digits;
    return path.substr(0, dot) + digits + path.substr(dot);
}
