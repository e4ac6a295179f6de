// Stands for AppEventHub: no event hub exists yet, so a triggered event has no
// listeners to reach.
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
struct AppEventHub : ScriptRuntime::Object
{
    static void Trigger(ScriptRuntime::String*) {}
};
} // namespace

void DefineAppEventHubStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<AppEventHub>(kAppNamespace, "AppEventHub").Method<&AppEventHub::Trigger>("Trigger", {"eventName"});
}
} // namespace Kavrim
