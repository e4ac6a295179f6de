/*
 * Keeps a scene's lightmaps, light probes and GI scene mapping, and merges or splits them as
 * scenes come and go. The tables refer to each other by index, and renderers refer to them by
 * index too, so each append or removal also shifts the indices behind it; scene ranges record
 * which block belongs to which scene. Texture IDs and the lightmaps mode live in a
 * reference-counted block that render loops may hold, so Unshare precedes writes to it. Stored
 * wrapper types give the records their serialized names, and scene callbacks registered at class
 * initialisation drive the merging.
 */
#include "Runtime/GI/LightmapSettings.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/StoredReference.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Misc/SerializedTypes.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Shared by the whole process. The value 22 is what IsRGB9e5GIOutput tests for.
int s_GIOutputFormat = 22;

// Lightmap indices from here up are markers, so code that shifts indices must leave them alone.
constexpr uint32_t kIndexMarker = 0xFFFE;
const char* const kModeNames[2] = { "Non-Directional", "Directional" };

// Values other than 1 are reported as non-directional.
const char* ModeName(int32_t mode)
{
    return mode == 1 ? kModeNames[1] : kModeNames[0];
}

// ID 0, an ID that resolves to nothing and an object of another type each give null.
template<class T>
T* Resolve(int32_t id)
{
    return id != 0 ? dynamic_object_cast<T>(Object::IDToPointer(id)) : nullptr;
}

// ---- Stored forms ----

inline constexpr char kPPtrLightProbes[] = "PPtr<LightProbes>";

// Holds a reference, so a read writes straight into the owner's vector. The type and field strings
// are part of the stored format and must not follow renames in the code.
struct StoredVector4
{
    Vector4f& v;
    static const char* GetTypeString() { return "Vector4f"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};

// Works on a copy of the record, which TransferRecords moves in and out.
struct StoredRenderer
{
    RendererGIInformation r;
    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class T>
    void Transfer(T& transfer)
    {
        ObjectReference renderer{ r.renderer };
        transfer.Transfer(renderer, "renderer");
        // The ID travels inside a temporary reference object, so it has to be copied back for a
        // read to take effect.
        r.renderer = renderer.instanceID;
        StoredVector4 st{ r.dynamicLightmapSTInSystem };
        transfer.Transfer(st, "dynamicLightmapSTInSystem");
        transfer.Transfer(r.systemId, "systemId");
        transfer.Transfer(r.instanceHash, "instanceHash");
    }
};

struct StoredSystem
{
    SystemGIInformation s;
    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(s.rendererIndex, "rendererIndex");
        transfer.Transfer(s.rendererSize, "rendererSize");
        transfer.Transfer(s.atlasIndex, "atlasIndex");
        transfer.Transfer(s.atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(s.atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(s.inputSystemHash, "inputSystemHash");
        transfer.Transfer(s.radiositySystemHash, "radiositySystemHash");
    }
};

struct StoredAtlas
{
    SystemAtlasInformation a;
    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(a.atlasSize, "atlasSize");
        transfer.Transfer(a.atlasHash, "atlasHash");
        transfer.Transfer(a.firstSystemId, "firstSystemId");
    }
};

struct StoredChunks
{
    TerrainChunksInformation c;
    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(c.firstSystemId, "firstSystemId");
        transfer.Transfer(c.numChunksInX, "numChunksInX");
        transfer.Transfer(c.numChunksInY, "numChunksInY");
    }
};

struct StoredLightmap
{
    LightmapData d;
    static const char* GetTypeString() { return "LightmapData"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        TransferStoredReference<kPPtrTexture2D>(d.m_Lightmap, "m_Lightmap", transfer);
        // Version 1 data holds the second texture under the name m_IndirectLightmap. Writing
        // leaves this false, so new data gets the current name.
        bool old = false;
        if constexpr (T::IsReading())
            old = transfer.IsVersionAtMost(1);
        TransferStoredReference<kPPtrTexture2D>(d.m_DirLightmap, old ? "m_IndirectLightmap" : "m_DirLightmap", transfer);
        TransferStoredReference<kPPtrTexture2D>(d.m_ShadowMask, "m_ShadowMask", transfer);
    }
};

