/*
 * Maps built-in shader names to slot numbers and back. The constant arrays fix the slots, and
 * alias lists add further names for some of them. CreateBuiltinParamNames merges both into sorted
 * tables, which the Find functions search by bisection; a lookup that comes first triggers the
 * build. Going from slot to name reads the constant arrays directly and needs no tables. A mutex
 * serialises building and destroying, while lookups rely on the atomic built flag alone.
 */
#include "Runtime/ShaderNames/BuiltinParamNames.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// The position in this array is the slot, so inserting or reordering names shifts the numbers that
// the alias lists below hold as literals. The names and kBuiltinVectorCount must change together:
// too many names do not compile, while too few leave null entries that the sort would pass to
// strcmp.
const char* const kVectorNames[kBuiltinVectorCount] = {
    "voror_LightColor0", "voror_LightColor1", "voror_LightColor2", "voror_LightColor3",
    "voror_LightColor4", "voror_LightColor5", "voror_LightColor6", "voror_LightColor7",
    "voror_LightPosition0", "voror_LightPosition1", "voror_LightPosition2", "voror_LightPosition3",
    "voror_LightPosition4", "voror_LightPosition5", "voror_LightPosition6", "voror_LightPosition7",
    "voror_SpotDirection0", "voror_SpotDirection1", "voror_SpotDirection2", "voror_SpotDirection3",
    "voror_SpotDirection4", "voror_SpotDirection5", "voror_SpotDirection6", "voror_SpotDirection7",
    "voror_LightAtten0", "voror_LightAtten1", "voror_LightAtten2", "voror_LightAtten3",
    "voror_LightAtten4", "voror_LightAtten5", "voror_LightAtten6", "voror_LightAtten7",
    "voror_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "voror_WorldTransformParams", "_ProjectionParams", "_ScreenParams",
    "_ZBufferParams", "voror_OrthoParams", "_LightPositionRange", "voror_Ambient",
    "voror_LightmapFade", "voror_OcclusionMaskSelector", "voror_ProbesOcclusion", "_ShadowOffsets0",
    "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3", "_LightShadowData",
    "voror_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar", "voror_ShadowSplitSpheres0",
    "voror_ShadowSplitSpheres1", "voror_ShadowSplitSpheres2", "voror_ShadowSplitSpheres3", "voror_ShadowSplitSqRadii",
    "voror_ShadowCascadeScales", "voror_ShadowFadeCenterAndType", "voror_ShadowColor", "voror_LODFade",
    "voror_LightmapST", "voror_DynamicLightmapST", "voror_SHAr", "voror_SHAg",
    "voror_SHAb", "voror_SHBr", "voror_SHBg", "voror_SHBb",
    "voror_SHC", "_Time", "_SinTime", "_CosTime",
    "_PiTime", "voror_DeltaTime", "voror_4LightPosX0", "voror_4LightPosY0",
    "voror_4LightPosZ0", "voror_4LightAtten0", "voror_FogStart", "voror_FogEnd",
    "voror_FogDensity", "voror_FogColor", "voror_FogParams", "voror_CameraWorldClipPlanes0",
    "voror_CameraWorldClipPlanes1", "voror_CameraWorldClipPlanes2", "voror_CameraWorldClipPlanes3", "voror_CameraWorldClipPlanes4",
    "voror_CameraWorldClipPlanes5", "voror_AmbientSky", "voror_AmbientEquator", "voror_AmbientGround",
    "voror_IndirectSpecColor", "voror_SpecCube0_HDR", "voror_SpecCube0_BoxMax", "voror_SpecCube0_BoxMin",
    "voror_SpecCube0_ProbePosition", "voror_SpecCube1_HDR", "voror_SpecCube1_BoxMax", "voror_SpecCube1_BoxMin",
    "voror_SpecCube1_ProbePosition", "voror_BillboardNormal", "voror_BillboardTangent", "voror_BillboardCameraParams",
    "voror_ProbeVolumeMin", "voror_ProbeVolumeSizeInv", "voror_ProbeVolumeParams", "voror_StereoEyeIndex",
    "voror_StereoScaleOffset", "voror LightIndicesOffsetAndCount",
};

// Position is the slot here too, and kMatrixAliases depends on it.
const char* const kMatrixNames[kBuiltinMatrixCount] = {
    "glstate_matrix_projection", "voror_MatrixV", "voror_MatrixInvV", "voror_MatrixVP",
    "voror_WorldToCamera", "voror_CameraToWorld", "voror_WorldToShadow0", "voror_WorldToShadow1",
    "voror_WorldToShadow2", "voror_WorldToShadow3", "voror_LightmapMatrix", "voror_Projector",
    "voror_ProjectorDistance", "voror_ProjectorClip", "voror_GUIClipTextureMatrix", "voror_WorldToLight",
    "voror_CameraProjection", "voror_CameraInvProjection", "voror_ProbeVolumeWorldToObject",
};

