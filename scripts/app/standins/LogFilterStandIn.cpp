/*
 * Holds one process-wide flag, off at start, and registers it as a static script field, so native
 * code and scripts share the same storage.
 */
#include "scripts/app/standins/LogFilterStandIn.h"

#include "scripts/app/AppModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
bool LogFilter::enabled = false;

namespace
{
// LogFilter itself is no script object, so this empty type gives the builder a class to hang the
// field on.
struct LogFilterClass : ScriptRuntime::Object
{
};
} // namespace

void DefineLogFilterStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<LogFilterClass>(kAppNamespace, "LogFilter").StaticField("enabled", &LogFilter::enabled);
}
} // namespace Kavrim
