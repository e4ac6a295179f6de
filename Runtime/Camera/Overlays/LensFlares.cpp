/*
 * Fades lens flares in and out per camera and draws them as textured quads. UpdateLightFlare keeps
 * one FlareManager record per light that wants a flare; its handle is an index into m_Records.
 * FlareLayer registers its camera, which gives that camera a visibility vector as long as
 * m_Records. RenderFlares first has UpdateVisibility step those values in occlusion jobs, then
 * gathers the flares still visible, has jobs build their quads and draws runs that share a
 * texture. An unregistered camera draws no flares, and fading advances only when a camera renders.
 */
#include "Runtime/Camera/Overlays/LensFlares.h"

#include <algorithm>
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
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture.h"

FlareManager& FlareManager::Get()
{
    static FlareManager s_Manager;
    return s_Manager;
}

// Handles are indices, so a freed slot stays in place and is reused here. Its visibility is set to
// 0 for each camera so the new flare fades in from nothing rather than taking over the old one's
// value. The record's other fields keep their earlier values until UpdateFlare.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (!m_Records[i].used)
        {
            m_Records[i].used = true;
            for (auto& [id, visibility] : m_Visibility)
                visibility[i] = 0;
            return int(i);
        }
    m_Records.emplace_back();
    for (auto& [id, visibility] : m_Visibility)
        visibility.push_back(0);
    return int(m_Records.size() - 1);
}

bool FlareManager::UpdateFlare(int handle, int32_t asset, const Vector3f& position, bool directional, const ColorRGBAf& color,
    int32_t layerMask, int32_t ignoreLayers, float brightness, float fadeSpeed)
{
    if (handle < 0 || size_t(handle) >= m_Records.size())
        return false;
    FlareRecord& r = m_Records[size_t(handle)];
    r.asset = asset;
    r.position = position;
    r.directional = directional;
    r.color = color;
    r.layerMask = layerMask;
    r.ignoreLayers = ignoreLayers;
    r.brightness = brightness;
    r.fadeSpeed = fadeSpeed;
    r.used = true;
    return true;
}

bool FlareManager::DeleteFlare(int handle)
{
    if (handle < 0 || size_t(handle) >= m_Records.size())
        return false;
    m_Records[size_t(handle)].used = false;
    return true;
}

void FlareManager::AddCamera(int32_t cameraID)
{
    std::vector<float>& v = m_Visibility[cameraID];
    // Adding a known camera again sets its flares back to invisible.
    v.assign(m_Records.size(), 0.0f);
}

void FlareManager::RemoveCamera(int32_t cameraID)
{
    m_Visibility.erase(cameraID);
}

// -1 marks an unknown camera or handle, as 0 is a valid, fully faded value.
float FlareManager::GetVisibility(int32_t cameraID, int handle) const
{
    auto it = m_Visibility.find(cameraID);
    if (it == m_Visibility.end() || handle < 0 || size_t(handle) >= it->second.size())
        return -1.0f;
    return it->second[size_t(handle)];
}

void FlareManager::Reset()
{
    m_Records.clear();
    m_Visibility.clear();
}

float StepFlareVisibility(float v, bool target, float fadeSpeed, float dt)
{
    const float s = fadeSpeed * dt;
    const float t = target ? 1.0f : 0.0f;
    if (t > v)
        return std::min(v + s, 1.0f);
    if (t < v)
        return std::max(v - s * 0.5f, 0.0f);
    return v;
}

