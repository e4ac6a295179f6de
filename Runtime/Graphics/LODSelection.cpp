/*
 * Works out, per camera, which levels of each LOD group are visible, as a byte with one bit per
 * level plus a fade value. ComputeForCamera finds or makes the camera's state and lets
 * UpdateGroups turn distances into view-size units, from which SelectLOD picks the level. The
 * stored masks and fades are input as well as output: a timed cross-fade reads its progress from
 * the last update's values. ComputeLODFade then turns a group's result into one renderer's fade.
 */
#include "Runtime/Graphics/LODSelection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include "Runtime/Core/StaticInitializer.h"

namespace
{
    constexpr uint32_t kFadeWholeLevel = 0x80000000u;
    constexpr uint32_t kCrossFadeFiner = 0x80000003u; // bit 1: starts from the finer level
    constexpr uint32_t kCrossFadeCoarser = 0x80000001u;

    bool IsCrossFade(uint32_t p) { return p == kCrossFadeFiner || p == kCrossFadeCoarser; }

    float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

    // The old mask is the state of the blend: the neighbour's bit alone lets it start, both bits
    // mean it is running. The fade is the share of the finer of the two levels, so it falls from 1
    // when coming from the finer side and rises from 0 when coming from the coarser. With bit 2,
    // mask 1 and t 0.25 the mask becomes 3 at fade 1, then the fade steps down to 0 and the mask
    // ends as 2. False makes SelectLOD switch at once.
    bool AnimateCrossFade(uint32_t pattern, uint32_t bit, uint8_t& mask, float& fade, float t)
    {
        if (t <= 0)
            return false;
        if (pattern & 2)
        {
            const uint8_t finer = uint8_t(bit >> 1), both = uint8_t(bit | (bit >> 1));
            if (mask == finer)
            {
                mask = both;
                fade = 1;
                return true;
            }
            if (mask == both)
            {
                fade -= t;
                if (fade <= 0)
                    mask = uint8_t(bit), fade = 0;
                return true;
            }
        }
        const uint8_t coarser = uint8_t((bit << 1) & 0xFE), both = uint8_t(bit | (bit << 1));
        if (mask == coarser)
        {
            mask = both;
            fade = 0;
            return true;
        }
        if (mask == both)
        {
            fade += t;
            if (fade >= 1)
                mask = uint8_t(bit), fade = 0;
            return true;
        }
        return false;
    }

    void SelectLOD(const LODSelectionRecord& r, uint32_t s, uint32_t startBit, float m, float t, uint8_t& mask, float& fade)
    {
        if (r.forcedMask != 0)
        {
            mask = uint8_t(r.forcedMask);
            fade = 0;
            return;
        }
        const uint32_t count = std::min<uint32_t>(r.lodCount, LODSelectionRecord::kMaxLevels);
        if (s < count && m < r.cullDistance)
        {
            uint32_t bit = startBit;
            for (uint32_t level = s; level < count; ++level, bit <<= 1)
            {
                const float end = r.endDistances[level];
                // The first level that ends beyond m wins; the negated test passes over a NaN end
                // too.
                if (!(end > m))
                    continue;
                const uint32_t p = r.fadeParameters[level];
                // A timed cross-fade goes on from the values the group held.
                if (IsCrossFade(p) && AnimateCrossFade(p, bit, mask, fade, t))
                    return;
                mask = uint8_t(bit);
                fade = 0;
                if (p == kFadeWholeLevel)
                {
                    // A level from 10 to 30 with m at 15 gives 0.25. When s skipped finer levels,
                    // m can lie before the start; ComputeLODFade turns that negative fade into 0.
                    const float start = level == 0 ? r.lod0Start : r.endDistances[level - 1];
                    fade = (m - start) / (end - start);
                }
                else if (!(p & 0x80000000u) && AsFloat(p) > 0 && end - m < AsFloat(p))
                {
                    // With end 30, band 4 and m 29 the fade is 0.25, what is left of the finer
                    // level. After the last level the added bit names no level, so the group fades
                    // to nothing.
                    mask = uint8_t(bit | (bit << 1));
                    fade = (end - m) / AsFloat(p);
                }
                return;
            }
            mask = 0;
            fade = 0;
            return;
        }
        if (count != 0 && IsCrossFade(r.fadeParameters[count - 1]))
        {
            // The bit past the last level stands for culled. With three levels the mask goes 4,
            // 12, 8 and stays 8 rather than 0, so that on return AnimateCrossFade finds a coarser
            // neighbour and fades the last level in.
            const uint8_t last = uint8_t(1u << count), previous = uint8_t(last >> 1);
            if (t > 0 && mask == previous)
            {
                mask = uint8_t(last | previous);
                fade = 1;
                return;
            }
            if (t > 0 && mask == uint8_t(last | previous))
            {
                fade -= t;
                if (fade > 0)
                    return;
            }
            mask = last;
            fade = 0;
            return;
        }
        mask = 0;
        fade = 0;
    }

