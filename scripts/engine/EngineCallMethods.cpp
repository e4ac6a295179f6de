#include "scripts/engine/EngineCallMethods.h"

#include <string>
#include <string_view>

namespace EngineCallMethods
{
namespace
{
std::string WithoutReference(const char* type)
{
    std::string name = type;
    if (!name.empty() && name.back() == '&')
        name.pop_back();
    return name;
}
} // namespace

ScriptRuntime::Class* OwnerOf(ScriptRuntime::ModuleBuilder& m, const char* className, std::initializer_list<const char*> types,
                              const char* result)
{
    // "Ns.Outer/Inner": the namespace ends at the last dot before the first slash.
    const std::string_view full = className;
    const std::string_view head = full.substr(0, full.find('/'));
    const size_t dot = head.rfind('.');
    if (dot == std::string_view::npos)
        return nullptr;
    const std::string nameSpace(full.substr(0, dot));
    const std::string path(full.substr(dot + 1));
    ScriptRuntime::Class* owner = ScriptRuntime::FindClass(m.GetImage(), nameSpace.c_str(), path.c_str());
    if (owner == nullptr)
        return nullptr;
    auto known = [owner](const char* type) { return ScriptRuntime::FindClassByTypeName(owner, WithoutReference(type).c_str()) != nullptr; };
    for (const char* t : types)
        if (!known(t))
            return nullptr;
    return known(result) ? owner : nullptr;
}

void Describe(ScriptRuntime::ClassBuilder<ScriptRuntime::Object>& method, std::initializer_list<const char*> types, const char* result)
{
    int index = 0;
    for (const char* t : types)
        method.ParamType(index++, t);
    method.ReturnType(result).GivesWay();
}
} // namespace EngineCallMethods
