/*
 * Keeps the list of active probes, flattens it into arrays for selection and shading, and renders
 * real-time captures. RequestUpdate splits a capture into steps that wait in m_Immediate or
 * m_Queue. UpdateReflectionProbesAfterOffscreenCameras schedules probes, rebuilds m_Data and then
 * runs waiting steps. A capture is drawn and filtered in a pooled texture set, then
 * FinishProbeRender copies it to the requested target or the probe's own texture and hands the set
 * back. Probes are held by raw pointer and must be removed before they die; default, target and
 * finished textures are held by instance id.
 */
#include "Runtime/Camera/ReflectionProbes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/ReflectionProbeComponent.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Hashing/SpookyHash.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Textures/VolumeTextures.h"

namespace
{
// Null before Create and after Destroy, so users of GetReflectionProbesPtr have to test the
// result.
ReflectionProbes* s_Manager = nullptr;
GIDataStateQuery s_GIQuery = nullptr;

constexpr uint32_t kProbeHideFlags = 61;

int32_t CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

void LogProbe(const core::string& text, int32_t instanceID, int mode)
{
    DebugLogMessage(text.c_str(), 0, "", 0, mode, instanceID);
}

// An id of 0 gives null without a lookup. Callers read null as "no such object" and move on to
// their next fallback or create a new one.
template<class T>
T* ResolveObject(int32_t id)
{
    return id != 0 ? dynamic_object_cast<T>(Object::IDToPointer(id)) : nullptr;
}

Texture* BlackCube()
{
    return BuiltinTextures::GetBlackCubeTexture();
}

int32_t TextureIDOf(const Texture* texture)
{
    return texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
}
} // namespace

void SetReflectionProbeGIQuery(GIDataStateQuery query)
{
    s_GIQuery = query;
}

ReflectionProbes* GetReflectionProbesPtr()
{
    return s_Manager;
}

ReflectionProbes::ReflectionProbes()
{
    // A selection made before the first RebuildProbeData copies this record, so it has to hold
    // defined values from the start.
    ResetReflectionProbeNodeData(m_Data.defaultRecord);
}

// Probes belong to their components and can outlive the manager, so their pointers are cleared
// before the sets are deleted. The sets are then marked free because PurgeTextureSets skips those
// in use. Passing false deletes the set structs but leaves the texture objects alone.
ReflectionProbes::~ReflectionProbes()
{
    for (ReflectionProbe* probe : m_Probes)
        probe->currentSet = nullptr;
    for (ReflectionProbeTextureSet* set : m_TextureSets)
        set->free = true;
    PurgeTextureSets(false);
}

namespace
{
void PurgeOnActiveSceneChanged(int, int)
{
    // Sets held by a capture in progress survive the scene change; idle ones are destroyed with
    // their textures.
    if (s_Manager != nullptr)
        s_Manager->PurgeTextureSets(true);
}
} // namespace

void ReflectionProbes::Create()
{
    // A second call returns here, which also keeps the scene callback from being registered twice.
    if (s_Manager != nullptr)
        return;
    s_Manager = new ReflectionProbes();
    GetSceneLoadCallbacks().activeSceneChanged.Register(&PurgeOnActiveSceneChanged);
}

void ReflectionProbes::Destroy()
{
    if (s_Manager == nullptr)
        return;
    GetSceneLoadCallbacks().activeSceneChanged.Unregister(&PurgeOnActiveSceneChanged);
    delete s_Manager;
    s_Manager = nullptr;
}

// Enabled means listed, and the match is by address, so a copy of a listed probe does not count.
bool ReflectionProbes::IsEnabled(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

// Stores the address without taking ownership, so the probe must not move or die while it is
// listed. Adding it twice has no effect.
void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (!IsEnabled(probe))
        m_Probes.push_back(&probe);
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
    // Queued steps would otherwise outlive a probe that is going away.
    auto same = [&](const ReflectionProbeRefreshEntry& e) { return e.probe == &probe; };
    m_Immediate.erase(std::remove_if(m_Immediate.begin(), m_Immediate.end(), same), m_Immediate.end());
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), same), m_Queue.end());
    // Gives back the set of a capture cut short, so that another probe can use it.
    ReleaseProbeSet(probe);
    probe.pending = false;
    probe.refreshing = false;
    // The probe's row stays in m_Data until the next rebuild; clearing the index keeps
    // ResolveProbeAnchor from matching this probe and FinishProbeRender from writing to a row that
    // may later belong to another one.
    probe.dataIndex = -1;
}

