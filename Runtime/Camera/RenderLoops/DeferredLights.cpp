/*
 * Draws the lights of a camera cull into the deferred lighting target, one light after another.
 * CollectDeferredLights picks the lights, and RenderDeferredLights gives each its shadow, then
 * draws it as a full-screen quad or as a mesh around its reach. The stencil buffer ties the steps
 * together: the light passes test bits 128 and 64, bit 0x10 marks the volume of the light being
 * drawn, and bits 0 to 3 stand for layers that some light leaves out. The layer table must
 * therefore be the same one wherever those low bits are written and tested.
 */
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightShaderParams.h"
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"

// Word 0 keeps the mask, words 1 to 32 hold the stencil bit of each layer or -1, and word 33 the
// number of layers in the mask. Bits are handed out from 3 downwards: a mask of 0x12 gives layer 1
// bit 3 and layer 4 bit 2, with a count of 2.
void BuildLightLayerStencilTable(LightLayerStencilTable& table, uint32_t mask)
{
    table.words[0] = int32_t(mask);
    for (int i = 1; i <= 32; ++i)
        table.words[i] = -1;
    int32_t count = 0, value = 3;
    for (int b = 0; b < 32; ++b)
    {
        if ((mask & (1u << b)) == 0)
            continue;
        // Only the first four layers get a bit, but the count goes on, so a count above 4 shows
        // that some layers in the mask have none.
        if (count < 4)
            table.words[b + 1] = value;
        --value;
        ++count;
    }
    table.words[33] = count;
}

// A layer is returned when at least one light leaves it out. Masks 0xFFFFFFFF and 0xFFFFFFFD share
// all layers but 1, so the result is 0x2.
uint32_t ExcludedLightLayers(const ActiveLights& lights)
{
    if (lights.Count() == 0)
        return 0;
    uint32_t all = 0xFFFFFFFFu;
    for (const ActiveLight& light : lights.lights)
        if (light.cullingMask != 0)
            all &= light.cullingMask;
    return ~all;
}

uint32_t LayerStencilBit(const LightLayerStencilTable& table, uint32_t layer)
{
    const int32_t bit = table.BitOfLayer(layer);
    return bit >= 0 ? 1u << bit : 0u;
}

