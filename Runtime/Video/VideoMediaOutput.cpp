/*
 * Holds decoded pictures and their sound between a media and the player, and picks the picture
 * that fits the playback clock. In the memory output, DecodeNextFrame takes a free frame from a
 * circular queue, fills it and marks it ready; SelectFrame then finds the frame for a time or
 * seeks ahead when decoding lags, and PresentFrame puts it into the target and releases it during
 * playback. The queue's order from its head is the decoding order, and the searches depend on
 * that. Its mutex guards links and flags, while the pixels belong to whoever has taken the frame.
 * The texture output keeps no pictures itself and forwards to the media.
 */
#include "Runtime/Video/VideoMediaOutput.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/MediaAttributes.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "Runtime/Video/VideoMedia.h"
#include "Runtime/Video/VideoPlayback.h"

namespace
{
const char kFile[] = "Runtime/Video/VideoMediaOutput";

// Negative sizes become 0. The plane has to be freed with DeletePlane, which matches this
// allocation's label.
ImageBuffer* NewPlane(int32_t w, int32_t h, int format)
{
    return new (kMemVideo, 16, kFile, __LINE__) ImageBuffer(std::max(w, 0), std::max(h, 0), format);
}

void DeletePlane(ImageBuffer*& plane)
{
    if (plane == nullptr)
        return;
    plane->~ImageBuffer();
    FreeMemory(plane, kMemVideo);
    plane = nullptr;
}

// The size is at least 1 by 1, as a picture one row high has a chroma height of 1 / 2 = 0. Returns
// null when no texture could be created.
Texture2D* NewPlaneTexture(int32_t w, int32_t h)
{
    Texture2D* texture = NewTexture2D(kAwakeCreated, kMemVideo);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(61);
    texture->InitTexture(std::max(w, 1), std::max(h, 1), kTexFormatAlpha8, 0, 1, -1, nullptr);
    texture->SetFilterMode(0);
    return texture;
}

// Clears the caller's pointer too, so a second call does nothing.
void DestroyTexture(Texture2D*& texture)
{
    if (texture != nullptr)
        Object::DestroySingle(texture);
    texture = nullptr;
}

// Copies a plane into a texture's pixels and uploads it.
void UploadPlane(Texture2D& texture, const ImageBuffer& plane)
{
    ImageView view;
    if (texture.ExtractImage(view, 0, 0))
        view.BlitFrom(plane, kImageBlitCopy);
    texture.UploadTexture();
}

// The look-ahead tolerances of SelectFrame: `frames` frame times scaled by
// rate and by the frame rate against 30 per second.
double Tolerance(VideoPlayback& playback, double frameDuration, double frames)
{
    // With a frame duration of 1 / frame rate the two cancel out, leaving frames * rate / 30
    // seconds. Five frames at normal speed give about 0.17 s at 30 or 60 pictures per second, and
    // double speed gives 0.33 s.
    return frameDuration * frames * double(playback.GetPlaybackRate()) * double(playback.GetFrameRate()) / 30.0;
}
} // namespace

VideoClipImage::VideoClipImage() : audio(kMemVideo) {}

// The frame owns its planes and one sample array per track. An array pointer is null for a track
// that was not enabled in any decode into this frame.
VideoClipImage::~VideoClipImage()
{
    DeletePlane(image);
    DeletePlane(chromaA);
    DeletePlane(chromaB);
    for (dynamic_array<float>* samples : audio)
        if (samples != nullptr)
        {
            samples->~dynamic_array<float>();
            FreeMemory(samples, kMemVideo);
        }
}

// ---- The queue ----

VideoFrameQueue::~VideoFrameQueue()
{
    FreeAll();
}

// A frame that links to itself is the only one, so the list becomes empty. Otherwise the head
// moves on if it was the one removed. m_Count is left to the caller.
void VideoFrameQueue::Unlink(VideoClipImage* frame)
{
    if (frame->next == frame)
        m_Head = nullptr;
    else
    {
        frame->previous->next = frame->next;
        frame->next->previous = frame->previous;
        if (m_Head == frame)
            m_Head = frame->next;
    }
    frame->previous = frame->next = nullptr;
}

