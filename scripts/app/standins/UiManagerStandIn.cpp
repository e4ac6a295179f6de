// Stands for UIManager, the UI hub every screen derives from (UI framework):
// nothing of its own yet, so that the game screen's manager has its base.
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
void DefineUiManagerStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<VororEngine::ScriptBehaviour>(kAppNamespace, "UIManager").Parent<VororEngine::ScriptBehaviour>();
}
} // namespace Kavrim
