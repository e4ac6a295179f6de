/*
 * Creates blank textures for the GI views and draws debug pictures of them on the current graphics
 * device. One kind number runs through the code: it picks format and filtering when
 * BuildSystemTexture makes a texture, and decode values and UV set when ShowGITexture draws one.
 * The drawing functions rely on small setup helpers that fill a cached debug material, apply its
 * pass 0 and hand back the channels for the draw call, with -1 meaning that nothing can be drawn.
 * Device matrices changed for a drawing are put back before the function returns.
 */
#include "Runtime/GI/GISystemTextures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kRGBA32 = 4;
// Also serves as the index into the device's supportsTextureFormat table, so it must stay a valid
// format number there.
constexpr int kRGB9e5 = 22;

bool SupportsRGB9e5()
{
    return GetGraphicsCaps().supportsTextureFormat[kRGB9e5];
}

// Keeps one material per shader name across calls. Only the three names in the table are served;
// another name gives null. A shader that is not found also gives null, and since nothing is stored
// then, the next call tries again.
Material* DebugMaterial(const char* shaderName)
{
    struct Slot
    {
        const char* name;
        Material* material;
        int32_t id;
    };
    static Slot s_Slots[3] = { { "Hidden/GIDebug/TextureUV", nullptr, 0 }, { "Hidden/GIDebug/UV1sAsPositions", nullptr, 0 },
        { "Unlit/Color", nullptr, 0 } };
    for (Slot& s : s_Slots)
        if (std::strcmp(s.name, shaderName) == 0)
        {
            // The kept pointer may outlive its material, so it is used only while the stored
            // instance ID still resolves to that same address. Otherwise the slot is filled with a
            // new material below.
            if (s.material != nullptr && Object::IDToPointer(s.id) == s.material)
                return s.material;
            Shader* shader = FindShaderByName(shaderName);
            if (shader == nullptr)
                return nullptr;
            s.material = Material::CreateMaterial(shader, 61);
            s.id = s.material->GetInstanceID();
            return s.material;
        }
    return nullptr;
}

// Material properties must be set before this call, since it applies the pass. The active
// subshader is used, or index 0 when the material has no shader.
int ApplyPass0(Material& m)
{
    const Shader* shader = m.GetShader();
    return m.SetPass(0, ShaderFX::GetShaderPassState(), shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
}

// The same rectangle goes out under the static and the dynamic name, so the setting of _StaticUV1
// does not matter here.
void SetLightmapST(GfxDevice& device, const float st[4])
{
    SetBuiltinVectorByName(device, "voror_LightmapST", st[0], st[1], st[2], st[3]);
    SetBuiltinVectorByName(device, "voror_DynamicLightmapST", st[0], st[1], st[2], st[3]);
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName::IdOfName("voror_LightmapST"), st);
    sheet.SetVector(FastPropertyName::IdOfName("voror_DynamicLightmapST"), st);
    device.SetShaderPropertiesCopied(sheet);
}

int SetupTexturePass(GfxDevice& device, Texture& texture, int kind, const float st[4], const float decode[4])
{
    Material* m = DebugMaterial("Hidden/GIDebug/TextureUV");
    if (m == nullptr)
        return -1;
    m->SetTexture(FastPropertyName::IdOfName("_MainTex"), &texture);
    // These kinds are drawn with the static UV set; kinds 0 to 4 and 7 turn the flag off.
    const bool staticUV = kind == 5 || kind == 6 || kind == 8 || kind == 9 || kind == 10 || kind == 11 || kind == 12;
    m->SetFloat(FastPropertyName::IdOfName("_StaticUV1"), staticUV ? 1.0f : 0.0f);
    float hdr[4];
    GetGIDebugDecodeValues(kind, decode, hdr);
    m->SetColor(FastPropertyName::IdOfName("_Decode_HDR"), hdr);
    // Only kinds 2, 3 and 10 ask for the conversion, and only while the active colour space is 0.
    const bool convert = (kind == 2 || kind == 3 || kind == 10) && GetActiveColorSpace() == 0;
    m->SetFloat(FastPropertyName::IdOfName("_ConvertToLinearSpace"), convert ? 1.0f : 0.0f);
    SetLightmapST(device, st);
    return ApplyPass0(*m);
}

int SetupColorPass(const ColorRGBAf& color)
{
    Material* m = DebugMaterial("Unlit/Color");
    if (m == nullptr)
        return -1;
    const float c[4] = { color.r, color.g, color.b, color.a };
    m->SetColor(FastPropertyName::IdOfName("_Color"), c);
    return ApplyPass0(*m);
}

// A lightmapSet of -1 means that there is no layout to draw. Set 0 selects the static UVs, other
// values the dynamic ones.
int SetupLayoutPass(GfxDevice& device, int lightmapSet, const float st[4])
{
    Material* m = DebugMaterial("Hidden/GIDebug/UV1sAsPositions");
    if (m == nullptr || lightmapSet == -1)
        return -1;
    const float c[4] = { 125 / 255.0f, 176 / 255.0f, 250 / 255.0f, 95 / 255.0f };
    m->SetColor(FastPropertyName::IdOfName("_Color"), c);
    m->SetFloat(FastPropertyName::IdOfName("_StaticUV1"), lightmapSet == 0 ? 1.0f : 0.0f);
    SetLightmapST(device, st);
    return ApplyPass0(*m);
}

