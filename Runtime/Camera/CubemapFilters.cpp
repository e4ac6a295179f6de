/*
 * Filters cube maps on the GPU by drawing one quad per face, with the corner directions of the
 * face as texture coordinates. CubemapBlend and CubemapConvolve both load the face matrices,
 * create a CubeFaceDrawContext and draw through DrawFaces, which applies the material and calls
 * DrawCubeFace. Values set on the context's property sheet last for one face, as drawing it
 * empties the sheet. Materials are created on first use and cached in file-level pointers until
 * ForgetCubemapFilterMaterials.
 */
#include "Runtime/Camera/CubemapFilters.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/TextureSheet.h"

namespace
{
constexpr uint32_t kAuxiliaryHideFlags = 61;

Material* s_BlendMaterial = nullptr;
Material* s_BlurMaterial = nullptr;
Material* s_CopyMaterial = nullptr;

// A shader that is not found leaves the slot null, so the next call looks it up again.
Material* FilterMaterial(Material*& slot, const char* shaderName)
{
    if (slot == nullptr)
        if (Shader* shader = FindShaderByName(shaderName))
            slot = Material::CreateMaterial(shader, kAuxiliaryHideFlags);
    return slot;
}

int32_t Name(const char* name) { return FastPropertyName(name).index; }

// Corner directions per face (+X, -X, +Y, -Y, +Z, -Z).
const float kFaceCorners[6][4][3] = {
    { { 1, 1, 1 }, { 1, 1, -1 }, { 1, -1, -1 }, { 1, -1, 1 } },
    { { -1, 1, -1 }, { -1, 1, 1 }, { -1, -1, 1 }, { -1, -1, -1 } },
    { { -1, 1, -1 }, { 1, 1, -1 }, { 1, 1, 1 }, { -1, 1, 1 } },
    { { -1, -1, 1 }, { 1, -1, 1 }, { 1, -1, -1 }, { -1, -1, -1 } },
    { { -1, 1, 1 }, { 1, 1, 1 }, { 1, -1, 1 }, { -1, -1, 1 } },
    { { 1, 1, -1 }, { -1, 1, -1 }, { -1, -1, -1 }, { 1, -1, -1 } },
};

// Holds one property sheet for a whole filter call and gives up its reference in the destructor.
struct CubeFaceDrawContext
{
    GfxDevice& device;
    Material* material = nullptr;
    int channels = -1;
    ShaderPropertySheet* sheet = new ShaderPropertySheet();

    explicit CubeFaceDrawContext(GfxDevice& d) : device(d) {}
    ~CubeFaceDrawContext() { sheet->Release(); }
    CubeFaceDrawContext(const CubeFaceDrawContext&) = delete;
    CubeFaceDrawContext& operator=(const CubeFaceDrawContext&) = delete;

