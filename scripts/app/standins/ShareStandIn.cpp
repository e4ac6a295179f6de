#include "scripts/app/standins/ShareStandIn.h"

#include "scripts/app/AppModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

extern "C"
{
    void ShareScreenShot(const char*, const char*) {}
    void ShareText(const char*) {}
    void ShareUrlAndHashtag(const char*, const char*) {}
}

namespace Kavrim
{
void DefineShareStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ShareInfo>(kAppNamespace, "ShareInfo").Method<&ShareInfo::BuildShareTextFor>("BuildShareTextFor", {"code"});
}
} // namespace Kavrim