namespace
{
constexpr int kFlaresPerGroup = 10;

struct OcclusionItem
{
    const FlareRecord* record;
    // Points straight at the camera's stored value, so that vector must not be resized while the
    // jobs run.
    float* visibility;
    Vector3f viewport;
};

struct OcclusionGroups
{
    std::vector<OcclusionItem> items;
    float farPlane;
    Vector3f cameraPosition;
    float dt;
    FlareManager::Raycast raycast;
};

// Works on ten items per group: group 2 takes items 20 to 29, or fewer at the end. An item is
// written only through its own pointer, so groups need no lock. The raycast callback runs inside
// the jobs, and a true result means something blocks the ray.
void FlareOcclusionJob(void* userData, unsigned group)
{
    const OcclusionGroups& g = *static_cast<const OcclusionGroups*>(userData);
    const size_t first = size_t(group) * kFlaresPerGroup;
    const size_t last = std::min(g.items.size(), first + kFlaresPerGroup);
    for (size_t i = first; i < last; ++i)
    {
        const OcclusionItem& it = g.items[i];
        const FlareRecord& r = *it.record;
        bool target = (r.directional || it.viewport.z < g.farPlane) && it.viewport.x > 0 && it.viewport.x < 1 && it.viewport.y > 0
            && it.viewport.y < 1;
        if (target && g.raycast != nullptr)
        {
            const int32_t mask = ~r.ignoreLayers;
            // For a directional flare, position holds the light's direction, so the ray runs the
            // opposite way, towards the light. Without a callback nothing blocks a flare.
            if (r.directional)
                target = !g.raycast(g.cameraPosition, -Normalize(r.position), 10000.0f, mask);
            else
            {
                const Vector3f d = r.position - g.cameraPosition;
                const float len = Magnitude(d);
                // A flare at the camera itself counts as visible, which also avoids dividing by
                // zero.
                target = len <= 0 || !g.raycast(g.cameraPosition, d / len, len, mask);
            }
        }
        *it.visibility = StepFlareVisibility(*it.visibility, target, r.fadeSpeed, g.dt);
    }
}

Vector3f CameraPosition(const Camera& camera)
{
    const Transform* t = camera.GetGameObjectPtr() != nullptr ? camera.GetGameObject().GetTransformPtr() : nullptr;
    return t != nullptr ? t->GetPosition() : Vector3f();
}
} // namespace

void FlareManager::UpdateVisibility(Camera& camera)
{
    auto found = m_Visibility.find(camera.GetInstanceID());
    if (found == m_Visibility.end())
        return;
    std::vector<float>& visibility = found->second;
    visibility.resize(m_Records.size(), 0.0f);
    OcclusionGroups groups;
    groups.farPlane = camera.GetFar();
    groups.cameraPosition = CameraPosition(camera);
    const TimeManager* time = GetTimeManagerPtr();
    // Outside play mode a step counts as one second, so at fadeSpeed 3 a flare appears or vanishes
    // in a single draw.
    groups.dt = IsPlayMode() && time != nullptr ? time->GetDeltaTime() : 1.0f;
    groups.raycast = m_Raycast;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const FlareRecord& r = m_Records[i];
        if (!r.used)
            continue;
        const Vector3f p = r.directional ? groups.cameraPosition + r.position : r.position;
        groups.items.push_back(OcclusionItem{ &r, &visibility[i], camera.WorldToViewportPoint(p) });
    }
    if (groups.items.empty())
        return;
    const unsigned count = unsigned((groups.items.size() + kFlaresPerGroup - 1) / kFlaresPerGroup);
    JobFence fence;
    ScheduleJobForEach(fence, &FlareOcclusionJob, &groups, count, nullptr);
    // groups lives on this stack frame and the jobs point into it, so they have to finish before
    // the function returns.
    SyncFence(fence);
}

// Gives the cell of image m as low u, low v, high u, high v, with v counted downwards;
// BuildFlareQuads flips it. hx and hy pull edges inwards so that filtering does not pick up the
// neighbouring cell.
void FlareElementRect(int32_t layout, int m, float hx, float hy, float out[4])
{
    float uLow, vLow, uHigh, vHigh;
    if (layout == 0)
    {
        if (m == 0)
        {
            uLow = hx, uHigh = 1 - hx, vLow = hy, vHigh = 0.5f - hy;
        }
        else
        {
            // Image 4 has k 3 and lies at u 0.5 to 1, v 0.75 to 1, before the inset.
            const int k = m - 1;
            uLow = (k % 2) * 0.5f + hx, uHigh = ((k % 2) + 1) * 0.5f - hx;
            vLow = (k / 2) * 0.25f + 0.5f + hy, vHigh = ((k / 2) + 1) * 0.25f + 0.5f - hy;
        }
    }
    else if (layout == 1)
    {
        if (m == 0)
            uLow = 0, uHigh = 1 - hx, vLow = 0, vHigh = 0.5f - hy;
        else if (m == 1)
            uLow = 0, uHigh = 0.5f - hx, vLow = 0.5f, vHigh = 0.75f - hy;
        else if (m == 2)
            uLow = 0, uHigh = 0.5f - hx, vLow = 0.75f, vHigh = 1 - hy;
        else
        {
            // From image 3 on, cells are a quarter wide and an eighth high: image 6 has k 3, so u
            // 0.75 to 1 and v 0.625 to 0.75.
            const int k = m - 3;
            uLow = (k % 2) * 0.25f + 0.5f + hx, uHigh = ((k % 2) + 1) * 0.25f + 0.5f - hx;
            vLow = (k / 2) * 0.125f + 0.5f + hy, vHigh = ((k / 2) + 1) * 0.125f + 0.5f - hy;
        }
    }
    else
    {
        // Here the texture is a square grid of layout - 1 columns. Layout 5 has 4, so image 6 sits
        // in column 2, row 1: u 0.5 to 0.75, v 0.25 to 0.5.
        const int columns = layout - 1;
        const float cell = 1.0f / float(columns);
        const int column = m % columns, row = m / columns;
        uLow = column * cell + hx, uHigh = (column + 1) * cell - hx;
        vLow = row * cell + hy, vHigh = (row + 1) * cell - hy;
    }
    out[0] = uLow, out[1] = vLow, out[2] = uHigh, out[3] = vHigh;
}

