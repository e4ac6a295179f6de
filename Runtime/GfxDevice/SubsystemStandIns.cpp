/*
 * Keeps a frame counter, one settings object and a list of plug-in callbacks for the whole
 * process, and reads a monotonic clock. Callbacks run in registration order, bracketed by calls on
 * the current device. The list has no lock, so registering, clearing and invoking must not
 * overlap.
 */
#include "Runtime/GfxDevice/SubsystemStandIns.h"

#include <chrono>

#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

// ---- Dynamic buffer frames ----

namespace
{
std::atomic<uint32_t> gDynamicVBOFrame{ 0 };
}

// Returns the value before the increment, so the first call gives 0; after 4294967295 it wraps to
// 0.
uint32_t NextDynamicVBOFrame() { return gDynamicVBOFrame.fetch_add(1, std::memory_order_relaxed); }

// ---- Host ----

uint64_t GetHostTicks()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

GraphicsJobsSettings& GetGraphicsJobsSettings()
{
    static GraphicsJobsSettings settings;
    return settings;
}

// ---- Native plug-ins ----

namespace
{
std::vector<NativePluginEventCallback>& PluginCallbacks()
{
    static std::vector<NativePluginEventCallback> callbacks;
    return callbacks;
}
} // namespace

void RegisterNativePluginEventCallback(NativePluginEventCallback callback) { PluginCallbacks().push_back(callback); }
void ClearNativePluginEventCallbacks() { PluginCallbacks().clear(); }

void InvokeNativePluginEvents(int eventId)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    // A callback must not register or clear callbacks, as changing the vector can invalidate this
    // loop's iterators.
    for (NativePluginEventCallback cb : PluginCallbacks())
    {
        if (!cb)
            continue;
        device->BeginPluginEvent();
        cb(eventId);
        device->EndPluginEvent();
    }
}
