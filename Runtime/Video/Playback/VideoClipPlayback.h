#pragma once

// The engine's own back end: a WebM media decoded ahead by the video threads
// into a media output, a presentation clock the main thread moves on, and
// every frame the picture matching the clock presented with its sound. Seeks
// and rewinds pass from the main thread to a video thread through flags and
// the playback's lock.

#include <atomic>
#include <cstdint>
#include <deque>

#include "Runtime/Core/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Video/VideoPlayback.h"

class VideoMediaOutput;
class VP8VideoMedia;
struct VideoThreadRecord;

class VideoClipPlayback : public VideoPlayback
{
public:
    VideoClipPlayback(const char* path, const char* sourcePath, uint64_t offset, uint64_t size, int32_t frameQueueLength, int32_t format,
        bool allowNative, bool splitAlpha, Callback ready, Callback end, void* user);
    ~VideoClipPlayback() override;

    void Play() override { m_Paused.store(false); }
    void Pause() override { m_Paused.store(true); }
    void Stop() override;
    // A seek in progress counts as paused without touching the caller's choice.
    bool IsPlaying() override { return !m_Paused.load() && !m_Seeking.load(); }
    bool CanSeek() override { return true; }
    double GetCurrentTime() override;
    void SeekToTime(double time, Callback callback, void* user) override;
    void SeekToFrame(int64_t frame, Callback callback, void* user) override;
    bool CanStep() override { return true; }
    void StepForward() override;
    bool GetLoop() override { return m_Loop; }
    void SetLoop(bool loop) override
    {
        m_Loop = loop;
        // A clip resting at its end has work again: the rewind to its start.
        if (loop)
            m_AtEnd.store(false);
    }
    uint32_t GetWidth() override { return m_Width; }
    uint32_t GetHeight() override { return m_Height; }
    float GetFrameRate() override;
    float GetDuration() override;
    uint64_t GetFrameCount() override;
    int32_t GetPixelFormat() override;
    int32_t GetStatus() override { return m_Status; }
    bool IsReady() override;
    bool UpdateTexture(Texture* texture, int64_t* frameIndex) override;
    bool UpdateTextureAtTime(Texture* texture, int64_t* frameIndex, double time) override;
    bool CanPresentWithoutSkipping() override { return true; }
    bool UpdateTextureNoSkip(Texture* texture, int64_t* frameIndex) override;
    float GetPlaybackRate() override { return m_PlaybackRate; }
    void SetPlaybackRate(float rate) override { m_PlaybackRate = rate; }
    uint16_t GetAudioTrackCount() override;
    core::string GetAudioLanguageCode(uint16_t track) override;
    int32_t GetAudioChannelCount(uint16_t track) override;
    bool SupportsDirectAudio() override { return false; }
    float GetDirectAudioVolume(uint16_t) override { return 0.0f; }
    void SetDirectAudioVolume(uint16_t, float) override {}
    bool GetDirectAudioMute(uint16_t) override { return false; }
    void SetDirectAudioMute(uint16_t, bool) override {}
    bool CanDestroyNow() override { return m_Prepared.load(); }
    void RequestDestroyWhenPrepared() override { m_DestroyWhenPrepared = 1; }
    void UpdateAudioTrack(uint16_t track) override;
    void SeekToTimeKeepingClock(double time, Callback callback, void* user) override;

    bool HasMedia() const { return m_Media != nullptr; }
    bool IsPrepared() const { return m_Prepared.load(); }
    bool IsPaused() const { return m_Paused.load(); }
    double GetClock() const { return m_Clock.load(); }
    void SetClock(double clock) { m_Clock.store(clock); }
    VideoMediaOutput* GetOutput() const { return m_Output; }
    // Decoded past its last picture with nothing to do until a seek, a
    // rewind or a loop turned on.
    bool IsAtEnd() const { return m_AtEnd.load(); }

    // The video threads' steps, under the playback's lock.
    void PerformPendingSeek();
    void PerformRewind();
    bool DecodeStep();

private:
    friend class VideoPlaybackMgr;
    struct OpenJob;
    static void RunOpenJob(void* job);
    static void FinishOpenJob(void* job);

    void CreateOutput(bool allowNative, int32_t frameQueueLength);
    void CheckLoopPoint();
    // Waits for the decoding threads until `ready` holds, or until they can
    // make nothing more (at the end, a full queue) or a bounded wait is
    // over; whether it held.
    template<class Ready> bool AwaitDecoding(Ready ready);
    void RunSeekCompletions();
    void PushSound(void* token);

    int32_t m_ServiceCount = 0;
    std::atomic<bool> m_Prepared{ false };
    VideoThreadRecord* m_DecodingThread = nullptr;
    Mutex m_Lock;
    std::atomic<int64_t> m_PendingSeekFrame{ -1 };
    std::atomic<bool> m_RewindPending{ false };
    std::atomic<bool> m_AtEnd{ false };
    std::atomic<bool> m_SeekKeepsClock{ false };
    std::atomic<bool> m_Seeking{ false };
    std::deque<std::pair<Callback, void*>> m_SeekCompletions;
    std::atomic<bool> m_SeekCompletionsPending{ false };
    VP8VideoMedia* m_Media = nullptr;
    VideoMediaOutput* m_Output = nullptr;
    std::atomic<double> m_Clock{ 0.0 };
    std::atomic<bool> m_Paused{ false };
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    double m_FrameDuration = 0.0;
    float m_Priority = 1.0f;
    bool m_Loop = false;
    float m_PlaybackRate = 1.0f;
    int32_t m_Status = 0;
    Callback m_EndCallback = nullptr;
    void* m_EndUser = nullptr;
    std::atomic<Callback> m_ReadyCallback{ nullptr };
    void* m_ReadyUser = nullptr;
    Callback m_SeekCallback = nullptr;
    void* m_SeekUser = nullptr;
    uint8_t m_DestroyWhenPrepared = 0;
    double m_LastReportedTime = -1.0;
    int32_t m_FrameQueueLength = 16;
    bool m_AllowNative = false;
};

// Frames of one picture's sound written at a rate: above 1 only the first
// part of the sound is kept (samples / channels / rate, truncated).
uint32_t VideoSoundFramesAtRate(uint32_t samples, int32_t channels, float rate);
