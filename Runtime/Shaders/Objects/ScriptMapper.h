#pragma once

// The global manager (table slot 4) that knows every shader of the player data
// by its name: the stored shader-to-name map, read with the global managers,
// answers Shader.Find and the engine's lookups of its own shaders by name.

#include <cstdint>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"

class Shader;

class ScriptMapper : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)
public:
    ScriptMapper(MemLabel label, ObjectCreationMode mode);
    VR_DECLARE_OBJECT_TRANSFERS()

    // The stored shader of that name, else of its alias; null when none resolves.
    // A reference not loaded yet is loaded.
    Shader* FindShader(const core::string& name) const;
    // The stored map: one name per shader, by instance ID.
    const ShaderNameRegistry& GetShaders() const { return m_Shaders; }

private:
    bool m_PreloadShaders = false;
    ShaderNameRegistry m_Shaders;
};

// The manager of table slot 4, null when the player data has none.
ScriptMapper* GetScriptMapperPtr();