// The set goes back to the pool with its textures intact, for AcquireTextureSet to hand out again
// or PurgeTextureSets to delete.
void ReflectionProbes::ReleaseProbeSet(ReflectionProbe& probe)
{
    if (probe.currentSet != nullptr)
        probe.currentSet->free = true;
    probe.currentSet = nullptr;
}

// Selection sees the new texture and intensity after the next RebuildProbeData, which writes them
// into the default record.
void ReflectionProbes::SetDefaultReflection(int32_t textureID, float intensity)
{
    m_DefaultTexture = textureID;
    m_DefaultIntensity = intensity;
}

Texture* ReflectionProbes::TextureOrBlackCube(Texture* texture, bool& fellBack)
{
    fellBack = texture == nullptr;
    return texture != nullptr ? texture : BlackCube();
}

Texture* ReflectionProbes::GetDefaultTexture() const
{
    return ResolveObject<Texture>(m_DefaultTexture);
}

Texture* ReflectionProbes::GetProbeTexture(const ReflectionProbe& probe) const
{
    switch (probe.mode)
    {
    case kReflectionProbeCustom:
        return ResolveObject<Texture>(probe.customBakedTexture);
    case kReflectionProbeRealtime:
        // A target supplied with the request comes first, then the probe's own capture once one
        // has finished. Until then the baked texture stands in.
        if (Texture* target = ResolveObject<Texture>(probe.targetTexture))
            return target;
        if (probe.rendered)
            if (Texture* own = ResolveObject<Texture>(probe.ownRealtimeTexture))
                return own;
        return ResolveObject<Texture>(probe.bakedTexture);
    case kReflectionProbeBaked:
        return ResolveObject<Texture>(probe.bakedTexture);
    default:
        LogProbe(FormatString("Unknown probe mode: %d", probe.mode), probe.instanceID, kLogModeError);
        return nullptr;
    }
}

Vector4f ReflectionProbes::GetDecodeValues(const Texture* texture, float intensity)
{
    float decode[4] = { 1, 1, 0, 0 };
    if (texture != nullptr)
        GetTextureDecodeValues(texture->GetUsageMode(), false, decode);
    // Intensity scales the first component alone: no texture and an intensity of 2 give (2, 1, 0,
    // 0).
    return Vector4f(decode[0] * intensity, decode[1], decode[2], decode[3]);
}

Vector4f ReflectionProbes::GetDecodeValues(const Texture* texture) const
{
    return GetDecodeValues(texture, m_DefaultIntensity);
}

Vector4f ReflectionProbes::GetProbeDecodeValues(const ReflectionProbe& probe) const
{
    return GetDecodeValues(GetProbeTexture(probe), probe.intensity);
}

// Negative sizes are folded to positive ones, so (-4, 2, 6) gives (2, 1, 3). Selection relies on
// this, as it takes centre minus and plus half size as the lower and upper corners.
Vector3f ReflectionProbes::GetProbeHalfSize(const ReflectionProbe& probe)
{
    return Vector3f(std::fabs(probe.boxSize.x * 0.5f), std::fabs(probe.boxSize.y * 0.5f), std::fabs(probe.boxSize.z * 0.5f));
}

ReflectionProbeBox ReflectionProbes::GetProbeBox(const ReflectionProbe& probe) const
{
    return { probe.GetPosition() + probe.boxOffset, GetProbeHalfSize(probe) };
}