// Both spellings, "gray" and "grey", have slots of their own (3 and 4) instead of one being an
// alias of the other.
const char* const kTextureNames[kBuiltinTextureCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump",
    "blackCube", "lightmap", "voror_Lightmap", "voror_LightmapInd", "voror_ShadowMask",
    "voror_DynamicLightmap", "voror_DynamicDirectionality", "voror_DynamicNormal", "_DitherMaskLOD",
    "_DitherMaskLOD2D", "voror_RandomRotation16", "voror_NHxRoughness", "voror_SpecCube0",
    "voror_SpecCube1", "voror_ProbeVolumeSH",
};

// These slots are numbered separately from kMatrixNames, and a name may be in both:
// "voror_MatrixV" is slot 2 here but slot 1 there. A slot is therefore only meaningful together
// with the table it came from.
const char* const kProgramMatrixNames[kBuiltinProgramMatrixCount] = {
    "voror_ObjectToWorld", "voror_WorldToObject", "voror_MatrixV",
    "voror_MatrixInvV", "glstate_matrix_projection", "voror_MatrixVP",
};

// A second name for an existing slot. With a nonzero arraySize it names a run of consecutive slots
// that starts at slot.
struct Alias
{
    const char* name;
    int slot;
    int arraySize; // 0: a plain alias
};

// The numbers are positions in kVectorNames: "glstate_light0_position" gives 8, which is
// "voror_LightPosition0". The entries with a size name whole runs: "_ShadowOffsets" is 47 with
// size 4, covering slots 47 to 50, "_ShadowOffsets0" to "_ShadowOffsets3".
const Alias kVectorAliases[] = {
    { "glstate_light0_diffuse", 0, 0 }, { "glstate_light1_diffuse", 1, 0 },
    { "glstate_light2_diffuse", 2, 0 }, { "glstate_light3_diffuse", 3, 0 },
    { "glstate_light0_position", 8, 0 }, { "glstate_light1_position", 9, 0 },
    { "glstate_light2_position", 10, 0 }, { "glstate_light3_position", 11, 0 },
    { "glstate_light0_attenuation", 24, 0 }, { "glstate_light1_attenuation", 25, 0 },
    { "glstate_light2_attenuation", 26, 0 }, { "glstate_light3_attenuation", 27, 0 },
    { "glstate_light0_spotDirection", 16, 0 }, { "glstate_light1_spotDirection", 17, 0 },
    { "glstate_light2_spotDirection", 18, 0 }, { "glstate_light3_spotDirection", 19, 0 },
    { "voror_LightColor", 0, 8 }, { "voror_LightPosition", 8, 8 }, { "voror_SpotDirection", 16, 8 },
    { "voror_LightAtten", 24, 8 }, { "_ShadowOffsets", 47, 4 }, { "voror_ShadowSplitSpheres", 55, 4 },
    { "voror_CameraWorldClipPlanes", 87, 6 },
};

// Positions in kMatrixNames. Only "voror_WorldToShadow" carries a size, covering slots 6 to 9; the
// older-style names without a digit, such as "_World2Shadow", lead to slot 6 as well but add no
// size.
const Alias kMatrixAliases[] = {
    { "_World2Shadow", 6, 0 }, { "_World2Shadow0", 6, 0 }, { "_World2Shadow1", 7, 0 },
    { "_World2Shadow2", 8, 0 }, { "_World2Shadow3", 9, 0 }, { "voror_World2Shadow", 6, 0 },
    { "voror_World2Shadow0", 6, 0 }, { "voror_World2Shadow1", 7, 0 }, { "voror_World2Shadow2", 8, 0 },
    { "voror_World2Shadow3", 9, 0 }, { "_WorldToCamera", 4, 0 }, { "_CameraToWorld", 5, 0 },
    { "_GUIClipTextureMatrix", 14, 0 }, { "_LightMatrix0", 15, 0 }, { "_Projector", 11, 0 },
    { "_ProjectorDistance", 12, 0 }, { "_ProjectorClip", 13, 0 }, { "voror_WorldToShadow", 6, 4 },
};

const Alias kProgramMatrixAliases[] = { { "_Object2World", 0, 0 }, { "_World2Object", 1, 0 } };

// One searchable name list. The entries point at the string constants and copy no text; arraySizes
// is indexed by slot and stays empty for tables built without sizes.
struct NameTable
{
    std::vector<std::pair<const char*, int>> entries;
    std::vector<uint16_t> arraySizes;

