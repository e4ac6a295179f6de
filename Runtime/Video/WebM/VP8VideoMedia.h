#pragma once

// The engine's own decoder of WebM files with a VP8 video track: the container
// is walked over the media's byte source, pictures are decoded with libvpx's
// VP8 decoder (a second one decodes a separate alpha stream) and the sound of
// Vorbis tracks is decoded on the way. One thread uses a media at a time;
// Cancel may come from another.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Video/MediaAttributes.h"
#include "Runtime/Video/VideoMedia.h"

class VideoDataProvider;
class VorbisAudioTrack;
struct vpx_image;
namespace vp8_types
{
class VororVP8Reader;
struct WebmIndex;
} // namespace vp8_types

// The WebM media's attributes: kind 4, the WebM format code.
class VP8MediaAttributes : public SimpleMediaAttributes
{
public:
    MediaAttributes* Clone(MemLabel label) const override;
    int32_t GetMediaKind() const override { return 4; }
};

class VP8VideoMedia : public VideoClipMedia
{
public:
    VP8VideoMedia();
    ~VP8VideoMedia() override;
    VP8VideoMedia(const VP8VideoMedia&) = delete;
    VP8VideoMedia& operator=(const VP8VideoMedia&) = delete;

    // Opens a window of a file or URL for reading ('r'). `requested` may ask
    // for split alpha (pixel format 1 or 3); null asks for nothing.
    bool OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes* requested);
    // Reads through a byte source the caller made (owned from then on, Video
    // label); `name` stands for it in error texts.
    bool OpenProvider(VideoDataProvider* provider, const char* name, const MediaAttributes* requested);
    bool Open(const char* path) { return OpenRange(path, 0, 0, 'r', nullptr); }
    bool OpenResource(const char* path, uint64_t offset, uint64_t size, const MediaAttributes* requested)
    {
        return OpenRange(path, offset, size, 'r', requested);
    }
    bool Close();

    const MediaAttributes& GetAttributes() const override { return m_Attributes; }
    bool DecodesToPlanes() const override { return true; }
    bool CanDecodeToTexture() const override { return false; }
    int64_t GetFrameCount() const override { return m_FrameCount; }
    bool DecodeNextImage(ImageBuffer* image, VideoFrameInfo* info) override;
    bool DecodeNextPlanes(ImageBuffer* y, ImageBuffer* u, ImageBuffer* v, VideoFrameInfo* info) override;
    bool TakeAudioSamples(uint32_t track, dynamic_array<float>& samples) override;

    void SetAudioTrackEnabled(uint32_t track, bool enabled);
    bool DecodeNext(ImageBuffer* image) { return DecodeNextImage(image, nullptr); }
    bool SeekToTime(double time) { return SeekToFrame(TimeToFrame(time)); }
    bool SeekToFrame(int64_t frame);
    bool DecodeAtFrame(int64_t frame, ImageBuffer* image) { return SeekToFrame(frame) && DecodeNext(image); }
    bool DecodeAtTime(ImageBuffer* image, double time) { return SeekToTime(time) && DecodeNext(image); }
    double GetDuration() const;
    void GetFrameRange(int64_t& first, int64_t& end) const
    {
        first = 0;
        end = m_FrameCount;
    }
    int64_t TimeToFrame(double time) const;
    double FrameToTime(int64_t frame) const;
    bool SkipFrames(int64_t count);
    bool Rewind();
    void Cancel() { m_Cancelled = true; }
    bool IsCancelled() const { return m_Cancelled; }

    int64_t GetCurrentFrame() const { return m_CurrentFrame; }
    double GetCurrentTime() const { return m_CurrentTime; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    bool IsOpen() const { return m_Opened; }

private:
    struct Codecs;
    bool OpenReader(const MediaAttributes* requested);
    // 0: a frame was read; 1: the end of the stream; -1: a read error.
    int ReadNextFrame();
    bool DecodeFrame(bool fetch, vpx_image** picture, vpx_image** alpha);
    // The frame walk and the decode of its picture: -1 failed, 0 a picture, 1 the end of the stream.
    int ReadAndDecodeNext(vpx_image** picture, vpx_image** alpha);
    void SaveAndDisableAudio(dynamic_array<uint8_t>& saved);
    void RestoreAudio(const dynamic_array<uint8_t>& saved);
    bool EstimateFrameRate(double trackRate);
    void ReleaseDemuxer();
    void PositionAtFirstVideoBlock(int32_t cluster);
    bool Fail(const char* format);
    void Advance(VideoFrameInfo* info);

    std::atomic<bool> m_Cancelled{ false };
    int64_t m_CurrentFrame = -1;
    double m_CurrentTime = -1.0;
    int64_t m_FrameCount = -1;
    uint32_t m_Width = 0, m_Height = 0;
    VP8MediaAttributes m_Attributes;
    char m_Mode = 0;
    bool m_Opened = false;
    core::string m_Path;
    Codecs* m_Codecs = nullptr;
    uint32_t m_TrackWidth = 0, m_TrackHeight = 0;
    double m_FrameRate = 0.0;
    uint32_t m_DisplayWidth = 0, m_DisplayHeight = 0;

    // The walk.
    vp8_types::VororVP8Reader* m_Reader = nullptr;
    vp8_types::WebmIndex* m_Index = nullptr;
    dynamic_array<VorbisAudioTrack*> m_AudioTracks;
    int32_t m_Cluster = 0;     // clusters.size(): the end of the segment
    int64_t m_BlockEntry = -1; // block index, -1 for none
    int32_t m_FrameInBlock = 0;
    int64_t m_VideoTrackNumber = 0;
    int64_t m_LastFrameTime = 0;
    dynamic_array<uint8_t> m_FrameBuffer;
    dynamic_array<uint8_t> m_AlphaBuffer;
};
