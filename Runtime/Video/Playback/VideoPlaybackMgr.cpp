/*
 * Builds one manager for the first playback and deletes it, threads included, once the last
 * playback is released. The main thread creates, releases and advances playbacks; the decoding
 * threads pick one under the manager's lock, mark it as taken, then work under that playback's own
 * lock. The mark keeps two threads off the same playback and makes a release wait for the thread
 * that holds it. Clocks move by real time measured between advances, and that measurement is
 * restarted after a gap so that the gap is not played. New playbacks are returned paused, yet they
 * are decoded ahead whenever no playing one has work.
 */
#include "Runtime/Video/Playback/VideoPlaybackMgr.h"

#include <algorithm>
#include <chrono>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Video/Playback/VideoClipPlayback.h"
#include "Runtime/Video/VideoMediaOutput.h"

namespace
{
const char kFile[] = "Runtime/Video/Playback/VideoPlaybackMgr";

VideoPlatform s_Platform;
VideoNativePlaybackFactory* s_NativeFactory = nullptr;
VideoPlaybackMgr* s_PlaybackMgr = nullptr;
std::atomic<uint64_t> s_ThreadsStarted{ 0 };

double DefaultRealtime()
{
    // Falls back to the steady clock while there is no time manager; only differences of the value
    // are used by the playback clocks.
    if (TimeManager* time = GetTimeManagerPtr())
        return time->GetRealtimeSinceStartup();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
double (*s_Realtime)() = &DefaultRealtime;

void DestroyPlaybackObject(VideoPlayback* playback)
{
    DeleteWithLabel(playback, kMemVideo);
}

VideoPlaybackMgr& GetOrCreateManager()
{
    if (s_PlaybackMgr == nullptr)
        s_PlaybackMgr = new (kMemVideo, 16, kFile, __LINE__) VideoPlaybackMgr(GetVideoPlatform().GetThreadCount());
    return *s_PlaybackMgr;
}

// Deleting the manager also joins its threads, so this runs after a release or a refused creation,
// when no playback is left for them.
void DestroyManagerWhenEmpty()
{
    if (s_PlaybackMgr != nullptr && !s_PlaybackMgr->HasPlaybacks())
    {
        DeleteWithLabel(s_PlaybackMgr, kMemVideo);
        s_PlaybackMgr = nullptr;
    }
}

template<class T>
void RemoveAll(dynamic_array<T*>& list, T* value)
{
    // Walks backwards so that an erase does not shift entries still to be visited; the service
    // history can hold the same playback many times.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == value)
            list.erase(list.begin() + i);
}
} // namespace

VideoPlatform& GetVideoPlatform()
{
    return s_Platform;
}

VideoNativePlaybackFactory* GetVideoNativePlaybackFactory()
{
    return s_NativeFactory;
}

void SetVideoNativePlaybackFactory(VideoNativePlaybackFactory* factory)
{
    s_NativeFactory = factory;
}

VideoPlaybackMgr* GetVideoPlaybackMgr()
{
    return s_PlaybackMgr;
}

uint64_t GetVideoThreadsStarted()
{
    return s_ThreadsStarted.load();
}

void SetVideoRealtimeSource(double (*source)())
{
    s_Realtime = source ? source : &DefaultRealtime;
}

bool VideoClockFollowsFrames()
{
    // False for a replaced source as well, whatever the time manager's clock does.
    return s_Realtime == &DefaultRealtime && !TimeManager::ClockIsSteady();
}

int32_t ChooseVideoDecodeCandidate(const VideoDecodeCandidate* candidates, size_t count)
{
    if (count == 0)
        return -1;
    float largest = 0.0f, shares = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        largest = std::max(largest, candidates[i].buffered);
        shares += candidates[i].share;
    }
    // At least twice the largest buffer, so the factor (h - buffered) / h stays between 0.5 and 1
    // and a well-filled playback keeps some claim to a turn.
    const float h = 2.0f * std::max(1.0f, largest);
    // At least 1, which avoids a division by 0 before any turn has been counted.
    const float s = std::max(1.0f, shares);
    dynamic_array<float> weights(kMemTempAlloc);
    weights.resize_uninitialized(count);
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        weights[i] = candidates[i].weight * (h - candidates[i].buffered) / h;
        total += weights[i];
    }
    int32_t best = -1;
    float bestScore = -1.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const float score = (total != 0.0f ? weights[i] / total : 0.0f) - candidates[i].share / s;
        // The strict comparison is what lets the earlier candidate keep a tie.
        if (score > bestScore)
        {
            bestScore = score;
            best = int32_t(i);
        }
    }
    return best;
}