    LODSelectionManager* g_Manager = nullptr;
}

LODSelectionManager::LODSelectionManager() : m_Groups(1) {}

int LODSelectionManager::AddGroup(const LODSelectionRecord& record)
{
    m_Groups.push_back(record);
    for (auto& state : m_States)
    {
        // Growing keeps running fades but may move the arrays, so pointers from earlier Results
        // must not be used afterwards.
        state->masks.resize(m_Groups.size(), 0);
        state->fades.resize(m_Groups.size(), 0.0f);
    }
    return int(m_Groups.size()) - 1;
}

void LODSelectionManager::UpdateGroups(const LODCullingParameters& params, float deltaTime, uint8_t* masks, float* fades) const
{
    const float b = params.orthographic ? params.orthographicSize : std::tan(params.fieldOfView * float(M_PI) / 360.0f);
    // At 60 degrees and bias 1 this is about 1.155, so a group 10 units away gets m 11.55; bias 2
    // halves that and holds finer levels twice as far.
    const float c = 2.0f * b / m_LODBias;
    fades[0] = 0;
    const uint32_t s = uint32_t(std::max(m_MaximumLODLevel, 0));
    const uint32_t startBit = 1u << std::min<uint32_t>(s, 7);
    const float t = deltaTime / m_CrossFadeDuration;
    for (size_t i = 1; i < m_Groups.size(); ++i)
    {
        const LODSelectionRecord& r = m_Groups[i];
        const float m = params.orthographic ? c : c * Magnitude(params.position - r.referencePoint);
        SelectLOD(r, s, startBit, m, t, masks[i], fades[i]);
    }
}

LODSelectionManager::Results LODSelectionManager::ComputeForCamera(const LODCullingParameters& params, const Camera* camera, float deltaTime, double now)
{
    auto it = std::find_if(m_States.begin(), m_States.end(), [camera](const auto& state) { return state->camera == camera; });
    if (it == m_States.end())
    {
        auto state = std::make_unique<CameraLODState>();
        state->camera = camera;
        state->masks.assign(m_Groups.size(), 0);
        state->fades.assign(m_Groups.size(), 0.0f);
        m_States.push_back(std::move(state));
        it = m_States.end() - 1;
    }
    CameraLODState& state = **it;
    // Another call for the same moment must not advance the timed fades twice.
    if (now - state.lastUpdate > 0.001)
    {
        state.lastUpdate = now;
        UpdateGroups(params, deltaTime, state.masks.data(), state.fades.data());
    }
    return Results{state.masks.data(), state.fades.data(), int(state.masks.size())};
}

void LODSelectionManager::PruneCameraStates(double now)
{
    for (size_t i = 0; i < m_States.size();)
    {
        if (float(now - m_States[i]->lastUpdate) > m_CrossFadeDuration)
        {
            // The last state fills the gap, so i stays put and that state is checked next.
            m_States[i] = std::move(m_States.back());
            m_States.pop_back();
        }
        else
            ++i;
    }
}

void LODSelectionManager::RemoveCamera(const Camera* camera)
{
    for (size_t i = 0; i < m_States.size(); ++i)
        if (m_States[i]->camera == camera)
        {
            m_States[i] = std::move(m_States.back());
            m_States.pop_back();
            return;
        }
}

LODSelectionManager* GetLODSelectionManager() { return g_Manager; }

void CreateLODSelectionManager()
{
    if (!g_Manager)
        g_Manager = new LODSelectionManager();
}

void DestroyLODSelectionManager()
{
    delete g_Manager;
    g_Manager = nullptr;
}

// The built-in manager lives from start-up to shutdown.
static StaticInitializerRegistration s_LODSelectionManager([](void*) { CreateLODSelectionManager(); }, [](void*) { DestroyLODSelectionManager(); });

void GetLODSelectionManagersForCamera(const Camera*, std::vector<LODSelectionManager*>& out, bool)
{
    out.assign(1, g_Manager);
}

float ComputeLODFade(uint32_t rendererMask, uint8_t groupMask, float groupFade)
{
    const int bits = std::popcount(groupMask);
    if (bits == 1)
        return std::min(-groupFade, 0.0f);
    if ((rendererMask & groupMask) == groupMask || bits > 2)
        return 0.0f;
    const uint32_t n = std::bit_ceil(uint32_t(groupMask) + 1) >> 2;
    // Staying off 0, 0.5 and 1 keeps a blend distinct from the unfaded 0 and puts the two levels
    // on opposite sides of one half: 0.5 gives 0.499 and 0.501.
    const float h = groupFade <= 0.5f ? std::clamp(groupFade, 0.001f, 0.499f) : std::clamp(groupFade, 0.501f, 0.999f);
    return (rendererMask & n) ? h : 1.0f - h;
}