void ReflectionProbes::FillShadingRecord(const ReflectionProbe& probe, ReflectionProbeShadingRecord& r) const
{
    Texture* texture = GetProbeTexture(probe);
    bool fellBack = false;
    r.textureID = TextureIDOf(TextureOrBlackCube(texture, fellBack));
    // Decoding uses the probe's real texture, not the black cube put in its place, so a probe
    // without a texture gets the plain values scaled by intensity.
    r.decode = GetDecodeValues(texture, probe.intensity);
    r.boxOffset = probe.boxOffset;
    r.blendDistance = probe.blendDistance;
    r.localToWorld = probe.localToWorld;
    r.importance = probe.importance;
    r.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    r.boxProjection = probe.boxProjection ? 1 : 0;
    r.probeInstanceID = probe.instanceID;
}

// Boxes and records are filled in step, so one dataIndex serves both. The index is a place among
// cube probes, not in m_Probes: a cube, a card and a cube get 0, -1 and 1. Changes to a probe's
// settings or its place in the list reach selection through this rebuild.
void ReflectionProbes::RebuildProbeData()
{
    m_Data.boxes.clear();
    m_Data.records.clear();
    m_Data.boxes.reserve(m_Probes.size());
    m_Data.records.reserve(m_Probes.size());

    const float inf = std::numeric_limits<float>::infinity();
    ReflectionProbeNodeData& d = m_Data.defaultRecord;
    ResetReflectionProbeNodeData(d);
    bool fellBack = false;
    Texture* defaultTexture = TextureOrBlackCube(GetDefaultTexture(), fellBack);
    for (ReflectionProbeEntry& e : d.probes)
    {
        e.centre = Vector3f(0, 0, 0);
        // The default reflection has no edges, so its box reaches everywhere; boxProjection stays
        // 0 below because a projection onto an infinite box has no meaning.
        e.halfSize = Vector3f(inf, inf, inf);
        e.textureID = TextureIDOf(defaultTexture);
        e.decode = GetDecodeValues(fellBack ? nullptr : defaultTexture);
        e.position = Vector3f(0, 0, 0);
        e.boxProjection = 0;
    }
    d.blend = 0;

    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->type != kReflectionProbeCube)
        {
            probe->dataIndex = -1;
            continue;
        }
        probe->dataIndex = int32_t(m_Data.boxes.size());
        m_Data.boxes.push_back(GetProbeBox(*probe));
        m_Data.records.emplace_back();
        FillShadingRecord(*probe, m_Data.records.back());
    }
}

int32_t ReflectionProbes::RequestUpdate(ReflectionProbe& probe, int timeSlicingMode, int32_t targetTexture, bool force)
{
    if (!IsEnabled(probe))
        LogProbe("Attempting to update a disabled Reflection Probe. Action will be ignored.", probe.instanceID, kLogModeWarning);
    // A capture still under way is not restarted, and the caller gets the frame of the earlier
    // request. With force the current texture set is given back and a new capture is set up.
    if (probe.pending && !force)
        return probe.lastRequestedFrame;
    probe.pending = false;
    ReleaseProbeSet(probe);
    probe.targetTexture = targetTexture;
    probe.refreshing = true;
    switch (timeSlicingMode)
    {
    case kReflectionProbeIndividualFaces:
        // The masks are 1, 2, 4, 8, 16 and 32, which together make 63. With the two filter steps
        // this queues eight entries, and since ProcessRefreshQueue takes one per call, the capture
        // needs at least eight calls.
        for (int face = 0; face < 6; ++face)
            ScheduleRefresh(kProbeStepRenderFaces, probe, 1 << face);
        ScheduleRefresh(kProbeStepFilterFirstMip, probe, 63);
        ScheduleRefresh(kProbeStepFilterRestAndFinish, probe, 63);
        break;
    case kReflectionProbeNoTimeSlicing:
        ScheduleRefresh(kProbeStepComplete, probe, 63);
        probe.lastRequestedFrame = CurrentFrame();
        return probe.lastRequestedFrame;
    default:
        // All six faces are drawn in one step here, so the capture takes three queue entries.
        ScheduleRefresh(kProbeStepRenderFaces, probe, 63);
        ScheduleRefresh(kProbeStepFilterFirstMip, probe, 63);
        ScheduleRefresh(kProbeStepFilterRestAndFinish, probe, 63);
        break;
    }
    probe.pending = true;
    probe.lastRequestedFrame = CurrentFrame();
    return probe.lastRequestedFrame;
}

