// Stands for IUiHub, the UI hub's interface (UI framework): ten operations in
// the interface's order, of which the fifth and the ninth (from 0) take a
// command text. Their names are the framework's; callers go by position.
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
void DefineUiHubStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineInterface(kAppNamespace, "IUiHub")
        .AbstractMethod("Operation0", "System.Void")
        .AbstractMethod("Operation1", "System.Void")
        .AbstractMethod("Operation2", "System.Void")
        .AbstractMethod("Operation3", "System.Void")
        .AbstractMethod("Operation4", "System.Void")
        .AbstractMethod("Operation5", "System.Void", {"System.String"})
        .AbstractMethod("Operation6", "System.Void")
        .AbstractMethod("Operation7", "System.Void")
        .AbstractMethod("Operation8", "System.Void")
        .AbstractMethod("Operation9", "System.Void", {"System.String"});
}
} // namespace Kavrim