    // The pass is set once for a run of faces with the same material, so values that change per
    // face belong in the sheet. The channels that SetPass returns are needed by ImmediateBegin, so
    // this must run before DrawCubeFace.
    void UseMaterial(Material& wanted)
    {
        if (material == &wanted)
            return;
        material = &wanted;
        channels = wanted.SetPass(0, ShaderFX::GetShaderPassState(), 0);
    }
    void SetTexture(const char* name, Texture* texture)
    {
        const float scale[2] = { 1, 1 }, offset[2] = { 0, 0 };
        SetSheetTextureFromTexture(*sheet, Name(name), texture, scale, offset);
    }
};

void DrawCubeFace(CubeFaceDrawContext& context, RenderTexture* target, int mip, int face, float z)
{
    GfxDevice& device = context.device;
    RenderTexture::SetActive(target, mip, face, 0, 0);
    if (GetGraphicsCaps().clearsBeforeCubeFaceDraw)
    {
        const float red[4] = { 1, 0, 0, 0 };
        device.Clear(1, red, 1.0f, 0);
    }
    // The device gets a copy of the values, which is why the sheet can be emptied before the quad
    // is drawn.
    device.SetShaderPropertiesCopied(*context.sheet);
    context.sheet->Clear(true);
    const float(*c)[3] = kFaceCorners[face];
    // Pairs the vertices with the corners in reverse winding. For face 0, vertex (0,0) gets
    // (1,1,1), (0,1) gets (1,-1,1), (1,1) gets (1,-1,-1) and (1,0) gets (1,1,-1).
    static const int kCornerOrder[4] = { 0, 3, 2, 1 };
    static const float kVertices[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
    device.ImmediateBegin(kPrimitiveQuads, context.channels);
    for (int i = 0; i < 4; ++i)
    {
        const float* d = c[kCornerOrder[i]];
        device.ImmediateTexCoordAll(d[0], d[1], d[2]);
        device.ImmediateVertex(kVertices[i][0], kVertices[i][1], z);
    }
    device.ImmediateEnd();
}

// The 0..1 projection every face is drawn with; render textures on this
// device need no vertical flip.
void LoadFaceMatrices(GfxDevice& device) { LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f); }

// Draws the faces of faceMask of one mip with the context's material.
void DrawFaces(CubeFaceDrawContext& context, Material& material, RenderTexture* target, int mip, uint32_t faceMask, float& z, bool stepDepth)
{
    // Bit n of the mask selects face n, so 63 draws all six and 32 only -Z. The depth is passed by
    // reference and keeps falling across calls when stepDepth is set.
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1u << face)) == 0)
            continue;
        context.UseMaterial(material);
        DrawCubeFace(context, target, mip, face, z);
        if (stepDepth)
            z -= kCubeFaceDepthStep;
    }
}
} // namespace

// Only drops the pointers; the materials themselves are not destroyed here.
void ForgetCubemapFilterMaterials()
{
    s_BlendMaterial = s_BlurMaterial = s_CopyMaterial = nullptr;
}

// Computes e = (mip/6)^1.9 * 2 * size and returns roughly log2(e) - 1, linear between powers of
// two. For size 128 and mip 3, e is about 68.6, so k is 6 and the result is 5 + 4.6/64, about
// 5.07. The one-pixel mip gives 7, and an e below 1 gives -1.
float CubemapCompletionLevel(int size, int mip)
{
    if ((size >> mip) == 1)
        return 7.0f;
    const double r = double(mip) / 6.0;
    const double e = std::pow(r, 1.9) * (2.0 * double(size));
    if (e < 1.0)
        return -1.0f;
    // k stops at 8, so above 512 the fraction passes one and the level grows linearly: an e of
    // 1024 gives 7 + 3 = 10.
    int k = 8;
    while (k > 0 && std::ldexp(1.0, k) > e)
        --k;
    const double p = std::ldexp(1.0, k);
    return float((k - 1) + (e - p) / p);
}