// The viewport stays set after the draw. ShowGITexture depends on this: the layout it draws last
// lands in the rectangle of the picture.
void FillViewport(GfxDevice& device, int channels, int x, int y, int width, int height)
{
    device.SetViewport(RectInt{ x, y, width, height });
    DrawFullTargetQuad(device, uint32_t(channels), false, Rectf(0, 0, 1, 1));
}
} // namespace

GITextureKindInfo GetGITextureKindInfo(int kind)
{
    switch (kind)
    {
        case 0: return { " Charting", kRGBA32, 0, 1, true };
        case 1: return { " Albedo", kRGBA32, 0, 1, true };
        case 2: return { " Emissive RGBM", kRGBA32, 2, 0, true };
        // GetGIDebugDecodeValues makes the same support test for kind 3, so format and decode
        // values have to be changed together.
        case 3: return SupportsRGB9e5() ? GITextureKindInfo{ " Irradiance RGB9e5", kRGB9e5, 0, 0, false }
                                        : GITextureKindInfo{ " Irradiance RGBM", kRGBA32, 2, 0, false };
        case 4: return { " Directionality RGBM", kRGBA32, 2, 0, false };
        case 5: return { " Baked", kRGBA32, 2, 1, false };
        case 6: return { " Baked Dir", kRGBA32, 0, 1, false };
        case 7: return { " Input Workspace", kRGBA32, 0, 1, true };
        case 9: return { " Baked Albedo", 5, 0, 1, true };
        case 10: return { " Baked Emissive", 5, 0, 1, true };
        case 11: return { " Baked Charting", kRGBA32, 0, 1, true };
        case 12: return { " Baked Texel Validity", kRGBA32, 0, 1, true };
        // Kinds without a case, such as 8, end here. The null suffix is the sign
        // BuildSystemTexture uses to log its message.
        default: return { nullptr, kRGBA32, 0, 1, false };
    }
}

Texture2D* BuildSystemTexture(int width, int height, int kind)
{
    const GITextureKindInfo info = GetGITextureKindInfo(kind);
    // An unhandled kind is only logged; the texture is still built from the default entry, with no
    // suffix in its name.
    if (info.suffix == nullptr)
        LogError("Explicitly handle all the GI texture types in BuildSystemTexture.", __LINE__);
    Texture2D* t = Texture2D::CreateFromScript(width, height, info.format, false, info.colorSpace == 0, nullptr);
    if (t == nullptr)
        return nullptr;
    char name[96];
    std::snprintf(name, sizeof(name), "Voror GI (%dx%d)%s", width, height, info.suffix != nullptr ? info.suffix : "");
    t->SetName(name);
    t->SetHideFlags(61);
    t->SetWrapMode(1);
    t->SetUsageMode(info.lightmapFormat);
    t->SetStoredColorSpace(info.colorSpace);
    // Comes before the memset so that the zeroes are written to data belonging to this texture
    // alone.
    t->UnshareTextureData();
    if (SharedTextureData* data = t->GetImageData())
        std::memset(data->GetData(), 0, data->GetBufferSize());
    // Has to follow the clearing, because it sends the zeroed pixels on to the device.
    t->Apply(false, false);
    if (info.pointFilter)
        t->SetFilterMode(0);
    return t;
}

void GetGIDebugDecodeValues(int kind, const float lightmapDecode[4], float out[4])
{
    // The values are gathered in a local array first, so `out` may be the same array as
    // `lightmapDecode`. Kinds without a branch below keep -1, 1, 0, 0.
    float v[4] = { -1, 1, 0, 0 };
    if (kind == 2 || kind == 10)
        v[0] = 97;
    else if (kind == 3)
        v[0] = SupportsRGB9e5() ? -1.0f : 5.0f;
    else if (kind == 5 && lightmapDecode != nullptr)
        std::memcpy(v, lightmapDecode, sizeof(v));
    std::memcpy(out, v, sizeof(v));
}

void GetGIDebugViewSize(int w, int h, int screenWidth, int screenHeight, float scale, int& width, int& height)
{
    // Written as a negated test so that a NaN scale also takes the unscaled path. Empty textures
    // leave here too, before the divisions by w and height ratio below.
    if (!(scale > 0) || w <= 0 || h <= 0)
    {
        width = w;
        height = h;
        return;
    }
    // Leaves 10 pixels of margin, and the cast after adding 0.5 rounds at scale 1. On a 1010 × 510
    // screen this gives 1000 × 500: a 1024 × 256 texture has aspect 0.25 and becomes 1000 × 250,
    // while a square one is limited by height and becomes 500 × 500.
    const int availableWidth = int((float(screenWidth) - 10 + 0.5f) * scale);
    const int availableHeight = int((float(screenHeight) - 10 + 0.5f) * scale);
    const float aspect = float(h) / float(w);
    height = std::min(availableHeight, int(aspect * float(availableWidth)));
    width = int(float(height) / aspect);
}

