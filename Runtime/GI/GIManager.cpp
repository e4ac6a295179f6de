/*
 * Keeps the realtime GI of the loaded scene running: it reads precomputed radiosity data, hands it
 * to the kit's update manager and publishes the resulting lightmap textures and light probe
 * values. UpdateSceneData does the matching, comparing the hashes the scene mapping wants with
 * what is loaded and what is added, then loading, adding, removing and freeing in an order that
 * keeps blocks alive while the kit can reach them. Update runs the recurring part, which renders
 * albedo and emission for queued systems, sends changed environment and lights, ticks the kit and
 * uploads finished textures. Data is keyed by a data hash in the cache but by a guid taken from
 * the core block in the update manager, and m_SystemDataHashByGuid leads from the second to the
 * first. Kit outputs go straight into texture memory and m_ProbeOutput, so neither may move while
 * something that writes to it is still added.
 */
#include "Runtime/GI/GIManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"

// A function-local static is built on first use, so the counter is ready even for callers that run
// during static initialisation.
std::atomic<uint64_t>& Hash128SetComparisons()
{
    static std::atomic<uint64_t> s_Count{ 0 };
    return s_Count;
}

// Turns a CPU percentage into a thread count, rounding down but never below one. With 8
// processors, 25 percent gives 2 threads; with 4 processors, 10 percent gives 0.4, which truncates
// to 0 and comes back as 1. Percentages outside 0 to 100 are clamped first.
int GetGIWorkerThreadCount(int processorCount, int usagePercent)
{
    const float f = std::clamp(float(usagePercent) / 100.0f, 0.0f, 1.0f);
    int n = int(float(processorCount) * f);
    n = std::min(n, processorCount);
    return n > 1 ? n : 1;
}

namespace
{
core::string HashText(const Hash128& h)
{
    return Hash128ToString(h);
}

// Takes the pointer by reference so that it can be nulled after the free, which makes a second
// call on the same field do nothing.
void FreeBlock(gikit::Block*& block)
{
    if (block != nullptr)
        gikit::GetKit().FreeBlock(block);
    block = nullptr;
}

// Without graphics settings the result is 0, which GetGIWorkerThreadCount turns into a single
// thread.
int ActiveGICPUUsage()
{
    const GraphicsSettings* g = GetGraphicsSettingsPtr();
    return g != nullptr ? g->GetActiveTierSettings().realtimeGICPUUsage : 0;
}

int LightmapsMode()
{
    const LightmapSettings* s = GetLightmapSettingsPtr();
    return s != nullptr ? s->GetLightmapsMode() : 0;
}

// The mapping belongs to the lightmap settings, so the pointer is fetched again for each use and
// not kept. Callers must handle null.
const GISceneMapping* ActiveMapping()
{
    const LightmapSettings* s = GetLightmapSettingsPtr();
    return s != nullptr ? &s->GetSceneMapping() : nullptr;
}

// Floats held per probe in m_ProbeOutput. Array size, range check and write offset all use it, so
// 100 probes take 2700 floats and the probe at index 10 starts at float 270.
constexpr int kProbeFloats = 27;
} // namespace

// ---- Data ----

void RadiosityData::Release()
{
    // Iterates over the addresses of the fields, so FreeBlock nulls the fields themselves and not
    // copies of them.
    for (gikit::Block** b : { &inputWorkspace, &visibilityData, &radSystemCore, &materialData, &rgbxTexture })
        FreeBlock(*b);
    texelMap.reset();
    albedoTextureData.clear();
    emissiveTextureData.clear();
}

// Sizes and zeroes the albedo and emissive images from the core block. It fails without changing
// anything if the core, material or input workspace block is absent or the size is unusable, and
// callers take empty buffers as the sign that it has yet to run.
bool RadiosityData::AllocateRuntimeBuffers()
{
    if (radSystemCore == nullptr || materialData == nullptr || inputWorkspace == nullptr)
        return false;
    int32_t w = 0, h = 0;
    gikit::GetKit().GetAlbedoSize(radSystemCore, w, h);
    // The product is taken in 64 bits so that large sizes can't wrap past the check. The limit of
    // 2^26 texels keeps each four-byte image at or below 256 MiB.
    if (w <= 0 || h <= 0 || int64_t(w) * h > (int64_t(1) << 26))
        return false;
    albedoWidth = w;
    albedoHeight = h;
    albedoTextureData.assign(size_t(w) * size_t(h) * 4, 0);
    emissiveTextureData.assign(size_t(w) * size_t(h) * 4, 0);
    return true;
}

void ProbeSetData::Release()
{
    FreeBlock(radProbeSetCore);
    positions.reset();
}

// Reads the blocks of one system and returns true only if all of them arrived. The hash enters
// m_NewSystems only when core, RGBX block and texel map are all present, and Commit later moves it
// to the loaded set. A system can therefore be registered although the result is false, for
// example when just its visibility read reported failure.
bool GIDataCache::LoadSystem(const core::string& folder, const Hash128& h)
{
    // Creates the cache entry on first use, so a read that yields no block leaves no empty entry
    // for FindSystem to report as loaded.
    auto record = [&]() -> RadiosityData& { return m_SystemData[h]; };
    bool all = true, ok = false;
    gikit::Block* b = ReadGIKitFile(kGIFileInputWorkspace, folder, h, false, ok);
    all = all && ok;
    if (b != nullptr)
        record().inputWorkspace = b;
    b = ReadGIKitFile(kGIFileVisibility, folder, h, false, ok);
    all = all && ok;
    if (b != nullptr)
        record().visibilityData = b;
    b = ReadGIKitFile(kGIFileRadSystemCore, folder, h, false, ok);
    if (b == nullptr)
        all = false;
    else
    {
        record().radSystemCore = b;
        bool rgbOk = false;
        gikit::Block* rgbx = ReadGIKitFile(kGIFileRGBX, folder, h, false, rgbOk);
        // Held locally until both reads have succeeded; on failure the unique_ptr frees the map by
        // itself.
        auto map = std::make_unique<GIImageBlock>();
        const bool ecmOk = ReadGITexelMap(*map, folder, h, false);
        if (rgbx != nullptr && ecmOk)
        {
            record().rgbxTexture = rgbx;
            record().texelMap = std::move(map);
            m_NewSystems.Insert(h);
        }
        else
        {
            // The RGBX block has not been given to a record yet, so UnloadSystem would miss it and
            // it must be freed here.
            FreeBlock(rgbx);
            UnloadSystem(h);
            all = false;
        }
    }
    b = ReadGIKitFile(kGIFileMaterialData, folder, h, false, ok);
    all = all && ok;
    if (b != nullptr)
        record().materialData = b;
    return all;
}

bool GIDataCache::LoadProbeSet(const core::string& folder, const Hash128& h)
{
    bool ok = false;
    gikit::Block* core = ReadGIKitFile(kGIFileRadProbeSetCore, folder, h, false, ok);
    if (core == nullptr)
        return false;
    // The core goes into the record before the positions are read, so UnloadProbeSet can free it
    // if that read fails.
    m_ProbeSetData[h].radProbeSetCore = core;
    auto positions = std::make_unique<ProbeSetPositions>();
    if (!ReadGIProbePositions(*positions, folder, h, false))
    {
        UnloadProbeSet(h);
        return false;
    }
    m_ProbeSetData[h].positions = std::move(positions);
    m_NewProbeSets.Insert(h);
    return true;
}

// Frees the blocks at once, so a system that was added to the update manager must be removed from
// it and the manager flushed first, as ApplySystems does. An unknown hash is harmless.
void GIDataCache::UnloadSystem(const Hash128& h)
{
    auto it = m_SystemData.find(h);
    if (it != m_SystemData.end())
    {
        it->second.Release();
        m_SystemData.erase(it);
    }
    m_LoadedSystems.Remove(h);
    m_NewSystems.Remove(h);
}

