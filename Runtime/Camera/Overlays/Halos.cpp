/*
 * Keeps one glow entry per light that wants one and draws the visible ones as a single triangle
 * strip. UpdateLightHalo creates, refreshes or removes a light's entry in the shared HaloList.
 * DrawHalos moves the entries into the camera's view, copies the visible ones aside and splits
 * them into batches, which RunHaloJob turns into vertices through BuildHaloVertices. The jobs find
 * their data through s_Jobs, so the arrays behind it must stay untouched until they finish.
 */
#include "Runtime/Camera/Overlays/Halos.h"

#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Overlays/OverlayDrawing.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"

// Entries stay in ascending handle order, so the last handle plus 1 is free. The handle of a
// removed last entry is given out again: with 1, 2, 3, removing 3 makes the next one 3. Whoever
// removes an entry must therefore forget its handle.
int32_t HaloList::Add()
{
    HaloEntry e;
    e.color = ColorRGBA32(0, 0, 0, 255);
    e.handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    m_Entries.push_back(e);
    return e.handle;
}

void HaloList::Update(int32_t handle, const Vector3f& position, ColorRGBA32 color, uint32_t layerMask, float size)
{
    for (HaloEntry& e : m_Entries)
        if (e.handle == handle)
        {
            e.position = position;
            e.color = color;
            e.layerMask = layerMask;
            e.size = size;
            return;
        }
}

void HaloList::Remove(int32_t handle)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        if (it->handle == handle)
        {
            m_Entries.erase(it);
            return;
        }
}

// The pointer leads into the vector and is good only until the next Add, Remove or Clear.
const HaloEntry* HaloList::Find(int32_t handle) const
{
    for (const HaloEntry& e : m_Entries)
        if (e.handle == handle)
            return &e;
    return nullptr;
}

HaloList& GetHaloList()
{
    static HaloList s_List;
    return s_List;
}

namespace
{
ColorRGBAf GammaColor(const ColorRGBAf& c)
{
    return ColorRGBAf(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);
}

// z is negative in front of the camera. Between two sizes and one size away the colour fades out:
// at 1.5 sizes k is 129, so a channel of 200 becomes 200 * 129 >> 8 = 100. The fade works on the
// stored bytes, before any conversion to linear.
ColorRGBA32 FadeAndConvert(ColorRGBA32 c, float size, float z, bool linear)
{
    if (z > -2.0f * size)
    {
        const float f = std::floor(255.0f * (-z / size - 1.0f) + 0.5f) + 1.0f;
        const uint32_t k = f <= 0.0f ? 0u : (f >= 256.0f ? 256u : uint32_t(f));
        c = ColorRGBA32(uint8_t((c.r * k) >> 8), uint8_t((c.g * k) >> 8), uint8_t((c.b * k) >> 8), uint8_t((c.a * k) >> 8));
    }
    if (linear)
        c = GammaToLinearBytes(c);
    return c;
}

// Texture coordinates for kRing, (offset + 1) / 2; the ninth point repeats the first to close the
// ring.
const float kRingUV[9][2] = { { 0, 0.5f }, { 0, 0 }, { 0.5f, 0 }, { 1, 0 }, { 1, 0.5f }, { 1, 1 }, { 0.5f, 1 }, { 0, 1 }, { 0, 0.5f } };
// Ring offsets in (right, up) units.
const float kRing[9][2] = { { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 }, { -1, 0 } };

struct HaloBatch
{
    // Points into HaloJobs::entries, so a batch may be made only once that vector has stopped
    // growing.
    const HaloEntry* entries;
    int count;
    Vector3f cameraPosition;
    bool worldSpace;
    bool linear;
};

struct HaloJobs
{
    std::vector<HaloEntry> entries;
    std::vector<HaloBatch> batches;
    std::vector<DynamicGeometryJob> jobs;
};

HaloJobs* s_Jobs = nullptr;

void RunHaloJob(void* userData, unsigned index)
{
    DynamicGeometryJob& job = static_cast<DynamicGeometryJob*>(userData)[index];
    const HaloBatch& b = s_Jobs->batches[size_t(job.user)];
    HaloVertex* out = static_cast<HaloVertex*>(job.vertices);
    if (out == nullptr)
        return;
    for (int i = 0; i < b.count; ++i)
        BuildHaloVertices(b.entries[i], b.worldSpace, b.cameraPosition, b.linear, out + i * kHaloVertexCount);
}
} // namespace

// Ring points alternate with the centre, so the strip forms eight triangles around it. The doubled
// centre at both ends leaves only zero-area triangles between one halo and the next, which lets
// many halos share one strip. The fade reads viewPosition.z in both modes, so it must be set
// first.
void BuildHaloVertices(const HaloEntry& e, bool worldSpace, const Vector3f& cameraPosition, bool linear, HaloVertex* out)
{
    const float a = e.size;
    const ColorRGBA32 color = FadeAndConvert(e.color, a, e.viewPosition.z, linear);
    Vector3f centre, right(1, 0, 0), up(0, 1, 0), base;
    if (!worldSpace)
    {
        base = e.viewPosition;
        // The centre is lifted a third of the size towards the viewer, making the halo a shallow
        // cone.
        centre = Vector3f(base.x, base.y, base.z + a * 0.333f);
    }
    else
    {
        base = e.position;
        Vector3f d = cameraPosition - e.position;
        const float len = Magnitude(d);
        d = len > 1e-5f ? d / len : Vector3f(0, 0, 1);
        right = Cross(Vector3f(0, 1, 0), d);
        // When the line of sight runs along the y axis the cross product above vanishes, so the x
        // axis is used instead.
        if (Magnitude(right) < 1e-5f)
            right = Cross(Vector3f(1, 0, 0), d);
        right = Normalize(right);
        up = Cross(d, right);
        centre = e.position - d * (0.333f * a);
    }
    auto put = [&](int i, const Vector3f& p, float u, float v) { out[i] = HaloVertex{ p, color, u, v }; };
    put(0, centre, 0.5f, 0.5f);
    put(1, centre, 0.5f, 0.5f);
    for (int k = 0; k < 9; ++k)
    {
        const Vector3f ring = base + right * (kRing[k][0] * a) + up * (kRing[k][1] * a);
        put(2 + 2 * k, ring, kRingUV[k][0], kRingUV[k][1]);
        put(3 + 2 * k, centre, 0.5f, 0.5f);
    }
    put(20, centre, 0.5f, 0.5f);
}

