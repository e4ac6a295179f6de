/*
 * Checks the startup test of graphics capabilities and the rule for legacy deferred shading, both
 * from tables of cases. The code under test takes a GraphicsCaps filled in by each case, so no
 * device is needed.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Shaders/GraphicsCapsChecks.h"

TEST(GraphicsCapsChecks, VersionTable)
{
    // An empty message means the device is accepted. For ES 3 the level picks the version: level 2
    // needs 3.0 and level 3 needs 3.1, while level 9 passes even with version 0.0. Major comes
    // before minor, so 1.9 is too old for 2.0. A major version of 0 gets a message of its own,
    // without a version number. Linear rendering is checked on Metal but not on the null renderer.
    const struct { int renderer, level, major, minor; bool linearWanted, linearOffered; const char* message; } cases[] = {
        { kGfxRendererOpenGLES3x, 2, 3, 0, false, false, "" },
        { kGfxRendererOpenGLES3x, 2, 2, 0, false, false, "OpenGL ES 3.0 is required. Your GPU (Chip) or OpenGL ES drivers only supports OpenGL 2.0" },
        { kGfxRendererOpenGLES3x, 2, 0, 0, false, false, "Your GPU (Chip) or driver doesn't support OpenGL ES 3" },
        { kGfxRendererOpenGLES3x, 3, 3, 0, false, false, "OpenGL ES 3.1 is required. Your GPU (Chip) or OpenGL ES drivers only supports OpenGL 3.0" },
        { kGfxRendererOpenGLES3x, 3, 3, 1, false, false, "" },
        { kGfxRendererOpenGLES3x, 4, 3, 2, false, false, "" },
        { kGfxRendererOpenGLES20, 1, 1, 9, false, false, "OpenGL ES 2.0 is required. Your GPU (Chip) or OpenGL ES drivers only supports OpenGL 1.9" },
        { kGfxRendererOpenGLES20, 1, 2, 0, false, false, "" },
        { kGfxRendererOpenGLES3x, 9, 0, 0, false, false, "" },
        { kGfxRendererOpenGLCore, 0, 3, 1, false, false, "OpenGL 3.2 is required. Your GPU (Chip) or OpenGL drivers only supports OpenGL 3.1" },
        { kGfxRendererOpenGLCore, 0, 4, 5, false, false, "" },
        { kGfxRendererMetal, 0, 0, 0, false, false, "" },
        { kGfxRendererMetal, 0, 0, 0, true, false, "Your GPU (Chip) or driver doesn't support linear rendering" },
        { kGfxRendererMetal, 0, 0, 0, true, true, "" },
        { kGfxRendererNull, 0, 0, 0, true, false, "" },
    };
    for (const auto& c : cases)
    {
        GraphicsCaps caps;
        caps.deviceName = "Chip";
        caps.glesLevel = c.level;
        caps.apiMajorVersion = c.major;
        caps.apiMinorVersion = c.minor;
        caps.hasLinearRendering = c.linearOffered;
        EXPECT_STREQ(CheckGraphicsCapsAtStartup(caps, c.renderer, c.linearWanted ? 1 : 0).c_str(), c.message)
            << c.renderer << " " << c.level << " " << c.major << "." << c.minor;
    }
}

// Deferred shading keeps the device's own answer.
TEST(GraphicsCapsChecks, LegacyDeferredNeedsLevelHardwareAndMemory)
{
    // Level 30, the hardware flag and 450 of memory are all required, and one step below fails: 29
    // or 449. A memory size of 0 does not count as too little.
    const struct { int level; bool hardware; int memory; bool expected; } cases[] = {
        { 30, true, 449, false }, { 30, true, 450, true }, { 30, true, 0, true }, { 29, true, 4096, false }, { 50, false, 4096, false } };
    for (const auto& c : cases)
        for (bool deviceDeferred : { false, true })
        {
            GraphicsCaps caps;
            caps.shaderLevel = c.level;
            caps.hasLegacyDeferredHardware = c.hardware;
            caps.hasDeferredShading = deviceDeferred;
            UpdateDeferredSupport(caps, c.memory);
            EXPECT_EQ(caps.hasLegacyDeferred, c.expected) << c.level << " " << c.memory;
            EXPECT_EQ(caps.hasDeferredShading, deviceDeferred);
        }
}
