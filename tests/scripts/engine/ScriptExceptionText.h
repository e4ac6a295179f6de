// The script exception that script code raised, as "Namespace.Class: message".
#pragma once

#include <functional>
#include <string>

#include "shims/ScriptRuntime/ScriptRuntime.h"

// "" when the code raised nothing.
inline std::string RaisedBy(const std::function<void()>& scriptCode)
{
    try
    {
        scriptCode();
    }
    catch (const ScriptRuntime::ScriptThrow& thrown)
    {
        return ScriptRuntime::DescribeException(thrown.exception);
    }
    return "";
}
