/*
 * Connects a light component to the shared data the renderer reads and to one global list of
 * active lights. The settings live in a reference-counted SharedLightData, which is copied before
 * a write while someone else still holds it, so that holder keeps the values it took. Lights that
 * are enabled on an active game object are linked into LightList, which mirrors them in two arrays
 * indexed by list position. Most changes therefore follow one order: unshare, write, recompute
 * derived values, then sync the cull entry, halo and flare.
 */
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/Overlays/Halos.h"
#include "Runtime/Camera/Overlays/LensFlares.h"
#include "Runtime/Camera/StoredReference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/MeshTransferTraits.h" // Vector2f
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
    // Makes the culling mask appear in the stored layout as a nested BitField with its own
    // version. It holds a reference, so reading writes straight into the light data.
    struct StoredLightBits
    {
        uint32_t& bits;
        static const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(bits, "m_Bits");
        }
    };

    // NaN fails the comparison and becomes 0 as well.
    float NonNegative(float v) { return v > 0.0f ? v : 0.0f; }
}

template<class TransferFunction>
void LightShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_CustomResolution, "m_CustomResolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_NormalBias, "m_NormalBias");
    transfer.Transfer(m_NearPlane, "m_NearPlane");
}

template<class TransferFunction>
void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(probeOcclusionLightIndex, "probeOcclusionLightIndex");
    transfer.Transfer(occlusionMaskChannel, "occlusionMaskChannel");
    transfer.Transfer(lightmappingMask, "lightmappingMask");
}

// ---------------------------------------------------------------------------
// LightList

LightList::LightList()
{
    // The list is circular around the sentinel, and an empty one points at itself, so linking and
    // unlinking need no null checks at the ends.
    m_Sentinel.prev = m_Sentinel.next = &m_Sentinel;
}

LightList::~LightList()
{
    // Nodes belong to their lights and may outlive the list, so each is detached rather than left
    // pointing at a dead sentinel.
    while (!IsEmpty())
        Unlink(*m_Sentinel.next);
}

// A node that is already linked, here or in another list, is unlinked first and so moves to the
// end. The entry and record are created blank and then filled from the light.
void LightList::Append(Node& node)
{
    Unlink(node);
    node.prev = m_Sentinel.prev;
    node.next = &m_Sentinel;
    m_Sentinel.prev->next = &node;
    m_Sentinel.prev = &node;
    node.owner = this;
    // Must be read before the push, when the size is still the index of the new element.
    node.entry = uint32_t(m_Entries.size());
    m_Entries.push_back(CullEntry{});
    m_Records.emplace_back();
    if (node.light != nullptr)
        UpdateCullEntry(node, node.light->GetLightData());
}

void LightList::Unlink(Node& node)
{
    if (!node.IsLinked())
        return;
    // Later lights move up one place: the entries keep the list's order.
    if (LightList* owner = node.owner)
    {
        owner->m_Entries.erase(owner->m_Entries.begin() + node.entry);
        owner->m_Records.erase(owner->m_Records.begin() + node.entry);
        // Unlinking B from A0, B1, C2, D3 leaves A0, C1, D2. The walk starts at node.next, so it
        // has to come before the links are cleared.
        for (Node* p = node.next; p != &owner->m_Sentinel; p = p->next)
            --p->entry;
    }
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = node.next = nullptr;
    node.owner = nullptr;
}

// Copies into the arrays what culling needs and keeps a pointer to the data itself. It must run
// again whenever the light's data object is replaced, or the entry would point at the old one.
// Lights outside a list are skipped.
void LightList::UpdateCullEntry(const Node& node, const SharedLightData& d)
{
    if (!node.IsLinked() || node.owner == nullptr)
        return;
    CullEntry& e = node.owner->m_Entries[node.entry];
    e.data = &d;
    const Vector3f p = d.GetWorldPosition();
    // A cone reaches farther at its rim than along its axis. With range 10 and a 60 degree spot
    // angle the half angle is 30, and 10 / cos 30 is about 11.5, the radius around the light that
    // encloses the cone.
    e.sphere = Vector4f(p.x, p.y, p.z, d.m_Type == kLightSpot ? d.m_Range * d.m_InvCosHalfSpotAngle : d.m_Range);
    e.cullingMask = d.m_CullingMask;
    e.type = d.m_Type;
    e.cullable = IsLightCullable(d, 0xFFFFFFFFu);
    e.hasShadows = d.m_Shadows.m_Type != kLightShadowsNone;
    FillActiveLightRecord(node.owner->m_Records[node.entry], d);
}

