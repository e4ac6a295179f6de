#pragma once

// Reflection probes: the engine-wide manager that renders real-time probes
// into cube maps, spreads the work over frames and publishes the probe data
// the loops read; and the choice of up to two probes per draw.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include "Runtime/Camera/RenderLoops/PerDrawProperties.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class Camera;
class RenderTexture;
class Texture;
class Transform;
struct RenderNode;
struct ReflectionProbeTextureSet;

enum ReflectionProbeType
{
    kReflectionProbeCube = 0,
    kReflectionProbeCard = 1,
};

enum ReflectionProbeMode
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

enum ReflectionProbeRefreshMode
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
};

enum ReflectionProbeTimeSlicing
{
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2,
};

enum ReflectionProbeStep
{
    kProbeStepRenderFaces = 0,
    kProbeStepFilterFirstMip = 1,
    kProbeStepFilterRestAndFinish = 2,
    kProbeStepComplete = 3,
};

constexpr int kReflectionProbeMinResolution = 16;
constexpr int kReflectionProbeMaxResolution = 2048;

// What the manager reads and writes on one probe. The owner keeps it enabled
// (in the manager's list) while its component is active and enabled.
struct ReflectionProbe
{
    int32_t instanceID = 0;
    std::string name;
    uint32_t layer = 0;
    // The owner's transform: renderers anchored to it use this probe.
    const Transform* transform = nullptr;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Vector3f worldScale = Vector3f(1, 1, 1);
    int32_t type = kReflectionProbeCube;
    int32_t mode = kReflectionProbeBaked;
    int32_t refreshMode = kReflectionProbeRefreshOnAwake;
    int32_t timeSlicingMode = kReflectionProbeAllFacesAtOnce;
    int32_t resolution = 128;
    int32_t importance = 1;
    Vector3f boxSize = Vector3f(10, 10, 10);
    Vector3f boxOffset = Vector3f(0, 0, 0);
    float nearClip = 0.3f, farClip = 1000.0f, shadowDistance = 100.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t clearFlags = 1;
    ColorRGBAf backgroundColor = ColorRGBAf(0.192f, 0.302f, 0.475f, 0);
    int32_t bakedTexture = 0, customBakedTexture = 0;
    float intensity = 1;
    float blendDistance = 1;
    bool hdr = true;
    bool boxProjection = false;
    uint8_t cameraOption = 0;

    bool pending = false;
    int32_t lastFinishedFrame = -1, lastRequestedFrame = -1;
    int32_t dataIndex = -1;
    bool refreshing = false;
    int32_t ownRealtimeTexture = 0;
    bool rendered = false;
    ReflectionProbeTextureSet* currentSet = nullptr;
    int32_t targetTexture = 0;

    Vector3f GetPosition() const { return localToWorld.GetPosition(); }
};

struct ReflectionProbeTextureSet
{
    uint64_t key[2] = {};
    bool free = false;
    RenderTexture* a = nullptr;
    RenderTexture* b = nullptr;
    bool ownsTextures = false;
};

struct ReflectionProbeRefreshEntry
{
    ReflectionProbe* probe;
    int32_t faceMask;
    int32_t step;
};

struct ReflectionProbeShadingRecord
{
    int32_t textureID = 0;
    Vector4f decode;
    Vector3f boxOffset;
    float blendDistance = 0;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    int32_t importance = 0;
    int32_t textureInstanceID = 0;
    uint8_t boxProjection = 0;
    int32_t probeInstanceID = 0;
};

struct ReflectionProbeBox
{
    Vector3f centre, halfSize;
};

// What the loops read: one box and one shading record per cube probe, and
// the default record of the scene's default reflection.
struct ReflectionProbeDataSet
{
    std::vector<ReflectionProbeBox> boxes;
    std::vector<ReflectionProbeShadingRecord> records;
    ReflectionProbeNodeData defaultRecord;
};

// How far the global-illumination runtime is: probes that refresh once wait
// only while it runs and its data is incomplete.
enum GIDataState
{
    kGINotRunning = 0,
    kGIDataIncomplete = 1,
    kGIDataComplete = 2,
};
using GIDataStateQuery = GIDataState (*)();
// Installed by the global-illumination glue; without it GI counts as not running.
void SetReflectionProbeGIQuery(GIDataStateQuery query);

class ReflectionProbes
{
public:
    ReflectionProbes();
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    static void Create();
    static void Destroy();

    void AddProbe(ReflectionProbe& probe);
    // Also drops the probe's queued steps and gives its texture set back.
    void RemoveProbe(ReflectionProbe& probe);
    const std::vector<ReflectionProbe*>& GetEnabledProbes() const { return m_Probes; }

    void SetDefaultReflection(int32_t textureID, float intensity);
    int32_t GetDefaultReflectionTextureID() const { return m_DefaultTexture; }
    float GetDefaultReflectionIntensity() const { return m_DefaultIntensity; }