// The list is circular, so the head's previous link is the tail and no walk is needed. The first
// frame links to itself, which Unlink relies on.
void VideoFrameQueue::PushBack(VideoClipImage* frame)
{
    if (m_Head == nullptr)
    {
        m_Head = frame->previous = frame->next = frame;
        return;
    }
    VideoClipImage* tail = m_Head->previous;
    tail->next = frame;
    frame->previous = tail;
    frame->next = m_Head;
    m_Head->previous = frame;
}

// Takes no lock itself: Allocate calls it with m_Mutex held, and the destructor runs when nobody
// else may use the queue.
void VideoFrameQueue::FreeAll()
{
    while (m_Head != nullptr)
    {
        VideoClipImage* frame = m_Head;
        Unlink(frame);
        frame->~VideoClipImage();
        FreeMemory(frame, kMemVideo);
    }
    m_Count = 0;
}

// Replaces all frames, so frame pointers and tokens handed out earlier become invalid. The queue
// may end up shorter than n when memory runs out, and m_Count holds the number really made.
void VideoFrameQueue::Allocate(uint32_t n, bool deviceConversion, bool hasAlpha, bool planar, int32_t w, int32_t h)
{
    Mutex::AutoLock lock(m_Mutex);
    FreeAll();
    // With alpha, the coded luma carries the alpha beside the colour and is twice as wide. A
    // planar 640 by 360 picture with alpha needs 1280 by 360 luma and two chroma planes of 640 by
    // 180.
    const int32_t wide = hasAlpha ? w * 2 : w;
    for (uint32_t i = 0; i < n; ++i)
    {
        VideoClipImage* frame = new (kMemVideo, 16, kFile, __LINE__) VideoClipImage();
        if (deviceConversion)
        {
            frame->image = NewPlane(wide, h, kTexFormatAlpha8);
            frame->chromaA = NewPlane(planar ? wide / 2 : wide, h / 2, kTexFormatAlpha8);
            if (planar)
                frame->chromaB = NewPlane(wide / 2, h / 2, kTexFormatAlpha8);
        }
        else
            frame->image = NewPlane(w, h, kTexFormatRGBA32);
        // Stops at the first frame without pixels. It has not been linked or counted yet, so it
        // can be dropped while the earlier frames stay usable.
        if (frame->image->GetData() == nullptr)
        {
            frame->~VideoClipImage();
            FreeMemory(frame, kMemVideo);
            break;
        }
        PushBack(frame);
        ++m_Count;
    }
}

// Marks the frame taken under the lock, so no two callers get the same one, and not ready, so
// readers skip it while it is being filled. Searching from the head keeps decoding order: with A,
// B, C queued and A released, the head is B and the next free frame is A, behind C. Returns null
// when all are taken.
VideoClipImage* VideoFrameQueue::AcquireFreeFrame()
{
    Mutex::AutoLock lock(m_Mutex);
    VideoClipImage* frame = m_Head;
    // The list has no null end, so m_Count bounds the walk. In an empty queue it is 0 and the null
    // head is not followed.
    for (uint32_t i = 0; i < m_Count; ++i, frame = frame->next)
        if (!frame->taken)
        {
            frame->taken = 1;
            frame->ready = 0;
            return frame;
        }
    return nullptr;
}

// Frees the frames from the head through `frame`, that is the one shown and those skipped before
// it. With A, B, C and `frame` B, the head becomes C and A and B are reused after it. The count
// bounds the loop should `frame` not be in the list.
void VideoFrameQueue::ReleaseUpTo(VideoClipImage* frame)
{
    Mutex::AutoLock lock(m_Mutex);
    for (uint32_t i = 0; i < m_Count && m_Head != nullptr; ++i)
    {
        VideoClipImage* front = m_Head;
        front->ready = 0;
        front->taken = 0;
        // Moving the front to the back of a circular list is moving the head on.
        m_Head = front->next;
        if (front == frame)
            break;
    }
}

