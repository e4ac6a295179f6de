/*
 * Works out which script class an engine call belongs to and describes the call's method there,
 * and fills in enumerations that call signatures need. AddMethod asks OwnerOf first and goes on to
 * Describe only when the class and all named types were found. DefineIntegerEnums adds types that
 * this lookup can then find, so it has to run before the methods that use them are added.
 */
#include "scripts/engine/EngineCallMethods.h"

#include <string>
#include <string_view>

namespace EngineCallMethods
{
namespace
{
// "Ns.Outer/Inner" → ("Ns", "Outer/Inner"): the namespace ends at the last dot before the first slash.
bool SplitName(std::string_view full, std::string& nameSpace, std::string& path)
{
    // Without a slash the whole name is searched. "A.B.Outer/Inner" splits into "A.B" and
    // "Outer/Inner".
    const std::string_view head = full.substr(0, full.find('/'));
    const size_t dot = head.rfind('.');
    // A name without a dot before the slash is refused, which makes OwnerOf return null and
    // DefineIntegerEnums skip the entry.
    if (dot == std::string_view::npos)
        return false;
    nameSpace = std::string(full.substr(0, dot));
    path = std::string(full.substr(dot + 1));
    return true;
}

std::string WithoutReference(const char* type)
{
    // One trailing '&' is dropped, so "System.Int32&" is looked up as "System.Int32".
    std::string name = type;
    if (!name.empty() && name.back() == '&')
        name.pop_back();
    return name;
}
} // namespace

ScriptRuntime::Class* OwnerOf(ScriptRuntime::ModuleBuilder& m, const char* className, std::initializer_list<const char*> types,
                              const char* result)
{
    std::string nameSpace, path;
    if (!SplitName(className, nameSpace, path))
        return nullptr;
    ScriptRuntime::Class* owner = ScriptRuntime::FindClass(m.GetImage(), nameSpace.c_str(), path.c_str());
    if (owner == nullptr)
        return nullptr;
    auto known = [owner](const char* type) { return ScriptRuntime::FindClassByTypeName(owner, WithoutReference(type).c_str()) != nullptr; };
    for (const char* t : types)
        if (!known(t))
            return nullptr;
    return known(result) ? owner : nullptr;
}

void DefineIntegerEnums(ScriptRuntime::ModuleBuilder& m, const char* const* names, size_t count)
{
    ScriptRuntime::Image* image = m.GetImage();
    const ScriptRuntime::TypeSpec int32{nullptr, "System.Int32", false};
    for (size_t i = 0; i < count; ++i)
    {
        std::string nameSpace, path;
        if (!SplitName(names[i], nameSpace, path) || ScriptRuntime::FindClass(image, nameSpace.c_str(), path.c_str()) != nullptr)
            continue;
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
        {
            std::string outerSpace, outerName;
            // For "Ns.Outer.Inner" the namespace part "Ns.Outer" is split again, and an existing
            // class Outer in Ns means the entry is skipped.
            if (SplitName(nameSpace, outerSpace, outerName) && ScriptRuntime::FindClass(image, outerSpace.c_str(), outerName.c_str()) != nullptr)
                continue;
            m.NewEnum(nameSpace.c_str(), path.c_str(), nullptr, int32);
            continue;
        }
        ScriptRuntime::Class* outer = ScriptRuntime::FindClass(image, nameSpace.c_str(), path.substr(0, slash).c_str());
        if (outer == nullptr)
            continue;
        // For "Outer/Mid/Inner" the last slash makes "Outer/Mid" the enclosing class and "Inner"
        // the name.
        ScriptRuntime::ClassBuilder<ScriptRuntime::Object>(m, m.NewEnum("", path.substr(slash + 1).c_str(), nullptr, int32)).NestedIn(outer);
    }
}

void Describe(ScriptRuntime::ClassBuilder<ScriptRuntime::Object>& method, std::initializer_list<const char*> types, const char* result)
{
    int index = 0;
    for (const char* t : types)
        method.ParamType(index++, t);
    method.ReturnType(result).GivesWay();
}
} // namespace EngineCallMethods
