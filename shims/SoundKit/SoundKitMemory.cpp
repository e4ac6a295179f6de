// The kit's allocations go through the engine's memory callbacks once
// Memory_Initialize installed them; before that, malloc.
#include "shims/SoundKit/SoundKitInternal.h"

#include <cmath>
#include <cstdlib>

namespace SoundKit
{
namespace detail
{
namespace
{
MemoryAllocCallback s_Alloc = nullptr;
MemoryFreeCallback s_Free = nullptr;
MemoryType s_TypeFlags = kMemoryAll;
std::atomic<int> s_Systems{0};

// Normal memory uses the callbacks as soon as both are set, other types only when they share a bit
// with s_TypeFlags. Allocate and Deallocate each ask again, so both must be given the same type.
bool UsesCallbacks(MemoryType type)
{
    return s_Alloc && s_Free && (type == kMemoryNormal || (uint32_t(type) & uint32_t(s_TypeFlags)) != 0);
}
} // namespace

void* Allocate(size_t bytes, MemoryType type)
{
    // With at least one byte requested, a null return means failure and not an empty request.
    if (bytes == 0)
        bytes = 1;
    if (UsesCallbacks(type))
    {
        // The callback takes a 32-bit size, so a larger request fails here instead of being cut
        // down by the cast.
        if (bytes > 0xffffffffu)
            return nullptr;
        return s_Alloc(uint32_t(bytes), type);
    }
    return std::malloc(bytes);
}

void Deallocate(void* pointer, MemoryType type)
{
    if (!pointer)
        return;
    if (UsesCallbacks(type))
        s_Free(pointer, type);
    else
        std::free(pointer);
}

bool FloatBuffer::Allocate(size_t count, MemoryType type)
{
    // The old block goes first, so a refused or failed request leaves the buffer empty.
    Reset();
    if (count > kMaxDecodedBytes / sizeof(float) * 2)
        return false;
    m_Data = static_cast<float*>(detail::Allocate(count * sizeof(float), type));
    if (!m_Data)
        return false;
    m_Count = count;
    m_Type = type;
    for (size_t i = 0; i < count; ++i)
        m_Data[i] = 0.0f;
    return true;
}

void FloatBuffer::Reset()
{
    // m_Type is still the type the block was allocated with, which picks the matching free. A null
    // m_Data is ignored.
    detail::Deallocate(m_Data, m_Type);
    m_Data = nullptr;
    m_Count = 0;
}

bool IsFinite(float value) { return std::isfinite(value); }

int OutputChannelsOf(SpeakerMode mode, int rawChannels)
{
    switch (mode)
    {
    case kSpeakerModeMono: return 1;
    case kSpeakerModeStereo: return 2;
    case kSpeakerModeQuad: return 4;
    case kSpeakerModeSurround: return 5;
    case kSpeakerMode5Point1: return 6;
    case kSpeakerMode7Point1: return 8;
    case kSpeakerModeStereoMatrix: return 2;
    default: return rawChannels > 0 ? rawChannels : 2;
    }
}

// While this count is not zero, Memory_Initialize refuses to change the callbacks.
void SystemCreated() { s_Systems.fetch_add(1); }
void SystemReleased() { s_Systems.fetch_sub(1); }
} // namespace detail

Result Memory_Initialize(void* poolMemory, int32_t poolLength, MemoryAllocCallback alloc, MemoryReallocCallback,
    MemoryFreeCallback free, MemoryType typeFlags)
{
    // Allocations already made would be freed through the wrong hands.
    if (detail::s_Systems.load() != 0)
        return kResultInitialized;
    // A fixed pool is not offered: the engine always hands over its allocator.
    if (poolMemory || poolLength != 0)
        return kResultUnsupported;
    // Both callbacks or neither: two nulls switch back to malloc and free.
    if ((alloc == nullptr) != (free == nullptr))
        return kResultInvalidParam;
    detail::s_Alloc = alloc;
    detail::s_Free = free;
    detail::s_TypeFlags = typeFlags;
    return kResultOk;
}
} // namespace SoundKit
