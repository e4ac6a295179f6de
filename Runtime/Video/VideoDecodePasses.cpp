// The decode material of "Hidden/VideoDecode", its pass table and blits, and
// the processor's YCbCr-to-RGBA conversion.
#include "Runtime/Video/VideoDecodePasses.h"

#include <algorithm>
#include <mutex>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Video/MediaAttributes.h"
#include "Runtime/Video/VideoMedia.h"
#include "Runtime/Video/VideoMediaOutput.h"

// The names stand in the order of the first seven VideoDecodePassEntry values, because
// GetVideoDecodePass pairs entry i with name i. Reordering one side alone would make an entry draw
// with another entry's pass.
const char* const kVideoDecodeShaderName = "Hidden/VideoDecode";
const char* const kVideoDecodePassNames[7] = { "YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA",
    "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1", "Flip_SemiPlanarYCbCrA_To_RGBA" };

namespace
{
const char kFile[] = "Runtime/Video/VideoDecodePasses";

// These globals are filled on first use and reset together in CleanupVideoDecodePasses. gPasses
// and gComposite hold copies of the material pointer owned through gMaterial, so they must not
// outlive it.
VideoDecodeMaterial* gMaterial = nullptr;
VideoDecodePass gPasses[kVideoDecodePassCount];
bool gPassesBuilt = false;
VideoDecodePass gComposite;
std::once_flag* gCompositeOnce = nullptr;

void LogVideoError(const core::string& text)
{
    DebugLogMessage(text.c_str(), 0, kFile, 0, kLogModeError);
}

// Both strings must end at the same place, so a pass name that is a mere prefix of another does
// not match it.
bool EqualsIgnoringCase(const core::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i)
        if (ToLower(a[i]) != ToLower(b[i]))
            return false;
    return i == a.size() && b[i] == 0;
}

// Takes the first pass whose name matches and sets both fields together, so a record with a
// material also has a valid index. If a link in the chain from material to subshader is null, or
// no name matches, the error is logged and the record keeps -1 and null.
VideoDecodePass FindPass(const VideoDecodeMaterial& holder, const char* name)
{
    VideoDecodePass record;
    Shader* shader = holder.material ? holder.material->GetShader() : nullptr;
    ShaderFX::RuntimeShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
    ShaderFX::SubShader* sub = runtime && !runtime->subShaders.empty() ? runtime->subShaders[0] : nullptr;
    if (sub != nullptr)
        for (size_t i = 0; i < sub->passes.size(); ++i)
            if (sub->passes[i] && EqualsIgnoringCase(sub->passes[i]->name, name))
            {
                record.passIndex = int32_t(i);
                record.material = holder.material;
                return record;
            }
    LogVideoError(FormatString("Could not find video decode shader pass %s in shader %s", name, shader ? shader->GetName() : "<not found>"));
    return record;
}

int32_t AlphaParamID()
{
    static const int32_t id = FastPropertyName::IdOfName("_AlphaParam");
    return id;
}

int32_t LinearOutputID()
{
    static const int32_t id = FastPropertyName::IdOfName("_LinearOutput");
    return id;
}

RenderTexture* AsRenderTexture(Texture* texture)
{
    return dynamic_object_cast<RenderTexture>(static_cast<Object*>(texture));
}
} // namespace

// Creates the holder on the first call and returns that same holder until cleanup. A failed lookup
// is kept as well, with a null material, so the errors are logged once and not on every blit.
VideoDecodeMaterial& GetVideoDecodeMaterial()
{
    if (gMaterial != nullptr)
        return *gMaterial;
    // Allocated with a memory label by placement, which is why cleanup calls the destructor and
    // FreeMemory by hand with the same label.
    gMaterial = new (kMemVideo, 8, kFile, __LINE__) VideoDecodeMaterial();
    gMaterial->shader = FindShaderByName(kVideoDecodeShaderName);
    if (gMaterial->shader != nullptr && gMaterial->shader->GetRuntimeShader() != nullptr)
    {
        ShaderFX::SubShader* sub = gMaterial->shader->GetRuntimeShader()->GetActiveSubShader();
        if (sub == nullptr || sub->passes.empty())
            LogVideoError(FormatString("This custom render path shader needs to have at least %i passes.", 1));
        else
            gMaterial->material = Material::CreateMaterial(gMaterial->shader, 61);
    }
    // Names the first missing link from material to internal shader. A shader without passes,
    // reported above, leaves the material null and so logs this first message too.
    if (gMaterial->material == nullptr)
        LogVideoError(FormatString("Could not find material %s", kVideoDecodeShaderName));
    else if (gMaterial->material->GetShader() == nullptr)
        LogVideoError(FormatString("Material %s contains no shader.", kVideoDecodeShaderName));
    else if (gMaterial->material->GetShader()->GetRuntimeShader() == nullptr)
        LogVideoError(
            FormatString("Shader %s in material %s contains no internal shader.", gMaterial->material->GetShader()->GetName(), kVideoDecodeShaderName));
    return *gMaterial;
}