VideoPlaybackMgr::VideoPlaybackMgr(int32_t threadCount)
    : m_Threads(kMemVideo), m_ClipPlaybacks(kMemVideo), m_ServiceHistory(kMemVideo), m_NativePlaybacks(kMemVideo),
      m_ThreadCount(std::max(threadCount, 1))
{
}

VideoPlaybackMgr::~VideoPlaybackMgr()
{
    // The threads reach into the playbacks, so they are joined before any playback is deleted.
    StopThreads();
    for (VideoClipPlayback* playback : m_ClipPlaybacks)
        DestroyPlaybackObject(playback);
    m_ClipPlaybacks.clear();
    m_ServiceHistory.clear();
    for (VideoPlayback* playback : m_NativePlaybacks)
        DestroyPlaybackObject(playback);
    m_NativePlaybacks.clear();
}

// Returns null for an empty path, for a back end that yields nothing and for a playback that
// reports a non-zero status. Otherwise the playback is owned by the manager's list until
// ReleasePlayback or the destructor.
VideoPlayback* VideoPlaybackMgr::CreatePlayback(const char* path, const char* sourcePath, uint64_t offset, uint64_t size, int32_t format,
    bool allowNative, bool splitAlpha, VideoErrorCallback error, VideoPlayback::Callback ready, VideoPlayback::Callback end, void* user)
{
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    // This case rests on the factory alone: without one the result is null, with no attempt at an
    // engine playback.
    if (format == 0 && allowNative)
    {
        VideoNativePlaybackFactory* factory = GetVideoNativePlaybackFactory();
        VideoPlayback* playback = factory ? factory->CreatePlayback(path, offset, size, m_FrameQueueLength, false, false, splitAlpha,
                                                error, ready, end, user)
                                          : nullptr;
        if (playback == nullptr)
            return nullptr;
        if (playback->GetStatus() != 0)
        {
            DestroyPlaybackObject(playback);
            return nullptr;
        }
        m_NativePlaybacks.push_back(playback);
        return playback;
    }
    VideoClipPlayback* playback = new (kMemVideo, 16, kFile, __LINE__) VideoClipPlayback(
        path, sourcePath, offset, size, m_FrameQueueLength, format, allowNative, splitAlpha, ready, end, user);
    if (!playback->HasMedia() || playback->GetStatus() != 0)
    {
        DestroyPlaybackObject(playback);
        return nullptr;
    }
    m_ClipPlaybacks.push_back(playback);
    // Threads start with the first engine playback, so native ones alone run none. They then live
    // as long as the manager, even if the engine playbacks go first.
    if (m_Threads.empty())
        StartThreads();
    return playback;
}

