// OrderProbe and its kin (in "ProbeScripts.dll"): scripts as a game writes them
// to say where their updates run. Every Update prints "OrderProbe <class>".
//   OrderProbe        no order of its own
//   OrderedZero       DefaultExecutionOrder(0)
//   OrderedFirst      DefaultExecutionOrder(-100)
//   OrderedLast       DefaultExecutionOrder(60)
//   OrderedBase       DefaultExecutionOrder(30)
//   OrderedChild      derives from OrderedBase, nothing of its own
//   OrderedOwnChild   derives from OrderedBase, DefaultExecutionOrder(-10)
//   OrderedEarliest   DefaultExecutionOrder(-200)
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
struct OrderProbe : VororEngine::ScriptBehaviour
{
    void Update()
    {
        const std::string text = std::string("OrderProbe ") + ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(this));
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
    }
};
struct OrderedBase : OrderProbe
{
};
} // namespace

void DefineOrderProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<OrderProbe>("", "OrderProbe").Parent<VororEngine::ScriptBehaviour>().Method<&OrderProbe::Update>("Update");
    const struct
    {
        const char* name;
        const char* order;
    } ordered[] = {{"OrderedZero", "0"}, {"OrderedFirst", "-100"}, {"OrderedLast", "60"}, {"OrderedEarliest", "-200"}};
    for (const auto& o : ordered)
        m.DefineClass<OrderProbe>("", o.name).Parent<OrderProbe>().Attribute("VororEngine.DefaultExecutionOrder", {o.order});
    m.DefineClass<OrderedBase>("", "OrderedBase").Parent<OrderProbe>().Attribute("VororEngine.DefaultExecutionOrder", {"30"});
    m.DefineClass<OrderedBase>("", "OrderedChild").Parent<OrderedBase>();
    m.DefineClass<OrderedBase>("", "OrderedOwnChild").Parent<OrderedBase>().Attribute("VororEngine.DefaultExecutionOrder", {"-10"});
}
} // namespace ProbeScripts
