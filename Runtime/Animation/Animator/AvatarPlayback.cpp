/*
 * Recording serializes the two memories into blobs that a frame owns, and playback hands out
 * pointers to those blobs. Both move one cursor, so recording after a playback continues from the
 * frame last played. Start and stop bound the recorded run, which in a ring can wrap past the
 * array's end, so playback walks it with Next. SetCapacity has to come first, as recording is
 * refused at the initial capacity.
 */
#include "Runtime/Animation/Animator/AvatarPlayback.h"

#include <cstring>

#include "Runtime/Animation/Data/ControllerRuntime.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/BlobSerializer.h"

using namespace animation;

namespace
{
// A relocatable copy of a record in one 16-aligned block of the allocator.
template<class T>
T* CopyAsBlob(const T& source, roduziz::memory::Allocator& allocator)
{
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget);
    writer.Transfer(const_cast<T&>(source));
    void* copy = allocator.Allocate(blob.size(), 16);
    // An allocator without room, such as the in-place one over a small block, gives null, and the
    // caller receives that null.
    if (copy != nullptr)
        std::memcpy(copy, blob.data(), blob.size());
    return static_cast<T*>(copy);
}
} // namespace

AvatarPlayback::AvatarPlayback(MemLabel label) : m_Frames(label), m_Allocator(label)
{
}

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

void AvatarPlayback::FreeFrame(RecordedFrame& frame)
{
    m_Allocator.Deallocate(frame.avatarMemory);
    m_Allocator.Deallocate(frame.controllerMemory);
    // Resetting the pointers keeps a ring slot from freeing the same blobs twice.
    frame = RecordedFrame();
}

void AvatarPlayback::Clear()
{
    for (RecordedFrame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    m_Start = m_Stop = m_Cursor = -1;
}

void AvatarPlayback::SetCapacity(int32_t capacity)
{
    Clear();
    m_Capacity = capacity < -1 ? -1 : capacity;
    if (m_Capacity > 0)
        m_Frames.resize_initialized(size_t(m_Capacity), RecordedFrame());
}

int32_t AvatarPlayback::Next(int32_t index) const
{
    // From -1 this gives 0 in both modes, which starts an empty store; in a ring of 3, slot 2
    // leads to 0.
    return m_Capacity > 0 ? (index + 1) % m_Capacity : index + 1;
}

void AvatarPlayback::RecordFrame(const AvatarMemory& avatar, const ControllerMemory* controller, float deltaTime)
{
    if (m_Capacity == -1)
    {
        LogWarning("Could not record Animator. Frame allocation has failed.");
        return;
    }
    RecordedFrame frame;
    // Computed before m_Cursor moves, because the time builds on the frame last recorded or
    // played.
    frame.time = m_Start != -1 ? m_Frames[size_t(m_Cursor)].time + deltaTime : 0.f;
    frame.avatarMemory = CopyAsBlob(avatar, m_Allocator);
    frame.controllerMemory = controller != nullptr ? CopyAsBlob(*controller, m_Allocator) : nullptr;

    // Without a bound the new frame is appended, wherever playback left the
    // cursor: the cursor must name the frame just stored.
    const int32_t index = m_Capacity > 0 ? Next(m_Cursor) : int32_t(m_Frames.size());
    m_Cursor = index;
    // In a full ring of 3 with start 0 and cursor 2, index is 0, so start moves on to 1; in an
    // empty store it goes from -1 to 0.
    if (m_Start == index || m_Start == -1)
        m_Start = Next(m_Start); // the oldest frame gives way
    m_Stop = index;
    if (m_Capacity > 0)
    {
        FreeFrame(m_Frames[size_t(index)]);
        m_Frames[size_t(index)] = frame;
    }
    else
        m_Frames.push_back(frame);
}

bool AvatarPlayback::PlayFrame(float time, PlayedFrame& out)
{
    if (m_Start == -1)
        return false;
    int32_t found = m_Start;
    for (int32_t i = m_Start;; i = Next(i))
    {
        // With times 0, 0.1 and 0.2, a request for 0.15 stops at the third frame and answers the
        // second.
        if (m_Frames[size_t(i)].time > time)
            break;
        found = i;
        if (i == m_Stop)
            break;
    }
    m_Cursor = found;
    RecordedFrame& frame = m_Frames[size_t(found)];
    // The flag is written into the stored blob itself, so a copy restored from it afterwards
    // carries the mark.
    if (ControllerMemory* controller = frame.controllerMemory)
        for (uint32_t i = 0; i < controller->m_StateMachineCount; ++i)
            if (StateMachineMemory* machine = controller->m_StateMachineMemory[i].Get())
                machine->m_ResetPlayableGraph = true;
    out.avatarMemory = frame.avatarMemory;
    out.controllerMemory = frame.controllerMemory;
    out.time = frame.time;
    return true;
}

float AvatarPlayback::GetCursorTime() const
{
    return m_Cursor == -1 ? -1.f : m_Frames[size_t(m_Cursor)].time;
}

float AvatarPlayback::GetStopTime() const
{
    return m_Cursor == -1 ? -1.f : m_Frames[size_t(m_Stop)].time;
}

size_t AvatarPlayback::ControllerMemorySize(const ControllerMemory& recorded)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget);
    writer.Transfer(const_cast<ControllerMemory&>(recorded));
    // Reaching a 16-byte boundary can skip up to 15 bytes of the caller's block.
    return blob.size() + 16; // room to align the block's start
}

ControllerMemory* AvatarPlayback::RestoreControllerMemory(const ControllerMemory& recorded, void* block, size_t size)
{
    roduziz::memory::InPlaceAllocator inPlace(block, size);
    return CopyAsBlob(recorded, inPlace);
}
