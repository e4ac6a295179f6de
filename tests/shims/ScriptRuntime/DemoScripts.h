// An example script module written the way every script is written (see
// docs/scripting.md), with a minimal stand-in of the engine's base classes.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
// Stand-in of the engine's script base classes: only the layout matters here.
struct Object : ScriptRuntime::Object
{
    void* m_CachedPtr; // the native object, first field after the header
};
struct Component : Object
{
};
struct Behaviour : Component
{
};
struct ScriptBehaviour : Behaviour
{
};
struct Vector3
{
    float x, y, z;
};
} // namespace VororEngine

namespace Demo
{
struct Spinner : VororEngine::ScriptBehaviour
{
    float speed;                   // public: serialised
    int32_t turns;                 // private with [SerializeField]: serialised
    VororEngine::Vector3 axis;     // value type: serialised field by field
    ScriptRuntime::String* label;  // serialised
    Spinner* partner;              // reference to another script object
    int32_t updates;               // [NonSerialized]: runtime state only
    bool awoken;

    void Awake();
    void Update();
    void OnHit(int32_t damage);
    ScriptRuntime::Object* Blink(int32_t times); // a coroutine: returns its enumerator
};

// What a C# compiler would generate for `IEnumerator Blink(int times)`.
struct BlinkIterator : ScriptRuntime::IteratorObject
{
    Spinner* owner;
    int32_t times;
    int32_t shown;

    bool MoveNext();
};
} // namespace Demo

// Registers "VororEngine.dll" (stand-in) and "DemoScripts.dll".
void RegisterDemoScriptModules();
