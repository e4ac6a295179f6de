// Stands for the debug log filter's master switch until the filter lands:
// the one field the log tap toggle writes. An owner replaces this file and
// LogFilterStandIn.cpp.
#pragma once

namespace ScriptRuntime
{
class ModuleBuilder;
}

namespace Kavrim
{
struct LogFilter
{
    static bool enabled; // off until something switches it on
};

void DefineLogFilterStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
