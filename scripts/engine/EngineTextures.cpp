#include "scripts/engine/EngineTextures.h"

#include <algorithm>

#include "EngineCallWrappers.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
constexpr int32_t kFormatRGBA32 = 4;
constexpr int32_t kReadWriteLinear = 1;
constexpr int32_t kFormatDefault = 7; // the device's default colour format
constexpr int32_t kColorSpaceLinear = 1;
} // namespace

int32_t Texture::get_width() { return EngineCall::Texture_Internal_GetWidth(this); }
int32_t Texture::get_height() { return EngineCall::Texture_Internal_GetHeight(this); }
Vector2 Texture::get_texelSize()
{
    Vector2 size{};
    EngineCall::Texture_INTERNAL_get_texelSize(this, &size);
    return size;
}
void Texture::set_filterMode(int32_t mode) { EngineCall::Texture_set_filterMode(this, mode); }
void Texture::set_anisoLevel(int32_t level) { EngineCall::Texture_set_anisoLevel(this, level); }
void Texture::set_wrapMode(int32_t mode) { EngineCall::Texture_set_wrapMode(this, mode); }
int32_t Texture::get_wrapMode() { return EngineCall::Texture_get_wrapMode(this); }
void Texture::set_width(int32_t) { ScriptRuntime::ThrowSystemException("Exception", "Setting the size of a texture is not implemented."); }
void Texture::set_height(int32_t) { ScriptRuntime::ThrowSystemException("Exception", "Setting the size of a texture is not implemented."); }

void Texture2D::Constructor(int32_t width, int32_t height) { ConstructorWithLinear(width, height, kFormatRGBA32, true, false); }
void Texture2D::ConstructorWithFormat(int32_t width, int32_t height, int32_t format, bool mipmap)
{
    ConstructorWithLinear(width, height, format, mipmap, false);
}
void Texture2D::ConstructorWithLinear(int32_t width, int32_t height, int32_t format, bool mipmap, bool linear)
{
    ConstructorWithNative(width, height, format, mipmap, linear, nullptr);
}
void Texture2D::ConstructorWithNative(int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture)
{
    EngineCall::Texture2D_Internal_Create(this, width, height, format, mipmap, linear, nativeTexture);
}
Texture2D* Texture2D::CreateExternalTexture(int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture)
{
    auto* texture = static_cast<Texture2D*>(
        ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Texture2D")));
    texture->ConstructorWithNative(width, height, format, mipmap, linear, nativeTexture);
    return texture;
}
Texture2D* Texture2D::get_whiteTexture() { return static_cast<Texture2D*>(EngineCall::Texture2D_get_whiteTexture()); }
void Texture2D::Apply() { Apply(true, false); }
void Texture3D::Apply() { Apply(true, false); }
void Texture2D::LoadRawTextureData(ScriptRuntime::Array* data) { EngineCall::Texture2D_LoadRawTextureData_ImplArray(this, data); }
bool Texture2D::LoadImage(ScriptRuntime::Array* data, bool markNonReadable) { return EngineCall::Texture2D_LoadImage(this, data, markNonReadable); }
ScriptRuntime::Array* Texture2D::EncodeToPNG() { return EngineCall::Texture2D_EncodeToPNG(this); }
void Texture2D::UpdateExternalTexture(void* nativeTexture) { EngineCall::Texture2D_UpdateExternalTexture(this, nativeTexture); }
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable) { EngineCall::Texture2D_Apply(this, updateMipmaps, makeNoLongerReadable); }
void Texture2D::SetPixel(int32_t x, int32_t y, Color color) { EngineCall::Texture2D_INTERNAL_CALL_SetPixel(this, x, y, &color); }
Color Texture2D::GetPixel(int32_t x, int32_t y)
{
    Color c{};
    EngineCall::Texture2D_INTERNAL_CALL_GetPixel(this, x, y, &c);
    return c;
}
Color Texture2D::GetPixelBilinear(float u, float v)
{
    Color c{};
    EngineCall::Texture2D_INTERNAL_CALL_GetPixelBilinear(this, u, v, &c);
    return c;
}
void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ScriptRuntime::Array* colors, int32_t miplevel)
{
    EngineCall::Texture2D_SetPixels(this, x, y, blockWidth, blockHeight, colors, miplevel);
}
ScriptRuntime::Array* Texture2D::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel)
{
    return EngineCall::Texture2D_GetPixels(this, x, y, blockWidth, blockHeight, miplevel);
}

namespace
{
int32_t MipSize(int32_t size, int32_t miplevel) { return std::max(size >> (miplevel & 31), 1); }
} // namespace
void Texture2D::SetPixels(ScriptRuntime::Array* colors, int32_t miplevel)
{
    SetPixels(0, 0, MipSize(get_width(), miplevel), MipSize(get_height(), miplevel), colors, miplevel);
}
void Texture2D::SetPixels(ScriptRuntime::Array* colors) { SetPixels(colors, 0); }
ScriptRuntime::Array* Texture2D::GetPixels(int32_t miplevel)
{
    return GetPixels(0, 0, MipSize(get_width(), miplevel), MipSize(get_height(), miplevel), miplevel);
}
ScriptRuntime::Array* Texture2D::GetPixels() { return GetPixels(0); }

