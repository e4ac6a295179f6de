#pragma once

#include <cstdint>
#include "Runtime/ShaderNames/ShaderPropertySheet.h"

class Texture;
class Texture2D;
class Cubemap;

// The small textures shaders get for unset texture properties, made once at
// start-up and bound to the device's built-in texture properties.
namespace BuiltinTextures
{
    // Makes them all the first time; later calls return at once.
    void Create();
    void SetDefaultShaderTextures();

    Texture2D* GetWhiteTexture();
    Texture2D* GetBlackTexture();
    Texture2D* GetAttenuationTexture();
    Texture2D* GetHaloTexture();
    Cubemap* GetBlackCubeTexture();
    int32_t GetBlackTextureID();
    int32_t GetWhiteTextureID();
    int32_t GetBlackCubeTextureID();
    // By texture dimension (0 none, 1 any, 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array).
    int32_t GetDefaultTextureID(int dimension);
    const TextureBindingRecord& GetDefaultTexEnv(int dimension);
    // A named built-in ("VororRed", "VororDitherMask2D", ...); null when not made.
    Texture* Find(const char* name);

    // Forgets the textures (the object registry keeps or has deleted them, as
    // the player does at shutdown), so that a later Create makes them again.
    void Forget();
}