// Gives back a frame that got no picture without moving it, so the next decode finds it at the
// same place in the order.
void VideoFrameQueue::Free(VideoClipImage* frame)
{
    Mutex::AutoLock lock(m_Mutex);
    frame->ready = 0;
    frame->taken = 0;
}

// The last step of filling a frame. Readers see it from here on, so its time, index, planes and
// sound must be complete.
void VideoFrameQueue::MarkReady(VideoClipImage* frame)
{
    Mutex::AutoLock lock(m_Mutex);
    frame->ready = 1;
}

// Because of the queue's order this is the oldest waiting picture, which after a loop need not be
// the one with the smallest time.
VideoClipImage* VideoFrameQueue::FirstReadyFrame()
{
    Mutex::AutoLock lock(m_Mutex);
    VideoClipImage* frame = m_Head;
    for (uint32_t i = 0; i < m_Count; ++i, frame = frame->next)
        if (frame->ready)
            return frame;
    return nullptr;
}

uint32_t VideoFrameQueue::CountReadyFrames()
{
    Mutex::AutoLock lock(m_Mutex);
    uint32_t ready = 0;
    VideoClipImage* frame = m_Head;
    for (uint32_t i = 0; i < m_Count; ++i, frame = frame->next)
        ready += frame->ready ? 1u : 0u;
    return ready;
}

// Drops all waiting pictures but keeps the frames, their buffers and the head, so nothing is
// allocated again.
void VideoFrameQueue::ResetAll()
{
    Mutex::AutoLock lock(m_Mutex);
    VideoClipImage* frame = m_Head;
    for (uint32_t i = 0; i < m_Count; ++i, frame = frame->next)
        frame->ready = frame->taken = 0;
}

VideoClipImage* VideoFrameQueue::FindFrameForTime(double t, double d, double* firstTime, double* lastTime)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindFrameForTimeLocked(t, d, firstTime, lastTime);
}

namespace
{
// Whether a frame's time lies after t: ahead of it by less than half the
// loop's length d (the rest of the loop is behind; d is infinite for a clip
// that does not loop).
bool FrameAhead(double frameTime, double t, double d)
{
    if (!std::isfinite(d))
        return frameTime > t;
    // The double fmod brings a negative difference into 0 to d. With d 10 and t 9.9, a frame at
    // 0.2 gives -9.7, then 0.3, and counts as ahead; with t 0.1, a frame at 9.8 gives 9.7, more
    // than half the loop, and counts as behind.
    const double ahead = std::fmod(std::fmod(frameTime - t, d) + d, d);
    return ahead > 0.0 && ahead < d - ahead;
}
} // namespace

bool VideoFrameQueue::HoldsFrameAfter(double t, double d)
{
    Mutex::AutoLock lock(m_Mutex);
    VideoClipImage* frame = m_Head;
    for (uint32_t i = 0; i < m_Count; ++i, frame = frame->next)
        if (frame->ready && FrameAhead(frame->time, t, d))
            return true;
    return false;
}

