/*
 * Initialises and updates render textures whose contents are drawn by materials, zone by zone.
 * Each texture holds its zones, its timer, an optional twin for double buffering and the sets of
 * textures it reads and is read by. One manager keeps raw pointers to the textures in lists by
 * initialisation and update mode. Its per-frame pass refreshes dependencies and storage, then
 * initialises, then runs the one-off updates and last the realtime ones. Textures must leave the
 * manager before they are destroyed.
 */
#include "Runtime/RenderTargets/Custom/CustomRenderTexture.h"

#include <algorithm>
#include <cstdio>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Textures/TextureCopy.h"

namespace
{
constexpr uint32_t kHiddenDontSave = 61;
constexpr int kCompareAlways = 8;
constexpr uint32_t kClearColor = 1;
constexpr int kZoneArraySize = CustomRenderTextureZoneArrays::kMaxZonesPerBatch;

// Set between Create and Destroy only; the graphics callback and the texture clean-up test it
// because either may run outside that span.
CustomRenderTextureManager* s_Manager = nullptr;

void OnGraphicsReadyCallback()
{
    if (s_Manager != nullptr)
        s_Manager->OnGraphicsReady();
}

// Textures hold their materials by instance ID, so the lookup is repeated at each use and callers
// handle null.
Material* MaterialOf(int32_t id)
{
    return InstanceIDToObject<Material>(id);
}

// The slices a pass draws: each masked face of a cube, every slice of a
// volume or array, one otherwise.
template<class F>
void ForEachInitSlice(const CustomRenderTexture& texture, F&& draw)
{
    if (texture.GetDimension() == kTexDimCube)
    {
        // Bit n of the mask selects face n: a mask of 5 (binary 101) draws faces 0 and 2.
        for (int face = 0; face < 6; ++face)
            if ((texture.cubeFaceMask >> face) & 1u)
                draw(face, 0);
    }
    else if (texture.GetDimension() == kTexDim2D)
        draw(-1, 0);
    else
        for (int slice = 0; slice < texture.GetVolumeDepth(); ++slice)
            draw(-1, slice);
}
} // namespace

// ---- CustomRenderTexture ----

CustomRenderTexture::CustomRenderTexture(MemLabel label, ObjectCreationMode mode) : RenderTexture(label, mode) {}

CustomRenderTexture::~CustomRenderTexture() = default;

// The manager's lists hold raw pointers, so the texture is taken out of them first. The twin
// belongs to this texture and goes next, before the base class releases its own part.
void CustomRenderTexture::CleanupBeforeDestroy()
{
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->Remove(*this);
    if (m_Twin != nullptr)
    {
        Object::DestroySingle(m_Twin);
        m_Twin = nullptr;
    }
    RenderTexture::CleanupBeforeDestroy();
}

// Only marks the zones as changed; the arrays are rebuilt in the next frame pass, so several calls
// before it cost one rebuild.
void CustomRenderTexture::SetUpdateZones(const std::vector<CustomRenderTextureUpdateZone>& zones)
{
    m_Zones = zones;
    m_ZonesChanged = true;
}

// Both the zone arrays and the slice range of a volume are computed from this description, which
// keeps the two in the same units and size.
CustomRenderTextureZoneSpace CustomRenderTexture::ZoneSpace() const
{
    CustomRenderTextureZoneSpace space;
    space.width = GetDataWidth();
    space.height = GetDataHeight();
    space.volumeDepth = GetVolumeDepth();
    space.pixelSpace = zoneSpace == kPixelSpace;
    space.wrap = wrapZones;
    space.texturePass = shaderPass;
    return space;
}

void CustomRenderTexture::RebuildZonesIfChanged()
{
    if (!m_ZonesChanged)
        return;
    BuildCustomRenderTextureZones(m_Zones, ZoneSpace(), m_Arrays);
    m_ZonesChanged = false;
}

