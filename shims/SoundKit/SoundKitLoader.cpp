// The "SoundKitLoader" thread: opens non-blocking sounds and keeps the stream
// players filled ahead of the mixer. It never takes the system lock, so the
// mixer may wait on a player while holding it. A player's decoder belongs to
// this thread once the sound is open; the mixer and the caller talk to it only
// through the player's own small lock.
#include "shims/SoundKit/SoundKitDecoder.h"
#include "shims/SoundKit/SoundKitInternal.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace SoundKit
{
namespace detail
{
StreamPlayer::StreamPlayer(std::unique_ptr<Decoder> decoder, uint32_t capacityFrames, uint32_t chunkFrames)
    : m_Decoder(std::move(decoder)), m_Channels(m_Decoder->Format().channels), m_Capacity(capacityFrames),
      m_Chunk(std::min(chunkFrames, capacityFrames))
{
    if (!m_Ring.Allocate(size_t(m_Capacity) * size_t(m_Channels), kMemoryStreamDecode))
        m_Capacity = 0;
    m_Segments[0] = StreamSegment{0, 0};
    m_SegmentCount = 1;
}

StreamPlayer::~StreamPlayer() = default;

void StreamPlayer::DropReadSegments()
{
    // Segments before the one the reader is in are no longer needed, but the
    // voice's position trails the reader by the frames it keeps to interpolate,
    // and its reported position still comes from the segment it is in.
    while (m_SegmentCount > 1 && m_Segments[1].playIndex + kInterpolationFrames <= m_ReadIndex)
    {
        std::memmove(m_Segments, m_Segments + 1, sizeof(StreamSegment) * size_t(m_SegmentCount - 1));
        --m_SegmentCount;
    }
}

void StreamPlayer::AddSegment(uint64_t playIndex, uint64_t sourceFrame)
{
    DropReadSegments();
    if (m_SegmentCount > 0 && m_Segments[m_SegmentCount - 1].playIndex == playIndex)
        m_Segments[m_SegmentCount - 1].sourceFrame = sourceFrame;
    else
        m_Segments[m_SegmentCount++] = StreamSegment{playIndex, sourceFrame};
}

bool StreamPlayer::NeedsFill()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Closed.load() || m_Capacity == 0)
        return false;
    if (m_SeekPending)
        return true;
    return !m_EndOfData && m_WriteIndex - m_ReadIndex + m_Chunk <= m_Capacity && m_SegmentCount < kSegments - 1;
}

bool StreamPlayer::Fill(float* scratch, size_t scratchFrames)
{
    bool seek = false;
    uint64_t target = 0;
    uint32_t epoch;
    uint32_t room;
    bool loop;
    uint64_t loopEnd;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Closed.load() || m_Capacity == 0)
            return false;
        if (m_SeekPending)
        {
            seek = true;
            target = m_SeekTarget;
            m_SeekPending = false;
        }
        else if (m_EndOfData || m_SegmentCount >= kSegments - 1)
            return false;
        epoch = m_Epoch;
        room = uint32_t(m_Capacity - (m_WriteIndex - m_ReadIndex));
        loop = m_Loop;
        loopEnd = m_LoopEnd;
    }
    if (seek)
    {
        if (m_Decoder->Seek(target) != kResultOk)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (epoch == m_Epoch)
                m_EndOfData = true;
            m_DataReady.notify_all();
            return true;
        }
        m_DecoderFrame = target;
    }
    uint32_t frames = std::min<uint32_t>({room, m_Chunk, uint32_t(std::min<size_t>(scratchFrames, 0xffffffffu))});
    // A decoder standing just past the loop's end turns without reading.
    const bool atLoopEnd = loop && loopEnd != ~uint64_t(0) && m_DecoderFrame == loopEnd + 1;
    if (loop && loopEnd != ~uint64_t(0) && m_DecoderFrame <= loopEnd + 1)
        frames = uint32_t(std::min<uint64_t>(frames, loopEnd + 1 - m_DecoderFrame));
    if (frames == 0 && !atLoopEnd)
        return seek;
    uint32_t got = 0;
    const Result result = frames > 0 ? m_Decoder->Read(scratch, frames, &got) : kResultOk;
    got = std::min(got, frames);
    const uint64_t readFrom = m_DecoderFrame;
    m_DecoderFrame += got;
    bool turn = false;
    uint64_t loopStart = 0;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (epoch != m_Epoch)
            return true; // a seek came meanwhile: these frames are stale
        // The loop may have changed while this chunk was decoded: where it ends
        // and whether it turns follow the loop as it is now, so the frames played
        // do not depend on how far ahead the loader was.
        bool atEnd = got < frames || result != kResultOk;
        if (m_Loop && m_LoopEnd != ~uint64_t(0) && readFrom <= m_LoopEnd + 1 && m_DecoderFrame > m_LoopEnd + 1)
        {
            got = uint32_t(m_LoopEnd + 1 - readFrom);
            m_DecoderFrame = m_LoopEnd + 1;
            atEnd = result != kResultOk;
        }
        loopStart = m_LoopStart;
        // A loop turns at its end, or at the end of the data once something was read
        // since its start (an empty loop ends the stream instead of spinning).
        turn = m_Loop && result == kResultOk &&
               (m_DecoderFrame > m_LoopEnd || (atEnd && m_DecoderFrame > loopStart));
        for (uint32_t k = 0; k < got;)
        {
            const uint64_t at = (m_WriteIndex + k) % m_Capacity;
            const uint32_t run = uint32_t(std::min<uint64_t>(got - k, m_Capacity - at));
            std::memcpy(m_Ring.data() + at * size_t(m_Channels), scratch + size_t(k) * size_t(m_Channels),
                sizeof(float) * size_t(run) * size_t(m_Channels));
            k += run;
        }
        m_WriteIndex += got;
        m_PublishedDecoderFrame = m_DecoderFrame;
        if (turn)
            AddSegment(m_WriteIndex, loopStart);
        else if (atEnd)
            m_EndOfData = true;
        m_DataReady.notify_all();
    }
    if (turn)
    {
        if (m_Decoder->Seek(loopStart) == kResultOk)
            m_DecoderFrame = loopStart;
        else
        {
            // A seek asked for meanwhile plays on from its own place.
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (epoch == m_Epoch)
                m_EndOfData = true;
            m_DataReady.notify_all();
        }
    }
    return true;
}

