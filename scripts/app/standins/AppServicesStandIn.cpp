// Stands for AppServices: only the state file to load when the next game starts.
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// Set by DefineAppServicesStandIn; get_Instance allocates from it, so the class must be defined
// before the first access.
ScriptRuntime::Class* s_Class = nullptr;

struct AppServices : ScriptRuntime::Object
{
    static AppServices* s_Instance;
    // Null until a path is set. Reading does not clear it: the same path comes back until the
    // setter stores another one, or null to drop it.
    ScriptRuntime::String* pendingStatePath;

    static AppServices* get_Instance()
    {
        // Made on first use and then shared, so a path set through one caller is seen by the next
        // one that goes through get_Instance.
        if (!s_Instance) s_Instance = static_cast<AppServices*>(ScriptRuntime::NewObject(s_Class));
        return s_Instance;
    }
    ScriptRuntime::String* get_pendingStatePath() { return pendingStatePath; }
    void set_pendingStatePath(ScriptRuntime::String* path) { pendingStatePath = path; }
};
AppServices* AppServices::s_Instance = nullptr;
} // namespace

void DefineAppServicesStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using A = AppServices;
    // The chain ends in Get to obtain the class handle that get_Instance needs.
    s_Class = m.DefineClass<A>(kAppNamespace, "AppServices")
                  .StaticField("s_Instance", &A::s_Instance, ScriptRuntime::kFieldPrivate)
                  .Field("pendingStatePath", &A::pendingStatePath, ScriptRuntime::kFieldPrivate)
                  .Method<&A::get_Instance>("get_Instance")
                  .Method<&A::get_pendingStatePath>("get_pendingStatePath")
                  .Method<&A::set_pendingStatePath>("set_pendingStatePath", {"value"})
                  .Get();
}
} // namespace Kavrim
