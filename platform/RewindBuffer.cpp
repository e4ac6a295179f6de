#include "platform/RewindBuffer.h"

#include <algorithm>
#include <cstring>

#include "sarnix/EmuAssert.h"
#include "sarnix/sarnix.h"

namespace
{
constexpr size_t kPictureBytes = sizeof(uint32_t) * kFramePixels;

// Pictures every n / 2 frames, at most 120 - 60 / (n / 2) + 1 of them: the
// span of pictures never runs past the span of states.
int32_t limitFor(int32_t interval)
{
    return interval == 0 ? 120 : 120 - 60 / interval;
}

// The node to fill as the newest: the oldest moved to the newest end once
// more than `keepAtMost` are kept, otherwise a new empty one.
template <class T> T& newestNode(std::list<T>& kept, size_t keepAtMost)
{
    if (kept.size() > keepAtMost)
        kept.splice(kept.end(), kept, kept.begin());
    else
        kept.emplace_back();
    return kept.back();
}
} // namespace

RewindBuffer::RewindBuffer(SarnixConsole* console, int32_t capacity)
    : console_(console), capacity_(std::max(capacity, 0)),
      pictureInterval_(capacity_ / 2), pictureLimit_(limitFor(pictureInterval_))
{
    EMU_ASSERT(console != nullptr, "platform/RewindBuffer", "console != NULL");
}

void RewindBuffer::Capture(const uint32_t* picture)
{
    const bool pictureDue = pictureInterval_ == 0 ? frameCount_ == 0 : frameCount_ % pictureInterval_ == 0;
    if (pictureDue)
    {
        std::unique_ptr<uint8_t[]>& kept = newestNode(pictures_, static_cast<size_t>(pictureLimit_));
        if (!kept) kept = std::make_unique<uint8_t[]>(kPictureBytes);
        std::memcpy(kept.get(), picture, kPictureBytes);
    }
    if (frameCount_ % kStateInterval == 0)
    {
        std::vector<uint8_t>& state = newestNode(states_, static_cast<size_t>(capacity_));
        state.resize(console_->machineStateSize());
        // Kept here and loaded only by Restore: no checksum to make.
        console_->getMachineState(state.data(), false);
    }
    ++frameCount_;
}

bool RewindBuffer::PopFrameRGB24(uint8_t* destination, int32_t pitchPixels)
{
    if (pictures_.empty() || destination == nullptr || pitchPixels <= 0) return false;
    const uint8_t* picture = pictures_.back().get();
    const int32_t width = std::min<int32_t>(kFrameWidth, pitchPixels);
    for (int row = 0; row < kFrameHeight; ++row)
    {
        uint8_t* dst = destination + static_cast<size_t>(row) * static_cast<size_t>(pitchPixels) * 3;
        for (int x = 0; x < width; ++x)
        {
            uint32_t pixel;
            std::memcpy(&pixel, picture + sizeof pixel * (static_cast<size_t>(row) * kFrameWidth + x),
                        sizeof pixel);
            dst[3 * x] = static_cast<uint8_t>(pixel >> 16);
            dst[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
            dst[3 * x + 2] = static_cast<uint8_t>(pixel);
        }
    }
    pictures_.pop_back();
    return true;
}

bool RewindBuffer::Restore()
{
    if (states_.empty()) return false;
    const std::vector<uint8_t>& state = states_.front();
    // Kept by this buffer from this game: its blocks need no checks.
    SarnixConsole::MachineStateParts parts;
    EMU_ASSERT(SarnixConsole::machineStateParts(state.data(), state.size(), parts), "platform/RewindBuffer",
               "machineStateParts");
    console_->setMachineState(parts.record, parts.moxBlock, parts.soundBlock);
    return true;
}

void RewindBuffer::Clear()
{
    pictures_.clear();
    states_.clear();
}
