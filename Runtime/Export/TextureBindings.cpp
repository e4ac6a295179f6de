// Bindings of textures: sizes and sampler settings, 2D and volume textures
// made by scripts (creation, raw pixel loading, apply, encoded images),
// render textures and the pool of temporary ones.
#include <cstdint>
#include <cstring>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/VolumeTextures.h"

namespace
{
using Binding::ScriptObjectOf;
typedef ScriptRuntime::Object ScriptObject;

// Shared by the 2D and the volume creation, so scripts see the same text for either refusal.
const char kInvalidParameters[] = "Failed to create texture because of invalid parameters.";

// Texture operations report failure as text, and an empty text means success. A non-empty one
// becomes an exception, so code after this call runs only on success.
void RaiseIfFailed(const core::string& message)
{
    if (!message.empty())
        Binding::RaiseVororException(message.c_str());
}

// The texture behind a pixel call, which must keep its CPU copy.
Texture2D& ReadableOrRaise(const ScriptObject* self)
{
    Texture2D& texture = Binding::EngineObjectOrRaise<Texture2D>(self);
    // NotReadableMessage has to give non-empty text here, because RaiseIfFailed lets an empty one
    // through and the texture would then be returned as readable.
    if (!texture.IsReadable())
        RaiseIfFailed(texture.NotReadableMessage());
    return texture;
}

// The volume counterpart of ReadableOrRaise; its message is built from the texture's name.
Texture3D& ReadableVolumeOrRaise(const ScriptObject* self)
{
    Texture3D& texture = Binding::EngineObjectOrRaise<Texture3D>(self);
    if (!texture.IsReadable())
        RaiseIfFailed(TextureNotReadableMessage(texture.GetName()));
    return texture;
}

// Makes the array that pixel reads fill. Callers write ColorRGBAf values straight into its
// storage, so the script's Color must keep the same layout as the native type.
ScriptRuntime::Array* NewColorArray(intptr_t length)
{
    ScriptRuntime::Class* color = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Color");
    if (color == nullptr)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "VororEngine.Color is not loaded");
    return ScriptRuntime::NewArray(color, length);
}

// Used together with ColorCount: a null array gives a null pointer here and a count of 0 there, so
// the pair passed to a texture always agrees.
const ColorRGBAf* Colors(ScriptRuntime::Array* colors) { return colors ? static_cast<const ColorRGBAf*>(ScriptRuntime::ArrayData(colors)) : nullptr; }
size_t ColorCount(ScriptRuntime::Array* colors) { return colors ? size_t(ScriptRuntime::GetArrayLength(colors)) : 0; }

// A script's depth in bits as a depth buffer format.
int DepthFormatForBits(int bits) { return bits <= 0 ? 0 : bits <= 16 ? 1 : 2; }

// The 4x4-block formats, whose loads ask for a compressed result.
bool AsksForCompression(const Texture2D& texture)
{
    const int format = texture.GetCurrentFormat();
    return format >= 10 && format <= 12;
}
} // namespace

