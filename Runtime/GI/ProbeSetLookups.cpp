/*
 * Finds the light probes in use, hands their arrays to the render loops and swaps in realtime
 * coefficients. An override, when set, wins over the probes object of the active scene's lightmap
 * settings. The arrays are passed on as borrowed pointers, so they have to outlive their use by
 * the loops. The index map is separate: it sorts hash and value pairs once and then answers
 * lookups by binary search.
 */
#include "Runtime/GI/ProbeSetLookups.h"

#include <algorithm>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
// Orders by the first 64-bit half and uses the second only on a tie. The sort and the search must
// share this order, or lookups miss existing keys.
bool KeyLess(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}
} // namespace

namespace
{
GILightProbeSource* s_Override = nullptr;
}

void SetSceneLightProbesOverride(GILightProbeSource* probes)
{
    s_Override = probes;
}

GILightProbeSource* GetSceneLightProbes()
{
    if (s_Override != nullptr)
        return s_Override;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    // The cast gives null both for a missing object and for one that is not a probe source, so
    // callers test a single result.
    return dynamic_cast<GILightProbeSource*>(settings->GetLightProbes());
}

bool FillLoopLightProbes(LightProbeContext& out)
{
    const GILightProbeSource* probes = GetSceneLightProbes();
    if (probes == nullptr || probes->probeCount <= 0)
        return false;
    out.probeCount = probes->probeCount;
    out.positions = probes->positions;
    // A null array is reported with count zero, so the pointer and its count agree.
    out.positionCount = probes->positions != nullptr ? probes->probeCount : 0;
    out.hullRays = probes->hullRays;
    out.probeSH = probes->bakedSH;
    out.occlusion = probes->occlusion;
    out.cells = probes->cells;
    out.cellCount = probes->cells != nullptr ? probes->cellCount : 0;
    // Realtime coefficients count only when they cover every probe.
    if (probes->realtimeData != nullptr && int64_t(probes->realtimeDataCount) == int64_t(probes->probeCount) * 27)
    {
        // The 64-bit product above cannot overflow for large probe counts; ten probes need exactly
        // 270 floats. This assertion guards the cast that follows.
        static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "harmonics are 27 packed floats");
        out.realtimeSH = reinterpret_cast<const SphericalHarmonicsL2*>(probes->realtimeData);
        out.realtimeCount = probes->probeCount;
        out.realtimeWeight = 1.0f;
    }
    return true;
}

namespace
{
// The render loops read the scene's probes through this from start-up on.
[[maybe_unused]] const bool kLoopProbesInstalled = [] {
    SetSceneLightProbesSource(&FillLoopLightProbes);
    return true;
}();
} // namespace

int32_t GetProbeCount(const GILightProbeSource& probes)
{
    return probes.probeCount;
}

bool SetRealtimeProbeData(GILightProbeSource& probes, const float* data, int32_t count)
{
    // Null data is accepted only when nothing is expected, which is how a source gets cleared.
    const bool accepted = data != nullptr ? count == probes.expectedRealtimeCount : probes.expectedRealtimeCount == 0;
    if (!accepted)
        return false;
    // The device may still read the old coefficients in flight; it finishes first.
    if (GfxDevice* device = GetGfxDevice())
        device->FinishCommands();
    // Only the pointer is stored, so the caller keeps the buffer alive until it is replaced.
    probes.realtimeData = data;
    probes.realtimeDataCount = data != nullptr ? count : 0;
    GetLightProbesChangedCallbacks().Invoke();
    return true;
}

CallbackArray<>& GetLightProbesChangedCallbacks()
{
    static CallbackArray<> s_List;
    return s_List;
}

void ProbeSetIndexMap::Build(const std::vector<std::pair<Hash128, int32_t>>& pairs)
{
    m_Entries.clear();
    for (const auto& p : pairs)
        m_Entries.push_back(Entry{ p.first, p.second });
    std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return KeyLess(a.key, b.key); });
}

int32_t ProbeSetIndexMap::Find(const Hash128& key) const
{
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, [](const Entry& e, const Hash128& k) { return KeyLess(e.key, k); });
    // The lower bound is the first key not less than the one sought, so equality still has to be
    // checked.
    return it != m_Entries.end() && it->key == key ? int32_t(it->value) : -1;
}
