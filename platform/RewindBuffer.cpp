#include "platform/RewindBuffer.h"

#include <algorithm>
#include <cstring>

#include "sarnix/EmuAssert.h"
#include "sarnix/sarnix.h"
#include "sarnix/sarnixState.h"

namespace
{
constexpr size_t kPictureBytes = sizeof(uint32_t) * kFramePixels;

// Pictures every n / 2 frames, at most 120 - 60 / (n / 2) + 1 of them: the
// span of pictures never runs past the span of states.
int32_t limitFor(int32_t interval)
{
    return interval == 0 ? 120 : 120 - 60 / interval;
}
} // namespace

RewindBuffer::RewindBuffer(SarnixConsole* console, int32_t capacity)
    : console_(console), capacity_(std::max(capacity, 0)),
      pictureInterval_(capacity_ / 2), pictureLimit_(limitFor(pictureInterval_))
{
    EMU_ASSERT(console != nullptr, "platform/RewindBuffer", "console != NULL");
}

uint8_t* RewindBuffer::makeNewest(Kept& kept, size_t keepAtMost, size_t bytes)
{
    if (kept.size() > keepAtMost)
        kept.splice(kept.end(), kept, kept.begin());
    else
        kept.push_back(std::make_unique<uint8_t[]>(bytes));
    return kept.back().get();
}

void RewindBuffer::Capture(const uint32_t* picture)
{
    const bool pictureDue = pictureInterval_ == 0 ? frameCount_ == 0 : frameCount_ % pictureInterval_ == 0;
    if (pictureDue)
        std::memcpy(makeNewest(pictures_, static_cast<size_t>(pictureLimit_), kPictureBytes), picture,
                    kPictureBytes);
    if (frameCount_ % kStateInterval == 0)
        console_->getState(makeNewest(states_, static_cast<size_t>(capacity_), consolestate::kRecordSize));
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
    console_->setState(states_.front().get());
    return true;
}

void RewindBuffer::Clear()
{
    pictures_.clear();
    states_.clear();
}
