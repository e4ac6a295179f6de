#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>
#include "Runtime/GI/GIFiles.h"
#include "Runtime/GI/Hash128Set.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/ProbeSetLookups.h"
#include "shims/GIKit/GIKit.h"

class GIManager;
struct GIDebugView;
class Light;
class Texture2D;

// The engine's one GI manager, made at start-up; null before and after.
GIManager* GetGIManager();
// The process's debug view (made with the GI manager); null before start-up.
GIDebugView* GetGIDebugView();
// Irradiance output in the shared-exponent format when the device has it, else RGBA32.
void SelectGIOutputFormat();

// The size of a debug texture: output types take the system's output size,
// the others its albedo size; type 7 one texel per input sample point. A
// terrain grid of X × Y chunks gives (X·(w−1)+1) × (Y·(h−1)+1) for output
// types and X·w × Y·h otherwise. False for an unknown type or no size.
bool GetGIDebugTextureSize(int type, int32_t outputW, int32_t outputH, int32_t albedoW, int32_t albedoH, int32_t samplePoints, int chunksX,
    int chunksY, int& width, int& height);

// The debug view's state: the renderer it draws over, the system and type shown.
struct GIDebugView
{
    int32_t target = 0;
    int type = 3;
    Hash128 systemGuid;
    Hash128 contentHash;
    Texture2D* texture = nullptr;
    int filterMode = 0;
    uint16_t cycle = 0;
    int systemIndex = 0;
    float cyclePeriod = 2.0f;
    double nextStep = 0.0;

    // Moves `delta` entries along the mapping's renderers (one per terrain grid).
    void Step(int delta);
    // Rebuilds the texture when its content hash changed; true when one is shown.
    bool Refresh(GIManager& manager);
    // After each camera's render, in play mode: steps to the next system every
    // `cyclePeriod` seconds while cycling, then draws the system's texture over
    // the target renderer. `now` is the time since start-up, in seconds.
    void OnCameraRendered(GIManager& manager, double now);
    bool IsCycling() const { return (cycle & 0xFF) != 0 && cycle <= 255; }
};

struct RadiosityData;
// The fast path of an emissive colour change: the colour made linear (alpha
// kept) goes to the kit, which rewrites the system's emission texels. False
// without data, its buffers or the kit's answer.
bool UpdateDynamicEmissiveColor(const Hash128& instanceHash, RadiosityData* data, const float colour[4]);

// Worker threads for the kit's solver: the active tier's GI CPU usage (a
// percentage, clamped to 0..100) of the processors, at least one.
int GetGIWorkerThreadCount(int processorCount, int usagePercent);

// The data of one system read from its files; blocks belong to the kit.
struct RadiosityData
{
    gikit::Block* inputWorkspace = nullptr;
    gikit::Block* visibilityData = nullptr;
    gikit::Block* radSystemCore = nullptr;
    gikit::Block* materialData = nullptr;
    gikit::Block* rgbxTexture = nullptr;
    std::unique_ptr<GIImageBlock> texelMap;
    std::vector<uint8_t> albedoTextureData;
    std::vector<uint8_t> emissiveTextureData;
    int32_t albedoWidth = 0, albedoHeight = 0;

    void Release();
    bool AllocateRuntimeBuffers();
};

struct ProbeSetData
{
    gikit::Block* radProbeSetCore = nullptr;
    std::unique_ptr<ProbeSetPositions> positions;
    void Release();
};

// Systems and probe sets loaded from a scene's GI folder.
class GIDataCache
{
public:
    ~GIDataCache() { UnloadAll(); }
    bool LoadSystem(const core::string& folder, const Hash128& dataHash);
    bool LoadProbeSet(const core::string& folder, const Hash128& hash);
    void UnloadSystem(const Hash128& dataHash);
    void UnloadProbeSet(const Hash128& hash);
    void Commit();
    void UnloadUnwanted(const Hash128Set<Hash128>& wantedSystems, const Hash128Set<Hash128>& wantedProbeSets);
    void UnloadAll();
    RadiosityData* FindSystem(const Hash128& dataHash);
    ProbeSetData* FindProbeSet(const Hash128& hash);
    const Hash128Set<Hash128>& LoadedSystems() const { return m_LoadedSystems; }
    const Hash128Set<Hash128>& LoadedProbeSets() const { return m_LoadedProbeSets; }

private:
    Hash128Set<Hash128> m_LoadedSystems, m_NewSystems;
    std::map<Hash128, RadiosityData, decltype(&Hash128Less)> m_SystemData{ &Hash128Less };
    Hash128Set<Hash128> m_LoadedProbeSets, m_NewProbeSets;
    std::map<Hash128, ProbeSetData, decltype(&Hash128Less)> m_ProbeSetData{ &Hash128Less };
};

// The three textures of one realtime lightmap atlas.
struct GIAtlasTextures
{
    int32_t textures[3] = { 0, 0, 0 };
    std::atomic<bool> uploadPending[3] = { false, false, false };
    std::atomic<bool> complete[3] = { false, false, false };
    std::atomic<int32_t> useCount{ 1 };
    // Destroys the textures unless a system still uses them.
    bool Release();
};