void GIDataCache::UnloadProbeSet(const Hash128& h)
{
    auto it = m_ProbeSetData.find(h);
    if (it != m_ProbeSetData.end())
    {
        it->second.Release();
        m_ProbeSetData.erase(it);
    }
    m_LoadedProbeSets.Remove(h);
    m_NewProbeSets.Remove(h);
}

// Moves newly read hashes into the loaded sets. UnloadUnwanted and ReaddAll look only at the
// loaded sets, so UpdateSceneData has to commit before calling them.
void GIDataCache::Commit()
{
    for (const Hash128& h : m_NewSystems.Entries())
        m_LoadedSystems.Insert(h);
    for (const Hash128& h : m_NewProbeSets.Entries())
        m_LoadedProbeSets.Insert(h);
    m_NewSystems.Clear();
    m_NewProbeSets.Clear();
}

// Only the surplus hashes are used; the missing ones in add are ignored, as loading needs a
// folder. The surplus is gathered in a vector first because UnloadSystem and UnloadProbeSet change
// the very sets being compared.
void GIDataCache::UnloadUnwanted(const Hash128Set<Hash128>& wantedSystems, const Hash128Set<Hash128>& wantedProbeSets)
{
    std::vector<Hash128> add, remove;
    m_LoadedSystems.Difference(wantedSystems, add, remove);
    for (const Hash128& h : remove)
        UnloadSystem(h);
    m_LoadedProbeSets.Difference(wantedProbeSets, add, remove);
    for (const Hash128& h : remove)
        UnloadProbeSet(h);
}

void GIDataCache::UnloadAll()
{
    for (auto& [h, d] : m_SystemData)
        d.Release();
    for (auto& [h, d] : m_ProbeSetData)
        d.Release();
    m_SystemData.clear();
    m_ProbeSetData.clear();
    m_LoadedSystems.Clear();
    m_NewSystems.Clear();
    m_LoadedProbeSets.Clear();
    m_NewProbeSets.Clear();
}

// The cache keeps ownership: the pointer is void once the system is unloaded, and null means there
// is no entry for the hash.
RadiosityData* GIDataCache::FindSystem(const Hash128& h)
{
    auto it = m_SystemData.find(h);
    return it != m_SystemData.end() ? &it->second : nullptr;
}

ProbeSetData* GIDataCache::FindProbeSet(const Hash128& h)
{
    auto it = m_ProbeSetData.find(h);
    return it != m_ProbeSetData.end() ? &it->second : nullptr;
}

// Destroys the textures unless a system still uses them, since the kit holds raw pointers into
// their pixels. A refusal returns false and leaves the textures as they were.
bool GIAtlasTextures::Release()
{
    if (useCount.load() >= 1)
    {
        LogError("Attempting to release atlas texture that is in use. Cannot release texture.", __LINE__);
        return false;
    }
    for (int32_t& id : textures)
    {
        // Looking the object up by id copes with a texture that has already been destroyed. The id
        // is cleared either way.
        if (Object* o = id != 0 ? Object::IDToPointer(id) : nullptr)
            Object::DestroySingle(o);
        id = 0;
    }
    return true;
}

// ---- Manager ----

GIManager::GIManager() : m_ProcessorCount(GetProcessorCount())
{
    // The update manager knows the environment by this one guid: UpdateEnvironment fills or clears
    // it, and each system and probe set is bound to it when added.
    m_EnvironmentGuid.u64[1] = 8;
}

// Prefers format 22 and falls back to 4. The choice also decides the kit's output mode and texel
// format, and Update rebuilds the update manager if it differs from the one the manager was built
// with.
void SelectGIOutputFormat()
{
    SetGIOutputFormat(GetGraphicsCaps().supportsTextureFormat[22] ? 22 : 4);
}

namespace
{
GIManager* s_Manager = nullptr;

// The manager lives from engine start-up to shutdown and is the lightmap
// settings' GI runtime; without a running kit it never makes an update manager.
// What reflection probes that refresh once wait for.
GIDataState QueryGIDataState()
{
    // A missing update manager counts as not running and not as incomplete, so nobody waits for
    // outputs that can't arrive.
    if (s_Manager == nullptr || s_Manager->GetUpdateManager() == nullptr || !GetGISettings().m_EnableRealtimeLightmaps)
        return kGINotRunning;
    return s_Manager->AreAllOutputsReady() ? kGIDataComplete : kGIDataIncomplete;
}

GIDebugView* s_DebugView = nullptr;

// Without a time manager the time is passed as 0.
void DrawDebugViewAfterCamera(Camera&)
{
    if (s_DebugView == nullptr || s_Manager == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    s_DebugView->OnCameraRendered(*s_Manager, time != nullptr ? time->GetRealtimeSinceStartup() : 0.0);
}

// The hooks reach s_Manager and s_DebugView, so start-up registers them only after both objects
// exist and shutdown clears them before either is deleted.
StaticInitializerRegistration s_GIRuntime(
    [](void*) {
        SelectGIOutputFormat();
        s_Manager = new GIManager();
        s_DebugView = new GIDebugView();
        SetEnlightenInterface(s_Manager);
        SetReflectionProbeGIQuery(&QueryGIDataState);
        SetCameraRenderedHook(&DrawDebugViewAfterCamera);
    },
    [](void*) {
        SetCameraRenderedHook(nullptr);
        SetReflectionProbeGIQuery(nullptr);
        SetEnlightenInterface(nullptr);
        // Its texture went with the object registry.
        delete s_DebugView;
        s_DebugView = nullptr;
        delete s_Manager;
        s_Manager = nullptr;
    });
} // namespace

GIManager* GetGIManager()
{
    return s_Manager;
}

GIDebugView* GetGIDebugView()
{
    return s_DebugView;
}

GIManager::~GIManager()
{
    // The probe source was given a pointer into m_ProbeOutput, which dies with this object, so
    // that pointer is withdrawn first.
    if (GILightProbeSource* probes = GetSceneLightProbes())
        SetRealtimeProbeData(*probes, nullptr, 0);
    // Clear still needs the update manager to remove systems and run it once more, so the manager
    // is deleted afterwards.
    Clear();
    delete m_UpdateManager;
    m_UpdateManager = nullptr;
}

// Puts the data in a GI folder beside the scene, under the scene's name without its extension:
// "Levels/Town.scene" gives "Levels/GI/Town".
core::string GIManager::SceneDataFolder(const core::string& scenePath)
{
    const core::string name = DeletePathNameExtension(GetLastPathNameComponent(scenePath));
    return AppendPathName(AppendPathName(DeleteLastPathNameComponent(scenePath), "GI"), name);
}

void GIManager::SceneLoaded(int32_t handle)
{
    VororScene* scene = GetSceneManager().GetSceneByHandle(handle);
    if (scene == nullptr)
        return;
    UpdateSceneData(SceneDataFolder(scene->GetPath()).c_str());
}

// Inserts without duplicates. The binary search needs the list to be in Hash128Less order already,
// so code that appends in any other way must sort it again, as ApplySystems does.
void GIManager::AddSorted(std::vector<Hash128>& list, const Hash128& guid)
{
    auto it = std::lower_bound(list.begin(), list.end(), guid, Hash128Less);
    if (it == list.end() || *it != guid)
        list.insert(it, guid);
}

// Queues every added system for a new albedo and emission render; the work itself happens in
// Update.
void GIManager::UpdateAllAlbedo()
{
    for (const SystemEntry& s : m_AddedSystems.Entries())
        AddSorted(m_PendingMetaPass, s.guid);
}

// Queues the renderer's whole system for a new render, as albedo is stored per system and not per
// renderer. Returns false for a renderer that belongs to no system.
bool GIManager::UpdateRendererAlbedo(int32_t rendererInstanceID)
{
    const GISceneMapping* mapping = ActiveMapping();
    const Hash128 h = mapping != nullptr ? mapping->GetInputSystemHashOfRenderer(rendererInstanceID) : Hash128();
    if (h == Hash128())
        return false;
    AddSorted(m_PendingMetaPass, h);
    return true;
}

bool UpdateDynamicEmissiveColor(const Hash128& instanceHash, RadiosityData* data, const float colour[4])
{
    if (data == nullptr)
        return false;
    // Buffers are made on demand, because the colour may be set before the system's first albedo
    // render.
    if (data->emissiveTextureData.empty() && !data->AllocateRuntimeBuffers())
        return false;
    // Buffers left from an earlier call skip the checks in AllocateRuntimeBuffers, so the blocks
    // used below are tested again here.
    if (data->materialData == nullptr || data->radSystemCore == nullptr || data->emissiveTextureData.empty())
        return false;
    // The kit is given linear values: the three colour channels are converted and the fourth
    // passes through unchanged.
    const float linear[4] = { GammaToLinearSpace(colour[0]), GammaToLinearSpace(colour[1]), GammaToLinearSpace(colour[2]), colour[3] };
    return gikit::GetKit().SetDynamicEmissiveColour(data->materialData, instanceHash, linear, data->emissiveTextureData.data(), data->albedoWidth,
        data->albedoHeight);
}

bool GIManager::UpdateRendererEmissiveColor(int32_t rendererInstanceID, const float colour[4])
{
    const GISceneMapping* mapping = ActiveMapping();
    const RendererGIInformation* renderer = mapping != nullptr ? mapping->FindRenderer(rendererInstanceID) : nullptr;
    if (renderer == nullptr)
        return false;
    const Hash128 guid = mapping->GetInputSystemHashOfRenderer(rendererInstanceID);
    auto hash = m_SystemDataHashByGuid.find(guid);
    // Step from the kit's guid back to the data hash, which is what the cache is keyed by.
    RadiosityData* data = m_DataCache.FindSystem(hash != m_SystemDataHashByGuid.end() ? hash->second : Hash128());
    if (!UpdateDynamicEmissiveColor(renderer->instanceHash, data, colour))
        return false;
    // Goes straight to the submit queue and not through the meta pass queue, because the emissive
    // image already holds the new colour and needs no render.
    AddSorted(m_PendingAlbedo, guid);
    return true;
}

// The counter of -1 is not taken for pending work: AreAllOutputsReady and the synchronous loop in
// Update look for values above 0.
void GIManager::MarkAllUpdating()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->SetAllUpdateCounters(-1);
}