// Walks the links, so the cost grows with the number of lights.
int LightList::Count() const
{
    int n = 0;
    for (const Node* p = m_Sentinel.next; p != &m_Sentinel; p = p->next)
        ++n;
    return n;
}

LightList& GetLightList()
{
    static LightList list;
    return list;
}

// ---------------------------------------------------------------------------
// Light

Light::Light(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_LightData(new SharedLightData(label))
{
    // The back pointer lets LightList::Append fill the entry from this light's data.
    m_ListNode.light = this;
}

Light::~Light()
{
    // Unlinking comes first because the cull entry still points at the data released below, which
    // lives on if another holder has a reference.
    LightList::Unlink(m_ListNode);
    if (m_LightData != nullptr)
        m_LightData->Release();
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    // Reading and reference remapping write into the data in place, so a shared block is copied
    // first; plain writing leaves it shared.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
        UnshareLightData();
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    uint8_t enabled = GetEnabled() ? 1 : 0;
    transfer.Transfer(enabled, "m_Enabled", kHideInEditorMask);
    // Calls the base setter directly: the light's own SetEnabled would register it in the light
    // list while its fields are only half read. Awake does the registration later.
    if constexpr (TransferFunction::IsReading())
        Behaviour::SetEnabled(enabled != 0);
    transfer.Align();

    SharedLightData& d = *m_LightData;
    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(d.m_Color, "m_Color");
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    bool cookieSizeStored = true;
    if constexpr (TransferFunction::IsReading())
        cookieSizeStored = !transfer.IsVersionAtMost(2);
    // Data of version 2 or older has no cookie size, so it is derived from the spot angle read
    // just above: 30 gives 60.
    if (cookieSizeStored)
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    else
        d.m_CookieSize = d.m_SpotAngle * 2.0f;
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    TransferStoredReference<kPPtrTexture>(d.m_Cookie, "m_Cookie", transfer);
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
    transfer.Align();
    bool oldLightmapFlag = false;
    if constexpr (TransferFunction::IsReading())
        oldLightmapFlag = transfer.IsVersionAtMost(6);
    // Up to version 6 a single flag stood where the baking output is now. It must still be read to
    // keep the stream in step, and it becomes a mask of 0x20002 or 0, with both indices at -1.
    if (oldLightmapFlag)
    {
        bool lightmapped = d.m_BakingOutput.lightmappingMask != 0;
        transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        d.m_BakingOutput = LightBakingOutput{ -1, -1, lightmapped ? 0x20002 : 0 };
    }
    else
        transfer.Transfer(d.m_BakingOutput, "m_BakingOutput");
    TransferStoredReference<kPPtrFlare>(m_Flare, "m_Flare", transfer);
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    StoredLightBits mask{ d.m_CullingMask };
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_AreaSize, "m_AreaSize");
    transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
    bool temperatureStored = true;
    if constexpr (TransferFunction::IsReading())
        temperatureStored = !transfer.IsVersionAtMost(7);
    // Versions up to 7 lack both temperature fields; the feature is switched off, so loaded lights
    // keep their plain colour.
    if (temperatureStored)
    {
        transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
        transfer.Transfer(d.m_UseColorTemperature, "m_UseColorTemperature");
    }
    else
    {
        d.m_ColorTemperature = 6570.0f;
        d.m_UseColorTemperature = false;
    }
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Intensities up to version 5 are doubled on reading, so 1 becomes 2. The doubling comes
        // before the gamma conversion, and since that is not linear, swapping the two would change
        // the result.
        if (transfer.IsVersionAtMost(5))
        {
            d.m_Intensity *= 2.0f;
            if (GetActiveColorSpace() == 1)
                d.m_Intensity = LinearToGammaSpace(d.m_Intensity);
        }
    }
}

VR_DEFINE_OBJECT_TRANSFERS(Light)

void Light::InitializeClass()
{
    // Registered for the Light type, which is what makes the static_cast of the receiver valid.
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<Light>(), kOnTransformChanged, [](Object* receiver, int, MessageData*) { static_cast<Light*>(receiver)->OnTransformChanged(); },
        TypeOf<int>());
    RegisterFieldNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterFieldNameConversion("Light", "m_Color", "m_ColorFilter");
}

