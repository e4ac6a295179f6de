#pragma once

// The WebM fixtures webm-make writes at build time (tests/Runtime/Video/CMakeLists.txt).

#include <string>

#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Textures/TextureFormat.h"

namespace webmtest
{
inline std::string Fixture(const char* name)
{
    return std::string(VR_WEBM_FIXTURES) + "/" + name + ".webm";
}

// The three planes a device-converting output would hand the media.
struct Planes
{
    Planes(int w, int h) : y(w, h, kTexFormatAlpha8), u(w / 2, h / 2, kTexFormatAlpha8), v(w / 2, h / 2, kTexFormatAlpha8) {}
    ImageBuffer y, u, v;
};
} // namespace webmtest
