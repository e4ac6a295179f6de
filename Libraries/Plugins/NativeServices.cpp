/*
 * Forwards the scripts' service calls to SDL, the environment and the desktop, and runs the
 * cabinet bridge as a small state machine without a timer. Haptic calls end in one replaceable
 * function pointer. ICadeActivate records a due time, and ICadePump later turns it into an
 * attached reader; key strokes, state reads and reader queries run the pump first. The pump also
 * sets the window's key listener, whose strokes come back through ICadeKeyStroke into the shared
 * state word.
 */
#include "Libraries/Plugins/NativeServices.h"

#include <SDL.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Classes/SdlHost.h"
#include "Classes/Voror/OpenURL.h"
#include "Libraries/Plugins/GameCenterBridge.h"

namespace
{
constexpr int32_t kLightTap = 1519;
constexpr int32_t kFirmTap = 1520;

// A light tap is a short weak rumble, a firm one a little longer and stronger.
void RumbleOpenControllers(int32_t sound)
{
    // HapticPlayType passes 0 for an unknown type, which ends here without a rumble.
    if (sound != kLightTap && sound != kFirmTap)
        return;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        return;
    const Uint16 strength = sound == kLightTap ? 0x4000 : 0x8000;
    const Uint32 milliseconds = sound == kLightTap ? 20 : 35;
    // The loop visits connected devices, opened or not; the lookup by instance id yields null for
    // one nobody has opened, so it is skipped rather than opened here.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_GameController* open = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i)))
            SDL_GameControllerRumble(open, strength, strength, milliseconds);
}

HapticSoundPlayer g_Player = &RumbleOpenControllers;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct ICade
{
    ICadeClock clock = &SteadySeconds;
    void (*callback)(int32_t) = nullptr;
    bool activated = false;
    bool pending = false;
    double dueAt = 0;
    // Stays true after deactivation, so ICadeGetState goes on returning the last word instead of
    // 0.
    bool hasReader = false;
    int32_t state = 0;
};

ICade& Cade()
{
    static ICade cade;
    return cade;
}

void DelayedActivate(bool on)
{
    ICade& c = Cade();
    if (on && !c.activated)
    {
        c.activated = true;
        c.hasReader = true;
        c.state = 0; // a new reader starts from an empty word
    }
    else if (!on && c.activated)
    {
        c.activated = false;
    }
}

void KeyFromWindow(char letter)
{
    ICadeKeyStroke(letter);
}
} // namespace

extern "C" {
void OpenUrl(const char* url)
{
    Application::OpenURL(url ? url : "");
}

void HapticPlay(int32_t type)
{
    g_Player(type == 1001 ? kLightTap : kFirmTap);
}

void HapticPlayType(int32_t type)
{
    g_Player(type == 1 ? kLightTap : type == 2 ? kFirmTap : 0);
}

char* GetCountryCode()
{
    const char* locale = nullptr;
    // The search stops at the first non-empty variable: LC_ALL=C with LANG=de_CH gives no country,
    // while an empty LC_ALL lets the later ones decide.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value)
        {
            locale = value;
            break;
        }
    char country[4];
    if (!locale || !*CountryOfLocale(locale, country))
        return nullptr;
    return CopyCString(country);
}

void ICadeActivate(bool on)
{
    ICade& c = Cade();
    // A pending activation is dropped by any later call.
    c.pending = false;
    if (on)
    {
        c.pending = true;
        // A repeated call while pending restarts the delay; when a reader is already attached, the
        // due activation changes nothing and the state word survives.
        c.dueAt = c.clock() + kICadeActivationDelay;
    }
    else
    {
        DelayedActivate(false);
    }
    ICadePump();
}

void ICadeSetStateCallback(void (*callback)(int32_t state))
{
    Cade().callback = callback;
}

int32_t ICadeGetState()
{
    ICadePump();
    return Cade().hasReader ? Cade().state : 0;
}
}

void SetHapticSoundPlayer(HapticSoundPlayer player)
{
    g_Player = player ? player : &RumbleOpenControllers;
}

const char* CountryOfLocale(const char* locale, char out[4])
{
    out[0] = '\0';
    // language[_TERRITORY][.codeset][@modifier]
    const char* underscore = locale ? std::strchr(locale, '_') : nullptr;
    if (!underscore)
        return out;
    size_t n = 0;
    for (const char* p = underscore + 1; *p && *p != '.' && *p != '@'; ++p)
    {
        const char ch = *p;
        const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        if (!letter || n == 3)
        {
            out[0] = '\0';
            return out;
        }
        out[n++] = char(ch >= 'a' ? ch - 'a' + 'A' : ch);
    }
    // One letter is no country: "en_U" gives an empty text, "en_us" gives "US", and a digit as in
    // "es_419" was refused above.
    out[n < 2 ? 0 : n] = '\0';
    return out;
}

void ICadeKeyStroke(char letter)
{
    ICadePump();
    ICade& c = Cade();
    if (!c.activated)
        return;
    const char* down = std::strchr(kICadeDown, letter);
    const char* up = std::strchr(kICadeUp, letter);
    // strchr also finds the terminating zero, so a zero letter would otherwise count as bit 12.
    if (letter == '\0' || (!down && !up))
        return;
    // Counted from 0, 'x' is letter 2 of kICadeDown and sets the value 4; 'z' is letter 2 of
    // kICadeUp and clears it.
    if (down)
        c.state |= int32_t(1) << (down - kICadeDown);
    else
        c.state &= ~(int32_t(1) << (up - kICadeUp));
    if (c.callback)
        c.callback(c.state);
}

void ICadeSetClock(ICadeClock clock)
{
    Cade().clock = clock ? clock : &SteadySeconds;
}

bool ICadeReaderAttached()
{
    ICadePump();
    return Cade().activated;
}

void ICadePump()
{
    ICade& c = Cade();
    if (c.pending && c.clock() >= c.dueAt)
    {
        c.pending = false;
        DelayedActivate(true);
    }
    // The window's key strokes reach the reader while one is attached.
    HostSetKeyListener(c.activated || c.pending ? &KeyFromWindow : nullptr);
}