// Turns the layers a light leaves out into stencil bits. If the table gives layer 1 bit 3, a light
// whose mask lacks only layer 1 yields 8; layers without a bit add nothing.
uint32_t ExcludedLayerStencilBits(const LightLayerStencilTable& table, uint32_t lightCullingMask)
{
    if (lightCullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (uint32_t b = 0; b < 32; ++b)
        if ((lightCullingMask & (1u << b)) == 0)
            bits |= LayerStencilBit(table, b);
    return bits;
}

// The entries point into the culling results, so those must stay alive and unchanged until the
// list is released. The main light is held apart and taken without the on-screen test; the others
// need it.
void CollectDeferredLights(DeferredLightList& out, const CullingResults& results)
{
    const ActiveLights& lights = results.activeLights;
    out.entries.clear();
    out.main = DeferredLightEntry();
    const ActiveLight* main = lights.hasMainLight && lights.Count() > 0 ? &lights.lights[0] : nullptr;
    for (ActiveLightGroup group : { kActiveDirectional, kActiveOnScreenSpot, kActiveOnScreenPoint })
    {
        const int first = lights.GroupBegin(group);
        for (int i = 0; i < lights.GroupCount(group); ++i)
        {
            const ActiveLight& light = lights.lights[size_t(first + i)];
            if (&light != main && light.onScreen)
                out.entries.push_back({ &light });
        }
    }
    out.main.light = main;
}

// Drops the pointers to the lights; clearing the vector keeps its capacity for the next fill.
void ReleaseDeferredLights(DeferredLightList& list)
{
    list.entries.clear();
    list.main = DeferredLightEntry();
}

// The excluded bits enter the read mask but not the reference, so under an equality test a pixel
// of an excluded layer fails. A realtime light that excludes bit 8 reads with 0x88 against 128;
// when marked, it reads with 0x98 against 144. A mixed light without exclusions reads with 0xC0
// against 192.
DeferredLightStencil DeferredLightPassStencil(int bakeType, uint32_t excludedBits, bool marked)
{
    DeferredLightStencil s;
    const uint32_t base = bakeType == kLightBakeMixed ? 64u : 0u;
    s.readMask = uint8_t((bakeType == kLightBakeMixed ? 0xC0u : 0x80u) | excludedBits);
    s.writeMask = 0xFF;
    s.reference = int(128 + base);
    if (marked)
    {
        // The narrow write mask keeps the clearing away from the layer and lighting bits, which
        // later lights still test.
        s.writeMask = 0x10;
        s.readMask = uint8_t(s.readMask | 0x10);
        s.reference |= 0x10;
        s.passOp = s.failOp = s.depthFailOp = 1; // zero: the light clears the mark behind itself
    }
    return s;
}

// A volume cut by both the near and the far plane has neither its front nor its back whole on
// screen, so no mesh face could cover all its pixels.
bool DeferredLightAsQuad(const ActiveLight& light)
{
    return (light.intersectsNear && light.intersectsFar) || light.type == kLightDirectional;
}

// Marking needs the closed volume entirely between the near and far planes; a clipped one would
// lose faces and leave wrong marks. RenderDeferredLights asks this once and uses the answer for
// both the marking draw and the stencil of the light pass.
bool DeferredLightNeedsMarking(const ActiveLight& light)
{
    return !light.intersectsNear && !light.intersectsFar && light.bakeType == kLightBakeRealtime &&
           (light.type == kLightSpot || light.type == kLightPoint);
}

// Corners are given in viewport units from 0 to 1, so a matching orthographic projection must be
// loaded. The normal carries the camera-space point at the given depth; interpolated over the
// quad, it gives each pixel its own view ray.
void DrawScreenQuad(GfxDevice& device, Camera& camera, const Rectf& r, float depth)
{
    const float corners[4][2] = { { r.x, r.y }, { r.x, r.y + r.height }, { r.x + r.width, r.y + r.height }, { r.x + r.width, r.y } };
    device.ImmediateBegin(kPrimitiveQuads, -1);
    for (const auto& c : corners)
    {
        const Vector3f ray = camera.ViewportToCameraPoint(Vector3f(c[0], c[1], depth));
        // The normal goes before its vertex, because in immediate mode a vertex takes the
        // attributes set so far.
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateVertex(c[0], c[1], 0);
    }
    device.ImmediateEnd();
}

namespace
{
DeviceStencilState* MakeStencil(GfxDevice& device, const DeferredLightStencil& s)
{
    GfxStencilState d{};
    d.enabled = 1;
    d.readMask = s.readMask;
    d.writeMask = s.writeMask;
    // Both faces get the same operations, so the winding of a volume's triangles does not alter
    // the stencil result.
    d.front = GfxStencilFace{ uint8_t(s.compare), uint8_t(s.passOp), uint8_t(s.failOp), uint8_t(s.depthFailOp) };
    d.back = d.front;
    return device.CreateStencilState(d);
}

const DeviceStencilState* DisabledStencil(GfxDevice& device)
{
    GfxStencilState d{};
    d.enabled = 0;
    d.readMask = d.writeMask = 0xFF;
    d.front = GfxStencilFace{ 8, 0, 0, 0 };
    d.back = d.front;
    return device.CreateStencilState(d);
}

const DeviceRasterState* Raster(GfxDevice& device, int cull)
{
    GfxRasterState d{ cull, 0, 0 };
    return device.CreateRasterState(d);
}

const DeviceDepthState* Depth(GfxDevice& device, bool write, int compare)
{
    GfxDepthState d{ uint8_t(write ? 1 : 0), uint8_t(compare) };
    return device.CreateDepthState(d);
}

const DeviceBlendState* ColorWrites(GfxDevice& device, bool on)
{
    GfxBlendState d{};
    for (GfxBlendTarget& t : d.targets)
    {
        t.writeMask = 15;
        t.srcBlend = t.srcBlendAlpha = 1;
        t.dstBlend = t.dstBlendAlpha = 0;
    }
    if (!on)
        d.targets[0].writeMask = 0;
    return device.CreateBlendState(d);
}

// The light volume meshes, looked up again only when their object went away.
Mesh* VolumeMesh(int32_t& id, const char* name)
{
    // An ID whose mesh was destroyed gives null here and falls through to a fresh lookup.
    if (id != 0)
        if (Mesh* mesh = dynamic_object_cast<Mesh>(Object::IDToPointer(id)))
            return mesh;
    Object* resource = GetBuiltinResourceManager().GetResource(TypeOf<Mesh>(), name);
    Mesh* mesh = dynamic_object_cast<Mesh>(resource);
    // A failed lookup keeps 0, so the next draw tries again.
    id = mesh != nullptr ? mesh->GetInstanceID() : 0;
    return mesh;
}
int32_t s_Icosahedron = 0, s_Icosphere = 0, s_Pyramid = 0;

// Built on first use by Names() and then shared, so the names are looked up once and not for each
// light.
struct LightNames
{
    int32_t asQuad = FastPropertyName::IdOfName("_LightAsQuad");
    int32_t pos = FastPropertyName::IdOfName("_LightPos");
    int32_t dir = FastPropertyName::IdOfName("_LightDir");
    int32_t color = FastPropertyName::IdOfName("_LightColor");
    int32_t attenuation = FastPropertyName::IdOfName("_LightTextureB0");
    int32_t cookie = FastPropertyName::IdOfName("_LightTexture0");
    int32_t srcBlend = FastPropertyName::IdOfName("_SrcBlend");
    int32_t dstBlend = FastPropertyName::IdOfName("_DstBlend");
    int32_t normals = FastPropertyName::IdOfName("_CameraNormalsTexture");
    int32_t lastNormals = FastPropertyName::IdOfName("_LastCameraNormalsTexture");
};
const LightNames& Names()
{
    static const LightNames names;
    return names;
}

void SetGlobalVector(ShaderFX::ShaderPassState& state, int32_t name, const Vector4f& v)
{
    // Without a global property sheet the value is dropped silently.
    if (state.globals != nullptr)
    {
        const float value[4] = { v.x, v.y, v.z, v.w };
        state.globals->SetVector(name, value);
    }
}

void SetDeviceMatrix(GfxDevice& device, const char* name, const Matrix4x4f& m)
{
    int slot = -1;
    // A name that is not a built-in matrix leaves the device untouched.
    if (FindBuiltinMatrix(name, slot))
        device.GetBuiltinParamValues().matrices[slot] = m;
}

// The light's world-to-light matrix in the form the deferred shader samples cookies with.
Matrix4x4f DeferredLightMatrix(const SharedLightData& d)
{
    if (d.m_Type != kLightDirectional && d.m_Type != kLightSpot)
        return d.m_WorldToLocal;
    Matrix4x4f m, scale;
    // The factors apply from right to left: world to light first, then projection or scale, and
    // this shift last, which puts the light's axis at the cookie's centre (0.5, 0.5).
    m.SetTranslate(Vector3f(0.5f, 0.5f, 0));
    if (d.m_Type == kLightDirectional)
    {
        // One cookie spans the cookie size: with size 10, a point 5 units off the axis lands at
        // 0.5 + 5 * 0.1 = 1, the cookie's edge. A size of 0 sends every point to the centre and
        // avoids a division by zero.
        const float inv = d.m_CookieSize > 0 ? 1.0f / d.m_CookieSize : 0.0f;
        scale.SetScale(Vector3f(inv, inv, 0));
        m *= scale;
    }
    else
    {
        Matrix4x4f perspective;
        perspective.SetPerspectiveCotan(d.m_CotanHalfSpotAngle, 0.0f, d.m_Range);
        // After the perspective divide, -1 to 1 becomes 0.5 to -0.5, and the shift moves that to 1
        // to 0, so the cookie is both fitted and turned round.
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1));
        m *= scale;
        m *= perspective;
    }
    m *= d.m_WorldToLocal;
    return m;
}

