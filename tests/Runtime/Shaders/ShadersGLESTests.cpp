#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Shaders/GraphicsCapsChecks.h"

using ShadersOnGLES = GLESDeviceTest;

TEST_F(ShadersOnGLES, TheSoftwareRasteriserPassesTheStartUpCheck)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_GE(caps.glesLevel, 3);
    EXPECT_GE(caps.apiMajorVersion * 10 + caps.apiMinorVersion, 32);
    EXPECT_STREQ(CheckGraphicsCapsAtStartup(caps, device->GetRenderer(), 0).c_str(), "");
}
