#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The launch picture shown between launch and the first engine frame.
struct LaunchImageQuery
{
    bool padIdiom = false;     // large-screen layout
    double screenWidth = 0;    // points
    double screenHeight = 0;
    double scale = 1;          // pixels per point
    bool osAtLeast7 = true;    // the newer launch-image sets exist
    int orientation = 1;       // 1..4
    bool portraitSupported = true, landscapeSupported = false;
};

// The launch image's file name (without ".png") for a screen.
std::string LaunchImageFileName(const LaunchImageQuery& query);

class HostPlatform;

// A decoded launch image, 8-bit RGBA rows from the top.
struct LaunchImage
{
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
};

// Reads a PNG (or any format the image decoder knows); false for a missing
// or damaged file, with the image left empty.
bool LoadLaunchImage(const std::string& path, LaunchImage* image);
bool DecodeLaunchImage(const unsigned char* bytes, size_t size, LaunchImage* image);

class SplashScreen
{
public:
    // Shows the bundle's launch image for a window of the given size in
    // points: "<bundle>/<name>.png" for the screen, else
    // "<bundle>/LaunchImage.png"; without either the window stays empty.
    static void Show(const std::string& bundlePath, double width, double height, HostPlatform* platform);
    static void Hide(HostPlatform* platform);
    static bool IsShown();
    static const std::string& ImageName();
    // The file shown, empty when none was found.
    static const std::string& ImagePath();
};
