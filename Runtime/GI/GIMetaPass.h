#pragma once

#include <cstdint>

class Material;

// One object drawn into a GI image: a renderer, flattened into its lightmap rectangle.
struct GIMetaObject
{
    int32_t instanceID = 0;
    float lightmapST[4] = { 1, 1, 0, 0 };
    float chunkScaleOffset[4] = { 1, 1, 0, 0 };
};

enum GIRenderFlags
{
    kGIRenderAlbedo = 1 << 0,
    kGIRealtimeEmissive = 1 << 1,
    kGIBakedEmissive = 1 << 2,
    kGIFirstLightmapUVs = 1 << 3,
};

struct GIRenderRequest
{
    int width = 0, height = 0;
    const GIMetaObject* objects = nullptr;
    int objectCount = 0;
    uint8_t* destination = nullptr; // RGBA bytes of the (reduced) image
    int reductions = 0;
    int dilations = 0;
    uint32_t flags = 0;
    bool postProcess = false;
    const uint32_t* chartIDs = nullptr; // one per texel, or null
};

// The meta passes' albedo (sRGB target) and emission (linear target) in lightmap space.
bool RenderGIAlbedo(const GIRenderRequest& request);
bool RenderGIEmission(const GIRenderRequest& request);

// The last pass of the active subshader whose light mode is META, or -1.
int FindMetaPass(Material& material);

// Empty texels (alpha 0) take the alpha-weighted mean of their non-empty
// neighbours (same chart only, with a chart map); `passes` times.
void DilateGIImage(uint8_t* rgba, int width, int height, int passes, const uint32_t* chartIDs);
// Halves the image `times` times by 2 × 2 means; the new size comes back.
void ReduceGIImage(uint8_t* rgba, int& width, int& height, int times);
