// The platform's movie formats through FFmpeg's libraries: the MOV/MP4 family
// of containers with the pictures and the sound of the lists below. Only that
// demuxer and those decoders are allowed, so other bytes never reach the rest
// of the libraries. The bytes come through the kit's providers (files, the web,
// the resource delegate).
#include <algorithm>
#include <cmath>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Video/VideoDataProvider.h"
#include "Runtime/Video/VideoMedia.h"
#include "shims/MediaFramework/MediaDecoder.h"
#include "shims/MediaFramework/MediaFramework.h"

namespace media
{
namespace
{
// Bytes asked of the provider in one go; the demuxer's many small reads are served from a buffer
// of this size.
const int kIOBufferSize = 32768;
// The limit holds for each side by itself. At 8192 by 8192 an RGBA picture takes 256 MiB, so sizes
// and strides still fit an int.
const uint32_t kMaxPictureSide = 8192;
const uint32_t kMaxChannels = 8;
// Sound nobody takes is kept for this long at most.
const double kMaxPendingSeconds = 10.0;

// One row of the lists below. The lists serve twice: they make up the libraries' allow list of
// decoders, and they give the subtype a track is reported with.
struct Format
{
    AVCodecID codec;
    uint32_t subType; // the format description's subtype; 0: the track's own tag
};
// ProRes names its flavour (422, 4444, ...) in the track's tag.
const Format kVideoFormats[] = {
    {AV_CODEC_ID_H264, FourCC('a', 'v', 'c', '1')},
    {AV_CODEC_ID_HEVC, FourCC('h', 'v', 'c', '1')},
    {AV_CODEC_ID_MPEG4, FourCC('m', 'p', '4', 'v')},
    {AV_CODEC_ID_PRORES, 0},
    {AV_CODEC_ID_MJPEG, FourCC('j', 'p', 'e', 'g')},
};
// The PCM layouts share one subtype, so the subtype does not tell the width or byte order of the
// samples. Callers need neither, as sound leaves this decoder as floats.
const Format kAudioFormats[] = {
    {AV_CODEC_ID_AAC, FourCC('m', 'p', '4', 'a')},
    {AV_CODEC_ID_MP3, FourCC('.', 'm', 'p', '3')},
    {AV_CODEC_ID_ALAC, FourCC('a', 'l', 'a', 'c')},
    {AV_CODEC_ID_PCM_S16LE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_S16BE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_S24LE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_S24BE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_S32LE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_S32BE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_F32LE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_F32BE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_F64LE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_F64BE, FourCC('l', 'p', 'c', 'm')},
    {AV_CODEC_ID_PCM_U8, FourCC('l', 'p', 'c', 'm')},
};

// Null means the codec is not supported. A result points into one of the static lists, so it stays
// valid and is not freed.
template <size_t N> const Format* Find(const Format (&formats)[N], AVCodecID codec)
{
    for (const Format& f : formats)
        if (f.codec == codec)
            return &f;
    return nullptr;
}

// The names of every decoder of both lists, as the libraries' allow list takes them.
std::string AllowedDecoders()
{
    std::string names;
    void* at = nullptr;
    // The library keeps its place in `at`, which must start as null. The allow list compares
    // decoder names, not codec ids, and one id can have several decoders, so each matching name
    // goes in.
    while (const AVCodec* codec = av_codec_iterate(&at))
        if (av_codec_is_decoder(codec) && (Find(kVideoFormats, codec->id) || Find(kAudioFormats, codec->id)))
        {
            if (!names.empty())
                names += ',';
            names += codec->name;
        }
    return names;
}

// The subtype of a track: the list's, else the container's tag for it.
uint32_t SubTypeOf(const Format& format, const AVCodecParameters& parameters)
{
    if (format.subType != 0)
        return format.subType;
    // The container's tag holds its first character in the lowest byte: 0x68637061 gives 'a', 'p',
    // 'c', 'h' in that order. The shift by 24 needs no mask, since 8 bits are left.
    const uint32_t tag = parameters.codec_tag;
    return FourCC(char(tag & 0xFF), char((tag >> 8) & 0xFF), char((tag >> 16) & 0xFF), char(tag >> 24));
}

// FFmpeg's read callback. It has to report the end as AVERROR_EOF, because a return of 0 is not a
// valid end of data there; a provider that delivers nothing therefore counts as finished.
int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    VideoDataProvider* provider = static_cast<VideoDataProvider*>(opaque);
    const uint64_t got = provider->Read(uint64_t(std::max(size, 0)), buffer);
    return got == 0 ? AVERROR_EOF : int(got);
}

// FFmpeg's seek callback; returns the new absolute position or -1. With a size of 1000, SEEK_END
// and an offset of -8 lead to 992. Position 1000 itself is accepted: it is the end, where the next
// read finds nothing.
int64_t SeekProvider(void* opaque, int64_t offset, int whence)
{
    VideoDataProvider* provider = static_cast<VideoDataProvider*>(opaque);
    const int64_t size = int64_t(provider->GetSize());
    int64_t at = offset;
    // AVSEEK_FORCE is a flag mixed into `whence` and must go before the comparison. AVSEEK_SIZE
    // asks for the length and must not move the provider.
    switch (whence & ~AVSEEK_FORCE)
    {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: break;
        case SEEK_CUR: at = int64_t(provider->GetPosition()) + offset; break;
        case SEEK_END: at = size + offset; break;
        default: return -1;
    }
    if (at < 0 || at > size || !provider->Seek(uint64_t(at)))
        return -1;
    return at;
}

// The state of one opened sound track. It is copied by value into the decoder's list, pointers
// included, so it has no destructor: one here would free the codec and the resampler while the
// list still uses them. PlatformDecoder's destructor releases them.
struct AudioStream
{
    // The stream's number in the container, matched against packets. The track number callers use
    // is the place in m_AudioStreams instead.
    int index = -1;
    AVCodecContext* codec = nullptr;
    SwrContext* resample = nullptr;
    // Interleaved float samples not yet taken, a whole number of samples for all channels.
    std::vector<float> pending;
};

// One demuxer feeds the picture decoder and the sound decoders. Asking for a picture drives
// everything: ReceivePicture reads packets until a picture is complete, and sound packets met on
// the way are decoded into their track's pending samples. Open must have succeeded before any
// other call, since the others use the contexts, rate and sizes it sets without checking them.
class PlatformDecoder : public MediaDecoder
{
public:
    // Takes over the provider, which the destructor destroys even when Open fails.
    explicit PlatformDecoder(VideoDataProvider* provider) : m_Provider(provider) {}
    ~PlatformDecoder() override
    {
        // Also runs after an Open that stopped halfway; the libraries' free functions accept
        // pointers that are still null.
        for (AudioStream& audio : m_AudioStreams)
        {
            swr_free(&audio.resample);
            avcodec_free_context(&audio.codec);
        }
        avcodec_free_context(&m_Video);
        sws_freeContext(m_Scale);
        av_frame_free(&m_Frame);
        av_frame_free(&m_Sound);
        av_packet_free(&m_Packet);
        avformat_close_input(&m_Format);
        // The format context does not free an IO context supplied from outside, so that is done
        // here, after the format is closed. The buffer is taken from m_IO, since the library may
        // have replaced the one Open allocated.
        if (m_IO != nullptr)
        {
            av_freep(&m_IO->buffer);
            avio_context_free(&m_IO);
        }
        // Last, because the IO callbacks hold this pointer. The destructor call and FreeMemory are
        // separate steps, so the provider must have been built in memory from the kit's allocator
        // under kMemVideo, not by a plain `new`.
        m_Provider->~VideoDataProvider();
        FreeMemory(m_Provider, kMemVideo);
    }

