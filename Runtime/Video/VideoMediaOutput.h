#pragma once

// Between a media and the engine back end: which decoded picture belongs to
// the presentation time, putting it into the caller's texture, handing each
// picture's sound to the playback, and telling the video threads whether
// there is room to decode ahead. The memory output keeps a queue of decoded
// pictures and converts them on the graphics device (decode shader) or on
// the processor; the texture output leaves buffering to a media that decodes
// into textures itself.

#include <cstdint>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"

class ImageBuffer;
class Texture;
class Texture2D;
class VideoClipMedia;
class VideoPlayback;

class VideoMediaOutputFrame
{
public:
    virtual ~VideoMediaOutputFrame() = default;
};

// One decoded picture. Its planes are written only while it is taken and not
// ready, and read only while it is ready.
class VideoClipImage : public VideoMediaOutputFrame
{
public:
    VideoClipImage();
    ~VideoClipImage() override;
    VideoClipImage(const VideoClipImage&) = delete;
    VideoClipImage& operator=(const VideoClipImage&) = delete;

    ImageBuffer* image = nullptr;   // luma (Alpha8) for device conversion, else RGBA32
    ImageBuffer* chromaA = nullptr; // null for processor conversion
    ImageBuffer* chromaB = nullptr; // null also for interleaved chroma
    int64_t frameIndex = -1;
    dynamic_array<dynamic_array<float>*> audio; // one sample array per audio track
    double time = 0.0;
    uint8_t ready = 0;
    uint8_t taken = 0;
    VideoClipImage* previous = nullptr;
    VideoClipImage* next = nullptr;
};

// The memory output's frames in decoding order: acquired in list order,
// moved to the back when released. Every operation takes the queue's lock.
class VideoFrameQueue
{
public:
    VideoFrameQueue() = default;
    ~VideoFrameQueue();
    VideoFrameQueue(const VideoFrameQueue&) = delete;
    VideoFrameQueue& operator=(const VideoFrameQueue&) = delete;

    // Frees every frame, then makes up to n; stops at the first whose picture
    // cannot be allocated. w is the coded width before doubling for alpha.
    void Allocate(uint32_t n, bool deviceConversion, bool hasAlpha, bool planar, int32_t w, int32_t h);
    VideoClipImage* AcquireFreeFrame();
    // Frees the frames from the front up to and including `frame`.
    void ReleaseUpTo(VideoClipImage* frame);
    VideoClipImage* FirstReadyFrame();
    uint32_t CountReadyFrames();
    void ResetAll();
    // The ready frame for time t in a clip of duration d (wrap-aware), or null.
    VideoClipImage* FindFrameForTime(double t, double d, double* firstTime, double* lastTime);
    // Whether a ready frame lies after t, within half of the loop's length d.
    bool HoldsFrameAfter(double t, double d);
    uint32_t GetCount() const { return m_Count; }
    // Clears ready and taken of one frame (a failed decode).
    void Free(VideoClipImage* frame);
    void MarkReady(VideoClipImage* frame);

private:
    void FreeAll();
    void Unlink(VideoClipImage* frame);
    void PushBack(VideoClipImage* frame);
    VideoClipImage* FindFrameForTimeLocked(double t, double d, double* firstTime, double* lastTime);

    VideoClipImage* m_Head = nullptr;
    uint32_t m_Count = 0;
    Mutex m_Mutex;
};

// What one decode turn did: no free frame to decode into, a picture queued,
// a decode that failed (the picture is skipped), or the media past its last
// picture (nothing more until a seek or a rewind).
enum class VideoDecodeOutcome
{
    kNoRoom,
    kQueued,
    kFailed,
    kEnded
};

class VideoMediaOutput
{
public:
    virtual ~VideoMediaOutput() = default;
    virtual void ResetFrames() = 0;
    virtual bool HasFreeFrame() = 0;
    virtual bool IsPrerolled() = 0;
    virtual uint32_t GetReadyFrameCount() = 0;
    virtual bool SelectFrame(VideoPlayback& playback, VideoMediaOutputFrame** token, double time) = 0;
    virtual dynamic_array<float>* GetAudioBuffer(VideoMediaOutputFrame* token, uint32_t track, uint32_t frameLimit) = 0;
    virtual bool PresentFrame(Texture* texture, VideoMediaOutputFrame* token, VideoPlayback& playback, bool rewindPending,
        int64_t* frameIndex, double time) = 0;
    virtual bool DecodesAhead() = 0;
    // Whether the frames made ahead reach past `time` (in a looping clip,
    // round its end), so that the frame for `time` is the last one to come.
    virtual bool HoldsFrameAfter(VideoPlayback&, double) { return true; }
    virtual bool GetNextFrameTime(double* time) = 0;
    virtual void OnStep(VideoPlayback& playback, double before, double after) = 0;
    virtual VideoDecodeOutcome DecodeNextFrame(VideoPlayback& playback, int64_t* frameIndex) = 0;
};

