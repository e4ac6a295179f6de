#pragma once

// The frame store behind an animator's recording and playback: while the
// animator records, each update appends a snapshot of its avatar memory and
// its controller memory (each copied as one relocatable blob) stamped with an
// accumulated time; while it plays back, it asks for the snapshot at a time
// and restores it. Capacity -1 (the start) stores nothing; 0 appends without
// bound; n > 0 keeps a ring of the last n frames.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Memory/AnimationAllocator.h"
#include "Runtime/Core/DynamicArray.h"

namespace animation
{
struct AvatarMemory;
struct ControllerMemory;
}

class AvatarPlayback
{
public:
    struct RecordedFrame
    {
        animation::AvatarMemory* avatarMemory = nullptr;
        animation::ControllerMemory* controllerMemory = nullptr; // none when recorded without one
        float time = 0;
    };
    // What PlayFrame answers: the stored blobs (owned by the store) and their time.
    struct PlayedFrame
    {
        const animation::AvatarMemory* avatarMemory = nullptr;
        const animation::ControllerMemory* controllerMemory = nullptr;
        float time = 0;
    };

    explicit AvatarPlayback(MemLabel label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Drops every stored frame and sets the capacity. A positive capacity
    // sizes the frame array to that many empty frames, so that a ring write
    // always lands inside it.
    void SetCapacity(int32_t capacity);
    int32_t GetCapacity() const { return m_Capacity; }

    // Stores a snapshot `deltaTime` seconds after the cursor frame (the first at 0).
    void RecordFrame(const animation::AvatarMemory& avatar, const animation::ControllerMemory* controller, float deltaTime);
    // The last stored frame not later than `time` (the oldest when all are
    // later); false, with `out` untouched, when nothing is stored. Marks the
    // answered controller memory's state machines for a rebind of their clips.
    bool PlayFrame(float time, PlayedFrame& out);

    // Times of the cursor and the stop frame; -1 while the cursor is -1.
    float GetCursorTime() const;
    float GetStopTime() const;

    int32_t GetStart() const { return m_Start; }
    int32_t GetStop() const { return m_Stop; }
    int32_t GetCursor() const { return m_Cursor; }
    const dynamic_array<RecordedFrame>& GetFrames() const { return m_Frames; }

    // Copies a played controller memory into a block the caller owns (laid out
    // there through an in-place allocator); null when the block is too small.
    static animation::ControllerMemory* RestoreControllerMemory(const animation::ControllerMemory& recorded, void* block, size_t size);
    // The bytes RestoreControllerMemory needs for a recorded memory.
    static size_t ControllerMemorySize(const animation::ControllerMemory& recorded);

private:
    void FreeFrame(RecordedFrame& frame);
    void Clear();
    int32_t Next(int32_t index) const;

    dynamic_array<RecordedFrame> m_Frames;
    int32_t m_Capacity = -1;
    int32_t m_Start = -1;
    int32_t m_Stop = -1;
    int32_t m_Cursor = -1;
    roduziz::memory::RoduzizAllocator m_Allocator;
};