struct StoredGISettings
{
    GISettings& g;
    static const char* GetTypeString() { return "GISettings"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(g.m_BounceScale, "m_BounceScale");
        transfer.Transfer(g.m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(g.m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(g.m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        transfer.Transfer(g.m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(g.m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(g.m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        // The flags before this leave the stream at an odd position, so it is aligned before the
        // next field.
        transfer.Align();
    }
};

// Stores a vector of records through their stored wrappers.
template<class Stored, class Record, class T>
void TransferRecords(T& transfer, std::vector<Record>& records, const char* name, Record Stored::*field)
{
    // Records are wrapped one by one, with the member pointer telling which field of the wrapper
    // carries the record. The wrappers are copies, so a read needs the second half below.
    std::vector<Stored> stored(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        stored[i].*field = records[i];
    transfer.Transfer(stored, name);
    if constexpr (T::IsReading())
    {
        // The stored count may differ from the present one, so the vector takes its size from the
        // data.
        records.resize(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            records[i] = stored[i].*field;
    }
}

struct StoredMapping
{
    GISceneMapping& m;
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template<class T>
    void Transfer(T& t)
    {
        TransferRecords<StoredRenderer>(t, m.m_Renderers, "m_Renderers", &StoredRenderer::r);
        TransferRecords<StoredSystem>(t, m.m_Systems, "m_Systems", &StoredSystem::s);
        t.Transfer(m.m_Probesets, "m_Probesets");
        TransferRecords<StoredAtlas>(t, m.m_SystemAtlases, "m_SystemAtlases", &StoredAtlas::a);
        TransferRecords<StoredChunks>(t, m.m_TerrainChunks, "m_TerrainChunks", &StoredChunks::c);
    }
};

// Moves an index down or up after a block was removed or inserted in front of it. With threshold 5
// and delta -2, index 7 becomes 5, index 4 stays, and 0xFFFE stays because it is a marker.
void ShiftIndexHalf(uint16_t& half, int32_t threshold, int32_t delta)
{
    if (half >= threshold && half < kIndexMarker)
        half = uint16_t(int32_t(half) + delta);
}
} // namespace

// ---- Scene mapping ----

void GISceneMapping::RebuildLookup()
{
    // Must run after a change to m_Renderers, since FindRenderer searches only this table.
    m_Lookup.clear();
    m_Lookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_Lookup.emplace_back(m_Renderers[i].renderer, int32_t(i));
    // The stable sort keeps records of the same renderer in table order, so the duplicate removal
    // leaves the first one. Renderer IDs 30, 10, 30 give the pairs (10, 1) and (30, 0).
    std::stable_sort(m_Lookup.begin(), m_Lookup.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_Lookup.erase(std::unique(m_Lookup.begin(), m_Lookup.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        m_Lookup.end());
}

// Gives the first renderer of the system, or null if the system or its renderer index lies outside
// its table.
const RendererGIInformation* GISceneMapping::GetRenderer(int systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return nullptr;
    const uint32_t r = m_Systems[size_t(systemIndex)].rendererIndex;
    return r < m_Renderers.size() ? &m_Renderers[r] : nullptr;
}

int GISceneMapping::GetRendererCount(int systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return 0;
    const SystemGIInformation& s = m_Systems[size_t(systemIndex)];
    // A count past the renderer table is cut to what exists.
    if (s.rendererIndex >= m_Renderers.size())
        return 0;
    // With 10 renderers, a system that starts at 8 and claims 5 is reported as having 2.
    return int(std::min<size_t>(s.rendererSize, m_Renderers.size() - s.rendererIndex));
}

const RendererGIInformation* GISceneMapping::FindRenderer(int32_t instanceID) const
{
    auto it = std::lower_bound(m_Lookup.begin(), m_Lookup.end(), instanceID, [](const auto& e, int32_t id) { return e.first < id; });
    // Besides a missing ID, this catches a lookup entry whose index no longer fits the renderer
    // table.
    if (it == m_Lookup.end() || it->first != instanceID || size_t(it->second) >= m_Renderers.size())
        return nullptr;
    return &m_Renderers[size_t(it->second)];
}

// The default hash stands for an unknown renderer or one whose system index is out of range.
Hash128 GISceneMapping::GetInputSystemHashOfRenderer(int32_t instanceID) const
{
    const RendererGIInformation* r = FindRenderer(instanceID);
    if (r == nullptr || r->systemId < 0 || size_t(r->systemId) >= m_Systems.size())
        return Hash128();
    return m_Systems[size_t(r->systemId)].inputSystemHash;
}

// A linear search that returns the first match, or -1.
int GISceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int(i);
    return -1;
}

// The pointer goes into m_Systems and is invalid once systems are added or removed.
const SystemGIInformation* GISceneMapping::FindSystemRecord(const Hash128& inputSystemHash) const
{
    const int i = FindSystem(inputSystemHash);
    return i >= 0 ? &m_Systems[size_t(i)] : nullptr;
}

const SystemAtlasInformation* GISceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    const SystemGIInformation* s = FindSystemRecord(inputSystemHash);
    if (s == nullptr || s->atlasIndex < 0 || size_t(s->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(s->atlasIndex)];
}

std::vector<Hash128> GISceneMapping::GetRadiositySystemHashes() const
{
    // Keeps system order and repeats, so position i belongs to system i.
    std::vector<Hash128> out;
    out.reserve(m_Systems.size());
    for (const SystemGIInformation& s : m_Systems)
        out.push_back(s.radiositySystemHash);
    return out;
}

bool GISceneMapping::FindTerrainChunks(int32_t rendererInstanceID, int& firstSystem, int& chunksX, int& chunksY) const
{
    for (const TerrainChunksInformation& c : m_TerrainChunks)
    {
        // A terrain is recognised by the first renderer of its first chunk system. The output
        // arguments stay untouched when nothing matches.
        const RendererGIInformation* r = GetRenderer(c.firstSystemId);
        if (r != nullptr && r->renderer == rendererInstanceID)
        {
            firstSystem = c.firstSystemId;
            chunksX = c.numChunksInX;
            chunksY = c.numChunksInY;
            return true;
        }
    }
    return false;
}

bool GISceneMapping::GetTerrainChunksOfSystem(const Hash128& inputSystemHash, int& chunksX, int& chunksY) const
{
    // Only the first system of a chunk block can match; the hash of a later chunk gives false
    // unless it starts a block as well.
    for (const TerrainChunksInformation& c : m_TerrainChunks)
        if (c.firstSystemId >= 0 && size_t(c.firstSystemId) < m_Systems.size() && m_Systems[size_t(c.firstSystemId)].inputSystemHash == inputSystemHash)
        {
            chunksX = c.numChunksInX;
            chunksY = c.numChunksInY;
            return true;
        }
    return false;
}

bool GISceneMapping::GetTerrainChunkScaleOffset(int32_t rendererInstanceID, const Hash128& inputSystemHash, Vector4f& out) const
{
    int first = 0, x = 0, y = 0;
    if (!FindTerrainChunks(rendererInstanceID, first, x, y) || x <= 0 || y <= 0)
        return false;
    // Chunks occupy consecutive systems, row by row in x. With 4 × 2 chunks starting at system 10,
    // a match at system 15 means j = 5, so column 1 and row 1: scale (0.25, 0.5) and offset (0.25,
    // 0.5).
    for (int j = 0; j < x * y; ++j)
    {
        const size_t s = size_t(first) + size_t(j);
        if (s >= m_Systems.size())
            return false;
        if (m_Systems[s].inputSystemHash == inputSystemHash)
        {
            out = Vector4f(1.0f / float(x), 1.0f / float(y), float(j % x) / float(x), float(j / x) / float(y));
            return true;
        }
    }
    return false;
}

Vector4f GISceneMapping::GetRealtimeLightmapST(const GISystemPlacement* p, const RendererGIInformation& r)
{
    const Vector4f& st = r.dynamicLightmapSTInSystem;
    // Without a usable placement the system's own rectangle is returned, which also avoids
    // dividing by zero.
    if (p == nullptr || p->width <= 0 || p->height <= 0)
        return st;
    // Scale shrinks by the placement's size, and the offset moves back by its position in that new
    // scale. For st (1, 1, 0.5, 0.5) and a 4 × 4 placement at (2, 0), the result is (0.25, 0.25,
    // 0, 0.5).
    const float sx = st.x / float(p->width), sy = st.y / float(p->height);
    return Vector4f(sx, sy, st.z - float(p->x) * sx, st.w - float(p->y) * sy);
}

// Replaces the existing ranges by one that covers every system. An empty mapping gets no range.
void GISceneMapping::SetSceneRange(int32_t scene)
{
    m_SystemRanges.clear();
    if (!m_Systems.empty())
        m_SystemRanges.push_back(SceneRange{ scene, 0, int32_t(m_Systems.size()) });
}

// Appends the tables of another mapping, which must not be this one, since its vectors are read
// while these grow.
void GISceneMapping::AddScene(int32_t scene, const GISceneMapping& other)
{
    // Taken before anything is appended, these sizes are the offsets for the new records. With 10
    // systems present, system 0 of the added scene becomes system 10.
    const int32_t R = int32_t(m_Renderers.size()), S = int32_t(m_Systems.size()), A = int32_t(m_SystemAtlases.size());
    m_SystemRanges.push_back(SceneRange{ scene, S, int32_t(other.m_Systems.size()) });
    // Looping by value leaves the source mapping unchanged while the copy is adjusted.
    for (RendererGIInformation r : other.m_Renderers)
    {
        r.systemId += S;
        m_Renderers.push_back(r);
    }
    for (SystemGIInformation s : other.m_Systems)
    {
        s.rendererIndex += uint32_t(R);
        s.atlasIndex += A;
        m_Systems.push_back(s);
    }
    for (SystemAtlasInformation a : other.m_SystemAtlases)
    {
        a.firstSystemId += S;
        m_SystemAtlases.push_back(a);
    }
    for (TerrainChunksInformation c : other.m_TerrainChunks)
    {
        c.firstSystemId += S;
        m_TerrainChunks.push_back(c);
    }
    // The appended renderers cannot be found until the lookup is rebuilt.
    RebuildLookup();
}

// Returns a position in m_SystemRanges, which is what RemoveScene expects, not the scene handle.
int GISceneMapping::FindSceneRange(int32_t scene) const
{
    for (size_t i = 0; i < m_SystemRanges.size(); ++i)
        if (m_SystemRanges[i].scene == scene)
            return int(i);
    return -1;
}

// Cuts one scene's block out of the tables and closes the gaps. It assumes that blocks lie in the
// same order in each table, as AddScene leaves them. The result tells the caller how to shift the
// atlas indices kept by renderers.
IndexRemap GISceneMapping::RemoveScene(int rangeIndex)
{
    IndexRemap result;
    if (rangeIndex < 0 || size_t(rangeIndex) >= m_SystemRanges.size())
        return result;
    const SceneRange range = m_SystemRanges[size_t(rangeIndex)];
    const int32_t a = range.first, n = range.count;
    const bool last = size_t(rangeIndex) + 1 == m_SystemRanges.size();
    // A range that does not fit the system table is forgotten without touching the tables.
    if (a < 0 || n <= 0 || size_t(a) + size_t(n) > m_Systems.size())
    {
        m_SystemRanges.erase(m_SystemRanges.begin() + rangeIndex);
        return result;
    }
    // Block limits are worked out before erasing, because they are read from the systems about to
    // go; lastSystem is a reference into that vector.
    const uint32_t firstRenderer = m_Systems[size_t(a)].rendererIndex;
    const SystemGIInformation& lastSystem = m_Systems[size_t(a + n - 1)];
    const uint32_t endRenderer = std::min<uint32_t>(uint32_t(m_Renderers.size()), lastSystem.rendererIndex + lastSystem.rendererSize);
    const int32_t h = endRenderer > firstRenderer ? int32_t(endRenderer - firstRenderer) : 0;
    // g becomes the lowest atlas index used by the block and f one past the highest. Both are then
    // clamped, with f no lower than g, so that they form a valid range to erase.
    int32_t g = INT32_MAX, f = INT32_MIN;
    for (int32_t s = a; s < a + n; ++s)
    {
        g = std::min(g, m_Systems[size_t(s)].atlasIndex);
        f = std::max(f, m_Systems[size_t(s)].atlasIndex + 1);
    }
    g = std::clamp(g, 0, int32_t(m_SystemAtlases.size()));
    f = std::clamp(f, g, int32_t(m_SystemAtlases.size()));
    if (h > 0)
        m_Renderers.erase(m_Renderers.begin() + firstRenderer, m_Renderers.begin() + firstRenderer + uint32_t(h));
    m_Systems.erase(m_Systems.begin() + a, m_Systems.begin() + a + n);
    m_SystemAtlases.erase(m_SystemAtlases.begin() + g, m_SystemAtlases.begin() + f);
    m_SystemRanges.erase(m_SystemRanges.begin() + rangeIndex);
    // After the erase, the renderers of later scenes start at firstRenderer, and their systems
    // have moved down by n.
    for (size_t i = firstRenderer; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= n;
    // Later systems now start at a. If the middle of three scenes had systems 3 and 4 and atlases
    // 1 and 2, a later system with atlas index 3 ends up with 1.
    for (size_t i = size_t(a); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= uint32_t(h);
        m_Systems[i].atlasIndex -= (f - g);
    }
    for (size_t i = size_t(rangeIndex); i < m_SystemRanges.size(); ++i)
        m_SystemRanges[i].first -= n;
    for (size_t i = size_t(g); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= n;
    // Chunk blocks of the removed systems must go before the shift below, which tests against the
    // old numbering.
    m_TerrainChunks.erase(std::remove_if(m_TerrainChunks.begin(), m_TerrainChunks.end(),
                              [&](const TerrainChunksInformation& c) { return c.firstSystemId >= a && c.firstSystemId < a + n; }),
        m_TerrainChunks.end());
    for (TerrainChunksInformation& c : m_TerrainChunks)
        if (c.firstSystemId >= a + n)
            c.firstSystemId -= n;
    RebuildLookup();
    // The threshold f is in the old numbering, so indices of later scenes must be shifted once
    // with it. After the last range there are no such indices, and no remap is reported.
    if (!last)
        result = IndexRemap{ true, f, -(f - g) };
    return result;
}

// Checks that the indices stored in the tables stay inside the tables they refer to. An empty
// mapping passes. Lookup and scene ranges are not examined.
bool GISceneMapping::IsConsistent() const
{
    for (const RendererGIInformation& r : m_Renderers)
        if (r.systemId < 0 || size_t(r.systemId) >= m_Systems.size())
            return false;
    for (const SystemGIInformation& s : m_Systems)
        if (uint64_t(s.rendererIndex) + s.rendererSize > m_Renderers.size() || s.atlasIndex < 0 || size_t(s.atlasIndex) >= m_SystemAtlases.size())
            return false;
    for (const SystemAtlasInformation& a : m_SystemAtlases)
        if (a.firstSystemId < 0 || size_t(a.firstSystemId) >= m_Systems.size())
            return false;
    for (const TerrainChunksInformation& c : m_TerrainChunks)
        if (c.firstSystemId < 0 || c.numChunksInX <= 0 || c.numChunksInY <= 0
            || uint64_t(c.firstSystemId) + uint64_t(c.numChunksInX) * uint64_t(c.numChunksInY) > m_Systems.size())
            return false;
    return true;
}

// ---- Lightmap settings ----

LightmapSettings::LightmapSettings(MemLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode), m_Shared(new SharedLightmapSettingsData()) {}

// Gives up only this object's reference; a render loop that acquired the data keeps its own.
LightmapSettings::~LightmapSettings()
{
    m_Shared->Release();
}

// Lightmaps, probes and scene mapping are left as they are.
void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_ShadowMaskMode = 2;
    m_GISettings = GISettings();
}

void LightmapSettings::Awake(int awakeMode)
{
    LevelGameManager::Awake(awakeMode);
    // The texture IDs are derived from the lightmap references, so they are rebuilt once loading
    // has filled those in.
    RebuildLightmapTextures();
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    // A render loop may still be reading the block it acquired, so the write must go to an
    // unshared one.
    Unshare();
    m_Shared->m_LightmapsMode = mode;
}

// Produces one triple per lightmap, at the same position, so that a renderer's lightmap index fits
// both lists. It has to run after each change to m_Lightmaps.
void LightmapSettings::RebuildLightmapTextures()
{
    Unshare();
    m_Shared->m_Lightmaps.clear();
    m_Shared->m_HasShadowMask = false;
    for (const LightmapData& d : m_Lightmaps)
    {
        LightmapTextureTriple t;
        t.lightmap = GetTextureIdOrBlack(Resolve<Texture>(d.m_Lightmap));
        t.directional = GetTextureIdOrBlack(Resolve<Texture>(d.m_DirLightmap));
        const Texture* mask = Resolve<Texture>(d.m_ShadowMask);
        // A missing texture is replaced by the black one, so the test for a mask uses the pointer
        // rather than the ID.
        t.shadowMask = GetTextureIdOrBlack(mask);
        m_Shared->m_HasShadowMask = m_Shared->m_HasShadowMask || mask != nullptr;
        m_Shared->m_Lightmaps.push_back(t);
    }
}

void LightmapSettings::SetRealtimeLightmapTextures(const LightmapTextureTriple* triples, int count)
{
    Unshare();
    // A null pointer or a count of zero or less empties the list.
    m_Shared->m_RealtimeLightmaps.assign(triples, triples + (count > 0 && triples != nullptr ? count : 0));
}

// Adds a reference on behalf of the caller, who has to release it.
SharedLightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    m_Shared->AddRef();
    return m_Shared;
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    // The old ranges describe the replaced list. Lightmaps set this way belong to no scene until
    // AppendLightmaps records one.
    m_LightmapRanges.clear();
    RebuildLightmapTextures();
}

bool LightmapSettings::AppendLightmaps(int32_t scene, const std::vector<LightmapData>& lightmaps)
{
    const size_t n = lightmaps.size(), m = m_Lightmaps.size();
    // An empty list counts as success and leaves no range behind.
    if (n == 0)
        return true;
    // Refuses the whole list rather than taking part of it, so nothing has changed when false is
    // returned.
    if (n + m > size_t(kMaxLightmaps))
    {
        LogFormat(kLogModeError, __LINE__, "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", int(n), kMaxLightmaps);
        return false;
    }
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    m_LightmapRanges.push_back(SceneRange{ scene, int32_t(m), int32_t(n) });
    RebuildLightmapTextures();
    return true;
}

IndexRemap LightmapSettings::RemoveLightmapsOfScene(int32_t scene)
{
    IndexRemap result;
    auto it = std::find_if(m_LightmapRanges.begin(), m_LightmapRanges.end(), [&](const SceneRange& r) { return r.scene == scene; });
    if (it == m_LightmapRanges.end())
        return result;
    // Range and position are noted before the erase below, which invalidates the iterator.
    const SceneRange range = *it;
    const bool last = it + 1 == m_LightmapRanges.end();
    // Negative or oversized values are clamped so that the erase stays inside the list.
    const size_t first = std::min<size_t>(size_t(std::max(range.first, 0)), m_Lightmaps.size());
    const size_t end = std::min<size_t>(first + size_t(std::max(range.count, 0)), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    it = m_LightmapRanges.erase(it);
    for (; it != m_LightmapRanges.end(); ++it)
        it->first -= range.count;
    RebuildLightmapTextures();
    // With ranges of 3, 2 and 4 lightmaps, removing the second gives threshold 5 and delta -2, so
    // index 7 becomes 5. Removing the last range moves no other lightmap.
    if (!last)
        result = IndexRemap{ true, range.first + range.count, -range.count };
    return result;
}

Object* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes != 0 ? Object::IDToPointerMaybeLoad(m_LightProbes, false) : nullptr;
}

void LightmapSettings::GetLightmapDecodeValues(float out[4]) const
{
    // The first lightmap decides for the whole list. If it is absent or does not resolve, the
    // values for usage mode 0 are used.
    const Texture* first = !m_Lightmaps.empty() ? Resolve<Texture>(m_Lightmaps[0].m_Lightmap) : nullptr;
    if (first != nullptr)
        GetTextureDecodeValues(first->GetUsageMode(), GetActiveColorSpace() == 1 && first->GetStoredColorSpace() != 0, out);
    else
        GetTextureDecodeValues(0, false, out);
}

void LightmapSettings::GetRealtimeLightmapDecodeValues(float out[4]) const
{
    out[0] = IsRGB9e5GIOutput() ? 1.0f : 5.0f;
    // The number is 1/2.2, the exponent used when the active colour space is 0.
    out[1] = GetActiveColorSpace() == 0 ? 0.45454547f : 1.0f;
    out[2] = 0;
    out[3] = 0;
}

void LightmapSettings::MergeAdditiveScene(int32_t scene, LightmapSettings& loaded, const std::vector<BaseRenderer*>& renderers)
{
    // A loaded scene with neither lightmaps nor systems leaves the tables alone, but its probes
    // are still considered below.
    if (!loaded.m_Lightmaps.empty() || !loaded.m_SceneMapping.m_Systems.empty())
    {
        // Differing modes only cause a warning; the current mode stays in force.
        if (loaded.GetLightmapsMode() != GetLightmapsMode())
            LogFormat(kLogModeWarning, __LINE__,
                "The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                ModeName(GetLightmapsMode()), ModeName(loaded.GetLightmapsMode()), ModeName(GetLightmapsMode()));
        // These are the sizes before merging. They must be read before the appends, since they are
        // the amounts by which indices move. With 3 lightmaps present, index 0 becomes 3.
        const int32_t L = int32_t(m_Lightmaps.size()), A = int32_t(m_SceneMapping.m_SystemAtlases.size());
        if (L != 0 || A != 0)
            for (BaseRenderer* r : renderers)
            {
                if (r->m_LightmapIndex < kIndexMarker)
                    r->m_LightmapIndex = uint16_t(std::min<int32_t>(r->m_LightmapIndex + L, 0xFFFF));
                if (r->m_LightmapIndexDynamic < kIndexMarker)
                    r->m_LightmapIndexDynamic = uint16_t(std::min<int32_t>(r->m_LightmapIndexDynamic + A, 0xFFFF));
            }
        AppendLightmaps(scene, loaded.m_Lightmaps);
        if (!loaded.m_SceneMapping.m_Systems.empty())
        {
            // Gives the loaded settings a range of their own; AddScene does not read it and
            // records the range in this mapping itself.
            if (loaded.m_SceneMapping.m_SystemRanges.empty())
                loaded.m_SceneMapping.SetSceneRange(scene);
            m_SceneMapping.AddScene(scene, loaded.m_SceneMapping);
        }
    }
    Object* probes = loaded.GetLightProbes();
    // Probes are replaced, not combined, and only if the loaded ones resolve to an object.
    if (probes != nullptr)
        m_LightProbes = loaded.m_LightProbes;
}

// Both removals come first and yield separate remaps, baked for m_LightmapIndex and realtime for
// m_LightmapIndexDynamic. One pass over the renderers then applies them; thresholds use the old
// numbering, so each index may be shifted only once.
void LightmapSettings::OnSceneUnloaded(int32_t scene, const std::vector<BaseRenderer*>& renderers)
{
    IndexRemap realtime;
    const int range = m_SceneMapping.FindSceneRange(scene);
    if (range >= 0)
    {
        realtime = m_SceneMapping.RemoveScene(range);
        // Told only after the removal, so that the mapping is already without the scene.
        if (IEnlighten* gi = GetEnlightenInterface())
            gi->UpdateSceneData("");
    }
    const IndexRemap baked = RemoveLightmapsOfScene(scene);
    if (!realtime.remap && !baked.remap)
        return;
    for (BaseRenderer* r : renderers)
    {
        if (baked.remap)
            ShiftIndexHalf(r->m_LightmapIndex, baked.threshold, baked.delta);
        if (realtime.remap)
            ShiftIndexHalf(r->m_LightmapIndexDynamic, realtime.threshold, realtime.delta);
    }
}

// Copies probes, lightmaps, ranges and mapping. Lightmaps mode, GI settings and shadow mask mode
// remain this object's own.
void LightmapSettings::TakeOverFrom(const LightmapSettings& old)
{
    m_LightProbes = old.m_LightProbes;
    m_Lightmaps = old.m_Lightmaps;
    m_LightmapRanges = old.m_LightmapRanges;
    m_SceneMapping = old.m_SceneMapping;
    RebuildLightmapTextures();
    // Must follow RebuildLightmapTextures, which has unshared the block, so this write does not
    // reach other holders.
    m_Shared->m_RealtimeLightmaps = old.m_Shared->m_RealtimeLightmaps;
}

template<class TransferFunction>
void LightmapSettings::TransferMapping(TransferFunction& transfer)
{
    StoredMapping mapping{ m_SceneMapping };
    transfer.Transfer(mapping, "m_EnlightenSceneMapping");
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    // Reading ends with a write to the shared block, while writing only reads from it.
    if constexpr (TransferFunction::IsReading())
        Unshare();
    transfer.SetVersion(9);
    TransferMapping(transfer);
    TransferStoredReference<kPPtrLightProbes>(m_LightProbes, "m_LightProbes", transfer);
    TransferRecords<StoredLightmap>(transfer, m_Lightmaps, "m_Lightmaps", &StoredLightmap::d);
    // Goes through a local so that the upgrades below can adjust the value before it is stored.
    int32_t mode = m_Shared->m_LightmapsMode;
    transfer.Transfer(mode, "m_LightmapsMode");
    transfer.Align();
    StoredGISettings gi{ m_GISettings };
    transfer.Transfer(gi, "m_GISettings");
    transfer.Transfer(m_ShadowMaskMode, "m_ShadowMaskMode");
    if constexpr (TransferFunction::IsReading())
    {
        // Version 1 data gets fixed values for these two flags, whatever was read for them above.
        if (transfer.IsVersionAtMost(1))
        {
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
        if (transfer.IsVersionAtMost(3))
            mode = 1;
        // In data up to version 8, modes above 1 become 1: a stored 2 turns into 1, while version
        // 9 data keeps its 2.
        if (transfer.IsVersionAtMost(8) && mode > 1)
            mode = 1;
        m_Shared->m_LightmapsMode = mode;
        // The lookup is not part of the stored data.
        m_SceneMapping.RebuildLookup();
        // Mapping indices that point past their tables are dropped rather than followed.
        if (!m_SceneMapping.IsConsistent())
        {
            LogFormat(kLogModeError, __LINE__, "The GI scene mapping of this scene is damaged and is ignored.");
            // The complete mapping is discarded, which leaves an empty one that passes the check.
            m_SceneMapping = GISceneMapping();
        }
    }
}

VR_DEFINE_OBJECT_TRANSFERS(LightmapSettings)

LightmapSettings* GetLightmapSettingsPtr()
{
    // Null if the table has no manager at that index or it is of another type, so callers test the
    // result.
    return dynamic_cast<LightmapSettings*>(GetManagerFromTable(kLightmapSettingsIndex));
}

const GISettings& GetGISettings()
{
    // Static, so the returned reference stays valid when there are no settings to refer to.
    static const GISettings kDefaults;
    const LightmapSettings* s = GetLightmapSettingsPtr();
    return s != nullptr ? const_cast<LightmapSettings*>(s)->GetGISettings() : kDefaults;
}

// Lets callers bind the result without a special case for missing textures.
int32_t GetTextureIdOrBlack(const Texture* texture)
{
    return texture != nullptr ? int32_t(texture->GetTextureID()) : BuiltinTextures::GetBlackTextureID();
}

bool IsRGB9e5GIOutput()
{
    return s_GIOutputFormat == 22;
}

void SetGIOutputFormat(int format)
{
    s_GIOutputFormat = format;
}

int GetGIOutputFormat()
{
    return s_GIOutputFormat;
}

// ---- Scene handlers ----

namespace
{
// Looks through Renderer objects of the whole process, not those of one scene; the flag only
// decides whether persistent ones are included.
std::vector<BaseRenderer*> RenderersOfScene(bool includePersistent)
{
    dynamic_array<Object*> objects;
    Object::FindObjectsOfType(TypeOf<Renderer>(), objects);
    std::vector<BaseRenderer*> out;
    for (Object* o : objects)
        if (includePersistent || !o->IsPersistent())
            if (BaseRenderer* r = dynamic_cast<BaseRenderer*>(o))
                out.push_back(r);
    return out;
}

// Null when the handle names no scene or that scene has no such manager.
LightmapSettings* SettingsOfScene(int32_t handle)
{
    VororScene* scene = GetSceneManager().GetSceneByHandle(handle);
    return scene != nullptr ? dynamic_cast<LightmapSettings*>(scene->GetLevelManager(kLightmapSettingsIndex)) : nullptr;
}

void HandleSceneLoaded(int handle, int mode)
{
    LightmapSettings* loaded = SettingsOfScene(handle);
    if (mode == kLoadSceneAdditive)
    {
        LightmapSettings* active = GetLightmapSettingsPtr();
        // Additive scenes are folded into the active settings. The inequality test matters because
        // AddScene cannot append a mapping to itself.
        if (loaded != nullptr && active != nullptr && active != loaded)
            active->MergeAdditiveScene(handle, *loaded, RenderersOfScene(true));
    }
    else if (loaded != nullptr)
    {
        // A scene loaded on its own has tables without an owner, so they are assigned to its
        // handle for a later unload to find.
        loaded->GetSceneMapping().SetSceneRange(handle);
        if (!loaded->GetLightmaps().empty())
        {
            // A copy is needed because the next call empties the list. Appending it again records
            // the scene range, which SetLightmaps does not.
            const std::vector<LightmapData> maps = loaded->GetLightmaps();
            loaded->SetLightmaps({});
            loaded->AppendLightmaps(handle, maps);
        }
    }
    // Comes last, so the merged mapping and its ranges are in place when it is told.
    if (IEnlighten* gi = GetEnlightenInterface())
        gi->SceneLoaded(handle);
}

void HandleSceneUnloaded(int handle)
{
    if (LightmapSettings* active = GetLightmapSettingsPtr())
        active->OnSceneUnloaded(handle, RenderersOfScene(false));
}

// The active scene's lightmaps for a render loop: its settings' shared data,
// held by the loop until its record goes.
bool FillSceneLightmaps(LoopLightmaps& out)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    // The reference added by AcquireSharedData passes to the loop's record here.
    out.Hold(settings->AcquireSharedData());
    settings->GetLightmapDecodeValues(out.decode);
    settings->GetRealtimeLightmapDecodeValues(out.realtimeDecode);
    return true;
}

void HandleActiveSceneChanged(int oldScene, int newScene)
{
    LightmapSettings* from = SettingsOfScene(oldScene);
    LightmapSettings* to = SettingsOfScene(newScene);
    // Merged lightmaps and mappings sit in the old active scene's settings, so the new ones take
    // them over to keep renderer indices valid.
    if (from != nullptr && to != nullptr && from != to)
        to->TakeOverFrom(*from);
}
} // namespace

void LightmapSettings::InitializeClass()
{
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.sceneLoaded.Register(&HandleSceneLoaded);
    callbacks.sceneUnloaded.Register(&HandleSceneUnloaded);
    callbacks.activeSceneChanged.Register(&HandleActiveSceneChanged);
    SetSceneLightmapsSource(&FillSceneLightmaps);
}

// Mirrors InitializeClass; a callback added there has to be removed here too.
void LightmapSettings::CleanupClass()
{
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.sceneLoaded.Unregister(&HandleSceneLoaded);
    callbacks.sceneUnloaded.Unregister(&HandleSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&HandleActiveSceneChanged);
    SetSceneLightmapsSource(nullptr);
}

ModuleClassRegistrar gLightmapSettingsClass([] {
    RegisterNativeClass<LightmapSettings, LevelGameManager>("LightmapSettings", "", 157, false,
        ClassCallbacks{ &LightmapSettings::InitializeClass, nullptr, &LightmapSettings::CleanupClass });
});
