/*
 * Holds the one shared hook table; each set call replaces it whole.
 */
#include "Runtime/Scripting/ScriptImageFilters.h"

namespace
{
ScriptImageFilterHooks s_Hooks;
}

void SetScriptImageFilterHooks(const ScriptImageFilterHooks& hooks)
{
    s_Hooks = hooks;
}

const ScriptImageFilterHooks& GetScriptImageFilterHooks()
{
    return s_Hooks;
}
