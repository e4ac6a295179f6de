/*
 * Picks a launch picture's file name from facts about the screen, decodes that file to RGBA and
 * passes the pixels to the host platform. Show derives the name, tries that file and then a plain
 * fallback, and leaves the name, path and shown flag in file-level variables that Hide and the
 * getters read. The decoded pixels belong to a local of Show, so the pointer given to the platform
 * is valid only during that call.
 */
#include "Classes/UI/SplashScreen.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Classes/VororAppController.h"
#include "utils/RegularFile.h"

// The decoder's functions stay private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace
{
bool g_Shown = false;
std::string g_ImageName;
std::string g_ImagePath;
// Launch images larger than this are refused rather than decoded.
constexpr int kMaxLaunchImageSide = 8192;

// Tests both sides, so a screen matches whichever way it is turned. The comparison is exact: 736
// matches, 736.5 does not.
bool HasSide(const LaunchImageQuery& q, double side)
{
    return q.screenWidth == side || q.screenHeight == side;
}
} // namespace

// A 414 by 736 screen at scale 3, orientation 1 and portrait supported gives
// "LaunchImage-800-Portrait-736h@3x".
std::string LaunchImageFileName(const LaunchImageQuery& q)
{
    bool largeScreen = q.padIdiom || HasSide(q, 736);
    std::string orientationPart;
    if (largeScreen)
    {
        bool portraitOrientation = q.orientation == 1 || q.orientation == 2;
        bool landscapeOrientation = q.orientation == 3 || q.orientation == 4;
        // The current orientation counts only if the app supports it. Otherwise portrait is taken
        // when supported, and landscape is the last resort.
        if (portraitOrientation && q.portraitSupported)
            orientationPart = "-Portrait";
        else if (landscapeOrientation && q.landscapeSupported)
            orientationPart = "-Landscape";
        else
            orientationPart = q.portraitSupported ? "-Portrait" : "-Landscape";
    }
    char name[128];
    if (q.padIdiom)
    {
        // Tablet names stop at "@2x" and carry no size part.
        double scale = std::min(q.scale, 2.0);
        std::snprintf(name, sizeof name, "LaunchImage%s%s%s~ipad", q.osAtLeast7 ? "-700" : "", orientationPart.c_str(), scale > 1 ? "@2x" : "");
        return name;
    }
    double scale = std::min(q.scale, 3.0);
    const char* scalePart = scale > 2 ? "@3x" : scale > 1 ? "@2x" : "";
    const char* systemPart = q.osAtLeast7 ? "-700" : "";
    const char* sizePart = "";
    if (HasSide(q, 568))
        sizePart = "-568h";
    else if (HasSide(q, 667))
    {
        // This size has no "@3x" name, so a scale above 2 is brought back to "@2x".
        sizePart = "-667h";
        systemPart = "-800";
        if (q.scale > 2)
            scalePart = "@2x";
    }
    else if (HasSide(q, 736))
    {
        sizePart = "-736h";
        systemPart = "-800";
    }
    std::snprintf(name, sizeof name, "LaunchImage%s%s%s%s", systemPart, orientationPart.c_str(), sizePart, scalePart);
    return name;
}

bool DecodeLaunchImage(const unsigned char* bytes, size_t size, LaunchImage* image)
{
    *image = LaunchImage();
    // The decoder takes its length as an int, so a larger size must be refused before the casts
    // below.
    if (!bytes || size == 0 || size > size_t(INT_MAX))
        return false;
    int w = 0, h = 0, channels = 0;
    // Reads only the header, so the side limit applies before any pixel memory is allocated. At
    // the limit, 8192 * 8192 * 4 is 268435456 bytes.
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &channels) || w <= 0 || h <= 0 ||
        w > kMaxLaunchImageSide || h > kMaxLaunchImageSide)
        return false;
    // The final 4 asks for RGBA whatever the file holds; the copy below relies on four bytes per
    // pixel.
    unsigned char* pixels = stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4);
    if (!pixels)
        return false;
    image->pixels.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    image->width = w;
    image->height = h;
    stbi_image_free(pixels);
    return true;
}

bool LoadLaunchImage(const std::string& path, LaunchImage* image)
{
    // A launch picture is a PNG of the screen; a pipe, a device or a file past any picture's size is none.
    std::string bytes, refused;
    if (!ReadRegularFile(path, uint64_t{64} << 20, "64 MiB", bytes, refused))
    {
        *image = LaunchImage();
        return false;
    }
    return DecodeLaunchImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image);
}

void SplashScreen::Show(const std::string& bundlePath, double width, double height, HostPlatform* platform)
{
    LaunchImageQuery q;
    q.screenWidth = width;
    q.screenHeight = height;
    // Only the window's shape is known here, and a square counts as portrait. Scale keeps its
    // default of 1, so no "@" part appears: 1024 by 736 gives "LaunchImage-800-Landscape-736h".
    q.orientation = width > height ? 3 : 1;
    q.landscapeSupported = true;
    g_ImageName = LaunchImageFileName(q);
    g_ImagePath.clear();
    // Set before the files are tried, so IsShown is true after Show even when neither loads;
    // ImagePath tells whether one did.
    g_Shown = true;
    LaunchImage image;
    for (const std::string& name : {g_ImageName, std::string("LaunchImage")})
    {
        std::string path = bundlePath + "/" + name + ".png";
        if (LoadLaunchImage(path, &image))
        {
            g_ImagePath = path;
            break;
        }
    }
    if (platform && !g_ImagePath.empty())
        platform->showSplash(image.pixels.data(), image.width, image.height);
}

void SplashScreen::Hide(HostPlatform* platform)
{
    if (g_Shown && platform)
        platform->hideSplash();
    g_Shown = false;
}

const std::string& SplashScreen::ImagePath()
{
    return g_ImagePath;
}

bool SplashScreen::IsShown()
{
    return g_Shown;
}

const std::string& SplashScreen::ImageName()
{
    return g_ImageName;
}
