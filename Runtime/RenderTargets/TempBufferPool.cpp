/*
 * Lends out render textures and keeps returned ones for reuse, so that a request matching an
 * earlier one need not create a new texture. Acquire first turns the request into concrete formats
 * and sizes, then searches the free list and creates a texture only if nothing matches. A
 * texture's instance ID is either in m_Taken while lent or in the free list after
 * ReleaseTempBuffer. GarbageCollect destroys free textures that have waited too long, and
 * ReleaseAll destroys lent ones as well.
 */
#include "Runtime/RenderTargets/TempBufferPool.h"

#include <new>
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

namespace
{
TempBufferPool* s_Pool = nullptr;
TempBufferScreenSizeFunc s_ScreenSize = nullptr;

constexpr int kNodeBlockSize = 128;
constexpr int kNodeChunkSize = 32 * 1024;
// Flag bits that make two textures unlike; the others are set per request.
constexpr uint32_t kMatchedFlags = 0x154;

// Compares resolved descriptions: Acquire has replaced placeholder formats and screen-relative
// sizes in both before they get here.
bool SameTexture(const RenderTextureDesc& a, const RenderTextureDesc& b)
{
    return a.width == b.width && a.height == b.height && a.antiAliasing == b.antiAliasing && a.volumeDepth == b.volumeDepth &&
        a.colorFormat == b.colorFormat && a.depthFormat == b.depthFormat && a.dimension == b.dimension && a.vrUsage == b.vrUsage &&
        (a.flags & kMatchedFlags) == (b.flags & kMatchedFlags);
}

bool IsPowerOfTwo(int v)
{
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64. The
    // first test rules out 0, which would otherwise pass.
    return v > 0 && (v & (v - 1)) == 0;
}

// The pool stores instance IDs instead of pointers, so a texture destroyed elsewhere shows up as
// null here and callers must test for it.
RenderTexture* ResolveTexture(int32_t id)
{
    return dynamic_object_cast<RenderTexture>(Object::IDToPointer(id));
}
} // namespace

template<class T>
T* TempBufferPool::NodeAllocator<T>::allocate(size_t n)
{
    // Single nodes that fit a 128-byte block come from the pool, the rest from the heap.
    // deallocate must make exactly the same test, or memory would go back to the wrong allocator.
    if (n == 1 && sizeof(T) <= size_t(kNodeBlockSize))
        return static_cast<T*>(pool->Allocate());
    return static_cast<T*>(::operator new(n * sizeof(T)));
}

template<class T>
void TempBufferPool::NodeAllocator<T>::deallocate(T* p, size_t n)
{
    if (n == 1 && sizeof(T) <= size_t(kNodeBlockSize))
        pool->Deallocate(p);
    else
        ::operator delete(p);
}

// m_Taken's allocator is built from m_MapNodes, so m_MapNodes must be declared before it in the
// class. The free list is a ring through m_FreeHead; when empty, the head points to itself, which
// spares null checks on linking.
TempBufferPool::TempBufferPool()
    : m_FreeNodes(new PoolAllocator(kMemPoolAlloc, "mempoolalloc", int(sizeof(FreeEntry)), kNodeChunkSize)),
      m_MapNodes(new PoolAllocator(kMemPoolAlloc, "mempoolalloc", kNodeBlockSize, kNodeChunkSize)),
      m_Taken(TakenMap::key_compare(), TakenMap::allocator_type(m_MapNodes))
{
    m_FreeHead.prev = m_FreeHead.next = &m_FreeHead;
}

TempBufferPool::~TempBufferPool()
{
    // The textures went with ReleaseAll (or with the objects at shutdown); only the nodes remain.
    while (m_FreeHead.next != &m_FreeHead)
        Unlink(m_FreeHead.next);
    // The map's nodes go back to m_MapNodes, so the map must be emptied before that pool is
    // deleted.
    m_Taken.clear();
    delete m_FreeNodes;
    delete m_MapNodes;
}

