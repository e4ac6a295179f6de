// "ScriptingTests.dll": small script classes that record what the engine
// calls on them, for the bridge's tests.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineTextures.h"

namespace TestScripts
{
// Every call the scripts below receive, in order ("Recorder Awake", ...).
std::vector<std::string>& Log();

struct Recorder : VororEngine::ScriptBehaviour
{
    int32_t updates;

    void Awake();
    void OnEnable();
    void Start();
    void Update();
    void LateUpdate();
    void OnDisable();
    void OnDestroy();
    void OnPing();
    void OnValue(int32_t value);
    void OnPair(int32_t a, int32_t b);
};

// Throws from its first Update only.
struct Thrower : VororEngine::ScriptBehaviour
{
    int32_t updates;
    void Update();
};

// Coroutines: Wait yields WaitForSeconds(seconds) once; Loop yields null forever.
struct Waiter : VororEngine::ScriptBehaviour
{
    float seconds;
    int32_t loopSteps;
    int32_t resumed;
    ScriptRuntime::Object* Wait();
    ScriptRuntime::Object* Loop();
    ScriptRuntime::Object* Nest(); // waits for a Wait child, then notes "Waiter nest done"
};

struct NestIterator : ScriptRuntime::IteratorObject
{
    Waiter* owner;
    bool MoveNext();
};

// Awake throws: the component is disabled and gets no OnEnable.
struct AwakeThrower : VororEngine::ScriptBehaviour
{
    void Awake();
    void OnEnable();
};

struct WaitIterator : ScriptRuntime::IteratorObject
{
    Waiter* owner;
    bool MoveNext();
};

struct LoopIterator : ScriptRuntime::IteratorObject
{
    Waiter* owner;
    bool MoveNext();
};

// Implements the interface ScriptingTests.IGreeter.
struct Greeter : VororEngine::ScriptBehaviour
{
    void Greet();
};

// Methods the cache must refuse or sort into their slots.
struct Misdeclared : VororEngine::ScriptBehaviour
{
    void Update(int32_t frame);
    ScriptRuntime::Object* OnEnable();
    ScriptRuntime::Object* Start();
};

// The least per-frame work and the shortest coroutine, for benchmarks.
struct Counter : VororEngine::ScriptBehaviour
{
    int32_t count;
    void Update();
    ScriptRuntime::Object* Once();
};

struct OnceIterator : ScriptRuntime::IteratorObject
{
    Counter* owner;
    bool MoveNext();
};

struct Settings : VororEngine::ScriptableObject
{
    int32_t value;
    void OnEnable();
};

// Notes "<id> <message>" for each mouse message it receives.
struct MouseListener : VororEngine::ScriptBehaviour
{
    int32_t id;
    void OnMouseDown();
    void OnMouseUp();
    void OnMouseUpAsButton();
    void OnMouseDrag();
    void OnMouseEnter();
    void OnMouseOver();
    void OnMouseExit();
};

// Listens to the scene events; notes "loaded <handle> <mode>", "unloaded <handle>", "active <from> <to>".
struct SceneListener : ScriptRuntime::Object
{
    static void OnLoaded(VororEngine::Scene scene, int32_t mode);
    static void OnUnloaded(VororEngine::Scene scene);
    static void OnActiveChanged(VororEngine::Scene previous, VororEngine::Scene next);
};
// An image effect: notes "ImageEffect <source> <destination>" (texture names, "null" for none).
struct ImageEffect : VororEngine::ScriptBehaviour
{
    void OnRenderImage(VororEngine::RenderTexture* source, VororEngine::RenderTexture* destination);
};
// The same, marked to run after the opaque geometry.
struct OpaqueImageEffect : ImageEffect
{
};
} // namespace TestScripts

void RegisterTestScriptModule();
