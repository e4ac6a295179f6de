#include "Classes/UI/SplashScreen.h"

#include <algorithm>
#include <cstdio>

namespace
{
bool g_Shown = false;
std::string g_ImageName;

bool HasSide(const LaunchImageQuery& q, double side)
{
    return q.screenWidth == side || q.screenHeight == side;
}
} // namespace

std::string LaunchImageFileName(const LaunchImageQuery& q)
{
    bool largeScreen = q.padIdiom || HasSide(q, 736);
    std::string orientationPart;
    if (largeScreen)
    {
        bool portraitOrientation = q.orientation == 1 || q.orientation == 2;
        bool landscapeOrientation = q.orientation == 3 || q.orientation == 4;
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

void SplashScreen::Show(double width, double height)
{
    LaunchImageQuery q;
    q.screenWidth = width;
    q.screenHeight = height;
    q.orientation = width > height ? 3 : 1;
    q.landscapeSupported = true;
    g_ImageName = LaunchImageFileName(q);
    g_Shown = true;
}

void SplashScreen::Hide()
{
    g_Shown = false;
}

bool SplashScreen::IsShown()
{
    return g_Shown;
}

const std::string& SplashScreen::ImageName()
{
    return g_ImageName;
}
