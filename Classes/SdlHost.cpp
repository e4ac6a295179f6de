#include "Classes/SdlHost.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Classes/HostFlags.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/TouchInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "shims/GfxHost/GfxHost.h"

namespace
{
// The most of the clipboard a paste types into a field: a bound of the work
// only. What the field keeps is for its filter, then its limit, to say: a
// code after pages of separators still lands.
constexpr size_t kMaxPastedBytes = 1 << 20;

bool RunsInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->runInBackground;
}
} // namespace

namespace
{
void SdlTextInput(bool on)
{
    if (on)
        SDL_StartTextInput();
    else
    {
        SDL_StopTextInput();
        // No later notice comes from the window system: the keyboard is down now.
        if (KeyboardDelegate::Exists())
            KeyboardDelegate::Instance().systemHideKeyboard();
    }
}

// The engine's key code of a window-system key: letters, digits, the
// punctuation a web page's fields take, the keys the game controls use, the
// modifiers and the keys that move through a page; 0 for the others, which
// the engine never sees.
int EngineKeyCode(SDL_Keycode key)
{
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9))
        return int(key);
    switch (key)
    {
    case SDLK_QUOTE: case SDLK_COMMA: case SDLK_MINUS: case SDLK_PERIOD: case SDLK_SLASH: case SDLK_SEMICOLON:
    case SDLK_EQUALS: case SDLK_LEFTBRACKET: case SDLK_BACKSLASH: case SDLK_RIGHTBRACKET: return int(key);
    case SDLK_DELETE: return 127;
    case SDLK_HOME: return 278;
    case SDLK_END: return 279;
    case SDLK_PAGEUP: return 280;
    case SDLK_PAGEDOWN: return 281;
    case SDLK_RSHIFT: return 303;
    case SDLK_LSHIFT: return 304;
    case SDLK_RCTRL: return 305;
    case SDLK_LCTRL: return 306;
    case SDLK_RALT: return 307;
    case SDLK_LALT: return 308;
    case SDLK_RETURN: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_UP: return 273;
    case SDLK_DOWN: return 274;
    case SDLK_RIGHT: return 275;
    case SDLK_LEFT: return 276;
    default: return 0;
    }
}

// Key states reach the input manager (scripts read them as keys) while the
// on-screen keyboard does not own the keys.
void FeedKey(SDL_Keycode key, bool pressed)
{
    const int code = EngineKeyCode(key);
    if (code != 0 && EngineGetServices().setJoystickButton)
        EngineGetServices().setJoystickButton(code, pressed);
}
} // namespace

SdlPlatform::SdlPlatform(int width, int height, std::string title)
    : m_Width(width)
    , m_Height(height)
    , m_Title(std::move(title))
{
    m_Screen.pixelSize = [this](int* w, int* h) {
        *w = *h = 0;
        if (m_Window)
            SDL_GetWindowSizeInPixels(m_Window, w, h);
    };
}

SdlPlatform::~SdlPlatform()
{
    KeyboardSetTextInputHook(nullptr);
    GetScreenManager().SetIdleTimerListener(nullptr);
    m_Input.closeDevices();
    if (m_InputStarted)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
    if (m_Window)
        SDL_DestroyWindow(m_Window);
    if (m_VideoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlPlatform::initialize(std::string* error)
{
    // The host makes its own EGL surfaces; SDL only owns the window.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        *error = std::string("no window system: ") + SDL_GetError();
        return false;
    }
    m_VideoStarted = true;
    SDL_StopTextInput();
    m_Window = SDL_CreateWindow(m_Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_Width, m_Height,
        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m_Window)
    {
        *error = std::string("cannot create the window: ") + SDL_GetError();
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_Window, &info) || info.subsystem != SDL_SYSWM_X11)
    {
        *error = "the window is not an X11 window";
        return false;
    }
    m_Screen.nativeWindow = info.info.x11.window;
    if (!GfxHostOpenDisplay(GfxHostPlatform::X11, info.info.x11.display, error))
        return false;
    float ddpi = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(m_Window), &ddpi, nullptr, nullptr) == 0)
        HostSetDeviceDPI(ddpi);
    KeyboardSetTextInputHook(&SdlTextInput);
    // Controllers and motion sensors are optional: without them input still
    // comes from the window.
    m_InputStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) == 0;
    m_Input.openDevices();
    int w = 0, h = 0;
    SDL_GetWindowSize(m_Window, &w, &h);
    m_Input.setViewSize(float(w), float(h));
    GetScreenManager().SetIdleTimerListener([](bool enabled) {
        if (enabled)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    });
    return true;
}

