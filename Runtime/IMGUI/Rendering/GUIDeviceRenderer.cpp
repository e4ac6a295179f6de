/*
 * Draws GUI images and text through two cached materials that share one small clip texture.
 * Materials and texture are made on demand and checked on each request, since the objects behind
 * the cached pointers can be destroyed in the meantime. The clip matrix goes into the device's
 * built-in parameters and the projection into its transform state, so both have to be set before
 * the draws that depend on them. When a needed device, material or texture is absent, the draw is
 * skipped.
 */
#include "Runtime/IMGUI/Rendering/GUIDeviceRenderer.h"

#include "Runtime/Camera/Overlays/GUITexture.h"
#include "Runtime/Camera/Overlays/OverlayDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr uint32_t kHiddenNotSaved = 61;

int GUIClipMatrixSlot()
{
    // Looked up once per run. A failed lookup is remembered as -1 too, so users of the slot have
    // to test for it before indexing.
    static const int slot = [] {
        int s = -1;
        return FindBuiltinMatrix("voror_GUIClipTextureMatrix", s) ? s : -1;
    }();
    return slot;
}

// Checks a cached pointer by looking its ID up again. The pointer is only compared, not
// dereferenced, because the object may already be gone; a different object under the same ID fails
// the test as well.
template<class T>
T* Alive(T* object, int32_t id)
{
    return object != nullptr && Object::IDToPointer(id) == object ? object : nullptr;
}

// Works on the caller's static pointer and ID through references, so one routine serves both
// materials.
Material* ClipMaterial(Material*& cache, int32_t& id, const char* shaderName)
{
    if (Alive(cache, id) != nullptr)
        return cache;
    // Drops the stale pointer before the shader lookup. If the shader is not found the cache stays
    // null, and the next call tries again.
    cache = nullptr;
    Shader* shader = FindShaderByName(shaderName);
    if (shader == nullptr)
        return nullptr;
    cache = Material::CreateMaterial(shader, kHiddenNotSaved);
    id = cache != nullptr ? cache->GetInstanceID() : 0;
    // The clip texture is bound once, when the material is made; the draws only change colour and
    // main texture.
    if (cache != nullptr)
        if (Texture2D* clip = GetGUIClipTexture())
            cache->SetTexture(FastPropertyName::IdOfName("_GUIClipTexture"), clip);
    return cache;
}

// Red goes in the lowest byte and alpha in the highest: opaque red becomes 0xFF0000FF.
uint32_t Pack(const ColorRGBAf& c)
{
    const ColorRGBA32 p = ToColorRGBA32(c);
    return uint32_t(p.r) | (uint32_t(p.g) << 8) | (uint32_t(p.b) << 16) | (uint32_t(p.a) << 24);
}
} // namespace

Texture2D* GetGUIClipTexture()
{
    static Texture2D* s_Texture = nullptr;
    static int32_t s_ID = 0;
    // Once made, the texture is handed out again until its object is destroyed; then the code
    // below builds a new one.
    if (Alive(s_Texture, s_ID) != nullptr)
        return s_Texture;
    constexpr int kSize = 16;
    s_Texture = Texture2D::CreateFromScript(kSize, kSize, 1, false, false, nullptr);
    s_ID = s_Texture != nullptr ? s_Texture->GetInstanceID() : 0;
    if (s_Texture == nullptr)
        return nullptr;
    s_Texture->SetName("VororGUIClip");
    s_Texture->SetHideFlags(125);
    s_Texture->SetFilterMode(0);
    s_Texture->SetWrapMode(1);
    std::vector<ColorRGBAf> pixels(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // Texel (0, 5) gets alpha 0 and (1, 5) alpha 1, which leaves a 14 x 14 opaque block
            // inside a one-texel transparent frame.
            const bool edge = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
            pixels[size_t(y * kSize + x)] = ColorRGBAf(1, 1, 1, edge ? 0.f : 1.f);
        }
    s_Texture->SetPixels(0, 0, kSize, kSize, pixels.size(), pixels.data(), 0, 0);
    s_Texture->Apply(false, false);
    return s_Texture;
}

Material* GetGUITextureClipMaterial()
{
    static Material* s_Material = nullptr;
    static int32_t s_ID = 0;
    return ClipMaterial(s_Material, s_ID, "Hidden/Internal-GUITextureClip");
}