namespace EngineBinding
{
int32_t Texture_Internal_GetWidth(ScriptObject* t) { return Binding::EngineObjectOrRaise<Texture>(t).GetDataWidth(); }
int32_t Texture_Internal_GetHeight(ScriptObject* t) { return Binding::EngineObjectOrRaise<Texture>(t).GetDataHeight(); }

void Texture_INTERNAL_get_texelSize(ScriptObject* self, Vector2f* result)
{
    // Both components are handed over by reference and filled in a single call.
    Binding::EngineObjectOrRaise<Texture>(self).GetTexelSize(result->x, result->y);
}

void Texture_set_filterMode(ScriptObject* self, int32_t mode) { Binding::EngineObjectOrRaise<Texture>(self).SetFilterMode(mode); }
void Texture_set_anisoLevel(ScriptObject* self, int32_t level) { Binding::EngineObjectOrRaise<Texture>(self).SetAnisoLevel(level); }
void Texture_set_wrapMode(ScriptObject* self, int32_t mode) { Binding::EngineObjectOrRaise<Texture>(self).SetWrapMode(mode); }

void Texture2D_Internal_Create(ScriptObject* self, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture)
{
    // A null result is the refusal. The script object is connected only after that test, so a
    // refused creation raises with self still unconnected.
    Texture2D* texture = Texture2D::CreateFromScript(width, height, format, mipmap, linear, nativeTexture);
    if (!texture)
        Binding::RaiseVororException(kInvalidParameters);
    Scripting::ConnectScriptObject(ScriptingObjectPtr(self), texture);
}

void Texture2D_LoadRawTextureData_ImplArray(ScriptObject* self, ScriptRuntime::Array* data)
{
    Texture2D& texture = Binding::EngineObjectOrRaise<Texture2D>(self);
    // Null and empty arrays are treated alike: the texture receives a null pointer with length 0,
    // and whatever message it returns for that is what the script sees.
    const int32_t length = data ? ScriptRuntime::GetArrayLength(data) : 0;
    RaiseIfFailed(texture.ScriptLoadRawTextureData(length > 0 ? ScriptRuntime::ArrayData(data) : nullptr, size_t(length)));
}

void Texture2D_Apply(ScriptObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // There is no readable guard here; ScriptApply returns its own refusal as text, which is
    // raised.
    RaiseIfFailed(Binding::EngineObjectOrRaise<Texture2D>(self).ScriptApply(updateMipmaps, makeNoLongerReadable));
}

void Texture2D_UpdateExternalTexture(ScriptObject* self, void* nativeTexture)
{
    Texture2D& texture = Binding::EngineObjectOrRaise<Texture2D>(self);
    // The native pointer is registered under the texture's existing ID, so the script object and
    // its Texture2D stay the same. Without a device nothing is registered, though a missing
    // receiver has already raised.
    if (GfxDevice* device = GetGfxDevice())
        device->RegisterNativeTexture(texture.GetTextureID(), nativeTexture);
}

// No readable guard: a load replaces the pixels. Bytes that do not decode
// leave the placeholder picture and give false.
bool Texture2D_LoadImage(ScriptObject* self, ScriptRuntime::Array* data, bool markNonReadable)
{
    Texture2D& texture = Binding::EngineObjectOrRaise<Texture2D>(self);
    const int32_t length = data ? ScriptRuntime::GetArrayLength(data) : 0;
    const uint8_t* bytes = length > 0 ? static_cast<const uint8_t*>(ScriptRuntime::ArrayData(data)) : nullptr;
    // Starts as false so that the result is still defined if the loader returns before it has
    // tried to decode.
    bool decoded = false;
    // The compression choice is read from the format the texture has before the load: formats 10
    // to 12 pass 2, others pass 0.
    const bool loaded = LoadImageIntoTextureAndApply(texture, bytes, size_t(length), AsksForCompression(texture) ? 2 : 0, markNonReadable, &decoded);
    // Both flags are needed, because a load can go through with only the placeholder picture in
    // place.
    return loaded && decoded;
}

// The image is encoded into a native buffer first, since the script array needs its exact size
// when it is made. An unreadable texture raises, while a failed encoding returns null.
ScriptRuntime::Array* Texture2D_EncodeToPNG(ScriptObject* self)
{
    dynamic_array<uint8_t> png;
    if (!ReadableOrRaise(self).EncodeToPNG(png))
        return nullptr;
    ScriptRuntime::Array* result = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(png.size()));
    if (!png.empty())
        std::memcpy(ScriptRuntime::ArrayData(result), png.data(), png.size());
    return result;
}

void Texture2D_INTERNAL_CALL_SetPixel(ScriptObject* self, int32_t x, int32_t y, float* color)
{
    // The script's colour is read in place as a ColorRGBAf, so color must point to four floats.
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
    // The element count travels with the pointer, as the pointer alone does not tell how many
    // colours the script supplied.
    ReadableOrRaise(self).SetPixels(x, y, width, height, ColorCount(colors), Colors(colors), mip, 0);
}

// Invalid sizes are turned away in two stages before any script array is made, so a wild request
// from a script cannot cause a huge allocation.
ScriptRuntime::Array* Texture2D_GetPixels(ScriptObject* self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip)
{
    Texture2D& texture = ReadableOrRaise(self);
    // Widened before multiplying: 65536 by 65536 is 4294967296, which does not fit in 32 bits, and
    // is then refused by the limit below.
    const int64_t count = int64_t(width) * int64_t(height);
    // The signs are tested separately because two negative sizes give a positive product: -2 by -3
    // would pass as 6.
    if (width < 0 || height < 0 || count > INT32_MAX)
        return nullptr;
    // A rectangle larger than the whole image cannot be inside it: the texture
    // reports it without an array of that size being made first.
    if (count > int64_t(texture.GetDataWidth()) * int64_t(texture.GetDataHeight()))
    {
        // Only gives the call a valid address to receive. For a 256 by 256 image with 65536
        // pixels, a request of 300 by 300 (90000) comes here, while 512 by 64 (32768) goes on to
        // the normal read although it is wider than the image.
        ColorRGBAf unused;
        texture.GetPixels(x, y, width, height, mip, &unused, 0);
        return nullptr;
    }
    ScriptRuntime::Array* result = NewColorArray(intptr_t(count));
    texture.GetPixels(x, y, width, height, mip, static_cast<ColorRGBAf*>(ScriptRuntime::ArrayData(result)), 0);
    return result;
}