void VideoPlaybackMgr::ReleasePlayback(VideoPlayback* playback)
{
    playback->Stop();
    Mutex::AutoLock lock(m_Mutex);
    auto clip = std::find(m_ClipPlaybacks.begin(), m_ClipPlaybacks.end(), playback);
    if (clip != m_ClipPlaybacks.end())
    {
        VideoClipPlayback* engine = *clip;
        // A thread may have picked this playback without having locked it yet, so the mark is
        // polled until it is clear. The manager's lock is let go during each sleep, so other
        // threads can pick meanwhile. It is held again when the loop ends, so no thread can take
        // the playback between the last test and the erase.
        while (true)
        {
            engine->m_Lock.Lock();
            const bool decoding = engine->m_DecodingThread != nullptr;
            engine->m_Lock.Unlock();
            if (!decoding)
                break;
            m_Mutex.Unlock();
            Thread::Sleep(0.001);
            m_Mutex.Lock();
        }
        // Searched again because the list may have changed while the lock was released, which
        // would leave the earlier iterator stale.
        m_ClipPlaybacks.erase(std::find(m_ClipPlaybacks.begin(), m_ClipPlaybacks.end(), playback));
        // The history holds bare pointers that the trimming in PickPlaybackToDecode dereferences,
        // so no entry may outlive the playback.
        RemoveAll(m_ServiceHistory, engine);
    }
    else
        RemoveAll(m_NativePlaybacks, playback);
    DestroyPlaybackObject(playback);
}

bool VideoPlaybackMgr::AnyVideoPlaybackPlaying()
{
    Mutex::AutoLock lock(m_Mutex);
    // Looks at engine playbacks alone; native ones do not count as playing here.
    for (VideoClipPlayback* playback : m_ClipPlaybacks)
        if (playback->IsPlaying() && playback->IsPrepared())
            return true;
    return false;
}

double VideoPlaybackMgr::GetRealtimeDelta()
{
    const double now = s_Realtime();
    // A negative base means a fresh start: the first call gives 0. With a base of 10.0 and a time
    // of 10.016 the next gives 0.016.
    if (m_LastRealtime < 0.0)
        m_LastRealtime = now;
    const double delta = now - m_LastRealtime;
    m_LastRealtime = now;
    return delta;
}

// Each player's update leads here, so this can run several times a frame. The later calls add just
// the time since the previous one, so the clocks still follow real time in total.
void VideoPlaybackMgr::AdvanceVideoPlaybacks()
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_ClipPlaybacks.empty())
    {
        // Taken even when stepping, so the time spent paused is used up and does not reach the
        // clocks later.
        const double dt = GetRealtimeDelta();
        for (VideoClipPlayback* playback : m_ClipPlaybacks)
        {
            if (m_StepRequested)
            {
                if (playback->CanStep())
                    playback->StepForward();
            }
            else if (playback->IsPlaying())
                playback->SetClock(playback->GetClock() + dt * double(playback->GetPlaybackRate()));
        }
    }
    else
        m_LastRealtime = -1.0;
    if (m_StepRequested)
        for (VideoPlayback* playback : m_NativePlaybacks)
            if (playback->CanStep())
                playback->StepForward();
    // One request moves each playback that can step by one step, then normal advancing applies
    // again.
    m_StepRequested = 0;
}

void VideoPlaybackMgr::OnApplicationPause()
{
    // The first pause only sets the state. A further one while still paused requests a step, which
    // UpdateVideoPlaybacks carries out because it also advances while the application is paused.
    if (m_AppPaused)
        m_StepRequested = 1;
    m_AppPaused = 1;
}

void VideoPlaybackMgr::OnApplicationResume()
{
    // Without a prepared engine playback that is playing, the paused state and a requested step
    // are kept.
    if (!AnyVideoPlaybackPlaying())
        return;
    // Restarts the measurement, so the length of the pause is not added to the clocks.
    m_LastRealtime = -1.0;
    m_AppPaused = 0;
    m_StepRequested = 0;
}

size_t VideoPlaybackMgr::GetServiceHistorySize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_ServiceHistory.size();
}