// Brings cache and update manager in line with the active scene mapping. The order matters: load
// what is missing, add it, commit, and only then free what is no longer wanted. An empty or null
// folder loads nothing, but the rest still runs, so systems the mapping has dropped are removed.
void GIManager::UpdateSceneData(const char* dataFolder)
{
    const core::string folder = dataFolder != nullptr ? dataFolder : "";
    // Lets the update manager finish what it has queued before data it may be using changes.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    Hash128Set<Hash128> wantedSystems, wantedProbeSets;
    if (const GISceneMapping* mapping = ActiveMapping())
    {
        for (const Hash128& h : mapping->GetRadiositySystemHashes())
            wantedSystems.Insert(h);
        for (const Hash128& h : mapping->GetProbesetHashes())
            wantedProbeSets.Insert(h);
    }
    GILightProbeSource* probes = GetSceneLightProbes();
    if (!folder.empty() && IsAcceptableGIFolder(folder))
    {
        // Hashes already in the cache are not read again, so data shared between two scenes stays
        // in place.
        for (const Hash128& h : wantedSystems.Entries())
            if (m_DataCache.FindSystem(h) == nullptr && !m_DataCache.LoadSystem(folder, h))
                LogFormat(kLogModeError, __LINE__, "Failed loading GI system data for hash: 0x%s", HashText(h).c_str());
        for (const Hash128& h : wantedProbeSets.Entries())
            if (m_DataCache.FindProbeSet(h) == nullptr)
                m_DataCache.LoadProbeSet(folder, h);
    }
    else if (!folder.empty())
        LogFormat(kLogModeError, __LINE__, "GI data folder '%s' names a parent folder and is not read.", folder.c_str());
    const int32_t probeCount = probes != nullptr ? std::max(0, probes->probeCount) : 0;
    // The kit writes probes directly into m_ProbeOutput. A new size, or a different group of probe
    // sets and so perhaps different ranges, means that no set may stay added while the array is
    // refilled.
    if (size_t(probeCount) * kProbeFloats != m_ProbeOutput.size() || wantedProbeSets.ContentHash() != m_DataCache.LoadedProbeSets().ContentHash())
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
        // Probe sets keep the address they were given: they are re-added against the new array.
        RemoveAll(false);
        m_ProbeOutput.assign(size_t(probeCount) * kProbeFloats, 0.0f);
    }
    ProbeSetIndexMap indices;
    if (probes != nullptr)
        indices.Build(probes->probeSetIndices);
    // RecreateUpdateManager also adds whatever the cache already lists as loaded; the calls below
    // then deal only with the remaining differences.
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    ApplySystems(wantedSystems, true);
    ApplyProbeSets(wantedProbeSets, true, indices);
    m_DataCache.Commit();
    m_DataCache.UnloadUnwanted(wantedSystems, wantedProbeSets);
    // Adds the loaded data again where it is still missing. If the calls above left the added sets
    // equal to the loaded ones, this finds no difference and returns quickly.
    ReaddAll(indices);
    // Published after the array has its final size, since assign may have moved it. No probes
    // means a null pointer with length 0.
    if (probes != nullptr)
        SetRealtimeProbeData(*probes, m_ProbeOutput.empty() ? nullptr : m_ProbeOutput.data(), int32_t(m_ProbeOutput.size()));
    if (GetGISettings().m_EnableRealtimeLightmaps)
    {
        UpdateAllAlbedo();
        // Overwrites the stored hash with all ones, so the next UpdateEnvironment sees a change
        // and sends the environment again. The default hash would not do, since it already means
        // that no environment is set.
        m_EnvironmentHash.u64[0] = m_EnvironmentHash.u64[1] = ~uint64_t(0);
    }
    PublishOutputTextures();
}

