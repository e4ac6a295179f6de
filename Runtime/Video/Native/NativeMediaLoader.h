#pragma once

// The platform half of the native video back end: one media-framework
// pipeline (asset, item, player, BGRA video output, one audio tap per track
// routed into the engine and a mix for the tracks the framework plays
// itself). It opens a URL, a local file, or a window of a resource file served
// through the private scheme "razodizadi", follows the asset and item through
// their loading, configures the outputs once both are ready and reports
// errors, readiness, the end and finished seeks on the main thread. Shared:
// blocks queued for the main thread keep it alive and do nothing once it is
// terminated (StopOutput).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "shims/MediaFramework/MediaFramework.h"

struct PlayerPriv;
class VideoDataFileProvider;

struct DirectAudioInfo
{
    float volume = 1.0f;
    float mute = 0.0f;
};

// One per tap, made by the tap's initialise callback.
struct AudioTapStorage
{
    PlayerPriv* playerPriv = nullptr;
    dynamic_array<float> samples{kMemVideo};
    uint16_t trackIndex = 0;
    std::atomic<uint8_t> stopped{0};
};

extern const char* const kNativeMediaScheme; // "razodizadi"

class NativeMediaLoader : public std::enable_shared_from_this<NativeMediaLoader>,
                          public media::ResourceLoaderDelegate
{
public:
    typedef void (*ErrorCallback)(void* target, const char* message);
    typedef void (*Callback)(void* target);

    static std::shared_ptr<NativeMediaLoader> Create(PlayerPriv* playerPriv, bool hasSplitAlpha);
    ~NativeMediaLoader() override;
    NativeMediaLoader(const NativeMediaLoader&) = delete;
    NativeMediaLoader& operator=(const NativeMediaLoader&) = delete;

    bool Open(const std::string& url);
    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    bool OpenWithURL(const core::string& text);
    void Prepare(const std::shared_ptr<media::Asset>& asset, const std::vector<std::string>& keys);
    void ConfigureOutput();
    bool ConfigureAudioOutput();
    bool ShouldWaitForLoading(media::LoadingRequest& request) override;
    static bool SchemeSupported(const std::string& scheme);
    void Close();
    void StopOutput();

    bool IsReady() const;
    bool IsPlaying() const;
    bool IsTerminated() const { return m_PlayerPriv.load() == nullptr; }
    void Play();
    void Pause();
    void Stop();
    void SeekTo(double seconds, Callback callback, void* target);
    bool CanStep() const;
    void StepForwards();
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    double GetFrameRate() const;
    int32_t GetTimeScale() const;
    double GetDuration() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    int32_t GetPixelFormat() const;
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    media::Time GetCurrentMediaTime() const;
    double GetCurrentTime() const { return GetCurrentMediaTime().Seconds(); }
    bool GetLoop() const { return m_Looping; }
    void SetLoop(bool loop);
    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }
    uint16_t GetNumAudioTracks() const { return uint16_t(m_AudioTaps.size()); }
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetNumAudioChannels(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;
    void SetErrorCallback(ErrorCallback callback, void* target);
    void SetReadyCallback(Callback callback, void* target);
    void SetReachedEndCallback(Callback callback, void* target);
    std::shared_ptr<media::VideoOutput> GetPlayerOutput() const { return m_VideoOutput; }
    void PlayerReachedEnd();
    void HandleStallNotification();
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The pipeline's pieces, for the engine side and its checks.
    const std::shared_ptr<media::Asset>& GetAsset() const { return m_Asset; }
    const std::shared_ptr<media::PlayerItem>& GetPlayerItem() const { return m_PlayerItem; }
    const std::shared_ptr<media::Player>& GetPlayer() const { return m_Player; }

    // Whether the first video track's first description is ProRes 4444 with a 32-bit depth.
    static bool TrackHasAlpha(const media::AssetTrack& track);

private:
    NativeMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha);
    // Runs `work` on the main thread unless the loader is terminated by then.
    void OnMainThread(std::function<void(NativeMediaLoader&)> work);
    void ObserveItemStatus(const std::shared_ptr<media::PlayerItem>& item);
    void ObservePlayerItem(bool hasItem);
    void MarkReady(bool tracks, bool item);
    void ApplyDirectAudio(uint16_t track);

    std::shared_ptr<media::Asset> m_Asset;
    std::shared_ptr<media::PlayerItem> m_PlayerItem;
    std::shared_ptr<media::Player> m_Player;
    std::shared_ptr<media::VideoOutput> m_VideoOutput;
    VideoDataFileProvider* m_DataProvider = nullptr;
    std::vector<std::shared_ptr<media::AudioProcessingTap>> m_AudioTaps;
    dynamic_array<DirectAudioInfo> m_DirectAudioInfos;
    bool m_Initialized = false;
    std::atomic<bool> m_PlayerReady{false};
    std::atomic<bool> m_PlayerItemReady{false};
    std::atomic<bool> m_AssetTracksReady{false};
    int32_t m_FailedLoadTracksAttempts = 0;
    bool m_ShouldStartPlaying = false;
    double m_TrackSize[2] = {0.0, 0.0};
    int32_t m_TimeScale = 0;
    double m_Duration = 0.0;
    float m_PlaybackRate = 0.0f;
    double m_FrameRate = 0.0;
    bool m_SourceHasAlpha = false;
    bool m_HasSplitAlpha = false;
    std::atomic<int32_t> m_Status{0};
    ErrorCallback m_ErrorCallback = nullptr;
    Callback m_ReadyCallback = nullptr;
    Callback m_ReachedEndCallback = nullptr;
    Callback m_SeekCompletedCallback = nullptr;
    void* m_ErrorCallbackTarget = nullptr;
    void* m_ReadyCallbackTarget = nullptr;
    void* m_ReachedEndCallbackTarget = nullptr;
    void* m_SeekCompletedCallbackTarget = nullptr;
    std::atomic<bool> m_Looping{false};
    std::atomic<PlayerPriv*> m_PlayerPriv{nullptr};
    // The pair of readiness events decides, once, who configures the outputs.
    std::mutex m_ReadyMutex;
    // The item and player as the kit's notices see them.
    mutable std::mutex m_PipelineMutex;
};