    // Any failure just returns false and leaves what was made so far to the destructor. The order
    // matters: stream information comes before the choice of the picture track, and rate and time
    // base before anything that turns frames into times.
    bool Open(const std::string& url)
    {
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
        // The null callback is the one for writing: the movie is only read.
        m_IO = buffer ? avio_alloc_context(buffer, kIOBufferSize, 0, m_Provider, &ReadPacket, nullptr, &SeekProvider) : nullptr;
        m_Format = avformat_alloc_context();
        m_Packet = av_packet_alloc();
        m_Frame = av_frame_alloc();
        m_Sound = av_frame_alloc();
        // Without an IO context nobody owns the buffer, and the destructor reaches it through m_IO
        // alone.
        if (m_IO == nullptr)
            av_free(buffer);
        if (m_IO == nullptr || m_Format == nullptr || m_Packet == nullptr || m_Frame == nullptr || m_Sound == nullptr)
            return false;
        // Has to be in place before the input is opened, or the library would try to open the url
        // itself. The flag keeps it from closing this IO context.
        m_Format->pb = m_IO;
        m_Format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Both lists must be allocated by the library's own functions, because the format context
        // frees them when it goes.
        m_Format->format_whitelist = av_strdup("mov,mp4,m4a,3gp,3g2,mj2");
        // Built at the first open and shared by later ones; the set of decoders does not change
        // while the program runs.
        static const std::string allowed = AllowedDecoders();
        m_Format->codec_whitelist = av_strdup(allowed.c_str());
        // Naming the demuxer skips the probing of other formats. On failure m_Format becomes null,
        // which the destructor's close accepts.
        if (avformat_open_input(&m_Format, url.c_str(), av_find_input_format("mp4"), nullptr) < 0)
            return false; // the context is freed on failure
        // Reads ahead and may decode a little to fill in what the headers leave out. The packets
        // read here are kept and come out of av_read_frame later, so the first picture is not
        // lost.
        if (avformat_find_stream_info(m_Format, nullptr) < 0)
            return false;
        m_VideoIndex = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_VideoIndex < 0)
            return false;
        AVStream* stream = m_Format->streams[m_VideoIndex];
        const AVCodecParameters& parameters = *stream->codecpar;
        const Format* format = Find(kVideoFormats, parameters.codec_id);
        if (format == nullptr)
            return false;
        // These sizes become the size of the output. Convert accepts images of exactly this size
        // and scales decoded pictures that differ from it.
        if (parameters.width <= 0 || parameters.height <= 0 || uint32_t(parameters.width) > kMaxPictureSide ||
            uint32_t(parameters.height) > kMaxPictureSide)
            return false;
        m_Width = uint32_t(parameters.width);
        m_Height = uint32_t(parameters.height);
        m_VideoSubType = SubTypeOf(*format, parameters);
        m_Video = OpenCodec(parameters);
        if (m_Video == nullptr)
            return false;
        const AVRational rate = av_guess_frame_rate(m_Format, stream, nullptr);
        m_FrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        // An unknown rate arrives as 0.0 and ends the open here. Everything later divides or
        // multiplies by the rate to pass between frame numbers and seconds.
        if (!(m_FrameRate > 0.0 && m_FrameRate <= 1000.0))
            return false;
        // Seconds per timestamp tick. The start time is subtracted from timestamps so that frame 0
        // is the track's first picture even if its timestamp is not 0.
        m_TimeBase = av_q2d(stream->time_base);
        m_StartTime = stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) * m_TimeBase : 0.0;
        // The stream's duration counts in its own ticks, the container's in units of AV_TIME_BASE,
        // so each needs its own conversion.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            m_Duration = double(stream->duration) * m_TimeBase;
        else if (m_Format->duration > 0)
            m_Duration = double(m_Format->duration) / AV_TIME_BASE;
        // Without a count in the container it comes from the length: 10.0 s at 29.97 frames per
        // second is 299.7, so 300 frames. The duration below then grows to 300 / 29.97, about
        // 10.01 s.
        m_FrameCount = stream->nb_frames > 0 ? stream->nb_frames : int64_t(std::llround(m_Duration * m_FrameRate));
        if (m_FrameCount <= 0 || !std::isfinite(m_Duration))
            return false;
        // A last picture stored without its length still lasts one frame.
        m_Duration = std::max(m_Duration, double(m_FrameCount) / m_FrameRate);
        // Needs m_VideoIndex, so that the picture track is not discarded along with the other
        // streams. It comes before the first picture is decoded because sound packets met on that
        // way need their decoders already.
        for (unsigned i = 0; i < m_Format->nb_streams; ++i)
            OpenAudio(int(i));
        // A movie whose first picture does not decode is none.
        m_Held = ReceivePicture();
        return m_Held;
    }

    uint32_t GetWidth() const override { return m_Width; }
    uint32_t GetHeight() const override { return m_Height; }
    double GetFrameRate() const override { return m_FrameRate; }
    double GetDuration() const override { return m_Duration; }
    int64_t GetFrameCount() const override { return m_FrameCount; }
    uint32_t GetVideoSubType() const override { return m_VideoSubType; }
    uint32_t GetAudioSubType() const override { return m_AudioSubType; }
    const std::vector<DecoderAudioTrack>& GetAudioTracks() const override { return m_AudioTracks; }
    // The number of the picture the next DecodeNextImage returns, not of the last one returned; 0
    // after the open.
    int64_t GetCurrentFrame() const override { return m_Next; }

    // Exact to the frame: goes back to a place where decoding can start, then decodes forward to
    // the picture asked for and holds it for DecodeNextImage.
    bool SeekToFrame(int64_t frame) override
    {
        if (frame < 0 || frame >= m_FrameCount)
            return false;
        // Already there, so playing on in order costs no seek. Frame 0 counts only while its
        // picture is held: if it was taken but could not be converted, m_Next is still 0 and a
        // rewind has to seek for real.
        if (frame == m_Next && (m_Held || frame > 0))
            return true;
        const double seconds = m_StartTime + double(frame) / m_FrameRate;
        // Rounded to the nearest tick, so that a tiny floating point error does not fall a tick
        // short. At 25 frames per second and a time base of 1/12800, frame 50 is 2.0 s or tick
        // 25600. The backward flag picks a key frame at or before it.
        const int64_t timestamp = int64_t(std::floor(seconds / m_TimeBase + 0.5));
        if (av_seek_frame(m_Format, m_VideoIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // Drops reference pictures from the old place. It also makes a decoder that was drained at
        // the end accept packets again, which is why m_Flushed is cleared below.
        avcodec_flush_buffers(m_Video);
        for (AudioStream& audio : m_AudioStreams)
        {
            avcodec_flush_buffers(audio.codec);
            audio.pending.clear();
        }
        m_Flushed = false;
        m_Held = false;
        // Pictures before the one asked for are decoded and dropped; so is their sound.
        m_KeepSound = false;
        // Compares with >= because a movie with uneven timing may have no picture for exactly this
        // number; the next one present then stands for it.
        while (ReceivePicture())
            if (FrameIndexOf(*m_Frame) >= frame)
            {
                m_Held = true;
                break;
            }
        m_KeepSound = true;
        if (!m_Held)
            return false;
        m_Next = frame;
        return true;
    }

    bool Rewind() override { return SeekToFrame(0); }

    // A null image skips the conversion but still moves on by one picture, and info may be null as
    // well. The picture held by Open or a seek goes out before anything new is decoded.
    bool DecodeNextImage(ImageBuffer* image, VideoFrameInfo* info) override
    {
        if (!m_Held && !ReceivePicture())
            return false;
        m_Held = false;
        if (image != nullptr && !Convert(*m_Frame, *image))
            return false;
        if (info != nullptr)
        {
            // Number and time are counted, not read from the picture's timestamp: frame 75 at 30
            // frames per second is 2.5 s, whatever the track's start time is.
            info->frameIndex = m_Next;
            info->time = double(m_Next) / m_FrameRate;
        }
        ++m_Next;
        return true;
    }

    // Hands over everything pending for the track and empties it. True with no samples means that
    // none were decoded since the last call; sound gathers only while pictures are being decoded.
    bool TakeAudioSamples(uint32_t track, dynamic_array<float>& samples) override
    {
        if (track >= m_AudioStreams.size())
            return false;
        std::vector<float>& pending = m_AudioStreams[track].pending;
        samples.assign(pending.data(), pending.data() + pending.size());
        pending.clear();
        return true;
    }

private:
    AVCodecContext* OpenCodec(const AVCodecParameters& parameters)
    {
        const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
        AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (context == nullptr)
            return nullptr;
        // Decoding stays on one thread, so pictures are not held back by frame threading.
        context->thread_count = 1;
        // A failure here frees the context and sets it to null, so the return below gives null for
        // it.
        if (avcodec_parameters_to_context(context, &parameters) < 0 || avcodec_open2(context, codec, nullptr) < 0)
            avcodec_free_context(&context);
        return context;
    }

    // A sound track that cannot be used is left out and the movie still opens, with fewer tracks
    // or none.
    void OpenAudio(int index)
    {
        AVStream* stream = m_Format->streams[index];
        const Format* format = Find(kAudioFormats, stream->codecpar->codec_id);
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || format == nullptr)
        {
            // Discarded streams are skipped by the demuxer instead of being read for nothing. The
            // picture track also comes through this branch and must keep its packets.
            stream->discard = index == m_VideoIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
            return;
        }
        AudioStream audio;
        audio.index = index;
        audio.codec = OpenCodec(*stream->codecpar);
        if (audio.codec == nullptr)
            return;
        const int channels = audio.codec->ch_layout.nb_channels;
        const int rate = audio.codec->sample_rate;
        // Input and output have the same layout and rate, so the resampler changes just the sample
        // format, for example planar floats or 16 bit integers to interleaved floats.
        if (channels <= 0 || uint32_t(channels) > kMaxChannels || rate <= 0 || rate > 384000 ||
            swr_alloc_set_opts2(&audio.resample, &audio.codec->ch_layout, AV_SAMPLE_FMT_FLT, rate, &audio.codec->ch_layout,
                audio.codec->sample_fmt, rate, 0, nullptr) < 0 ||
            swr_init(audio.resample) < 0)
        {
            swr_free(&audio.resample);
            avcodec_free_context(&audio.codec);
            stream->discard = AVDISCARD_ALL;
            return;
        }
        DecoderAudioTrack track;
        track.channels = uint32_t(channels);
        track.sampleRate = rate;
        if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0))
            track.language = language->value;
        if (m_AudioTracks.empty())
            m_AudioSubType = SubTypeOf(*format, *stream->codecpar);
        // Both lists grow together, so one track number fits the description and the stream alike.
        m_AudioTracks.push_back(track);
        m_AudioStreams.push_back(audio);
    }

    // The next picture into m_Frame, reading and decoding packets as needed.
    bool ReceivePicture()
    {
        while (true)
        {
            // The decoder is asked before it is fed, since a packet may give no picture yet or
            // complete several. EAGAIN means it wants more input; other errors, including the end
            // after draining, finish the loop. The call releases the previous picture in m_Frame
            // first, so that one must have been used by now.
            const int received = avcodec_receive_frame(m_Video, m_Frame);
            if (received == 0)
                return true;
            if (received != AVERROR(EAGAIN))
                return false;
            if (m_Flushed)
                return false;
            const int read = av_read_frame(m_Format, m_Packet);
            if (read < 0)
            {
                // The end: what the decoder still holds comes out.
                avcodec_send_packet(m_Video, nullptr);
                // The null packet is sent once; a seek clears this again. A failed read is treated
                // like the end of the movie.
                m_Flushed = true;
                continue;
            }
            if (m_Packet->stream_index == m_VideoIndex)
            {
                const int sent = avcodec_send_packet(m_Video, m_Packet);
                av_packet_unref(m_Packet);
                // A damaged packet costs its own picture and decoding goes on with the next one.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                    return false;
                continue;
            }
            for (AudioStream& audio : m_AudioStreams)
                if (audio.index == m_Packet->stream_index)
                    DecodeSound(audio);
            av_packet_unref(m_Packet);
        }
    }

    // Decodes m_Packet, which must belong to this track; the caller releases it.
    void DecodeSound(AudioStream& audio)
    {
        if (avcodec_send_packet(audio.codec, m_Packet) < 0)
            return;
        while (avcodec_receive_frame(audio.codec, m_Sound) == 0)
        {
            const int channels = audio.codec->ch_layout.nb_channels;
            // The resampler was set up for the opened layout and rate, so sound that differs is
            // dropped. During a seek the decoder still runs, to keep its state in step, but the
            // result is not stored.
            if (m_KeepSound && m_Sound->nb_samples > 0 && m_Sound->ch_layout.nb_channels == channels &&
                m_Sound->sample_rate == audio.codec->sample_rate)
            {
                // An upper bound in samples per channel. The list grows by that much and is then
                // cut to what was made: with room for 1056 but 1024 made in stereo, it grows by
                // 2112 floats and ends 2048 longer. A failed conversion adds nothing.
                const int room = swr_get_out_samples(audio.resample, m_Sound->nb_samples);
                if (room > 0)
                {
                    const size_t at = audio.pending.size();
                    audio.pending.resize(at + size_t(room) * size_t(channels));
                    // Taken after the resize, which may have moved the samples.
                    uint8_t* out = reinterpret_cast<uint8_t*>(audio.pending.data() + at);
                    const int made = swr_convert(audio.resample, &out, room, const_cast<const uint8_t**>(m_Sound->extended_data),
                        m_Sound->nb_samples);
                    audio.pending.resize(at + size_t(std::max(made, 0)) * size_t(channels));
                }
                // At 48000 Hz in stereo this is 960000 floats. The oldest go first, and as both
                // sizes are multiples of the channel count, the interleaving stays aligned.
                const size_t most = size_t(kMaxPendingSeconds * audio.codec->sample_rate) * size_t(channels);
                if (audio.pending.size() > most)
                    audio.pending.erase(audio.pending.begin(), audio.pending.end() - std::ptrdiff_t(most));
            }
            av_frame_unref(m_Sound);
        }
    }

    // Turns a timestamp into a frame number, rounding to the nearest: tick 5005 at 1/30000 s and
    // 29.97 frames per second, starting at 0, is frame 5. A picture without a timestamp is taken
    // for the next one due.
    int64_t FrameIndexOf(const AVFrame& frame) const
    {
        const int64_t pts = frame.best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return m_Next;
        return int64_t(std::floor((double(pts) * m_TimeBase - m_StartTime) * m_FrameRate + 0.5));
    }

    bool Convert(const AVFrame& frame, ImageBuffer& image)
    {
        if (frame.width <= 0 || frame.height <= 0 || image.GetWidth() != int(m_Width) || image.GetHeight() != int(m_Height))
            return false;
        // Reuses the scaler while the sizes and the pixel format stay the same and replaces it
        // when they change, so the result has to be stored back.
        m_Scale = sws_getCachedContext(m_Scale, frame.width, frame.height, AVPixelFormat(frame.format), int(m_Width),
            int(m_Height), AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (m_Scale == nullptr)
            return false;
        uint8_t* planes[4] = {image.GetData(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.GetRowBytes()), 0, 0, 0};
        // The scaler returns the rows it wrote; fewer than the full height counts as a failure.
        // RGBA uses one plane, and the image's own row size is passed as the stride.
        return sws_scale(m_Scale, frame.data, frame.linesize, 0, frame.height, planes, strides) == int(m_Height);
    }

    VideoDataProvider* m_Provider;
    AVIOContext* m_IO = nullptr;
    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Video = nullptr;
    SwsContext* m_Scale = nullptr;
    AVPacket* m_Packet = nullptr;
    AVFrame* m_Frame = nullptr;
    AVFrame* m_Sound = nullptr;
    int m_VideoIndex = -1;
    uint32_t m_Width = 0, m_Height = 0, m_VideoSubType = 0;
    // The first sound track's: the kit's descriptions carry one for all.
    uint32_t m_AudioSubType = FourCC('m', 'p', '4', 'a');
    double m_FrameRate = 0.0, m_Duration = 0.0, m_TimeBase = 0.0, m_StartTime = 0.0;
    int64_t m_FrameCount = 0, m_Next = 0;
    // m_Frame holds the next picture (decoded by the open or a seek).
    bool m_Held = false;
    bool m_Flushed = false;
    // False only while a seek decodes its way to the picture asked for.
    bool m_KeepSound = true;
    std::vector<AudioStream> m_AudioStreams;
    std::vector<DecoderAudioTrack> m_AudioTracks;
};
} // namespace

// Owns the provider from the call on, also when it returns null: the failed decoder destroys it on
// the way out, so the caller must not use it again.
std::unique_ptr<MediaDecoder> OpenPlatformDecoder(VideoDataProvider* provider, const std::string& url)
{
    // A movie that does not decode reaches its player as the item's error;
    // the libraries' own reports of it would only repeat that.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    std::unique_ptr<PlatformDecoder> decoder(new PlatformDecoder(provider));
    if (!decoder->Open(url))
        return nullptr;
    return decoder;
}
} // namespace media
