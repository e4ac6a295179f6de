// The texture classes of the script API: sizes and sampler settings,
// script-made 2D and volume textures, encoded images, render textures and the
// pool of temporary ones, each a thin layer over its engine calls.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct Texture : Object
{
    int32_t get_width();
    int32_t get_height();
    // A texture's size is fixed: both raise System.Exception and change nothing.
    void set_width(int32_t value);
    void set_height(int32_t value);
    Vector2 get_texelSize();
    void set_filterMode(int32_t mode);
    void set_anisoLevel(int32_t level);
    int32_t get_wrapMode();
    void set_wrapMode(int32_t mode);
};

struct Texture2D : Texture
{
    void Constructor(int32_t width, int32_t height);
    void ConstructorWithFormat(int32_t width, int32_t height, int32_t format, bool mipmap);
    void ConstructorWithLinear(int32_t width, int32_t height, int32_t format, bool mipmap, bool linear);
    void ConstructorWithNative(int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture);
    // A texture over a graphics-device texture the caller made; the handle is not tested here.
    static Texture2D* CreateExternalTexture(int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture);
    static Texture2D* get_whiteTexture();
    void LoadRawTextureData(ScriptRuntime::Array* data);
    // False when the bytes are not a PNG or JPEG picture (the texture then holds a placeholder).
    bool LoadImage(ScriptRuntime::Array* data, bool markNonReadable);
    ScriptRuntime::Array* EncodeToPNG();
    void UpdateExternalTexture(void* nativeTexture);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // Rebuilds the mip levels and keeps the pixels readable.
    void Apply();
    void SetPixel(int32_t x, int32_t y, Color color);
    Color GetPixel(int32_t x, int32_t y);
    Color GetPixelBilinear(float u, float v);
    void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ScriptRuntime::Array* colors, int32_t miplevel);
    ScriptRuntime::Array* GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel);
    // The whole of a mip level: the size shifted right by the level (modulo
    // 32), at least 1; the engine call checks the level itself.
    void SetPixels(ScriptRuntime::Array* colors, int32_t miplevel);
    void SetPixels(ScriptRuntime::Array* colors);
    ScriptRuntime::Array* GetPixels(int32_t miplevel);
    ScriptRuntime::Array* GetPixels();
};

struct Texture3D : Texture
{
    void Constructor(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void Apply();
    void SetPixels(ScriptRuntime::Array* colors, int32_t miplevel);
};

struct Texture2DArray : Texture
{
};

struct Cubemap : Texture2D
{
};

struct RenderTexture : Texture
{
    // Created first, then width, height, depth and format; sRGB access
    // exactly when the project renders in linear colour space.
    void Constructor(int32_t width, int32_t height, int32_t depth, int32_t format);
    // Format 7: the device's default colour format.
    void ConstructorDefaultFormat(int32_t width, int32_t height, int32_t depth);
    void ConstructorWithReadWrite(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite);
    // Null when the pool refuses the request.
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format, int32_t readWrite,
        int32_t antiAliasing, int32_t vrUsage);
    // Read-write mode 0, anti-aliasing 1, no VR use; then format 7, then no depth buffer.
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format);
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBuffer);
    static RenderTexture* GetTemporary(int32_t width, int32_t height);
    static void ReleaseTemporary(RenderTexture* temp);
    int32_t get_width();
    int32_t get_height();
    int32_t get_format();
    void MarkRestoreExpected();
    void set_width(int32_t width);
    void set_height(int32_t height);
    void set_depth(int32_t bits);
    void set_format(int32_t format);
    void DiscardContents();
    static void set_active(RenderTexture* texture);
};

void DefineTextures(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