bool CubemapBlend(Texture* sourceA, Texture* sourceB, RenderTexture* target, float blend)
{
    Material* material = FilterMaterial(s_BlendMaterial, "Hidden/CubeBlend");
    if (material == nullptr)
        return false;
    material->SetTexture(Name("_TexA"), sourceA);
    material->SetTexture(Name("_TexB"), sourceB);
    material->SetFloat(Name("_value"), std::clamp(blend, 0.0f, 1.0f));
    GfxDevice* device = GetGfxDevice();
    // The result reports only whether the material exists, so a null device or target draws
    // nothing and still returns true.
    if (device == nullptr || target == nullptr)
        return true;
    DeviceMatrixScope matrices(*device);
    LoadFaceMatrices(*device);
    CubeFaceDrawContext context(*device);
    const int size = target->GetDataWidth();
    for (int mip = 0; (size >> mip) >= 1; ++mip)
    {
        float z = kCubeFaceFirstDepth;
        context.sheet->SetFloat(Name("_Level"), float(mip));
        DrawFaces(context, *material, target, mip, 63, z, false);
        // A target without mips, or one that generates them itself, needs only mip 0 drawn.
        if (!target->HasMipMap() || target->GetGenerateMips())
            break;
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    return true;
}

int CubemapConvolve(RenderTexture* texture, RenderTexture* scratch, uint32_t flags, uint32_t faceMask, uint32_t firstMip, uint32_t lastMip,
    bool finalize)
{
    if (texture == nullptr || scratch == nullptr)
        return -1;
    Material* blur = FilterMaterial(s_BlurMaterial, "Hidden/CubeBlur");
    Material* copy = FilterMaterial(s_CopyMaterial, "Hidden/CubeCopy");
    if (blur == nullptr || copy == nullptr)
        return -1;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return -1;
    texture->SetFilterMode(0);
    scratch->SetFilterMode(0);
    // A frame is opened only when none is running, and only that one is closed at the end, so a
    // caller's frame stays open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    int result = 0;
    {
        // These objects live in an inner block so that they are destroyed before EndFrame.
        DeviceMatrixScope matrices(*device);
        LoadFaceMatrices(*device);
        CubeFaceDrawContext context(*device);
        const int size = texture->GetDataWidth();
        float z = kCubeFaceFirstDepth;
        bool onePixelDone = false;

        auto pass = [&](Material& material, Texture* from, float level, RenderTexture* to, int mip) {
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1u << face)) == 0)
                    continue;
                // Each face is drawn from a fresh sheet: the drawing clears it.
                context.SetTexture("_MainTex", from);
                context.sheet->SetFloat(Name("_Level"), level);
                if (&material == blur)
                {
                    // The texel size is that of the mip being written: size 128 at mip 3 gives
                    // 1/16.
                    context.sheet->SetFloat(Name("_Texel"), 1.0f / float(size >> mip));
                    context.sheet->SetFloat(Name("_Scale"), 1.0f);
                    context.sheet->SetFloat(Name("_Radius"), 3.0f);
                }
                DrawFaces(context, material, to, mip, 1u << face, z, true);
            }
        };

        for (uint32_t i = 1; (size >> i) >= 1; ++i)
        {
            if (i > lastMip)
                continue;
            if (i < firstMip)
            {
                // An even firstMip reads its source from scratch, so the mip below it is copied
                // there first: for firstMip 4, mip 3 is seeded. An odd firstMip reads from texture
                // and needs no seed. With kConvolveNoSeedCopy, scratch must already hold that mip.
                if (texture != scratch && i == firstMip - 1 && (i & 1) != 0 && (flags & kConvolveNoSeedCopy) == 0)
                {
                    pass(*copy, texture, float(firstMip - 1), scratch, int(firstMip - 1));
                    onePixelDone = (size >> i) == 1;
                }
                continue;
            }
            const bool odd = (i & 1) != 0;
            // Odd mips go from texture to scratch and even ones from scratch to texture, so a pass
            // does not read the texture it writes when the two differ. For size 8, mips 1 and 3
            // end up in scratch and mip 2 in texture.
            pass(*blur, odd ? static_cast<Texture*>(texture) : scratch, float(i - 1), odd ? scratch : texture, int(i));
            onePixelDone = (size >> i) == 1;
        }

        if (onePixelDone && finalize)
        {
            // Scratch already has the odd blurred mips; adding the even ones and those below
            // firstMip gives it a full chain to sample from.
            for (int j = 0; (size >> j) >= 1; ++j)
                if (uint32_t(j) < firstMip || (j & 1) == 0)
                    pass(*copy, texture, float(j), scratch, j);
            scratch->SetFilterMode(2);
            // Starts at 1, so mip 0 of texture keeps its content while each smaller mip is redrawn
            // from scratch at its completion level.
            for (int w = 1; (size >> w) >= 1; ++w)
                pass(*copy, scratch, CubemapCompletionLevel(size, w), texture, w);
            // Bit 32 is the last face, so a caller that works one face at a time gets 1 only from
            // the call that includes it.
            result = (faceMask & 32u) != 0 ? 1 : 0;
        }
        else if (texture != scratch && size >= 2)
        {
            // Brings the odd mips back from scratch, since the even ones were blurred straight
            // into texture.
            for (uint32_t i = 1; (size >> i) >= 1; i += 2)
            {
                if (i < firstMip || i > lastMip)
                    continue;
                pass(*copy, scratch, float(i), texture, int(i));
                result = ((faceMask & 32u) != 0 && (size >> i) == 1) ? 1 : 0;
            }
        }
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
    if (result != 0)
        texture->SetFilterMode(2);
    if (beganFrame)
        device->EndFrame();
    return result;
}