uint32_t StreamPlayer::Read(float* out, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Capacity == 0)
        return 0;
    const uint32_t available = uint32_t(std::min<uint64_t>(m_WriteIndex - m_ReadIndex, frames));
    for (uint32_t k = 0; k < available;)
    {
        const uint64_t at = (m_ReadIndex + k) % m_Capacity;
        const uint32_t run = uint32_t(std::min<uint64_t>(available - k, m_Capacity - at));
        std::memcpy(out + size_t(k) * size_t(m_Channels), m_Ring.data() + at * size_t(m_Channels),
            sizeof(float) * size_t(run) * size_t(m_Channels));
        k += run;
    }
    m_ReadIndex += available;
    // The loader adds no turn while the table is full: make room as the reader moves on.
    DropReadSegments();
    return available;
}

uint32_t StreamPlayer::Discard(uint32_t frames)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const uint32_t available = uint32_t(std::min<uint64_t>(m_WriteIndex - m_ReadIndex, frames));
    m_ReadIndex += available;
    DropReadSegments();
    return available;
}

bool StreamPlayer::Finished()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Capacity == 0 || (m_EndOfData && !m_SeekPending && m_ReadIndex == m_WriteIndex);
}

void StreamPlayer::WaitFor(uint32_t frames)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The deadline only guards against a loader that never comes.
    m_DataReady.wait_for(lock, std::chrono::seconds(5), [&] {
        return m_Closed.load() || m_Capacity == 0 || m_WriteIndex - m_ReadIndex >= frames ||
               (m_EndOfData && !m_SeekPending) || m_SegmentCount >= kSegments - 1;
    });
}

uint64_t StreamPlayer::SourceFrameOf(uint64_t playIndex)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int found = 0;
    for (int i = 0; i < m_SegmentCount; ++i)
        if (m_Segments[i].playIndex <= playIndex)
            found = i;
    const StreamSegment& segment = m_Segments[found];
    return segment.sourceFrame + (playIndex >= segment.playIndex ? playIndex - segment.playIndex : 0);
}

uint64_t StreamPlayer::ReadIndex()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ReadIndex;
}

void StreamPlayer::RequestSeek(uint64_t sourceFrame)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_SeekPending = true;
    m_SeekTarget = sourceFrame;
    m_PublishedDecoderFrame = sourceFrame;
    m_ReadIndex = m_WriteIndex;
    m_EndOfData = false;
    ++m_Epoch;
    m_Segments[0] = StreamSegment{m_WriteIndex, sourceFrame};
    m_SegmentCount = 1;
}

