#include "scripts/app/AppModule.h"

#include "shims/SceneContainer/SceneContainer.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/TweenKit/TweenKit.h"

namespace Kavrim
{
void DefineAppModule(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("VororEngine.UI.dll");
    m.Reference(SceneContainer::kAssembly);
    m.Reference(TweenKit::kAssembly);
    DefinePlatformServices(m);
    DefineVideo(m);
    DefineUIFramework(m);
    DefineMenus(m);
    DefineFrontEnd(m);
    DefineOnline(m);
    DefineServices(m);
    DefineInput(m);
    DefineVideoScreens(m);
    DefineGameMenus(m);
}
} // namespace Kavrim

void RegisterAppModule()
{
    SceneContainer::RegisterSceneContainerModule();
    TweenKit::RegisterTweenKitModule();
    ScriptRuntime::RegisterModule(Kavrim::kAppAssembly, &Kavrim::DefineAppModule);
}