// Keeps the second texture of a double-buffered texture in step with its settings: drops it when
// double buffering is off, keeps it while the layout matches, and otherwise makes a new one. The
// update material reads the twin as the texture's own contents.
void CustomRenderTexture::CheckTwin()
{
    if (!doubleBuffered)
    {
        if (m_Twin != nullptr)
        {
            Object::DestroySingle(m_Twin);
            m_Twin = nullptr;
        }
        return;
    }
    const RenderTextureDesc want = GetRenderTextureDesc();
    if (m_Twin != nullptr)
    {
        const RenderTextureDesc have = m_Twin->GetRenderTextureDesc();
        // antiAliasing is left out of the comparison on purpose. The twin is forced to 1 below, so
        // a texture with 4 samples would never match and its twin would be made again in every
        // pass.
        if (have.width == want.width && have.height == want.height && have.volumeDepth == want.volumeDepth &&
            have.colorFormat == want.colorFormat && have.dimension == want.dimension && have.flags == want.flags &&
            have.depthFormat == want.depthFormat)
            return;
        Object::DestroySingle(m_Twin);
        m_Twin = nullptr;
    }
    RenderTexture* twin = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, kCreateObjectDefault));
    RenderTextureDesc desc = want;
    desc.antiAliasing = 1;
    twin->SetRenderTextureDesc(desc);
    char name[512];
    // A texture named "Clouds" gets the twin "Clouds_2"; a name too long for the buffer is cut and
    // loses the suffix.
    std::snprintf(name, sizeof(name), "%s_2", GetName());
    twin->SetName(name);
    twin->SetHideFlags(kHiddenDontSave);
    twin->Create();
    m_Twin = twin;
}

// ---- CustomRenderTextureManager ----

CustomRenderTextureManager::CustomRenderTextureManager()
    : m_Centers(FastPropertyName::IdOfName("CustomRenderTextureCenters")),
      m_SizesAndRotations(FastPropertyName::IdOfName("CustomRenderTextureSizesAndRotations")),
      m_PrimitiveIDs(FastPropertyName::IdOfName("CustomRenderTexturePrimitiveIDs")),
      m_Parameters(FastPropertyName::IdOfName("CustomRenderTextureParameters")),
      m_Info(FastPropertyName::IdOfName("_CustomRenderTextureInfo")), m_Self2D(FastPropertyName::IdOfName("_SelfTexture2D")),
      m_Self3D(FastPropertyName::IdOfName("_SelfTexture3D")), m_SelfCube(FastPropertyName::IdOfName("_SelfTextureCube"))
{
}

// The saved ID shows whether the material still exists without dereferencing a pointer that may be
// stale, which is why both are kept.
CustomRenderTextureManager::~CustomRenderTextureManager()
{
    // At shutdown the object clean-up may have taken the material already.
    if (m_BlitMaterial != nullptr && Object::IDToPointer(m_BlitMaterialID) == m_BlitMaterial)
        Object::DestroySingle(m_BlitMaterial);
}

// A second call does nothing, so the callback is registered once for each manager.
void CustomRenderTextureManager::Create()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new CustomRenderTextureManager();
    GlobalCallbacks::Get()[kInitializedEngineGraphicsList].Register(&OnGraphicsReadyCallback);
}

void CustomRenderTextureManager::Destroy()
{
    if (s_Manager == nullptr)
        return;
    GlobalCallbacks::Get()[kInitializedEngineGraphicsList].Unregister(&OnGraphicsReadyCallback);
    delete s_Manager;
    s_Manager = nullptr;
}

CustomRenderTextureManager* CustomRenderTextureManager::Get()
{
    return s_Manager;
}

// Puts the texture in the full list, in one initialisation list and in one update list, by the
// modes it has now. Its dependencies wait for the next frame pass. A texture already known is left
// as it is, so it can't be drawn twice from a repeated call.
void CustomRenderTextureManager::Add(CustomRenderTexture& texture)
{
    if (std::find(m_All.begin(), m_All.end(), &texture) != m_All.end())
        return;
    m_All.push_back(&texture);
    (texture.initMode == CustomRenderTexture::kEveryFrame ? m_InitializeEveryFrame : m_InitializeOnce).push_back(&texture);
    if (texture.updateMode == CustomRenderTexture::kRealtime)
    {
        m_UpdateEveryFrame.push_back(&texture);
        // A new member invalidates the order of the realtime list, which is otherwise kept from
        // frame to frame.
        m_UpdateOrderDirty = true;
    }
    else
        m_UpdateOnce.push_back(&texture);
    m_DependenciesChanged.push_back(&texture);
}

