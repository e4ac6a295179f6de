#pragma once

// The UI material of the packed built-in UI shader, for tests that draw
// canvases on the device.

#include <vector>

#include "tests/Runtime/Shaders/PackedShaders.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"

// Puts the packed error shader in place and makes a material of a packed UI
// shader (the default one unless another's local ID is given: 20006 the
// opaque picture's); every object made goes on `made`. Null when either
// shader fails.
inline Material* MakePackedUIMaterial(std::vector<Object*>& made, int64_t uiShader = 20004)
{
    Shader* shaders[2] = {};
    const int64_t ids[2] = { 17, uiShader }; // error, UI
    for (int i = 0; i < 2; ++i)
    {
        Shader* s = ProduceObject<Shader>();
        made.push_back(s);
        if (!ReadPackedShader("voror default resources", ids[i], *s))
            return nullptr;
        s->Awake(0);
        shaders[i] = s;
    }
    if (!shaders[1]->IsSupported())
        return nullptr;
    Shader::SetErrorShader(shaders[0]);
    Material* material = Material::CreateMaterial(shaders[1], 0);
    made.push_back(material);
    return material;
}