void UpdateLightHalo(Light& light, int32_t& handle)
{
    const SharedLightData& d = light.GetLightData();
    const bool wanted = d.m_DrawHalo && light.GetEnabled() && light.GetGameObjectPtr() != nullptr && light.GetGameObject().IsActive();
    if (!wanted)
    {
        if (handle != 0)
            GetHaloList().Remove(handle);
        handle = 0;
        return;
    }
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float s = settings != nullptr ? settings->m_HaloStrength : 0.5f;
    if (handle == 0)
        handle = GetHaloList().Add();
    ColorRGBAf c = d.m_GpuLight.color;
    // In linear colour space the light colour goes to gamma first, because the entry holds gamma
    // bytes that BuildHaloVertices turns back to linear after the fade.
    if (GetActiveColorSpace() == 1)
        c = GammaColor(c);
    const float k = LinearToGammaSpace(s);
    c = ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
    // Strength sets both brightness and size: range 10 at strength 0.5 gives a halo of size 5. An
    // area light uses its longer side.
    const float extent = d.m_Type == kLightArea ? std::max(d.m_AreaSize.x, d.m_AreaSize.y) : d.m_Range;
    GetHaloList().Update(handle, d.GetWorldPosition(), ToColorRGBA32(c), 1u << (light.GetGameObject().GetLayer() & 31), s * extent);
}

bool DrawHalos(Camera& camera, const Matrix4x4f& view, bool hasReplacement)
{
    HaloList& list = GetHaloList();
    GfxDevice* device = GetGfxDevice();
    if (list.IsEmpty() || hasReplacement || device == nullptr)
        return false;
    Material* material = GetBuiltinShaderMaterial(kBuiltinShaderLightHalo, 1);
    if (material == nullptr)
        return false;
    const bool worldSpace = false; // no stereo device here
    const Transform* t = camera.GetGameObjectPtr() != nullptr ? camera.GetGameObject().GetTransformPtr() : nullptr;
    const Vector3f cameraPosition = t != nullptr ? t->GetPosition() : Vector3f();
    const uint32_t mask = camera.GetCullingMask();

    static HaloJobs jobs;
    // Earlier jobs may still read the shared arrays, so they are finished before the arrays are
    // cleared.
    device->FinishDynamicGeometryJobs();
    jobs.entries.clear();
    jobs.batches.clear();
    jobs.jobs.clear();
    for (HaloEntry& e : list.Entries())
    {
        e.viewPosition = view.MultiplyPoint3(e.position);
        // Closer than one size the fade leaves next to nothing, so such halos are dropped, as are
        // those behind the camera.
        if (e.viewPosition.z > -e.size || (e.layerMask & mask) == 0)
            continue;
        jobs.entries.push_back(e);
    }
    if (jobs.entries.empty())
        return false;
    const bool linear = GetActiveColorSpace() == 1;
    constexpr int kBatch = 64;
    for (size_t first = 0; first < jobs.entries.size(); first += kBatch)
    {
        const int count = int(std::min<size_t>(kBatch, jobs.entries.size() - first));
        jobs.batches.push_back(HaloBatch{ jobs.entries.data() + first, count, cameraPosition, worldSpace, linear });
        DynamicGeometryJob g{};
        g.vertexCount = count * kHaloVertexCount;
        g.stride = int32_t(sizeof(HaloVertex));
        g.user = int32_t(jobs.batches.size() - 1);
        jobs.jobs.push_back(g);
    }
    s_Jobs = &jobs;
    DynamicVBOChunkHandle chunk;
    device->ScheduleDynamicGeometryJobs(&RunHaloJob, nullptr, nullptr, jobs.jobs.data(), int(jobs.jobs.size()), kPrimitiveTriangleStrip, chunk);
    device->FinishDynamicGeometryJobs();
    if (!chunk.IsValid())
        return false;
    OverlayMatrixScope matrices(*device, !worldSpace);
    const int channels = ApplyMaterialPass(*material, 0);
    if (channels == -1)
        return false;
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangleStrip;
    range.firstVertex = 0;
    // One range covers the batches together: 150 halos are built as 64, 64 and 22 but drawn as
    // 3150 vertices.
    range.vertexCount = int32_t(jobs.entries.size() * kHaloVertexCount);
    range.instanceCount = 1;
    device->GetDynamicVBO().DrawChunk(chunk, uint32_t(channels), kPositionColorUVChannels, GetPositionColorUVDeclaration(*device), &range, 1);
    return true;
}