// Fills the whole table on the first request and returns a copy. Entries 7 to 10 have no name and
// stay at index -1, as does the record returned for an entry out of range.
VideoDecodePass GetVideoDecodePass(int32_t entry)
{
    if (!gPassesBuilt)
    {
        // Set before the lookups, whatever they find, so missing passes are not searched for and
        // logged again on each call.
        gPassesBuilt = true;
        const VideoDecodeMaterial& holder = GetVideoDecodeMaterial();
        for (int32_t i = 0; i < kVideoDecodePassCount; ++i)
            gPasses[i] = i < 7 ? FindPass(holder, kVideoDecodePassNames[i]) : VideoDecodePass();
    }
    return entry >= 0 && entry < kVideoDecodePassCount ? gPasses[entry] : VideoDecodePass();
}

// FindPass sets a material only along with a found pass, so this tests that the first pass exists,
// and not just that the material was created.
bool HasVideoDecodeMaterial()
{
    return GetVideoDecodePass(kVideoDecodeYCbCrToRGB1).material != nullptr;
}

// Returns false before touching the target when the entry has no pass. The material is shared by
// all entries, so both floats are set again on every blit: DrawVideoComposite leaves its own alpha
// and linear setting in them.
bool BlitVideoDecodePass(int32_t entry, Texture* source, Texture* target, const float scale[2], const float offset[2])
{
    const VideoDecodePass pass = GetVideoDecodePass(entry);
    if (pass.material == nullptr || pass.passIndex < 0)
        return false;
    pass.material->SetFloat(AlphaParamID(), 1.0f);
    // A picture's colours are encoded for the screen, where a linear project's targets hold light.
    pass.material->SetFloat(LinearOutputID(), GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    ImageBlit::Blit(source, AsRenderTexture(target), 0, *pass.material, pass.passIndex, kBlitSetRenderTarget | kBlitSetMainTexture, -1,
        Vector2f(scale[0], scale[1]), Vector2f(offset[0], offset[1]));
    return true;
}

// The blit binds luma as the main texture, so the chroma has to be put on the material beforehand.
// It goes to _SecondTex, and the material keeps it after the blit.
bool BlitVideoDecodeChroma(int32_t entry, Texture* luma, Texture* chromaA, Texture* target)
{
    const VideoDecodePass pass = GetVideoDecodePass(entry);
    if (pass.material != nullptr)
        pass.material->SetTexture(FastPropertyName::IdOfName("_SecondTex"), chromaA);
    static const float kScale[2] = { 1.0f, 1.0f }, kOffset[2] = { 0.0f, 0.0f };
    return BlitVideoDecodePass(entry, luma, target, kScale, kOffset);
}

bool BlitVideoDecodePlanes(int32_t entry, Texture* luma, Texture* chromaA, Texture* chromaB, Texture* target)
{
    // Entries 0 to 2 are the ones that get a third texture. For the others chromaB is ignored, so
    // callers may pass whatever they hold, null included.
    if (entry >= 0 && entry <= 2)
    {
        const VideoDecodePass pass = GetVideoDecodePass(entry);
        if (pass.material != nullptr)
            pass.material->SetTexture(FastPropertyName::IdOfName("_ThirdTex"), chromaB);
    }
    return BlitVideoDecodeChroma(entry, luma, chromaA, target);
}

// The kind matters only with alpha. Planar with alpha gives kVideoDecodeYCbCrAToRGBA for kind 1
// and kVideoDecodeYCbCrAToRGBAFull for kind 3, while without alpha the layout alone decides. The
// two Flip_RGBA entries are not chosen here.
int32_t ChooseVideoDecodePassFor(bool planar, bool alpha, int32_t kind)
{
    if (!alpha)
        return planar ? kVideoDecodeYCbCrToRGB1 : kVideoDecodeFlipSemiPlanarToRGB1;
    if (kind == 0)
        return kVideoDecodeYCbCrAToRGBAFull;
    if (planar)
        return kind == 1 ? kVideoDecodeYCbCrAToRGBA : kVideoDecodeYCbCrAToRGBAFull;
    return kVideoDecodeFlipSemiPlanarAToRGBA;
}

int32_t ChooseVideoDecodePass(const VideoMediaMemoryOutput& output)
{
    return ChooseVideoDecodePassFor(output.IsPlanar(), output.HasAlpha(), output.GetMedia().GetAttributes().GetMediaKind());
}

// Draws the texture as one quad with the given alpha, into whatever target the device has set.
bool DrawVideoComposite(Texture* texture, float x0, float y0, float x1, float y1, float z, float uA, float vA, float uB, float vB, float alpha)
{
    // A once_flag cannot be reset, so it is held by pointer: cleanup deletes it and the next draw
    // looks the pass up again.
    if (gCompositeOnce == nullptr)
        gCompositeOnce = new std::once_flag();
    std::call_once(*gCompositeOnce, [] { gComposite = FindPass(GetVideoDecodeMaterial(), "Composite_RGBA_TO_RGBA"); });
    if (gComposite.material == nullptr || gComposite.passIndex < 0)
        return true;
    Material& material = *gComposite.material;
    const int32_t mainTex = FastPropertyName::IdOfName("_MainTex");
    material.SetTexture(mainTex, texture);
    material.SetFloat(AlphaParamID(), alpha);
    material.SetFloat(LinearOutputID(), 0.0f);
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr)
        return true;
    GfxDevice& device = *devicePointer;
    ShaderFX::ShaderPassState state;
    // SetPass comes before ImmediateBegin because it returns the vertex channels that the quad has
    // to supply.
    const int channels = material.SetPass(gComposite.passIndex, state, 0);
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // A texture coordinate applies to the vertex that follows it. The corners run round the quad,
    // with uA and vA at (x0, y0) and uB and vB at (x1, y1), so a caller can flip the picture by
    // swapping vA and vB.
    device.ImmediateTexCoordAll(uA, vA, 0.0f);
    device.ImmediateVertex(x0, y0, z);
    device.ImmediateTexCoordAll(uA, vB, 0.0f);
    device.ImmediateVertex(x0, y1, z);
    device.ImmediateTexCoordAll(uB, vB, 0.0f);
    device.ImmediateVertex(x1, y1, z);
    device.ImmediateTexCoordAll(uB, vA, 0.0f);
    device.ImmediateVertex(x1, y0, z);
    device.ImmediateEnd();
    // Unbinds the texture, so the long-lived material does not go on referring to one that its
    // owner may destroy.
    material.SetTexture(mainTex, nullptr);
    return true;
}

