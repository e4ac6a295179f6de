#pragma once

// Small native services the scripts call as C functions: opening a link in
// the desktop, haptic taps (a short rumble of an open game controller, none
// without one), the country code from the locale, and the arcade-cabinet
// bridge that turns the cabinet's key strokes into a state word.

#include <cstdint>

extern "C" {
// Hands the link to the desktop (http, https and mailto only; see Classes/Voror/OpenURL.h).
void OpenUrl(const char* url);
// System sound 1519 for type 1001, else 1520.
void HapticPlay(int32_t type);
// 1519 for type 1, 1520 for type 2, else system sound 0.
void HapticPlayType(int32_t type);
// The locale's country as a malloc'd text the caller frees; null without one.
char* GetCountryCode();
// The cabinet bridge.
void ICadeActivate(bool on);
void ICadeSetStateCallback(void (*callback)(int32_t state));
int32_t ICadeGetState();
}

// What a haptic tap plays: the system sound's number. The default rumbles the
// open game controllers; tests install their own.
using HapticSoundPlayer = void (*)(int32_t sound);
void SetHapticSoundPlayer(HapticSoundPlayer player);

// The country part of a locale name ("de_CH.UTF-8" → "CH"); empty without one.
const char* CountryOfLocale(const char* locale, char out[4]);

// The cabinet's letters: bit n is set by the n-th letter of kICadeDown and
// cleared by the n-th letter of kICadeUp.
inline constexpr const char* kICadeDown = "wdxayhujikol";
inline constexpr const char* kICadeUp = "eczqtrfnmpgv";
inline constexpr double kICadeActivationDelay = 0.1;

// The bridge's parts the host and the tests reach: a key stroke from the
// window, and the clock (seconds, monotonic) that the delayed activation follows.
void ICadeKeyStroke(char letter);
using ICadeClock = double (*)();
void ICadeSetClock(ICadeClock clock);
// True once the delayed activation has attached the reader.
bool ICadeReaderAttached();
// Runs a due activation (each key stroke and state read does this too).
void ICadePump();
