#pragma once

// Turning decoded YCbCr planes or platform textures into RGBA pictures: on the
// graphics device with the passes of the built-in shader "Hidden/VideoDecode"
// drawn into the player's texture, and on the processor with an integer
// routine. Everything but ConvertYUV420ToRGBA belongs to the main thread.

#include <cstdint>

class Material;
class Shader;
class Texture;
class VideoMediaMemoryOutput;

enum VideoDecodePassEntry : int32_t
{
    kVideoDecodeYCbCrToRGB1 = 0,
    kVideoDecodeYCbCrAToRGBAFull = 1,
    kVideoDecodeYCbCrAToRGBA = 2,
    kVideoDecodeFlipRGBAToRGBA = 3,
    kVideoDecodeFlipRGBASplitToRGBA = 4,
    kVideoDecodeFlipSemiPlanarToRGB1 = 5,
    kVideoDecodeFlipSemiPlanarAToRGBA = 6,
    kVideoDecodePassCount = 11
};

struct VideoDecodePass
{
    int32_t passIndex = -1; // -1: not found
    Material* material = nullptr;
};

struct VideoDecodeMaterial
{
    Shader* shader = nullptr;
    int32_t flag = 1;
    Material* material = nullptr;
};

extern const char* const kVideoDecodeShaderName; // "Hidden/VideoDecode"
extern const char* const kVideoDecodePassNames[7];

VideoDecodeMaterial& GetVideoDecodeMaterial();
VideoDecodePass GetVideoDecodePass(int32_t entry);
bool HasVideoDecodeMaterial();
bool BlitVideoDecodePass(int32_t entry, Texture* source, Texture* target, const float scale[2], const float offset[2]);
bool BlitVideoDecodeChroma(int32_t entry, Texture* luma, Texture* chromaA, Texture* target);
bool BlitVideoDecodePlanes(int32_t entry, Texture* luma, Texture* chromaA, Texture* chromaB, Texture* target);
int32_t ChooseVideoDecodePass(const VideoMediaMemoryOutput& output);
// The entry by planar layout, alpha and media kind.
int32_t ChooseVideoDecodePassFor(bool planar, bool alpha, int32_t mediaKind);
bool DrawVideoComposite(Texture* texture, float x0, float y0, float x1, float y1, float z, float uA, float vA, float uB, float vB,
    float alpha);
void InitVideoDecodePasses();
void CleanupVideoDecodePasses();

// The planes of one 4:2:0 picture for the processor conversion.
struct YUV420Planes
{
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t yStride = 0, uStride = 0, vStride = 0;
    // With alpha: a separate plane when `alpha` is set, else the luma at
    // column x + width of the same row (split alpha).
    bool hasAlpha = false;
    const uint8_t* alpha = nullptr;
    int32_t alphaStride = 0;
};

// Integer BT.601 studio-range conversion into RGBA bytes, pixel pairs sharing
// a chroma sample; out of range results are limited to 0..255.
void ConvertYUV420ToRGBA(const YUV420Planes& planes, int32_t width, int32_t height, int32_t rowBytes, uint8_t* rgba);
