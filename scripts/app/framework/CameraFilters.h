// Two full-screen image filters for a camera, each passing the camera's
// image through a material with the engine's blit: ShaderImageFilter makes
// its material from the shader "Hidden/Kavrim/ImageFilter" and hands it the
// source as "_MainTex"; MaterialBlitFilter blits through a material given to
// it.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
struct Material;
struct RenderTexture;
} // namespace VororEngine

namespace Kavrim
{
inline constexpr const char* kImageFilterShader = "Hidden/Kavrim/ImageFilter";
inline constexpr const char* kImageFilterTexture = "_MainTex";

struct ShaderImageFilter : VororEngine::ScriptBehaviour
{
    VororEngine::Material* material;

    void Start();
    // A missing material raises the null-reference error.
    void OnRenderImage(VororEngine::RenderTexture* source, VororEngine::RenderTexture* destination);
};

struct MaterialBlitFilter : ScriptRuntime::Object
{
    ScriptRuntime::String* name; // what the filter is for, as its owner calls it
    VororEngine::Material* material;

    void OnRenderImage(VororEngine::RenderTexture* source, VororEngine::RenderTexture* destination);
};

void DefineCameraFilters(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
