#pragma once

#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector.h"

// One cell of the probes' tetrahedral mesh. An outer cell (fourth probe
// negative) is a hull triangle swept to infinity along its probes' hull rays.
struct LightProbeCell
{
    int32_t probes[4];
    int32_t neighbours[4];
    // Inner: 3×3 matrix by columns (barycentrics from the offset to probe 3).
    // Outer: the same matrix and the vector k of the polynomial coefficients.
    float matrix[12];
};

struct LightProbeOcclusion
{
    int32_t lightIndex[4];
    float occlusion[4];
    int8_t maskChannel[4]; // -1: none
};

// What the sampling helpers read of the scene's probes; arrays may be empty.
// The loops fill one at their start (FillLightProbeContext).
struct LightProbeContext
{
    SphericalHarmonicsL2 ambient{};
    int32_t probeWord = 0;
    float realtimeWeight = 0;
    const LightProbeCell* cells = nullptr;
    int cellCount = 0;
    const Vector3f* positions = nullptr;
    int positionCount = 0;
    const Vector3f* hullRays = nullptr; // one per probe
    const SphericalHarmonicsL2* probeSH = nullptr;
    int probeCount = 0;
    const LightProbeOcclusion* occlusion = nullptr; // null: no occlusion data
    const SphericalHarmonicsL2* realtimeSH = nullptr;
    int realtimeCount = 0;
    uint8_t flags = 0; // bit 0: the scene has probes; bit 1: and cells to interpolate in
};

// The scene's light probes as the loops read them. Their owner (the GI glue)
// installs the source; it fills the probe fields and returns false when the
// scene has no probes. Null removes it.
using SceneLightProbesSource = bool (*)(LightProbeContext& out);
void SetSceneLightProbesSource(SceneLightProbesSource source);
// The ambient probe of the render settings and, when the scene has them, its light probes.
void FillLightProbeContext(LightProbeContext& record);
struct RenderNode;
// A node's harmonics: its probes' when it uses them, else the ambient probe.
void ProbeSHForNode(const LightProbeContext& c, const RenderNode& node, bool usesProbes, SphericalHarmonicsL2& out);

struct ProbeCellResult
{
    float weights[4] = {};
    float t = 0;
};

// Walks from the hint towards the position; the hint ends on the last cell visited.
void SearchProbeCell(const LightProbeContext& probes, const Vector3f& position, int32_t& hint, ProbeCellResult& result);
// The weights of one cell for a position (outer cells also give their t).
void ProbeCellWeights(const LightProbeContext& probes, int cell, const Vector3f& position, ProbeCellResult& result);

void ProbeSH(const LightProbeContext& c, int probe, SphericalHarmonicsL2& out);
void InterpolatedProbeSH(const LightProbeContext& c, const LightProbeSample& sample, SphericalHarmonicsL2& out);
void ProbeOcclusionVector(const LightProbeContext& c, int probe, float out[4]);
// Only channels some probe names are written; the caller passes (1, 1, 1, 1).
void InterpolatedOcclusionVector(const LightProbeContext& c, const LightProbeSample& sample, float inOut[4]);
float ProbeOcclusionForLight(const LightProbeContext& c, int probe, int bakedLightIndex);
float InterpolatedOcclusionForLight(const LightProbeContext& c, const LightProbeSample& sample, int bakedLightIndex);
// Fills the sample from a cell search; tetrahedron -1 without cells.
void FindProbeCell(const LightProbeContext& c, const Vector3f& position, int32_t& hint, LightProbeSample& sample);
