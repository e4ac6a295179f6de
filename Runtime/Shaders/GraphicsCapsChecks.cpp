/*
 * Decides at startup whether the graphics device meets the needs of the chosen renderer and colour
 * space, returning a message for the user when it does not. The short overload looks up the
 * renderer and colour space and passes them to the full one. Legacy deferred support is worked out
 * separately and written back into the caps.
 */
#include "Runtime/Shaders/GraphicsCapsChecks.h"

#include <cstdio>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Math/Color.h"

namespace
{
core::string Message(const char* format, const GraphicsCaps& caps)
{
    char text[512];
    // The three arguments are passed for each format; one that names just the device leaves the
    // version numbers unused. Text past 511 characters is cut off.
    std::snprintf(text, sizeof(text), format, caps.deviceName.c_str(), caps.apiMajorVersion, caps.apiMinorVersion);
    return core::string(text);
}
} // namespace

core::string CheckGraphicsCapsAtStartup(const GraphicsCaps& caps, int renderer, int colorSpace)
{
    if (!caps.hasLinearRendering && renderer != kGfxRendererNull && colorSpace == 1)
        return Message("Your GPU (%s) or driver doesn't support linear rendering", caps);
    // Version 3.1 becomes 31, so `v > 30` below means 3.1 or newer.
    const int v = caps.apiMajorVersion * 10 + caps.apiMinorVersion;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        switch (caps.glesLevel)
        {
        case 3:
        case 4:
            return v > 30 ? core::string() : Message("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", caps);
        case 1:
            return v > 19 ? core::string() : Message("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", caps);
        case 2:
            // A version of 0.0 gets its own message, since printing it as the supported version
            // would tell the user nothing.
            if (v == 0)
                return Message("Your GPU (%s) or driver doesn't support OpenGL ES 3", caps);
            return v > 29 ? core::string() : Message("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", caps);
        default:
            return core::string();
        }
    }
    if (renderer == kGfxRendererOpenGLCore && v < 32)
        return Message("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", caps);
    return core::string();
}

core::string CheckGraphicsCapsAtStartup(const GraphicsCaps& caps)
{
    // With no device the null renderer is assumed, which passes every check.
    GfxDevice* real = GetRealGfxDevice();
    return CheckGraphicsCapsAtStartup(caps, real ? real->GetRenderer() : kGfxRendererNull, GetActiveColorSpace());
}

void UpdateDeferredSupport(GraphicsCaps& caps, int physicalMemoryMB)
{
    // 400 MB turns the path off, while 450 MB or an unknown size leaves it to the shader level and
    // hardware.
    caps.hasLegacyDeferred = caps.shaderLevel >= 30 && caps.hasLegacyDeferredHardware &&
        (physicalMemoryMB >= 450 || physicalMemoryMB == 0);
    // Deferred shading stays as the device reported it (where it can hold the G-buffer).
}
