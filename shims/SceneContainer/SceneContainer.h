// A small dependency-injection container for script scenes, assembly
// "SceneContainer.dll" (namespace "SceneContainer"). An installer component
// binds scene components by type; at scene set-up the scene context runs its
// installers and then fills the marked properties of every script component.
//
// Only what the app's scenes use: single-instance bindings to a component on
// a scene object (optionally under an abstract type), resolution by type, and
// property setters marked with kInjectAttribute. Scopes, factories and
// sub-containers are left out.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace SceneContainer
{
inline constexpr const char* kAssembly = "SceneContainer.dll";
// Marks a property setter `set_X(T)` that the scene set-up fills with what is bound to T.
inline constexpr const char* kInjectAttribute = "SceneContainer.InjectAttribute";

// One contract and the component that serves it.
struct Binding : ScriptRuntime::Object
{
    ScriptRuntime::Object* contract;  // System.Type asked for
    ScriptRuntime::Object* concrete;  // System.Type of the component
    VororEngine::GameObject* source;  // the scene object that carries it
    VororEngine::Component* instance; // found at the first resolution, then kept
};

struct DiContainer : ScriptRuntime::Object
{
    ScriptRuntime::ListObject* m_Bindings; // List<Binding>, in binding order

    void Constructor();
    // Binds `contract` to the one component of type `concrete` on `source`.
    // A contract bound already, a concrete type that is not the contract or
    // one of its subclasses, or a null argument is refused (ContainerException).
    void BindFromComponentOn(ScriptRuntime::Object* contract, ScriptRuntime::Object* concrete, VororEngine::GameObject* source);
    // The single instance bound to the type; ContainerException when nothing
    // is bound or its scene object has no such component.
    ScriptRuntime::Object* Resolve(ScriptRuntime::Object* contract);
    // Fills every marked property setter of the target's class and its bases.
    void Inject(ScriptRuntime::Object* target);
};

// Base of the components that bind a scene's types; the scene context hands
// them its container before it calls InstallBindings.
struct MonoInstaller : VororEngine::ScriptBehaviour
{
    DiContainer* m_Container;

    void Constructor() {}
    DiContainer* get_Container() { return m_Container; }
    void set_Container(DiContainer* container) { m_Container = container; }
    void InstallBindings() {}
};

// The scene's composition root: on Awake it makes the container, runs every
// installer in order and fills the marked properties of the loaded script
// components (objects that are not active are not visited).
struct SceneContext : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Array* installers; // MonoInstaller[]
    DiContainer* m_Container;

    void Awake();
    DiContainer* get_Container() { return m_Container; }
};

// Registers "SceneContainer.dll" (after the engine API module it references).
void RegisterSceneContainerModule();
} // namespace SceneContainer