// The engine's single owner of realtime global illumination: it feeds the
// kit's update manager with the scene's systems, probe sets, lights and
// environment, runs one kit update per frame and publishes the outputs.
class GIManager final : public IEnlighten
{
public:
    struct LightEntry
    {
        Hash128 key;
        int32_t instanceID;
    };
    struct SystemEntry
    {
        Hash128 key; // data hash
        Hash128 guid;
    };

    GIManager();
    ~GIManager() override;

    void SceneLoaded(int32_t scene) override;
    void UpdateSceneData(const char* dataFolder) override;
    void UpdateAllAlbedo();
    bool UpdateRendererAlbedo(int32_t rendererInstanceID);
    bool UpdateRendererEmissiveColor(int32_t rendererInstanceID, const float colour[4]) override;
    const std::vector<Hash128>& GetPendingAlbedo() const { return m_PendingAlbedo; }

    void Update();
    void RecreateUpdateManager();
    void PushUpdateProperties(bool force);
    void UpdateLights();
    void UpdateEnvironment();
    void PublishOutputTextures();
    void RemoveAll(bool unload);
    void Clear();
    // Every added system's outputs are uploaded and final for the current solution.
    bool AreAllOutputsReady() const;

    // The kit's view of the manager for tests and the debug view.
    gikit::UpdateManager* GetUpdateManager() const { return m_UpdateManager; }
    const Hash128Set<LightEntry>& GetLights() const { return m_Lights; }
    const Hash128Set<SystemEntry>& GetAddedSystems() const { return m_AddedSystems; }
    const Hash128Set<SystemEntry>& GetAddedProbeSets() const { return m_AddedProbeSets; }
    const std::vector<Hash128>& GetPendingMetaPass() const { return m_PendingMetaPass; }
    int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    const gikit::UpdateProperties& GetUpdateProperties() const { return m_UpdateProperties; }
    uint64_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetOutputUpdateCount() const { return m_OutputUpdateCount; }
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }
    GIDataCache& GetDataCache() { return m_DataCache; }
    const std::vector<float>& GetProbeOutput() const { return m_ProbeOutput; }
    Texture2D* GetOutputTexture(const Hash128& dataHash, int index) const;
    Hash128 GetDebugTextureHash(const Hash128& systemGuid, int type) const;
    // A new texture of one system's albedo (1), emission (2), irradiance (3 or 0) or
    // directionality (4); null for other types, missing data or a system outside the mapping.
    Texture2D* GetDebugTexture(const Hash128& systemGuid, int type);
    void SetSynchronous(bool s) { m_Synchronous = s; }
    void SetProcessorCountForTests(int count) { m_ProcessorCount = count; }
    // The data folder of a scene: "<scene folder>/GI/<scene name>".
    static core::string SceneDataFolder(const core::string& scenePath);

private:
    void ApplySystems(const Hash128Set<Hash128>& wanted, bool unload);
    void ApplyProbeSets(const Hash128Set<Hash128>& wanted, bool unload, const ProbeSetIndexMap& indices);
    void ReaddAll(const ProbeSetIndexMap& indices);
    void* AttachSystemOutput(const Hash128& guid, int kind, gikit::OutputTarget& target);
    void DetachSystemOutputs(const Hash128& guid);
    bool RefreshSystemAlbedo(const Hash128& guid, bool renderEmission);
    bool SubmitSystemAlbedo(const Hash128& guid);
    static void AddSorted(std::vector<Hash128>& list, const Hash128& guid);
    void MarkAllUpdating();

    bool m_Synchronous = false;
    std::vector<Hash128> m_PendingMetaPass;
    std::vector<Hash128> m_PendingAlbedo;
    int32_t m_AlbedoUpdateCount = 0;
    int32_t m_OutputUpdateCount = 0;
    GIDataCache m_DataCache;
    int32_t m_WorkerThreadCount = 1;
    gikit::UpdateManager* m_UpdateManager = nullptr;
    gikit::UpdateProperties m_UpdateProperties;
    std::map<Hash128, Hash128, decltype(&Hash128Less)> m_SystemDataHashByGuid{ &Hash128Less };
    std::map<Hash128, Hash128, decltype(&Hash128Less)> m_AtlasOfSystem{ &Hash128Less }; // system GUID -> atlas hash
    std::map<Hash128, std::unique_ptr<GIAtlasTextures>, decltype(&Hash128Less)> m_AtlasTextures{ &Hash128Less };
    Hash128Set<LightEntry> m_Lights;
    std::map<Hash128, int32_t, decltype(&Hash128Less)> m_ProbeSetVersions{ &Hash128Less };
    std::vector<float> m_ProbeOutput; // 27 floats per probe
    Hash128Set<SystemEntry> m_AddedSystems;
    Hash128Set<SystemEntry> m_AddedProbeSets;
    Hash128 m_EnvironmentHash;
    int32_t m_EnvironmentResolution = 8;
    std::vector<float> m_EnvironmentBuffer;
    Hash128 m_EnvironmentGuid;
    bool m_UploadOutputs = true;
    uint64_t m_FrameCount = 0;
    int32_t m_ProcessorCount;
    int32_t m_OutputFormat = 22;
    int32_t m_LightmapsMode = 0;
};
