#pragma once

// What a media (a decoder of one video file) offers the outputs and the
// engine back end. The WebM media implements it; the texture-decoding
// operations belong to media that decode straight into textures, which no
// media here does, so their defaults answer nothing.

#include <cstdint>

#include "Runtime/Core/DynamicArray.h"

class ImageBuffer;
class MediaAttributes;
class Texture;

// The index and presentation time of a decoded picture.
struct VideoFrameInfo
{
    int64_t frameIndex = -1;
    double time = 0.0;
};

class VideoMedia
{
public:
    virtual ~VideoMedia() = default;
    virtual const MediaAttributes& GetAttributes() const = 0;
};

class VideoClipMedia : public VideoMedia
{
public:
    virtual bool DecodesToPlanes() const = 0;
    virtual bool CanDecodeToTexture() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    // The next picture as RGBA into `image`, or as three single-channel planes.
    virtual bool DecodeNextImage(ImageBuffer* image, VideoFrameInfo* info) = 0;
    virtual bool DecodeNextPlanes(ImageBuffer* y, ImageBuffer* u, ImageBuffer* v, VideoFrameInfo* info) = 0;
    // Exchanges the track's decoded samples with `samples` (whose old contents are dropped).
    virtual bool TakeAudioSamples(uint32_t track, dynamic_array<float>& samples) = 0;

    // Media that decode into textures.
    virtual bool IsTextureReady() { return false; }
    virtual bool HasFreeTextureFrame() { return false; }
    virtual uint32_t GetReadyTextureFrameCount() { return 0; }
    virtual void DecodeTextureFrame() {}
    virtual bool PresentTextureFrame(Texture*, int64_t* frameIndex)
    {
        (void)frameIndex;
        return false;
    }
    // The index of the next picture to present, or -1.
    virtual int64_t GetNextTextureFrame() { return -1; }
    virtual double TextureFrameToTime(int64_t) { return 0.0; }
    // Fills `samples` with at most its size of the track's sound, shortening it to what came.
    virtual void ReadTextureAudio(uint32_t, dynamic_array<float>& samples) { samples.clear(); }
};
