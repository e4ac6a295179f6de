// SceneInstaller: the game screen's composition root for the container kit.
// When the scene is set up it binds the scene's main components, each as the
// one instance found on `target`, so that other scripts get them injected,
// and then switches one component of `target` off.
#pragma once

#include "shims/SceneContainer/SceneContainer.h"

namespace Kavrim
{
// One registration: the type asked for and, for the one bound under an
// abstract type, the component's own type (null: the same).
struct SceneBindingEntry
{
    const char* contract;
    const char* concrete;
};

// The registrations in their fixed order, the type whose component is then
// disabled; app classes, by name.
extern const SceneBindingEntry kSceneBindings[15];
extern const char* const kSceneDisabledType;

struct SceneInstaller : SceneContainer::MonoInstaller
{
    VororEngine::GameObject* target;

    void Constructor() { MonoInstaller::Constructor(); }
    void InstallBindings();
};

void DefineSceneInstaller(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
