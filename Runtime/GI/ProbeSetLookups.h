#pragma once

#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Hashing/Hash128.h"

struct LightProbeCell;
struct LightProbeContext;
struct LightProbeOcclusion;
struct SphericalHarmonicsL2;
struct Vector3f;

// What the GI glue reaches of the scene's light-probe object. No class of
// this system provides one, so the scene's probes resolve to nothing; an
// object that holds probes derives from this.
class GILightProbeSource
{
public:
    virtual ~GILightProbeSource() = default;
    std::vector<std::pair<Hash128, int32_t>> probeSetIndices; // (probe-set hash, first probe)
    int32_t probeCount = 0;
    int32_t expectedRealtimeCount = 0; // elements of realtime data it takes
    const float* realtimeData = nullptr;
    int32_t realtimeDataCount = 0;
    // What the render loops sample per object; arrays may be null.
    const Vector3f* positions = nullptr;
    const Vector3f* hullRays = nullptr;
    const SphericalHarmonicsL2* bakedSH = nullptr;
    const LightProbeOcclusion* occlusion = nullptr;
    const LightProbeCell* cells = nullptr;
    int32_t cellCount = 0;
};

// The scene's light-probe object, or null.
GILightProbeSource* GetSceneLightProbes();
// Stands in for the scene's light probes where no light-probe class exists (tests); null removes it.
void SetSceneLightProbesOverride(GILightProbeSource* probes);
int32_t GetProbeCount(const GILightProbeSource& probes);
// Accepts data of the expected element count (or none when none is expected);
// false leaves the previous source and fires nothing.
bool SetRealtimeProbeData(GILightProbeSource& probes, const float* data, int32_t count);
// The scene's probes for the render loops (their light-probe source): false without probes.
bool FillLoopLightProbes(LightProbeContext& out);
// Invoked whenever probe coefficients change.
CallbackArray<>& GetLightProbesChangedCallbacks();

// Probe-set hash to the index of its first probe.
class ProbeSetIndexMap
{
public:
    void Build(const std::vector<std::pair<Hash128, int32_t>>& pairs);
    // The value of the entry whose key equals `key`, else -1.
    int32_t Find(const Hash128& key) const;
    bool IsEmpty() const { return m_Entries.empty(); }

private:
    struct Entry
    {
        Hash128 key;
        int64_t value;
    };
    std::vector<Entry> m_Entries;
};
