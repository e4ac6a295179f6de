#pragma once

// Video frames as textures for the engine: the one texture cache of the media
// framework (shims/MediaFramework/TextureCache.h) behind the host's calls, so
// that the host's video player and the app's video plug-in take pictures the
// same way. A cache, a cache texture and an image buffer are reference
// counted; whoever makes one lets go of its reference. A cache texture is an
// OpenGL ES texture of the graphics device, made on the main display's
// context, filtered linearly and clamped, and registered as a native texture
// under its device texture id; the cache keeps the storage of the last texture
// let go for the next picture. Only OpenGL ES renders on this host.

#include <cstdint>
#include <memory>

namespace media
{
struct PixelBuffer;
}

struct VideoTextureCache;
struct VideoCacheTexture;
typedef std::shared_ptr<VideoTextureCache> VideoTextureCacheRef;
typedef std::shared_ptr<VideoCacheTexture> VideoCacheTextureRef;
// A decoded picture: 32-bit BGRA rows from the top.
typedef std::shared_ptr<media::PixelBuffer> VideoImageBufferRef;

// The result code printed when no graphics device can take textures.
inline constexpr int kVideoCacheNoDevice = -6660;

// A cache over the current graphics device; null after printing
// "Error at CVOpenGLESTextureCacheCreate: %d".
VideoTextureCacheRef CreateCVTextureCache();
void FlushCVTextureCache(const VideoTextureCacheRef& cache);
// A texture of the image's plane 0 at width × height; null after printing
// "Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d".
VideoCacheTextureRef CreateTextureFromCVTextureCache(const VideoTextureCacheRef& cache, const VideoImageBufferRef& image,
                                                     uint32_t width, uint32_t height);
// The GL texture name (0 for null).
uint32_t GetGLTextureFromCVTextureCache(const VideoCacheTextureRef& texture);
// The native handle: the GL name widened to a pointer-sized integer.
uintptr_t GetTextureFromCVTextureCache(const VideoCacheTextureRef& texture);
// The device texture id the texture is registered under (0 for null).
uint32_t GetTextureIDFromCVTextureCache(const VideoCacheTextureRef& texture);
// A blank BGRA picture of that size.
VideoImageBufferRef CreatePixelBufferForCVTextureCache(uint32_t width, uint32_t height);
// Makes a picture, hands it out and returns the texture made from it.
VideoCacheTextureRef CreateReadableRTFromCVTextureCache(const VideoTextureCacheRef& cache, uint32_t width, uint32_t height,
                                                        VideoImageBufferRef* imageOut);

// The state of one video-to-texture stream: at most one frame's texture alive.
struct CMVideoSampling
{
    VideoTextureCacheRef cvTextureCache;
    VideoCacheTextureRef cvTextureCacheTexture; // the texture of the latest frame
    VideoImageBufferRef cvImageBuffer;          // the latest frame's picture, held
};

void CMVideoSamplingOpen(CMVideoSampling* sampling);
// Lets go of the picture, the texture and the cache, in that order.
void CMVideoSamplingClose(CMVideoSampling* sampling);
// The native handle of the sample's texture (0 when none could be made); the
// picture's size goes to the out values.
uintptr_t CMVideoSamplingTakeSample(CMVideoSampling* sampling, const VideoImageBufferRef& sample, uint32_t* width,
                                    uint32_t* height);
// The native handle of the latest frame's texture; 0 before any sample.
uintptr_t CMVideoSamplingLastTexture(const CMVideoSampling* sampling);
