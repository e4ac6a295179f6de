/*
 * Binds baked and real-time lightmaps and shadow masks for draws through textures, vectors and
 * keywords. An installed source fills a LoopLightmaps record, which holds one reference to the
 * shared settings; Bindings() exposes that data as plain pointers, and the Setup functions look up
 * entries in it by index. The record must keep its data for as long as those bindings are in use.
 */
#include "Runtime/Camera/LightmapSetup.h"

#include <algorithm>
#include <iterator>
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
    // These numbers go straight to ShaderKeywordSet as bit positions, so they cannot be renumbered
    // here alone.
    enum LightmapKeyword
    {
        kLightmapOn = 11,
        kDirLightmapCombined = 12,
        kDynamicLightmapOn = 13,
        kLightmapShadowMixing = 14,
        kShadowsShadowmask = 15,
    };

    void Toggle(ShaderKeywordSet& k, int bit, bool on)
    {
        if (on)
            k.Enable(bit);
        else
            k.Disable(bit);
    }

    void SetTexture2D(GfxDevice& device, const char* name, int32_t textureID)
    {
        SetBuiltinTexture(device, name, textureID, 2);
    }

    // An index past the end, or an empty list, gives a triple of zero ids instead of a read
    // outside the array.
    LightmapTextureTriple StaticEntry(const LightmapBindings& maps, uint16_t index)
    {
        return index < maps.lightmapCount ? maps.lightmaps[index] : LightmapTextureTriple{};
    }
}

int32_t GetLightBakeWord(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return 0x20002;
    // Neither 0x10001 nor the area light's 0x20002 contains bit 8, so such lights do not take the
    // shadow mask path below.
    return light.m_BakingOutput.lightmappingMask != 0 ? light.m_BakingOutput.lightmappingMask : 0x10001;
}

void SetupLightmaps(const LightmapBindings& maps, uint16_t staticIndex, uint16_t realtimeIndex, ShaderKeywordSet& keywords, GfxDevice& device)
{
    const bool staticValid = IsValidLightmapIndex(staticIndex), realtimeValid = IsValidLightmapIndex(realtimeIndex);
    // Either kind of lightmap is enough to turn this on. Bindings() leaves modeA at 0, so for its
    // result modeB alone decides.
    Toggle(keywords, kDirLightmapCombined, (staticValid || realtimeValid) && maps.modeA != 2 && maps.modeB == 1);
    // The keyword depends on the index not being one of the two reserved values, not on the list's
    // length: index 5 of 3 lightmaps still enables it and binds id 0.
    Toggle(keywords, kLightmapOn, staticValid);
    if (staticValid)
    {
        const LightmapTextureTriple e = StaticEntry(maps, staticIndex);
        SetTexture2D(device, "voror_Lightmap", e.lightmap);
        SetTexture2D(device, "voror_LightmapInd", e.directional);
    }
    Toggle(keywords, kDynamicLightmapOn, realtimeValid);
    if (realtimeValid)
    {
        const LightmapTextureTriple e = realtimeIndex < maps.realtimeCount ? maps.realtime[realtimeIndex] : LightmapTextureTriple{};
        SetTexture2D(device, "voror_DynamicLightmap", e.lightmap);
        if (maps.modeB != 0)
            SetTexture2D(device, "voror_DynamicDirectionality", e.directional);
    }
}

void SetupOcclusionMaskSelector(bool mixing, const SharedLightData& light, ShaderKeywordSet& keywords, GfxDevice& device)
{
    const int channel = light.m_BakingOutput.occlusionMaskChannel;
    if (channel >= 0 && channel < 4)
    {
        float v[4] = { 0, 0, 0, 0 };
        // Channel 2, for example, gives the selector (0, 0, 1, 0).
        v[channel] = 1;
        SetBuiltinVectorByName(device, "voror_OcclusionMaskSelector", v[0], v[1], v[2], v[3]);
    }
    if ((GetLightBakeWord(light) & 8) != 0)
    {
        keywords.Enable(kShadowsShadowmask);
        Toggle(keywords, kLightmapShadowMixing, mixing);
    }
    else
    {
        // Replaces the selector that may have been written above, so the light's own channel
        // counts only when bit 8 is set. The mixing argument has no effect in this branch; the
        // bake type decides instead.
        SetBuiltinVectorByName(device, "voror_OcclusionMaskSelector", 1, 0, 0, 0);
        keywords.Disable(kShadowsShadowmask);
        Toggle(keywords, kLightmapShadowMixing, GetLightBakeType(light) != kLightBakeRealtime);
    }
}