Material* GetGUITextureClipTextMaterial()
{
    static Material* s_Material = nullptr;
    static int32_t s_ID = 0;
    return ClipMaterial(s_Material, s_ID, "Hidden/Internal-GUITextureClipText");
}

void GUIDeviceRenderer::DrawTexture(const GUIRect& rect, int32_t texture, const RectOffset& border, const ColorRGBAf& color)
{
    // kGUIWhiteTexture is a marker rather than an object ID, so it must be tested before the ID
    // lookup.
    Texture* t = texture == kGUIWhiteTexture ? BuiltinTextures::GetWhiteTexture() : InstanceIDToObject<Texture>(texture);
    Material* material = GetGUITextureClipMaterial();
    if (t == nullptr || material == nullptr)
        return;
    const Rectf screen(rect.x, rect.y, rect.width, rect.height);
    // An image beside a control's text has no borders: drawn as one quad.
    if (border.left == 0 && border.right == 0 && border.top == 0 && border.bottom == 0)
        DrawGUITexture(screen, t, Pack(color), material, -1);
    else
        DrawGUITexture(screen, t, border.left, border.right, border.top, border.bottom, Pack(color), material, -1);
}

void GUIDeviceRenderer::DrawText(const TextRendering::CachedTextGenerator& entry, float x, float y, const ColorRGBAf& color, int32_t font)
{
    Material* material = GetGUITextureClipTextMaterial();
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr || entry.mesh == nullptr)
        return;
    const float c[4] = {color.r, color.g, color.b, color.a};
    // The material is shared by all GUI text, so colour and font texture are set for each draw,
    // and before the passes are applied.
    material->SetColor(FastPropertyName::IdOfName("_Color"), c);
    if (const TextRendering::Font* f = InstanceIDToObject<TextRendering::Font>(font))
        material->SetTexture(FastPropertyName::IdOfName("_MainTex"), InstanceIDToObject<Texture>(f->GetTexture()));
    // Both matrices are put back at the end so that the draws that follow do not inherit this
    // text's offset.
    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f world;
    // The cached mesh carries no screen position; the translation places it, so one mesh can be
    // drawn at several places without a rebuild.
    world.SetTranslate(Vector3f(x, y, 0.f));
    for (int i = 0; i < material->GetPassCount(); ++i)
    {
        const int channels = ApplyMaterialPass(*material, i);
        // A result of -1 means there are no channels to draw with, so the pass is left out; any
        // other value tells the mesh draw which vertex channels to supply.
        if (channels == -1)
            continue;
        device->SetWorldMatrixAndType(world, 0);
        DrawMeshThroughDynamicVBO(uint32_t(channels), *entry.mesh);
    }
    device->SetWorldMatrix(savedWorld);
    device->SetViewMatrix(view);
}

void GUIDeviceRenderer::SetClipTextureMatrix(const Matrix4x4f& matrix)
{
    GfxDevice* device = GetGfxDevice();
    // Without a device or a known slot the call does nothing; -1 must not reach the index.
    if (device != nullptr && GUIClipMatrixSlot() >= 0)
        device->GetBuiltinParamValues().Matrix(GUIClipMatrixSlot()) = matrix;
}

void GUIDeviceRenderer::GetTargetSize(float& width, float& height)
{
    // An active render texture takes precedence over the screen. With neither, the size stays 0 x
    // 0.
    width = height = 0.f;
    if (const RenderTexture* target = RenderTexture::GetActive(0))
    {
        width = float(target->GetDataWidth());
        height = float(target->GetDataHeight());
    }
    else if (const ScreenManager* screen = GetScreenManagerPtr())
    {
        width = float(screen->GetWidth());
        height = float(screen->GetHeight());
    }
}

void GUIDeviceRenderer::LoadProjection(const Matrix4x4f& projection)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    float width, height;
    GetTargetSize(width, height);
    // The viewport covers the whole target, so the projection maps to all of it.
    device->SetViewport(RectInt{0, 0, int(width), int(height)});
    device->SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    // With an identity view, GUI positions pass from the world matrix straight to the projection,
    // whatever view was set earlier.
    device->SetViewMatrix(identity);
}

GUIDeviceRenderer& GetGUIDeviceRenderer()
{
    static GUIDeviceRenderer renderer;
    return renderer;
}
