// A small in-memory engine for the widget library's tests: game objects with
// components and a transform tree, rects, time, logs, meshes and canvas
// renderers, served through the engine calls the library makes. The fixture
// opens "VororEngine.UI.dll" on a fresh domain for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace UiDouble
{
struct GameObjectRecord;

// The native record behind every script object the double makes (its m_CachedPtr).
struct NativeRecord
{
    GameObjectRecord* owner = nullptr;
    bool enabled = true;
};

struct GameObjectRecord : NativeRecord
{
    std::string name;
    bool active = true;
    GameObjectRecord* parent = nullptr;
    std::vector<GameObjectRecord*> children;
    ScriptRuntime::Object* script = nullptr;    // the GameObject
    ScriptRuntime::Object* transform = nullptr; // its RectTransform
    std::vector<ScriptRuntime::Object*> components;
    VororEngine::Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, anchoredPosition{0, 0}, sizeDelta{100, 100}, pivot{0.5f, 0.5f};
};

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

struct LogLine
{
    int type;
    std::string text;
};

struct World
{
    std::vector<std::unique_ptr<NativeRecord>> records;
    std::vector<std::unique_ptr<RectOffsetRecord>> offsets;
    std::vector<LogLine> logs;
    std::vector<float> floats;               // values given to Recorder.OnFloat
    std::vector<VororEngine::Color> colors;  // and to Recorder.OnColor
    std::vector<ScriptRuntime::Object*> coroutines; // started enumerators, stepped by the test
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    int screenWidth = 800, screenHeight = 600;
    float dpi = 0.0f;

    GameObjectRecord* NewGameObject(const char* name, GameObjectRecord* parent = nullptr);
    // A component of the script class on the object (its .ctor run, no messages sent).
    ScriptRuntime::Object* AddComponent(GameObjectRecord* go, ScriptRuntime::Class* klass);
    void Destroy(ScriptRuntime::Object* engineObject);
    // An engine object that is no component (a font, a material).
    ScriptRuntime::Object* NewAsset(ScriptRuntime::Class* klass);
    int CountLogs(int type) const;
};

World& TheWorld();
void InstallEngineCalls();
// Runs a parameterless message on a script object.
void Send(ScriptRuntime::Object* target, const char* message);
// Steps every started coroutine once (a frame); finished ones are dropped.
void StepCoroutines();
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