void SetupShadowMaskTexture(bool usesShadowMask, const LightmapBindings& maps, uint16_t staticIndex, ShaderKeywordSet& keywords, GfxDevice& device)
{
    Toggle(keywords, kShadowsShadowmask, usesShadowMask);
    // White stays bound when the mask is not used, when its id is 0 and when the index is out of
    // range, since StaticEntry then gives 0. Binding it each time keeps an earlier draw's mask
    // from remaining.
    int32_t texture = maps.whiteTextureID;
    if (usesShadowMask)
    {
        const int32_t mask = StaticEntry(maps, staticIndex).shadowMask;
        if (mask != 0)
            texture = mask;
    }
    SetTexture2D(device, "voror_ShadowMask", texture);
}

void SetupLightShadowMask(bool mixing, const SharedLightData& light, const LightmapBindings& maps, uint16_t staticIndex, ShaderKeywordSet& keywords,
    GfxDevice& device)
{
    // Both calls derive the shadow mask keyword from the same bit 8, so the second confirms what
    // the first set and adds the texture.
    SetupOcclusionMaskSelector(mixing, light, keywords, device);
    SetupShadowMaskTexture((GetLightBakeWord(light) & 8) != 0, maps, staticIndex, keywords, device);
}

void SetLightmapDecodeValues(const float staticDecode[4], const float realtimeDecode[4], ShaderPropertySheet& sheet)
{
    static const int32_t kStatic = FastPropertyName::IdOfName("voror_Lightmap_HDR");
    static const int32_t kRealtime = FastPropertyName::IdOfName("voror_DynamicLightmap_HDR");
    sheet.SetVector(kStatic, staticDecode);
    sheet.SetVector(kRealtime, realtimeDecode);
}

namespace
{
SceneLightmapsSource s_SceneLightmaps = nullptr;
}

void SetSceneLightmapsSource(SceneLightmapsSource source)
{
    s_SceneLightmaps = source;
}

void FillLoopLightmaps(LoopLightmaps& out)
{
    // The source expects an empty record. The second Clear drops whatever a source wrote before
    // returning false.
    out.Clear();
    if (s_SceneLightmaps == nullptr || !s_SceneLightmaps(out))
        out.Clear();
}

void LoopLightmaps::Clear()
{
    Hold(nullptr);
    const float neutral[4] = { 1, 1, 0, 0 };
    std::copy(std::begin(neutral), std::end(neutral), decode);
    std::copy(std::begin(neutral), std::end(neutral), realtimeDecode);
}

// Adds no reference of its own. Passing the object already held therefore needs a second reference
// from the caller: a count of 2 drops to 1 and the object lives on.
void LoopLightmaps::Hold(SharedLightmapSettingsData* shared)
{
    if (m_Shared != nullptr)
        m_Shared->Release();
    m_Shared = shared;
}

// The pointers lead into the held vectors and end with the next Hold or Clear, or with the record.
// With nothing held the counts are 0, so lookups give zero ids, but the white texture is still
// set.
LightmapBindings LoopLightmaps::Bindings() const
{
    LightmapBindings b;
    if (m_Shared != nullptr)
    {
        b.modeB = m_Shared->m_LightmapsMode;
        b.lightmaps = m_Shared->m_Lightmaps.data();
        b.lightmapCount = int(m_Shared->m_Lightmaps.size());
        b.realtime = m_Shared->m_RealtimeLightmaps.data();
        b.realtimeCount = int(m_Shared->m_RealtimeLightmaps.size());
    }
    b.whiteTextureID = int32_t(BuiltinTextures::GetWhiteTextureID());
    return b;
}