// Copy on write: call it before changing m_LightData. A count of 1 means this light is the sole
// holder and may write in place. Otherwise it takes its own copy and drops one reference to the
// old block. Pointers to the data taken before the call may be stale afterwards.
void Light::UnshareLightData()
{
    if (m_LightData->RefCount() == 1)
        return;
    SharedLightData* copy = new SharedLightData(*m_LightData, GetMemoryLabel());
    m_LightData->Release();
    m_LightData = copy;
    // The cull entry still holds the address of the block just let go.
    SyncCullEntry();
}

void Light::SyncCullEntry()
{
    LightList::UpdateCullEntry(m_ListNode, *m_LightData);
}

// The entry is synced after Precalc because it copies derived values, and halo and flare follow
// once the data is complete.
void Light::RefreshDerivedData()
{
    UnshareLightData();
    m_LightData->UpdateCookie();
    m_LightData->Precalc();
    SyncCullEntry();
    RefreshHaloAndFlare(kRefreshHaloAndFlare);
}

// Each of the two single selectors leaves out the other part; any other value refreshes both.
void Light::RefreshHaloAndFlare(int selector)
{
    if (selector != kRefreshFlareOnly)
        UpdateLightHalo(*this, m_HaloHandle);
    if (selector != kRefreshHaloOnly)
        UpdateLightFlare(*this, m_Flare, m_FlareHandle);
}

void Light::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    UpdateRegistration();
    UnshareLightData();
    m_LightData->m_OwnerInstanceID = GetInstanceID();
    // UpdateRegistration returns early for a light that is already linked, without touching its
    // matrices, so they are brought up to date here.
    if ((awakeMode & 1) == 0 && IsActiveAndEnabled())
        UpdateMatricesFromTransform();
    RefreshDerivedData();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_LightData->m_OwnerInstanceID = GetInstanceID();
    m_LightData->CheckConsistency();
    SyncCullEntry();
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_LightData->Reset();
    SyncCullEntry();
}

// An event outside 0 to kLightEventCount - 1 is ignored, before any copy of the shared data is
// made.
void Light::AddCommandBuffer(int event, const RenderingCommandBuffer& buffer, uint32_t shadowPassMask)
{
    if (event < 0 || event >= kLightEventCount)
        return;
    UnshareLightData();
    m_LightData->m_CommandBuffers.Get().AddCopy(event, buffer, shadowPassMask);
}

void Light::RemoveAllCommandBuffers()
{
    // Looks without creating anything, so a light with no buffers doesn't trigger a needless copy
    // of shared data.
    if (m_LightData->m_CommandBuffers.Find() == nullptr)
        return;
    UnshareLightData();
    m_LightData->m_CommandBuffers.Get().RemoveAll();
}

int Light::GetCommandBufferCount() const
{
    const CameraEventCommandBuffers* buffers = m_LightData->m_CommandBuffers.Find();
    return buffers != nullptr ? buffers->GetTotalCount() : 0;
}

void Light::CleanupBeforeDestroy()
{
    RemoveAllCommandBuffers();
    RemoveFromManager();
    Super::CleanupBeforeDestroy();
}

void Light::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    RemoveFromManager();
}

// The flag has to be stored first, as UpdateRegistration decides from the new state.
void Light::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    UpdateRegistration();
}

