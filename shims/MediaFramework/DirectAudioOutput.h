#pragma once

// The sound of tracks the kit plays itself: one OpenAL Soft source per track
// on the app's shared audio device (shims/AudioDevice), fed from the tap
// thread (every call is made there, with the shared context current on that
// thread alone). The output holds the device from its first sound to its end.

#include <cstdint>
#include <vector>

namespace media
{
class DirectAudioOutput
{
public:
    DirectAudioOutput() = default;
    // The sources go on the tap thread.
    ~DirectAudioOutput();
    DirectAudioOutput(const DirectAudioOutput&) = delete;
    DirectAudioOutput& operator=(const DirectAudioOutput&) = delete;

    // Interleaved float frames; a device that cannot open drops the sound.
    void Queue(uint32_t track, const float* samples, uint32_t frames, uint32_t channels, uint32_t rate,
               float volume);
    // Buffers queued on the track's source so far (the kit's own check).
    uint32_t QueuedBuffers(uint32_t track) const;

private:
    bool m_Tried = false, m_Held = false;
    std::vector<uint32_t> m_Sources;
    std::vector<uint32_t> m_Queued;
};
} // namespace media
