// A small in-memory engine for script tests: game objects with components and
// a transform tree, rects, time, screen, logs and coroutines, served through
// the engine calls that script code makes. The UI library's tests and the
// app's test kit build their own doubles on it; each opens its modules on a
// fresh domain per test and resets the world afterwards.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scripts/engine/EngineMath.h"
#include "tests/support/EngineCallDouble.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace EngineDouble
{
struct GameObjectRecord;

// The native record behind every script object the double makes (its m_CachedPtr).
struct NativeRecord
{
    virtual ~NativeRecord() = default;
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

struct LogLine
{
    int type;
    std::string text;
    bool detail = false; // Debug.LogDetail's: a developer's line, shown only with the console's detail
};

struct World
{
    std::vector<std::unique_ptr<NativeRecord>> records;
    std::vector<LogLine> logs;
    std::vector<ScriptRuntime::Object*> coroutines;    // started enumerators, stepped by the test
    std::map<ScriptRuntime::Object*, double> waits;    // a coroutine's WaitForSeconds: the time it resumes
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    double time = 0.0; // Time.time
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

// The world the engine calls serve: by default one of the double's own; a
// double with a world of its own (derived) installs it.
World& TheWorld();
void UseWorld(World& world);

// Components of a class of this name get the record the maker gives.
using RecordMaker = std::unique_ptr<NativeRecord> (*)();
void SetComponentRecord(const char* className, RecordMaker maker);

void InstallEngineCalls();
// Runs a parameterless message on a script object.
void Send(ScriptRuntime::Object* target, const char* message);
// Steps every started coroutine once (a frame); finished ones are dropped.
// One waiting on WaitForSeconds is stepped again once the world's time reaches its end.
void StepCoroutines();

// ---- for doubles built on this one ----------------------------------------------

ScriptRuntime::Class* EngineClassNamed(const char* name);
// A new script object of the class whose native record is `record` (kept by the world).
ScriptRuntime::Object* Bind(ScriptRuntime::Class* klass, std::unique_ptr<NativeRecord> record);
void SetCachedPtr(ScriptRuntime::Object* o, void* native);
template <class R = NativeRecord> R* RecordOf(ScriptRuntime::Object* o)
{
    void* p = o ? *reinterpret_cast<void**>(reinterpret_cast<char*>(o) + ScriptRuntime::kObjectHeaderSize) : nullptr;
    return p ? dynamic_cast<R*>(static_cast<NativeRecord*>(p)) : nullptr;
}
// The game object behind a component or game object; a null or destroyed one
// raises the null-reference error.
GameObjectRecord* OwnerOf(ScriptRuntime::Object* o);
bool ActiveInHierarchy(const GameObjectRecord* go);
// Binds double F under an engine call name (see EngineCallDouble.h).
template <auto F> void Add(const char* name) { ScriptRuntime::AddInternalCall(name, Double<F>()); }
// A double (a lambda) written with the engine binding's own types.
template <class R, class... A> void Add(const char* name, R (*fn)(A...)) { ScriptRuntime::AddInternalCall(name, fn); }
} // namespace EngineDouble