// The caller must hold m_Mutex. firstTime and lastTime get the times of the first and last ready
// frames in queue order, not the smallest and largest, and both are -1 when none is ready.
VideoClipImage* VideoFrameQueue::FindFrameForTimeLocked(double t, double d, double* firstTime, double* lastTime)
{
    double first = -1.0, last = -1.0;
    bool any = false;
    VideoClipImage* frame = m_Head;
    for (uint32_t i = 0; i < m_Count; ++i, frame = frame->next)
        if (frame->ready)
        {
            if (!any)
                first = frame->time;
            last = frame->time;
            any = true;
        }
    if (firstTime)
        *firstTime = first;
    if (lastTime)
        *lastTime = last;
    VideoClipImage* best = nullptr;
    if (std::isfinite(d))
    {
        // The frames stand in the order they were made from the head on, the
        // end of the clip before its start after a loop, and a clip shorter
        // than the queue may hold the next round too: the frame for t is the
        // last one before the first that lies after it, not one of a later round.
        frame = m_Head;
        for (uint32_t i = 0; i < m_Count; ++i, frame = frame->next)
        {
            if (!frame->ready)
                continue;
            // With d 10, t 0.05 and frames at 9.9, 0.0 and 0.1, the first two lie behind and the
            // third ahead, so 0.0 is chosen. If the first ready frame is already ahead, the result
            // is null.
            if (FrameAhead(frame->time, t, d))
                break;
            best = frame;
        }
        return best;
    }
    // After a loop the queue holds the end of the clip before its start.
    const double wrap = last < first ? first - last : 0.0;
    double bestGap = DBL_MAX;
    frame = m_Head;
    for (uint32_t i = 0; i < m_Count; ++i, frame = frame->next)
    {
        if (!frame->ready)
            continue;
        // Here d is infinite and fmod returns its first argument, so g is in effect t minus the
        // frame's time. The smallest g that is not negative wins: for t 1.0 and frames at 0.96,
        // 1.0 and 1.04 that is 1.0. Past the last frame, that frame goes on being found.
        const double g = std::fmod(wrap + t, d) - std::fmod(wrap + frame->time, d);
        if (g >= 0.0 && g < d - g && g < bestGap)
        {
            bestGap = g;
            best = frame;
        }
    }
    return best;
}

// ---- The memory output ----

bool VideoCatchUpSeek(VideoPlayback& playback, double frameDuration, int64_t index, double t)
{
    const int64_t count = int64_t(playback.GetFrameCount());
    if (index >= count - 1)
        return false;
    double target = t + Tolerance(playback, frameDuration, 20.0);
    const double duration = playback.GetDuration();
    // With t 9.8, a tolerance of 0.67 and a duration of 10, a looping clip seeks to 0.47 and any
    // other clip to its end at 10.
    target = playback.GetLoop() ? std::fmod(target, duration) : std::min(duration, target);
    playback.SeekToTimeKeepingClock(target, nullptr, nullptr);
    return true;
}

// Keeps a reference to the media, which must outlive this output. Memory for the frames is
// reserved here and not while decoding.
VideoMediaMemoryOutput::VideoMediaMemoryOutput(VideoClipMedia& media, bool allowDeviceConversion, uint32_t queueLength,
    int32_t& status, double frameDuration)
    : m_FrameDuration(frameDuration), m_Media(media)
{
    const MediaAttributes& attributes = media.GetAttributes();
    m_Planar = media.DecodesToPlanes() ? 1 : 0;
    const int32_t kind = attributes.GetMediaKind();
    int32_t w = 0, h = 0;
    attributes.GetSize(w, h);
    // Other kinds, or a caller that does not allow it, get RGBA pictures from the media. Alpha is
    // looked up just for device conversion, since an RGBA frame holds it in its own pixels and
    // needs no double width.
    if (allowDeviceConversion && (kind == 0 || kind == 1 || kind == 3 || kind == 4 || kind == 5))
    {
        m_DeviceConversion = 1;
        m_HasAlpha = VideoPixelFormatHasAlpha(attributes.GetPixelFormat()) ? 1 : 0;
    }
    const int64_t frames = std::max<int64_t>(media.GetFrameCount(), 0);
    // A clip shorter than the queue gets one frame per picture. A negative count becomes 0 and
    // gives an empty queue, on which DecodeNextFrame answers kNoRoom.
    m_Queue.Allocate(uint32_t(std::min<int64_t>(queueLength, frames)), m_DeviceConversion, m_HasAlpha, m_Planar, w, h);
    status = 0;
    if (m_DeviceConversion)
    {
        const int32_t wide = m_HasAlpha ? w * 2 : w;
        m_LumaTexture = NewPlaneTexture(wide, h);
        m_ChromaTextureA = NewPlaneTexture(m_Planar ? wide / 2 : w, h / 2);
        if (m_Planar)
            m_ChromaTextureB = NewPlaneTexture(wide / 2, h / 2);
        // The object is built all the same, so the caller has to check the status: 8 says that the
        // first decode pass was not found, 0 that nothing was reported.
        if (!HasVideoDecodeMaterial())
            status = 8;
    }
}

