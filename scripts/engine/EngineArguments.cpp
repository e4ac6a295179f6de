/*
 * Looks up engine script classes and turns argument failures into script exceptions, so a failed
 * check leaves the caller through a throw and not a return code. The two Get methods hand out
 * cached references: a method reference first asks its owner class reference, then compares that
 * owner's generation with the one it last saw.
 */
#include "scripts/engine/EngineArguments.h"

#include "scripts/engine/EngineScriptRefs.h"

#include <string>

namespace VororEngine
{
ScriptRuntime::Class* EngineApiClass(const char* nameSpace, const char* name)
{
    // A missing image gives null here, so the class search never runs on a null image.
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

ScriptRuntime::Class* ScriptClassRef::Get()
{
    // This runs before the test of m_Class, which is read only after the metadata is initialised.
    ScriptRuntime::InitializeMethodMetadata(m_Meta);
    if (!m_Class)
    {
        const std::string text = std::string(m_Ref.nameSpace) + "." + m_Ref.name;
        ScriptRuntime::ThrowSystemException("TypeLoadException", text.c_str());
    }
    return m_Class;
}

const ScriptRuntime::Method* ScriptMethodRef::Get()
{
    ScriptRuntime::Class* k = m_Owner.Get();
    // A changed owner generation forces a new search, so a method found under an earlier
    // generation is not returned.
    if (!m_Method || m_Seen != m_Owner.Generation())
    {
        m_Method = ScriptRuntime::FindMethod(k, m_Name, m_ParamCount);
        m_Seen = m_Owner.Generation();
        if (!m_Method)
            ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(m_Name));
    }
    return m_Method;
}
} // namespace VororEngine
