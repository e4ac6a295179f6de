// SceneFader switches scenes behind a full-screen colour: the screen fades to
// the colour over half the duration, the next scene loads while it is
// covered, and the colour fades away over the other half. Every fade draws
// on one overlay canvas kept across scene loads (above every other canvas);
// a fade ends by destroying that canvas, so the next one makes it again.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"

namespace Kavrim
{
inline constexpr const char* kFadeCanvasName = "FadeCanvas";
inline constexpr const char* kFaderObjectName = "SceneFader";
inline constexpr int32_t kFadeCanvasLayer = 5;
inline constexpr int32_t kFadeCanvasSortingOrder = 10000;

struct SceneFader : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* imageObject;
    ScriptRuntime::Object* listener; // IFadeListener, may be absent

    static VororEngine::GameObject* overlayCanvas;
    // Fades under way on the overlay canvas: the last one to end takes it down.
    static int32_t activeFades;

    static void CreateCanvas();
    static void FadeToScene(ScriptRuntime::String* scene, ScriptRuntime::Object* fadeListener, float duration, VororEngine::Color colour);
    void Fade(ScriptRuntime::String* scene, float duration, VororEngine::Color colour);
    ScriptRuntime::Object* FadeRoutine(ScriptRuntime::String* scene, float duration, VororEngine::Color colour);
};

void DefineSceneFader(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
