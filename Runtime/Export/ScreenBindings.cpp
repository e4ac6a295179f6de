// Screen, displays, cursor and device facts for scripts: the screen calls read
// the host's screen manager, the display sizes its display manager, the
// device facts its device information and the graphics facts the record the
// graphics device fills once it is up.
#include <cstring>
#include <string>

#include "EngineBindings.h"
#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/ScreenManager.h"
#include "Runtime/Export/SystemInfoFacts.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
// Answers script questions about the screen, displays, cursor and device by asking the host's
// managers at the time of the call. Graphics facts work differently: a callback registered at
// static initialisation copies the device's capabilities into one shared record, and the
// SystemInfo graphics getters read that record. Until the callback has run, and again after
// cleanup, they see the record's default values.
constexpr int32_t kHandheld = 1;

// Handle 0 is the main display.
DisplayConnection* DisplayOf(void* handle)
{
    DisplayManager& manager = DisplayManager::Instance();
    // A non-null handle is the host screen pointer itself, used as the key to find its connection.
    // The result may be null, which the callers test.
    return handle ? manager.display(static_cast<HostScreen*>(handle)) : manager.mainDisplay();
}
} // namespace

GraphicsFacts& GetGraphicsFacts()
{
    // Built on first use, so it is ready whichever caller comes first, regardless of the order in
    // which static objects are initialised.
    static GraphicsFacts facts;
    return facts;
}

void FillGraphicsFacts(const GraphicsCaps& caps, GraphicsFacts& facts)
{
    // sizeof counts bytes, so this holds only while the capability table has one single-byte entry
    // per format. It stops the build if the table and the format count drift apart, which would
    // send the loop below past an end.
    static_assert(sizeof(caps.supportsRenderTextureFormat) == kRenderTextureFormatCount);
    facts.rendererName = caps.deviceName;
    facts.shaderLevel = caps.shaderLevel;
    facts.has3DTextures = caps.has3DTexture;
    facts.hasComputeShaders = caps.hasComputeShaders;
    facts.maxTextureSize = caps.maxTextureSize;
    // The same record is filled again for each new device, so the count restarts here; otherwise a
    // second device would add its formats to the first one's.
    facts.renderTextureCount = 0;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        // Stored as exactly 1 or 0 so that the next line can sum the flags: supported,
        // unsupported, supported gives a count of 2.
        facts.renderTextureFormats[i] = caps.supportsRenderTextureFormat[i] ? 1 : 0;
        facts.renderTextureCount += facts.renderTextureFormats[i];
    }
}

namespace
{
// Device creation announces the capability record once it is filled.
void FillFactsOfNewDevice() { FillGraphicsFacts(GetGraphicsCaps(), GetGraphicsFacts()); }
// The first function registers the callback and the second undoes it. Both must name the same
// function, since Unregister finds the entry by it.
StaticInitializerRegistration s_FactsRegistration(
    [](void*) { GlobalCallbacks::Get()[kAfterGraphicsCapsList].Register(&FillFactsOfNewDevice); },
    [](void*) {
        GlobalCallbacks::Get()[kAfterGraphicsCapsList].Unregister(&FillFactsOfNewDevice);
        // Puts the defaults back, so facts about a device from before the cleanup are not reported
        // afterwards.
        GetGraphicsFacts() = GraphicsFacts();
    });
} // namespace

namespace EngineBinding
{
void Screen_get_currentResolution(int32_t* out)
{
    // Taken once, so width, height and refresh rate come from the same reading. The caller
    // provides room for three integers.
    const ScreenResolution current = GetScreenManager().GetCurrentResolution();
    out[0] = current.width;
    out[1] = current.height;
    out[2] = current.refreshRate;
}

int32_t Screen_get_width() { return GetScreenManager().GetWidth(); }
int32_t Screen_get_height() { return GetScreenManager().GetHeight(); }
float Screen_get_dpi() { return GetScreenManager().GetDPI(); }
bool Screen_get_fullScreen() { return GetScreenManager().GetIsFullScreen(); }

void Screen_set_fullScreen(bool value) { GetScreenManager().SetFullScreenFromScript(value); }

void Screen_set_sleepTimeout(int32_t value) { GetScreenManager().SetSleepTimeout(value); }
int32_t Cursor_get_lockState() { return GetScreenManager().GetPointerLockMode(); }

void Display_GetSystemExtImpl(void* handle, int32_t* width, int32_t* height)
{
    // Both start at zero and are copied out in either case, so a handle with no display reports 0
    // by 0 and leaves no output unset.
    int w = 0, h = 0;
    if (DisplayConnection* d = DisplayOf(handle))
        d->screenSize(&w, &h);
    *width = w;
    *height = h;
}

void Display_GetRenderingExtImpl(void* handle, int32_t* width, int32_t* height)
{
    // Same zero fallback as the system size, but this asks for the size rendered at, which can
    // differ from the screen's.
    int w = 0, h = 0;
    if (DisplayConnection* d = DisplayOf(handle))
        d->renderingSize(&w, &h);
    *width = w;
    *height = h;
}

int32_t Display_RelativeMouseAtImpl(int32_t, int32_t, int32_t* x, int32_t* y)
{
    // No display-relative pointer on this platform.
    *x = 0;
    *y = 0;
    return 0;
}

ScriptRuntime::String* SystemInfo_get_operatingSystem() { return ScriptRuntime::NewString(SystemInfoGetOperatingSystem().c_str()); }
int32_t SystemInfo_get_operatingSystemFamily() { return 0; }
int32_t SystemInfo_get_systemMemorySize() { return GetPhysicalMemoryMB(); }

int32_t SystemInfo_get_graphicsMemorySize()
{
    const GraphicsFacts& g = GetGraphicsFacts();
    // A figure in the record wins; zero or less counts as unknown, and the host's own figure is
    // returned instead.
    return g.memorySizeMB > 0 ? g.memorySizeMB : GetGraphicsMemoryMB();
}

ScriptRuntime::String* SystemInfo_get_graphicsDeviceName() { return ScriptRuntime::NewString(GetGraphicsFacts().rendererName.c_str()); }
int32_t SystemInfo_get_graphicsShaderLevel() { return GetGraphicsFacts().shaderLevel; }
// One supported render texture format is enough for a yes.
bool SystemInfo_get_supportsImageEffects() { return GetGraphicsFacts().renderTextureCount > 0; }
bool SystemInfo_get_supports3DTextures() { return GetGraphicsFacts().has3DTextures; }
bool SystemInfo_get_supportsComputeShaders() { return GetGraphicsFacts().hasComputeShaders; }

bool SystemInfo_SupportsRenderTextureFormat(int32_t format)
{
    // The unsigned comparison catches both ends at once: -1 becomes 4294967295 and fails just like
    // a format equal to the count. This has to come before the array is indexed.
    if (uint32_t(format) >= uint32_t(kRenderTextureFormatCount))
        ScriptRuntime::ThrowSystemException("ArgumentException", "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return GetGraphicsFacts().renderTextureFormats[format] != 0;
}

ScriptRuntime::String* SystemInfo_get_deviceName() { return ScriptRuntime::NewString(HostDeviceName()); }
ScriptRuntime::String* SystemInfo_get_deviceModel() { return ScriptRuntime::NewString(HostDeviceModel()); }
int32_t SystemInfo_get_deviceType() { return kHandheld; }
int32_t SystemInfo_get_maxTextureSize() { return GetGraphicsFacts().maxTextureSize; }
} // namespace EngineBinding
