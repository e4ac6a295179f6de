/*
 * Sends per-draw lighting values to the device's built-in slots and the batcher's property sheet:
 * spherical harmonics, reflection probes, lightmap scale and offset, and probe occlusion. Each
 * cache remembers what it last sent. Its Set returns early if the new values match, which lets the
 * batch go on, and otherwise flushes pending draws before changing anything they use. Init must
 * come before Set, as it gives the cache and the device slots the same starting values. Set
 * compares with the cache alone, so writing these slots by another route leaves the cache out of
 * step.
 */
#include "Runtime/Camera/RenderLoops/PerDrawProperties.h"

#include <cstring>
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"
#include "Runtime/ShaderNames/FastPropertyName.h"

namespace
{
const char* const kSHNames[7] = { "voror_SHAr", "voror_SHAg", "voror_SHAb", "voror_SHBr", "voror_SHBg", "voror_SHBb", "voror_SHC" };

// Slots and names share the index order of kSHNames, which must also match the order in which
// GetShaderConstants fills its seven vectors.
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

void SetSHBuiltins(GfxDevice& device, DynamicPropertySheet& sheet, const SphericalHarmonicsL2& sh)
{
    Vector4f v[7];
    sh.GetShaderConstants(v);
    const SHIds& ids = Ids();
    for (int i = 0; i < 7; ++i)
    {
        const float value[4] = { v[i].x, v[i].y, v[i].z, v[i].w };
        SetBuiltinVector(device, ids.slots[i], value);
        sheet.SetVector(ids.names[i], value, kPropertyFlagNoLookup);
    }
}

// Draws still pending were queued under the old coefficients, so they go out before the slots and
// the sheet are overwritten.
void SetSHBuiltinsForDraw(DrawBatcher& batcher, const SphericalHarmonicsL2& sh)
{
    if (batcher.HasPending())
        batcher.Flush(kBatchBreakSH);
    batcher.GetSheet().Reserve(7);
    SetSHBuiltins(batcher.GetDevice(), batcher.GetSheet(), sh);
}

// Zero coefficients are converted like real ones and sent to the device only, as there is no
// batcher sheet at this point.
void SHCache::Init(GfxDevice& device)
{
    m_Last.SetZero();
    Vector4f v[7];
    m_Last.GetShaderConstants(v);
    for (int i = 0; i < 7; ++i)
    {
        const float value[4] = { v[i].x, v[i].y, v[i].z, v[i].w };
        SetBuiltinVector(device, Ids().slots[i], value);
    }
}

void SHCache::Set(DrawBatcher& batcher, const SphericalHarmonicsL2& sh)
{
    // The comparison is bytewise, so 0 and -0 count as different. That costs an extra flush but
    // never skips a real change.
    if (std::memcmp(m_Last.sh, sh.sh, sizeof(m_Last.sh)) == 0)
        return;
    m_Last = sh;
    SetSHBuiltinsForDraw(batcher, sh);
}

namespace
{
const char* const kProbeNames[8] = { "voror_SpecCube0_HDR", "voror_SpecCube0_BoxMin", "voror_SpecCube0_BoxMax", "voror_SpecCube0_ProbePosition",
    "voror_SpecCube1_HDR", "voror_SpecCube1_BoxMin", "voror_SpecCube1_BoxMax", "voror_SpecCube1_ProbePosition" };

struct ProbeIds
{
    int slots[8];
    int32_t names[8];
    int32_t textures[2];
    ProbeIds()
    {
        for (int i = 0; i < 8; ++i)
        {
            slots[i] = BuiltinVectorSlot(kProbeNames[i]);
            names[i] = FastPropertyName::IdOfName(kProbeNames[i]);
        }
        textures[0] = FastPropertyName::IdOfName("voror_SpecCube0");
        textures[1] = FastPropertyName::IdOfName("voror_SpecCube1");
    }
};
const ProbeIds& Probes()
{
    static const ProbeIds ids;
    return ids;
}
} // namespace

// Fills four rows per probe, rows 0 to 3 and 4 to 7, in the order of kProbeNames: decode values,
// box minimum, box maximum, position.
void ComputeReflectionProbeVectors(const ReflectionProbeNodeData& r, float out[8][4])
{
    for (int p = 0; p < 2; ++p)
    {
        const ReflectionProbeEntry& e = r.probes[p];
        // A centre of 2 with a half size of 3 on one axis gives a box from -1 to 5.
        const Vector3f lo = e.centre - e.halfSize, hi = e.centre + e.halfSize;
        // The spare fourth components carry data: the blend weight travels with the first probe's
        // box minimum, where the second probe has a constant 1, and the box projection value
        // travels with the position.
        const float v[4][4] = { { e.decode.x, e.decode.y, e.decode.z, e.decode.w }, { lo.x, lo.y, lo.z, p == 0 ? r.blend : 1.0f },
            { hi.x, hi.y, hi.z, 1 }, { e.position.x, e.position.y, e.position.z, e.boxProjection } };
        std::memcpy(out[4 * p], v, sizeof(v));
    }
}

void WriteReflectionProbeBuiltins(GfxDevice& device, const ReflectionProbeNodeData& record)
{
    float v[8][4];
    ComputeReflectionProbeVectors(record, v);
    for (int i = 0; i < 8; ++i)
        SetBuiltinVector(device, Probes().slots[i], v[i]);
}

void SetReflectionProbeBuiltins(DrawBatcher& batcher, const ReflectionProbeNodeData& record)
{
    if (batcher.HasPending())
        batcher.Flush(kBatchBreakProbes);
    float v[8][4];
    ComputeReflectionProbeVectors(record, v);
    for (int i = 0; i < 8; ++i)
    {
        SetBuiltinVector(batcher.GetDevice(), Probes().slots[i], v[i]);
        batcher.GetSheet().SetVector(Probes().names[i], v[i], kPropertyFlagNoLookup);
    }
    static const char* const kCubes[2] = { "voror_SpecCube0", "voror_SpecCube1" };
    for (int p = 0; p < 2; ++p)
    {
        SetBuiltinTexture(batcher.GetDevice(), kCubes[p], record.probes[p].textureID, 4);
        batcher.GetSheet().SetTextureWithID(Probes().textures[p], record.probes[p].textureID, 4, 0);
    }
}

void ReflectionProbeCache::Init(GfxDevice& device)
{
    ResetReflectionProbeNodeData(m_Last);
    WriteReflectionProbeBuiltins(device, m_Last);
}

void ReflectionProbeCache::Set(DrawBatcher& batcher, const ReflectionProbeNodeData& record)
{
    // The whole record is compared, so a new texture id or blend weight alone is enough to trigger
    // an update.
    if (std::memcmp(&record, &m_Last, sizeof(record)) == 0)
        return;
    m_Last = record;
    SetReflectionProbeBuiltins(batcher, record);
}

namespace
{
struct LightmapSTIds
{
    int slots[2] = { BuiltinVectorSlot("voror_LightmapST"), BuiltinVectorSlot("voror_DynamicLightmapST") };
    int32_t names[2] = { FastPropertyName::IdOfName("voror_LightmapST"), FastPropertyName::IdOfName("voror_DynamicLightmapST") };
};
const LightmapSTIds& LightmapST()
{
    static const LightmapSTIds ids;
    return ids;
}
} // namespace

namespace
{
// A static batch's vertices already carry their lightmap coordinates.
bool HasOwnLightmapST(const RenderNode& node)
{
    // Either index being valid is enough, but a node with a nonzero submesh count is refused
    // whatever its indices are.
    return node.subMeshCount == 0 && (IsValidLightmapIndex(node.lightmapIndex) || IsValidLightmapIndex(node.lightmapIndexDynamic));
}
} // namespace

void SetLightmapMatrix(GfxDevice& device, const RenderNode& node)
{
    // The lookup runs once, on the first call, and its result is kept even if the matrix was not
    // found; the function then does nothing.
    static const int slot = [] {
        int s = -1;
        return FindBuiltinMatrix("voror_LightmapMatrix", s) ? s : -1;
    }();
    if (slot < 0)
        return;
    Matrix4x4f m = Matrix4x4f::identity;
    // Scale goes on the diagonal and offset in the last column, so u becomes u * st.x + st.z. With
    // a scale of 0.5 and an offset of 0.25, u = 1 maps to 0.75. Other nodes get the identity.
    if (HasOwnLightmapST(node))
    {
        const Vector4f& st = node.lightmapScaleOffset;
        m.Get(0, 0) = st.x;
        m.Get(1, 1) = st.y;
        m.Get(0, 3) = st.z;
        m.Get(1, 3) = st.w;
    }
    device.GetBuiltinParamValues().matrices[slot] = m;
}

void LightmapSTCache::Init(GfxDevice& device)
{
    for (int i = 0; i < 2; ++i)
    {
        // Scale 1 and offset 0 leave coordinates unchanged; Set falls back to the same values for
        // nodes without a transform of their own.
        const float identity[4] = { 1, 1, 0, 0 };
        std::memcpy(m_Last[i], identity, sizeof(identity));
        SetBuiltinVector(device, LightmapST().slots[i], identity);
    }
}

void LightmapSTCache::Set(DrawBatcher& batcher, const RenderNode& node)
{
    // One flag governs both rows, so a node with only one valid lightmap index still sends both of
    // its transforms.
    const bool own = HasOwnLightmapST(node);
    const Vector4f& s = node.lightmapScaleOffset;
    const Vector4f& d = node.lightmapScaleOffsetDynamic;
    const float next[2][4] = { { own ? s.x : 1, own ? s.y : 1, own ? s.z : 0, own ? s.w : 0 },
        { own ? d.x : 1, own ? d.y : 1, own ? d.z : 0, own ? d.w : 0 } };
    if (std::memcmp(next, m_Last, sizeof(next)) == 0)
        return;
    // Pending draws were meant to use the old values.
    if (batcher.HasPending())
        batcher.Flush(kBatchBreakLightmaps);
    std::memcpy(m_Last, next, sizeof(next));
    for (int i = 0; i < 2; ++i)
    {
        SetBuiltinVector(batcher.GetDevice(), LightmapST().slots[i], next[i]);
        batcher.GetSheet().SetVector(LightmapST().names[i], next[i], kPropertyFlagNoLookup);
    }
}

namespace
{
int32_t ProbesOcclusionName()
{
    static const int32_t name = FastPropertyName::IdOfName("voror_ProbesOcclusion");
    return name;
}
int ProbesOcclusionSlot()
{
    static const int slot = BuiltinVectorSlot("voror_ProbesOcclusion");
    return slot;
}
} // namespace

void ProbesOcclusionCache::Init(GfxDevice& device)
{
    const float none[4] = { 1, 1, 1, 1 };
    std::memcpy(m_Last, none, sizeof(m_Last));
    SetBuiltinVector(device, ProbesOcclusionSlot(), none);
}

void ProbesOcclusionCache::Set(DrawBatcher& batcher, const float occlusion[4])
{
    float distance = 0;
    for (int i = 0; i < 4; ++i)
        distance += (occlusion[i] - m_Last[i]) * (occlusion[i] - m_Last[i]);
    // The limit is on the squared distance, so a change of up to about 0.00001 in one component is
    // ignored. The cache is not updated then, so slow drift still adds up against the last sent
    // value until it passes the limit. The negated test also returns for NaN, which would
    // otherwise enter the cache and make each later distance NaN.
    if (!(distance > 1e-10f))
        return;
    std::memcpy(m_Last, occlusion, sizeof(m_Last));
    // Occlusion shares its batch break reason with the spherical harmonics.
    if (batcher.HasPending())
        batcher.Flush(kBatchBreakSH);
    SetBuiltinVector(batcher.GetDevice(), ProbesOcclusionSlot(), occlusion);
    batcher.GetSheet().SetVector(ProbesOcclusionName(), occlusion, kPropertyFlagNoLookup);
}