// Any entry would do, since the first request builds the whole table. Calling this early moves the
// shader lookup and its errors out of the first blit.
void InitVideoDecodePasses()
{
    GetVideoDecodePass(0);
}

// Returns everything to the state before first use, so the passes can be built again afterwards.
// The material is destroyed because it was created here, while the shader was merely found and is
// left alone.
void CleanupVideoDecodePasses()
{
    if (gMaterial != nullptr)
    {
        if (gMaterial->material != nullptr)
            Object::DestroySingle(gMaterial->material);
        gMaterial->~VideoDecodeMaterial();
        FreeMemory(gMaterial, kMemVideo);
        gMaterial = nullptr;
    }
    // These records still point at the material just destroyed, so they are cleared along with the
    // flag that would otherwise keep them in use.
    for (VideoDecodePass& pass : gPasses)
        pass = VideoDecodePass();
    gPassesBuilt = false;
    gComposite = VideoDecodePass();
    // Found again on its next use.
    delete gCompositeOnce;
    gCompositeOnce = nullptr;
}

// ---- The processor conversion ----

namespace
{
// Limits before narrowing, since a plain cast would wrap: 256 would become 0 and turn a bright
// pixel dark.
inline uint8_t Limit(int32_t value)
{
    value = value < 0 ? 0 : value;
    return uint8_t(value > 255 ? 255 : value);
}

enum AlphaSource
{
    kAlphaOpaque,
    kAlphaPlane,
    kAlphaSplit
};

// One row in pixel pairs that share a chroma sample; a row per kind of alpha
// so that the loop has no branch the compiler cannot lift.
template<AlphaSource kAlpha>
void ConvertRow(const uint8_t* ys, const uint8_t* us, const uint8_t* vs, const uint8_t* as, int32_t width, uint8_t* out)
{
    const int32_t pairs = width >> 1;
    for (int32_t i = 0; i < pairs; ++i)
    {
        const int32_t u = us[i], v = vs[i];
        // Fixed point with 6 fraction bits. The constants fold in the chroma centre of 128 and the
        // luma floor of 16: 14240 is 102 * 128 + 74 * 16. For y 16 and u and v 128, red is (1184 +
        // 13056 - 14240) >> 6 = 0; for y 235 it is (17390 - 1184) >> 6 = 253.
        const int32_t rv = 102 * v - 14240, guv = -52 * v - 25 * u + 8672, bu = 127 * u - 17440;
        const int32_t c0 = 74 * ys[2 * i], c1 = 74 * ys[2 * i + 1];
        uint8_t* p = out + 8 * i;
        p[0] = Limit((c0 + rv) >> 6);
        p[1] = Limit((c0 + guv) >> 6);
        p[2] = Limit((c0 + bu) >> 6);
        // Alpha bytes are copied unscaled, unlike luma. For the opaque kind `as` is null and is
        // not read.
        p[3] = kAlpha == kAlphaOpaque ? 255 : as[2 * i];
        p[4] = Limit((c1 + rv) >> 6);
        p[5] = Limit((c1 + guv) >> 6);
        p[6] = Limit((c1 + bu) >> 6);
        p[7] = kAlpha == kAlphaOpaque ? 255 : as[2 * i + 1];
    }
    // An odd width leaves one pixel with a chroma sample of its own. At width 5 the loop makes
    // pixels 0 to 3 and this makes pixel 4 from chroma sample 2, so a chroma row must hold (width
    // + 1) / 2 samples.
    if (width & 1)
    {
        const int32_t x = width - 1;
        const int32_t u = us[x >> 1], v = vs[x >> 1], c = 74 * ys[x];
        uint8_t* p = out + 4 * x;
        p[0] = Limit((c + 102 * v - 14240) >> 6);
        p[1] = Limit((c - 52 * v - 25 * u + 8672) >> 6);
        p[2] = Limit((c + 127 * u - 17440) >> 6);
        p[3] = kAlpha == kAlphaOpaque ? 255 : as[x];
    }
}
} // namespace

