/*
 * Draws a request's objects through their materials' meta passes into a temporary target, reads
 * the texels back and copies them to the caller's buffer. RenderGIAlbedo and RenderGIEmission both
 * enter Produce, which has RenderImage set up the device and DrawObjects issue the draws. With
 * post-processing on, the image is dilated and then halved before the copy. The draws talk to the
 * shaders through the global property sheet and the device's matrices, which RenderImage saves and
 * puts back. Alpha links the stages: zero means that no draw covered the texel.
 */
#include "Runtime/GI/GIMetaPass.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// A zero or negative setting counts as 1, so DrawObjects can divide by the result.
float AlbedoBoost()
{
    const float boost = GetGISettings().m_AlbedoBoost;
    return boost > 0.0f ? boost : 1.0f;
}

// Does nothing while the pass state has no global sheet.
void SetGlobalVector(const char* name, float x, float y, float z, float w)
{
    ShaderFX::ShaderPassState& pass = ShaderFX::GetShaderPassState();
    if (pass.globals != nullptr)
    {
        const float v[4] = { x, y, z, w };
        pass.globals->SetVector(FastPropertyName::IdOfName(name), v);
    }
}

void SetGlobalFloat(const char* name, float v)
{
    ShaderFX::ShaderPassState& pass = ShaderFX::GetShaderPassState();
    if (pass.globals != nullptr)
        pass.globals->SetFloat(FastPropertyName::IdOfName(name), v);
}

// The "Standard" shader's material, shared by every object whose material has no meta pass.
Material* DefaultMetaMaterial(int& metaPass)
{
    static Material* s_Material = nullptr;
    static int32_t s_ID = 0;
    static int s_Pass = -1;
    // The instance ID tells whether the cached material still exists without dereferencing a
    // pointer that may dangle; a destroyed one is made anew. If the shader isn't found, null is
    // returned and the next call searches again. The pass index may be -1 or left from an earlier
    // material, so callers check both results.
    if (s_Material == nullptr || Object::IDToPointer(s_ID) != s_Material)
    {
        s_Material = nullptr;
        if (Shader* standard = FindShaderByName("Standard"))
        {
            s_Material = Material::CreateMaterial(standard, 61);
            s_ID = s_Material->GetInstanceID();
            s_Pass = FindMetaPass(*s_Material);
        }
    }
    metaPass = s_Pass;
    return s_Material;
}

// Bit 1 of the material's flags admits realtime emission, bit 2 baked emission, and bit 4 vetoes
// both. With only baked emission requested, flags 3 draw, while 1 and 6 do not.
bool DrawsEmission(const Material& m, uint32_t flags)
{
    const uint32_t f = m.GetLightmapFlags();
    return ((flags & kGIRealtimeEmissive) != 0 && (f & 1) != 0 && (f & 4) == 0)
        || ((flags & kGIBakedEmissive) != 0 && (f & 2) != 0 && (f & 4) == 0);
}

