/*
 * Creates, copies, aliases and destroys render surfaces, checks and applies render target setups,
 * and hands out texture and compute buffer ids. The generic code fills in the shared description
 * and passes the surface to platform hooks for the device objects. Surfaces are raw zeroed memory
 * owned by whoever created them and must go back through DestroyRenderSurface. Back buffer
 * surfaces are the exception: their contents are overwritten in place and they are not destroyed
 * here.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"
#include "Runtime/Logging/LogAssert.h"

// With a target height of 100, y 10 and height 20 become y 70 and height 20. At y 90 the flipped
// range runs from -10 to 10, so it is cut to y 0 and height 10. A negative height is turned into a
// positive one by the min and max, and 64-bit arithmetic keeps the subtractions from overflowing.
RectInt FlipRectVertically(const RectInt& rect, int targetHeight)
{
    const int64_t d = int64_t(targetHeight) - rect.y;
    const int64_t b = d - rect.height;
    const int64_t y = std::max<int64_t>(0, std::min(b, d));
    const int64_t h = std::max<int64_t>(0, std::max(b, d) - y);
    return { rect.x, int32_t(y), rect.width, int32_t(h) };
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool color)
{
    size_t size = RenderSurfaceStructMemorySize(color);
    // Code here writes the whole base struct, so a smaller reported size is raised to fit it.
    if (size < sizeof(RenderSurfaceBase))
        size = sizeof(RenderSurfaceBase);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 40 becomes
    // 48. This memory pairs with std::free, not delete.
    void* memory = std::aligned_alloc(16, (size + 15) & ~size_t(15));
    std::memset(memory, 0, size);
    RenderSurfaceBase* s = static_cast<RenderSurfaceBase*>(memory);
    s->samples = 1;
    s->isColor = color;
    return s;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface) { std::free(surface); }

namespace
{
void FillSurface(RenderSurfaceBase* s, uint32_t textureID, int width, int height, int samples, int depth, int dimension, uint32_t flags)
{
    s->textureID = int32_t(textureID);
    s->width = width;
    s->height = height;
    s->depth = depth;
    s->samples = samples;
    s->flags = flags;
    s->dimension = dimension;
    s->isBackBuffer = 0;
}
} // namespace

// The description is filled in before the platform hook runs, so the hook can read it. A failed
// hook still yields a surface, marked with kSurfaceCreateFailed, so callers have to look at the
// flags rather than test for null.
RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(uint32_t textureID, int width, int height, int samples, int depth,
    int dimension, int format, uint32_t flags)
{
    RenderSurfaceBase* s = AllocRenderSurface(true);
    FillSurface(s, textureID, width, height, samples, depth, dimension, flags);
    if (!CreateColorRenderSurfacePlatform(s, format))
        s->flags |= kSurfaceCreateFailed;
    return s;
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(uint32_t textureID, int width, int height, int samples, int depth,
    int dimension, int format, uint32_t flags)
{
    RenderSurfaceBase* s = AllocRenderSurface(false);
    FillSurface(s, textureID, width, height, samples, depth, dimension, flags);
    if (!CreateDepthRenderSurfacePlatform(s, format))
        s->flags |= kSurfaceCreateFailed;
    return s;
}

// Null and back buffer surfaces are left as they are, and the caller's pointer is cleared only
// after a real destroy.
void GfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    if (!surface || surface->isBackBuffer)
        return;
    // Fences are released on the installed device, which may be a client in front of this one,
    // before the platform objects go away.
    if (GfxDevice* global = GetGfxDevice())
        global->ReleaseGeometryJobFences();
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

// Copies the full struct for the source's kind, including what a back end keeps behind the base.
// The destination must therefore be of the same kind, colour or depth.
void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const
{
    std::memcpy(destination, source, RenderSurfaceStructMemorySize(source->isColor != 0));
}

RenderSurfaceBase* GfxDevice::CreateAliasedRenderSurface(uint32_t newTextureID, const RenderSurfaceBase* source)
{
    RenderSurfaceBase* s = AllocRenderSurface(source->isColor != 0);
    CopyRenderSurfaceDesc(s, source);
    // The copied id is read before being overwritten, because the platform hook needs it to find
    // the texture being aliased.
    const uint32_t oldID = uint32_t(s->textureID);
    s->textureID = int32_t(newTextureID);
    AliasRenderSurfacePlatform(s, oldID);
    return s;
}

void GfxDevice::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    if (color && m_BackBufferColor)
    {
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // The copy overwrote this mark with the source's, so it is set again; without it
        // DestroyRenderSurface would free the device's own surface. Copying in place keeps
        // pointers to the back buffer objects valid.
        m_BackBufferColor->isBackBuffer = 1;
    }
    if (depth && m_BackBufferDepth)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->isBackBuffer = 1;
    }
}

// The caller's array needs room for GetActiveRenderTargetCount entries.
int GfxDevice::GetActiveRenderSurfaces(RenderSurfaceBase** colors, RenderSurfaceBase*& depth) const
{
    const int count = GetActiveRenderTargetCount();
    for (int i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    depth = GetActiveRenderDepthSurface();
    return count;
}

int GfxDevice::GetCurrentTargetWidth() const
{
    const RenderSurfaceBase* s = GetActiveRenderColorSurface(0);
    return s ? s->width : 0;
}

int GfxDevice::GetCurrentTargetHeight() const
{
    const RenderSurfaceBase* s = GetActiveRenderColorSurface(0);
    return s ? s->height : 0;
}

bool GfxDevice::IsCurrentTargetBackBuffer() const
{
    const RenderSurfaceBase* s = GetActiveRenderColorSurface(0);
    return s && s->isBackBuffer;
}

bool GfxDevice::IsValidRenderTextureSize(int width, int height) const
{
    const int max = GetGraphicsCaps().maxRenderBufferSize;
    return width <= max && height <= max;
}

// The whole setup is checked before any member changes, so a rejected one leaves the previous
// face, mip level, slice and targets in effect. A null depth surface is accepted, but a null
// colour within colorCount is not.
void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    if (setup.colorCount > kMaxColorTargets)
    {
        LogError("SetRenderTargets: Too many color render targets");
        return;
    }
    for (uint32_t i = 0; i < setup.colorCount; ++i)
    {
        const RenderSurfaceBase* s = setup.color[i];
        if (!s)
        {
            LogError("SetRenderTargets: Color render target is null");
            return;
        }
        if (!s->isColor)
        {
            LogError("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    if (setup.depth && setup.depth->isColor)
    {
        LogError("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    m_ActiveCubeFace = setup.cubeFace;
    m_ActiveMipLevel = int32_t(setup.mipLevel);
    m_ActiveDepthSlice = setup.depthSlice;
    SetRenderTargetsImpl(setup);
}

// ---- Ids ----

namespace
{
std::atomic<uint32_t> gTextureIDCounter{ 10 };
std::atomic<uint32_t> gComputeBufferIDCounter{ 0 };
} // namespace

// fetch_add returns the old value, so the first texture id is 11 and the first compute buffer id
// is 1. The atomic step gives concurrent callers different ids.
uint32_t GfxDevice::CreateTextureID() { return gTextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1; }
uint32_t GfxDevice::CreateComputeBufferID() { return gComputeBufferIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1; }

void GfxDevice::RegisterNativeTexture(uint32_t textureID, void* nativeHandle) { RegisterNativeTextureInMap(textureID, nativeHandle); }
bool GfxDevice::UnregisterNativeTexture(uint32_t textureID) { return UnregisterNativeTextureInMap(textureID); }