// Every list of texture pointers is purged, the pending ones included, since one leftover entry
// would be dereferenced in the next frame pass.
void CustomRenderTextureManager::ForgetTexture(CustomRenderTexture& texture)
{
    for (auto* list : { &m_All, &m_InitializeOnce, &m_InitializeEveryFrame, &m_UpdateEveryFrame, &m_UpdateOnce, &m_DependenciesChanged })
        list->erase(std::remove(list->begin(), list->end(), &texture), list->end());
}

void CustomRenderTextureManager::Remove(CustomRenderTexture& texture)
{
    ForgetTexture(texture);
    const int32_t id = texture.GetInstanceID();
    // The texture has already left m_All, so this visits only the others and removes its ID from
    // both directions of the dependency sets.
    for (CustomRenderTexture* other : m_All)
    {
        other->m_Reads.erase(id);
        other->m_ReadBy.erase(id);
    }
}

// Runs from the graphics-ready event or from the first frame pass, whichever comes first. If the
// blit shader isn't found the material stays null, initialisation falls back to a clear, and the
// next call tries again.
void CustomRenderTextureManager::Prepare()
{
    m_Prepared = true;
    if (m_BlitMaterial == nullptr)
        if (Shader* shader = FindShaderByName("Hidden/BlitCopy"))
        {
            m_BlitMaterial = Material::CreateMaterial(shader, kHiddenDontSave);
            m_BlitMaterialID = m_BlitMaterial->GetInstanceID();
        }
    // Unlike the material, the depth state is requested on every call, so a graphics-ready event
    // replaces the earlier one.
    if (GfxDevice* device = GetGfxDevice())
        m_DepthState = device->CreateDepthState(GfxDepthState{ 0, uint8_t(kCompareAlways) });
}

// Queues the one-off work of all textures again once graphics are ready. Textures initialised
// every frame or updated in realtime need no entry, as their lists are never emptied by the frame
// pass.
void CustomRenderTextureManager::OnGraphicsReady()
{
    Prepare();
    // Sized for the vector arrays at four floats per zone; the primitive ID array takes only the
    // first quarter.
    std::vector<float> zeros(kZoneArraySize * 4, 0.0f);
    for (CustomRenderTexture* texture : m_All)
    {
        if (Material* material = MaterialOf(texture->updateMaterial))
        {
            material->SetVectorArray(m_Centers, zeros.data(), kZoneArraySize);
            material->SetVectorArray(m_SizesAndRotations, zeros.data(), kZoneArraySize);
            material->SetFloatArray(m_PrimitiveIDs, zeros.data(), kZoneArraySize);
        }
        // A texture may still be queued from Add, and a second entry would draw it twice in the
        // same pass.
        auto once = [](std::vector<CustomRenderTexture*>& list, CustomRenderTexture* t) {
            if (std::find(list.begin(), list.end(), t) == list.end())
                list.push_back(t);
        };
        if (texture->initMode != CustomRenderTexture::kEveryFrame)
            once(m_InitializeOnce, texture);
        if (texture->updateMode != CustomRenderTexture::kRealtime)
            once(m_UpdateOnce, texture);
    }
}

// Rebuilds what the texture reads and keeps both directions matched: if its material switches from
// texture A to B, A loses this ID from m_ReadBy and B gains it. It also records the material
// hashes that the frame pass compares.
void CustomRenderTextureManager::CollectDependencies(CustomRenderTexture& texture)
{
    const int32_t id = texture.GetInstanceID();
    // The old links must be undone before m_Reads is cleared, as that set is the only record of
    // which textures point back here.
    for (int32_t old : texture.m_Reads)
        if (CustomRenderTexture* read = InstanceIDToObject<CustomRenderTexture>(old))
            read->m_ReadBy.erase(id);
    texture.m_Reads.clear();

    auto addRead = [&](int32_t textureID) {
        // The typed lookup gives null for an ordinary texture, so only custom render textures
        // become dependencies.
        CustomRenderTexture* read = InstanceIDToObject<CustomRenderTexture>(textureID);
        if (read == nullptr)
            return;
        texture.m_Reads.insert(textureID);
        read->m_ReadBy.insert(id);
    };
    auto addMaterial = [&](int32_t materialID, uint32_t& hash) {
        Material* material = MaterialOf(materialID);
        // A missing material hashes to 0 here and in UpdateFrame, so its absence alone doesn't
        // count as a change.
        hash = material != nullptr ? material->ComputeHash() : 0;
        if (material == nullptr)
            return;
        for (const auto& entry : material->GetSavedProperties().texEnvs)
            addRead(entry.second.texture.instanceID);
    };
    addMaterial(texture.updateMaterial, texture.m_MaterialHash);
    addMaterial(texture.initMaterial, texture.m_InitMaterialHash);
    if (texture.initSource != CustomRenderTexture::kInitFromMaterial)
        addRead(texture.initTexture);
}

