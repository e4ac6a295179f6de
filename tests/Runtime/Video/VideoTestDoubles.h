/*
 * Produces numbered pictures and matching audio from a single counter, next, in place of a real
 * decoder. Both decode calls end in Advance, which reports the index and time and then moves the
 * counter on. A test sets next to jump to a picture, or failNext to make one decode fail. Audio
 * has to be taken after its picture, because it is numbered from the counter once that has moved.
 */
#pragma once

// A media double for the video tests: its pictures are numbered frames.

#include <vector>

#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Video/MediaAttributes.h"
#include "Runtime/Video/VideoMedia.h"
#include "tests/Runtime/Video/VideoPlaybackDouble.h"

namespace videotest
{
// Picture i is filled with byte i; frame i is at i / rate.
class MediaDouble : public VideoClipMedia
{
public:
    MediaDouble(int32_t w, int32_t h, int64_t count, float rate) : frames(count), frameRate(rate)
    {
        attributes.SetSize(w, h);
        attributes.SetFrameRate(rate);
        attributes.SetFrameCount(uint64_t(count));
    }
    const MediaAttributes& GetAttributes() const override { return attributes; }
    bool DecodesToPlanes() const override { return true; }
    bool CanDecodeToTexture() const override { return false; }
    int64_t GetFrameCount() const override { return frames; }
    bool DecodeNextImage(ImageBuffer* image, VideoFrameInfo* info) override
    {
        // The picture is filled before Advance decides on failure, so a failed decode has still
        // overwritten it. The byte wraps at 256, which makes pictures 0 and 256 look alike.
        if (image)
            for (int y = 0; y < image->GetHeight(); ++y)
                std::fill(image->GetRow(y), image->GetRow(y) + image->GetRowBytes(), uint8_t(next));
        return Advance(info);
    }
    // Only the luma plane is written; the chroma planes keep what they held.
    bool DecodeNextPlanes(ImageBuffer* y, ImageBuffer*, ImageBuffer*, VideoFrameInfo* info) override { return DecodeNextImage(y, info); }
    bool TakeAudioSamples(uint32_t, dynamic_array<float>& samples) override
    {
        samples.clear();
        // The counter already points to the following picture, so one less is the picture just
        // decoded: 0 after the first.
        samples.push_back(float(next - 1));
        return true;
    }
    bool Advance(VideoFrameInfo* info)
    {
        if (failNext)
        {
            // The failure happens once and leaves the counter alone, so the next call delivers the
            // same picture.
            failNext = false;
            return false;
        }
        if (info)
        {
            info->frameIndex = next;
            info->time = double(next) / frameRate;
        }
        // The frame count is not checked: past the end decoding still succeeds, with an index of
        // frames or more.
        ++next;
        return true;
    }

    SimpleMediaAttributes attributes;
    int64_t frames;
    float frameRate;
    int64_t next = 0;
    bool failNext = false;
};
} // namespace videotest
