// The one place that opens and closes the app's OpenAL device and context.
#include "shims/AudioDevice/AudioDevice.h"

// The extension functions (thread-local contexts) are declared only on request.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
// The sound system's error header uses va_list without declaring it.
#include <cstdarg>
#include <alsa/error.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace audiodevice
{
namespace
{
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

std::mutex gMutex;
int gHolds = 0;
ALCdevice* gDevice = nullptr;
std::atomic<ALCcontext*> gContext{nullptr};

// Without a device every back end the library tries would say why it failed:
// the users say it in one line instead (a log level the person sets is kept).
// The library reads its level as it is first used. Set as the program starts,
// while it has one thread: a setenv beside another thread's getenv (the
// graphics driver's, once a picture is up) can read a freed environment.
[[maybe_unused]] const bool gQuietLibrary = [] { return setenv("ALSOFT_LOGLEVEL", "0", 0) == 0; }();

// The sound system's own library would say it too.
ALCdevice* OpenQuietly(const char* name)
{
    snd_lib_error_set_handler(&QuietAlsa);
    ALCdevice* device = alcOpenDevice(name);
    snd_lib_error_set_handler(nullptr);
    return device;
}

bool SetCurrent(ALCcontext* context)
{
    static const bool threadLocal = alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context") == ALC_TRUE;
    return threadLocal ? alcSetThreadContext(context) == ALC_TRUE : alcMakeContextCurrent(context) == ALC_TRUE;
}
} // namespace

bool Acquire(const char* name)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gHolds > 0)
    {
        ++gHolds;
        return true;
    }
    ALCdevice* device = OpenQuietly(name);
    if (device == nullptr)
        return false;
    // No attributes: the device mixes at the rate its configuration gives, and
    // each user's buffers carry their own rate.
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr)
    {
        alcCloseDevice(device);
        return false;
    }
    gDevice = device;
    gContext.store(context);
    gHolds = 1;
    return true;
}

void Release()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gHolds == 0 || --gHolds > 0)
        return;
    ALCcontext* context = gContext.exchange(nullptr);
    SetCurrent(nullptr);
    if (alcGetCurrentContext() == context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(gDevice);
    gDevice = nullptr;
}

bool MakeCurrent()
{
    ALCcontext* context = gContext.load();
    return context != nullptr && SetCurrent(context);
}

void ClearCurrent()
{
    SetCurrent(nullptr);
}

ALCdevice_struct* Device()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gDevice;
}

bool OutputAvailable()
{
    // Held throughout: a device opened beside the shared one would restart a
    // file sink under it.
    std::lock_guard<std::mutex> lock(gMutex);
    if (gHolds > 0)
        return true;
    ALCdevice* device = OpenQuietly(nullptr);
    if (device != nullptr)
        alcCloseDevice(device);
    return device != nullptr;
}
} // namespace audiodevice