// Makes the added systems match the wanted hashes, removals before additions. With unload false,
// removed systems keep their blocks in the cache and can be added again later. A system that can't
// be added is logged and left out of m_AddedSystems, so the next call tries it again.
void GIManager::ApplySystems(const Hash128Set<Hash128>& wanted, bool unload)
{
    std::vector<Hash128> add;
    std::vector<SystemEntry> remove;
    if (m_AddedSystems.Difference(wanted, add, remove) == 0)
        return;
    for (const SystemEntry& e : remove)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveSystem(e.guid);
        // Runs after the system has left the update manager, so its atlas is not given up while
        // the kit still writes to it.
        DetachSystemOutputs(e.guid);
        m_SystemDataHashByGuid.erase(e.guid);
        m_AddedSystems.Remove(e.key);
    }
    const GISceneMapping* mapping = ActiveMapping();
    for (const Hash128& h : add)
    {
        RadiosityData* data = m_DataCache.FindSystem(h);
        if (data == nullptr || data->radSystemCore == nullptr)
        {
            LogFormat(kLogModeError, __LINE__, "Error adding GI system data: %s. RadiosityData is missing.", HashText(h).c_str());
            continue;
        }
        // From here on the system goes by the guid inside its core block; h only names the data in
        // the cache.
        const Hash128 guid = gikit::GetKit().GetCoreGuid(data->radSystemCore);
        gikit::OutputTarget outputs[2];
        // Both kinds are attached for each system, even if one gets no texels. DetachSystemOutputs
        // relies on this when it gives back two uses at once.
        for (int kind = 0; kind < 2; ++kind)
        {
            gikit::GetKit().GetOutputSize(data->radSystemCore, outputs[kind].width, outputs[kind].height);
            AttachSystemOutput(guid, kind, outputs[kind]);
        }
        // Has to agree with the outputMode chosen in RecreateUpdateManager, hence the same test on
        // the format.
        const int32_t mode = GetGIOutputFormat() == 22 ? 5 : 6;
        if (m_UpdateManager == nullptr
            || !m_UpdateManager->AddSystem(guid, data->inputWorkspace, data->visibilityData, data->radSystemCore, outputs, mode))
        {
            // Undoes a partial add, then hands back the atlas uses taken by the attach calls
            // above.
            if (m_UpdateManager != nullptr)
                m_UpdateManager->RemoveSystem(guid);
            DetachSystemOutputs(guid);
            LogFormat(kLogModeError, __LINE__, "Error adding GI system %s: Failed to add system to manager.", HashText(guid).c_str());
            continue;
        }
        m_UpdateManager->SetEnvironmentGuid(guid, m_EnvironmentGuid);
        m_AddedSystems.Insert(SystemEntry{ h, guid });
        m_SystemDataHashByGuid[guid] = h;
        // Appended without keeping order, as the whole list is sorted and stripped of duplicates
        // once after the loop. AddSorted depends on that.
        m_PendingMetaPass.push_back(guid);
        (void)mapping;
    }
    std::sort(m_PendingMetaPass.begin(), m_PendingMetaPass.end(), Hash128Less);
    m_PendingMetaPass.erase(std::unique(m_PendingMetaPass.begin(), m_PendingMetaPass.end()), m_PendingMetaPass.end());
    MarkAllUpdating();
    // Blocks are freed last and only after a flush, because the update manager was given pointers
    // to them.
    if (unload)
        for (const SystemEntry& e : remove)
        {
            if (m_UpdateManager != nullptr)
                m_UpdateManager->Flush();
            m_DataCache.UnloadSystem(e.key);
        }
}

// The counterpart of ApplySystems for probe sets, with the same order of removal, addition and
// late unloading. The scene's index map supplies the first probe of each set.
void GIManager::ApplyProbeSets(const Hash128Set<Hash128>& wanted, bool unload, const ProbeSetIndexMap& indices)
{
    std::vector<Hash128> add;
    std::vector<SystemEntry> remove;
    if (m_AddedProbeSets.Difference(wanted, add, remove) == 0)
        return;
    for (const SystemEntry& e : remove)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveProbeSet(e.guid);
        m_SystemDataHashByGuid.erase(e.guid);
        m_ProbeSetVersions.erase(e.guid);
        m_AddedProbeSets.Remove(e.key);
    }
    for (const Hash128& h : add)
    {
        ProbeSetData* data = m_DataCache.FindProbeSet(h);
        if (data == nullptr || data->radProbeSetCore == nullptr)
        {
            LogFormat(kLogModeError, __LINE__, "Error adding GI probeset %s: Data not available.", HashText(h).c_str());
            continue;
        }
        const int32_t first = indices.Find(h);
        // The scene assigns no probe range to this set, so there is nowhere to write its results.
        // It is skipped without a message.
        if (first < 0)
            continue;
        const int32_t n = gikit::GetKit().GetProbeCount(data->radProbeSetCore);
        // A probe range past the end of the scene's probes is refused.
        if (n < 0 || (uint64_t(first) + uint64_t(n)) * kProbeFloats > m_ProbeOutput.size())
        {
            LogFormat(kLogModeError, __LINE__, "Error adding GI probe set: probes of %s lie past the scene's probes.", HashText(h).c_str());
            continue;
        }
        const Hash128 guid = gikit::GetKit().GetCoreGuid(data->radProbeSetCore);
        const float* positions = data->positions != nullptr && !data->positions->values.empty() ? data->positions->values.data() : nullptr;
        // The kit keeps the address passed here and writes later results to it, so m_ProbeOutput
        // must not be resized while any set is added.
        if (m_UpdateManager == nullptr
            || !m_UpdateManager->AddProbeSet(guid, data->radProbeSetCore, positions, 9, m_ProbeOutput.data() + size_t(first) * kProbeFloats,
                size_t(n) * kProbeFloats * sizeof(float)))
        {
            LogFormat(kLogModeError, __LINE__, "Error adding GI probe set: Failed to add probe set %s to update manager.", HashText(h).c_str());
            continue;
        }
        m_UpdateManager->SetEnvironmentGuid(guid, m_EnvironmentGuid);
        // Starting version against which Update compares the kit's output version to notice new
        // probe values.
        m_ProbeSetVersions.emplace(guid, 0);
        m_SystemDataHashByGuid[guid] = h;
        m_AddedProbeSets.Insert(SystemEntry{ h, guid });
    }
    MarkAllUpdating();
    if (unload)
        for (const SystemEntry& e : remove)
        {
            if (m_UpdateManager != nullptr)
                m_UpdateManager->Flush();
            m_DataCache.UnloadProbeSet(e.key);
        }
}

// Asks for empty sets, so everything added counts as surplus. With unload false the cached data
// survives for ReaddAll.
void GIManager::RemoveAll(bool unload)
{
    ApplySystems(Hash128Set<Hash128>(), unload);
    ApplyProbeSets(Hash128Set<Hash128>(), unload, ProbeSetIndexMap());
}

void GIManager::ReaddAll(const ProbeSetIndexMap& indices)
{
    // RecreateUpdateManager calls back into this method only if it obtained a manager, so a failed
    // creation can't make the two recurse without end.
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    ApplySystems(m_DataCache.LoadedSystems(), true);
    ApplyProbeSets(m_DataCache.LoadedProbeSets(), true, indices);
}

// Replaces the update manager, since thread count, output mode and directional option are fixed
// when it is created. Cached blocks are kept and added to the new one.
void GIManager::RecreateUpdateManager()
{
    // Must come while the old manager still exists, so that systems and probe sets leave it and
    // their atlas uses are returned.
    RemoveAll(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Flush();
        delete m_UpdateManager;
        m_UpdateManager = nullptr;
    }
    // The new manager knows no lights and no environment. Forgetting what was sent makes the next
    // Update see all of it as new.
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();
    gikit::UpdateProperties p;
    p.outputMode = GetGIOutputFormat() == 22 ? 5 : 6;
    static const int kDirectional[4] = { 0, 1, 2, 16 };
    const int mode = LightmapsMode();
    // Modes 0 to 2 map to themselves and mode 3 maps to 16; a mode outside the table gives 0.
    p.directionalOption = mode >= 0 && mode < 4 ? kDirectional[mode] : 0;
    // The format, mode and thread count used here are remembered, because Update compares them
    // with the current values to decide on another rebuild.
    m_OutputFormat = GetGIOutputFormat();
    m_LightmapsMode = mode;
    m_WorkerThreadCount = GetGIWorkerThreadCount(m_ProcessorCount, ActiveGICPUUsage());
    p.threadCount = m_WorkerThreadCount;
    m_UpdateProperties = p;
    m_UpdateManager = gikit::GetKit().CreateUpdateManager(p);
    // Forced because m_UpdateProperties has just been replaced, and the scales from the settings
    // are not in it yet.
    PushUpdateProperties(true);
    ProbeSetIndexMap indices;
    if (GILightProbeSource* probes = GetSceneLightProbes())
        indices.Build(probes->probeSetIndices);
    if (m_UpdateManager != nullptr)
        ReaddAll(indices);
}