// Frees the entry too, so callers must read what they need from it, including `next`, beforehand.
void TempBufferPool::Unlink(FreeEntry* entry)
{
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    entry->~FreeEntry();
    m_FreeNodes->Deallocate(entry);
    --m_FreeCount;
}

RenderTexture* TempBufferPool::GetTempBuffer(int width, int height, int depth, int colorFormat, uint32_t creationFlags, int colorSpaceMode,
    int vrUsage, int antiAliasing)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = 1;
    desc.colorFormat = colorFormat;
    // Values up to 2 are taken as the format itself, with negatives as 0; larger ones count as
    // bits. So 16 gives 1 and 24 gives 2.
    desc.depthFormat = depth <= 2 ? std::max(depth, 0) : (depth <= 16 ? 1 : 2);
    desc.dimension = (creationFlags & kTempBufferCube) ? kTexDimCube : (creationFlags & kTempBufferArray) ? kTexDim2DArray : kTexDim2D;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = vrUsage;
    desc.flags = (creationFlags & kTempBufferRandomWrite) | kRTFlagGenerateMips | (colorSpaceMode != 1 ? kRTFlagSRGB : 0u) |
        ((creationFlags & (kTempBufferCreateOnDemand | kTempBufferDepthSurfaceFlag)) << 4) | kRTFlagInvertsProjection;
    return Acquire(desc);
}

RenderTexture* TempBufferPool::GetTempBuffer(const RenderTextureDesc& desc)
{
    return Acquire(desc);
}

// Works on its own copy of the description. Returns null for a size, cube shape or sample count it
// can't accept.
RenderTexture* TempBufferPool::Acquire(RenderTextureDesc desc)
{
    GfxDevice* device = GetGfxDevice();
    // Formats 9 and 7 are placeholders for the device's defaults. They are resolved before the
    // search, so that such a request also matches a texture asked for by the actual format.
    if (desc.colorFormat == 9)
        desc.colorFormat = device ? device->GetDefaultHDRRenderTextureFormat() : 2;
    else if (desc.colorFormat == 7)
        desc.colorFormat = device ? device->GetDefaultRenderTextureFormat() : 0;
    const int hdrFormat = device ? device->GetDefaultHDRRenderTextureFormat() : 2;
    if (GetActiveColorSpace() != 1 || desc.colorFormat == hdrFormat)
        desc.flags &= ~uint32_t(kRTFlagSRGB);

    if (desc.width < 1 || desc.height < 1)
    {
        int screenWidth = 0, screenHeight = 0;
        if (desc.dimension == kTexDimCube || !s_ScreenSize || !s_ScreenSize(screenWidth, screenHeight))
            return nullptr;
        // Zero means the screen's size and a negative value a fraction of it: on a 1920 wide
        // screen, -2 gives 960.
        if (desc.width < 1)
            desc.width = desc.width == 0 ? screenWidth : screenWidth / -desc.width;
        if (desc.height < 1)
            desc.height = desc.height == 0 ? screenHeight : screenHeight / -desc.height;
    }
    if (desc.dimension == kTexDimCube && (desc.width != desc.height || !IsPowerOfTwo(desc.width)))
        return nullptr;
    if (desc.antiAliasing != 1 && desc.antiAliasing != 2 && desc.antiAliasing != 4 && desc.antiAliasing != 8)
        return nullptr;

    const bool onDemand = (desc.flags & kRTFlagCreatedOnDemand) != 0;
    // Releases append at the tail, so the search meets the longest-waiting texture first. Entries
    // whose texture is gone are skipped and left for GarbageCollect.
    for (FreeEntry* e = m_FreeHead.next; e != &m_FreeHead; e = e->next)
    {
        RenderTexture* texture = ResolveTexture(e->instanceID);
        if (!texture || !SameTexture(e->desc, desc))
            continue;
        // The ID is copied into m_Taken before Unlink frees the entry that holds it.
        m_Taken.emplace(e->instanceID, desc);
        Unlink(e);
        GLTextureSettings& settings = texture->GetSettingsForWriting();
        // The previous user may have changed the sampling settings, so they are put back to fixed
        // values on reuse. The contents are not cleared here, so callers must not count on what a
        // reused texture holds.
        settings.m_FilterMode = 1;
        settings.m_Aniso = 0;
        settings.m_MipBias = 0;
        settings.m_WrapMode = 1;
        texture->ApplySettings();
        texture->SetRenderTextureFlag(kRTFlagCreatedOnDemand, onDemand);
        if (onDemand)
            texture->DiscardContents(true, true);
        return texture;
    }

    ++m_CreatedCount;
    RenderTexture* texture = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(FormatString("TempBuffer %d %ix%i", m_CreatedCount, desc.width, desc.height).c_str());
    // The description has to be in place before Awake and Create. An on-demand texture skips
    // Create here.
    texture->SetRenderTextureDesc(desc);
    texture->Awake(kAwakeCreated);
    if (!onDemand)
        texture->Create();
    m_Taken.emplace(texture->GetInstanceID(), desc);
    return texture;
}