void ReflectionProbes::ScheduleRefresh(int step, ReflectionProbe& probe, int faceMask)
{
    if (!IsEnabled(probe))
        return;
    // Scheduling is closed while ProcessRefreshQueue runs, so a request made from within a
    // capture's own rendering cannot feed the queues being worked through.
    if (!m_MaySchedule)
    {
        LogProbe(FormatString("Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.",
                     probe.name.c_str()),
            probe.instanceID, kLogModeWarning);
        return;
    }
    if (step == kProbeStepComplete)
    {
        // At most one whole capture per probe waits in this list.
        for (const ReflectionProbeRefreshEntry& e : m_Immediate)
            if (e.probe == &probe && e.step == kProbeStepComplete)
                return;
        m_Immediate.push_back({ &probe, faceMask, step });
        probe.pending = true;
        return;
    }
    // The queue is first in, first out, which keeps a probe's faces ahead of its filtering and its
    // filtering ahead of the final copy.
    m_Queue.push_back({ &probe, faceMask, step });
}

void ReflectionProbes::ScheduleEveryFrameProbes()
{
    // A copy: a request may log, and logging may run code that changes the list.
    const std::vector<ReflectionProbe*> probes = m_Probes;
    // The pending flag stops requests from piling up: a time-sliced capture that takes eight calls
    // is asked for again once it has finished. An accepted request passes target 0, which replaces
    // a target set earlier and sends the result to the probe's own texture.
    for (ReflectionProbe* probe : probes)
        if (probe->mode == kReflectionProbeRealtime && probe->refreshMode == kReflectionProbeRefreshEveryFrame)
            RequestUpdate(*probe, probe->timeSlicingMode, 0, false);
}

// Returns true when the queued step it ran was the last one of a time-sliced capture; whole
// captures from m_Immediate do not count. With real-time probes switched off in the quality
// settings it returns early and leaves both queues as they are.
bool ReflectionProbes::ProcessRefreshQueue()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool realtime = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes;
    m_LastRealtimeSetting = realtime ? 1 : 0;
    if (!realtime)
        return false;
    m_MaySchedule = false;
    bool finished = false;
    // Only a running GI whose data is still incomplete holds probes back; a GI
    // that is not running would otherwise keep them waiting for ever.
    const bool giIncomplete = s_GIQuery != nullptr && s_GIQuery() == kGIDataIncomplete;
    // The index moves on just for entries held back. If the first of three is held, the second
    // runs from slot 1, and the third slides into slot 1 after it.
    for (size_t i = 0; i < m_Immediate.size();)
    {
        // Taken by value, because the entry is erased from the list before the step runs.
        const ReflectionProbeRefreshEntry entry = m_Immediate[i];
        if (entry.probe->refreshMode == kReflectionProbeRefreshOnAwake && giIncomplete)
        {
            ++i;
            continue;
        }
        m_Immediate.erase(m_Immediate.begin() + std::ptrdiff_t(i));
        ExecuteRefreshStep(entry);
    }
    // One step per call spreads the cost of time-sliced captures over several calls.
    if (!m_Queue.empty())
    {
        const ReflectionProbeRefreshEntry entry = m_Queue.front();
        m_Queue.pop_front();
        ExecuteRefreshStep(entry);
        finished = entry.step == kProbeStepFilterRestAndFinish;
    }
    m_MaySchedule = true;
    return finished;
}

