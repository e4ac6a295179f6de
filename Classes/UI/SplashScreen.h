#pragma once

#include <string>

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

class SplashScreen
{
public:
    // Shows the splash over a window of the given size in points.
    static void Show(double width, double height);
    static void Hide();
    static bool IsShown();
    static const std::string& ImageName();
};
