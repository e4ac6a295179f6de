/*
 * Answers as a playback without decoding anything or running a clock. Its getters return public
 * fields that a test sets, or fixed values, while time seeks and audio track updates are appended
 * to vectors for the test to inspect. The track handling of VideoPlayback is not overridden, so
 * setting a track target still runs the real code and ends in UpdateAudioTrack.
 */
#pragma once

// A playback double for the video tests: facts a test sets, seeks it records.

#include <vector>

#include "Runtime/Video/VideoPlayback.h"

namespace videotest
{
class PlaybackDouble : public VideoPlayback
{
public:
    void Play() override { playing = true; }
    void Pause() override { playing = false; }
    void Stop() override {}
    bool IsPlaying() override { return playing; }
    bool CanSeek() override { return true; }
    double GetCurrentTime() override { return 0.0; }
    // The callback is dropped and the current time stays 0, so code that waits for a seek to
    // finish will wait forever here.
    void SeekToTime(double time, Callback, void*) override { seeks.push_back(time); }
    // Unlike the time seeks, a frame seek leaves no record.
    void SeekToFrame(int64_t, Callback, void*) override {}
    bool CanStep() override { return true; }
    void StepForward() override {}
    bool GetLoop() override { return loop; }
    void SetLoop(bool value) override { loop = value; }
    uint32_t GetWidth() override { return 0; }
    uint32_t GetHeight() override { return 0; }
    float GetFrameRate() override { return frameRate; }
    float GetDuration() override { return duration; }
    uint64_t GetFrameCount() override { return frameCount; }
    int32_t GetPixelFormat() override { return 0; }
    int32_t GetStatus() override { return 0; }
    bool IsReady() override { return true; }
    bool UpdateTexture(Texture*, int64_t*) override { return false; }
    bool UpdateTextureAtTime(Texture*, int64_t*, double) override { return false; }
    float GetPlaybackRate() override { return rate; }
    void SetPlaybackRate(float value) override { rate = value; }
    uint16_t GetAudioTrackCount() override { return audioTracks; }
    core::string GetAudioLanguageCode(uint16_t) override { return core::string(); }
    int32_t GetAudioChannelCount(uint16_t) override { return 2; }
    bool SupportsDirectAudio() override { return false; }
    float GetDirectAudioVolume(uint16_t) override { return 0.0f; }
    void SetDirectAudioVolume(uint16_t, float) override {}
    bool GetDirectAudioMute(uint16_t) override { return false; }
    void SetDirectAudioMute(uint16_t, bool) override {}
    void UpdateAudioTrack(uint16_t track) override { updatedTracks.push_back(track); }
    // Kept apart from the plain seeks, so that a test can tell a catch-up seek from an ordinary
    // one. Its callback is not called either.
    void SeekToTimeKeepingClock(double time, Callback, void*) override { keptClockSeeks.push_back(time); }

    bool playing = true;
    bool loop = false;
    // The defaults agree with each other: 250 frames at 25 per second last 10 s. A test that
    // changes one of the three has to adjust the others.
    float frameRate = 25.0f;
    float duration = 10.0f;
    uint64_t frameCount = 250;
    float rate = 1.0f;
    uint16_t audioTracks = 0;
    std::vector<double> seeks, keptClockSeeks;
    std::vector<uint16_t> updatedTracks;
};
} // namespace videotest