void TempBufferPool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (!texture)
        return;
    // A second release of the same texture ends here too, since the first one removed it from
    // m_Taken.
    auto it = m_Taken.find(texture->GetInstanceID());
    if (it == m_Taken.end())
    {
        DebugLogMessage("Attempting to release RenderTexture that were not gotten as a temp buffer", 0, "", 0, kLogModeError,
            texture->GetInstanceID());
        return;
    }
    // The entry copies the ID and description out of the map before erase makes `it` invalid.
    FreeEntry* entry = new (m_FreeNodes->Allocate()) FreeEntry{ m_FreeHead.prev, &m_FreeHead, m_FrameCounter, it->first, it->second };
    m_FreeHead.prev->next = entry;
    m_FreeHead.prev = entry;
    ++m_FreeCount;
    m_Taken.erase(it);
}

// Age is counted in calls to this method. With a maxAge of 2, a texture released at counter 10
// survives the calls that reach 11 and 12 and is destroyed at 13. A negative age drops the entry
// as well.
void TempBufferPool::GarbageCollect(int maxAge)
{
    ++m_FrameCounter;
    for (FreeEntry* e = m_FreeHead.next; e != &m_FreeHead;)
    {
        // Read first, because Unlink may free `e`.
        FreeEntry* next = e->next;
        const int32_t age = m_FrameCounter - e->releaseFrame;
        if (age > maxAge || age < 0)
        {
            if (RenderTexture* texture = ResolveTexture(e->instanceID))
                Object::DestroySingle(texture);
            Unlink(e);
        }
        e = next;
    }
}

// Textures still lent out are destroyed too, so pointers callers got earlier must not be used
// afterwards, not even to release them.
void TempBufferPool::ReleaseAll()
{
    while (m_FreeHead.next != &m_FreeHead)
    {
        if (RenderTexture* texture = ResolveTexture(m_FreeHead.next->instanceID))
            Object::DestroySingle(texture);
        Unlink(m_FreeHead.next);
    }
    for (const auto& taken : m_Taken)
        if (RenderTexture* texture = ResolveTexture(taken.first))
            Object::DestroySingle(texture);
    m_Taken.clear();
}

TempBufferPool* GetTempBufferPool()
{
    return s_Pool;
}

void CreateTempBufferPool()
{
    if (!s_Pool)
        s_Pool = new TempBufferPool();
}

// The destructor frees only the bookkeeping, so ReleaseAll must run first if the textures are to
// be destroyed. Afterwards GetTempBufferPool returns null, which its users have to check.
void DestroyTempBufferPool()
{
    delete s_Pool;
    s_Pool = nullptr;
}

// Without a function, requests with a zero or negative size get null from Acquire.
void SetTempBufferScreenSizeFunction(TempBufferScreenSizeFunc function)
{
    s_ScreenSize = function;
}