void ReflectionProbes::ExecuteRefreshStep(const ReflectionProbeRefreshEntry& entry)
{
    ReflectionProbe& probe = *entry.probe;
    // Filtering is skipped when the captured texture has no mip chain. Mip 1 is filtered in one
    // step and the rest in another, where uint32_t(-1) is the largest value and so sets no lower
    // end to the chain.
    auto convolve = [&](uint32_t mask, uint32_t firstMip, uint32_t lastMip, bool finalize) {
        ReflectionProbeTextureSet* set = probe.currentSet;
        if (set != nullptr && set->a != nullptr && set->a->HasMipMap())
            CubemapConvolve(set->a, set->b, kConvolveNoSeedCopy, mask, firstMip, lastMip, finalize);
    };
    switch (entry.step)
    {
    case kProbeStepRenderFaces:
        RenderProbeFaces(probe, entry.faceMask);
        break;
    case kProbeStepFilterFirstMip:
        convolve(uint32_t(entry.faceMask), 1, 1, false);
        break;
    case kProbeStepFilterRestAndFinish:
        convolve(63, 2, uint32_t(-1), true);
        FinishProbeRender(probe);
        break;
    case kProbeStepComplete:
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        const int bounces = settings != nullptr ? settings->m_ReflectionBounces : 1;
        // Each pass finishes completely before the next begins, so the probe's record already
        // points to the new result and the next pass can pick it up as a reflection.
        // FinishProbeRender gives the texture set back each time, and RenderProbeFaces then takes
        // one from the pool again.
        for (int i = 0; i < bounces; ++i)
        {
            RenderProbeFaces(probe, 63);
            convolve(63, 1, 1, false);
            convolve(63, 2, uint32_t(-1), true);
            FinishProbeRender(probe);
        }
        break;
    }
    default:
        break;
    }
}

void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    const bool oneBounce = settings == nullptr || settings->m_ReflectionBounces == 1;
    if (oneBounce)
    {
        // No probe may show up in another probe's capture.
        const int32_t black = TextureIDOf(BlackCube());
        for (ReflectionProbeShadingRecord& r : m_Data.records)
        {
            r.textureID = black;
            r.decode = Vector4f(1, 1, 0, 0);
        }
    }
    // The set is taken at the first face step and kept until FinishProbeRender, so separate face
    // steps and the filtering work on the same texture.
    if (probe.currentSet == nullptr)
        probe.currentSet = AcquireTextureSet(probe);
    if (probe.currentSet != nullptr)
    {
        if (probe.type == kReflectionProbeCube)
            RenderCube(probe, probe.currentSet->a, faceMask);
        else if (probe.type == kReflectionProbeCard)
            RenderCard(probe, probe.currentSet->a);
    }
    // Restores the textures and decode values that were blacked out above. With several bounces
    // the records were left alone and need no repair.
    if (oneBounce)
        RebuildProbeData();
}

void ReflectionProbes::ApplyCaptureSettings(Camera& camera, const ReflectionProbe& probe)
{
    camera.SetNear(probe.nearClip);
    camera.SetFar(probe.farClip);
    camera.SetCullingMask(probe.cullingMask);
    // The background passes through 8 bits per channel, so a channel stored as 128 clears to 128 /
    // 255, about 0.502. Alpha is set to 1 whatever the probe holds.
    const ColorRGBA32 q = ToColorRGBA32(probe.backgroundColor);
    const ColorRGBAf background(q.r / 255.0f, q.g / 255.0f, q.b / 255.0f, 1.0f);
    camera.SetBackgroundColor(background);
    camera.SetClearFlags(probe.clearFlags);
}

namespace
{
// Swaps the quality level's shadow distance for the probe's for one capture.
class ShadowDistanceScope
{
public:
    explicit ShadowDistanceScope(float distance)
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        if (quality == nullptr)
            return;
        // The entry is remembered rather than looked up again, so the destructor restores the same
        // quality level even if the current one changes during the capture.
        m_Setting = &quality->m_QualitySettings[size_t(quality->m_CurrentQuality)];
        m_Saved = m_Setting->shadowDistance;
        m_Setting->shadowDistance = distance;
    }
    ~ShadowDistanceScope()
    {
        if (m_Setting != nullptr)
            m_Setting->shadowDistance = m_Saved;
    }

private:
    QualitySetting* m_Setting = nullptr;
    float m_Saved = 0;
};