// Sorts by ID through the shared sorting function and maps the result back to pointers.
void CustomRenderTextureManager::SortByDependencies(std::vector<CustomRenderTexture*>& list)
{
    std::vector<CustomRenderTextureReads> reads;
    reads.reserve(list.size());
    for (CustomRenderTexture* texture : list)
        reads.push_back(CustomRenderTextureReads{ texture->GetInstanceID(), std::vector<int32_t>(texture->m_Reads.begin(), texture->m_Reads.end()) });
    const std::vector<int32_t> order = SortCustomRenderTexturesByDependencies(reads);
    std::vector<CustomRenderTexture*> sorted;
    sorted.reserve(list.size());
    for (int32_t id : order)
        for (CustomRenderTexture* texture : list)
            if (texture->GetInstanceID() == id)
            {
                sorted.push_back(texture);
                break;
            }
    // If the returned order doesn't cover the whole list, the old order stays, so no texture drops
    // out of its updates.
    if (sorted.size() == list.size())
        list.swap(sorted);
}

void CustomRenderTextureManager::Update(bool force)
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    UpdateFrame(time->GetFrameCount(), time->GetDeltaTime(), force);
}

// The order of the steps matters: drawing relies on the storage, zone arrays, twins and dependency
// sets that the earlier loops bring up to date.
void CustomRenderTextureManager::UpdateFrame(int32_t frame, float delta, bool force)
{
    if (!m_Frame.Begin(frame, force))
        return;
    if (!m_Prepared)
        Prepare();
    m_LastUpdated.clear();
    m_LastZoneDraws.clear();

    // Done before the hash comparison below, so a newly added texture already has its current
    // hashes recorded.
    for (CustomRenderTexture* texture : m_DependenciesChanged)
        CollectDependencies(*texture);
    m_DependenciesChanged.clear();

    for (CustomRenderTexture* texture : m_All)
    {
        // Copied every frame so that a changed period takes effect without further notice.
        texture->m_Timer.period = texture->updatePeriod;
        texture->m_Timer.Advance(delta);
        RenderTexture::CreateIfNeeded(texture);
        texture->RebuildZonesIfChanged();
        texture->CheckTwin();
        const Material* material = MaterialOf(texture->updateMaterial);
        const Material* init = MaterialOf(texture->initMaterial);
        const uint32_t hash = material != nullptr ? material->ComputeHash() : 0;
        const uint32_t initHash = init != nullptr ? init->ComputeHash() : 0;
        // A different hash means that a material was edited or exchanged. The textures it reads
        // may differ too, so they are collected again, and a texture that isn't realtime gets one
        // update to show the change.
        if (hash != texture->m_MaterialHash || initHash != texture->m_InitMaterialHash)
        {
            CollectDependencies(*texture);
            if (texture->updateMode != CustomRenderTexture::kRealtime &&
                std::find(m_UpdateOnce.begin(), m_UpdateOnce.end(), texture) == m_UpdateOnce.end())
                m_UpdateOnce.push_back(texture);
        }
    }

    // Initialisation precedes all updates, so an update in the same frame draws over the initial
    // contents rather than being wiped by them.
    for (CustomRenderTexture* texture : m_InitializeOnce)
        Initialize(*texture);
    for (CustomRenderTexture* texture : m_InitializeEveryFrame)
        Initialize(*texture);

    // The one-off list is refilled between passes and is sorted each time. It runs ahead of the
    // realtime list, so realtime textures can read its fresh results in the same frame.
    SortByDependencies(m_UpdateOnce);
    for (CustomRenderTexture* texture : m_UpdateOnce)
        UpdateTexture(*texture);
    if (m_UpdateOrderDirty)
        SortByDependencies(m_UpdateEveryFrame);
    for (CustomRenderTexture* texture : m_UpdateEveryFrame)
        UpdateTexture(*texture);
    m_UpdateOnce.clear();
    m_InitializeOnce.clear();
    m_UpdateOrderDirty = false;
}