// A material change rebuilds its shared data: only real changes are made.
void SetMaterialTexture(Material& material, int32_t name, Texture* texture)
{
    if (material.GetTextureInstanceID(name) != texture->GetInstanceID())
        material.SetTexture(name, texture);
}

void SetMaterialFloat(Material& material, int32_t name, float value)
{
    // The current value is compared only if the material has the property; otherwise the set is
    // made each time.
    if (!material.HasProperty(name) || material.GetFloat(name) != value)
        material.SetFloat(name, value);
}

// The quad or the closed mesh around the light's volume; 1 draw.
void DrawLightVolume(GfxDevice& device, Camera& camera, const ActiveLight& light, const SharedLightData& d, bool asQuad, int channels)
{
    const float range = d.GetEffectiveRange();
    Mesh* mesh = nullptr;
    Matrix4x4f matrix;
    if (!asQuad && light.type == kLightSpot)
    {
        const float cot = d.m_CotanHalfSpotAngle;
        matrix = d.m_LocalToWorld;
        // Range / cot equals range * tan(half angle), the half-width of the cone at its far end.
        // With a range of 10 and a half angle of 45 degrees, cot is 1 and all three scales are 10.
        matrix.Scale(Vector3f(range / cot, range / cot, range));
        mesh = VolumeMesh(s_Pyramid, "pyramid.fbx");
    }
    else if (!asQuad && light.type == kLightPoint)
    {
        matrix.SetTranslate(d.GetWorldPosition());
        matrix.Scale(Vector3f(range, range, range));
        // A point light taller than a quarter of the viewport gets the rounder mesh, where a
        // coarse outline would waste more pixels; smaller ones make do with the icosahedron.
        mesh = light.screenRects[0].height > 0.25f ? VolumeMesh(s_Icosphere, "icosphere.fbx") : VolumeMesh(s_Icosahedron, "icosahedron.fbx");
    }
    if (mesh != nullptr)
    {
        DrawMeshWithMatrix(uint32_t(channels), *mesh, -1, matrix, 0);
        return;
    }
    // Quads, and volumes whose mesh is missing: the light's screen rectangle
    // (the shader is told it draws a quad, so nothing is lost).
    const Rectf rect = asQuad || light.type == kLightDirectional ? Rectf(0, 0, 1, 1) : light.screenRects[0];
    // The slight factor puts the ray points just beyond the near plane.
    DrawScreenQuad(device, camera, rect, camera.GetProjectionNear() * 1.001f);
}
} // namespace