HostScreen* SdlPlatform::createMainWindow(std::string* error)
{
    if (!m_Window)
    {
        *error = "no window";
        return nullptr;
    }
    return &m_Screen;
}

void SdlPlatform::showMainWindow()
{
    SDL_ShowWindow(m_Window);
    SDL_RaiseWindow(m_Window);
}

void SdlPlatform::windowSize(double* width, double* height)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(m_Window, &w, &h);
    *width = w;
    *height = h;
}

double SdlPlatform::windowScale()
{
    int w = 0, pw = 0, h = 0, ph = 0;
    SDL_GetWindowSize(m_Window, &w, &h);
    SDL_GetWindowSizeInPixels(m_Window, &pw, &ph);
    return w > 0 ? double(pw) / double(w) : 1.0;
}

void SdlPlatform::setTextInput(bool on)
{
    SdlTextInput(on);
}

void SdlPlatform::showSplash(const unsigned char* rgba, int width, int height)
{
    int w = 0, h = 0;
    m_Screen.pixelSize(&w, &h);
    ShowPictureOnWindow(m_Screen.nativeWindow, w, h, rgba, width, height);
}

void SdlPlatform::requestClose()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void SdlPlatform::waitEvents(int milliseconds)
{
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

bool SdlPlatform::pumpEvents(VororAppController& app)
{
    bool fullScreen = false;
    if (GetScreenManager().TakeFullScreenRequest(&fullScreen) && m_Window)
    {
        if (SDL_SetWindowFullscreen(m_Window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
            GetScreenManager().SetFullScreenState(fullScreen);
    }
    SDL_Event event;
    while (!m_Terminated && SDL_PollEvent(&event))
        handleEvent(app, event);
    return !m_Terminated;
}

namespace
{
HostKeyListener g_KeyListener = nullptr;
}

void HostSetKeyListener(HostKeyListener listener)
{
    g_KeyListener = listener;
}

void SdlPlatform::handleEvent(VororAppController& app, const SDL_Event& event)
{
    HostFlags& flags = GetHostFlags();
    switch (event.type)
    {
    case SDL_QUIT:
        m_Terminated = true;
        app.willTerminate();
        break;
    case SDL_APP_LOWMEMORY:
        app.didReceiveMemoryWarning();
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (flags.inactive && !m_Background)
                app.didBecomeActive();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m_Input.cancelTouches();
            // A player set to run in the background plays on without the
            // keyboard's focus (two windows of one desktop play each other);
            // minimising still sends it to the background.
            if (!flags.inactive && !RunsInBackground())
                app.willResignActive();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!m_Background)
            {
                if (!flags.inactive)
                    app.willResignActive();
                m_Background = true;
                app.didEnterBackground();
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (m_Background)
            {
                m_Background = false;
                app.willEnterForeground();
                app.didBecomeActive();
            }
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // No motion comes from outside the window: the pointer's last
            // point would keep it on the screen. Its place off the window
            // is asked of the desktop instead.
            if (m_Window)
            {
                int gx = 0, gy = 0, wx = 0, wy = 0, w = 0, h = 0;
                SDL_GetGlobalMouseState(&gx, &gy);
                SDL_GetWindowPosition(m_Window, &wx, &wy);
                SDL_GetWindowSize(m_Window, &w, &h);
                const int x = gx - wx, y = gy - wy;
                const bool inside = x >= 0 && y >= 0 && x < w && y < h;
                HostMousePointer(inside ? -1.0f : float(x), inside ? -1.0f : float(y));
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        {
            int w = 0, h = 0;
            SDL_GetWindowSize(m_Window, &w, &h);
            m_Input.setViewSize(float(w), float(h));
            if (VororView* view = app.vororView())
                view->layoutSubviews(event.window.data1, event.window.data2);
            break;
        }
        default:
            break;
        }
        break;
    default:
        HostHandleInputEvent(m_Input, event);
        break;
    }
}

bool HostHandleInputEvent(SdlInput& input, const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_TEXTINPUT:
        if (KeyboardIsActive())
            KeyboardDelegate::Instance().insertText(event.text.text);
        return true;
    case SDL_KEYDOWN:
        if (KeyboardIsActive() && !KeyboardIsDone())
        {
            SDL_Keycode key = event.key.keysym.sym;
            KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
            if (key == SDLK_BACKSPACE)
                keyboard.deleteBackward();
            // The keypad's full stop is its Delete while Num Lock is off (on, it types the sign).
            else if (key == SDLK_DELETE || (key == SDLK_KP_PERIOD && (event.key.keysym.mod & KMOD_NUM) == 0))
                keyboard.deleteForward();
            // A Return held down repeats: its repeats end no one-line edit. The
            // press that opened the field (Sign in, say) is often still down
            // as its edit begins, and would end it empty at once.
            else if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && keyboard.multiline())
                keyboard.insertText("\n");
            else if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && event.key.repeat == 0)
                keyboard.textInputDone();
            else if (key == SDLK_ESCAPE)
                keyboard.textInputCancel();
            else if (key == SDLK_LEFT || key == SDLK_RIGHT)
                keyboard.moveCaret(key == SDLK_LEFT ? -1 : 1);
            else if (key == SDLK_HOME)
                keyboard.moveCaretToStart();
            else if (key == SDLK_END)
                keyboard.moveCaretToEnd();
            // Paste: the clipboard's text typed in whole at the caret (a
            // bounded share of it); the field's filter and limit take it from there.
            else if (key == SDLK_v && (event.key.keysym.mod & KMOD_CTRL) != 0)
            {
                if (char* text = SDL_GetClipboardText())
                {
                    std::string pasted(text, strnlen(text, kMaxPastedBytes + 1));
                    SDL_free(text);
                    if (pasted.size() > kMaxPastedBytes)
                    {
                        // Cut before the last character, which may be cut short;
                        // what is left out is said, not lost without a word.
                        ConsolePrintf("   the pasted text is longer than %zu KiB: only its first %zu KiB are typed\n", kMaxPastedBytes / 1024,
                                      kMaxPastedBytes / 1024);
                        pasted.resize(kMaxPastedBytes);
                        while (!pasted.empty() && (uint8_t(pasted.back()) & 0xC0) == 0x80) pasted.pop_back();
                        if (!pasted.empty() && (uint8_t(pasted.back()) & 0x80) != 0) pasted.pop_back();
                    }
                    if (!pasted.empty()) keyboard.insertText(pasted);
                }
            }
            // Tab, and Up and Down out of a one-line field, type nothing: they
            // move on to another control, as they do from any other.
            else if (key == SDLK_TAB || (!keyboard.multiline() && (key == SDLK_UP || key == SDLK_DOWN)))
                FeedKey(key, true);
        }
        else
        {
            FeedKey(event.key.keysym.sym, true);
            if (g_KeyListener && event.key.keysym.sym >= SDLK_a && event.key.keysym.sym <= SDLK_z)
                g_KeyListener(char(event.key.keysym.sym));
        }
        return true;
    case SDL_KEYUP:
        FeedKey(event.key.keysym.sym, false);
        return true;
    default:
        return input.handleEvent(event);
    }
}