// Works in view space, where z is negative in front of the camera. Elements are strung along the
// line from the light through the view axis, and quads grow with depth so that distance alone does
// not change their size on screen. out needs room for 4 vertices per element.
void BuildFlareQuads(const FlareQuadInput& in, FlareVertex* out)
{
    Vector3f P;
    // A directional light has no place, so it is put at twice the near distance against its
    // direction, by rotation only, with the camera's translation left out.
    if (in.directional)
        P = in.view.MultiplyVector3(-in.position * in.twiceNear);
    else
        P = in.view.MultiplyPoint3(in.position);
    const float L = std::sqrt(P.x * P.x + P.y * P.y);
    // Unit direction from the view axis to the light, used to turn rotating elements; a light on
    // the axis gets (1, 0) instead of a division by zero.
    const float gx = L > 1e-5f ? P.x / L : 1.0f, gy = L > 1e-5f ? P.y / L : 0.0f;
    const float d = P.z;
    float b = in.brightness;
    if (in.useFog)
        b *= 1.0f - ExpSquaredFogAmount(in.fogDensity, d);
    const float bg = LinearToGammaSpace(b);
    for (int e = 0; e < in.elementCount; ++e)
    {
        const FlareElement& el = in.elements[e];
        float rect[4];
        FlareElementRect(in.textureLayout, el.imageIndex, in.halfTexelX, in.halfTexelY, rect);
        // d is negative, so s is too: depth -10 and size 5 give -0.5. With zoom, brightness scales
        // the size as well.
        const float s = d * el.size * (el.zoom ? b * 0.01f : 0.01f);
        // 1.4 is close to the square root of 2, so a rotated quad's corners stay about as far from
        // the centre as an unrotated one's, with the first corner pointing along (gx, gy).
        const float sx = el.rotate ? s * 1.4f * gx : s, sy = el.rotate ? s * 1.4f * gy : s;
        ColorRGBAf c = el.color;
        // With the light's colour, brightness dims the element only if fade is set; without that
        // colour it applies regardless.
        if (el.useLightColor)
        {
            c = ColorRGBAf(c.r * in.color.r, c.g * in.color.g, c.b * in.color.b, c.a * in.color.a);
            if (el.fade)
                c = ColorRGBAf(c.r * bg, c.g * bg, c.b * bg, c.a * bg);
        }
        else
            c = ColorRGBAf(c.r * bg, c.g * bg, c.b * bg, c.a * bg);
        ColorRGBA32 packed = ToColorRGBA32(c);
        if (in.linear)
            packed = GammaToLinearBytes(packed);
        // An element position of 0 sits on the light, 1 on the view axis and 2 on the opposite
        // side.
        const Vector3f centre(P.x * (1 - el.position), P.y * (1 - el.position), d);
        const float vLowF = 1 - rect[1], vHighF = 1 - rect[3];
        FlareVertex* q = out + 4 * e;
        // Since s is negative, an unrotated q[0] is the upper right corner, which is why it takes
        // the high u.
        q[0] = FlareVertex{ centre - Vector3f(sx, sy, 0), packed, rect[2], vLowF };
        q[1] = FlareVertex{ centre + Vector3f(sy, -sx, 0), packed, rect[0], vLowF };
        q[2] = FlareVertex{ centre + Vector3f(sx, sy, 0), packed, rect[0], vHighF };
        q[3] = FlareVertex{ centre + Vector3f(-sy, sx, 0), packed, rect[2], vHighF };
    }
}