// Copies the scales from the lightmap settings to the kit, using 1 for each when there are no
// settings. Unless forced, it returns early when nothing differs, so it can be called every frame.
void GIManager::PushUpdateProperties(bool force)
{
    const LightmapSettings* s = GetLightmapSettingsPtr();
    const float bounce = s != nullptr ? const_cast<LightmapSettings*>(s)->GetGISettings().m_BounceScale : 1.0f;
    const float indirect = s != nullptr ? const_cast<LightmapSettings*>(s)->GetGISettings().m_IndirectOutputScale : 1.0f;
    const float coherence = s != nullptr ? const_cast<LightmapSettings*>(s)->GetGISettings().m_TemporalCoherenceThreshold : 1.0f;
    gikit::UpdateProperties& p = m_UpdateProperties;
    // Exact float comparison works here because the stored values are plain copies of the
    // settings.
    if (!force && p.maxQueuedUpdates == 2 && (p.flags & 0x80) == 0 && p.indirectOutputScale == indirect && p.bounceScale == bounce
        && p.temporalCoherenceThreshold == coherence)
        return;
    p.indirectOutputScale = indirect;
    p.bounceScale = bounce;
    p.temporalCoherenceThreshold = coherence;
    p.fourth = 0.2f;
    p.flags = uint16_t(p.flags & ~0x80u);
    p.maxQueuedUpdates = 2;
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->SetProperties(p);
        // New scales affect the results of every system, so all of them are set to update again.
        m_UpdateManager->SetAllUpdateCounters(-1);
    }
}

// Sends only differences. Each light is identified by a hash of its properties, so an edited light
// appears as one removal under the old hash and one addition under the new.
void GIManager::UpdateLights()
{
    std::vector<Light*> lights;
    CollectGILights(lights, GetGISettings().m_EnableRealtimeLightmaps ? 0x10000 : 0);
    Hash128Set<LightEntry> now;
    for (Light* light : lights)
    {
        Hash128 h = HashGILight(*light);
        const int32_t bakeFlags = light->GetLightData().m_BakingOutput.lightmappingMask;
        // The light's hash is passed in as the seed and overwritten with the result, so a change
        // of the lightmapping mask alone also yields a new hash.
        SpookyHash::Hash128(&bakeFlags, 4, &h.u64[0], &h.u64[1]);
        now.Insert(LightEntry{ h, light->GetInstanceID() });
    }
    std::vector<LightEntry> add, remove;
    if (m_Lights.Difference(now, add, remove) == 0)
        return;
    for (const LightEntry& e : remove)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveLight(e.key);
        m_Lights.Remove(e.key);
    }
    for (const LightEntry& e : add)
    {
        // Recorded before the checks below, so a light that is not sent to the kit is not looked
        // at again until its hash changes.
        m_Lights.Insert(e);
        const Light* light = dynamic_object_cast<Light>(Object::IDToPointer(e.instanceID));
        if (light == nullptr || m_UpdateManager == nullptr)
            continue;
        const SharedLightData& d = light->GetLightData();
        // Area lights, types outside the known range and lights without bounce intensity are not
        // sent.
        if (d.m_Type == kLightArea || d.m_Type < 0 || d.m_Type > kLightPoint || d.m_BounceIntensity == 0)
            continue;
        gikit::LightCommand c{};
        c.guid = e.key;
        const ColorRGBAf color = GetGILightColor(*light);
        c.color[0] = color.r, c.color[1] = color.g, c.color[2] = color.b, c.color[3] = color.a;
        const Vector3f p = d.GetWorldPosition(), dir = d.GetDirection();
        c.position[0] = p.x, c.position[1] = p.y, c.position[2] = p.z, c.position[3] = 1;
        c.direction[0] = dir.x, c.direction[1] = dir.y, c.direction[2] = dir.z;
        c.range = d.m_Range;
        if (d.m_Type == kLightSpot)
        {
            c.kind = gikit::kSpotLight;
            // Degrees to radians: a spot angle of 90 gives 90 / 360 * 2 * pi, about 1.571.
            c.cone = d.m_SpotAngle / 360.0f * 2.0f * 3.14159265358979f;
            c.innerCone = GetGISpotInnerAngle(d.m_SpotAngle);
            c.falloffTable = GetGILightFalloffTable();
        }
        else if (d.m_Type == kLightPoint)
        {
            c.kind = gikit::kPointLight;
            c.falloffTable = GetGILightFalloffTable();
        }
        else
        {
            c.kind = gikit::kDirectionalLight;
            // Replaces the range copied above, which has no meaning for a directional light.
            c.range = -1;
        }
        m_UpdateManager->UpdateLight(c);
    }
}

void GIManager::UpdateEnvironment()
{
    // The default hash stands for having no realtime environment, and the test below clears the
    // kit's copy when it appears.
    const Hash128 h = GetGISettings().IsRealtimeEnvironment() ? HashGIEnvironment() : Hash128();
    if (h == m_EnvironmentHash || m_UpdateManager == nullptr)
        return;
    if (h == Hash128())
        m_UpdateManager->ClearEnvironment(m_EnvironmentGuid);
    else
    {
        // For a resolution of 16 this is 16 * 16 * 6 * 4 = 6144 floats. The buffer is kept and
        // refilled as long as the size stays the same.
        const size_t floats = size_t(m_EnvironmentResolution) * size_t(m_EnvironmentResolution) * 6 * 4;
        if (m_EnvironmentBuffer.size() != floats)
            m_EnvironmentBuffer.assign(floats, 0.0f);
        // If the environment can't be built, the kit's copy is cleared so that old lighting does
        // not linger.
        if (BuildGIEnvironment(m_EnvironmentResolution, m_EnvironmentBuffer.data()))
            m_UpdateManager->UpdateEnvironment(m_EnvironmentGuid, m_EnvironmentResolution, m_EnvironmentBuffer.data());
        else
            m_UpdateManager->ClearEnvironment(m_EnvironmentGuid);
    }
    m_UpdateManager->MarkProbeSetsAndCubeMapsForSolving();
    // Stored even after a failed build, so the attempt is not repeated each frame but only when
    // the hash changes.
    m_EnvironmentHash = h;
}

