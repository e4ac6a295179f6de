/*
 * Plays a clip through a VP8VideoMedia, with a decoding and a presenting side that meet in
 * m_Output. PerformPendingSeek, PerformRewind and DecodeStep move the media and fill the output
 * with frames; UpdateTextureAtTime checks for the end of the clip, picks the frame due, pushes
 * sound and shows the picture. The sides talk through atomics: seeks and rewinds are requests
 * stored there and cleared once carried out. Both sides wait for m_Prepared, which CreateOutput
 * sets, called from the constructor or, for a remote path, after a background open.
 */
#include "Runtime/Video/Playback/VideoClipPlayback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Video/MediaAttributes.h"
#include "Runtime/Video/Playback/VideoPlaybackMgr.h"
#include "Runtime/Video/VideoMediaOutput.h"
#include "Runtime/Video/WebM/VP8VideoMedia.h"

namespace
{
const char kFile[] = "Runtime/Video/Playback/VideoClipPlayback";
// The largest double below 1: a clip that does not loop rests just before its end.
constexpr double kEndEpsilon = 2.220446049250313e-16;
// The longest a frame waits for a picture the decoding threads owe it.
constexpr std::chrono::seconds kPictureWait{ 2 };
// At this step the two-second limit allows at most 20,000 checks.
constexpr std::chrono::microseconds kPictureWaitStep{ 100 };

VP8VideoMedia* NewMedia()
{
    return new (kMemVideo, 16, kFile, __LINE__) VP8VideoMedia();
}

// Takes the pointer by reference to null the caller's copy, since a null m_Media is how the other
// methods recognise a playback without media.
void DestroyMedia(VP8VideoMedia*& media)
{
    if (media != nullptr)
        DeleteWithLabel(media, kMemVideo);
    media = nullptr;
}
} // namespace

// Carries copies of all the background open needs, so RunOpenJob does not touch the playback; only
// FinishOpenJob, on the main thread, follows that pointer.
struct VideoClipPlayback::OpenJob
{
    core::string path;
    VideoClipPlayback* playback = nullptr;
    VP8VideoMedia* media = nullptr;
    bool allowNative = false;
    int32_t frameQueueLength = 0;
    bool splitAlpha = false;
    bool opened = false;
};

// Turns a count of interleaved samples into frames to write. 4096 samples in 2 channels are 2048
// frames; at rate 2 that becomes 1024, while at rate 0.5 it stays 2048 because only rates above 1
// shorten it.
uint32_t VideoSoundFramesAtRate(uint32_t samples, int32_t channels, float rate)
{
    if (channels <= 0)
        return 0;
    uint32_t frames = samples / uint32_t(channels);
    if (rate > 1.0f)
        frames = uint32_t(double(frames) / double(rate));
    return frames;
}

VideoClipPlayback::VideoClipPlayback(const char* path, const char* sourcePath, uint64_t offset, uint64_t size, int32_t frameQueueLength,
    int32_t format, bool allowNative, bool splitAlpha, Callback ready, Callback end, void* user)
    : m_EndCallback(end), m_EndUser(user), m_ReadyCallback(ready), m_ReadyUser(user), m_FrameQueueLength(frameQueueLength),
      m_AllowNative(allowNative)
{
    (void)sourcePath;
    const char* p = path ? path : "";
    const bool remote = IsVideoURL(p) && std::strncmp(p, "file://", 7) != 0;
    if (format == kVideoMediaLocalOther)
    {
        if (ClassifyVideoPath(p) == kVideoMediaWebM)
        {
            m_Media = NewMedia();
            if (!m_Media->Open(p))
                DestroyMedia(m_Media);
        }
    }
    else if (format == kVideoMediaWebM)
        m_Media = NewMedia();
    // Reached with no media when the format is neither of the two, the path is not WebM or its
    // open failed.
    if (m_Media == nullptr)
    {
        m_Status = 2;
        return;
    }
    if (m_Media->IsOpen())
    {
        CreateOutput(allowNative, frameQueueLength);
        return;
    }
    if (remote)
    {
        OpenJob* job = new (kMemVideo, 16, kFile, __LINE__) OpenJob();
        job->path = p;
        job->playback = this;
        job->media = m_Media;
        job->allowNative = allowNative;
        job->frameQueueLength = frameQueueLength;
        job->splitAlpha = splitAlpha;
        // From here until FinishOpenJob the job owns the media, and m_Prepared stays unset to tell
        // the destructor so.
        GetBackgroundJobQueue()->ScheduleJobDepends(&RunOpenJob, job, JobFence());
        return;
    }
    SimpleMediaAttributes attributes;
    attributes.SetPixelFormat(splitAlpha ? kVideoPixelSplitAlpha : kVideoPixelColourOnly);
    // A failed open leaves m_Media null, which CreateOutput then turns into status 2.
    if (!m_Media->OpenResource(p, offset, size, &attributes))
        DestroyMedia(m_Media);
    CreateOutput(allowNative, frameQueueLength);
}

