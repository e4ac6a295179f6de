#include "scripts/app/platform/SceneInstaller.h"

#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
// The game screen (under the hub type of every screen) and the components it
// and its companions find.
const SceneBindingEntry kSceneBindings[15] = {
    {"UIManager", "StatusPopupManager"},
    {"EmuDriver", nullptr},
    {"TouchControlsOverlay", nullptr},
    {"NativeCallbackDispatcher", nullptr},
    {"TextEventRelay", nullptr},
    {"PopupHost", nullptr},
    {"AudioController", nullptr},
    {"MenuFocusManager", nullptr},
    {"PadInput", nullptr},
    {"AdController", nullptr},
    {"WebPageScreen", nullptr},
    {"OnlineClient", nullptr},
    {"AppManager", nullptr},
    {"WebApiClient", nullptr},
    {"AnalyticsTracker", nullptr},
};
// Off until the game screen's manager takes it over at awake.
const char* const kSceneDisabledType = "GameHud";

namespace
{
// A class by name as the app module sees it (its own, then those of the
// modules it references); TypeLoadException when there is none.
ScriptRuntime::Class* AppClass(const ScriptRuntime::Object* self, const char* name)
{
    ScriptRuntime::Class* k = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(self), name);
    if (!k) ScriptRuntime::ThrowSystemException("TypeLoadException", (std::string(kAppAssembly) + " sees no class '" + name + "'").c_str());
    return k;
}
} // namespace

void SceneInstaller::InstallBindings()
{
    SceneContainer::DiContainer* container = get_Container();
    if (!container) ScriptRuntime::ThrowNullReference();
    for (const SceneBindingEntry& e : kSceneBindings)
    {
        ScriptRuntime::Object* contract = VororEngine::TypeOf(AppClass(this, e.contract));
        container->BindFromComponentOn(contract, e.concrete ? VororEngine::TypeOf(AppClass(this, e.concrete)) : contract, target);
    }
    if (!VororEngine::ObjectIsAlive(target)) ScriptRuntime::ThrowNullReference();
    auto* disabled = static_cast<VororEngine::Behaviour*>(target->GetComponent(VororEngine::TypeOf(AppClass(this, kSceneDisabledType))));
    if (!VororEngine::ObjectIsAlive(disabled)) ScriptRuntime::ThrowNullReference();
    disabled->set_enabled(false);
}

void DefineSceneInstaller(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<SceneInstaller>(kAppNamespace, "SceneInstaller")
        .Parent<SceneContainer::MonoInstaller>()
        .Field("target", &SceneInstaller::target)
        .Method<&SceneInstaller::Constructor>(".ctor")
        .Method<&SceneInstaller::InstallBindings>("InstallBindings")
        .Override();
}
} // namespace Kavrim