void CustomRenderTextureManager::SetSliceParameters(Material& material, const CustomRenderTexture& texture, int slice)
{
    // The depth is at least 1 to keep the division below valid. Slice 2 of a volume 8 deep gives 2
    // / 8 = 0.25. For a cube update the slice passed in is the face number.
    const int depth = std::max(texture.GetVolumeDepth(), 1);
    const bool is3D = texture.GetDimension() == kTexDim3D;
    const float parameters[4] = { texture.zoneSpace == CustomRenderTexture::kPixelSpace ? 1.0f : 0.0f, float(slice) / float(depth),
        is3D ? 1.0f : 0.0f, 0.0f };
    const float info[4] = { float(texture.GetDataWidth()), float(texture.GetDataHeight()), float(depth), float(slice) };
    material.SetColor(m_Parameters, parameters);
    material.SetColor(m_Info, info);
}

// Draws by material, by tinted source texture, or as a plain clear. A texture set to initialise
// from a material that can't be found is left untouched.
void CustomRenderTextureManager::DrawInitialization(CustomRenderTexture& texture, RenderTexture* target, int slice)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (texture.initSource == CustomRenderTexture::kInitFromMaterial)
    {
        if (Material* material = MaterialOf(texture.initMaterial))
        {
            SetSliceParameters(*material, texture, slice);
            ImageBlit::Blit(nullptr, target, slice, *material, -1, 0);
        }
        return;
    }
    const float color[4] = { texture.initColor.r, texture.initColor.g, texture.initColor.b, texture.initColor.a };
    Texture* source = InstanceIDToObject<Texture>(texture.initTexture);
    if (source != nullptr && m_BlitMaterial != nullptr)
    {
        m_BlitMaterial->SetColor(FastPropertyName::IdOfName("_Color"), color);
        m_BlitMaterial->SetTexture(FastPropertyName::IdOfName("_MainTex"), source);
        ImageBlit::Blit(source, target, slice, *m_BlitMaterial, -1, 0);
        return;
    }
    // Reached when the source texture or the blit material is missing. The clear acts on the
    // active render target, so Initialize must have set it beforehand.
    device->Clear(kClearColor, color, 1.0f, 0);
}

