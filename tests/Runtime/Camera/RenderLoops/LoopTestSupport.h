#pragma once

#include <gtest/gtest.h>
#include "tests/Runtime/Camera/RenderLoops/LoopScene.h"

namespace looptest
{
// A recording device as the current one, and an empty call record.
class RecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Start();
        ShaderFX::SetSubProgramDeviceFactory(&AnyProgram);
        device = std::make_unique<RecordingGfxDevice>();
        SetGfxDevice(device.get());
        Scene::Calls().clear();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        ShaderFX::SetSubProgramDeviceFactory(nullptr);
    }

    std::unique_ptr<RecordingGfxDevice> device;
};
} // namespace looptest
