// Classes and methods that compiled script code names, resolved once per
// domain: the slots that its virtual and interface calls dispatch through.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
// A class of an assembly, resolved once per domain.
class ScriptClassRef
{
public:
    constexpr ScriptClassRef(const char* assembly, const char* nameSpace, const char* name)
        : m_Ref{assembly, nameSpace, name, &m_Class}, m_Meta{&m_Ref, 1, nullptr, 0, 0}
    {
    }
    ScriptClassRef(const ScriptClassRef&) = delete;
    ScriptClassRef& operator=(const ScriptClassRef&) = delete;

    // Throws TypeLoadException when the class does not exist.
    ScriptRuntime::Class* Get();
    uint32_t Generation() const { return m_Meta.generation; }

private:
    ScriptRuntime::Class* m_Class = nullptr;
    ScriptRuntime::ClassReference m_Ref;
    ScriptRuntime::MethodMetadata m_Meta;
};

// A method of such a class (its own or an ancestor's), found once per domain.
class ScriptMethodRef
{
public:
    constexpr ScriptMethodRef(ScriptClassRef& owner, const char* name, int paramCount)
        : m_Owner(owner), m_Name(name), m_ParamCount(paramCount)
    {
    }
    ScriptMethodRef(const ScriptMethodRef&) = delete;
    ScriptMethodRef& operator=(const ScriptMethodRef&) = delete;

    // Throws MissingMethodException when the class has no such method.
    const ScriptRuntime::Method* Get();

private:
    ScriptClassRef& m_Owner;
    const char* m_Name;
    int m_ParamCount;
    const ScriptRuntime::Method* m_Method = nullptr;
    uint32_t m_Seen = 0;
};

// The override of `method` in the receiver's class (interface members included).
template <class R, class... A> R CallSlot(ScriptMethodRef& method, ScriptRuntime::Object* self, A... a)
{
    return ScriptRuntime::CallVirtual<R, A...>(self, method.Get(), a...);
}
} // namespace VororEngine
