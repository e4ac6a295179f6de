// Serialized text for scripts: a JSON text read into a new script object
// (errors come back as exceptions of the calling script code; nothing is
// logged) and the contents of text assets.
#include <cstring>
#include <string>

#include "EngineBindings.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Scripting/Serialization/JsonSerialization.h"

namespace
{
// Any other engine object behind the receiver counts as missing.
TextAsset& TextAssetOrRaise(ScriptRuntime::Object* self) { return Binding::ReceiverOrRaise<TextAsset>(self); }
} // namespace

namespace EngineBinding
{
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
    if (ScriptRuntime::IsClassAbstract(klass) || (engineObject != nullptr && ScriptRuntime::IsDerivedFromClass(klass, engineObject)))
    {
        const std::string message = std::string("Cannot deserialize JSON to new instances of type '") + ScriptRuntime::GetClassName(klass) + ".'";
        ScriptRuntime::ThrowSystemException("ArgumentException", message.c_str());
    }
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

// The text ends at the first zero byte.
ScriptRuntime::String* TextAsset_get_text(ScriptRuntime::Object* self)
{
    return ScriptRuntime::NewString(TextAssetOrRaise(self).GetData().c_str());
}

ScriptRuntime::Array* TextAsset_get_bytes(ScriptRuntime::Object* self)
{
    const core::string& data = TextAssetOrRaise(self).GetData();
    ScriptRuntime::Array* bytes = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(data.size()));
    if (!data.empty())
        std::memcpy(ScriptRuntime::ArrayData(bytes), data.c_str(), data.size());
    return bytes;
}
} // namespace EngineBinding