    int32_t RequestUpdate(ReflectionProbe& probe, int timeSlicingMode, int32_t targetTexture, bool force);
    void ScheduleRefresh(int step, ReflectionProbe& probe, int faceMask);
    void ScheduleEveryFrameProbes();
    void RebuildProbeData();
    bool ProcessRefreshQueue();
    void ExecuteRefreshStep(const ReflectionProbeRefreshEntry& entry);

    Texture* GetProbeTexture(const ReflectionProbe& probe) const;
    Vector4f GetProbeDecodeValues(const ReflectionProbe& probe) const;
    Vector4f GetDecodeValues(const Texture* texture) const;
    static Vector4f GetDecodeValues(const Texture* texture, float intensity);
    ReflectionProbeBox GetProbeBox(const ReflectionProbe& probe) const;
    static Vector3f GetProbeHalfSize(const ReflectionProbe& probe);
    Texture* GetDefaultTexture() const;
    // The texture, or the built-in black cube with `fellBack` set.
    static Texture* TextureOrBlackCube(Texture* texture, bool& fellBack);
    const ReflectionProbeDataSet& GetDataSet() const { return m_Data; }
    bool IsRenderingProbe() const { return m_RenderNesting > 0; }

    // Exposed for the tests of time slicing and texture reuse.
    size_t GetImmediateCount() const { return m_Immediate.size(); }
    size_t GetQueuedCount() const { return m_Queue.size(); }
    const std::deque<ReflectionProbeRefreshEntry>& GetQueue() const { return m_Queue; }
    const std::vector<ReflectionProbeTextureSet*>& GetTextureSets() const { return m_TextureSets; }
    ReflectionProbeTextureSet* AcquireTextureSet(ReflectionProbe& probe);
    RenderTexture* CreateProbeTexture(const ReflectionProbe& probe, bool mipMaps) const;
    void PurgeTextureSets(bool destroyTextures);
    Camera* GetProbesCamera();
    // How many probe captures ran (every face render counts once).
    int GetRenderCount() const { return m_RenderCount; }
    // Whether the probe is in the list the renderers pick from.
    bool IsEnabled(const ReflectionProbe& probe) const;

private:
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    void RenderCube(ReflectionProbe& probe, RenderTexture* target, int faceMask);
    void RenderCard(ReflectionProbe& probe, RenderTexture* target);
    void FinishProbeRender(ReflectionProbe& probe);
    void FillShadingRecord(const ReflectionProbe& probe, ReflectionProbeShadingRecord& record) const;
    void ApplyCaptureSettings(Camera& camera, const ReflectionProbe& probe);
    void ReleaseProbeSet(ReflectionProbe& probe);

    int32_t m_DefaultTexture = 0;
    float m_DefaultIntensity = 1;
    int32_t m_ProbesCamera = 0;
    std::vector<ReflectionProbe*> m_Probes;
    int32_t m_LastRealtimeSetting = -1;
    bool m_MaySchedule = true;
    std::vector<ReflectionProbeTextureSet*> m_TextureSets;
    std::vector<ReflectionProbeRefreshEntry> m_Immediate;
    std::deque<ReflectionProbeRefreshEntry> m_Queue;
    ReflectionProbeDataSet m_Data;
    int m_RenderNesting = 0;
    int m_RenderCount = 0;
};

// The engine's manager; null before Create and after Destroy.
ReflectionProbes* GetReflectionProbesPtr();
// The camera registry's step after the off-screen cameras: every-frame
// probes, the data set, one step of the queues.
void UpdateReflectionProbesAfterOffscreenCameras();

// ---- Probe choice per draw ----

enum ReflectionProbeUsage
{
    kReflectionProbeUsageOff = 0,
    kReflectionProbeUsageBlendProbes = 1,
    kReflectionProbeUsageBlendProbesAndSkybox = 2,
    kReflectionProbeUsageSimple = 3,
};

void ResetReflectionProbeNodeData(ReflectionProbeNodeData& record);
void SelectReflectionProbes(const ReflectionProbeDataSet& data, const AABB& bounds, int anchorIndex, int anchorImportance, int usage,
    ReflectionProbeNodeData& out);
void FillReflectionProbeNodeData(const ReflectionProbeDataSet& data, const RenderNode& node, const ReflectionProbeNodeData& defaultRecord,
    ReflectionProbeNodeData& out);
// The anchor's cube probe (with its data index and importance), else null
// with bounds that stand in for the renderer's.
const ReflectionProbe* ResolveProbeAnchor(const Transform* anchor, const AABB& worldBounds, AABB& outBounds, int16_t& outIndex,
    int16_t& outImportance);
bool NodeUsesLightProbes(const RenderNode& node, bool passFlagA, bool passFlagB);
