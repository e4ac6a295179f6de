#pragma once

// The decoder of one Vorbis track of a WebM file: its blocks become
// interleaved float samples while the media walks the file for pictures.
// libvorbis decodes; the three headers come from the track's private data.

#include <cstdint>
#include <memory>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

namespace vp8_types
{
class VororVP8Reader;
struct WebmBlock;
struct WebmFrame;
struct WebmTrack;
} // namespace vp8_types

class VorbisAudioTrack
{
public:
    // Null for another codec (after an error naming it) or headers the
    // decoder refuses (silently).
    static VorbisAudioTrack* Create(const vp8_types::WebmTrack& track, int32_t index, const char* path);
    static void Destroy(VorbisAudioTrack* track);

    // Decodes every frame of the block; false when a frame stopped it.
    bool DecodeBlock(const vp8_types::WebmBlock& block, const vp8_types::WebmFrame* frames, vp8_types::VororVP8Reader& reader);
    // Restarts the decoder and drops the samples not yet taken.
    void Restart();

    uint64_t GetTrackNumber() const { return m_TrackNumber; }
    const core::string& GetLanguage() const { return m_Language; }
    int32_t GetChannelCount() const;
    uint32_t GetSampleRate() const;
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    dynamic_array<float>& GetSamples() { return m_Samples; }

private:
    struct Decoder;
    VorbisAudioTrack();
    ~VorbisAudioTrack();

    uint64_t m_TrackNumber = 0;
    core::string m_Language;
    int64_t m_PacketNumber = 0;
    bool m_Valid = false;
    bool m_Enabled = true;
    dynamic_array<uint8_t> m_Packet;
    dynamic_array<float> m_Samples;
    Decoder* m_Decoder = nullptr;
};
