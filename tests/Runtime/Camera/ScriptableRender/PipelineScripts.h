// A small render pipeline written as script code: its asset makes one
// instance, which clears each camera's target, culls and draws the camera's
// renderers through the render context, then submits. What it does is steered
// and observed through plain globals.
#pragma once

#include "scripts/engine/EngineGraphicsApi.h"

namespace pipetest
{
enum Mode
{
    kModeDraw = 0,     // setup, clear, cull, draw, submit
    kModeThrow = 1,    // raises before recording anything
    kModeClearOnly = 2 // setup and clear, no draw
};

struct State
{
    int mode = kModeDraw;
    VororEngine::Color clearColor{ 0, 1, 0, 1 };
    int made = 0, released = 0, renderedCameras = 0;
    VororEngine::ScriptableRenderContext lastContext{ nullptr };
};
State& GetState();

struct TestPipeline : ScriptRuntime::Object
{
    bool get_isReleased() { return false; }
    void RenderCameras(VororEngine::ScriptableRenderContext context, ScriptRuntime::Array* cameras);
};

struct TestPipelineAsset : VororEngine::ScriptableObject
{
    ScriptRuntime::Object* MakeInstance();
    void ReleaseInstances();
};

// Registers "PipelineTestScripts.dll".
void RegisterPipelineTestScripts();
} // namespace pipetest