// Counts captures in progress; the destructor lowers the count on any way out of the scope. The
// counter is held by reference and has to outlive it.
struct NestingScope
{
    explicit NestingScope(int& counter) : counter(counter) { ++counter; }
    ~NestingScope() { --counter; }
    int& counter;
};
} // namespace

void ReflectionProbes::RenderCube(ReflectionProbe& probe, RenderTexture* target, int faceMask)
{
    if (target == nullptr)
        return;
    // The first flag is true when all six faces are about to be drawn. With a mask such as 4,
    // faces captured in earlier steps are still needed.
    if (target->IsCreated())
        target->DiscardContents(faceMask == 63, true);
    Camera* camera = GetProbesCamera();
    if (camera == nullptr)
        return;
    if (Transform* t = camera->GetGameObject().GetTransformPtr())
    {
        // Cube faces follow the world axes, so the probe's own rotation does not turn its capture.
        t->SetRotation(Quaternionf::identity());
        t->SetPosition(probe.GetPosition());
    }
    // The camera is shared with RenderCard, which leaves it orthographic.
    camera->SetOrthographic(false);
    NestingScope nesting(m_RenderNesting);
    ShadowDistanceScope shadows(probe.shadowDistance);
    ApplyCaptureSettings(*camera, probe);
    camera->SetAspect(1);
    ++m_RenderCount;
    camera->RenderToCubemap(target, faceMask);
}

void ReflectionProbes::RenderCard(ReflectionProbe& probe, RenderTexture* target)
{
    Camera* camera = GetProbesCamera();
    if (camera == nullptr || target == nullptr)
        return;
    const Vector3f z = probe.localToWorld.GetAxis(2);
    if (Transform* t = camera->GetGameObject().GetTransformPtr())
    {
        Quaternionf rotation = Quaternionf::identity();
        LookRotationToQuaternion(z * -1.0f, probe.localToWorld.GetAxis(1) * -1.0f, rotation);
        // The camera stands nearClip in front of the card and looks back along -z, so with a z
        // axis of length 1 its near plane falls on the card itself.
        t->SetPosition(probe.GetPosition() + z * probe.nearClip);
        t->SetRotation(rotation);
    }
    NestingScope nesting(m_RenderNesting);
    ShadowDistanceScope shadows(probe.shadowDistance);
    camera->SetOrthographic(true);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // A world scale of 4 by 2 gives an orthographic size of 2 and an aspect of 2. The floor of
    // 0.01 prevents a division by zero for flat or negative scales.
    const float size = std::max(probe.worldScale.y, 0.01f);
    camera->SetOrthographicSize(size);
    camera->SetAspect(std::max(probe.worldScale.x, 0.01f) / size);
    ApplyCaptureSettings(*camera, probe);
    ++m_RenderCount;
    camera->SetTargetTexture(target);
    camera->RenderManual(kRenderFlagSetupTargets);
    // The shared camera lets go of the pooled texture, which may be reused or destroyed later.
    camera->SetTargetTexture(nullptr);
}

// Creates the camera at first use and finds it by id afterwards, so a camera destroyed in the
// meantime is replaced by a new one.
Camera* ReflectionProbes::GetProbesCamera()
{
    if (Camera* camera = ResolveObject<Camera>(m_ProbesCamera))
        return camera;
    GameObject& go = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kProbeHideFlags, "Transform", "Camera", nullptr);
    Camera* camera = go.QueryComponent<Camera>();
    if (camera == nullptr)
        return nullptr;
    m_ProbesCamera = camera->GetInstanceID();
    // Captures call the camera directly, so it stays disabled and takes no part in normal
    // rendering.
    camera->SetEnabled(false);
    return camera;
}

