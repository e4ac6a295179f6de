/*
 * Turns decoded pictures into OpenGL ES textures by recycling device texture ids through a single
 * spare slot. A sample passes from CMVideoSamplingTakeSample to CreateTextureFromCVTextureCache,
 * which takes the spare id or a new one, uploads the picture and registers the result with the
 * device. When the last reference to a texture goes, its id returns to the spare slot, or is
 * deleted if the slot is taken. Each texture holds a reference to its cache, so the cache outlives
 * its textures. Cleanup touches the device only while the one the cache was made for is still
 * current.
 */
#include "Classes/Voror/VideoTextureCache.h"

#include <GLES3/gl3.h>

#include "Classes/Voror/DisplayManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/GfxHost/GfxHost.h"
#include "shims/MediaFramework/TextureCache.h"

namespace
{
// The result printed when a picture cannot become a texture (wrong size,
// no texture id).
constexpr int kVideoCacheInvalidImage = -6661;

// The main display's context while textures are made and dropped, unless a
// context is already current (the engine's frame or the movie's drawing).
class MainDisplayContextScope
{
public:
    // Scopes may nest: an inner one that finds a context already current leaves it alone, as when
    // Delete runs inside a texture's creation.
    MainDisplayContextScope()
    {
        if (GfxHostGetCurrentContext() != nullptr) return;
        DisplayConnection* main = DisplayManager::Instance().mainDisplay();
        VororDisplaySurfaceGLES* s = main ? main->surface() : nullptr;
        if (s && s->context) m_Scope = std::make_unique<GfxHostScopedContext>(s->context, s->eglSurface);
    }

private:
    std::unique_ptr<GfxHostScopedContext> m_Scope;
};
} // namespace

struct VideoTextureCache
{
    GfxDevice* device = nullptr;
    std::unique_ptr<media::TextureCache> cache;
    // The last let-go texture, kept for the next picture: a frame of the same
    // size then only replaces its pixels instead of making new storage.
    uint32_t spareID = 0;

    // A replaced device counts as gone too, since ids from the old one mean nothing to the new
    // one. IsGfxDevice comes first so that GetGfxDevice is asked only when there is a device.
    bool DeviceAlive() const { return IsGfxDevice() && GetGfxDevice() == device; }
    void Delete(uint32_t id)
    {
        MainDisplayContextScope scope;
        device->DeleteTexture(id);
        device->FreeTextureID(id);
    }
    ~VideoTextureCache()
    {
        if (spareID != 0 && DeviceAlive()) Delete(spareID);
    }
};

// One live texture. A textureID of 0 means creation did not succeed, and the destructor then has
// nothing to give back.
struct VideoCacheTexture
{
    VideoTextureCacheRef cache;
    uint32_t textureID = 0;
    uint32_t glName = 0;

    ~VideoCacheTexture()
    {
        // The device may have gone before the last picture was let go.
        if (textureID == 0 || !cache->DeviceAlive()) return;
        // The id is unregistered before it becomes the spare, so a spare is never registered;
        // reuse registers it again.
        cache->device->UnregisterNativeTexture(textureID);
        if (cache->spareID == 0)
            cache->spareID = textureID;
        else
            cache->Delete(textureID);
    }
};

VideoTextureCacheRef CreateCVTextureCache()
{
    GfxDevice* device = IsGfxDevice() ? GetGfxDevice() : nullptr;
    media::TextureCache* cache = media::TextureCache::Create(device);
    if (cache == nullptr)
    {
        // Kept word for word (and without a line end) for whoever reads the log for it.
        ConsolePrintf("Error at CVOpenGLESTextureCacheCreate: %d", kVideoCacheNoDevice);
        // Callers may keep the null cache: flushing it does nothing, and making a texture from it
        // fails with a printed error.
        return nullptr;
    }
    auto result = std::make_shared<VideoTextureCache>();
    result->device = device;
    result->cache.reset(cache);
    return result;
}

void FlushCVTextureCache(const VideoTextureCacheRef& cache)
{
    if (cache) cache->cache->Flush();
}