bool Light::IsActiveAndEnabled() const
{
    return GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

void Light::UpdateRegistration()
{
    if (IsActiveAndEnabled())
        AddToManager();
    else
        RemoveFromManager();
}

// Repeated calls do nothing once the light is linked, so UpdateRegistration can be called freely.
void Light::AddToManager()
{
    if (m_ListNode.IsLinked())
        return;
    UnshareLightData();
    // Comes before Append, which copies the world position into the new cull entry.
    UpdateMatricesFromTransform();
    GetLightList().Append(m_ListNode);
    RefreshHaloAndFlare(kRefreshHaloAndFlare);
}

// Can be called repeatedly, as deactivation and destruction both do: 0 marks no halo and -1 no
// flare, and resetting the handles prevents a second removal.
void Light::RemoveFromManager()
{
    LightList::Unlink(m_ListNode);
    if (m_HaloHandle != 0)
        GetHaloList().Remove(m_HaloHandle);
    if (m_FlareHandle >= 0)
        FlareManager::Get().DeleteFlare(m_FlareHandle);
    m_HaloHandle = 0;
    m_FlareHandle = -1;
}

// Writes into m_LightData without unsharing it, so callers must do that first. Without a transform
// the old matrices stay, and the entry is synced anyway.
void Light::UpdateMatricesFromTransform()
{
    Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformPtr() : nullptr;
    if (t != nullptr)
        m_LightData->UpdateMatrices(*t);
    SyncCullEntry();
}

void Light::OnTransformChanged()
{
    // Moves of an unlisted light are ignored; AddToManager reads the transform when the light
    // comes back.
    if (!m_ListNode.IsLinked())
        return;
    UnshareLightData();
    UpdateMatricesFromTransform();
    RefreshDerivedData();
}

void Light::SetFlareInstanceID(int32_t id)
{
    // The flare reference is a member of the light and not of the shared data, so no unsharing is
    // needed.
    m_Flare = id;
    RefreshHaloAndFlare(kRefreshFlareOnly);
}

int Light::GetBakeType() const
{
    return GetLightBakeType(*m_LightData);
}

// Setters ---------------------------------------------------------------------

#define VR_LIGHT_SETTER(Name, Type, Field, Expr, Check, Refresh) \
    void Light::Name(Type value)                                  \
    {                                                             \
        UnshareLightData();                                       \
        m_LightData->Field = Expr;                                \
        if (Check)                                                \
            m_LightData->CheckConsistency();                      \
        if (Refresh)                                              \
            RefreshDerivedData();                                 \
        SyncCullEntry();                                          \
    }

// The last two arguments choose the work after the write: true, true first lets CheckConsistency
// correct the value, then rebuilds derived data, halo and flare from it. With false, false only
// the final sync runs, which is enough for values the cull entry copies directly, such as the
// culling mask and shadow type. Setters using NonNegative turn -3 into 0.
VR_LIGHT_SETTER(SetType, int, m_Type, value, true, true)
VR_LIGHT_SETTER(SetColor, const ColorRGBAf&, m_Color, value, false, true)
VR_LIGHT_SETTER(SetIntensity, float, m_Intensity, NonNegative(value), false, true)
VR_LIGHT_SETTER(SetRange, float, m_Range, NonNegative(value), false, true)
VR_LIGHT_SETTER(SetSpotAngle, float, m_SpotAngle, value, true, true)
VR_LIGHT_SETTER(SetCookieSize, float, m_CookieSize, value, true, true)
VR_LIGHT_SETTER(SetCookie, int32_t, m_Cookie, value, true, true)
VR_LIGHT_SETTER(SetRenderMode, int, m_RenderMode, value, false, false)
VR_LIGHT_SETTER(SetCullingMask, uint32_t, m_CullingMask, value, false, false)
VR_LIGHT_SETTER(SetShadowType, int, m_Shadows.m_Type, value, false, false)
VR_LIGHT_SETTER(SetShadowBias, float, m_Shadows.m_Bias, value, false, false)
VR_LIGHT_SETTER(SetShadowNormalBias, float, m_Shadows.m_NormalBias, value, false, false)
VR_LIGHT_SETTER(SetShadowNearPlane, float, m_Shadows.m_NearPlane, value, false, false)
VR_LIGHT_SETTER(SetBakingOutput, const LightBakingOutput&, m_BakingOutput, value, false, false)
VR_LIGHT_SETTER(SetAreaSize, const Vector2f&, m_AreaSize, value, true, true)
VR_LIGHT_SETTER(SetColorTemperature, float, m_ColorTemperature, value, false, true)
VR_LIGHT_SETTER(SetUseColorTemperature, bool, m_UseColorTemperature, value, false, true)
VR_LIGHT_SETTER(SetBounceIntensity, float, m_BounceIntensity, NonNegative(value), false, false)
VR_LIGHT_SETTER(SetDrawHalo, bool, m_DrawHalo, value, false, true)

#undef VR_LIGHT_SETTER

void Light::SetShadowStrength(float strength)
{
    // Written so that NaN becomes 1 (and is reported as clamped).
    const float clamped = strength < 0.0f ? 0.0f : (strength <= 1.0f ? strength : 1.0f);
    // A strength of 0.4 equals its clamped value and passes silently, while 1.5 is stored as 1
    // with a warning.
    if (!(clamped == strength))
    {
        // The fixed text takes 43 characters and the longest finite float 47 with sign and six
        // decimals, so the message fits.
        char text[128];
        std::snprintf(text, sizeof(text), "Shadow strength %f was clamped to 0..1 range.", double(strength));
        DebugLogMessage(text, 0, "", 0, kLogModeWarning, GetInstanceID());
    }
    UnshareLightData();
    m_LightData->m_Shadows.m_Strength = clamped;
}

ModuleClassRegistrar gLightClasses([] {
    RegisterNativeClass<Light, Behaviour>("Light", "", 108, false, ClassCallbacks{ &Light::InitializeClass, nullptr, nullptr });
});
