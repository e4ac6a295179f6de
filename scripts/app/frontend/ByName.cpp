/*
 * Finds app classes, methods and static fields by name at run time and turns a failed lookup into
 * a script exception. Class lookups start from one anchor class, resolved through the metadata
 * table on first need, so AppClassNamed comes before any static lookup. MemberNamed starts from
 * the receiver's own class instead and needs no anchor.
 */
#include "scripts/app/frontend/ByName.h"

#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/AppModule.h"

namespace Kavrim
{
namespace
{
ScriptRuntime::Class* s_Anchor = nullptr; // any class of the app module, to look names up from
const ScriptRuntime::ClassReference kClasses[] = {{kAppAssembly, kAppNamespace, "EmulatorBase", &s_Anchor}};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};
} // namespace

const ScriptRuntime::Method* MemberNamed(const ScriptRuntime::Object* self, const char* name, int paramCount)
{
    if (!self) ScriptRuntime::ThrowNullReference();
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(self), name, paramCount);
    if (!m) ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(name));
    return m;
}

bool HasMember(ScriptRuntime::Object* self, const char* name, int paramCount)
{
    // Answers false rather than raising, so a caller can probe before CallNamed. The cast means
    // that self must be an engine object; one whose m_CachedPtr is null counts as lacking the
    // member.
    return self && static_cast<VororEngine::Object*>(self)->m_CachedPtr && ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(self), name, paramCount);
}

ScriptRuntime::Class* AppClassNamed(const char* name)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    return s_Anchor ? ScriptRuntime::FindClassByTypeName(s_Anchor, name) : nullptr;
}

namespace
{
ScriptRuntime::Class* RequiredClass(const char* name)
{
    ScriptRuntime::Class* k = AppClassNamed(name);
    if (!k) ScriptRuntime::ThrowSystemException("TypeLoadException", (std::string(kAppAssembly) + " sees no class '" + name + "'").c_str());
    return k;
}
} // namespace

const ScriptRuntime::Method* StaticMemberNamed(const char* className, const char* name, int paramCount)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(RequiredClass(className), name, paramCount);
    if (!m) ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(name));
    return m;
}

void* StaticFieldNamed(const char* className, const char* fieldName)
{
    ScriptRuntime::Class* k = RequiredClass(className);
    ScriptRuntime::Field* f = ScriptRuntime::GetFieldByName(k, fieldName);
    if (!f) ScriptRuntime::ThrowSystemException("MissingFieldException", fieldName);
    // The constructor runs before the address is handed out, so a caller neither reads the field
    // before its initial value is set nor has its own write overwritten by that initialisation.
    ScriptRuntime::RunClassConstructor(k);
    return ScriptRuntime::GetStaticFieldAddress(f);
}
} // namespace Kavrim
