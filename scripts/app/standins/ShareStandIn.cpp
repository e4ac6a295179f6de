#include "scripts/app/standins/ShareStandIn.h"

extern "C"
{
    void ShareScreenShot(const char*, const char*) {}
    void ShareText(const char*) {}
    void ShareUrlAndHashtag(const char*, const char*) {}
}

namespace Kavrim
{
// The share sheet has no script class of its own; the share record is
// defined with the framework.
void DefineShareStandIn(ScriptRuntime::ModuleBuilder&) {}
} // namespace Kavrim