// Sets up the draw that marks a light's volume and returns the vertex channels for it, or -1
// before any device state is set here. Colour and depth writes are off, so only the stencil
// changes. Pair it with EndStencilVolume, or colour stays masked for the light pass.
int BeginStencilVolume(GfxDevice& device, ShaderFX::ShaderPassState& passState, uint32_t layerBits, uint32_t reference)
{
    Material* material = GetNamedLoopMaterial("Hidden/Internal-StencilWrite");
    const int channels = material != nullptr ? material->SetPass(0, passState, 0) : -1;
    if (channels == -1)
        return -1;
    device.SetBlendState(ColorWrites(device, false));
    device.SetRasterState(Raster(device, 0));
    device.SetDepthState(Depth(device, false, 4));
    GfxStencilState d{};
    d.enabled = 1;
    d.readMask = 0xFF;
    // Only the mark bit may change; the layer and lighting bits survive for the pass that follows.
    d.writeMask = 0x10;
    // The one operation that is not 0 sits in the depth-fail slot, so only volume faces that fail
    // the depth test touch the mark. The comparison differs when the light excludes layers, whose
    // bits are then part of the reference: 8 and 192 give 200.
    d.front = GfxStencilFace{ uint8_t(layerBits != 0 ? 6 : 8), 0, 0, 5 };
    d.back = d.front;
    device.SetStencilState(device.CreateStencilState(d), int(layerBits | reference));
    return channels;
}