int FlareManager::RenderFlares(Camera& camera, const Matrix4x4f& view)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = GetBuiltinShaderMaterial(kBuiltinShaderLensFlare, 1);
    if (material == nullptr || device == nullptr)
        return 0;
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float fogDensity = settings != nullptr && settings->m_Fog ? settings->m_FogDensity : 0.0f;
    const float twiceNear = 2.0f * camera.GetNear();
    UpdateVisibility(camera);
    auto found = m_Visibility.find(camera.GetInstanceID());
    if (found == m_Visibility.end())
        return 0;

    static std::vector<FlareQuadInput> s_Inputs;
    static std::vector<const FlareAsset*> s_Assets;
    static std::vector<Texture*> s_Textures;
    s_Inputs.clear();
    s_Assets.clear();
    s_Textures.clear();
    const bool linear = GetActiveColorSpace() == 1;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const FlareRecord& r = m_Records[i];
        const float visibility = i < found->second.size() ? found->second[i] : 0.0f;
        if (!r.used || visibility <= 0)
            continue;
        const FlareAsset* asset = ResolveAsset(r.asset);
        Texture* texture = asset != nullptr ? dynamic_object_cast<Texture>(Object::IDToPointer(asset->texture)) : nullptr;
        if (texture == nullptr || asset->elements.empty())
            continue;
        FlareQuadInput in;
        in.view = view;
        in.brightness = r.brightness * visibility;
        in.color = r.color;
        in.textureLayout = asset->textureLayout;
        in.fogDensity = fogDensity;
        in.twiceNear = twiceNear;
        in.directional = r.directional;
        in.useFog = asset->useFog;
        in.linear = linear;
        in.position = r.position;
        texture->GetTexelSize(in.halfTexelX, in.halfTexelY);
        in.halfTexelX *= 0.5f;
        in.halfTexelY *= 0.5f;
        // Only a pointer to the asset's elements, which must stay put until the jobs below are
        // done.
        in.elements = asset->elements.data();
        in.elementCount = int(asset->elements.size());
        s_Inputs.push_back(in);
        s_Textures.push_back(texture);
    }
    if (s_Inputs.empty())
        return 0;

    static std::vector<DynamicGeometryJob> s_Jobs;
    s_Jobs.clear();
    for (size_t i = 0; i < s_Inputs.size(); ++i)
    {
        DynamicGeometryJob g{};
        g.vertexCount = 4 * s_Inputs[i].elementCount;
        g.stride = int32_t(sizeof(FlareVertex));
        g.user = int32_t(i);
        s_Jobs.push_back(g);
    }
    DynamicVBOChunkHandle chunk;
    device->ScheduleDynamicGeometryJobs(
        [](void* userData, unsigned index) {
            DynamicGeometryJob& job = static_cast<DynamicGeometryJob*>(userData)[index];
            if (job.vertices != nullptr)
                BuildFlareQuads(s_Inputs[size_t(job.user)], static_cast<FlareVertex*>(job.vertices));
        },
        nullptr, nullptr, s_Jobs.data(), int(s_Jobs.size()), kPrimitiveQuads, chunk);
    device->FinishDynamicGeometryJobs();
    if (!chunk.IsValid())
        return 0;

    const bool stereo = false;
    OverlayMatrixScope matrices(*device, !stereo);
    ShaderFX::ShaderPassState& pass = ShaderFX::GetShaderPassState();
    VertexDeclaration* declaration = GetPositionColorUVDeclaration(*device);
    const int32_t flareTexture = FastPropertyName::IdOfName("_FlareTexture");
    int draws = 0;
    int drawnVertices = 0, runVertices = 0, channels = -1;
    // Draws the vertices gathered since the last call, using the pass set up for them. A quad
    // takes 6 two-byte indices, so after 8 vertices the next run starts at byte 8 / 4 * 6 * 2 =
    // 24. A run whose pass failed is not drawn but still counted, which keeps later offsets right.
    auto drawRun = [&] {
        if (runVertices > 0 && channels != -1)
        {
            DrawBuffersRange range{};
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = drawnVertices / 4 * 6 * 2;
            range.indexCount = runVertices / 4 * 6;
            range.vertexCount = drawnVertices + runVertices;
            range.instanceCount = 1;
            device->GetDynamicVBO().DrawChunk(chunk, uint32_t(channels), kPositionColorUVChannels, declaration, &range, 1);
            ++draws;
        }
        drawnVertices += runVertices;
        runVertices = 0;
    };
    Texture* current = nullptr;
    for (size_t i = 0; i < s_Inputs.size(); ++i)
    {
        // Only neighbours share a draw: textures A, A, B, A take three. The finished run must be
        // drawn before the texture and pass change.
        if (s_Textures[i] != current)
        {
            drawRun();
            current = s_Textures[i];
            if (pass.globals != nullptr)
                pass.globals->SetTextureWithID(flareTexture, int32_t(current->GetTextureID()), current->GetDimension(), 0);
            channels = ApplyMaterialPass(*material, 0);
        }
        runVertices += 4 * s_Inputs[i].elementCount;
    }
    // The last run has no texture change after it to trigger its draw.
    drawRun();
    return draws;
}