void DrawObjects(const GIRenderRequest& r, bool albedo)
{
    GfxDevice& device = *GetGfxDevice();
    const bool firstSet = (r.flags & kGIFirstLightmapUVs) != 0;
    SetGlobalVector("voror_MetaVertexControl", firstSet ? 1.0f : 0.0f, firstSet ? 0.0f : 1.0f, 0, 0);
    // An albedo render turns on the first component even if the request lacks the albedo flag; the
    // second follows the emissive flags in either mode.
    SetGlobalVector("voror_MetaFragmentControl", ((r.flags & kGIRenderAlbedo) != 0 || albedo) ? 1.0f : 0.0f,
        (r.flags & (kGIRealtimeEmissive | kGIBakedEmissive)) != 0 ? 1.0f : 0.0f, 0, 0);
    SetGlobalFloat("voror_OneOverOutputBoost", 1.0f / AlbedoBoost());
    SetGlobalFloat("voror_MaxOutputValue", 0.97f);
    SetGlobalFloat("voror_UseLinearSpace", GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    int defaultPass = -1;
    Material* defaultMaterial = DefaultMetaMaterial(defaultPass);

    for (int i = 0; i < r.objectCount; ++i)
    {
        const GIMetaObject& o = r.objects[i];
        // An ID that no longer resolves, or resolves to something other than a mesh renderer, is
        // skipped without a log.
        MeshRenderer* renderer = dynamic_object_cast<MeshRenderer>(Object::IDToPointer(o.instanceID));
        if (renderer == nullptr)
            continue;
        renderer->UpdateCachedMesh();
        Mesh* mesh = renderer->GetCachedMesh();
        const int materialCount = renderer->GetMaterialCount();
        if (mesh == nullptr || materialCount == 0)
            continue;
        const char* objectName = renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObject().GetName() : "N/A";
        // Both placements get the same values, so the object lands in the same spot whichever
        // lightmap UV set the vertex control picks.
        SetBuiltinVectorByName(device, "voror_LightmapST", o.lightmapST[0], o.lightmapST[1], o.lightmapST[2], o.lightmapST[3]);
        SetBuiltinVectorByName(device, "voror_DynamicLightmapST", o.lightmapST[0], o.lightmapST[1], o.lightmapST[2], o.lightmapST[3]);
        for (int m = 0; m < materialCount; ++m)
        {
            Material* material = dynamic_object_cast<Material>(Object::IDToPointer(renderer->GetMaterialID(m)));
            Material* drawn = material;
            int pass = material != nullptr ? FindMetaPass(*material) : -1;
            // A missing material, or one without a meta pass, falls back to the shared default.
            if (pass < 0)
            {
                drawn = defaultMaterial;
                pass = defaultPass;
            }
            if (drawn == nullptr || pass < 0)
            {
                LogFormat(kLogModeError, __LINE__,
                    "GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be affecting GI.\n",
                    material != nullptr ? material->GetName() : "N/A", objectName);
                continue;
            }
            // The emission test asks the object's own material, not the fallback being drawn. An
            // empty slot therefore never draws in an emission render, though it does draw in an
            // albedo one.
            if (!albedo && (material == nullptr || !DrawsEmission(*material, r.flags)))
                continue;
            const Shader* shader = drawn->GetShader();
            const int channels = drawn->SetPass(pass, ShaderFX::GetShaderPassState(), shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
            if (channels == -1)
            {
                LogFormat(kLogModeError, __LINE__,
                    "GI: Setting up material '%s' failed. Does your shader have compilation errors? Object '%s' will not be affecting GI.",
                    drawn->GetName(), objectName);
                continue;
            }
            // The lightmap placement also travels in a per-draw sheet, as the loops' draws carry it.
            ShaderPropertySheet sheet;
            sheet.SetVector(FastPropertyName::IdOfName("voror_LightmapST"), o.lightmapST);
            sheet.SetVector(FastPropertyName::IdOfName("voror_DynamicLightmapST"), o.lightmapST);
            device.SetShaderPropertiesCopied(sheet);
            DrawMeshSubMeshes(uint32_t(channels), *mesh, renderer->GetSubsetIndex(m));
        }
    }
    // Zeroed so that later draws reading these globals don't inherit this request's choices.
    SetGlobalVector("voror_MetaVertexControl", 0, 0, 0, 0);
    SetGlobalVector("voror_MetaFragmentControl", 0, 0, 0, 0);
}

bool RenderImage(const GIRenderRequest& r, bool albedo, std::vector<uint8_t>& image)
{
    GfxDevice* device = GetGfxDevice();
    TempBufferPool* pool = GetTempBufferPool();
    if (device == nullptr || pool == nullptr || r.width <= 0 || r.height <= 0)
        return false;
    RenderTexture* target = pool->GetTempBuffer(r.width, r.height, 0, 0, 0, albedo ? 0 : 1);
    if (target == nullptr)
        return false;
    // A frame is opened only if the caller has none open, and only then closed at the end, so
    // frames never nest.
    const bool began = !device->IsInsideFrame();
    if (began)
        device->BeginFrame();
    const bool srgb = device->GetSRGBWrite();
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    device->SetSRGBWrite(albedo);
    // Alpha is cleared to 0 because DilateGIImage takes zero alpha as an empty texel.
    const float black[4] = { 0, 0, 0, 0 };
    device->Clear(7, black, 1.0f, 0);
    const Matrix4x4f view = device->GetViewMatrix(), world = device->GetWorldMatrix(), projection = device->GetProjectionMatrix();
    const bool inverted = device->GetInvertProjection();
    device->SetInvertProjectionMatrix(false);
    Matrix4x4f ortho;
    // With identity view and world matrices, the unit square fills the target: a vertex output at
    // x = 0.25 lands at texel 128 of a 512-wide image.
    ortho.SetOrtho(0, 1, 0, 1, -1, 1);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
    DrawObjects(r, albedo);
    const bool wire = device->GetWireframe();
    // The second, wireframe draw marks texels along triangle edges whose centres the solid fill
    // misses, so triangles thinner than a texel still leave a value.
    device->SetWireframe(true);
    DrawObjects(r, albedo);
    device->SetWireframe(wire);
    image.assign(size_t(r.width) * size_t(r.height) * 4, 0);
    // The readback needs the target still active, so it comes before the release below.
    const bool read = device->ReadbackImage(0, 0, r.width, r.height, 4, image.data());
    device->SetSRGBWrite(srgb);
    device->SetInvertProjectionMatrix(inverted);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    pool->ReleaseTempBuffer(target);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    if (began)
        device->EndFrame();
    return read;
}

// The destination must hold width × height × 4 bytes, or the reduced size when post-processing:
// 256 × 128 with two reductions writes 64 × 32 × 4 = 8192 bytes. It stays untouched on failure.
bool Produce(const GIRenderRequest& r, bool albedo)
{
    if (r.destination == nullptr)
        return false;
    std::vector<uint8_t> image;
    if (!RenderImage(r, albedo, image))
        return false;
    if (!r.postProcess)
    {
        std::memcpy(r.destination, image.data(), image.size());
        return true;
    }
    int w = r.width, h = r.height;
    // Dilation goes first: the chart IDs are indexed at full resolution, and halving first would
    // average empty texels into chart borders.
    DilateGIImage(image.data(), w, h, r.dilations, r.chartIDs);
    ReduceGIImage(image.data(), w, h, r.reductions);
    std::memcpy(r.destination, image.data(), size_t(w) * size_t(h) * 4);
    return true;
}
} // namespace

// Returns the pass index within the active subshader, or within the first one when the active
// index is out of range; -1 if there is none.
int FindMetaPass(Material& material)
{
    Shader* shader = material.GetShader();
    ShaderFX::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return -1;
    const int active = shader->GetActiveSubShaderIndex();
    const ShaderFX::SubShader& sub = *runtime->subShaders[size_t(active >= 0 && size_t(active) < runtime->subShaders.size() ? active : 0)];
    const ShaderTagID meta = GetPassTypeTag(kPassMeta);
    // Searches from the end, so with meta passes at 1 and 3 the result is 3.
    for (int i = sub.GetPassCount() - 1; i >= 0; --i)
        if (sub.passes[size_t(i)]->GetTag(kTagLightMode) == meta)
            return i;
    return -1;
}

bool RenderGIAlbedo(const GIRenderRequest& request)
{
    if (GetGfxDevice() == nullptr || GetGfxDevice()->GetRenderer() == kGfxRendererNull)
    {
        LogError("Error: Global Illumination requires a graphics device to render albedo.", __LINE__);
        return false;
    }
    return Produce(request, true);
}

// Without a device this returns false with no log, through the check in RenderImage.
bool RenderGIEmission(const GIRenderRequest& request)
{
    return Produce(request, false);
}

// Each pass grows the covered area by one texel, so three passes fill a border three texels wide.
// With chart IDs, one per texel, an empty texel borrows only from neighbours of its own chart;
// null lets it borrow from any.
void DilateGIImage(uint8_t* rgba, int width, int height, int passes, const uint32_t* chartIDs)
{
    if (width <= 0 || height <= 0 || passes <= 0)
        return;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Reading from one buffer and writing to the other keeps texels filled in this pass from
    // feeding their neighbours, which would smear colour along the scan direction.
    std::vector<uint8_t> a(rgba, rgba + bytes), b(bytes, 0);
    for (int p = 0; p < passes; ++p)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
                // Covered texels are copied as they are, so rendered values survive all passes.
                if (a[at + 3] != 0)
                {
                    std::memcpy(&b[at], &a[at], 4);
                    continue;
                }
                float sum[3] = { 0, 0, 0 }, alpha = 0;
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        const size_t n = (size_t(ny) * size_t(width) + size_t(nx)) * 4;
                        if (a[n + 3] == 0)
                            continue;
                        if (chartIDs != nullptr && chartIDs[n / 4] != chartIDs[at / 4])
                            continue;
                        const float w = a[n + 3] / 255.0f;
                        for (int c = 0; c < 3; ++c)
                            sum[c] += a[n + size_t(c)] / 255.0f * w;
                        alpha += w;
                        ++count;
                    }
                if (count == 0)
                {
                    std::memset(&b[at], 0, 4);
                    continue;
                }
                // Colour is weighted by alpha, while alpha is a plain mean over the covered
                // neighbours. Reds 200 at alpha 255 and 100 at alpha 51 give (200 + 100 × 0.2) /
                // 1.2 = 183, with alpha 153. The count check above also rules out a zero divisor.
                for (int c = 0; c < 3; ++c)
                    b[at + size_t(c)] = uint8_t(std::min(255.0f, sum[c] / alpha * 255.0f));
                b[at + 3] = uint8_t(std::min(255.0f, alpha / float(count) * 255.0f));
            }
        std::swap(a, b);
    }
    std::memcpy(rgba, a.data(), bytes);
}

// Halves the image in place up to `times` times and returns the final size through the references.
// It stops once a side is below 2: 8 × 2 becomes 4 × 1 and stays there. An odd last row or column
// is dropped, so 5 × 4 gives 2 × 2.
void ReduceGIImage(uint8_t* rgba, int& width, int& height, int times)
{
    for (int t = 0; t < times && width >= 2 && height >= 2; ++t)
    {
        const int w = width / 2, h = height / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    auto at = [&](int sx, int sy) { return int(rgba[(size_t(sy) * size_t(width) + size_t(sx)) * 4 + size_t(c)]); };
                    const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                    // Writing into the source works because the packed output position never
                    // passes a texel still to be read. The mean rounds down: 255, 0, 0, 0 gives
                    // 63.
                    rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum / 4);
                }
        // The old width is the row stride of the reads above, so it changes only after the whole
        // level is done.
        width = w;
        height = h;
    }
}
