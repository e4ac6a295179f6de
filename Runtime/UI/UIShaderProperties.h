#pragma once

// The names through which the canvas talks to UI shaders, and the two shared
// default UI materials.

#include <cstdint>

class Material;

namespace UI
{
struct UIShaderProperties
{
    int32_t mainTex = -1;
    int32_t mainTexTexelSize = -1;
    int32_t alphaTex = -1;
    int32_t textureSampleAdd = -1;
    int32_t useClipRect = -1;
    int32_t clipRect = -1;
};
// Resolved on first use.
const UIShaderProperties& GetUIShaderProperties();

// The global float holding the depth compare function of UI shaders.
extern const char* const kGUIZTestModeName;
enum
{
    kGUIZTestLessEqual = 4,
    kGUIZTestAlways = 8,
};
void SetGUIZTestMode(int mode);

// Created on first request ("UI/Default", else the error shader) and kept.
Material* GetDefaultCanvasMaterial();
Material* GetETC1SupportedCanvasMaterial();
// At module end.
void ReleaseDefaultCanvasMaterials();
} // namespace UI
