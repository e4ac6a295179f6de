#pragma once

// Every shader of the player data by its name, and the fixed table of the
// older names that still find their current shader.

#include <cstdint>
#include <functional>
#include <map>
#include "Runtime/Core/String.h"
#include "Runtime/Shaders/SerializedShader.h"

// The current name of an older shader name (exact, case-sensitive); null
// when the name has none.
const char* GetAliasedShaderName(const char* name);

class ShaderNameRegistry
{
public:
    // How an instance ID resolves: false when it names no shader; a resolved
    // shader reports whether it is hidden-and-not-saved.
    typedef std::function<bool(int32_t instanceID, bool& hideAndDontSave)> Resolver;

    // A second entry for a shader already listed is dropped.
    void Add(int32_t instanceID, const core::string& name);
    void Clear();
    // Rebuilds the name index from the shader-to-name map.
    void RebuildNameIndex();

    // The last resolving shader of that name that is not hidden-and-not-saved,
    // else the first resolving one; 0 for none.
    int32_t FindInMap(const core::string& name, const Resolver& resolve) const;
    // As FindInMap, then through the name's alias.
    int32_t Find(const core::string& name, const Resolver& resolve) const;

    const std::map<int32_t, core::string>& GetObjectToName() const { return m_ObjectToName; }

private:
    std::map<int32_t, core::string> m_ObjectToName;
    std::multimap<core::string, int32_t, StringBytesLess> m_NameToObject;
};