// The order is fixed: produce, reset, initialise, connect to the script object, then awake. The
// connection waits until InitTexture has accepted the parameters.
void Texture3D_Internal_Create(ScriptObject* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    Texture3D* texture = static_cast<Texture3D*>(Object::Produce(TypeOf<Texture3D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    if (!texture->InitTexture(width, height, depth, format, mipmap))
    {
        // Must come before the raise, which does not return; the texture is not connected yet, so
        // nothing else would release it.
        Object::DestroySingle(texture);
        Binding::RaiseVororException(kInvalidParameters);
    }
    Scripting::ConnectScriptObject(ScriptingObjectPtr(self), texture);
    texture->Awake(kAwakeCreated);
}

void Texture3D_Apply(ScriptObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // The guard runs before anything changes, so an unreadable volume raises with its state as it
    // was.
    Texture3D& texture = ReadableVolumeOrRaise(self);
    if (makeNoLongerReadable)
        texture.MakeNoLongerReadable();
    texture.Apply(updateMipmaps);
}

void Texture3D_SetPixels(ScriptObject* self, ScriptRuntime::Array* colors, int32_t mip)
{
    ReadableVolumeOrRaise(self).SetPixels(ColorCount(colors), Colors(colors), mip);
}

// Takes no size or format: the texture starts from its Reset values, and scripts set width,
// height, depth and format through the separate setters below.
void RenderTexture_Internal_CreateRenderTexture(ScriptObject* self)
{
    RenderTexture* texture = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    Scripting::ConnectScriptObject(ScriptingObjectPtr(self), texture);
    texture->Awake(kAwakeCreated);
}

// Borrows a texture from the pool, to be handed back through RenderTexture_ReleaseTemporary.
// Without a pool the script gets null and no exception.
ScriptObject* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format, int32_t readWrite,
    int32_t antiAliasing, int32_t vrUsage)
{
    TempBufferPool* pool = GetTempBufferPool();
    if (!pool)
        return nullptr;
    // The depth in bits is reduced to one of three formats: 0 gives 0, 16 gives 1, and 24 or 32
    // gives 2.
    return ScriptObjectOf(pool->GetTempBuffer(width, height, DepthFormatForBits(depthBits), format, 0, readWrite, vrUsage, antiAliasing));
}

void RenderTexture_ReleaseTemporary(ScriptObject* temp)
{
    // Without a pool there is nothing to return the texture to, so the call does nothing.
    if (TempBufferPool* pool = GetTempBufferPool())
        pool->ReleaseTempBuffer(static_cast<RenderTexture*>(Binding::CachedPtr(temp)));
}

int32_t RenderTexture_Internal_GetWidth(ScriptObject* self) { return Binding::EngineObjectOrRaise<RenderTexture>(self).GetDataWidth(); }
int32_t RenderTexture_Internal_GetHeight(ScriptObject* self) { return Binding::EngineObjectOrRaise<RenderTexture>(self).GetDataHeight(); }
void RenderTexture_Internal_SetSRGBReadWrite(ScriptObject* self, bool sRGB) { Binding::EngineObjectOrRaise<RenderTexture>(self).SetSRGBReadWrite(sRGB); }
int32_t RenderTexture_get_format(ScriptObject* self) { return Binding::EngineObjectOrRaise<RenderTexture>(self).GetColorFormat(); }
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(ScriptObject* self) { Binding::EngineObjectOrRaise<RenderTexture>(self).MarkRestoreExpected(); }

void RenderTexture_Internal_SetWidth(ScriptObject* self, int32_t width) { Binding::EngineObjectOrRaise<RenderTexture>(self).SetWidth(width); }
void RenderTexture_Internal_SetHeight(ScriptObject* self, int32_t height) { Binding::EngineObjectOrRaise<RenderTexture>(self).SetHeight(height); }
// Uses the same mapping as the temporary textures, so 1 to 16 bits share one format, more bits
// share another, and zero or a negative number means no depth.
void RenderTexture_set_depth(ScriptObject* self, int32_t bits) { Binding::EngineObjectOrRaise<RenderTexture>(self).SetDepthFormat(DepthFormatForBits(bits)); }
void RenderTexture_set_format(ScriptObject* self, int32_t format) { Binding::EngineObjectOrRaise<RenderTexture>(self).SetFormat(format); }
void RenderTexture_INTERNAL_CALL_DiscardContents(ScriptObject* self) { Binding::EngineObjectOrRaise<RenderTexture>(self).DiscardContents(true, true); }

void RenderTexture_set_active(ScriptObject* texture)
{
    // There is no receiver check, unlike in the setters above: null is a legal argument here and
    // is passed on as a null pointer.
    RenderTexture::SetActive(static_cast<RenderTexture*>(Binding::CachedPtr(texture)), 0, -1, 0, 0);
}
} // namespace EngineBinding