bool StreamPlayer::SeekPending()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_SeekPending;
}

bool StreamPlayer::SetLoop(bool loop, uint64_t loopStart, uint64_t loopEnd)
{
    uint64_t replayFrom = 0;
    bool replay = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Loop == loop && m_LoopStart == loopStart && m_LoopEnd == loopEnd)
            return false;
        // Frames decoded under the old loop would play wrong: decode again from
        // where the reader is.
        bool turned = false;
        for (int i = 1; i < m_SegmentCount; ++i)
            turned = turned || m_Segments[i].playIndex > m_ReadIndex;
        const bool pastNewEnd = loop && loopEnd != ~uint64_t(0) && m_PublishedDecoderFrame > loopEnd + 1;
        replay = m_WriteIndex > m_ReadIndex && (turned || pastNewEnd || (loop && m_EndOfData));
        m_Loop = loop;
        m_LoopStart = loopStart;
        m_LoopEnd = loopEnd;
        if (!replay && loop && m_EndOfData)
            m_EndOfData = false; // the loader turns at the end it reached
        if (replay)
        {
            int found = 0;
            for (int i = 0; i < m_SegmentCount; ++i)
                if (m_Segments[i].playIndex <= m_ReadIndex)
                    found = i;
            replayFrom = m_Segments[found].sourceFrame + (m_ReadIndex - m_Segments[found].playIndex);
        }
    }
    if (replay)
        RequestSeek(replayFrom);
    return replay;
}

void StreamPlayer::Close()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Closed.store(true, std::memory_order_release);
    m_DataReady.notify_all();
}

void SystemImpl::StartLoader()
{
    loaderQuit.store(false);
    loaderThread = std::thread([this] { LoaderThreadMain(); });
}

void SystemImpl::StopLoader()
{
    {
        std::lock_guard<std::mutex> lock(loaderMutex);
        loaderQuit.store(true);
        loaderCv.notify_all();
    }
    if (loaderThread.joinable())
        loaderThread.join();
    std::lock_guard<std::mutex> lock(loaderMutex);
    for (SoundImpl* sound : openQueue)
    {
        sound->openResult = kResultNotReady;
        sound->openState.store(kOpenStateError, std::memory_order_release);
        sound->loaderBusy.store(false, std::memory_order_release);
    }
    openQueue.clear();
    for (const std::shared_ptr<StreamPlayer>& player : players)
        player->Close();
    players.clear();
}

void SystemImpl::WakeLoader() { loaderCv.notify_one(); }

void SystemImpl::QueueOpen(SoundImpl* sound)
{
    std::lock_guard<std::mutex> lock(loaderMutex);
    openQueue.push_back(sound);
    loaderCv.notify_all();
}

void SystemImpl::AddPlayer(const std::shared_ptr<StreamPlayer>& player)
{
    std::lock_guard<std::mutex> lock(loaderMutex);
    players.push_back(player);
    loaderCv.notify_all();
}

void SystemImpl::LoaderThreadMain()
{
    pthread_setname_np(pthread_self(), "SoundKitLoader");
    std::vector<float> scratch(size_t(16384) * kMaxChannels);
    std::vector<std::shared_ptr<StreamPlayer>> work;
    while (!loaderQuit.load())
    {
        SoundImpl* job = nullptr;
        work.clear();
        {
            std::unique_lock<std::mutex> lock(loaderMutex);
            players.erase(std::remove_if(players.begin(), players.end(),
                              [](const std::shared_ptr<StreamPlayer>& p) { return p->Closed(); }),
                players.end());
            if (!loaderHeld.load() && !openQueue.empty())
            {
                job = openQueue.front();
                openQueue.erase(openQueue.begin());
            }
            for (const std::shared_ptr<StreamPlayer>& player : players)
                if (player->NeedsFill())
                    work.push_back(player);
            if (!job && work.empty())
            {
                // The mixer's wake-ups may race this wait; the timeout covers them.
                loaderCv.wait_for(lock, std::chrono::milliseconds(10));
                continue;
            }
        }
        if (job)
        {
            OpenSoundData(*this, *job, true);
            job->loaderBusy.store(false, std::memory_order_release);
        }
        for (const std::shared_ptr<StreamPlayer>& player : work)
            for (int turns = 0; turns < 8 && player->NeedsFill(); ++turns)
                player->Fill(scratch.data(), scratch.size() / size_t(player->Channels()));
    }
}
} // namespace detail
} // namespace SoundKit
