#pragma once

#include <string>

#include "Classes/SdlInput.h"
#include "Classes/VororAppController.h"

struct SDL_Window;
union SDL_Event;

// The window and its events: focus gained and lost make the application
// active and inactive, minimise and restore send it to the background and
// back, closing the window terminates it, low memory warns it.
class SdlPlatform : public HostPlatform
{
public:
    SdlPlatform(int width, int height, std::string title);
    ~SdlPlatform() override;

    // Starts the video system, makes the (hidden) window and opens its EGL display.
    bool initialize(std::string* error);
    HostScreen* createMainWindow(std::string* error) override;
    void showMainWindow() override;
    void windowSize(double* width, double* height) override;
    double windowScale() override;
    void setTextInput(bool on) override;
    void showSplash(const unsigned char* rgba, int width, int height) override;

    // Handles every pending event; false once the application terminated.
    bool pumpEvents(VororAppController& app);
    void handleEvent(VororAppController& app, const SDL_Event& event);
    void waitEvents(int milliseconds);
    // As if the user closed the window.
    void requestClose();
    SdlInput& input() { return m_Input; }

private:
    SDL_Window* m_Window = nullptr;
    HostScreen m_Screen;
    SdlInput m_Input;
    int m_Width, m_Height;
    std::string m_Title;
    bool m_Background = false;
    bool m_Terminated = false;
    bool m_VideoStarted = false;
    bool m_InputStarted = false;
};

// The input half of the window's events (keys, text, mouse, fingers,
// controllers, sensors), shared by the window and the headless host; true
// when the event was input.
bool HostHandleInputEvent(SdlInput& input, const SDL_Event& event);

// A listener of the window's letter keys while no text is being entered (the
// arcade cabinet's bridge); null stops it.
using HostKeyListener = void (*)(char letter);
void HostSetKeyListener(HostKeyListener listener);