VideoMediaMemoryOutput::~VideoMediaMemoryOutput()
{
    DestroyTexture(m_LumaTexture);
    DestroyTexture(m_ChromaTextureA);
    DestroyTexture(m_ChromaTextureB);
}

// Decodes one picture and its sound into a free frame. kNoRoom is answered before the media is
// touched, so no picture is lost while the queue is full.
VideoDecodeOutcome VideoMediaMemoryOutput::DecodeNextFrame(VideoPlayback& playback, int64_t* frameIndex)
{
    VideoClipImage* frame = m_Queue.AcquireFreeFrame();
    if (frame == nullptr)
        return VideoDecodeOutcome::kNoRoom;
    VideoFrameInfo info;
    const bool decoded = m_DeviceConversion ? m_Media.DecodeNextPlanes(frame->image, frame->chromaA, frame->chromaB, &info)
                                            : m_Media.DecodeNextImage(frame->image, &info);
    if (frameIndex)
        *frameIndex = info.frameIndex;
    // Past its last picture a media moves its counters on but writes no
    // picture: queued, the slot's older picture would show at the clip's end.
    const int64_t count = m_Media.GetFrameCount();
    // With 300 pictures the last index is 299, so 300 means the end. A count of 0 or less switches
    // the test off and leaves the end to the media's own result.
    if (!decoded || (count > 0 && info.frameIndex >= count))
    {
        m_Queue.Free(frame);
        return decoded ? VideoDecodeOutcome::kEnded : VideoDecodeOutcome::kFailed;
    }
    frame->time = info.time;
    frame->frameIndex = info.frameIndex;
    const uint16_t tracks = playback.GetAudioTrackCount();
    frame->audio.resize_initialized(tracks, nullptr);
    for (uint16_t track = 0; track < tracks; ++track)
    {
        if (!playback.IsAudioTrackEnabled(track))
            continue;
        // The array stays with the frame when it is reused, so a track costs one allocation per
        // frame at most and not one per picture.
        if (frame->audio[track] == nullptr)
            frame->audio[track] = new (kMemVideo, 16, kFile, __LINE__) dynamic_array<float>(kMemDynamicArray);
        frame->audio[track]->clear();
        m_Media.TakeAudioSamples(track, *frame->audio[track]);
    }
    // Comes after the sound is stored, since the frame can be selected as soon as it is ready.
    m_Queue.MarkReady(frame);
    return VideoDecodeOutcome::kQueued;
}

bool VideoMediaMemoryOutput::HoldsFrameAfter(VideoPlayback& playback, double t)
{
    const double d = playback.GetLoop() ? double(playback.GetDuration()) : HUGE_VAL;
    // The margin of a hundredth of a frame time matches the one in SelectFrame, so a frame that
    // SelectFrame would take as current is not counted here as still to come.
    return m_Queue.HoldsFrameAfter(t + 0.01 * m_FrameDuration, d);
}

