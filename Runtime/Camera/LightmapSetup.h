#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Threads/ThreadSharedObject.h"

class GfxDevice;
class ShaderPropertySheet;
class SharedLightData;
struct ShaderKeywordSet;

// The texture ids of one lightmap. A real-time lightmap uses the first two
// (its lightmap and its directionality).
struct LightmapTextureTriple
{
    int32_t lightmap = 0, directional = 0, shadowMask = 0;
};

// The scene's lightmap texture ids as render jobs bind them. The lightmap
// settings own it; a loop holds one reference for its run, and the settings
// change a copy while the count is not 1.
class SharedLightmapSettingsData : public ThreadSharedObject
{
public:
    int32_t m_LightmapsMode = 1;
    bool m_HasShadowMask = false;
    std::vector<LightmapTextureTriple> m_Lightmaps;
    std::vector<LightmapTextureTriple> m_RealtimeLightmaps;
};

// The scene's lightmaps as the draws bind them.
struct LightmapBindings
{
    int32_t modeA = 0; // 2: directional lightmaps are not combined
    int32_t modeB = 0; // 1: combined directional; non-zero: real-time directionality
    const LightmapTextureTriple* lightmaps = nullptr;
    int lightmapCount = 0;
    const LightmapTextureTriple* realtime = nullptr;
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

// The scene's lightmaps as a render loop binds them: the lightmap settings'
// shared data, held from the loop's start until its record goes (on the
// render thread when the device is threaded), so that its chunks read what it
// started with while the scene moves on, and after the scene is gone.
class LoopLightmaps
{
public:
    LoopLightmaps() = default;
    LoopLightmaps(const LoopLightmaps&) = delete;
    LoopLightmaps& operator=(const LoopLightmaps&) = delete;
    ~LoopLightmaps() { Hold(nullptr); }

    // Takes over the caller's reference to `shared` (null: none) and lets the held one go.
    void Hold(SharedLightmapSettingsData* shared);
    // Nothing held, neutral decode values.
    void Clear();
    // The view SetupLightmaps reads (into the held data).
    LightmapBindings Bindings() const;

    float decode[4] = { 1, 1, 0, 0 };
    float realtimeDecode[4] = { 1, 1, 0, 0 };

private:
    SharedLightmapSettingsData* m_Shared = nullptr;
};
// Fills the empty record from the active scene's lightmap settings (their
// shared data, one reference for the record); false without them.
using SceneLightmapsSource = bool (*)(LoopLightmaps& out);
// Installed by the lightmap settings (they live in a module above this one).
void SetSceneLightmapsSource(SceneLightmapsSource source);
// The scene's lightmaps, or none (with neutral decode values) without a source.
void FillLoopLightmaps(LoopLightmaps& out);
