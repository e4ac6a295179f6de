/*
 * Ties a scene object to the reflection probe manager by storing the probe's settings, repairing
 * bad ones and keeping the probe in or out of the manager's list. Awake and SetEnabled both end in
 * UpdateRegistration, which copies the owner's data, adds the probe and may request a first
 * capture. Transform messages refresh the copied matrix. The manager holds a raw pointer to the
 * member probe, so deactivation, cleanup and destruction all take it out again.
 */
#include "Runtime/Camera/ReflectionProbeComponent.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/StoredReference.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/RenderTargets/RenderTexture.h"

ReflectionProbeComponent::ReflectionProbeComponent(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Repeats the removal done in cleanup, because the manager's list points into this object.
// Removing a probe that is not listed leaves the list as it was.
ReflectionProbeComponent::~ReflectionProbeComponent()
{
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->RemoveProbe(m_Probe);
}

template<class TransferFunction>
void ReflectionProbeComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferEnabled(transfer);
    ReflectionProbe& p = m_Probe;
    // Settings are stored here, while live state such as currentSet, dataIndex and
    // ownRealtimeTexture stays out of the data. Some stored names differ from the members, such as
    // m_IntensityMultiplier for intensity.
    transfer.Transfer(p.type, "m_Type");
    transfer.Transfer(p.mode, "m_Mode");
    transfer.Transfer(p.refreshMode, "m_RefreshMode");
    transfer.Transfer(p.timeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(p.resolution, "m_Resolution");
    transfer.Transfer(p.importance, "m_Importance");
    transfer.Transfer(p.boxSize, "m_BoxSize");
    transfer.Transfer(p.boxOffset, "m_BoxOffset");
    transfer.Transfer(p.nearClip, "m_NearClip");
    transfer.Transfer(p.farClip, "m_FarClip");
    transfer.Transfer(p.shadowDistance, "m_ShadowDistance");
    transfer.Transfer(p.cullingMask, "m_CullingMask");
    transfer.Transfer(p.clearFlags, "m_ClearFlags");
    transfer.Transfer(p.backgroundColor, "m_BackGroundColor");
    transfer.Transfer(p.intensity, "m_IntensityMultiplier");
    transfer.Transfer(p.blendDistance, "m_BlendDistance");
    transfer.Transfer(p.hdr, "m_HDR");
    transfer.Transfer(p.boxProjection, "m_BoxProjection");
    transfer.Align();
    TransferStoredReference<kPPtrTexture>(p.bakedTexture, "m_BakedTexture", transfer);
    TransferStoredReference<kPPtrTexture>(p.customBakedTexture, "m_CustomBakedTexture", transfer);
}

VR_DEFINE_OBJECT_TRANSFERS(ReflectionProbeComponent)

void ReflectionProbeComponent::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<ReflectionProbeComponent>(), kOnTransformChanged,
        [](Object* receiver, int, MessageData*) { static_cast<ReflectionProbeComponent*>(receiver)->OnTransformChanged(); }, TypeOf<int>());
}

void ReflectionProbeComponent::Reset()
{
    Super::Reset();
    const ReflectionProbe defaults;
    // Copied member by member, since assigning the whole struct would also wipe live state: a lost
    // currentSet would leave its texture set marked as in use, and a lost dataIndex would detach
    // the probe from its record.
    ReflectionProbe& p = m_Probe;
    p.type = defaults.type;
    p.mode = defaults.mode;
    p.refreshMode = defaults.refreshMode;
    p.timeSlicingMode = defaults.timeSlicingMode;
    p.resolution = defaults.resolution;
    p.importance = defaults.importance;
    p.boxSize = defaults.boxSize;
    p.boxOffset = defaults.boxOffset;
    p.nearClip = defaults.nearClip;
    p.farClip = defaults.farClip;
    p.shadowDistance = defaults.shadowDistance;
    p.cullingMask = defaults.cullingMask;
    p.clearFlags = defaults.clearFlags;
    p.backgroundColor = defaults.backgroundColor;
    p.intensity = defaults.intensity;
    p.blendDistance = defaults.blendDistance;
    p.hdr = defaults.hdr;
    p.boxProjection = defaults.boxProjection;
    p.bakedTexture = p.customBakedTexture = 0;
}

