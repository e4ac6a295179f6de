#pragma once

// Seams of the sound kit for tests: holding the loader thread, raising the
// device-list change an unplugged device raises, and a log of every call the
// kit receives (as "Class::method(arguments)").

#include "shims/SoundKit/SoundKit.h"

namespace SoundKit
{
// While held, the "SoundKitLoader" thread opens no sound (streams keep refilling).
void HoldLoader(System* system, bool hold);
// The next System::update raises kSystemCallbackDeviceListChanged.
void RaiseDeviceListChanged(System* system);

// Called with each kit call's text while installed; null removes it. The text
// lives only for the call.
typedef void (*CallLogCallback)(void* user, const char* call);
void SetCallLog(System* system, CallLogCallback log, void* user);
} // namespace SoundKit
