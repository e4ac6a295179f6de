#pragma once

#include <cstdint>
#include <vector>

class GfxDevice;
class ShaderPropertySheet;
class SharedLightData;
struct ShaderKeywordSet;

// The scene's lightmaps as the draws bind them.
struct LightmapBindings
{
    struct Static
    {
        int32_t lightmap, directional, shadowMask;
    };
    struct Realtime
    {
        int32_t lightmap, directionality;
    };
    int32_t modeA = 0; // 2: directional lightmaps are not combined
    int32_t modeB = 0; // 1: combined directional; non-zero: real-time directionality
    const Static* lightmaps = nullptr;
    int lightmapCount = 0;
    const Realtime* realtime = nullptr;
    int realtimeCount = 0;
    int32_t whiteTextureID = 0; // stands in for a missing shadow mask
};

constexpr uint16_t kNoLightmapIndex = 0xFFFE;
constexpr uint16_t kNoLightmapIndexDynamic = 0xFFFF;

inline bool IsValidLightmapIndex(uint16_t index)
{
    return index < kNoLightmapIndex;
}

void SetupLightmaps(const LightmapBindings& maps, uint16_t staticIndex, uint16_t realtimeIndex, ShaderKeywordSet& keywords, GfxDevice& device);
void SetupOcclusionMaskSelector(bool mixing, const SharedLightData& light, ShaderKeywordSet& keywords, GfxDevice& device);
void SetupShadowMaskTexture(bool usesShadowMask, const LightmapBindings& maps, uint16_t staticIndex, ShaderKeywordSet& keywords, GfxDevice& device);
void SetupLightShadowMask(bool mixing, const SharedLightData& light, const LightmapBindings& maps, uint16_t staticIndex, ShaderKeywordSet& keywords,
    GfxDevice& device);
void SetLightmapDecodeValues(const float staticDecode[4], const float realtimeDecode[4], ShaderPropertySheet& sheet);
// The light's bake word as the lightmap code reads it: 0x20002 for an area
// light, 0x10001 for a stored 0.
int32_t GetLightBakeWord(const SharedLightData& light);

// The scene's lightmaps as a render loop binds them, copied when the loop
// starts so that its chunks read them while the scene moves on.
struct LoopLightmaps
{
    std::vector<LightmapBindings::Static> lightmaps;
    std::vector<LightmapBindings::Realtime> realtime;
    int32_t modeA = 0, modeB = 0;
    float decode[4] = { 1, 1, 0, 0 };
    float realtimeDecode[4] = { 1, 1, 0, 0 };
    // The view SetupLightmaps reads (it points into this record).
    LightmapBindings Bindings() const;
};
// Fills the record from the active scene's lightmap settings; false without them.
using SceneLightmapsSource = bool (*)(LoopLightmaps& out);
// Installed by the lightmap settings (they live in a module above this one).
void SetSceneLightmapsSource(SceneLightmapsSource source);
// The scene's lightmaps, or none (with neutral decode values) without a source.
void FillLoopLightmaps(LoopLightmaps& out);
