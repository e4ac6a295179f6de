// Stands for the on-screen pad's layout (menus and controls): re-applying the
// layout from the preferences. There is no on-screen pad yet, so there is
// nothing to re-apply.
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
struct OnScreenPadLayout : ScriptRuntime::Object
{
    static void Apply() {}
};
} // namespace

void DefineOnScreenControlsStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<OnScreenPadLayout>(kAppNamespace, "OnScreenPadLayout").Method<&OnScreenPadLayout::Apply>("Apply");
}
} // namespace Kavrim
