#include "Runtime/Camera/RenderLoops/PerDrawProperties.h"

#include <cstring>
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ShaderNames/FastPropertyName.h"

namespace
{
const char* const kSHNames[7] = { "voror_SHAr", "voror_SHAg", "voror_SHAb", "voror_SHBr", "voror_SHBg", "voror_SHBb", "voror_SHC" };

struct SHIds
{
    int slots[7];
    int32_t names[7];
    SHIds()
    {
        for (int i = 0; i < 7; ++i)
        {
            slots[i] = BuiltinVectorSlot(kSHNames[i]);
            names[i] = FastPropertyName::IdOfName(kSHNames[i]);
        }
    }
};
const SHIds& Ids()
{
    static const SHIds ids;
    return ids;
}
} // namespace

void ComputeSHVectors(const float sh[27], float out[7][4])
{
    for (int c = 0; c < 3; ++c)
    {
        const int b = 9 * c;
        const float a[4] = { sh[b + 3], sh[b + 1], sh[b + 2], sh[b] - sh[b + 6] };
        const float bb[4] = { sh[b + 4], sh[b + 5], 3.0f * sh[b + 6], sh[b + 7] };
        std::memcpy(out[c], a, sizeof(a));
        std::memcpy(out[3 + c], bb, sizeof(bb));
    }
    const float cc[4] = { sh[8], sh[17], sh[26], 1.0f };
    std::memcpy(out[6], cc, sizeof(cc));
}

void SetSHBuiltins(GfxDevice& device, DynamicPropertySheet& sheet, const float sh[27])
{
    float v[7][4];
    ComputeSHVectors(sh, v);
    const SHIds& ids = Ids();
    for (int i = 0; i < 7; ++i)
    {
        SetBuiltinVector(device, ids.slots[i], v[i]);
        sheet.SetVector(ids.names[i], v[i], kPropertyFlagNoLookup);
    }
}

void SetSHBuiltinsForDraw(DrawBatcher& batcher, const float sh[27])
{
    if (batcher.HasPending())
        batcher.Flush(kBatchBreakSH);
    batcher.GetSheet().Reserve(7);
    SetSHBuiltins(batcher.GetDevice(), batcher.GetSheet(), sh);
}

void SHCache::Init(GfxDevice& device)
{
    std::memset(m_Last, 0, sizeof(m_Last));
    float v[7][4];
    ComputeSHVectors(m_Last, v);
    for (int i = 0; i < 7; ++i)
        SetBuiltinVector(device, Ids().slots[i], v[i]);
}

void SHCache::Set(DrawBatcher& batcher, const float sh[27])
{
    if (std::memcmp(m_Last, sh, sizeof(m_Last)) == 0)
        return;
    std::memcpy(m_Last, sh, sizeof(m_Last));
    SetSHBuiltinsForDraw(batcher, sh);
}