// Starts a seek that keeps the playback's clock, frameDuration × 20 frames
// (scaled by rate and frame rate) ahead of t, unless index is at or past the
// clip's second-to-last frame. True when it started.
bool VideoCatchUpSeek(VideoPlayback& playback, double frameDuration, int64_t index, double t);

class VideoMediaMemoryOutput : public VideoMediaOutput
{
public:
    // status: 0, or 8 when device conversion lacks the decode material.
    VideoMediaMemoryOutput(VideoClipMedia& media, bool allowDeviceConversion, uint32_t queueLength, int32_t& status,
        double frameDuration);
    ~VideoMediaMemoryOutput() override;

    void ResetFrames() override { m_Queue.ResetAll(); }
    bool HasFreeFrame() override { return m_Queue.CountReadyFrames() < m_Queue.GetCount(); }
    bool IsPrerolled() override { return m_Queue.CountReadyFrames() >= m_Queue.GetCount() / 2; }
    uint32_t GetReadyFrameCount() override { return m_Queue.CountReadyFrames(); }
    bool SelectFrame(VideoPlayback& playback, VideoMediaOutputFrame** token, double time) override;
    dynamic_array<float>* GetAudioBuffer(VideoMediaOutputFrame* token, uint32_t track, uint32_t frameLimit) override;
    bool PresentFrame(Texture* texture, VideoMediaOutputFrame* token, VideoPlayback& playback, bool rewindPending, int64_t* frameIndex,
        double time) override;
    bool DecodesAhead() override { return true; }
    bool HoldsFrameAfter(VideoPlayback& playback, double time) override;
    bool GetNextFrameTime(double* time) override;
    void OnStep(VideoPlayback& playback, double before, double after) override;
    VideoDecodeOutcome DecodeNextFrame(VideoPlayback& playback, int64_t* frameIndex) override;

    VideoFrameQueue& GetQueue() { return m_Queue; }
    bool UsesDeviceConversion() const { return m_DeviceConversion != 0; }
    bool HasAlpha() const { return m_HasAlpha != 0; }
    bool IsPlanar() const { return m_Planar != 0; }
    const VideoClipMedia& GetMedia() const { return m_Media; }

private:
    double m_FrameDuration;
    VideoClipMedia& m_Media;
    VideoFrameQueue m_Queue;
    uint8_t m_DeviceConversion = 0;
    uint8_t m_HasAlpha = 0;
    uint8_t m_Planar = 0;
    Texture2D* m_LumaTexture = nullptr;
    Texture2D* m_ChromaTextureA = nullptr;
    Texture2D* m_ChromaTextureB = nullptr;
};

class VideoMediaTextureOutput : public VideoMediaOutput
{
public:
    VideoMediaTextureOutput(VideoClipMedia& media, double frameDuration);

    void ResetFrames() override {}
    bool HasFreeFrame() override;
    bool IsPrerolled() override;
    uint32_t GetReadyFrameCount() override;
    bool SelectFrame(VideoPlayback& playback, VideoMediaOutputFrame** token, double time) override;
    dynamic_array<float>* GetAudioBuffer(VideoMediaOutputFrame* token, uint32_t track, uint32_t frameLimit) override;
    bool PresentFrame(Texture* texture, VideoMediaOutputFrame* token, VideoPlayback& playback, bool rewindPending, int64_t* frameIndex,
        double time) override;
    bool DecodesAhead() override { return false; }
    bool GetNextFrameTime(double* time) override;
    void OnStep(VideoPlayback&, double, double) override {}
    VideoDecodeOutcome DecodeNextFrame(VideoPlayback& playback, int64_t* frameIndex) override;

private:
    // The output itself stands for the media's current picture.
    class Token : public VideoMediaOutputFrame
    {
    };
    double m_FrameDuration;
    VideoClipMedia& m_Media;
    dynamic_array<float> m_AudioBuffer;
    Token m_Token;
};
