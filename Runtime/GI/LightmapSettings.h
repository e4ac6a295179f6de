#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Math/Vector.h"

struct ModuleClassRegistrar;
class Texture;

struct LightmapData
{
    int32_t m_Lightmap = 0; // Texture2D instance IDs
    int32_t m_DirLightmap = 0;
    int32_t m_ShadowMask = 0;
};

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    bool IsRealtimeEnvironment() const { return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps); }
};

// Which run of an array a loaded scene contributed.
struct SceneRange
{
    int32_t scene = 0;
    int32_t first = 0;
    int32_t count = 0;
};

// A change of indices after a removal: halves at or above `threshold` move by `delta`.
struct IndexRemap
{
    bool remap = false;
    int32_t threshold = 0;
    int32_t delta = 0;
};

struct RendererGIInformation
{
    int32_t renderer = 0;
    Vector4f dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
    int32_t systemId = 0;
    Hash128 instanceHash;
};

struct SystemGIInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct SystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;
};

struct TerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;
};

// A system's placement in its atlas (width, height and offset in texels).
struct GISystemPlacement
{
    int32_t width = 0, height = 0, x = 0, y = 0;
};

// Ties the scene's renderers to the realtime GI systems, atlases and terrain chunks.
class GISceneMapping
{
public:
    std::vector<RendererGIInformation> m_Renderers;
    std::vector<SystemGIInformation> m_Systems;
    std::vector<Hash128> m_Probesets;
    std::vector<SceneRange> m_SystemRanges;
    std::vector<SystemAtlasInformation> m_SystemAtlases;
    std::vector<TerrainChunksInformation> m_TerrainChunks;

    void RebuildLookup();
    const RendererGIInformation* GetRenderer(int systemIndex) const;
    int GetRendererCount(int systemIndex) const;
    const RendererGIInformation* FindRenderer(int32_t instanceID) const;
    Hash128 GetInputSystemHashOfRenderer(int32_t instanceID) const;
    int FindSystem(const Hash128& inputSystemHash) const;
    const SystemGIInformation* FindSystemRecord(const Hash128& inputSystemHash) const;
    const SystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    std::vector<Hash128> GetRadiositySystemHashes() const;
    std::vector<Hash128> GetProbesetHashes() const { return m_Probesets; }
    bool FindTerrainChunks(int32_t rendererInstanceID, int& firstSystem, int& chunksX, int& chunksY) const;
    bool GetTerrainChunksOfSystem(const Hash128& inputSystemHash, int& chunksX, int& chunksY) const;
    bool GetTerrainChunkScaleOffset(int32_t rendererInstanceID, const Hash128& inputSystemHash, Vector4f& out) const;
    static Vector4f GetRealtimeLightmapST(const GISystemPlacement* placement, const RendererGIInformation& renderer);

    void SetSceneRange(int32_t scene);
    void AddScene(int32_t scene, const GISceneMapping& other);
    // The index of the scene's system range, or -1.
    int FindSceneRange(int32_t scene) const;
    IndexRemap RemoveScene(int rangeIndex);
    // Indices into the tables are refused when they point past their ends.
    bool IsConsistent() const;

private:
    std::vector<std::pair<int32_t, int32_t>> m_Lookup; // (instance id, renderer index)
};

// The per-scene owner of lightmaps, light probes, GI settings and the GI scene mapping (manager slot 27).
class LightmapSettings : public LevelGameManager
{
    VR_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)
public:
    static constexpr int kMaxLightmaps = 65533;

    LightmapSettings(MemLabel label, ObjectCreationMode mode);
    ~LightmapSettings() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Reset() override;
    void Awake(int awakeMode) override;
    static void InitializeClass();
    static void CleanupClass();

    void RebuildLightmapTextures();
    void SetRealtimeLightmapTextures(const LightmapTextureTriple* triples, int count);
    // One more reference for the caller, who releases it.
    SharedLightmapSettingsData* AcquireSharedData();
    const SharedLightmapSettingsData& GetSharedData() const { return *m_Shared; }
    GISceneMapping& GetSceneMapping() { return m_SceneMapping; }
    const GISceneMapping& GetSceneMapping() const { return m_SceneMapping; }
    GISettings& GetGISettings() { return m_GISettings; }
    int32_t GetLightmapsMode() const { return m_Shared->m_LightmapsMode; }
    void SetLightmapsMode(int32_t mode);

    bool AppendLightmaps(int32_t scene, const std::vector<LightmapData>& lightmaps);
    IndexRemap RemoveLightmapsOfScene(int32_t scene);
    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    const std::vector<SceneRange>& GetLightmapRanges() const { return m_LightmapRanges; }

    Object* GetLightProbes() const;
    int32_t GetLightProbesID() const { return m_LightProbes; }
    void SetLightProbesID(int32_t id) { m_LightProbes = id; }
    void GetLightmapDecodeValues(float out[4]) const;
    void GetRealtimeLightmapDecodeValues(float out[4]) const;

    // The handlers of scene loads, unloads and active-scene changes.
    void MergeAdditiveScene(int32_t scene, LightmapSettings& loaded, const std::vector<class BaseRenderer*>& loadedRenderers);
    void OnSceneUnloaded(int32_t scene, const std::vector<class BaseRenderer*>& renderers);
    void TakeOverFrom(const LightmapSettings& old);

private:
    // The shared data made this settings' own before a change.
    SharedLightmapSettingsData& Unshare() { return UnshareThreadShared(m_Shared); }
    template<class TransferFunction>
    void TransferMapping(TransferFunction& transfer);

    SharedLightmapSettingsData* m_Shared;
    int32_t m_LightProbes = 0;
    std::vector<LightmapData> m_Lightmaps;
    std::vector<SceneRange> m_LightmapRanges;
    GISettings m_GISettings;
    GISceneMapping m_SceneMapping;
    int32_t m_ShadowMaskMode = 2;
};

// The active scene's settings (slot 27), or null.
LightmapSettings* GetLightmapSettingsPtr();
// GI settings of the active scene; the defaults without one.
const GISettings& GetGISettings();
// The texture's id, or the id of the built-in black texture.
int32_t GetTextureIdOrBlack(const Texture* texture);
// Whether the GI output is the shared-exponent float format (set by the GI manager).
bool IsRGB9e5GIOutput();
void SetGIOutputFormat(int format);
int GetGIOutputFormat();

// The GI runtime's module interface (the engine's module slot of it,
// GetEnlightenInterface, is null while no GI manager runs).
class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    virtual void SceneLoaded(int32_t scene) = 0;
    virtual void UpdateSceneData(const char* dataFolder) = 0;
    // A renderer's emissive colour changed (RGBA, gamma): its system's emission
    // is edited without a meta-pass render and sent at the next albedo
    // hand-over. False for a renderer outside the GI scene mapping.
    virtual bool UpdateRendererEmissiveColor(int32_t rendererInstanceID, const float colour[4]) = 0;
};

extern ModuleClassRegistrar gLightmapSettingsClass;
