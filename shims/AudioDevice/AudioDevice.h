#pragma once

// The app's one audio output: the OpenAL Soft device and its one context,
// which everything in the process that plays sound shares (the emulator's
// output, the engine's sound kit, the media framework's direct sound). The
// device, or the file or network sink a person configured in its place, is
// opened once: every user's sound lands in one stream, the context mixes all
// their sources, and no user's start restarts what another has played.
//
// A user holds the device while it plays (Acquire, then Release once its
// sources and buffers are deleted); the device opens with the first hold and
// closes after the last. Before calling OpenAL on a thread, a user makes the
// context that thread's current one (MakeCurrent), which touches no other
// thread. All of these may be called from any thread.

struct ALCdevice_struct;

namespace audiodevice
{
// One hold on the shared device; false, and no hold, when no device opens.
// `name` picks a device of the library's list when none is open yet (null:
// the default one); while the device is open, the open one serves.
bool Acquire(const char* name = nullptr);
// Gives back one hold; the last one closes the device.
void Release();
// Makes the shared context the calling thread's current one; false when the
// device is not open.
bool MakeCurrent();
// Leaves the calling thread without a current context.
void ClearCurrent();
// The open device (null when none), for what a user asks of the device
// itself: its name, whether it is still connected.
ALCdevice_struct* Device();
// Whether an output device is there: the open one, or one that opens now
// (and is closed again at once).
bool OutputAvailable();
} // namespace audiodevice
