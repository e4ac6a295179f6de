#pragma once

#include <cstdint>
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector.h"

class DrawBatcher;
class GfxDevice;
class DynamicPropertySheet;
struct RenderNode;

// The seven harmonics vectors (SHAr to SHC) into the device's built-ins and appended to the sheet.
void SetSHBuiltins(GfxDevice& device, DynamicPropertySheet& sheet, const SphericalHarmonicsL2& sh);
// Flushes pending pairs first, since they were meant to draw with the old values.
void SetSHBuiltinsForDraw(DrawBatcher& batcher, const SphericalHarmonicsL2& sh);

// The harmonics a chunk last set, so unchanged objects set nothing.
class SHCache
{
public:
    void Init(GfxDevice& device);
    void Set(DrawBatcher& batcher, const SphericalHarmonicsL2& sh);

private:
    SphericalHarmonicsL2 m_Last{};
};

// One reflection probe as a draw sees it: box, decode values, position.
struct ReflectionProbeEntry
{
    Vector3f centre, halfSize;
    Vector4f decode;
    Vector3f position;
    float boxProjection = 0;
    int32_t textureID = 0;
};

// A draw's two reflection probes and the weight of the first.
struct ReflectionProbeNodeData
{
    ReflectionProbeEntry probes[2];
    float blend = 1;
};

// The eight probe vectors in order: HDR, BoxMin, BoxMax, ProbePosition of
// probe 0, then of probe 1.
void ComputeReflectionProbeVectors(const ReflectionProbeNodeData& record, float out[8][4]);
void WriteReflectionProbeBuiltins(GfxDevice& device, const ReflectionProbeNodeData& record);
// Flushes pending pairs, then writes the vectors and binds both cube textures.
void SetReflectionProbeBuiltins(DrawBatcher& batcher, const ReflectionProbeNodeData& record);

// The probe record a chunk last set, so that runs of objects under the same
// probes set nothing.
class ReflectionProbeCache
{
public:
    // Resets the record and writes it into the device's built-ins only.
    void Init(GfxDevice& device);
    // Sets the record's probes when they differ from the last ones.
    void Set(DrawBatcher& batcher, const ReflectionProbeNodeData& record);

private:
    ReflectionProbeNodeData m_Last;
};

// The probe occlusion ("voror_ProbesOcclusion") a chunk last set.
class ProbesOcclusionCache
{
public:
    // Writes (1, 1, 1, 1), no occlusion, into the device's built-ins.
    void Init(GfxDevice& device);
    // Sets the vector when it is more than 1e-5 from the last one (the
    // squared distance above 1e-10), flushing the pending draws first.
    void Set(DrawBatcher& batcher, const float occlusion[4]);

private:
    float m_Last[4] = { 1, 1, 1, 1 };
};

// "voror_LightmapMatrix" of the vertex-lit lightmapped passes: the node's
// scale on the diagonal and offset in the translation, identity when
// LightmapSTCache would give it (1, 1, 0, 0).
void SetLightmapMatrix(GfxDevice& device, const RenderNode& node);

// A node's lightmap scale-offsets ("voror_LightmapST", "voror_DynamicLightmapST"):
// its own when it is lightmapped and not statically batched, else (1, 1, 0, 0).
class LightmapSTCache
{
public:
    // Writes (1, 1, 0, 0) into the device's built-ins, as a chunk starts.
    void Init(GfxDevice& device);
    void Set(DrawBatcher& batcher, const RenderNode& node);

private:
    float m_Last[2][4] = { { 1, 1, 0, 0 }, { 1, 1, 0, 0 } };
};
