#include "scripts/engine/EngineArguments.h"

#include <string>

namespace VororEngine
{
ScriptRuntime::Class* EngineApiClass(const char* nameSpace, const char* name)
{
    ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage("VororEngine.dll");
    return image != nullptr ? ScriptRuntime::FindClass(image, nameSpace, name) : nullptr;
}

void ThrowArgumentException(const char* paramName, const char* message)
{
    auto* e = static_cast<ScriptRuntime::ArgumentExceptionObject*>(ScriptRuntime::NewSystemException("ArgumentException", message));
    e->paramName = ScriptRuntime::NewString(paramName);
    ScriptRuntime::Throw(e);
}

void ThrowArgumentNull(const char* paramName) { ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException(paramName)); }

void ThrowObjectDisposed(const char* objectName)
{
    const std::string text = std::string("Cannot access a disposed object.\nObject name: '") + objectName + "'.";
    ScriptRuntime::ThrowSystemException("ObjectDisposedException", text.c_str());
}

void ThrowIndexOutOfRange() { ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "Index was outside the bounds of the array."); }
} // namespace VororEngine
