// Shaders made in code for material tests: properties with their defaults
// and passes that carry (or lack) programs.
#pragma once

#include <utility>
#include <vector>
#include "Runtime/Shaders/Objects/Shader.h"

namespace shader_fixtures
{
inline SerializedProperty Prop(const char* name, int type, float x, float y = 0, float z = 0, float w = 0)
{
    SerializedProperty p;
    p.m_Name = name;
    p.m_Type = type;
    p.m_DefValue[0] = x;
    p.m_DefValue[1] = y;
    p.m_DefValue[2] = z;
    p.m_DefValue[3] = w;
    return p;
}

// A pass with a vertex and a fragment program, or with none (unsupported).
inline SerializedPass PassWithPrograms(const char* name, bool programs = true)
{
    SerializedPass p;
    p.m_State.m_Name = name;
    if (programs)
    {
        p.m_ProgramMask = 0x6;
        for (int stage : { 1, 2 })
            p.m_Programs[stage].m_SubPrograms.resize(1);
    }
    return p;
}

// A woken shader of one subshader of one pass; the caller destroys it.
inline Shader* MakeOnePassShader(const char* name, std::vector<SerializedProperty> props)
{
    Shader* s = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    SerializedShader& parsed = s->GetRecord().m_ParsedForm;
    parsed.m_Name = name;
    parsed.m_PropInfo.m_Props = std::move(props);
    SerializedSubShader sub;
    sub.m_Passes.push_back(PassWithPrograms("P0"));
    parsed.m_SubShaders.push_back(sub);
    s->Awake(0);
    return s;
}
} // namespace shader_fixtures
