#pragma once
// Winding play back. After every frame the host hands the buffer the frame: it
// keeps a picture every few frames and a console state every 60 frames, each in
// a bounded list that recycles its oldest entry once full, so steady play
// allocates nothing. While the player rewinds, the front end pops the pictures
// newest first; when they let go, the oldest state is loaded and play goes on.
// A state is the whole machine: beside the console state record, the Mox
// add-on's block for a game that carries it, and the sound generators' block,
// so that play wound back sounds as it did.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

struct SarnixConsole;

class RewindBuffer
{
public:
    static constexpr uint32_t kStateInterval = 60;

    // A negative capacity counts as 0.
    RewindBuffer(SarnixConsole* console, int32_t capacity);

    // Called once after every frame run with the frame's picture (320 x 240 pixels).
    void Capture(const uint32_t* picture);
    // Takes the newest picture out and writes it as 24-bit RGB, 240 rows of at
    // most 320 pixels (never more than the pitch), each row pitch * 3 bytes
    // after the previous. False when no picture is kept (or no room is given).
    bool PopFrameRGB24(uint8_t* destination, int32_t pitchPixels);
    // Loads the oldest kept state into the console; false when none is kept.
    bool Restore();
    // Drops every picture and state; the frame count and settings stay.
    void Clear();

    int32_t Capacity() const { return capacity_; }
    int32_t PictureInterval() const { return pictureInterval_; }
    int32_t PictureLimit() const { return pictureLimit_; }
    uint32_t FrameCount() const { return frameCount_; }
    size_t PicturesKept() const { return pictures_.size(); }
    size_t StatesKept() const { return states_.size(); }

private:
    // Oldest first. Full lists move their oldest node to the newest end.
    // A recycled state keeps its storage; only a game that turns the add-on
    // on mid-play grows it once.
    using Kept = std::list<std::unique_ptr<uint8_t[]>>;
    using KeptStates = std::list<std::vector<uint8_t>>;

    SarnixConsole* console_;
    int32_t capacity_;
    int32_t pictureInterval_;
    int32_t pictureLimit_;
    uint32_t frameCount_ = 0;
    Kept pictures_;
    KeptStates states_;
};