// Returns true with a token when there is a frame to show. False means show nothing now, either
// because a seek was started or because no ready frame is due yet.
bool VideoMediaMemoryOutput::SelectFrame(VideoPlayback& playback, VideoMediaOutputFrame** token, double t)
{
    // The small lead lets rounding in the clock pass: a frame whose time is a hair after t is
    // still found.
    const double lookAhead = t + 0.01 * m_FrameDuration;
    // Only a looping clip wraps: one that does not would take its end, where
    // a late clock rests, for its start and never find its last picture.
    const double d = playback.GetLoop() ? double(playback.GetDuration()) : HUGE_VAL;
    double first = -1.0, last = -1.0;
    VideoClipImage* best = m_Queue.FindFrameForTime(lookAhead, d, &first, &last);
    // Distances round the loop, the shorter way being taken: with d 10, t 0.1 and a frame at 9.8
    // it is 0.3 and not 9.7. With infinite d the plain distance remains.
    const double toLast = std::min(std::fabs(t - last), d - std::fabs(last - t));
    const double toFirst = std::min(std::fabs(t - first), d - std::fabs(first - t));
    const double nearTolerance = Tolerance(playback, m_FrameDuration, 5.0);
    const double farTolerance = Tolerance(playback, m_FrameDuration, 20.0);
    if (best != nullptr)
    {
        // Round a loop's end, the frame just after it is the one just before t.
        const double behind = std::isfinite(d) ? std::remainder(t - best->time, d) : t - best->time;
        // When the seek is refused because this is the last picture, control falls through and the
        // late frame is shown.
        if (behind > nearTolerance && VideoCatchUpSeek(playback, m_FrameDuration, best->frameIndex, t))
            return false;
        *token = best;
        return true;
    }
    // No ready frame lies at or before t here. The clock may be far from all that is queued, and
    // then waiting would not help. With an empty queue, or a single ready frame, both distances
    // are equal and neither branch seeks, so decoding just continues.
    if (toLast > toFirst && toFirst > farTolerance)
        VideoCatchUpSeek(playback, m_FrameDuration, -1, t);
    else if (toLast < toFirst && toLast > nearTolerance)
        VideoCatchUpSeek(playback, m_FrameDuration, -1, t);
    return false;
}

// The buffer stays owned by the frame and is valid until the frame is released and decoded into
// again. A track that has not been decoded gives null.
dynamic_array<float>* VideoMediaMemoryOutput::GetAudioBuffer(VideoMediaOutputFrame* token, uint32_t track, uint32_t)
{
    VideoClipImage* frame = static_cast<VideoClipImage*>(token);
    if (frame == nullptr || track >= frame->audio.size())
        return nullptr;
    return frame->audio[track];
}

// Puts the frame into the texture by one of two ways: planes are uploaded and drawn through a
// decode pass, while RGBA pixels are copied straight into a Texture2D. frameIndex is written just
// when the pixels were there to use.
bool VideoMediaMemoryOutput::PresentFrame(Texture* texture, VideoMediaOutputFrame* token, VideoPlayback& playback, bool, int64_t* frameIndex,
    double)
{
    VideoClipImage* frame = static_cast<VideoClipImage*>(token);
    if (frame == nullptr)
        return false;
    if (m_DeviceConversion)
    {
        if (frame->image->GetData() != nullptr && frame->chromaA != nullptr && m_LumaTexture && m_ChromaTextureA)
        {
            UploadPlane(*m_LumaTexture, *frame->image);
            UploadPlane(*m_ChromaTextureA, *frame->chromaA);
            // The second chroma plane exists for planar media alone. For the others
            // BlitVideoDecodePlanes ignores the null texture passed for it.
            if (frame->chromaB != nullptr && m_ChromaTextureB)
                UploadPlane(*m_ChromaTextureB, *frame->chromaB);
            BlitVideoDecodePlanes(ChooseVideoDecodePass(*this), m_LumaTexture, m_ChromaTextureA, m_ChromaTextureB, texture);
            if (frameIndex)
                *frameIndex = frame->frameIndex;
        }
    }
    else if (frame->image->GetData() != nullptr)
    {
        Texture2D* target = dynamic_object_cast<Texture2D>(texture);
        ImageView view;
        if (target != nullptr && target->ExtractImage(view, 0, 0))
        {
            view.BlitFrom(*frame->image, kImageBlitCopy);
            target->UploadTexture();
            if (frameIndex)
                *frameIndex = frame->frameIndex;
        }
    }
    // While paused the frame stays in the queue, so that it can be selected and shown again.
    // During playback, it and the older frames before it become free for decoding.
    if (playback.IsPlaying())
        m_Queue.ReleaseUpTo(frame);
    return true;
}