VideoClipPlayback::~VideoClipPlayback()
{
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Prepared.load())
            DestroyMedia(m_Media);
        else if (m_Media != nullptr)
            m_Media->Cancel(); // the open job owns it and frees it
        if (m_Output != nullptr)
            DeleteWithLabel(m_Output, kMemVideo);
        m_Output = nullptr;
        ReleaseAudioSampleProviders();
    }
}

void VideoClipPlayback::RunOpenJob(void* data)
{
    OpenJob* job = static_cast<OpenJob*>(data);
    SimpleMediaAttributes attributes;
    // Split alpha takes precedence over allowNative; the plain colour format is left for clips
    // that have neither.
    attributes.SetPixelFormat(job->splitAlpha ? kVideoPixelSplitAlpha : job->allowNative ? kVideoPixelColourOnly : kVideoPixelColour);
    job->opened = job->media->OpenRange(job->path.c_str(), 0, 0, 'r', &attributes);
    // Always carried back: a playback whose destruction waits for the open
    // is destroyed there, whether the open worked or not.
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&FinishOpenJob, job);
}

void VideoClipPlayback::FinishOpenJob(void* data)
{
    OpenJob* job = static_cast<OpenJob*>(data);
    VideoClipPlayback* playback = job->playback;
    // An open that succeeded after a cancel is treated like a failed one. DestroyMedia nulls only
    // the job's pointer, so the playback's copy has to be cleared first.
    if (!job->opened || job->media->IsCancelled())
    {
        if (playback->m_Media == job->media)
            playback->m_Media = nullptr;
        DestroyMedia(job->media);
    }
    if (playback->m_DestroyWhenPrepared)
    {
        // Hands the media back to the destructor, which deletes it when m_Prepared is set. Left
        // false, the destructor would only cancel it, and this job is past the point of freeing
        // it.
        playback->m_Prepared.store(true);
        DestroyVideoPlayback(playback);
    }
    else if (playback->m_Media != nullptr)
    {
        playback->CreateOutput(job->allowNative, job->frameQueueLength);
        // The tracks are known only now that the media is open. If CreateOutput dropped the media,
        // the track count is 0 and the loop does nothing.
        for (uint16_t track = 0, n = playback->GetAudioTrackCount(); track < n; ++track)
            playback->UpdateAudioTrack(track);
    }
    DeleteWithLabel(job, kMemVideo);
}

void VideoClipPlayback::CreateOutput(bool allowNative, int32_t frameQueueLength)
{
    if (m_Media == nullptr)
    {
        m_Status = 2;
        m_Prepared.store(false);
        return;
    }
    const float rate = GetFrameRate();
    // Written as a negated comparison so that NaN is refused along with zero and negative rates. A
    // rate of 25 gives a frame duration of 0.04 seconds.
    if (!(rate > 0.0f) || !std::isfinite(rate))
    {
        // A media without a frame rate would give pictures infinite length.
        DestroyMedia(m_Media);
        m_Status = 2;
        m_Prepared.store(false);
        return;
    }
    const MediaAttributes& attributes = m_Media->GetAttributes();
    int32_t w = 0, h = 0;
    attributes.GetSize(w, h);
    m_Width = uint32_t(std::max(w, 0));
    m_Height = uint32_t(std::max(h, 0));
    m_FrameDuration = 1.0 / double(rate);
    // Decoding straight into a texture needs both the caller's permission and a media able to do
    // it; otherwise frames go through memory, in a queue whose negative length counts as 0.
    if (allowNative && m_Media->CanDecodeToTexture())
        m_Output = new (kMemVideo, 16, kFile, __LINE__) VideoMediaTextureOutput(*m_Media, m_FrameDuration);
    else
        m_Output = new (kMemVideo, 16, kFile, __LINE__)
            VideoMediaMemoryOutput(*m_Media, allowNative, uint32_t(std::max(frameQueueLength, 0)), m_Status, m_FrameDuration);
    // Set last, since other methods take it as the sign that m_Output, the size and the frame
    // duration are in place.
    m_Prepared.store(true);
}

