// Reading a JSON text into a new script object. Errors come back as
// exceptions of the calling script code; nothing is logged.
#include <string>

#include "EngineBindings.h"
#include "Runtime/Scripting/Serialization/JsonSerialization.h"

namespace EngineBinding
{
// Builds a new object of the requested type and fills it from the JSON text. The order of the
// checks matters: empty text gives null before the type is looked at, so a null type raises only
// when there is text to read.
ScriptRuntime::Object* JsonUtility_FromJson(ScriptRuntime::String* json, ScriptRuntime::Object* type)
{
    if (ScriptRuntime::GetStringLength(json) == 0)
        return nullptr;
    if (type == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("type"));
    ScriptRuntime::Class* klass = ScriptRuntime::ClassFromSystemType(type);
    if (klass == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("type"));
    ScriptRuntime::Class* engineObject = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Object");
    // If the engine's base class is not found, only the abstract test applies.
    if (ScriptRuntime::IsClassAbstract(klass) || (engineObject != nullptr && ScriptRuntime::IsDerivedFromClass(klass, engineObject)))
    {
        const std::string message = std::string("Cannot deserialize JSON to new instances of type '") + ScriptRuntime::GetClassName(klass) + ".'";
        ScriptRuntime::ThrowSystemException("ArgumentException", message.c_str());
    }
    // Declared outside the inner block because the raise below needs the message, while the text
    // copy is freed before it. On an error the partly filled instance is dropped.
    std::string error;
    {
        const std::string text = ScriptRuntime::StringToUtf8(json);
        ScriptRuntime::Object* instance = ScriptRuntime::NewObject(klass);
        ManagedSerialization::FromJsonOverwrite(text.data(), text.size(), instance, klass, nullptr, &error);
        if (error.empty())
            return instance;
    }
    ScriptRuntime::ThrowSystemException("ArgumentException", error.c_str());
}
} // namespace EngineBinding