// Only colour writes need restoring here, because the light pass sets its own stencil, raster and
// depth states before drawing.
void EndStencilVolume(GfxDevice& device)
{
    device.SetBlendState(ColorWrites(device, true));
}

// Returns the number of volume draws: normally 1 for a light and 2 for one that is marked first,
// so a directional light and a marked point light make 3. Without a device, material or context
// nothing is drawn. The context's camera and the layer table are used unchecked and must be set.
int RenderDeferredLights(const DeferredLightList& list, const DeferredLightsInput& in)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || in.material == nullptr || in.context == nullptr)
        return 0;
    RenderLoopContext& context = *in.context;
    Camera& camera = *context.camera;
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    const LightNames& n = Names();
    if (in.normals != nullptr && state.globals != nullptr)
    {
        state.globals->SetTextureWithID(n.normals, int32_t(in.normals->GetTextureID()), kTexDim2D, 0);
        state.globals->SetTextureWithID(n.lastNormals, int32_t(in.normals->GetTextureID()), kTexDim2D, 0);
    }
    // Wireframe would leave the inside of quads and volumes unlit, so it is off for the whole pass
    // and put back at the end.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->SetBackfaceMode(false);
    const DeviceStencilState* disabled = DisabledStencil(*device);
    int draws = 0;
    {
        DeviceMatrixScope matrices(*device);
        device->SetWorldMatrix(Matrix4x4f::identity);
        ExecuteCameraEvent(camera, kCameraEventBeforeLighting, context.nodeQueue);
        const RenderSettings* settings = GetRenderSettingsPtr();
        Texture* spotCookie = settings != nullptr ? settings->GetSpotCookie() : nullptr;
        std::vector<const ActiveLight*> order;
        for (const DeferredLightEntry& e : list.entries)
            order.push_back(e.light);
        // The main light is drawn after all the others.
        if (list.main.light != nullptr)
            order.push_back(list.main.light);
        RenderSurfaceBase* color = in.lightingTarget != nullptr ? in.lightingTarget->GetColorSurface() : nullptr;
        RenderSurfaceBase* depth = in.cameraTarget != nullptr ? in.cameraTarget->GetDepthSurface() : nullptr;
        RenderTexture* textures[1] = { in.lightingTarget };
        const QualitySettings* quality = GetQualitySettingsPtr();
        const int qualityShadows = quality != nullptr ? quality->GetCurrent().shadows : 0;
        const int shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 1;
        for (const ActiveLight* a : order)
        {
            if (a == nullptr || a->lightData == nullptr)
                continue;
            const SharedLightData& d = *a->lightData;
            SetLightKeywords(d, state.keywords);
            SetDeviceMatrix(*device, "voror_WorldToLight", DeferredLightMatrix(d));
            Texture* cookie = d.m_Cookie != 0 ? dynamic_object_cast<Texture>(Object::IDToPointer(d.m_Cookie)) : nullptr;
            // A spot light whose cookie is unset or destroyed takes the scene's spot cookie; other
            // types go without.
            if (cookie == nullptr && a->type == kLightSpot)
                cookie = spotCookie;
            if (cookie != nullptr)
                SetMaterialTexture(*in.material, n.cookie, cookie);
            SetMaterialTexture(*in.material, n.attenuation, BuiltinTextures::GetAttenuationTexture());
            const bool quad = DeferredLightAsQuad(*a);
            if (state.globals != nullptr)
                state.globals->SetFloat(n.asQuad, quad ? 1.0f : 0.0f);
            const float range = d.GetEffectiveRange();
            const Vector3f position = d.GetWorldPosition(), direction = d.GetDirection();
            // The fourth component is 1 / range squared, so a range of 10 gives 0.01; a range of 0
            // gives 0 and not a division by zero.
            SetGlobalVector(state, n.pos, Vector4f(position.x, position.y, position.z, range > 0 ? 1.0f / (range * range) : 0.0f));
            SetGlobalVector(state, n.dir, Vector4f(direction.x, direction.y, direction.z, 0));
            // The GPU record's colour, as forward lighting takes it: the final
            // colour is always linear, which a gamma project would light too dark.
            const ColorRGBAf& c = d.m_GpuLight.color;
            SetGlobalVector(state, n.color, Vector4f(c.r, c.g, c.b, c.a));
            // The previous light's stencil state is still bound; left on, it could reject or clear
            // pixels while this light's shadow is drawn.
            device->SetStencilState(disabled, 0);
            DeferredLightShadow shadow = SetupDeferredLightShadow(*a, in, qualityShadows, shadowProjection, state);
            // A shadow map or mask drawn for the light left its own target current.
            if (color != nullptr && (RenderTexture::GetActive(0) != in.lightingTarget || shadow.texture != nullptr))
                RenderTexture::SetActiveSurfaces(1, &color, depth, textures, 0, -1, 0, RenderTexture::kDontSetViewport);
            // The shadow draws may have left another world matrix behind.
            device->SetWorldMatrix(Matrix4x4f::identity);

            const uint32_t excluded = ExcludedLayerStencilBits(*in.layers, a->cullingMask);
            const bool marking = DeferredLightNeedsMarking(*a);
            // This override lasts until the reset at the end of the iteration.
            if (quad && device->GetUserBackfaceMode())
                device->SetForceCullMode(0);
            DeviceMatrixScope lightMatrices(*device);
            // Matches the 0 to 1 corners of DrawScreenQuad. The matrix scope opened just before
            // ends with the iteration, so the next light's mesh is drawn with the camera's
            // matrices again.
            if (quad)
                LoadFullScreenOrthoMatrix(*device, -1.0f, camera.GetProjectionFar());
            // The mark must be written before the light pass, which tests it and clears it again,
            // leaving bit 0x10 free for the next light.
            if (marking)
            {
                const int markChannels = BeginStencilVolume(*device, state, excluded, 192);
                if (markChannels != -1)
                {
                    DrawLightVolume(*device, camera, *a, d, quad, markChannels);
                    ++draws;
                }
                EndStencilVolume(*device);
            }
            const Vector4f& v = in.lightShadowData;
            // The shader gets the light that remains in full shadow: a strength of 0.8 is passed
            // as 0.2.
            SetDeferredShadowDataBuiltins(*device, Vector4f(v.x, v.y, 0, 0), Vector4f(1.0f - d.m_Shadows.m_Strength, v.y, v.z, v.w));
            if (in.setBlend)
            {
                // The factors go in ahead of SetPass, so the pass is set up with the current ones.
                SetMaterialFloat(*in.material, n.srcBlend, in.hdr ? 1.0f : 2.0f);
                SetMaterialFloat(*in.material, n.dstBlend, in.hdr ? 1.0f : 0.0f);
            }
            const int channels = in.material->SetPass(in.passIndex, state, 0);
            if (channels != -1)
            {
                const DeferredLightStencil stencil = DeferredLightPassStencil(a->bakeType, excluded, marking);
                // Stencil, raster and depth states follow SetPass so that they replace those the
                // pass may bring along.
                device->SetStencilState(MakeStencil(*device, stencil), stencil.reference);
                // When the near plane cuts the volume but the far plane does not, front faces are
                // clipped away while the back is whole. This case therefore takes the other cull
                // mode and the other depth comparison.
                const bool inside = a->intersectsNear && !a->intersectsFar && (a->type == kLightSpot || a->type == kLightPoint);
                device->SetRasterState(Raster(*device, inside ? 1 : 2));
                device->SetDepthState(Depth(*device, false, inside ? 5 : 4));
                DrawLightVolume(*device, camera, *a, d, quad, channels);
                ++draws;
            }
            device->SetForceCullMode(-1);
            // Released only now, because the light pass samples the shadow.
            ReleaseDeferredLightShadow(shadow);
        }
        // Shadow keywords and stencil are reset before the event, so its command buffers do not
        // inherit the last light's state.
        ClearShadowKeywords(state);
        device->SetStencilState(disabled, 0);
        ExecuteCameraEvent(camera, kCameraEventAfterLighting, context.nodeQueue);
    }
    device->SetWireframe(wireframe);
    return draws;
}
