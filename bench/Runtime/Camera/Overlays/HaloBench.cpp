/*
 * Draws 1,000 halos per iteration on a recording device and reports how many draws the last
 * iteration left in its vertex buffer log. The job system, device, graphics settings and halo
 * shader must be in place before the first draw, and are taken down after the loop.
 */
#include <benchmark/benchmark.h>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Overlays/Halos.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/Camera/RenderLoops/LoopScene.h"

// Target: 1,000 halos drawn in one draw call (the "drawCalls" counter is 1).

namespace
{
void DrawThousandHalos(benchmark::State& state)
{
    looptest::Start();
    CreateJobSystem();
    ShaderFX::SetSubProgramDeviceFactory(&looptest::AnyProgram);
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    GraphicsSettings* settings = MakeObject<GraphicsSettings>();
    SetManagerInTable(kGraphicsSettingsIndex, settings);
    Shader* shader = looptest::MakeShader("Bench/Halo", nullptr, { looptest::PassSpec{ nullptr } });
    settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = shader->GetInstanceID();
    HaloList& list = GetHaloList();
    list.Clear();
    // Lays out 40 columns by 25 rows at z -30: halo 0 sits at (-20, -12) and halo 999 at (19, 12).
    for (int i = 0; i < 1000; ++i)
        list.Update(list.Add(), Vector3f(float(i % 40) - 20, float(i / 40) - 12, -30), ColorRGBA32(255, 200, 100, 255), 1, 0.5f);
    ComponentOnObject<Camera> camera;
    size_t draws = 0;
    for (auto _ : state)
    {
        const size_t before = device.Vbo().draws.size();
        DrawHalos(*camera.component, Matrix4x4f::identity, false);
        draws = device.Vbo().draws.size() - before;
        // Empties the log so that it doesn't grow with the iteration count.
        device.Vbo().draws.clear();
        device.Vbo().chunks.clear();
    }
    state.counters["drawCalls"] = double(draws);
    list.Clear();
    // Clears the table slot first, so it never points at destroyed settings.
    SetManagerInTable(kGraphicsSettingsIndex, nullptr);
    Object::DestroySingle(settings);
    Object::DestroySingle(shader);
    SetGfxDevice(nullptr);
    ShaderFX::SetSubProgramDeviceFactory(nullptr);
    DestroyJobSystem();
}
BENCHMARK(DrawThousandHalos);
} // namespace