// Advances realtime GI by one step: rebuild the manager if its settings changed, refresh queued
// albedo, send changes, run the kit, then collect the outputs. It does nothing while realtime
// lightmaps are off, and the queues then keep their contents.
void GIManager::Update()
{
    if (!GetGISettings().m_EnableRealtimeLightmaps || m_UpdateManager == nullptr)
        return;
    if (GetGIWorkerThreadCount(m_ProcessorCount, ActiveGICPUUsage()) != m_WorkerThreadCount || GetGIOutputFormat() != m_OutputFormat
        || LightmapsMode() != m_LightmapsMode)
        RecreateUpdateManager();
    // The manager is tested again because the rebuild above may have failed. With a full queue
    // this frame is skipped before the pending lists are touched, so their work waits for a later
    // call; synchronous mode goes on regardless.
    if (m_UpdateManager == nullptr || (m_UpdateManager->IsQueueFull() && !m_Synchronous))
        return;
    // Rendering comes first and feeds m_PendingAlbedo, so a system refreshed here is also
    // submitted in the same call.
    for (const Hash128& guid : m_PendingMetaPass)
        if (RefreshSystemAlbedo(guid, GetGISettings().m_EnableRealtimeLightmaps))
            AddSorted(m_PendingAlbedo, guid);
    m_PendingMetaPass.clear();
    UpdateEnvironment();
    UpdateLights();
    PushUpdateProperties(false);
    if (!m_PendingAlbedo.empty())
    {
        for (const Hash128& guid : m_PendingAlbedo)
            if (!SubmitSystemAlbedo(guid))
                LogError("Failed to issue albedo update.", __LINE__);
        // Part of the hash for albedo and emissive debug textures, so raising it makes the debug
        // view rebuild them.
        ++m_AlbedoUpdateCount;
        m_PendingAlbedo.clear();
    }
    if (!m_Synchronous)
    {
        m_UpdateManager->Update();
        ++m_FrameCount;
    }
    else
    {
        // Synchronous mode requests one update per system, then runs the kit until no counter is
        // above 0. The call blocks until then, so the outputs are finished when it returns.
        for (const SystemEntry& s : m_AddedSystems.Entries())
            m_UpdateManager->SetSystemUpdateCounter(s.guid, 1);
        for (;;)
        {
            m_UpdateManager->Update();
            ++m_FrameCount;
            bool busy = false;
            for (const SystemEntry& s : m_AddedSystems.Entries())
                busy = busy || m_UpdateManager->GetSystemUpdateCounter(s.guid) > 0;
            if (!busy)
                break;
        }
    }
    bool texturesChanged = false, probesChanged = false;
    if (m_UploadOutputs)
    {
        for (auto& [hash, atlas] : m_AtlasTextures)
            for (int i = 0; i < 3; ++i)
                if (atlas->uploadPending[i].exchange(false, std::memory_order_acq_rel))
                {
                    texturesChanged = true;
                    if (Texture2D* t = dynamic_object_cast<Texture2D>(Object::IDToPointer(atlas->textures[i])))
                        t->Apply(false, false);
                }
        for (auto& [guid, version] : m_ProbeSetVersions)
        {
            // Any difference counts as a change. The new version is stored right away, so one
            // result raises the callback only once.
            const int32_t v = m_UpdateManager->GetProbeSetOutputVersion(guid);
            probesChanged = probesChanged || v != version;
            version = v;
        }
        if (texturesChanged)
            ++m_OutputUpdateCount;
    }
    // Unused atlases are freed here and not on detach, so one that is released and taken again
    // while systems are being re-added keeps its textures.
    for (auto it = m_AtlasTextures.begin(); it != m_AtlasTextures.end();)
    {
        if (it->second->useCount.load() == 0)
        {
            it->second->Release();
            it = m_AtlasTextures.erase(it);
        }
        else
            ++it;
    }
    // Called once at the end, however many probe sets changed, when the kit has run and the loops
    // over this object's maps are done.
    if (probesChanged)
        GetLightProbesChangedCallbacks().Invoke();
}

