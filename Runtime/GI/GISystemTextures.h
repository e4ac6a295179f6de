#pragma once

#include <cstdint>
#include "Runtime/Math/Bounds.h"

class Object;
class Texture;
class Texture2D;

enum GITextureType
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectional = 6,
    kGITextureInputWorkspace = 7,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
};

// What a kind of GI texture is made with.
struct GITextureKindInfo
{
    const char* suffix; // null: no suffix, after the "Explicitly handle" message
    int format;
    int lightmapFormat;
    int colorSpace;
    bool pointFilter;
};
GITextureKindInfo GetGITextureKindInfo(int kind);

// A new, zeroed, uploaded texture named "Voror GI (<w>x<h>)<suffix>"; the caller owns it.
Texture2D* BuildSystemTexture(int width, int height, int kind);

// "_Decode_HDR" of a kind (kind 5 takes the given lightmap decode values).
void GetGIDebugDecodeValues(int kind, const float lightmapDecode[4], float out[4]);
// The debug view's size on screen: at its own size for scale 0, else fitted to the screen.
void GetGIDebugViewSize(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale, int& width, int& height);

// Draws the texture in the screen's corner (framed), with a renderer's layout over it.
bool ShowGITexture(Texture* texture, int lightmapSet, Object* target, int kind, float scale);
// Draws a box's twelve edges, grown by 1 % of its half size.
bool DrawGIBounds(const AABB& bounds);