// Here -1 means no flare, since 0 is a valid index. An unresolved asset, a disabled light or an
// inactive game object frees the slot.
void UpdateLightFlare(Light& light, int32_t flareAsset, int32_t& handle)
{
    FlareManager& manager = FlareManager::Get();
    const bool wanted = manager.ResolveAsset(flareAsset) != nullptr && light.GetEnabled() && light.GetGameObjectPtr() != nullptr
        && light.GetGameObject().IsActive();
    if (!wanted)
    {
        if (handle >= 0)
            manager.DeleteFlare(handle);
        handle = -1;
        return;
    }
    if (handle < 0)
        handle = manager.AddFlare();
    const SharedLightData& d = light.GetLightData();
    ColorRGBAf c = d.m_GpuLight.color;
    if (GetActiveColorSpace() == 1)
        c = LinearToGammaColor(c);
    const bool directional = d.m_Type == kLightDirectional;
    const Vector3f position = directional ? d.GetDirection() : d.GetWorldPosition();
    const RenderSettings* settings = GetRenderSettingsPtr();
    manager.UpdateFlare(handle, flareAsset, position, directional, c, int32_t(1u << (light.GetGameObject().GetLayer() & 31)), 6,
        settings != nullptr ? settings->m_FlareStrength : 1.0f, settings != nullptr ? settings->m_FlareFadeSpeed : 3.0f);
}

void FlareLayer::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    UpdateRegistration();
}

void FlareLayer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    RemoveFromManager();
}

void FlareLayer::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    UpdateRegistration();
}

void FlareLayer::CleanupBeforeDestroy()
{
    // The manager drops the camera while this component is still whole, before the base class
    // cleans up.
    RemoveFromManager();
    Super::CleanupBeforeDestroy();
}

void FlareLayer::UpdateRegistration()
{
    if (GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        AddToManager();
    else
        RemoveFromManager();
}

// An id of 0 stands for no camera. If the same camera is already registered nothing happens, since
// AddCamera would reset its fades; a different one replaces the old.
void FlareLayer::AddToManager()
{
    const Camera* camera = GetGameObject().QueryComponent<Camera>();
    const int32_t id = camera != nullptr ? camera->GetInstanceID() : 0;
    if (id == m_RegisteredCamera)
        return;
    RemoveFromManager();
    if (id != 0)
        FlareManager::Get().AddCamera(id);
    m_RegisteredCamera = id;
}

// Uses the stored ID, so it does not need the camera component to be there still, and a second
// call does nothing.
void FlareLayer::RemoveFromManager()
{
    if (m_RegisteredCamera != 0)
        FlareManager::Get().RemoveCamera(m_RegisteredCamera);
    m_RegisteredCamera = 0;
}

ModuleClassRegistrar gFlareLayerClass([] { RegisterNativeClass<FlareLayer, Behaviour>("FlareLayer", "", 124, false); });
