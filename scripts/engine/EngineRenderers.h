// Renderers of the script API beyond the sprite renderer, lights, mesh
// filters and the scene's fog settings: thin layers over their engine calls.
#pragma once

#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineSprites.h"

namespace VororEngine
{
struct TrailRenderer : Renderer
{
    float get_time();
    void set_time(float value);
    float get_startWidth();
    void set_startWidth(float value);
    float get_endWidth();
    void set_endWidth(float value);
};

struct LineRenderer : Renderer
{
    void set_startColor(Color color);
    void set_endColor(Color color);
    // The start colour, then the end colour: two engine calls.
    void SetColors(Color start, Color end);
};

struct Light : Behaviour
{
    Color get_color();
    void set_color(Color color);
    float get_intensity();
    void set_intensity(float value);
    float get_shadowStrength();
    // Clamped by the engine to 0..1, with a warning when it had to.
    void set_shadowStrength(float value);
};

struct Mesh;

struct MeshFilter : Component
{
    // The filter's own copy of its mesh, made on first use.
    Mesh* get_mesh();
    void set_mesh(Mesh* value);
    // The mesh as assigned, shared with whoever else draws it.
    Mesh* get_sharedMesh();
    void set_sharedMesh(Mesh* value);
};

// The active scene's fog.
struct RenderSettings : Object
{
    static int32_t get_fogMode();
    static float get_fogDensity();
    static float get_fogStartDistance();
    static float get_fogEndDistance();
};

struct QualitySettings : Object
{
    // 0 gamma, 1 linear.
    static int32_t get_activeColorSpace();
};
} // namespace VororEngine