ReflectionProbeTextureSet* ReflectionProbes::AcquireTextureSet(ReflectionProbe& probe)
{
    RenderTexture* target = ResolveObject<RenderTexture>(probe.targetTexture);
#pragma pack(push, 1)
    // Hashed as raw bytes, so it is packed and value-initialised; padding with stray contents
    // would make equal settings give different keys. A new property that affects the textures has
    // to join this struct, or sets that do not fit would be reused.
    struct KeyInput
    {
        uint64_t device;
        int32_t type;
        int32_t resolution;
        uint8_t hdr;
        int32_t colorSpace;
        uint8_t srgb;
    } input{};
#pragma pack(pop)
    GfxDevice* device = GetGfxDevice();
    input.device = device != nullptr ? uint64_t(uintptr_t(device)) : 0;
    input.type = probe.type;
    // A target texture overrides the probe's resolution, matching the size chosen in
    // CreateProbeTexture.
    input.resolution = target != nullptr ? target->GetDataWidth() : probe.resolution;
    input.hdr = probe.hdr ? 1 : 0;
    input.colorSpace = GetActiveColorSpace();
    input.srgb = input.colorSpace == 1 && !probe.hdr ? 1 : 0;
    uint64_t key[2] = { 0, 0 };
    SpookyHash::Hash128(&input, sizeof(input), &key[0], &key[1]);
    // Sets in use are passed over, so two probes with equal settings that are captured at the same
    // time get separate textures.
    for (ReflectionProbeTextureSet* set : m_TextureSets)
        if (set->free && set->key[0] == key[0] && set->key[1] == key[1])
        {
            set->free = false;
            return set;
        }
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool mipMaps = caps.shaderLevel > 20 || (caps.isES2 && caps.hasRenderTextureMips);
    ReflectionProbeTextureSet* set = new ReflectionProbeTextureSet();
    set->key[0] = key[0];
    set->key[1] = key[1];
    set->free = false;
    set->a = CreateProbeTexture(probe, mipMaps);
    set->b = CreateProbeTexture(probe, mipMaps);
    set->ownsTextures = true;
    m_TextureSets.push_back(set);
    return set;
}

