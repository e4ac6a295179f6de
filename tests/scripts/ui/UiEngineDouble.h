// The widget library's tests' engine: the shared engine double
// (tests/support/EngineDouble.h) with meshes, canvas renderers, rect offsets
// and recorders of event values. The fixture opens "VororEngine.UI.dll" on a
// fresh domain for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/EngineDouble.h"

namespace UiDouble
{
using EngineDouble::GameObjectRecord;
using EngineDouble::LogLine;
using EngineDouble::NativeRecord;
using EngineDouble::Send;
using EngineDouble::StepCoroutines;

struct MeshRecord : NativeRecord
{
    int vertexCount = 0;
    int indexCount = 0;
    int clears = 0;
};

struct RendererRecord : NativeRecord
{
    bool cull = false;
    int meshSets = 0;
    int materialSets = 0;
    int lastVertexCount = 0;
    bool hasPop = false;
    bool clipping = false;
    VororEngine::Rect clipRect{};
    VororEngine::Color color{1, 1, 1, 1};
    int clears = 0;
};

struct RectOffsetRecord
{
    int32_t edges[4] = {0, 0, 0, 0}; // left, right, top, bottom
};

// The shared engine double's world with what the widget library adds.
struct World : EngineDouble::World
{
    std::vector<std::unique_ptr<RectOffsetRecord>> offsets;
    std::vector<float> floats;               // values given to Recorder.OnFloat
    std::vector<VororEngine::Color> colors;  // and to Recorder.OnColor
};

World& TheWorld();
// The shared engine calls over this world, and the library's own.
void InstallEngineCalls();
// A VororAction<float> or VororAction<Color> that records its values in the world.
ScriptRuntime::DelegateObject* FloatRecorder();
ScriptRuntime::DelegateObject* ColorRecorder();
} // namespace UiDouble

class UiDoubleTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    ScriptRuntime::Class* UiClass(const char* name, const char* ns = "VororEngine.UI");
    ScriptRuntime::Class* EngineClass(const char* name);

    UiDouble::World& world = UiDouble::TheWorld();
    ScriptRuntime::Image* m_Ui = nullptr;
    ScriptRuntime::Image* m_Engine = nullptr;
};