bool VideoMediaMemoryOutput::GetNextFrameTime(double* time)
{
    VideoClipImage* frame = m_Queue.FirstReadyFrame();
    if (frame == nullptr)
        return false;
    if (time)
        *time = frame->time;
    return true;
}

// A step moves the clock without PresentFrame having released the frame shown before it. That
// frame is released once the clock has passed its time; a step back to it or earlier keeps it.
void VideoMediaMemoryOutput::OnStep(VideoPlayback& playback, double before, double after)
{
    VideoClipImage* frame = m_Queue.FindFrameForTime(before, playback.GetDuration(), nullptr, nullptr);
    if (frame != nullptr && after > frame->time)
        m_Queue.ReleaseUpTo(frame);
}

// ---- The texture output ----

VideoMediaTextureOutput::VideoMediaTextureOutput(VideoClipMedia& media, double frameDuration)
    : m_FrameDuration(frameDuration), m_Media(media), m_AudioBuffer(kMemVideo)
{
}

bool VideoMediaTextureOutput::HasFreeFrame()
{
    return m_Media.HasFreeTextureFrame();
}

bool VideoMediaTextureOutput::IsPrerolled()
{
    return m_Media.IsTextureReady();
}

uint32_t VideoMediaTextureOutput::GetReadyFrameCount()
{
    return m_Media.GetReadyTextureFrameCount();
}

// All pictures share the one token, as the media itself knows which is next. With no next picture
// the answer is still true, and PresentFrame reports whether anything was shown.
bool VideoMediaTextureOutput::SelectFrame(VideoPlayback& playback, VideoMediaOutputFrame** token, double t)
{
    *token = &m_Token;
    const int64_t next = m_Media.GetNextTextureFrame();
    if (next < 0)
        return true;
    const double time = m_Media.TextureFrameToTime(next);
    // The seek is tried only when the picture is late by more than the tolerance. On the last
    // picture it is refused, and the late picture is presented.
    if (t - time > Tolerance(playback, m_FrameDuration, 5.0) && VideoCatchUpSeek(playback, m_FrameDuration, next, t))
        return false;
    return true;
}

// Sound is not tied to a picture here, so it is given for a null token and a picture's token gets
// null. The one buffer serves all tracks and is overwritten by the next call.
dynamic_array<float>* VideoMediaTextureOutput::GetAudioBuffer(VideoMediaOutputFrame* token, uint32_t track, uint32_t frameLimit)
{
    if (token != nullptr)
        return nullptr;
    // A negative channel count would become a huge size in the multiplication below, so it is
    // raised to 0.
    const int32_t channels = std::max(m_Media.GetAttributes().GetAudioChannelCount(track), 0);
    // The size set here is the limit the media reads up to: 2 channels and 1024 sample frames make
    // 2048 floats. The media then shortens the buffer to what it delivered.
    m_AudioBuffer.resize_initialized(size_t(channels) * frameLimit, 0.0f);
    m_Media.ReadTextureAudio(track, m_AudioBuffer);
    return &m_AudioBuffer;
}

bool VideoMediaTextureOutput::PresentFrame(Texture* texture, VideoMediaOutputFrame*, VideoPlayback&, bool rewindPending, int64_t* frameIndex,
    double)
{
    // With a rewind pending, the media is not asked to present, so its next picture is not used
    // up.
    if (rewindPending)
        return false;
    return m_Media.PresentTextureFrame(texture, frameIndex);
}

bool VideoMediaTextureOutput::GetNextFrameTime(double* time)
{
    const int64_t next = m_Media.GetNextTextureFrame();
    if (next < 0)
        return false;
    if (time)
        *time = m_Media.TextureFrameToTime(next);
    return true;
}

// The media gives no result for this call, so kQueued is the answer whether or not a picture was
// made. Callers learn the real state from GetReadyFrameCount and HasFreeFrame.
VideoDecodeOutcome VideoMediaTextureOutput::DecodeNextFrame(VideoPlayback&, int64_t*)
{
    m_Media.DecodeTextureFrame();
    return VideoDecodeOutcome::kQueued;
}
