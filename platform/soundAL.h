#pragma once
// Sound output through OpenAL: one streaming source fed with one buffer per
// emulated frame of interleaved 16-bit stereo samples, on the app's shared
// audio device (shims/AudioDevice), beside the engine's and the media's sound.
#include <cstdint>
#include <vector>

class SoundAL {
public:
    SoundAL() = default;
    ~SoundAL() { Shutdown(); }
    SoundAL(const SoundAL&) = delete;
    SoundAL& operator=(const SoundAL&) = delete;

    // False when already open or when no output device could be opened (then the
    // emulator runs silently; one warning is logged). The frame rate is the
    // emulator's; the shared device keeps its own mixing period.
    bool Init(int64_t bytesPerBuffer, int sampleRate, int frameRate);
    void QueueBuffer(const int16_t* samples);
    // Pauses (0) or resumes the emulator's source; the device's other sound plays on.
    void SetActive(int active);
    void Shutdown();
    bool IsOpen() const { return opened; }
    // Whether the host has an output device that opens.
    static bool OutputDeviceAvailable();

    static constexpr int BUFFER_COUNT = 16;

private:
    // Takes the oldest `count` queued buffers off the source into the free list.
    void Reclaim(int count);

    unsigned buffers[BUFFER_COUNT]{};
    int buffersHandedOut = 0;
    int format = 0;
    int32_t sampleRate = 0;
    int64_t bytesPerBuffer = 0;
    unsigned source = 0;
    bool opened = false;
    std::vector<unsigned> freeList;
};