// Drops the frames already made and nothing else: the clock and a pending seek stay as they are.
void VideoClipPlayback::Stop()
{
    if (m_Output != nullptr)
        m_Output->ResetFrames();
}

double VideoClipPlayback::GetCurrentTime()
{
    const double d = GetDuration();
    const double clock = m_Clock.load();
    // m_Clock itself may run past the end. In a 10-second clip a clock of 12.5 reads as 2.5 when
    // looping and is held at the end otherwise.
    return m_Loop ? std::fmod(clock, d) : std::min(clock, d - kEndEpsilon);
}

void VideoClipPlayback::SeekToTime(double time, Callback callback, void* user)
{
    SeekToFrame(m_Media ? m_Media->TimeToFrame(time) : 0, callback, user);
}

void VideoClipPlayback::SeekToTimeKeepingClock(double time, Callback callback, void* user)
{
    // Set before the request is stored, so that PerformPendingSeek finds it when it picks up the
    // frame and leaves m_Clock alone.
    m_SeekKeepsClock.store(true);
    SeekToTime(time, callback, user);
}

void VideoClipPlayback::SeekToFrame(int64_t frame, Callback callback, void* user)
{
    m_SeekCallback = callback;
    m_SeekUser = user;
    const int64_t count = int64_t(GetFrameCount());
    // Storing the frame publishes the request, so the callback is set before it. With 100 frames,
    // 250 becomes 99 and -5 becomes 0; the clamp also keeps a request from being -1, the value for
    // no seek pending. A later request replaces one not yet performed, callback included.
    m_PendingSeekFrame.store(count == 0 ? 0 : std::clamp<int64_t>(frame, 0, count - 1), std::memory_order_seq_cst);
}

void VideoClipPlayback::StepForward()
{
    if (!m_Prepared.load())
        return;
    const double before = GetCurrentTime();
    // Moves by one frame scaled by the rate: 0.04 seconds at rate 2 advances 0.08.
    m_Clock.store(m_Clock.load() + m_FrameDuration * double(m_PlaybackRate));
    if (m_Output != nullptr)
        m_Output->OnStep(*this, before, GetCurrentTime());
}

float VideoClipPlayback::GetFrameRate()
{
    return m_Media ? m_Media->GetAttributes().GetFrameRate() : 30.0f;
}

float VideoClipPlayback::GetDuration()
{
    return m_Media ? float(m_Media->GetDuration()) : 0.0f;
}

uint64_t VideoClipPlayback::GetFrameCount()
{
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    return m_Media ? uint64_t(std::max<int64_t>(m_Media->GetFrameCount(), 0)) : 0;
}

int32_t VideoClipPlayback::GetPixelFormat()
{
    return m_Media ? m_Media->GetAttributes().GetPixelFormat() : 0;
}

bool VideoClipPlayback::IsReady()
{
    return m_Prepared.load() && m_Output != nullptr && m_Output->IsPrerolled();
}

uint16_t VideoClipPlayback::GetAudioTrackCount()
{
    return m_Media ? m_Media->GetAttributes().GetAudioTrackCount() : 0;
}

core::string VideoClipPlayback::GetAudioLanguageCode(uint16_t track)
{
    return m_Media ? m_Media->GetAttributes().GetAudioLanguage(track) : core::string();
}

int32_t VideoClipPlayback::GetAudioChannelCount(uint16_t track)
{
    return m_Media ? m_Media->GetAttributes().GetAudioChannelCount(track) : 0;
}

void VideoClipPlayback::UpdateAudioTrack(uint16_t track)
{
    if (m_Media == nullptr)
        return;
    const MediaAttributes& attributes = m_Media->GetAttributes();
    const int32_t channels = attributes.GetAudioChannelCount(track);
    const uint32_t rate = attributes.GetAudioSampleRate(track);
    const bool enable = channels > 0 && rate != 0 && IsAudioTrackEnabled(track) && HasAudioTrackSource(track);
    // The media is told in both cases, so a track that has lost its source or was disabled is
    // switched off here too.
    m_Media->SetAudioTrackEnabled(track, enable);
    if (enable)
        CreateAudioSampleProvider(track, uint16_t(channels), rate);
}

bool VideoClipPlayback::UpdateTexture(Texture* texture, int64_t* frameIndex)
{
    return UpdateTextureAtTime(texture, frameIndex, GetCurrentTime());
}