void ConvertYUV420ToRGBA(const YUV420Planes& p, int32_t width, int32_t height, int32_t rowBytes, uint8_t* rgba)
{
    const AlphaSource alpha = !p.hasAlpha ? kAlphaOpaque : (p.alpha ? kAlphaPlane : kAlphaSplit);
    for (int32_t row = 0; row < height; ++row)
    {
        // Widened before multiplying, so large pictures do not overflow 32 bits. Luma advances
        // every row and chroma every second one: rows 2 and 3 both read chroma row 1.
        const uint8_t* ys = p.y + ptrdiff_t(row) * p.yStride;
        const uint8_t* us = p.u + ptrdiff_t(row >> 1) * p.uStride;
        const uint8_t* vs = p.v + ptrdiff_t(row >> 1) * p.vStride;
        uint8_t* out = rgba + ptrdiff_t(row) * rowBytes;
        switch (alpha)
        {
            case kAlphaOpaque:
                ConvertRow<kAlphaOpaque>(ys, us, vs, nullptr, width, out);
                break;
            case kAlphaPlane:
                ConvertRow<kAlphaPlane>(ys, us, vs, p.alpha + ptrdiff_t(row) * p.alphaStride, width, out);
                break;
            case kAlphaSplit:
                // The alpha of the colour at x is the luma at x + width of the same coded row.
                ConvertRow<kAlphaSplit>(ys, us, vs, ys + width, width, out);
                break;
        }
    }
}
