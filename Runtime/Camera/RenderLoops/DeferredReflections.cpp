/*
 * Builds the reflection part of deferred lighting in a texture the size of the camera target, then
 * draws that texture into the lighting target. RenderDeferredReflections lays down the default
 * probe as a full-screen quad, blends the enabled probes over it in sorted order, and returns the
 * texture that CompositeDeferredReflections takes. The probe draws test the stencil left in the
 * camera target by the G-buffer pass, so that pass has to come first. Blend factors and the quad
 * flag keep their last value, so both functions set them before choosing a pass.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/PerDrawProperties.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture.h"

namespace
{
struct ReflectionNames
{
    int32_t srcBlend = FastPropertyName::IdOfName("_SrcBlend");
    int32_t dstBlend = FastPropertyName::IdOfName("_DstBlend");
    int32_t asQuad = FastPropertyName::IdOfName("_LightAsQuad");
    int32_t reflections = FastPropertyName::IdOfName("_CameraReflectionsTexture");
};
const ReflectionNames& TheReflectionNames()
{
    // Built on the first call and kept, so the name lookups run once and not during static
    // initialisation.
    static const ReflectionNames names;
    return names;
}

// The factors are material properties, so they reach a draw through the next SetPass; the callers
// here set them before their pass.
void SetBlend(Material& material, float source, float destination)
{
    material.SetFloat(TheReflectionNames().srcBlend, source);
    material.SetFloat(TheReflectionNames().dstBlend, destination);
}

// A screen quad is drawn in the full-screen projection as it is, not where
// the last object drawn left the world matrix.
void DrawFullScreenQuad(GfxDevice& device, Camera& camera, float depth)
{
    device.SetWorldMatrix(Matrix4x4f::identity);
    DrawScreenQuad(device, camera, Rectf(0, 0, 1, 1), depth);
}

// The flag is a shader global and not a property of the material, so it holds for later draws
// until it is set again.
void SetAsQuad(bool quad)
{
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    if (state.globals != nullptr)
        state.globals->SetFloat(TheReflectionNames().asQuad, quad ? 1.0f : 0.0f);
}

// Front and back faces get the same settings, so the test does not depend on which side of a box
// is drawn. The one op value fills all three outcome slots.
const DeviceStencilState* Stencil(GfxDevice& device, bool enabled, uint8_t read, uint8_t write, uint8_t compare, uint8_t op)
{
    GfxStencilState d{};
    d.enabled = enabled ? 1 : 0;
    d.readMask = read;
    d.writeMask = write;
    d.front = GfxStencilFace{ compare, op, op, op };
    d.back = d.front;
    return device.CreateStencilState(d);
}

// The probe values of one draw: the built-ins and a sheet applied to the device.
void WriteProbeValues(GfxDevice& device, const ReflectionProbeNodeData& record, float blendDistance, bool isDefault)
{
    WriteReflectionProbeBuiltins(device, record);
    // The fourth component is the blend distance, held at 0.001 or more: a distance of 0 sends
    // 0.001, a distance of 2 sends 2. The default probe sends 1 instead.
    const float position1[4] = { 0, 0, 0, isDefault ? 1.0f : std::max(blendDistance, 0.001f) };
    SetBuiltinVector(device, BuiltinVectorSlot("voror_SpecCube1_ProbePosition"), position1);
    DynamicPropertySheet sheet(kMemTempAlloc);
    float v[8][4];
    // The helper fills eight vectors, of which the first four are sent below, in the order of the
    // names.
    ComputeReflectionProbeVectors(record, v);
    static const char* const names[4] = { "voror_SpecCube0_HDR", "voror_SpecCube0_BoxMin", "voror_SpecCube0_BoxMax",
        "voror_SpecCube0_ProbePosition" };
    for (int i = 0; i < 4; ++i)
        sheet.SetVector(FastPropertyName::IdOfName(names[i]), v[i]);
    sheet.SetVector(FastPropertyName::IdOfName("voror_SpecCube1_ProbePosition"), position1);
    sheet.SetTextureWithID(FastPropertyName::IdOfName("voror_SpecCube0"), record.probes[0].textureID, kTexDimCube, 0);
    // Entries set on a sheet are pending until merged, so the merge has to come before the sheet
    // goes to the device.
    sheet.MergePendingEntries();
    device.SetShaderPropertiesCopied(sheet);
}
} // namespace

// Sorts into draw order: later probes are blended over earlier ones, so low importance comes first
// and, at equal importance, the larger box. Half sizes (10, 10, 10) and (1, 1, 1) compare as 300
// and 3, so the small probe lands on top. Probes equal in both have no fixed order, since
// std::sort is not stable.
void SortProbesForDeferredReflections(std::vector<const ReflectionProbe*>& probes)
{
    std::sort(probes.begin(), probes.end(), [](const ReflectionProbe* a, const ReflectionProbe* b) {
        // A null probe counts as importance 1 with zero size, which keeps the ordering consistent
        // for std::sort; the draw loop skips it later.
        const int ia = a != nullptr ? a->importance : 1, ib = b != nullptr ? b->importance : 1;
        if (ia != ib)
            return ia < ib;
        const Vector3f ha = a != nullptr ? ReflectionProbes::GetProbeHalfSize(*a) : Vector3f(0, 0, 0);
        const Vector3f hb = b != nullptr ? ReflectionProbes::GetProbeHalfSize(*b) : Vector3f(0, 0, 0);
        return Dot(ha, ha) > Dot(hb, hb);
    });
}

// Returns a render loop temporary, or null if the device, material, camera stack, target or
// texture is missing, in which case nothing has been drawn. RenderDeferredShading binds the
// G-buffer and depth globals before it calls this.
RenderTexture* RenderDeferredReflections(RenderLoopContext& context, RenderTexture* target, const LightProbeContext& probes, bool hdr)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = GetBuiltinLoopMaterial(kBuiltinShaderDeferredReflections, 1);
    CameraStackRenderState* stack = GetCurrentCameraStackState();
    if (device == nullptr || material == nullptr || stack == nullptr || target == nullptr)
        return nullptr;
    Camera& camera = *context.camera;
    RenderTexture* texture =
        GetRenderLoopBuiltinTemporary(14, target->GetDataWidth(), target->GetDataHeight(), 0, GetCameraTargetFormat(hdr, true, false), 0);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred Reflections");
    texture->Create();
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderTexture* textures[1] = { texture };
    // The camera target's own depth surface is bound beside the new colour texture, so the probe
    // draws test against what the G-buffer pass left there.
    RenderTexture::SetActiveSurfaces(1, &color, target->GetDepthSurface(), textures, 0, -1, 0, RenderTexture::kDontSetViewport);
    const float clear[4] = { 0, 0, 0, 0 };
    device->Clear(1, clear, 1.0f, 0);
    device->SetBackfaceMode(false);
    ExecuteCameraEvent(camera, kCameraEventBeforeReflections, context.nodeQueue);

    const float nearPlane = camera.GetProjectionNear(), farPlane = camera.GetProjectionFar();
    // The view direction is the negated third axis of the camera matrix. A degenerate matrix gives
    // a zero axis, so the depths computed from it are 0 and not NaN.
    Vector3f axis = camera.GetCameraToWorldMatrix().GetAxis(2) * -1.0f;
    const float length = Magnitude(axis);
    axis = length > 1e-5f ? axis / length : Vector3f(0, 0, 0);
    const DeviceRasterState* inside = device->CreateRasterState(GfxRasterState{ 1, 0, 0 });
    const DeviceDepthState* greater = device->CreateDepthState(GfxDepthState{ 0, 5 });
    const DeviceDepthState* always = device->CreateDepthState(GfxDepthState{ 0, 8 });
    const DeviceStencilState* disabled = Stencil(*device, false, 0xFF, 0xFF, 8, 0);
    // Reads bit 0x80 alone. It is used with reference 128, which is that same bit, so the other
    // stencil bits do not affect the test.
    const DeviceStencilState* gbufferOnly = Stencil(*device, true, 0x80, 0xFF, 3, 0);
    // Reads bits 0x80 and 0x10 together and can write 0x10 alone. Its reference 144 is 128 + 16,
    // and 0x10 is the bit that CreateGBufferStencil leaves out of its write mask.
    const DeviceStencilState* insideMarked = Stencil(*device, true, 0x90, 0x10, 3, 1);
    device->SetStencilState(disabled, 0);
    Mesh* box = dynamic_object_cast<Mesh>(GetBuiltinResourceManager().GetResource(TypeOf<Mesh>(), "Cube.fbx"));

    const ReflectionProbes* manager = GetReflectionProbesPtr();
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    const float inf = std::numeric_limits<float>::infinity();
    ReflectionProbeNodeData record;
    ResetReflectionProbeNodeData(record);
    // Stays true without a probe manager. The default quad is then skipped and the texture keeps
    // its cleared zeros beneath the probes.
    bool fellBack = true;
    Texture* defaultTexture = manager != nullptr ? ReflectionProbes::TextureOrBlackCube(manager->GetDefaultTexture(), fellBack) : nullptr;
    record.probes[0].centre = Vector3f(0, 0, 0);
    record.probes[0].halfSize = Vector3f(inf, inf, inf);
    record.probes[0].textureID = defaultTexture != nullptr ? int32_t(defaultTexture->GetTextureID()) : 0;
    record.probes[0].decode = manager != nullptr ? manager->GetDecodeValues(fellBack ? nullptr : defaultTexture) : Vector4f(1, 1, 0, 0);
    record.probes[1] = record.probes[0];
    SetAsQuad(true);
    SetBlend(*material, 1, 0);
    {
        DynamicPropertySheet harmonics(kMemTempAlloc);
        SetSHBuiltins(*device, harmonics, probes.ambient);
        harmonics.MergePendingEntries();
        device->SetShaderPropertiesCopied(harmonics);
    }

    // Slightly beyond the near plane, so that rounding does not clip the quad: a near plane of 0.3
    // gives 0.3003.
    const float nearQuad = nearPlane * 1.001f;
    if (!fellBack)
    {
        DeviceMatrixScope matrices(*device);
        LoadFullScreenOrthoMatrix(*device, -1.0f, farPlane);
        material->SetPass(0, state, 0);
        // After the pass, whose own properties would replace them.
        WriteProbeValues(*device, record, 0, true);
        device->SetDepthState(always);
        device->SetStencilState(gbufferOnly, 128);
        DrawFullScreenQuad(*device, camera, nearQuad);
    }

    // The sort works on a copy, so the manager's own list keeps its order.
    std::vector<const ReflectionProbe*> list;
    if (manager != nullptr)
        list.assign(manager->GetEnabledProbes().begin(), manager->GetEnabledProbes().end());
    SortProbesForDeferredReflections(list);
    SetBlend(*material, 5, 10);
    const float farQuad = farPlane * 0.999f;
    const Vector3f cameraPosition = camera.GetTransformPosition();
    for (const ReflectionProbe* probe : list)
    {
        if (probe == nullptr || manager == nullptr)
            continue;
        const ReflectionProbeBox b = manager->GetProbeBox(*probe);
        const float blend = probe->blendDistance;
        // The drawn volume is the probe's box plus the blend distance on each side, while the
        // probe record keeps the box without it. Half size (5, 3, 5) with blend 1 grows to (6, 4,
        // 6) and scales the mesh by (12, 8, 12).
        const Vector3f grown = b.halfSize + Vector3f(blend, blend, blend);
        Matrix4x4f boxMatrix;
        boxMatrix.SetTranslate(b.centre);
        boxMatrix.Scale(grown * 2.0f);
        ReflectionProbeNodeData probeRecord;
        ResetReflectionProbeNodeData(probeRecord);
        ReflectionProbeEntry& e = probeRecord.probes[0];
        Texture* texture = manager->GetProbeTexture(*probe);
        e.centre = b.centre;
        e.halfSize = b.halfSize;
        e.textureID = texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
        e.decode = manager->GetProbeDecodeValues(*probe);
        e.position = probe->GetPosition();
        e.boxProjection = probe->boxProjection ? 1.0f : 0.0f;
        probeRecord.probes[1] = e;
        probeRecord.blend = 1;

        // The grown box is judged by its bounding sphere along the view direction. Near 0.3 and
        // far 1000 give limits of 0.3003 and 999. Half sizes (3, 4, 12) give radius 13: at depth
        // 50 the sphere spans 37 to 63 and touches neither limit, at depth 10 it spans -3 to 23
        // and crosses the near one. A sphere that crosses both is drawn as a quad.
        const float radius = Magnitude(grown);
        const float z = Dot(b.centre - cameraPosition, axis);
        const bool quad = farQuad <= z + radius && nearQuad >= z - radius;
        const bool touching = farQuad <= z + radius || nearQuad >= z - radius;
        // One scope per probe: the next box relies on the camera's matrices being back after a
        // quad loaded the orthographic one.
        DeviceMatrixScope matrices(*device);
        if (quad)
            LoadFullScreenOrthoMatrix(*device, -1.0f, farPlane);
        SetAsQuad(quad);
        bool marked = false;
        // A box clear of both planes goes into the stencil first, so that its colour draw can be
        // limited to marked pixels. If that pass cannot be set, marked stays false and the
        // G-buffer test alone is used.
        if (!touching && box != nullptr)
        {
            const int channels = BeginStencilVolume(*device, state, 0, 128);
            if (channels != -1)
            {
                DrawMeshWithMatrix(uint32_t(channels), *box, -1, boxMatrix, 0);
                marked = true;
            }
            EndStencilVolume(*device);
        }
        // Has to follow the stencil volume, which sets a pass of its own.
        const int channels = material->SetPass(0, state, 0);
        if (channels == -1)
            continue;
        WriteProbeValues(*device, probeRecord, blend, false);
        if (quad || box == nullptr)
        {
            if (device->GetUserBackfaceMode())
                device->SetForceCullMode(0);
            device->SetStencilState(gbufferOnly, 128);
            DrawFullScreenQuad(*device, camera, nearQuad);
            device->SetForceCullMode(-1);
            continue;
        }
        // The near plane may cut away the front of the box, so the raster and depth states made
        // for a camera inside the volume are used.
        if (nearQuad >= z - radius)
        {
            device->SetRasterState(inside);
            device->SetDepthState(greater);
        }
        if (marked)
            device->SetStencilState(insideMarked, 144);
        else
            device->SetStencilState(gbufferOnly, 128);
        DrawMeshWithMatrix(uint32_t(channels), *box, -1, boxMatrix, 0);
    }
    device->SetStencilState(disabled, 0);
    ExecuteCameraEvent(camera, kCameraEventAfterReflections, context.nodeQueue);
    return texture;
}

// Leaves lightingTarget as the active render target, so the caller has to bind its own again
// before drawing elsewhere.
void CompositeDeferredReflections(RenderLoopContext& context, RenderTexture* reflections, RenderTexture* lightingTarget, bool hdr)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = GetBuiltinLoopMaterial(kBuiltinShaderDeferredReflections, 2);
    if (device == nullptr || material == nullptr)
        return;
    Camera& camera = *context.camera;
    if (hdr)
        SetBlend(*material, 1, 1);
    else
        SetBlend(*material, 2, 0);
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    if (state.globals != nullptr && reflections != nullptr)
        state.globals->SetTextureWithID(TheReflectionNames().reflections, int32_t(reflections->GetTextureID()), kTexDim2D, 0);
    // The last probe may have left the flag at 0.
    SetAsQuad(true);
    RenderTexture::SetActive(lightingTarget, 0, -1, 0, RenderTexture::kDontSetViewport);
    DeviceMatrixScope matrices(*device);
    LoadFullScreenOrthoMatrix(*device, -1.0f, camera.GetProjectionFar());
    if (material->SetPass(1, state, 0) == -1)
        return;
    if (reflections != nullptr)
    {
        DynamicPropertySheet sheet(kMemTempAlloc);
        sheet.SetTextureWithID(TheReflectionNames().reflections, int32_t(reflections->GetTextureID()), kTexDim2D, 0);
        sheet.MergePendingEntries();
        device->SetShaderPropertiesCopied(sheet);
    }
    DrawFullScreenQuad(*device, camera, camera.GetProjectionNear() * 1.001f);
}