void Texture3D::Constructor(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    EngineCall::Texture3D_Internal_Create(this, width, height, depth, format, mipmap);
}
void Texture3D::Apply(bool updateMipmaps, bool makeNoLongerReadable) { EngineCall::Texture3D_Apply(this, updateMipmaps, makeNoLongerReadable); }
void Texture3D::SetPixels(ScriptRuntime::Array* colors, int32_t miplevel) { EngineCall::Texture3D_SetPixels(this, colors, miplevel); }

void RenderTexture::Constructor(int32_t width, int32_t height, int32_t depth, int32_t format)
{
    EngineCall::RenderTexture_Internal_CreateRenderTexture(this);
    set_width(width);
    set_height(height);
    set_depth(depth);
    set_format(format);
    EngineCall::RenderTexture_Internal_SetSRGBReadWrite(this, EngineCall::QualitySettings_get_activeColorSpace() == kColorSpaceLinear);
}
void RenderTexture::ConstructorDefaultFormat(int32_t width, int32_t height, int32_t depth) { Constructor(width, height, depth, kFormatDefault); }
void RenderTexture::ConstructorWithReadWrite(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite)
{
    Constructor(width, height, depth, format);
    // Linear (1) reads and writes without conversion; the others follow the colour space.
    EngineCall::RenderTexture_Internal_SetSRGBReadWrite(this, readWrite != kReadWriteLinear);
}
RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format, int32_t readWrite,
    int32_t antiAliasing, int32_t vrUsage)
{
    return static_cast<RenderTexture*>(EngineCall::RenderTexture_GetTemporary(width, height, depthBuffer, format, readWrite, antiAliasing, vrUsage));
}
RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format)
{
    return GetTemporary(width, height, depthBuffer, format, 0, 1, 0);
}
RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer)
{
    return GetTemporary(width, height, depthBuffer, kFormatDefault);
}
RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height) { return GetTemporary(width, height, 0); }
void RenderTexture::ReleaseTemporary(RenderTexture* temp) { EngineCall::RenderTexture_ReleaseTemporary(temp); }
int32_t RenderTexture::get_width() { return EngineCall::RenderTexture_Internal_GetWidth(this); }
int32_t RenderTexture::get_height() { return EngineCall::RenderTexture_Internal_GetHeight(this); }
int32_t RenderTexture::get_format() { return EngineCall::RenderTexture_get_format(this); }
void RenderTexture::MarkRestoreExpected() { EngineCall::RenderTexture_INTERNAL_CALL_MarkRestoreExpected(this); }
void RenderTexture::set_width(int32_t width) { EngineCall::RenderTexture_Internal_SetWidth(this, width); }
void RenderTexture::set_height(int32_t height) { EngineCall::RenderTexture_Internal_SetHeight(this, height); }
void RenderTexture::set_depth(int32_t bits) { EngineCall::RenderTexture_set_depth(this, bits); }
void RenderTexture::set_format(int32_t format) { EngineCall::RenderTexture_set_format(this, format); }
void RenderTexture::DiscardContents() { EngineCall::RenderTexture_INTERNAL_CALL_DiscardContents(this); }
void RenderTexture::set_active(RenderTexture* texture) { EngineCall::RenderTexture_set_active(texture); }