// Runs on a decoding thread. It returns the chosen playback already marked with that thread, or
// null when nothing has work; the caller must clear the mark.
VideoClipPlayback* VideoPlaybackMgr::PickPlaybackToDecode(VideoThreadRecord& thread)
{
    Mutex::AutoLock lock(m_Mutex);
    dynamic_array<VideoClipPlayback*> found(kMemTempAlloc);
    dynamic_array<VideoDecodeCandidate> candidates(kMemTempAlloc);
    // The first pass takes playing playbacks only. The second runs if that found none and lets
    // paused ones fill their queues, so they have pictures when they start.
    for (int pass = 0; pass < 2 && found.empty(); ++pass)
        for (VideoClipPlayback* playback : m_ClipPlaybacks)
        {
            if (!playback->IsPrepared() || playback->m_DecodingThread != nullptr || (pass == 0 && !playback->IsPlaying()))
                continue;
            const bool seek = playback->m_PendingSeekFrame.load() != -1;
            VideoMediaOutput* output = playback->m_Output;
            // A seek or rewind is work in itself. Without one, a playback at its end or with a
            // full queue would waste the turn.
            if (!seek && !playback->m_RewindPending.load() && (playback->m_AtEnd.load() || !(output && output->HasFreeFrame())))
                continue;
            VideoDecodeCandidate candidate;
            candidate.weight = playback->m_Priority;
            // A pending seek counts as nothing buffered, so pictures from before it do not lower
            // the playback's need.
            candidate.buffered = !seek && output ? float(output->GetReadyFrameCount()) / playback->GetFrameRate() : 0.0f;
            candidate.share = float(playback->m_ServiceCount);
            found.push_back(playback);
            candidates.push_back(candidate);
        }
    const int32_t index = ChooseVideoDecodeCandidate(candidates.data(), candidates.size());
    if (index < 0)
        return nullptr;
    VideoClipPlayback* winner = found[size_t(index)];
    winner->m_DecodingThread = &thread;
    // With a single playback there is no one to share turns with, so no history is kept.
    if (m_ClipPlaybacks.size() >= 2)
    {
        m_ServiceHistory.push_back(winner);
        // Moves the new entry to the front, which leaves the oldest at the back for trimming.
        std::rotate(m_ServiceHistory.begin(), m_ServiceHistory.end() - 1, m_ServiceHistory.end());
        ++winner->m_ServiceCount;
        // Keeps 60 turns per playback, 120 for two. Each count goes down with its removed entry,
        // so it stays equal to the playback's entries in the history.
        while (m_ServiceHistory.size() > 60 * m_ClipPlaybacks.size())
        {
            --m_ServiceHistory.back()->m_ServiceCount;
            m_ServiceHistory.pop_back();
        }
    }
    return winner;
}

void VideoPlaybackMgr::StartThreads()
{
    {
        std::lock_guard<std::mutex> wake(m_WakeMutex);
        m_Quitting = false;
    }
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        VideoThreadRecord* record = new (kMemVideo, 16, kFile, __LINE__) VideoThreadRecord();
        // Set before Run because the thread reads it at once.
        record->manager = this;
        record->thread.SetName("VororVideo");
        record->thread.Run(&VideoThreadMain, record);
        m_Threads.push_back(record);
        s_ThreadsStarted.fetch_add(1);
    }
}

void VideoPlaybackMgr::StopThreads()
{
    {
        std::lock_guard<std::mutex> wake(m_WakeMutex);
        m_Quitting = true;
    }
    // All threads are told to quit before the first is joined, so they wind down together rather
    // than one after another.
    for (VideoThreadRecord* record : m_Threads)
        record->thread.SignalQuit();
    m_Wake.notify_all();
    for (VideoThreadRecord* record : m_Threads)
    {
        record->thread.WaitForExit(true);
        DeleteWithLabel(record, kMemVideo);
    }
    m_Threads.clear();
}

void VideoPlaybackMgr::IdleWait(double seconds)
{
    std::unique_lock<std::mutex> wake(m_WakeMutex);
    // The flags are tested before sleeping, so a wake or quit requested just before the wait ends
    // it at once instead of being lost.
    m_Wake.wait_for(wake, std::chrono::duration<double>(seconds), [this] { return m_Quitting || m_WakeRequested; });
    m_WakeRequested = false;
}

void VideoPlaybackMgr::WakeThreads()
{
    {
        std::lock_guard<std::mutex> wake(m_WakeMutex);
        m_WakeRequested = true;
    }
    m_Wake.notify_all();
}

