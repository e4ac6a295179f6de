/*
 * Registers ShareInfo and its single method with a script module, so that scripts can find both by
 * name.
 */
#include "scripts/app/standins/ShareStandIn.h"

#include "scripts/app/AppModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
void DefineShareStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ShareInfo>(kAppNamespace, "ShareInfo").Method<&ShareInfo::BuildShareTextFor>("BuildShareTextFor", {"code"});
}
} // namespace Kavrim
