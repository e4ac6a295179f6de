#pragma once

#include <memory>
#include <string>

#include "Classes/InputScript.h"
#include "Classes/VororAppController.h"

struct HostOptions
{
    bool headless = false;     // surfaceless rendering, no window
    long long frames = -1;     // stop after this many display-link ticks; -1 runs until closed
    bool paced = true;         // false: ticks follow each other at once
    int width = 640;           // window or headless screen size in pixels
    int height = 480;
    std::string bundlePath;    // folder holding "Data"; empty: the executable's folder
    std::string title = "Kavrim";
    std::string controllerClass = "KavrimAppController";
    std::string openURL;       // a link the application is opened with, handed over once it is active
    std::shared_ptr<InputScript> input; // a person's input played in at given frames
    InputScript::Hooks inputHooks;
};

// A screen of a fixed size without a window, rendered on EGL's surfaceless
// platform.
class HeadlessPlatform : public HostPlatform
{
public:
    HeadlessPlatform(int width, int height);
    bool initialize(std::string* error);
    HostScreen* createMainWindow(std::string* error) override;
    void windowSize(double* width, double* height) override;
    void resize(int width, int height);

private:
    HostScreen m_Screen;
    int m_Width, m_Height;
};

// Process entry: start time, the engine command line, features, SIGPIPE
// ignored, then the application's run loop. Returns the exit status.
int VororMain(int argc, char** argv, const HostOptions& options);
void RegisterFeatures();

// The run loop of the application over the window system (or headless):
// launches the controller, turns window events into life-cycle calls and
// drives the display link until the application quits.
int HostApplicationMain(const HostOptions& options);