// Points one kit output at the system's rectangle inside the shared atlas texture, creating the
// textures when needed. Kind 1 uses slot 1 and other kinds use slot 0. Null means the system runs
// without this output.
void* GIManager::AttachSystemOutput(const Hash128& guid, int kind, gikit::OutputTarget& target)
{
    // Cleared first, so that each early return below leaves a target with no memory to write to.
    target.texels = nullptr;
    target.kind = kind;
    const int slot = kind == 1 ? 1 : 0;
    const GISceneMapping* mapping = ActiveMapping();
    const SystemGIInformation* system = mapping != nullptr ? mapping->FindSystemRecord(guid) : nullptr;
    const SystemAtlasInformation* atlas = mapping != nullptr ? mapping->FindSystemAtlas(guid) : nullptr;
    if (system == nullptr || atlas == nullptr || atlas->atlasSize <= 0 || atlas->atlasSize > 8192)
        return nullptr;
    const int S = atlas->atlasSize;
    // Indexing creates an empty entry for a new atlas. Only later attaches raise the count; the
    // first one is covered by the record's initial count.
    std::unique_ptr<GIAtlasTextures>& record = m_AtlasTextures[atlas->atlasHash];
    if (record == nullptr)
        record = std::make_unique<GIAtlasTextures>();
    else
        record->useCount.fetch_add(1);
    // Noted before the steps that can still fail, so DetachSystemOutputs finds the atlas and
    // returns the uses even if no texels were handed out.
    m_AtlasOfSystem[guid] = atlas->atlasHash;
    Texture2D* texture = dynamic_object_cast<Texture2D>(Object::IDToPointer(record->textures[slot]));
    // Covers both a slot that was never filled and a texture destroyed in the meantime. The new
    // texture is marked for upload and as incomplete, so AreAllOutputsReady waits for it.
    if (texture == nullptr)
    {
        texture = BuildSystemTexture(S, S, slot == 0 ? kGITextureIrradiance : kGITextureDirectionality);
        record->textures[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
        record->uploadPending[slot] = true;
        record->complete[slot] = false;
    }
    if (kind == 1 && Object::IDToPointer(record->textures[2]) == nullptr)
    {
        Texture2D* third = BuildSystemTexture(S, S, kGITextureDirectionality);
        record->textures[2] = third != nullptr ? third->GetInstanceID() : 0;
        record->uploadPending[2] = true;
        // No output target points at the third texture, so it counts as complete from the start
        // and only its upload is awaited.
        record->complete[2] = true;
    }
    if (texture == nullptr)
        return nullptr;
    // The kit will write through a raw pointer, so the texture must own its pixels and not share
    // them with another.
    texture->UnshareTextureData();
    SharedTextureData* data = texture->GetImageData();
    if (data == nullptr)
        return nullptr;
    // Derived from the real image size, so the address works for either output format: 1048576
    // bytes at an atlas size of 512 make 4 bytes per texel.
    const int64_t bytesPerTexel = data->GetImageSize() / (int64_t(S) * S);
    const int64_t rowBytes = int64_t(S) * bytesPerTexel;
    const int64_t x = system->atlasOffsetX, y = system->atlasOffsetY;
    // A system placed outside its atlas gets no output rather than a pointer past the pixels.
    if (x < 0 || y < 0 || x + target.width > S || y + target.height > S)
        return nullptr;
    target.rowPitch = int32_t(rowBytes);
    target.kitFormat = slot == 0 ? (GetGIOutputFormat() == 22 ? 11 : 3) : 3;
    // With an atlas size of 512, 4 bytes per texel and an offset of (16, 2), the first texel lies
    // at 2 * 2048 + 16 * 4 = 4160 bytes.
    target.texels = data->GetData() + y * rowBytes + x * bytesPerTexel;
    return target.texels;
}

void GIManager::DetachSystemOutputs(const Hash128& guid)
{
    auto it = m_AtlasOfSystem.find(guid);
    if (it == m_AtlasOfSystem.end())
        return;
    auto atlas = m_AtlasTextures.find(it->second);
    // Two uses at once, one for each output kind that ApplySystems attaches. The textures stay
    // until Update finds the count at 0.
    if (atlas != m_AtlasTextures.end())
        atlas->second->useCount.fetch_sub(2);
    m_AtlasOfSystem.erase(it);
}

// Takes a data hash while atlases are recorded by guid, so the added systems are searched for the
// match. Null covers a bad index, a system that is not added and one without an atlas.
Texture2D* GIManager::GetOutputTexture(const Hash128& dataHash, int index) const
{
    if (index < 0 || index > 2)
        return nullptr;
    for (const SystemEntry& s : m_AddedSystems.Entries())
        if (s.key == dataHash)
        {
            auto atlas = m_AtlasOfSystem.find(s.guid);
            if (atlas == m_AtlasOfSystem.end())
                return nullptr;
            auto record = m_AtlasTextures.find(atlas->second);
            return record != m_AtlasTextures.end() ? dynamic_object_cast<Texture2D>(Object::IDToPointer(record->second->textures[index])) : nullptr;
        }
    return nullptr;
}

// Builds one triple per atlas in the order of the mapping, so the position in the list is the
// atlas index. An atlas without textures gets black ones and is never left out, as that would
// shift the entries after it.
void GIManager::PublishOutputTextures()
{
    std::vector<LightmapTextureTriple> triples;
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const GISceneMapping& mapping = settings->GetSceneMapping();
    for (const SystemAtlasInformation& atlas : mapping.m_SystemAtlases)
    {
        LightmapTextureTriple t{ GetTextureIdOrBlack(nullptr), GetTextureIdOrBlack(nullptr), GetTextureIdOrBlack(nullptr) };
        if (atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < mapping.m_Systems.size())
        {
            // Systems in one atlas share its textures, so asking the first one is enough.
            const SystemGIInformation& s = mapping.m_Systems[size_t(atlas.firstSystemId)];
            Texture2D* textures[3] = { GetOutputTexture(s.radiositySystemHash, 0), GetOutputTexture(s.radiositySystemHash, 1),
                GetOutputTexture(s.radiositySystemHash, 2) };
            if (textures[0] == nullptr)
                LogFormat(kLogModeWarning, __LINE__, "GI output for inputsystem: %s (%s) is missing.", HashText(s.inputSystemHash).c_str(),
                    HashText(s.radiositySystemHash).c_str());
            t = LightmapTextureTriple{ GetTextureIdOrBlack(textures[0]), GetTextureIdOrBlack(textures[1]), GetTextureIdOrBlack(textures[2]) };
        }
        triples.push_back(t);
    }
    settings->SetRealtimeLightmapTextures(triples.data(), int(triples.size()));
}

// Renders albedo, and emission if asked, for the renderers of one system into its cached images.
// SubmitSystemAlbedo hands them to the kit later. Returns false when data or buffers are missing
// or a render fails.
bool GIManager::RefreshSystemAlbedo(const Hash128& guid, bool renderEmission)
{
    auto hash = m_SystemDataHashByGuid.find(guid);
    RadiosityData* data = m_DataCache.FindSystem(hash != m_SystemDataHashByGuid.end() ? hash->second : Hash128());
    if (data == nullptr)
        return false;
    if ((data->albedoTextureData.empty() || data->emissiveTextureData.empty()) && !data->AllocateRuntimeBuffers())
        return false;
    const GISceneMapping* mapping = ActiveMapping();
    const int system = mapping != nullptr ? mapping->FindSystem(guid) : -1;
    std::vector<GIMetaObject> objects;
    if (system >= 0)
    {
        const SystemGIInformation& s = mapping->m_Systems[size_t(system)];
        const int count = mapping->GetRendererCount(system);
        for (int i = 0; i < count; ++i)
        {
            const RendererGIInformation& r = mapping->m_Renderers[s.rendererIndex + uint32_t(i)];
            GIMetaObject o;
            o.instanceID = r.renderer;
            const Vector4f st = GISceneMapping::GetRealtimeLightmapST(nullptr, r);
            o.lightmapST[0] = st.x, o.lightmapST[1] = st.y, o.lightmapST[2] = st.z, o.lightmapST[3] = st.w;
            objects.push_back(o);
        }
    }
    const int w = data->albedoWidth, h = data->albedoHeight;
    std::vector<uint8_t> image(size_t(w) * size_t(h) * 4, 0);
    GIRenderRequest r;
    // Rendered at twice the size and reduced once: a 64 by 32 image is drawn at 128 by 64, and the
    // result fits the w * h * 4 bytes of the destination.
    r.width = 2 * w;
    r.height = 2 * h;
    r.objects = objects.data();
    r.objectCount = int(objects.size());
    r.destination = image.data();
    r.reductions = 1;
    r.dilations = 1;
    r.flags = kGIRenderAlbedo | kGIRealtimeEmissive;
    r.postProcess = true;
    // The chart map is used only if it has as many texels as the enlarged render; otherwise the
    // request goes without one. The local vector has to outlive both render calls, since the
    // request keeps just a pointer.
    const std::vector<uint32_t> charts = data->texelMap != nullptr && data->texelMap->data != nullptr
            && int64_t(data->texelMap->width) * data->texelMap->height == int64_t(r.width) * r.height
        ? std::vector<uint32_t>(data->texelMap->data, data->texelMap->data + size_t(r.width) * size_t(r.height))
        : std::vector<uint32_t>();
    r.chartIDs = charts.empty() ? nullptr : charts.data();
    if (!RenderGIAlbedo(r))
        return false;
    // Copied and not moved, because r.destination still points into this image and the emission
    // render below writes there. After a move, that render would overwrite the stored albedo.
    data->albedoTextureData = image;
    if (renderEmission)
    {
        if (!RenderGIEmission(r))
            return false;
        data->emissiveTextureData = image;
    }
    else
        std::fill(data->emissiveTextureData.begin(), data->emissiveTextureData.end(), 0);
    return true;
}

// Submits the images as they stand, without rendering. Fails if the system is not cached or its
// albedo image was never allocated.
bool GIManager::SubmitSystemAlbedo(const Hash128& guid)
{
    auto hash = m_SystemDataHashByGuid.find(guid);
    RadiosityData* data = m_DataCache.FindSystem(hash != m_SystemDataHashByGuid.end() ? hash->second : Hash128());
    if (data == nullptr || m_UpdateManager == nullptr || data->albedoTextureData.empty())
        return false;
    return m_UpdateManager->SubmitAlbedo(guid, data->albedoTextureData.data(), data->emissiveTextureData.data(), data->albedoWidth,
        data->albedoHeight);
}

// Tells the debug view when its texture is out of date. Each step seeds the next with the hash so
// far, and a counter is mixed in according to type: albedo updates for 1 and 2, output updates for
// 3, 4 and 7.
Hash128 GIManager::GetDebugTextureHash(const Hash128& systemGuid, int type) const
{
    Hash128 h;
    SpookyHash::Hash128(systemGuid.u64, 16, &h.u64[0], &h.u64[1]);
    SpookyHash::Hash128(&type, 4, &h.u64[0], &h.u64[1]);
    if (type == 1 || type == 2)
        SpookyHash::Hash128(&m_AlbedoUpdateCount, 4, &h.u64[0], &h.u64[1]);
    else if (type == 3 || type == 4 || type == 7)
        SpookyHash::Hash128(&m_OutputUpdateCount, 4, &h.u64[0], &h.u64[1]);
    return h;
}

void GIManager::Clear()
{
    // Systems and probe sets leave the manager before the cache frees everything, so it holds no
    // pointers to freed blocks.
    RemoveAll(true);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Update();
    m_DataCache.UnloadAll();
    m_PendingMetaPass.clear();
    m_PendingAlbedo.clear();
    for (auto& [hash, atlas] : m_AtlasTextures)
    {
        // Everything is going away, so the count is forced to 0; otherwise Release would refuse to
        // destroy the textures.
        atlas->useCount = 0;
        atlas->Release();
    }
    m_AtlasTextures.clear();
    m_AtlasOfSystem.clear();
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();
}

// Works out the size of a debug texture, optionally for a grid of terrain chunks. The width and
// height arguments are written only on success.
bool GetGIDebugTextureSize(int type, int32_t outputW, int32_t outputH, int32_t albedoW, int32_t albedoH, int32_t samplePoints, int chunksX,
    int chunksY, int& width, int& height)
{
    const bool output = type == 0 || type == 3 || type == 4;
    int32_t w = 0, h = 0;
    if (output)
        w = outputW, h = outputH;
    else if (type == 1 || type == 2)
        w = albedoW, h = albedoH;
    else if (type == 7)
    {
        if (samplePoints <= 0)
            return false;
        // Lays the points out in a near square with room for all: 10 points give a width of 3 and
        // a height of 10 / 3 + 1 = 4, so 12 cells.
        w = std::max(1, int(std::sqrt(double(samplePoints))));
        h = int(samplePoints / w + 1);
    }
    else
        return false;
    if (w <= 0 || h <= 0)
        return false;
    if (chunksX > 0 && chunksY > 0)
    {
        // Neighbouring output chunks share an edge row, which is counted once: 3 chunks of width
        // 33 give 3 * 32 + 1 = 97. Albedo chunks share nothing and give 99.
        if (output)
            w = chunksX * (w - 1) + 1, h = chunksY * (h - 1) + 1;
        else
            w = chunksX * w, h = chunksY * h;
    }
    width = w;
    height = h;
    return true;
}

// Copies the chosen image of a system into a new texture, which the caller must destroy. No sample
// point count is passed, so type 7 yields null.
Texture2D* GIManager::GetDebugTexture(const Hash128& guid, int type)
{
    const GISceneMapping* mapping = ActiveMapping();
    const SystemGIInformation* system = mapping != nullptr ? mapping->FindSystemRecord(guid) : nullptr;
    if (system == nullptr)
        return nullptr;
    RadiosityData* data = m_DataCache.FindSystem(system->radiositySystemHash);
    int32_t ow = 0, oh = 0;
    if (data != nullptr && data->radSystemCore != nullptr)
        gikit::GetKit().GetOutputSize(data->radSystemCore, ow, oh);
    int w = 0, h = 0;
    if (data == nullptr || !GetGIDebugTextureSize(type, ow, oh, data->albedoWidth, data->albedoHeight, 0, 0, 0, w, h))
        return nullptr;
    std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4, 0);
    if (type == 1 || type == 2)
    {
        const std::vector<uint8_t>& source = type == 1 ? data->albedoTextureData : data->emissiveTextureData;
        if (source.size() != texels.size())
            return nullptr;
        texels = source;
    }
    else
    {
        Texture2D* output = GetOutputTexture(system->radiositySystemHash, type == 4 ? 1 : 0);
        SharedTextureData* pixels = output != nullptr ? output->GetImageData() : nullptr;
        const int S = output != nullptr ? output->GetDataWidth() : 0;
        // The copy below assumes four bytes per texel and a rectangle that lies fully inside the
        // atlas, so any other case is turned away.
        if (pixels == nullptr || S <= 0 || system->atlasOffsetX < 0 || system->atlasOffsetY < 0 || system->atlasOffsetX + w > S
            || system->atlasOffsetY + h > output->GetDataHeight() || pixels->GetImageSize() != int64_t(S) * output->GetDataHeight() * 4)
            return nullptr;
        // Copied row by row, because a row of the atlas is wider than the system's rectangle.
        for (int y = 0; y < h; ++y)
            std::memcpy(&texels[size_t(y) * size_t(w) * 4], pixels->GetData() + (size_t(system->atlasOffsetY + y) * size_t(S) + size_t(system->atlasOffsetX)) * 4,
                size_t(w) * 4);
    }
    Texture2D* texture = BuildSystemTexture(w, h, type == 0 ? kGITextureIrradiance : type);
    if (texture == nullptr)
        return nullptr;
    SharedTextureData* target = texture->GetImageData();
    if (target != nullptr && size_t(target->GetImageSize()) == texels.size())
        std::memcpy(target->GetData(), texels.data(), texels.size());
    texture->Apply(false, false);
    return texture;
}

