#pragma once

// Script components whose class defines "OnRenderImage" are image effects of
// the camera on their object. The camera module installs what enters them in
// (and takes them out of) its lists; without it nothing happens.

class Object;
class ScriptBehaviour;
namespace Voror
{
class Component;
}

// Calls the component's "OnRenderImage" with the two textures (null for none).
using ScriptRenderImageInvoker = void (*)(Voror::Component& component, Object* source, Object* destination);

struct ScriptImageFilterHooks
{
    void (*add)(Voror::Component& component, ScriptRenderImageInvoker invoke, bool opaque, bool transformsToLDR) = nullptr;
    void (*remove)(Voror::Component& component) = nullptr;
};
// Kept apart from the scripting code, so that installing them links nothing else.
void SetScriptImageFilterHooks(const ScriptImageFilterHooks& hooks);
const ScriptImageFilterHooks& GetScriptImageFilterHooks();

// As the component enters and leaves its managers.
void RegisterImageFilterOfBehaviour(ScriptBehaviour& behaviour);
void UnregisterImageFilterOfBehaviour(ScriptBehaviour& behaviour);
