#pragma once
// The script runtime's one domain for as long as the scope lives. A folder's
// benchmark files share one program, and the runtime has one domain a
// process: a benchmark that left its domain running would make the next
// one's start fail.
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace testsupport
{

class ScriptDomainScope
{
public:
    explicit ScriptDomainScope(const char* name) { ScriptRuntime::CreateRootDomain(name); }
    ~ScriptDomainScope() { ScriptRuntime::Shutdown(); }
    ScriptDomainScope(const ScriptDomainScope&) = delete;
    ScriptDomainScope& operator=(const ScriptDomainScope&) = delete;

    ScriptRuntime::Image* Open(const char* assemblyFileName) const
    {
        return ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), assemblyFileName);
    }
};

} // namespace testsupport