void CustomRenderTextureManager::Initialize(CustomRenderTexture& texture)
{
    RenderTexture* previous = RenderTexture::GetActive(0);
    const bool is3D = texture.GetDimension() == kTexDim3D;
    ForEachInitSlice(texture, [&](int face, int slice) {
        const int depthSlice = is3D ? slice : 0;
        RenderTexture* first = texture.DrawTarget();
        RenderTexture::SetActive(first, 0, face, depthSlice, 0);
        DrawInitialization(texture, first, depthSlice);
        // With a separate draw target both textures receive the initial contents, so neither
        // starts out undefined when the first update uses the pair.
        if (first != &texture)
        {
            RenderTexture::SetActive(&texture, 0, face, depthSlice, 0);
            DrawInitialization(texture, &texture, depthSlice);
        }
    });
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

void CustomRenderTextureManager::UpdateTexture(CustomRenderTexture& texture)
{
    if (texture.updateMode == CustomRenderTexture::kRealtime)
    {
        // The timer decides whether a realtime texture is due. One-off updates bypass it and
        // restart the elapsed time instead.
        if (!texture.m_Timer.TakeUpdate())
            return;
    }
    else
        texture.m_Timer.sinceUpdate = 0.0f;
    // Recorded once the timer has let the update through, even if DrawZones then finds no material
    // to draw with.
    m_LastUpdated.push_back(texture.GetInstanceID());
    if (texture.doubleBuffered && texture.m_Twin != nullptr)
        CopyTexture(texture.m_Twin, &texture);

    RenderTexture* previous = RenderTexture::GetActive(0);
    const int dimension = texture.GetDimension();
    if (dimension == kTexDimCube)
    {
        for (int face = 0; face < 6; ++face)
            if ((texture.cubeFaceMask >> face) & 1u)
            {
                RenderTexture* target = texture.DrawTarget();
                RenderTexture::SetActive(target, 0, face, 0, 0);
                DrawZones(texture, target, face);
            }
    }
    else if (dimension == kTexDim3D)
    {
        int first = 0, last = 0;
        // The range is half open and limits the work to slices the zones reach: first 2 and last 5
        // draw slices 2, 3 and 4, and the others keep their contents.
        GetCustomRenderTextureSliceRange(texture.m_Zones, texture.ZoneSpace(), first, last);
        for (int slice = first; slice < last; ++slice)
        {
            RenderTexture* target = texture.DrawTarget();
            RenderTexture::SetActive(target, 0, -1, slice, 0);
            DrawZones(texture, target, slice);
        }
    }
    else
    {
        RenderTexture* target = texture.DrawTarget();
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        DrawZones(texture, target, 0);
    }
    // The target that was active before the update is bound again, so the caller's later drawing
    // isn't redirected.
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

// Draws the texture's zone batches into the target the caller has already made active, one draw
// call per batch.
void CustomRenderTextureManager::DrawZones(CustomRenderTexture& texture, RenderTexture* target, int slice)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = MaterialOf(texture.updateMaterial);
    if (device == nullptr || material == nullptr)
        return;
    (void)target;
    device->SetViewport(RectInt{ 0, 0, texture.GetDataWidth(), texture.GetDataHeight() });
    SetSliceParameters(*material, texture, slice);
    const int dimension = texture.GetDimension();
    // Without double buffering null is bound, which also clears a twin left on the same material
    // by another texture.
    Texture* self = texture.doubleBuffered ? static_cast<Texture*>(texture.m_Twin) : nullptr;
    const int32_t selfName = dimension == kTexDim3D ? m_Self3D : dimension == kTexDimCube ? m_SelfCube : m_Self2D;
    material->SetTexture(selfName, self);
    if (m_DepthState != nullptr)
        device->SetDepthState(m_DepthState);

    const CustomRenderTextureZoneArrays& arrays = texture.m_Arrays;
    for (size_t b = 0; b < arrays.batches.size(); ++b)
    {
        const CustomRenderTextureZoneBatch& batch = arrays.batches[b];
        // Batches that need it see the results of earlier ones through a fresh copy between the
        // pair. The first batch needs none, because UpdateTexture has already copied.
        if (batch.needSwap && b != 0 && texture.m_Twin != nullptr)
            CopyTexture(texture.m_Twin, &texture);
        // The address of the first x is passed as a flat float array, which relies on the elements
        // lying as four consecutive floats each, with x first.
        material->SetVectorArray(m_Centers, &arrays.centers[size_t(batch.firstZone)].x, batch.zoneCount);
        material->SetVectorArray(m_SizesAndRotations, &arrays.sizesAndRotations[size_t(batch.firstZone)].x, batch.zoneCount);
        material->SetFloatArray(m_PrimitiveIDs, &arrays.primitiveIDs[size_t(batch.firstZone)], batch.zoneCount);
        // A pass that can't be set skips this batch only; the following ones are still drawn.
        if (!material->ScriptSetPass(batch.pass))
            continue;
        // Each zone is two triangles, so 3 zones make 18 vertices. No vertex data is bound; the
        // shader has to place them from the arrays set above.
        device->DrawNullGeometry(kPrimitiveTriangles, 6 * batch.zoneCount, 1);
        m_LastZoneDraws.push_back(6 * batch.zoneCount);
    }
}

// Only hands the two functions over; the manager comes into being when the render settings module
// calls the first hook, not during static initialisation.
ModuleClassRegistrar gCustomRenderTextureClasses([] {
    RegisterNativeClass<CustomRenderTexture, RenderTexture>("CustomRenderTexture", "", 86, false);
    SetRenderSettingsModuleHooks(&CustomRenderTextureManager::Create, &CustomRenderTextureManager::Destroy);
});
