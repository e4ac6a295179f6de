// Bindings of textures: sampler settings, 2D and volume textures made by
// scripts (creation, raw pixel loading, apply) and render textures.
#include <cstdint>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/VolumeTextures.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

const char kInvalidParameters[] = "Failed to create texture because of invalid parameters.";

void RaiseIfFailed(const core::string& message)
{
    if (!message.empty())
        Binding::RaiseVororException(message.c_str());
}

// The texture behind a pixel call, which must keep its CPU copy.
Texture2D& ReadableOrRaise(const ScriptObject* self)
{
    Texture2D& texture = Binding::EngineObjectOrRaise<Texture2D>(self);
    if (!texture.IsReadable())
        RaiseIfFailed(texture.NotReadableMessage());
    return texture;
}

Texture3D& ReadableVolumeOrRaise(const ScriptObject* self)
{
    Texture3D& texture = Binding::EngineObjectOrRaise<Texture3D>(self);
    if (!texture.IsReadable())
        RaiseIfFailed(TextureNotReadableMessage(texture.GetName()));
    return texture;
}

ScriptRuntime::Array* NewColorArray(intptr_t length)
{
    ScriptRuntime::Class* color = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Color");
    if (color == nullptr)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "VororEngine.Color is not loaded");
    return ScriptRuntime::NewArray(color, length);
}

const ColorRGBAf* Colors(ScriptRuntime::Array* colors) { return colors ? static_cast<const ColorRGBAf*>(ScriptRuntime::ArrayData(colors)) : nullptr; }
size_t ColorCount(ScriptRuntime::Array* colors) { return colors ? size_t(ScriptRuntime::GetArrayLength(colors)) : 0; }

// A script's depth in bits as a depth buffer format.
int DepthFormatForBits(int bits) { return bits <= 0 ? 0 : bits <= 16 ? 1 : 2; }
} // namespace

namespace EngineBinding
{
void Texture_set_filterMode(ScriptObject* self, int32_t mode) { Binding::EngineObjectOrRaise<Texture>(self).SetFilterMode(mode); }
void Texture_set_anisoLevel(ScriptObject* self, int32_t level) { Binding::EngineObjectOrRaise<Texture>(self).SetAnisoLevel(level); }
void Texture_set_wrapMode(ScriptObject* self, int32_t mode) { Binding::EngineObjectOrRaise<Texture>(self).SetWrapMode(mode); }

void Texture2D_Internal_Create(ScriptObject* self, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture)
{
    Texture2D* texture = Texture2D::CreateFromScript(width, height, format, mipmap, linear, nativeTexture);
    if (!texture)
        Binding::RaiseVororException(kInvalidParameters);
    Scripting::ConnectScriptObject(ScriptingObjectPtr(self), texture);
}

void Texture2D_LoadRawTextureData_ImplArray(ScriptObject* self, ScriptRuntime::Array* data)
{
    Texture2D& texture = Binding::EngineObjectOrRaise<Texture2D>(self);
    const int32_t length = data ? ScriptRuntime::GetArrayLength(data) : 0;
    RaiseIfFailed(texture.ScriptLoadRawTextureData(length > 0 ? ScriptRuntime::ArrayData(data) : nullptr, size_t(length)));
}

void Texture2D_Apply(ScriptObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    RaiseIfFailed(Binding::EngineObjectOrRaise<Texture2D>(self).ScriptApply(updateMipmaps, makeNoLongerReadable));
}

void Texture2D_INTERNAL_CALL_SetPixel(ScriptObject* self, int32_t x, int32_t y, float* color)
{
    ReadableOrRaise(self).SetPixel(0, x, y, *reinterpret_cast<const ColorRGBAf*>(color));
}

void Texture2D_INTERNAL_CALL_GetPixel(ScriptObject* self, int32_t x, int32_t y, float* color)
{
    *reinterpret_cast<ColorRGBAf*>(color) = ReadableOrRaise(self).GetPixel(0, x, y);
}

void Texture2D_INTERNAL_CALL_GetPixelBilinear(ScriptObject* self, float u, float v, float* color)
{
    *reinterpret_cast<ColorRGBAf*>(color) = ReadableOrRaise(self).GetPixelBilinear(0, u, v);
}

void Texture2D_SetPixels(ScriptObject* self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptRuntime::Array* colors, int32_t mip)
{
    ReadableOrRaise(self).SetPixels(x, y, width, height, ColorCount(colors), Colors(colors), mip, 0);
}

ScriptRuntime::Array* Texture2D_GetPixels(ScriptObject* self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip)
{
    Texture2D& texture = ReadableOrRaise(self);
    const int64_t count = int64_t(width) * int64_t(height);
    if (width < 0 || height < 0 || count > INT32_MAX)
        return nullptr;
    // A rectangle larger than the whole image cannot be inside it: the texture
    // reports it without an array of that size being made first.
    if (count > int64_t(texture.GetDataWidth()) * int64_t(texture.GetDataHeight()))
    {
        ColorRGBAf unused;
        texture.GetPixels(x, y, width, height, mip, &unused, 0);
        return nullptr;
    }
    ScriptRuntime::Array* result = NewColorArray(intptr_t(count));
    texture.GetPixels(x, y, width, height, mip, static_cast<ColorRGBAf*>(ScriptRuntime::ArrayData(result)), 0);
    return result;
}

void Texture3D_Internal_Create(ScriptObject* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    Texture3D* texture = static_cast<Texture3D*>(Object::Produce(TypeOf<Texture3D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    if (!texture->InitTexture(width, height, depth, format, mipmap))
    {
        Object::DestroySingle(texture);
        Binding::RaiseVororException(kInvalidParameters);
    }
    Scripting::ConnectScriptObject(ScriptingObjectPtr(self), texture);
    texture->Awake(kAwakeCreated);
}

void Texture3D_Apply(ScriptObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Texture3D& texture = ReadableVolumeOrRaise(self);
    if (makeNoLongerReadable)
        texture.MakeNoLongerReadable();
    texture.Apply(updateMipmaps);
}

void Texture3D_SetPixels(ScriptObject* self, ScriptRuntime::Array* colors, int32_t mip)
{
    ReadableVolumeOrRaise(self).SetPixels(ColorCount(colors), Colors(colors), mip);
}

void RenderTexture_Internal_CreateRenderTexture(ScriptObject* self)
{
    RenderTexture* texture = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    Scripting::ConnectScriptObject(ScriptingObjectPtr(self), texture);
    texture->Awake(kAwakeCreated);
}

void RenderTexture_Internal_SetWidth(ScriptObject* self, int32_t width) { Binding::EngineObjectOrRaise<RenderTexture>(self).SetWidth(width); }
void RenderTexture_Internal_SetHeight(ScriptObject* self, int32_t height) { Binding::EngineObjectOrRaise<RenderTexture>(self).SetHeight(height); }
void RenderTexture_set_depth(ScriptObject* self, int32_t bits) { Binding::EngineObjectOrRaise<RenderTexture>(self).SetDepthFormat(DepthFormatForBits(bits)); }
void RenderTexture_set_format(ScriptObject* self, int32_t format) { Binding::EngineObjectOrRaise<RenderTexture>(self).SetFormat(format); }
void RenderTexture_INTERNAL_CALL_DiscardContents(ScriptObject* self) { Binding::EngineObjectOrRaise<RenderTexture>(self).DiscardContents(true, true); }

void RenderTexture_set_active(ScriptObject* texture)
{
    RenderTexture::SetActive(static_cast<RenderTexture*>(Binding::CachedPtr(texture)), 0, -1, 0, 0);
}
} // namespace EngineBinding