bool VideoClipPlayback::UpdateTextureNoSkip(Texture* texture, int64_t* frameIndex)
{
    if (m_Output == nullptr)
        return false;
    double next = 0.0;
    if (!m_Output->GetNextFrameTime(&next) && !(m_Output->IsPrerolled() && m_Output->GetNextFrameTime(&next)))
        return false;
    // Never goes past the next frame, even if the clock has: with the clock at 1.00 and the next
    // frame at 0.96, the one at 0.96 is asked for.
    return UpdateTextureAtTime(texture, frameIndex, std::min(m_Clock.load(), next));
}

template<class Ready>
bool VideoClipPlayback::AwaitDecoding(Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + kPictureWait;
    while (!ready())
    {
        // Waiting pays only while the threads still have work: a seek, a rewind, or a free frame
        // to fill before the end. With the queue full and the condition unmet nothing would
        // change, so it gives up at once.
        const bool more = m_PendingSeekFrame.load() != -1 || m_RewindPending.load() || (!m_AtEnd.load() && m_Output->HasFreeFrame());
        if (!more || std::chrono::steady_clock::now() >= deadline)
            return false;
        if (VideoPlaybackMgr* manager = GetVideoPlaybackMgr())
            manager->WakeThreads();
        std::this_thread::sleep_for(kPictureWaitStep);
    }
    return true;
}

bool VideoClipPlayback::UpdateTextureAtTime(Texture* texture, int64_t* frameIndex, double time)
{
    if (!m_Prepared.load() || m_Output == nullptr)
        return false;
    // A run whose clock follows its frames (a fixed frame time) shows the
    // picture its clock has reached, the one a paced run shows: it waits for
    // the decoding threads, which keep the wall clock's pace, to make it.
    const bool waits = VideoClockFollowsFrames() && m_Output->DecodesAhead() && IsPlaying();
    const auto seekDone = [this] { return m_PendingSeekFrame.load() == -1; };
    // While a seek is pending the frames held belong to the old position, so no picture is shown
    // unless this run waits for the seek.
    if (!seekDone() && !(waits && AwaitDecoding(seekDone)))
        return false;
    CheckLoopPoint();
    VideoMediaOutputFrame* token = nullptr;
    // The frame for the time is known once the frames made reach past it;
    // when the threads can make no more, what they made is all there is.
    const auto due = [&] { return seekDone() && m_Output->HoldsFrameAfter(*this, time) && m_Output->SelectFrame(*this, &token, time); };
    // Without waiting, or when the wait gave up, this settles for a frame already made. The seek
    // is tested again because the end callback in CheckLoopPoint may have requested one.
    if (!(waits && AwaitDecoding(due)) && !(seekDone() && m_Output->SelectFrame(*this, &token, time)))
        return false;
    // Runs only after a frame was selected, so a seek callback is not called before the new
    // position has one.
    RunSeekCompletions();
    if (IsPlaying())
        PushSound(token);
    int64_t index = -1;
    if (!m_Output->PresentFrame(texture, token, *this, m_RewindPending.load(), &index, time))
        return false;
    if (frameIndex)
        *frameIndex = index;
    return true;
}

void VideoClipPlayback::CheckLoopPoint()
{
    const double t = GetCurrentTime();
    if (m_Loop)
    {
        // A wrap shows as time running backwards: in a looping 10-second clip, 9.96 is followed by
        // 0.02 when the clock reaches 10.02.
        if (t < m_LastReportedTime)
        {
            // The clock keeps what it ran past the end: a round lasts the
            // clip's own length, not that plus the step that crossed it.
            if (m_Output->DecodesAhead())
                m_Clock.store(t);
            else
                m_RewindPending.store(true, std::memory_order_seq_cst);
            // The next check measures from where the clock now is, or the
            // wrapped time above it would count as a second wrap.
            m_LastReportedTime = GetCurrentTime();
            if (m_EndCallback)
                m_EndCallback(m_EndUser);
            return;
        }
    }
    else if (!(t < GetDuration() - kEndEpsilon) && t != m_LastReportedTime)
    {
        // A clip resting at its end reports the same time at each check, and the comparison with
        // the last reported time keeps the end callback from firing again.
        Pause();
        if (m_EndCallback)
            m_EndCallback(m_EndUser);
    }
    m_LastReportedTime = t;
}

