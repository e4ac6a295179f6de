/*
 * Finds a shader's instance id by name, also accepting older names that have since been replaced.
 * The registry keeps two maps in step, id to name and name to id, where the first is the authority
 * and the second can be rebuilt from it. A search tries the name as given, lets a caller-supplied
 * resolver accept or reject each candidate id, and turns to the fixed alias table only if nothing
 * was accepted. An id of 0 stands for "not found" throughout, so 0 cannot serve as a shader's id
 * here.
 */
#include "Runtime/Shaders/ShaderNameRegistry.h"

#include <cstring>

namespace
{
// One replaced name and its present form. Several old names may lead to the same new one:
// "Specular" and " Glossy" both give "Legacy Shaders/Specular".
struct Alias
{
    const char* oldName;
    const char* newName;
};
// Some older names begin with a blank; it is part of the name.
const Alias kAliases[] = {
    { "Diffuse", "Legacy Shaders/Diffuse" },
    { "Bumped Specular", "Legacy Shaders/Bumped Specular" },
    { "Bumped Diffuse", "Legacy Shaders/Bumped Diffuse" },
    { "VertexLit", "Legacy Shaders/VertexLit" },
    { "Parallax Specular", "Legacy Shaders/Parallax Specular" },
    { "Parallax Diffuse", "Legacy Shaders/Parallax Diffuse" },
    { "Specular", "Legacy Shaders/Specular" },
    { "Diffuse Detail", "Legacy Shaders/Diffuse Detail" },
    { "Decal", "Legacy Shaders/Decal" },
    { "Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse" },
    { "Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit" },
    { "Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular" },
    { "Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse" },
    { "Reflective/Specular", "Legacy Shaders/Reflective/Specular" },
    { "Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse" },
    { "Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit" },
    { "Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular" },
    { "Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit" },
    { "Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse" },
    { "Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular" },
    { "Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse" },
    { "Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular" },
    { "Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse" },
    { "Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular" },
    { "Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit" },
    { "Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse" },
    { "Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit" },
    { "Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular" },
    { "Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse" },
    { "Transparent/Specular", "Legacy Shaders/Transparent/Specular" },
    { "Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse" },
    { "Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular" },
    { "Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit" },
    { "Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit" },
    { "Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular" },
    { "Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse" },
    { "Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular" },
    { "Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse" },
    { "RenderFX/Skybox Cubed", "Skybox/Cubemap" },
    { "RenderFX/Skybox", "Skybox/6 Sided" },
    { " VertexLit", "Legacy Shaders/VertexLit" },
    { " Diffuse", "Legacy Shaders/Diffuse" },
    { " Glossy", "Legacy Shaders/Specular" },
    { " Bumped", "Legacy Shaders/Bumped Diffuse" },
    { " BumpedSpecular", "Legacy Shaders/Bumped Specular" },
    { "ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse" },
    { "ParallaxBump/Specular", "Legacy Shaders/Parallax Specular" },
    { "Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit" },
    { "Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse" },
    { "Alpha/Glossy", "Legacy Shaders/Transparent/Specular" },
    { "Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse" },
    { "Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular" },
    { "ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse" },
    { "ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular" },
    { "Reflective/Glossy", "Legacy Shaders/Reflective/Specular" },
    { "Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse" },
    { "Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular" },
    { "ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse" },
    { "ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular" },
    { "Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular" },
    { "Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse" },
    { "Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular" },
    { "Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit" },
    { "Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse" },
    { "Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular" },
    { "Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse" },
    { "Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular" },
    { "Diffuse Fast", "Legacy Shaders/Diffuse Fast" },
    { "Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular" },
    { "Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse" },
    { "Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular" },
    { "ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse" },
    { "ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular" },
    { " DiffuseDetail", "Legacy Shaders/Diffuse Detail" },
    { " Diffuse (fast)", "Legacy Shaders/Diffuse Fast" },
    { " Decal", "Legacy Shaders/Decal" },
    { "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse" },
    { "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass" },
};
} // namespace

// Returns the present name for an old one, or null when the table has none. The match is exact,
// including case and leading blanks, so "diffuse" finds nothing. The result points to a string
// literal, so it stays valid and must not be freed.
const char* GetAliasedShaderName(const char* name)
{
    if (!name)
        return nullptr;
    // A linear scan in which the first match wins; the table needs no particular order, but a
    // second entry with the same old name would never be reached.
    for (const Alias& a : kAliases)
        if (std::strcmp(a.oldName, name) == 0)
            return a.newName;
    return nullptr;
}

// The first name registered for an id stays: adding the same id again under another name changes
// neither map.
void ShaderNameRegistry::Add(int32_t instanceID, const core::string& name)
{
    // The name index is touched only when the id was new; otherwise it would gain an entry that
    // the id map does not have.
    if (m_ObjectToName.emplace(instanceID, name).second)
        m_NameToObject.emplace(name, instanceID);
}

void ShaderNameRegistry::Clear()
{
    m_ObjectToName.clear();
    m_NameToObject.clear();
}

// Needed whenever names in the id map have changed by a route other than Add, since the name index
// would still list the ids under their former names.
void ShaderNameRegistry::RebuildNameIndex()
{
    m_NameToObject.clear();
    // Ids sharing a name are inserted in the id map's order, which may differ from the order of
    // the Add calls. FindInMap's choice among several visible shaders depends on that order.
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.emplace(entry.second, entry.first);
}

// Several ids can share a name, so each candidate is put to the resolver, which returns false to
// reject the id and otherwise reports through its second argument whether the shader is hidden.
int32_t ShaderNameRegistry::FindInMap(const core::string& name, const Resolver& resolve) const
{
    int32_t result = 0;
    const auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        // Reset for each candidate, so that a resolver that leaves it alone means "not hidden".
        bool hidden = false;
        if (!resolve(it->second, hidden))
            continue;
        // A hidden shader is taken only while nothing has been found, whereas a visible one
        // replaces any earlier result. Candidates 10 (hidden), 12 (visible), 14 (hidden) give 12;
        // if 14 were visible too, it would win as the last. With hidden ones alone, the first
        // stays.
        if (result == 0 || !hidden)
            result = it->second;
    }
    return result;
}

// Looks for the literal name first, so a loaded shader that really bears an old name takes
// precedence over the alias.
int32_t ShaderNameRegistry::Find(const core::string& name, const Resolver& resolve) const
{
    if (const int32_t found = FindInMap(name, resolve))
        return found;
    // Also reached when shaders of that name exist but the resolver rejected them all. The alias
    // is followed for one step only: "RenderFX/Skybox" is searched as "Skybox/6 Sided", and that
    // name is not looked up in the table again.
    if (const char* alias = GetAliasedShaderName(name.c_str()))
        return FindInMap(core::string(alias), resolve);
    return 0;
}
