// WebM movies through the engine's VP8 media.
#include "Runtime/Video/MediaAttributes.h"
#include "Runtime/Video/WebM/VP8VideoMedia.h"
#include "shims/MediaFramework/MediaDecoder.h"
#include "shims/MediaFramework/MediaFramework.h"

namespace media
{
namespace
{
// Passes the calls on to m_Media, which keeps the position, the pictures and the sound. The one
// thing held here is the list of sound tracks, filled by Open.
class WebMDecoder : public MediaDecoder
{
public:
    bool Open(VideoDataProvider* provider, const std::string& url)
    {
        if (!m_Media.OpenProvider(provider, url.c_str(), nullptr))
            return false;
        const MediaAttributes& attributes = m_Media.GetAttributes();
        // Tracks are listed in the media's own order, so a place in m_Audio is also the track
        // number that TakeAudioSamples hands on.
        for (uint16_t i = 0; i < attributes.GetAudioTrackCount(); ++i)
        {
            DecoderAudioTrack track;
            // A negative count becomes 0; cast directly, -1 would turn into 4294967295 channels.
            track.channels = uint32_t(std::max(attributes.GetAudioChannelCount(i), 0));
            track.sampleRate = attributes.GetAudioSampleRate(i);
            track.language = attributes.GetAudioLanguage(i).c_str();
            m_Audio.push_back(track);
        }
        return true;
    }
    uint32_t GetWidth() const override { return m_Media.GetWidth(); }
    uint32_t GetHeight() const override { return m_Media.GetHeight(); }
    double GetFrameRate() const override { return m_Media.GetAttributes().GetFrameRate(); }
    double GetDuration() const override { return m_Media.GetDuration(); }
    int64_t GetFrameCount() const override { return m_Media.GetFrameCount(); }
    // Both subtypes are constants, so the sound subtype is reported even for a movie without
    // sound; GetAudioTracks tells whether there is any.
    uint32_t GetVideoSubType() const override { return FourCC('V', 'P', '8', '0'); }
    uint32_t GetAudioSubType() const override { return FourCC('v', 'o', 'r', 'b'); }
    const std::vector<DecoderAudioTrack>& GetAudioTracks() const override { return m_Audio; }
    int64_t GetCurrentFrame() const override { return m_Media.GetCurrentFrame(); }
    bool SeekToFrame(int64_t frame) override { return m_Media.SeekToFrame(frame); }
    bool Rewind() override { return m_Media.Rewind(); }
    bool DecodeNextImage(ImageBuffer* image, VideoFrameInfo* info) override { return m_Media.DecodeNextImage(image, info); }
    bool TakeAudioSamples(uint32_t track, dynamic_array<float>& samples) override
    {
        return m_Media.TakeAudioSamples(track, samples);
    }

private:
    VP8VideoMedia m_Media;
    std::vector<DecoderAudioTrack> m_Audio;
};
} // namespace

// Null when the media does not open; the half-opened decoder is destroyed on return. On success
// the caller owns the decoder.
std::unique_ptr<MediaDecoder> OpenWebMDecoder(VideoDataProvider* provider, const std::string& url)
{
    std::unique_ptr<WebMDecoder> decoder(new WebMDecoder());
    if (!decoder->Open(provider, url))
        return nullptr;
    return decoder;
}
} // namespace media