void* VideoPlaybackMgr::VideoThreadMain(void* data)
{
    VideoThreadRecord& record = *static_cast<VideoThreadRecord*>(data);
    VideoPlaybackMgr& manager = *record.manager;
    GetVideoPlatform().OnThreadStart("VororVideo");
    while (!record.thread.IsQuitSignaled())
    {
        VideoClipPlayback* playback = manager.PickPlaybackToDecode(record);
        if (playback == nullptr)
        {
            manager.m_IdleWakeups.fetch_add(1, std::memory_order_relaxed);
            // About a millisecond while something plays, as a queue slot may free up soon; a tenth
            // of a second otherwise, to keep idle threads cheap.
            manager.IdleWait(manager.AnyVideoPlaybackPlaying() ? 0.001 : 0.1);
            continue;
        }
        bool worked;
        {
            Mutex::AutoLock lock(playback->m_Lock);
            // The position changes come first, so the decode step already works from the new
            // place.
            playback->PerformPendingSeek();
            playback->PerformRewind();
            worked = playback->DecodeStep();
            // Cleared under the playback's lock, the one ReleasePlayback reads it under. Once the
            // block ends the playback may be deleted, so nothing but `worked` is used after it.
            playback->m_DecodingThread = nullptr;
        }
        if (!worked)
            manager.IdleWait(0.001);
    }
    GetVideoPlatform().OnThreadEnd();
    return nullptr;
}

VideoPlayback* CreateVideoPlaybackForURL(const char* url, bool allowNative, VideoErrorCallback error, VideoPlayback::Callback ready,
    VideoPlayback::Callback end, void* user)
{
    // A URL has no source path and no range within a file, hence the empty string and zeros. A
    // null URL is classified as an empty one and then refused by CreatePlayback.
    return CreateVideoPlaybackForResource(url, "", 0, 0, ClassifyVideoPath(url ? url : ""), allowNative, false, error, ready, end, user);
}

VideoPlayback* CreateVideoPlaybackForResource(const char* path, const char* sourcePath, uint64_t offset, uint64_t size, int32_t format,
    bool allowNative, bool splitAlpha, VideoErrorCallback error, VideoPlayback::Callback ready, VideoPlayback::Callback end, void* user)
{
    VideoPlaybackMgr& manager = GetOrCreateManager();
    VideoPlayback* playback =
        manager.CreatePlayback(path, sourcePath, offset, size, format, allowNative, splitAlpha, error, ready, end, user);
    // The caller decides when to start; until then the clock stands still.
    if (playback != nullptr)
        playback->Pause();
    // A refused first playback leaves no manager behind.
    DestroyManagerWhenEmpty();
    return playback;
}

void DestroyVideoPlayback(VideoPlayback* playback)
{
    if (playback == nullptr)
        return;
    // An engine playback still being opened cannot be deleted yet, so it is only asked to go
    // later. The caller must drop its pointer in either case.
    if (!playback->CanDestroyNow())
    {
        playback->RequestDestroyWhenPrepared();
        return;
    }
    if (s_PlaybackMgr != nullptr)
        s_PlaybackMgr->ReleasePlayback(playback);
    else
    {
        playback->Stop();
        DestroyPlaybackObject(playback);
    }
    DestroyManagerWhenEmpty();
}

void UpdateVideoPlaybacks()
{
    // An application pause still lets the advance run, since that is where a requested step is
    // carried out.
    if (s_PlaybackMgr != nullptr && (s_PlaybackMgr->AnyVideoPlaybackPlaying() || s_PlaybackMgr->IsAppPaused()))
        s_PlaybackMgr->AdvanceVideoPlaybacks();
}

void OnVideoApplicationPause()
{
    if (s_PlaybackMgr != nullptr)
        s_PlaybackMgr->OnApplicationPause();
}

void OnVideoApplicationResume()
{
    if (s_PlaybackMgr != nullptr)
        s_PlaybackMgr->OnApplicationResume();
}
