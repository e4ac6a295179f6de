#pragma once

// Every open playback, the clocks of the engine-decoded ones, the
// application's pause and resume, and the "VororVideo" threads that decode
// ahead, each turn for the playback that needs a picture most. The free
// functions are the only entry points (main thread).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Video/VideoPlayback.h"

class VideoClipPlayback;
class VideoPlaybackMgr;

typedef void (*VideoErrorCallback)(void* user, const char* message);

// The platform's choices for the decoding threads.
class VideoPlatform
{
public:
    virtual ~VideoPlatform() = default;
    virtual int32_t GetThreadCount() { return 4; }
    virtual void OnThreadStart(const char* name) { (void)name; }
    virtual void OnThreadEnd() {}
};
VideoPlatform& GetVideoPlatform();

// Makes playbacks on the platform's own media back end (format 0).
class VideoNativePlaybackFactory
{
public:
    virtual ~VideoNativePlaybackFactory() = default;
    virtual bool CanCreate(int32_t format, bool allowNative) { return format == 0 && allowNative; }
    virtual VideoPlayback* CreatePlayback(const char* path, uint64_t offset, uint64_t size, int32_t frameQueueLength, bool flagA,
        bool flagB, bool splitAlpha, VideoErrorCallback error, VideoPlayback::Callback ready, VideoPlayback::Callback end,
        void* user) = 0;
};
// Null until a native back end installs one: format 0 then yields no playback.
VideoNativePlaybackFactory* GetVideoNativePlaybackFactory();
void SetVideoNativePlaybackFactory(VideoNativePlaybackFactory* factory);

struct VideoThreadRecord
{
    VideoPlaybackMgr* manager = nullptr;
    Thread thread;
};

// One candidate of a decoding turn: its priority, seconds of pictures ready
// and its entries in the service history.
struct VideoDecodeCandidate
{
    float weight = 1.0f;
    float buffered = 0.0f;
    float share = 0.0f;
};
// The index of the candidate that needs a turn most (fewest seconds ready,
// fewest recent turns), -1 for none; ties keep the earlier one.
int32_t ChooseVideoDecodeCandidate(const VideoDecodeCandidate* candidates, size_t count);

class VideoPlaybackMgr
{
public:
    explicit VideoPlaybackMgr(int32_t threadCount);
    virtual ~VideoPlaybackMgr();
    VideoPlaybackMgr(const VideoPlaybackMgr&) = delete;
    VideoPlaybackMgr& operator=(const VideoPlaybackMgr&) = delete;

    VideoPlayback* CreatePlayback(const char* path, const char* sourcePath, uint64_t offset, uint64_t size, int32_t format,
        bool allowNative, bool splitAlpha, VideoErrorCallback error, VideoPlayback::Callback ready, VideoPlayback::Callback end,
        void* user);
    void ReleasePlayback(VideoPlayback* playback);
    bool AnyVideoPlaybackPlaying();
    void AdvanceVideoPlaybacks();
    double GetRealtimeDelta();
    VideoClipPlayback* PickPlaybackToDecode(VideoThreadRecord& thread);
    bool HasPlaybacks() const { return !m_ClipPlaybacks.empty() || !m_NativePlaybacks.empty(); }

    void OnApplicationPause();
    bool IsAppPaused() const { return m_AppPaused != 0; }
    void OnApplicationResume();

    size_t GetRunningThreadCount() const { return m_Threads.size(); }
    size_t GetServiceHistorySize();
    // Idle turns of all decoding threads so far.
    uint64_t GetIdleWakeups() const { return m_IdleWakeups.load(std::memory_order_relaxed); }
    // Ends the decoding threads' idle waits now, for a frame that waits on them.
    void WakeThreads();

private:
    static void* VideoThreadMain(void* record);
    void StartThreads();
    void StopThreads();
    // Sleeps up to `seconds` unless the threads are told to quit.
    void IdleWait(double seconds);

    dynamic_array<VideoThreadRecord*> m_Threads;
    dynamic_array<VideoClipPlayback*> m_ClipPlaybacks;
    dynamic_array<VideoClipPlayback*> m_ServiceHistory;
    dynamic_array<VideoPlayback*> m_NativePlaybacks;
    Mutex m_Mutex;
    double m_LastRealtime = -1.0;
    int32_t m_FrameQueueLength = 16;
    int32_t m_ThreadCount;
    uint8_t m_AppPaused = 0;
    uint8_t m_StepRequested = 0;

    std::mutex m_WakeMutex;
    std::condition_variable m_Wake;
    bool m_Quitting = false;
    bool m_WakeRequested = false;
    std::atomic<uint64_t> m_IdleWakeups{ 0 };
};

// The manager while any playback exists, else null.
VideoPlaybackMgr* GetVideoPlaybackMgr();
// Decoding threads started since the process began.
uint64_t GetVideoThreadsStarted();
// Real time in seconds for the clocks; the time manager's by default.
void SetVideoRealtimeSource(double (*source)());
// True when the clocks follow the engine's frames rather than the wall clock
// (the time manager's clock is not the steady one: a fixed frame time).
bool VideoClockFollowsFrames();

VideoPlayback* CreateVideoPlaybackForURL(const char* url, bool allowNative, VideoErrorCallback error, VideoPlayback::Callback ready,
    VideoPlayback::Callback end, void* user);
VideoPlayback* CreateVideoPlaybackForResource(const char* path, const char* sourcePath, uint64_t offset, uint64_t size, int32_t format,
    bool allowNative, bool splitAlpha, VideoErrorCallback error, VideoPlayback::Callback ready, VideoPlayback::Callback end, void* user);
void DestroyVideoPlayback(VideoPlayback* playback);
void UpdateVideoPlaybacks();
void OnVideoApplicationPause();
void OnVideoApplicationResume();