RenderTexture* ReflectionProbes::CreateProbeTexture(const ReflectionProbe& probe, bool mipMaps) const
{
    GfxDevice* device = GetGfxDevice();
    const int format = probe.hdr ? (device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : 2)
                                 : (device != nullptr ? device->GetDefaultRenderTextureFormat() : 0);
    int size = probe.resolution;
    if (RenderTexture* target = ResolveObject<RenderTexture>(probe.targetTexture))
    {
        size = target->GetDataWidth();
        // Mip maps need both the device's support and a target that has them itself.
        mipMaps = mipMaps && target->HasMipMap();
    }
    // The clamp applies to the new texture; the probe keeps its stored resolution, so the warning
    // returns whenever another texture is created for it.
    if (size < kReflectionProbeMinResolution)
    {
        LogProbe(FormatString("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                     kReflectionProbeMinResolution, probe.name.c_str()),
            probe.instanceID, kLogModeWarning);
        size = kReflectionProbeMinResolution;
    }
    else if (size > kReflectionProbeMaxResolution)
    {
        LogProbe(FormatString("The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                     kReflectionProbeMaxResolution, probe.name.c_str()),
            probe.instanceID, kLogModeWarning);
        size = kReflectionProbeMaxResolution;
    }
    RenderTexture* texture = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(kProbeHideFlags);
    texture->SetName(probe.name.c_str());
    RenderTextureDesc desc;
    desc.width = desc.height = size;
    desc.depthFormat = 0;
    desc.colorFormat = format;
    // Follows the split in RenderProbeFaces: cube probes render to a cube map, others to a flat
    // texture.
    desc.dimension = probe.type == kReflectionProbeCube ? kTexDimCube : kTexDim2D;
    desc.flags = kRTFlagInvertsProjection | (mipMaps ? kRTFlagMipMap : 0u);
    // The same test fills the srgb field of the key in AcquireTextureSet, and the two have to
    // change together.
    if (GetActiveColorSpace() == 1 && !probe.hdr)
        desc.flags |= kRTFlagSRGB;
    texture->SetRenderTextureDesc(desc);
    if (mipMaps)
    {
        GLTextureSettings& settings = texture->GetSettingsForWriting();
        settings.m_FilterMode = 2;
        settings.m_Aniso = 0;
        texture->ApplySettings();
    }
    texture->Create();
    texture->Awake(kAwakeCreated);
    return texture;
}

void ReflectionProbes::FinishProbeRender(ReflectionProbe& probe)
{
    ReflectionProbeTextureSet* set = probe.currentSet;
    RenderTexture* source = set != nullptr ? set->a : nullptr;
    if (RenderTexture* target = ResolveObject<RenderTexture>(probe.targetTexture))
    {
        // Both inputs are the same texture, so the blend amounts to a copy into the target.
        if (source != nullptr)
            CubemapBlend(source, source, target, 1);
        // The probe now shows the target, so a texture left from an earlier capture without one is
        // no longer needed.
        if (RenderTexture* own = ResolveObject<RenderTexture>(probe.ownRealtimeTexture))
            Object::DestroySingle(own);
        probe.ownRealtimeTexture = 0;
    }
    else
    {
        RenderTexture* own = ResolveObject<RenderTexture>(probe.ownRealtimeTexture);
        // Created by the first capture without a target and then reused by later ones, so its
        // instance id stays the same between refreshes.
        if (own == nullptr)
        {
            const GraphicsCaps& caps = GetGraphicsCaps();
            own = CreateProbeTexture(probe, caps.shaderLevel > 20 || (caps.isES2 && caps.hasRenderTextureMips));
            probe.ownRealtimeTexture = own->GetInstanceID();
        }
        if (source != nullptr)
            CubemapBlend(source, source, own, 1);
    }
    // Has to be set before the record is filled, because GetProbeTexture passes over the probe's
    // own texture until this flag is true.
    probe.rendered = true;
    probe.pending = false;
    probe.lastFinishedFrame = CurrentFrame();
    // Updates this one record at once instead of waiting for a rebuild, which lets the next bounce
    // see the result. Card probes have index -1 and no record.
    if (probe.dataIndex >= 0 && size_t(probe.dataIndex) < m_Data.records.size())
        FillShadingRecord(probe, m_Data.records[size_t(probe.dataIndex)]);
    probe.refreshing = false;
    // Comes last, since the source texture copied above belongs to this set.
    ReleaseProbeSet(probe);
}

void ReflectionProbes::PurgeTextureSets(bool destroyTextures)
{
    for (size_t i = 0; i < m_TextureSets.size();)
    {
        ReflectionProbeTextureSet* set = m_TextureSets[i];
        // The index advances for kept sets alone, because erasing moves the next set into the
        // current slot.
        if (!set->free)
        {
            ++i;
            continue;
        }
        if (destroyTextures && set->ownsTextures)
            for (RenderTexture* texture : { set->a, set->b })
                if (texture != nullptr)
                    Object::DestroySingle(texture);
        delete set;
        m_TextureSets.erase(m_TextureSets.begin() + std::ptrdiff_t(i));
    }
}

void UpdateReflectionProbesAfterOffscreenCameras()
{
    if (s_Manager == nullptr)
        return;
    // New requests go in first, so they can start in this same call. The rebuild comes before the
    // captures so that these see current boxes, textures and indices.
    s_Manager->ScheduleEveryFrameProbes();
    s_Manager->RebuildProbeData();
    s_Manager->ProcessRefreshQueue();
}

// The probe component is registered here, where every program that renders
// links the manager (a file of registrations alone would be left out).
ModuleClassRegistrar gReflectionProbeClasses([] {
    // The registered name is ReflectionProbe, not the C++ class name. InitializeClass is passed
    // along as a callback and hooks up the transform message.
    RegisterNativeClass<ReflectionProbeComponent, Behaviour>("ReflectionProbe", "", 215, false,
        ClassCallbacks{ &ReflectionProbeComponent::InitializeClass, nullptr, nullptr });
});