void VideoClipPlayback::RunSeekCompletions()
{
    if (!m_SeekCompletionsPending.load())
        return;
    std::deque<std::pair<Callback, void*>> completions;
    {
        Mutex::AutoLock lock(m_Lock);
        // The queue is swapped out under the lock and called after its release, so no callback
        // runs with m_Lock held.
        completions.swap(m_SeekCompletions);
    }
    for (const auto& entry : completions)
        if (entry.first)
            entry.first(entry.second);
    m_SeekCompletionsPending.store(false, std::memory_order_seq_cst);
}

void VideoClipPlayback::PushSound(void* tokenPointer)
{
    VideoMediaOutputFrame* token = static_cast<VideoMediaOutputFrame*>(tokenPointer);
    const uint16_t tracks = GetAudioTrackCount();
    const auto& table = GetAudioTrackTargets();
    for (uint16_t track = 0; track < tracks && track < table.size(); ++track)
    {
        if (!IsAudioTrackEnabled(track))
            continue;
        dynamic_array<float>* buffer = m_Output->GetAudioBuffer(token, track, GetAudioFreeFrames(track));
        if (buffer == nullptr || buffer->empty())
            continue;
        // The buffer's size counts the samples of all channels, while WriteAudioSamples is given
        // frames.
        const uint32_t frames = VideoSoundFramesAtRate(uint32_t(buffer->size()), GetAudioChannelCount(track), m_PlaybackRate);
        WriteAudioSamples(track, buffer->data(), frames);
    }
}

void VideoClipPlayback::PerformPendingSeek()
{
    const int64_t frame = m_PendingSeekFrame.load();
    if (frame == -1 || !m_Prepared.load())
        return;
    m_Seeking.store(true);
    // Frames of the old position go first, before the media moves and new ones are decoded.
    m_Output->ResetFrames();
    if (m_Media->SeekToFrame(frame) && !m_SeekKeepsClock.load())
    {
        // No clock time lies below -1, so a seek back from 8 to 2 seconds is not taken for a loop
        // wrap by CheckLoopPoint.
        m_LastReportedTime = -1.0;
        m_Clock.store(m_Media->FrameToTime(frame));
    }
    // Queued even if the media refused the seek, so the caller still gets its callback.
    m_SeekCompletions.emplace_back(m_SeekCallback, m_SeekUser);
    m_SeekCallback = nullptr;
    m_SeekUser = nullptr;
    m_SeekKeepsClock.store(false);
    m_SeekCompletionsPending.store(true);
    m_AtEnd.store(false, std::memory_order_seq_cst);
    // Cleared after the clock and m_AtEnd are set, because UpdateTextureAtTime goes ahead as soon
    // as it reads -1.
    m_PendingSeekFrame.store(-1, std::memory_order_seq_cst);
    m_Seeking.store(false, std::memory_order_seq_cst);
}

void VideoClipPlayback::PerformRewind()
{
    // A rewind that fails leaves the request standing for the next call. m_AtEnd is cleared first;
    // the other way round, AwaitDecoding could see neither a rewind nor decoding left and give up.
    if (m_RewindPending.load() && m_Media != nullptr && m_Media->Rewind())
    {
        m_AtEnd.store(false, std::memory_order_seq_cst);
        m_RewindPending.store(false, std::memory_order_seq_cst);
    }
}

bool VideoClipPlayback::DecodeStep()
{
    // The exchange hands the callback to one caller only, so it runs once even if several threads
    // arrive together.
    if (Callback ready = m_ReadyCallback.exchange(nullptr))
        ready(m_ReadyUser);
    if (!m_Prepared.load() || m_Output == nullptr)
        return false;
    int64_t index = -1;
    const VideoDecodeOutcome outcome = m_Output->DecodeNextFrame(*this, &index);
    if (outcome == VideoDecodeOutcome::kNoRoom || outcome == VideoDecodeOutcome::kFailed)
        return false;
    const int64_t count = int64_t(GetFrameCount());
    // An output that decodes ahead asks for the rewind as soon as the last frame is made, index 99
    // of 100, so the next round can be decoded before the clock wraps. A one-frame clip does not
    // ask.
    if (m_Output->DecodesAhead() && index >= count - 1 && m_Loop && index > 0 && count > 1)
        m_RewindPending.store(true, std::memory_order_seq_cst);
    if (outcome == VideoDecodeOutcome::kEnded)
    {
        // Until a seek, a rewind or a loop turned on there is nothing to
        // decode: the threads pass this playback by instead of spinning on it.
        m_AtEnd.store(!m_RewindPending.load(), std::memory_order_seq_cst);
        return false;
    }
    // No frame has been chosen for display on this side, hence the null token.
    if (IsPlaying())
        PushSound(nullptr);
    return true;
}