VideoCacheTextureRef CreateTextureFromCVTextureCache(const VideoTextureCacheRef& cache, const VideoImageBufferRef& image,
                                                     uint32_t width, uint32_t height)
{
    if (!cache || !image || !cache->DeviceAlive())
    {
        // A missing cache, a missing picture and a lost device all print this same code.
        ConsolePrintf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d", kVideoCacheInvalidImage);
        return nullptr;
    }
    MainDisplayContextScope scope;
    auto texture = std::make_shared<VideoCacheTexture>();
    texture->cache = cache;
    uint32_t id = cache->spareID;
    // The spare is taken out of the slot before use, so two live textures can't share one id.
    cache->spareID = 0;
    if (id == 0) id = cache->device->CreateTextureID();
    if (cache->cache->CreateTextureFromImage(*image, width, height, id) == 0)
    {
        // Still the spare: nothing was written into it.
        if (cache->spareID == 0)
            cache->spareID = id;
        else
            cache->Delete(id);
        ConsolePrintf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d", kVideoCacheInvalidImage);
        return nullptr;
    }
    // Set only after the upload succeeded. On the failure path above it is still 0, so the
    // destructor doesn't hand the id back a second time.
    texture->textureID = id;
    // The device's native texture pointer carries the GL name as a number, not an address, hence
    // the narrowing here and the widening below.
    texture->glName = uint32_t(reinterpret_cast<uintptr_t>(cache->device->GetNativeTexturePointer(id)));
    cache->device->RegisterNativeTexture(id, reinterpret_cast<void*>(uintptr_t(texture->glName)));
    return texture;
}

uint32_t GetGLTextureFromCVTextureCache(const VideoCacheTextureRef& texture)
{
    return texture ? texture->glName : 0;
}

uintptr_t GetTextureFromCVTextureCache(const VideoCacheTextureRef& texture)
{
    return uintptr_t(GetGLTextureFromCVTextureCache(texture));
}

uint32_t GetTextureIDFromCVTextureCache(const VideoCacheTextureRef& texture)
{
    return texture ? texture->textureID : 0;
}

VideoImageBufferRef CreatePixelBufferForCVTextureCache(uint32_t width, uint32_t height)
{
    auto buffer = std::make_shared<media::PixelBuffer>();
    buffer->width = width;
    buffer->height = height;
    // Four bytes per pixel with no row padding: a width of 640 gives 2560 bytes a row, and 360
    // rows give 921600 bytes.
    buffer->bytesPerRow = width * 4;
    buffer->bgra.assign(size_t(width) * height * 4, 0);
    return buffer;
}

VideoCacheTextureRef CreateReadableRTFromCVTextureCache(const VideoTextureCacheRef& cache, uint32_t width, uint32_t height,
                                                        VideoImageBufferRef* imageOut)
{
    VideoImageBufferRef image = CreatePixelBufferForCVTextureCache(width, height);
    // The picture is handed out before the texture is tried, so the caller gets it even when null
    // is returned.
    if (imageOut) *imageOut = image;
    return CreateTextureFromCVTextureCache(cache, image, width, height);
}

// Overwrites the whole state, dropping references held from an earlier stream. The cache is null
// if there was no device to make it on.
void CMVideoSamplingOpen(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling();
    sampling->cvTextureCache = CreateCVTextureCache();
}

void CMVideoSamplingClose(CMVideoSampling* sampling)
{
    sampling->cvImageBuffer.reset();
    // With no other holder, this puts the id in the spare slot, and letting go of the cache next
    // deletes it.
    sampling->cvTextureCacheTexture.reset();
    sampling->cvTextureCache.reset();
}

uintptr_t CMVideoSamplingTakeSample(CMVideoSampling* sampling, const VideoImageBufferRef& sample, uint32_t* width,
                                    uint32_t* height)
{
    sampling->cvImageBuffer = sample;
    const uint32_t w = sample ? sample->width : 0, h = sample ? sample->height : 0;
    if (width) *width = w;
    if (height) *height = h;
    if (sampling->cvTextureCacheTexture)
    {
        // The old texture must go before the new one is made: its id then becomes the spare that
        // the next call picks up. Successive frames can therefore return the same GL name with new
        // pixels. If someone else still holds the old texture, its id stays in use and the new
        // frame gets another.
        sampling->cvTextureCacheTexture.reset();
        FlushCVTextureCache(sampling->cvTextureCache);
    }
    sampling->cvTextureCacheTexture = CreateTextureFromCVTextureCache(sampling->cvTextureCache, sample, w, h);
    const uint32_t name = GetGLTextureFromCVTextureCache(sampling->cvTextureCacheTexture);
    // With name 0 there is no texture to set up, and binding 0 would change the default texture's
    // parameters instead.
    if (name != 0)
    {
        // The scope inside the creation call ended when it returned, so the GL calls here need
        // their own.
        MainDisplayContextScope scope;
        GLint previous = 0;
        // The caller's 2D binding is saved and put back below, so taking a sample leaves it as it
        // was.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    return uintptr_t(name);
}

// Only looks up the stored texture. After a failed sample it gives 0, not the frame before,
// because the old texture was already let go.
uintptr_t CMVideoSamplingLastTexture(const CMVideoSampling* sampling)
{
    return GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture);
}