// Stored values a capture camera or the box could not use keep their defaults.
void ReflectionProbeComponent::CheckConsistency()
{
    Super::CheckConsistency();
    ReflectionProbe& p = m_Probe;
    const ReflectionProbe defaults;
    if (!IsFinite(p.boxSize))
        p.boxSize = defaults.boxSize;
    if (!IsFinite(p.boxOffset))
        p.boxOffset = defaults.boxOffset;
    if (!std::isfinite(p.blendDistance) || p.blendDistance < 0)
        p.blendDistance = 0;
    if (!std::isfinite(p.intensity))
        p.intensity = defaults.intensity;
    // The negated comparison also catches NaN, along with zero and negative values.
    if (!(p.nearClip > 0) || !std::isfinite(p.nearClip))
        p.nearClip = defaults.nearClip;
    // Comes after the near check because it builds on a repaired near plane: near 2000 with far
    // 500 gives a far plane of at least 4000.
    if (!(p.farClip > p.nearClip) || !std::isfinite(p.farClip))
        p.farClip = std::max(defaults.farClip, p.nearClip * 2);
    if (!std::isfinite(p.shadowDistance) || p.shadowDistance < 0)
        p.shadowDistance = defaults.shadowDistance;
}

void ReflectionProbeComponent::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    UpdateRegistration();
}

void ReflectionProbeComponent::CleanupBeforeDestroy()
{
    // The probe leaves the manager first, which drops its queued steps before its texture is
    // destroyed.
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->RemoveProbe(m_Probe);
    // The capture the manager made for this probe goes with it.
    if (m_Probe.ownRealtimeTexture != 0)
        if (Object* own = Object::IDToPointer(m_Probe.ownRealtimeTexture))
            Object::DestroySingle(own);
    m_Probe.ownRealtimeTexture = 0;
    m_Probe.rendered = false;
    Super::CleanupBeforeDestroy();
}

void ReflectionProbeComponent::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // The finished capture is kept, so a real-time probe that is activated again can show it
    // before a new one is ready.
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->RemoveProbe(m_Probe);
}

void ReflectionProbeComponent::SetEnabled(bool enabled)
{
    // The base call comes first because UpdateRegistration reads the enabled flag.
    Behaviour::SetEnabled(enabled);
    UpdateRegistration();
}

bool ReflectionProbeComponent::IsInManager() const
{
    const ReflectionProbes* manager = GetReflectionProbesPtr();
    return manager != nullptr && manager->IsEnabled(m_Probe);
}

void ReflectionProbeComponent::UpdateRegistration()
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr)
        return;
    const bool active = GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    if (!active)
    {
        manager->RemoveProbe(m_Probe);
        return;
    }
    // A probe already listed is left alone, so a repeated Awake does not request another capture.
    if (IsInManager())
        return;
    // Owner data goes in before the probe is listed. The request below has to follow AddProbe,
    // because ScheduleRefresh drops steps for probes that are not in the list.
    SyncFromOwner();
    manager->AddProbe(m_Probe);
    // A real-time probe that refreshes on awake captures once now; one that
    // refreshes every frame is requested by the manager itself.
    if (m_Probe.mode == kReflectionProbeRealtime && m_Probe.refreshMode == kReflectionProbeRefreshOnAwake)
        manager->RequestUpdate(m_Probe, m_Probe.timeSlicingMode, 0, false);
}

void ReflectionProbeComponent::SyncFromOwner()
{
    m_Probe.instanceID = GetInstanceID();
    if (GetGameObjectPtr() == nullptr)
        return;
    m_Probe.name = GetGameObject().GetName();
    m_Probe.layer = GetGameObject().GetLayer();
    if (const Transform* t = GetGameObject().GetTransformPtr())
    {
        // ResolveProbeAnchor compares this pointer with a renderer's anchor to find the probe.
        m_Probe.transform = t;
        m_Probe.localToWorld = t->GetLocalToWorldMatrix();
        m_Probe.worldScale = t->GetWorldScaleLossy();
    }
}

// Updates the copied matrix and scale without requesting a capture; the box used for selection
// moves at the manager's next RebuildProbeData.
void ReflectionProbeComponent::OnTransformChanged()
{
    SyncFromOwner();
}
