// Stands for the input kit's touch manager: only its singleton and the
// touch-controls flag that a starting game switches on. No singleton exists
// until the input kit lands.
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
struct TouchManager : ScriptRuntime::Object
{
    static TouchManager* s_Instance;
    bool touchControls;

    static TouchManager* get_Instance() { return s_Instance; }
    bool get_TouchControlsFlag() { return touchControls; }
    void set_TouchControlsFlag(bool on) { touchControls = on; }
};
TouchManager* TouchManager::s_Instance = nullptr;
} // namespace

void DefineTouchManagerStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using T = TouchManager;
    m.DefineClass<T>(kAppNamespace, "TouchManager")
        .StaticField("s_Instance", &T::s_Instance, ScriptRuntime::kFieldPrivate)
        .Field("touchControls", &T::touchControls, ScriptRuntime::kFieldPrivate)
        .Method<&T::get_Instance>("get_Instance")
        .Method<&T::get_TouchControlsFlag>("get_TouchControlsFlag")
        .Method<&T::set_TouchControlsFlag>("set_TouchControlsFlag", {"value"});
}
} // namespace Kavrim
