// Calls of app classes the front end reaches by member name: classes whose
// owners live elsewhere in the app (the UI hub's root, the pad source, the
// app services, the online client), so that the front end does not depend on
// their layout. A null receiver raises the null-reference error; a member the
// receiver's class lacks raises MissingMethodException naming it.
#pragma once

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
const ScriptRuntime::Method* MemberNamed(const ScriptRuntime::Object* self, const char* name, int paramCount);
// A class of the app module (or one it references) by full name, null when there is none.
ScriptRuntime::Class* AppClassNamed(const char* name);
// A static member of an app class; TypeLoadException when the class is missing.
const ScriptRuntime::Method* StaticMemberNamed(const char* className, const char* name, int paramCount);
// The address of a static field of an app class, its class constructor run first.
void* StaticFieldNamed(const char* className, const char* fieldName);

// The object is alive and its class has the member.
bool HasMember(ScriptRuntime::Object* self, const char* name, int paramCount);

template <class R, class... A> R CallNamed(ScriptRuntime::Object* self, const char* name, A... args)
{
    return ScriptRuntime::CallDirect<R, A...>(MemberNamed(self, name, int(sizeof...(A))), self, args...);
}
template <class R, class... A> R CallStaticNamed(const char* className, const char* name, A... args)
{
    return ScriptRuntime::CallDirect<R, A...>(StaticMemberNamed(className, name, int(sizeof...(A))), nullptr, args...);
}
} // namespace Kavrim