// Moves the selection by delta through a flat list of all renderers with their systems. An empty
// list leaves the selection unchanged.
void GIDebugView::Step(int delta)
{
    const GISceneMapping* mapping = ActiveMapping();
    if (mapping == nullptr)
        return;
    std::vector<std::pair<int32_t, Hash128>> entries;
    for (size_t s = 0; s < mapping->m_Systems.size(); ++s)
    {
        bool laterChunk = false;
        // A terrain is represented by its first chunk alone. With first system 5 and 2 by 2
        // chunks, systems 6, 7 and 8 are skipped and 5 stays.
        for (const TerrainChunksInformation& c : mapping->m_TerrainChunks)
            if (int(s) > c.firstSystemId && int64_t(s) < int64_t(c.firstSystemId) + int64_t(c.numChunksInX) * c.numChunksInY)
                laterChunk = true;
        if (laterChunk)
            continue;
        const SystemGIInformation& system = mapping->m_Systems[s];
        const int count = mapping->GetRendererCount(int(s));
        for (int r = 0; r < count; ++r)
            entries.emplace_back(mapping->m_Renderers[system.rendererIndex + uint32_t(r)].renderer, system.inputSystemHash);
    }
    const int n = int(entries.size());
    if (n == 0)
        return;
    // Wraps in both directions, as the remainder of a negative number is negative in C++: with 5
    // entries, index 0 and delta -1 give -1, then 4. Reducing delta first keeps the sum from
    // overflowing.
    systemIndex = ((systemIndex + delta % n) % n + n) % n;
    target = entries[size_t(systemIndex)].first;
    systemGuid = entries[size_t(systemIndex)].second;
}

// Rebuilds the texture only when the content hash changed or no texture exists. The view owns it,
// so the old one is destroyed before it is replaced.
bool GIDebugView::Refresh(GIManager& manager)
{
    const Hash128 h = manager.GetDebugTextureHash(systemGuid, type);
    if (h != contentHash || texture == nullptr)
    {
        if (texture != nullptr)
            Object::DestroySingle(texture);
        texture = manager.GetDebugTexture(systemGuid, type);
        contentHash = h;
    }
    return texture != nullptr;
}

void GIDebugView::OnCameraRendered(GIManager& manager, double now)
{
    if (!IsPlayMode())
        return;
    if (IsCycling() && now > nextStep)
    {
        // Counted from the current time and not from the planned one, so a long pause leads to one
        // step and not to a burst of them.
        nextStep = now + cyclePeriod;
        Step(1);
    }
    // Looked up by id on each call, so a renderer destroyed since the last step simply draws
    // nothing.
    Object* renderer = target != 0 ? Object::IDToPointer(target) : nullptr;
    if (renderer == nullptr || !Refresh(manager))
        return;
    const int previous = texture->GetSettings().m_FilterMode;
    texture->SetFilterMode(filterMode);
    // Over the renderer's realtime lightmap placement.
    ShowGITexture(texture, 1, renderer, type, 1.0f);
    // Filtering is changed only for this draw, and the texture's own mode is put back afterwards.
    texture->SetFilterMode(previous);
}

// True once no added system has a pending update and its atlas textures are complete and uploaded.
// Systems without an atlas can't hold it back, and with no systems at all the answer is true.
bool GIManager::AreAllOutputsReady() const
{
    for (const SystemEntry& s : m_AddedSystems.Entries())
    {
        if (m_UpdateManager != nullptr && m_UpdateManager->GetSystemUpdateCounter(s.guid) > 0)
            return false;
        auto atlas = m_AtlasOfSystem.find(s.guid);
        if (atlas == m_AtlasOfSystem.end())
            continue;
        auto record = m_AtlasTextures.find(atlas->second);
        if (record == m_AtlasTextures.end())
            continue;
        for (int i = 0; i < 3; ++i)
        {
            // In lightmaps mode 0 the texture in slot 1 is not waited for.
            if (i == 1 && m_LightmapsMode == 0)
                continue;
            if (record->second->textures[i] != 0
                && (record->second->uploadPending[i].load(std::memory_order_acquire) || !record->second->complete[i].load(std::memory_order_acquire)))
                return false;
        }
    }
    return true;
}
