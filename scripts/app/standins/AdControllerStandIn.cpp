// Stands for the push-messaging manager until its owner lands: the member the
// age prompt calls, by name. (The ad controller it stood for beside it is the
// real one now, services/AdController.h.)
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
struct PushMessagingManager : VororEngine::ScriptBehaviour
{
    int32_t lastAge;
    void SubscribeAge(int32_t age) { lastAge = age; }
};
} // namespace

void DefineAdControllerStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using P = PushMessagingManager;
    m.DefineClass<P>(kAppNamespace, "PushMessagingManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("lastAge", &P::lastAge, ScriptRuntime::kFieldPrivate)
        .Method<&P::SubscribeAge>("SubscribeAge", {"age"});
}
} // namespace Kavrim