    template<size_t N, size_t A>
    void Build(const char* const (&names)[N], const Alias (&aliases)[A], bool withSizes)
    {
        entries.clear();
        for (size_t i = 0; i < N; ++i)
            entries.emplace_back(names[i], int(i));
        // Every slot starts as a single value; the aliases below raise the size of some.
        if (withSizes)
            arraySizes.assign(N, 1);
        for (const Alias& a : aliases)
        {
            entries.emplace_back(a.name, a.slot);
            // Only the first slot of a run gets the size: "voror_LightColor" sets slot 0 to 8,
            // while slots 1 to 7 keep 1.
            if (a.arraySize > 0 && withSizes)
                arraySizes[a.slot] = uint16_t(a.arraySize);
        }
        // Find bisects with the same strcmp order, so the sort must stay in step with it. Names
        // have to be unique within a table, since equal ones would end up in no fixed order and
        // either slot could be returned.
        std::sort(entries.begin(), entries.end(),
            [](const std::pair<const char*, int>& a, const std::pair<const char*, int>& b) { return std::strcmp(a.first, b.first) < 0; });
    }

    bool Find(const char* name, int& slot) const
    {
        // Gives the first entry not less than the name, which may be a different name or the end,
        // hence the check that follows. On a miss slot is left untouched.
        auto it = std::lower_bound(entries.begin(), entries.end(), name,
            [](const std::pair<const char*, int>& e, const char* n) { return std::strcmp(e.first, n) < 0; });
        if (it == entries.end() || std::strcmp(it->first, name) != 0)
            return false;
        slot = it->second;
        return true;
    }
};

struct Tables
{
    NameTable programMatrices, vectors, matrices, textures;
    std::atomic<bool> built{false};
};

Tables gTables;
std::mutex gTablesLock;

// An array cannot have zero length, so a table without aliases passes this single entry to Build
// and has it removed afterwards.
const Alias kNoAliases[1] = { { "", 0, 0 } };

const Tables& GetTables()
{
    // The acquire load pairs with the release store at the end of the build: a thread that sees
    // true also sees the finished tables, so the usual lookup takes no lock.
    if (!gTables.built.load(std::memory_order_acquire))
        CreateBuiltinParamNames();
    return gTables;
}
} // namespace

void CreateBuiltinParamNames()
{
    std::lock_guard<std::mutex> lock(gTablesLock);
    // Checked again under the lock, because another thread may have finished the build while this
    // one waited.
    if (gTables.built)
        return;
    gTables.programMatrices.Build(kProgramMatrixNames, kProgramMatrixAliases, false);
    gTables.vectors.Build(kVectorNames, kVectorAliases, true);
    gTables.matrices.Build(kMatrixNames, kMatrixAliases, true);
    gTables.textures.Build(kTextureNames, kNoAliases, false);
    // The texture table has no aliases; drop the placeholder entry.
    auto& t = gTables.textures.entries;
    // remove_if keeps the remaining entries in order, so the table is still sorted for Find.
    t.erase(std::remove_if(t.begin(), t.end(), [](const std::pair<const char*, int>& e) { return e.first[0] == 0; }), t.end());
    // Must come last: once this is set, other threads read the tables without the lock.
    gTables.built.store(true, std::memory_order_release);
}

// Empties the tables; the next lookup builds them again. Since lookups hold no lock, none may be
// running while the tables are replaced.
void DestroyBuiltinParamNames()
{
    std::lock_guard<std::mutex> lock(gTablesLock);
    gTables.built.store(false, std::memory_order_release);
    gTables.programMatrices = gTables.vectors = gTables.matrices = gTables.textures = NameTable();
}

// The four lookups accept aliases as well as the main names, and slot is only written when they
// return true. The name must not be null, as it goes straight to strcmp.
bool FindBuiltinVector(const char* name, int& slot) { return GetTables().vectors.Find(name, slot); }
bool FindBuiltinMatrix(const char* name, int& slot) { return GetTables().matrices.Find(name, slot); }
bool FindBuiltinTexture(const char* name, int& slot) { return GetTables().textures.Find(name, slot); }
bool FindBuiltinProgramMatrix(const char* name, int& slot) { return GetTables().programMatrices.Find(name, slot); }

int GetBuiltinVectorArraySize(int slot)
{
    const Tables& t = GetTables();
    // A slot out of range gives 0, a single value 1. Slot 55 gives 4 through
    // "voror_ShadowSplitSpheres", slot 56 gives 1.
    return slot >= 0 && slot < kBuiltinVectorCount ? t.vectors.arraySizes[slot] : 0;
}

int GetBuiltinMatrixArraySize(int slot)
{
    const Tables& t = GetTables();
    return slot >= 0 && slot < kBuiltinMatrixCount ? t.matrices.arraySizes[slot] : 0;
}

// An alias does not survive the round trip: "glstate_light0_diffuse" is found as slot 0, whose
// name comes back as "voror_LightColor0".
const char* GetBuiltinVectorName(int slot) { return slot >= 0 && slot < kBuiltinVectorCount ? kVectorNames[slot] : "<noninit>"; }
const char* GetBuiltinMatrixName(int slot) { return slot >= 0 && slot < kBuiltinMatrixCount ? kMatrixNames[slot] : "<noninit>"; }
const char* GetBuiltinTextureName(int slot) { return slot >= 0 && slot < kBuiltinTextureCount ? kTextureNames[slot] : "<noninit>"; }
