#pragma once

// The kit's decoders: one open movie, pictures in order as RGBA, seeks by
// picture and the sound decoded on the way. WebM goes to the engine's media;
// the platform's formats (H.264, HEVC, MPEG-4 part 2, ProRes or Motion JPEG
// video, AAC, MP3, ALAC or PCM sound, in MOV or MP4) to FFmpeg's libraries.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/DynamicArray.h"

class ImageBuffer;
class VideoDataProvider;
struct VideoFrameInfo;

namespace media
{
struct DecoderAudioTrack
{
    uint32_t channels = 0;
    double sampleRate = 0.0;
    std::string language;
};

class MediaDecoder
{
public:
    virtual ~MediaDecoder() = default;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual double GetFrameRate() const = 0;
    virtual double GetDuration() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    // The format descriptions' subtypes of the picture and the sound tracks.
    virtual uint32_t GetVideoSubType() const = 0;
    virtual uint32_t GetAudioSubType() const = 0;
    virtual const std::vector<DecoderAudioTrack>& GetAudioTracks() const = 0;
    // The index of the picture the next decode gives.
    virtual int64_t GetCurrentFrame() const = 0;
    virtual bool SeekToFrame(int64_t frame) = 0;
    virtual bool Rewind() = 0;
    // The next picture into `image` (RGBA, the movie's size).
    virtual bool DecodeNextImage(ImageBuffer* image, VideoFrameInfo* info) = 0;
    // Exchanges the track's sound decoded so far (interleaved floats) with `samples`.
    virtual bool TakeAudioSamples(uint32_t track, dynamic_array<float>& samples) = 0;
};

// Both take the provider, also when they fail; null when the bytes are not a
// movie they decode.
std::unique_ptr<MediaDecoder> OpenWebMDecoder(VideoDataProvider* provider, const std::string& url);
std::unique_ptr<MediaDecoder> OpenPlatformDecoder(VideoDataProvider* provider, const std::string& url);
} // namespace media
