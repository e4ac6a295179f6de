// Stands for the hint flow's shared presenter (the start-up hints): only its
// step number. Until the hints land the flow counts as finished (step 4), the
// step at which the pause menu may open.
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
constexpr int32_t kHintsFinished = 4;

struct StaticInstanceHolder : ScriptRuntime::Object
{
    static StaticInstanceHolder* s_Instance;
    static ScriptRuntime::Class* s_Class;
    int32_t step;

    static StaticInstanceHolder* get_Instance()
    {
        if (!s_Instance)
        {
            s_Instance = static_cast<StaticInstanceHolder*>(ScriptRuntime::NewObject(s_Class));
            s_Instance->step = kHintsFinished;
        }
        return s_Instance;
    }
    int32_t get_Step() { return step; }
};
StaticInstanceHolder* StaticInstanceHolder::s_Instance = nullptr;
ScriptRuntime::Class* StaticInstanceHolder::s_Class = nullptr;
} // namespace

void DefineHintFlowStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using H = StaticInstanceHolder;
    H::s_Class = m.DefineClass<H>(kAppNamespace, "StaticInstanceHolder")
                     .StaticField("s_Instance", &H::s_Instance, ScriptRuntime::kFieldPrivate)
                     .Field("step", &H::step)
                     .Method<&H::get_Instance>("get_Instance")
                     .Method<&H::get_Step>("get_Step")
                     .Get();
}
} // namespace Kavrim