bool ShowGITexture(Texture* texture, int lightmapSet, Object* target, int kind, float scale)
{
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr)
        return false;
    // Viewport and matrices are saved before the first change and restored at the end. There is no
    // return in between, and a new one would have to restore them as well.
    const RectInt viewport = device->GetViewport();
    const Matrix4x4f view = device->GetViewMatrix(), world = device->GetWorldMatrix(), projection = device->GetProjectionMatrix();
    const ScreenManager* screen = GetScreenManagerPtr();
    int width = 0, height = 0;
    GetGIDebugViewSize(texture->GetDataWidth(), texture->GetDataHeight(), screen != nullptr ? screen->GetWidth() : viewport.width,
        screen != nullptr ? screen->GetHeight() : viewport.height, scale, width, height);
    Matrix4x4f ortho;
    // Maps the unit square to the viewport, which suits both the quads and the layout, whose
    // positions are lightmap UVs.
    ortho.SetOrtho(0, 1, 0, 1, -1, 1);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);

    // A white frame marks a fitted picture, an orange one a picture at its own size.
    const ColorRGBAf frame = scale > 0 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(242 / 255.0f, 184 / 255.0f, 68 / 255.0f, 1);
    const int frameChannels = SetupColorPass(frame);
    // The frame is a filled quad two pixels larger than the picture and starts one pixel earlier,
    // at 4 instead of 5. Drawn first, it shows as a one-pixel border around the picture.
    if (frameChannels != -1)
        FillViewport(*device, frameChannels, 4, 4, width + 2, height + 2);
    float decode[4];
    if (const LightmapSettings* s = GetLightmapSettingsPtr())
        s->GetLightmapDecodeValues(decode);
    else
        GetGIDebugDecodeValues(0, nullptr, decode);
    const float identityST[4] = { 1, 1, 0, 0 };
    const int pictureChannels = SetupTexturePass(*device, *texture, kind, identityST, decode);
    if (pictureChannels != -1)
        FillViewport(*device, pictureChannels, 5, 5, width, height);
    MeshRenderer* renderer = dynamic_object_cast<MeshRenderer>(target);
    // The layout appears only over a fitted picture. A target that is not a MeshRenderer casts to
    // null and is skipped.
    if (frameChannels != -1 && pictureChannels != -1 && scale > 0 && renderer != nullptr)
    {
        float st[4] = { 1, 1, 0, 0 };
        const LightmapSettings* settings = GetLightmapSettingsPtr();
        if (lightmapSet == 1 && settings != nullptr)
        {
            if (const RendererGIInformation* r = settings->GetSceneMapping().FindRenderer(renderer->GetInstanceID()))
            {
                // Uses the rectangle within the renderer's own system; the identity rectangle
                // remains if the mapping has no record of the renderer.
                const Vector4f v = r->dynamicLightmapSTInSystem;
                st[0] = v.x, st[1] = v.y, st[2] = v.z, st[3] = v.w;
            }
        }
        else if (lightmapSet == 0 && renderer->m_LightmapIndex < 0xFFFE)
        {
            const Vector4f& v = renderer->m_LightmapTilingOffset;
            st[0] = v.x, st[1] = v.y, st[2] = v.z, st[3] = v.w;
        }
        const int layout = SetupLayoutPass(*device, lightmapSet, st);
        renderer->UpdateCachedMesh();
        if (layout != -1 && renderer->GetCachedMesh() != nullptr)
        {
            device->SetWireframe(true);
            for (int m = 0; m < renderer->GetMaterialCount(); ++m)
                DrawMeshSubMeshes(uint32_t(layout), *renderer->GetCachedMesh(), renderer->GetSubsetIndex(m));
            device->SetWireframe(false);
        }
    }
    device->SetViewport(viewport);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    // A layout that could not be drawn does not count as failure.
    return frameChannels != -1 && pictureChannels != -1;
}

bool DrawGIBounds(const AABB& bounds)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    // Runs before the world matrix is touched, so the failure return has nothing to restore.
    const int channels = SetupColorPass(ColorRGBAf(125 / 255.0f, 176 / 255.0f, 250 / 255.0f, 95 / 255.0f));
    if (channels == -1)
        return false;
    const Vector3f e = bounds.m_Extent * 1.01f;
    const Vector3f c = bounds.m_Center;
    const Matrix4x4f world = device->GetWorldMatrix();
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->ImmediateBegin(kPrimitiveLines, channels);
    // Bits 0, 1 and 2 of the corner number choose the positive side in x, y and z: corner 5 is +x,
    // -y, +z.
    auto corner = [&](int i) { return Vector3f(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z)); };
    for (int i = 0; i < 8; ++i)
        for (int bit : { 1, 2, 4 })
            if ((i & bit) == 0)
            {
                const Vector3f a = corner(i), b = corner(i | bit);
                device->ImmediateVertex(a.x, a.y, a.z);
                device->ImmediateVertex(b.x, b.y, b.z);
            }
    device->ImmediateEnd();
    device->SetWorldMatrix(world);
    return true;
}