void DefineTextures(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine";
    m.DefineClass<Texture>(ns, "Texture")
        .Parent<Object>()
        .Method<&Texture::get_width>("get_width")
        .Method<&Texture::get_height>("get_height")
        .Method<&Texture::get_texelSize>("get_texelSize")
        .Method<&Texture::set_filterMode>("set_filterMode", {"value"})
        .Method<&Texture::set_anisoLevel>("set_anisoLevel", {"value"})
        .Method<&Texture::set_wrapMode>("set_wrapMode", {"value"})
        .Method<&Texture::get_wrapMode>("get_wrapMode")
        .Method<&Texture::set_width>("set_width", {"value"})
        .Method<&Texture::set_height>("set_height", {"value"});
    m.DefineClass<Texture2D>(ns, "Texture2D")
        .Parent<Texture>()
        .Method<&Texture2D::Constructor>(".ctor", {"width", "height"})
        .Method<&Texture2D::ConstructorWithFormat>(".ctor", {"width", "height", "format", "mipmap"})
        .Method<&Texture2D::ConstructorWithLinear>(".ctor", {"width", "height", "format", "mipmap", "linear"})
        .Method<&Texture2D::LoadRawTextureData>("LoadRawTextureData", {"data"})
        .ParamType(0, "System.Byte[]")
        .Method<static_cast<void (Texture2D::*)(bool, bool)>(&Texture2D::Apply)>("Apply", {"updateMipmaps", "makeNoLongerReadable"})
        .Method<static_cast<void (Texture2D::*)()>(&Texture2D::Apply)>("Apply")
        .Method<&Texture2D::get_whiteTexture>("get_whiteTexture")
        .Method<&Texture2D::LoadImage>("LoadImage", {"data", "markNonReadable"})
        .ParamType(0, "System.Byte[]")
        .Method<&Texture2D::EncodeToPNG>("EncodeToPNG")
        .Method<&Texture2D::CreateExternalTexture>("CreateExternalTexture", {"width", "height", "format", "mipmap", "linear", "nativeTex"})
        .Method<&Texture2D::UpdateExternalTexture>("UpdateExternalTexture", {"nativeTex"})
        .Method<&Texture2D::SetPixel>("SetPixel", {"x", "y", "color"})
        .Method<&Texture2D::GetPixel>("GetPixel", {"x", "y"})
        .Method<&Texture2D::GetPixelBilinear>("GetPixelBilinear", {"u", "v"})
        .Method<static_cast<void (Texture2D::*)(int32_t, int32_t, int32_t, int32_t, ScriptRuntime::Array*, int32_t)>(&Texture2D::SetPixels)>(
            "SetPixels", {"x", "y", "blockWidth", "blockHeight", "colors", "miplevel"})
        .ParamType(4, "VororEngine.Color[]")
        .Method<static_cast<ScriptRuntime::Array* (Texture2D::*)(int32_t, int32_t, int32_t, int32_t, int32_t)>(&Texture2D::GetPixels)>(
            "GetPixels", {"x", "y", "blockWidth", "blockHeight", "miplevel"})
        .Method<static_cast<ScriptRuntime::Array* (Texture2D::*)(int32_t)>(&Texture2D::GetPixels)>("GetPixels", {"miplevel"});
    m.DefineClass<Texture3D>(ns, "Texture3D")
        .Parent<Texture>()
        .Method<&Texture3D::Constructor>(".ctor", {"width", "height", "depth", "format", "mipmap"})
        .Method<static_cast<void (Texture3D::*)(bool, bool)>(&Texture3D::Apply)>("Apply", {"updateMipmaps", "makeNoLongerReadable"})
        .Method<static_cast<void (Texture3D::*)()>(&Texture3D::Apply)>("Apply")
        .Method<&Texture3D::SetPixels>("SetPixels", {"colors", "miplevel"})
        .ParamType(0, "VororEngine.Color[]");
    m.DefineClass<Texture2DArray>(ns, "Texture2DArray").Parent<Texture>();
    m.DefineClass<Cubemap>(ns, "Cubemap").Parent<Texture2D>();
    m.DefineClass<RenderTexture>(ns, "RenderTexture")
        .Parent<Texture>()
        .Method<&RenderTexture::Constructor>(".ctor", {"width", "height", "depth", "format"})
        .Method<&RenderTexture::ConstructorDefaultFormat>(".ctor", {"width", "height", "depth"})
        .Method<&RenderTexture::ConstructorWithReadWrite>(".ctor", {"width", "height", "depth", "format", "readWrite"})
        .Method<static_cast<RenderTexture* (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>(&RenderTexture::GetTemporary)>(
            "GetTemporary", {"width", "height", "depthBuffer", "format", "readWrite", "antiAliasing", "vrUsage"})
        .Method<static_cast<RenderTexture* (*)(int32_t, int32_t, int32_t, int32_t)>(&RenderTexture::GetTemporary)>(
            "GetTemporary", {"width", "height", "depthBuffer", "format"})
        .Method<static_cast<RenderTexture* (*)(int32_t, int32_t, int32_t)>(&RenderTexture::GetTemporary)>("GetTemporary", {"width", "height", "depthBuffer"})
        .Method<static_cast<RenderTexture* (*)(int32_t, int32_t)>(&RenderTexture::GetTemporary)>("GetTemporary", {"width", "height"})
        .Method<&RenderTexture::ReleaseTemporary>("ReleaseTemporary", {"temp"})
        .Method<&RenderTexture::get_width>("get_width")
        .Method<&RenderTexture::get_height>("get_height")
        .Method<&RenderTexture::get_format>("get_format")
        .Method<&RenderTexture::MarkRestoreExpected>("MarkRestoreExpected")
        .Method<&RenderTexture::set_width>("set_width", {"value"})
        .Method<&RenderTexture::set_height>("set_height", {"value"})
        .Method<&RenderTexture::set_depth>("set_depth", {"value"})
        .Method<&RenderTexture::set_format>("set_format", {"value"})
        .Method<&RenderTexture::DiscardContents>("DiscardContents")
        .Method<&RenderTexture::set_active>("set_active", {"value"});
}
} // namespace VororEngine
