// mp4-make: writes a small MP4 or MOV movie of generated pictures (red rising
// from left to right, blue from top to bottom, green 20 + 8 per frame,
// wrapping at 256) in H.264, HEVC, MPEG-4 part 2, ProRes or Motion JPEG,
// optionally with a 440 Hz tone in AAC, MP3, ALAC or PCM of the given channel
// count. The container follows the output's name: .mov writes MOV.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "utils/RegularFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace
{
// One choice of --video. The pixel format belongs to the row because Write both opens the encoder
// with it and converts the RGB pictures into it.
struct VideoCodec
{
    const char* name;    // as --video takes it
    const char* encoder; // the library's encoder
    const char* title;   // as the closing line says it
    AVPixelFormat pixels;
};
// Row 0 is the default in Options. Write chooses encoder settings by the first column, and --mpeg4
// looks its row up by it, so a changed name must be changed there too.
const VideoCodec kVideoCodecs[] = {
    {"h264", "libx264", "H.264", AV_PIX_FMT_YUV420P},
    {"hevc", "libx265", "HEVC", AV_PIX_FMT_YUV420P},
    {"mpeg4", "mpeg4", "MPEG-4 part 2", AV_PIX_FMT_YUV420P},
    {"prores", "prores_ks", "ProRes", AV_PIX_FMT_YUV422P10LE},
    {"mjpeg", "mjpeg", "Motion JPEG", AV_PIX_FMT_YUVJ420P},
};

// One choice of --sound. It has no sample format: Write takes the first one the encoder lists.
struct SoundCodec
{
    const char* name;
    const char* encoder;
    const char* title;
};
// AAC must stay in row 0, which both Options and --aac take by index.
const SoundCodec kSoundCodecs[] = {
    {"aac", "aac", "AAC"},
    {"mp3", "libmp3lame", "MP3"},
    {"alac", "alac", "ALAC"},
    {"pcm", "pcm_s16le", "PCM"},
};

// N comes from the table itself, so a new row is found without a count to keep. The result points
// into the table; null means an unknown name, which main reports.
template <class Codec, size_t N> const Codec* Named(const Codec (&codecs)[N], const char* name)
{
    for (const Codec& c : codecs)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// With channels at 0 there is no sound track, whatever sound and rate say. The ranges are checked
// once, at the end of main, and Write relies on them: it divides by fps and rate.
struct Options
{
    int width = 64, height = 48, frames = 25, fps = 25, channels = 0, rate = 44100;
    const VideoCodec* video = &kVideoCodecs[0];
    const SoundCodec* sound = &kSoundCodecs[0];
    std::string out;
};

// Asked for (--help), the usage goes to standard output and the run succeeds.
int Usage()
{
    std::fprintf(stdout,
                 "usage: mp4-make [options] OUT.mp4|OUT.mov   a small generated movie: pictures, an optional tone\n"
                 "  --size WxH        picture size (default 64x48, even numbers up to 4096)\n"
                 "  --frames N        number of pictures (default 25)\n"
                 "  --fps F           pictures per second (default 25)\n"
                 "  --video CODEC     h264 (default), hevc, mpeg4, prores or mjpeg (prores only in .mov)\n"
                 "  --mpeg4           the same as --video mpeg4\n"
                 "  --channels N      add a track of a 440 Hz tone in that many channels (0 to 8; default 0, none)\n"
                 "  --sound CODEC     the tone's codec: aac (default), mp3 (1 or 2 channels), alac or pcm (pcm only in .mov)\n"
                 "  --aac CHANNELS    the same as --sound aac --channels CHANNELS\n"
                 "  --rate HZ         the sound's sample rate (default 44100)\n"
                 "  --help            this text\n");
    return 0;
}

// A mistake in the command is told in one line.
int CommandError(const std::string& why)
{
    std::fprintf(stderr, "mp4-make: %s (mp4-make --help says how to use it)\n", why.c_str());
    // 2 stands for a bad command; a movie that could not be written ends with 1.
    return 2;
}

// The result is false in each case, so that a caller can report and leave in one statement. The
// library's reason is added only for a negative code; with the default 0 the line is what alone.
bool Fail(const char* what, int code = 0)
{
    char text[128] = "";
    if (code < 0) av_strerror(code, text, sizeof(text));
    std::fprintf(stderr, "mp4-make: %s%s%s\n", what, text[0] ? " " : "", text);
    return false;
}

// The output's name, for the writes that fail deep in the muxer.
std::string g_Output;

// The output's name and the library's reason.
bool CannotWrite(int code)
{
    return Fail(("cannot write " + g_Output + ":").c_str(), code);
}

// A track and its encoder. The stream belongs to the format context and goes with it, while the
// codec context is freed by Output. For sound, next is the sample number at which the next frame
// starts.
struct Stream
{
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    int64_t next = 0;
};

// Moves the packets the encoder has ready into the file. EAGAIN means it wants more input and EOF
// that it has been emptied for good; both are ordinary ends, so they count as success.
bool Drain(AVFormatContext* format, Stream& s, AVPacket* packet)
{
    while (true)
    {
        const int got = avcodec_receive_packet(s.codec, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return Fail("encode:", got);
        // Every picture lasts one frame, the last one too.
        if (packet->duration == 0 && s.codec->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
        // The encoder counts in its own time base, but the muxer may have chosen another for the
        // stream. Picture 3 at 25 per second becomes 3 * 512 = 1536 in a base of 1/12800, say.
        av_packet_rescale_ts(packet, s.codec->time_base, s.stream->time_base);
        packet->stream_index = s.stream->index;
        // The call takes over the packet's data and leaves the packet blank, so the same one
        // serves the next round. It may hold data back to put the tracks' packets in order of
        // time.
        const int written = av_interleaved_write_frame(format, packet);
        if (written < 0) return CannotWrite(written);
    }
}

// A null frame tells the encoder that no more will come: Drain then fetches what it held back, and
// no frame may follow. Draining after each frame makes room for the next one.
bool Send(AVFormatContext* format, Stream& s, AVFrame* frame, AVPacket* packet)
{
    const int sent = avcodec_send_frame(s.codec, frame);
    if (sent < 0) return Fail("encode:", sent);
    return Drain(format, s, packet);
}

// setUp must run before avcodec_open2, which fixes the settings, and the parameters are copied
// after it, because opening can add header data to them. On failure, what was made stays in s for
// Output to free.
bool Open(AVFormatContext* format, Stream& s, const AVCodec* codec, const std::function<void(AVCodecContext&)>& setUp)
{
    s.stream = avformat_new_stream(format, nullptr);
    s.codec = avcodec_alloc_context3(codec);
    if (!s.stream || !s.codec) return Fail("out of memory");
    setUp(*s.codec);
    // Containers with this flag keep the codec's headers once in the file's own header, not in the
    // stream. The encoder has to know before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(s.codec, codec, nullptr);
    if (opened < 0) return Fail("codec:", opened);
    // Only a wish: avformat_write_header may replace it, which is why Drain converts the times.
    s.stream->time_base = s.codec->time_base;
    return avcodec_parameters_from_context(s.stream->codecpar, s.codec) >= 0;
}

// What a writing holds, let go however the writing ends.
struct Output
{
    AVFormatContext* format = nullptr;
    Stream video, audio;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    SwsContext* scale = nullptr;
    Output() = default;
    // A copy would free the same pointers a second time.
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output()
    {
        // These calls accept null pointers, so an Output that was only partly filled is let go the
        // same way.
        sws_freeContext(scale);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video.codec);
        avcodec_free_context(&audio.codec);
        // Still open only when the writing broke off: Write closes the file itself to see the
        // error, and avio_closep sets pb to null.
        if (format != nullptr && format->pb != nullptr) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

// One sample of the tone in the frame's sample format (planar or packed).
void PutSample(AVFrame& frame, int i, int channel, double value)
{
    const AVSampleFormat format = AVSampleFormat(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame.ch_layout.nb_channels;
    // A planar format has one plane per channel, a packed one mixes the channels in plane 0:
    // sample 5 of channel 1 in stereo is at 5 * 2 + 1 = 11. The data array has 8 plane pointers,
    // enough for the 8 channels main allows.
    uint8_t* base = frame.data[planar ? channel : 0];
    const int at = planar ? i : i * channels + channel;
    // The planar formats are mapped to their packed kin, so both share a case. In 16 bits a value
    // of 0.25 is 8191.75, rounded to 8192.
    switch (av_get_packed_sample_fmt(format))
    {
    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(base)[at] = float(value); break;
    case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(base)[at] = int16_t(std::lround(value * 32767.0)); break;
    case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(base)[at] = int32_t(std::lround(value * 2147483647.0)); break;
    default: break;
    }
}

// The order is set by the libraries: open the encoders, write the header, send pictures and sound
// in turn, empty the encoders, write the trailer, close. Only then is the file put in place. A
// failure returns at once and leaves the freeing to out.
bool Write(const Options& o)
{
    Output out;
    // A reference, so that the context the library stores here is the one Output frees.
    AVFormatContext*& format = out.format;
    // The case of the letters counts: a name ending in .MOV gets the MP4 muxer.
    const bool mov = o.out.size() > 4 && o.out.compare(o.out.size() - 4, 4, ".mov") == 0;
    if (avformat_alloc_output_context2(&format, nullptr, mov ? "mov" : "mp4", o.out.c_str()) < 0) return Fail("no MP4 muxer");
    const AVCodec* videoCodec = avcodec_find_encoder_by_name(o.video->encoder);
    if (videoCodec == nullptr) return Fail(("no " + std::string(o.video->title) + " encoder (" + o.video->encoder + ")").c_str());
    const AVPixelFormat pixels = o.video->pixels;
    Stream& video = out.video;
    Stream& audio = out.audio;
    if (!Open(format, video, videoCodec, [&](AVCodecContext& c) {
            c.width = o.width;
            c.height = o.height;
            c.pix_fmt = pixels;
            // One tick is one picture, so the picture's number serves as its time.
            c.time_base = AVRational{1, o.fps};
            c.framerate = AVRational{o.fps, 1};
            c.gop_size = o.fps;
            c.max_b_frames = 0;
            const std::string name = o.video->name;
            if (name == "h264" || name == "hevc")
            {
                av_opt_set(c.priv_data, "preset", "veryfast", 0);
                av_opt_set(c.priv_data, "crf", "12", 0);
            }
            if (name == "h264") av_opt_set(c.priv_data, "threads", "1", 0);
            if (name == "hevc") av_opt_set(c.priv_data, "x265-params", "log-level=error:pools=none:frame-threads=1", 0);
            if (name == "mpeg4") c.bit_rate = 4000000;
            if (name == "mjpeg")
            {
                // The flag makes the encoder keep a fixed quality instead of a bit rate. The
                // quality is given in lambda units, so this is a quantiser of 2.
                c.flags |= AV_CODEC_FLAG_QSCALE;
                c.global_quality = FF_QP2LAMBDA * 2;
            }
        }))
        return false;
    if (o.channels > 0)
    {
        const AVCodec* soundCodec = avcodec_find_encoder_by_name(o.sound->encoder);
        if (soundCodec == nullptr) return Fail(("no " + std::string(o.sound->title) + " encoder (" + o.sound->encoder + ")").c_str());
        if (!Open(format, audio, soundCodec, [&](AVCodecContext& c) {
                // An encoder without a list gets planar float. Whatever format comes out here
                // needs a case in PutSample.
                c.sample_fmt = soundCodec->sample_fmts ? soundCodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
                c.sample_rate = o.rate;
                av_channel_layout_default(&c.ch_layout, o.channels);
                c.bit_rate = 64000 * o.channels;
                // One tick is one sample, so audio.next serves as the time of a sound frame.
                c.time_base = AVRational{1, o.rate};
            }))
            return false;
    }
    // The movie goes to a new file beside the output, put in its place only when whole.
    g_Output = o.out;
    FileReplacement file;
    if (std::string why; !file.Begin(o.out, why)) return Fail(("cannot write " + o.out + ": " + why).c_str());
    if (const int code = avio_open(&format->pb, file.TemporaryPath().c_str(), AVIO_FLAG_WRITE); code < 0)
        return CannotWrite(code);
    if (const int code = avformat_write_header(format, nullptr); code < 0) return CannotWrite(code);

    AVPacket* packet = out.packet = av_packet_alloc();
    AVFrame* picture = out.picture = av_frame_alloc();
    picture->format = pixels;
    picture->width = o.width;
    picture->height = o.height;
    // The buffer is sized from the format, width and height, which must be set before. The sound
    // frame below likewise needs its format, sample count and channel layout first.
    av_frame_get_buffer(picture, 0);
    SwsContext* scale = out.scale = sws_getContext(o.width, o.height, AV_PIX_FMT_RGB24, o.width, o.height, pixels,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
    std::string rgb(size_t(o.width) * o.height * 3, '\0');
    AVFrame*& sound = out.sound;
    if (o.channels > 0)
    {
        sound = av_frame_alloc();
        sound->format = audio.codec->sample_fmt;
        // Codecs that take any length (PCM) say 0.
        sound->nb_samples = audio.codec->frame_size > 0 ? audio.codec->frame_size : 1024;
        sound->sample_rate = o.rate;
        av_channel_layout_copy(&sound->ch_layout, &audio.codec->ch_layout);
        av_frame_get_buffer(sound, 0);
    }
    // The pictures' length in samples. It is reckoned in 64 bits because 100000 frames at a rate
    // of 96000 overflow an int.
    const int64_t soundEnd = int64_t(o.frames) * o.rate / o.fps;
    for (int f = 0; f < o.frames; ++f)
    {
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x)
            {
                uint8_t* p = reinterpret_cast<uint8_t*>(&rgb[(size_t(y) * o.width + x) * 3]);
                // The first column gets 0 and the last 255; at a width of 64, column 32 gets 32 *
                // 255 / 63 = 129.
                p[0] = uint8_t(o.width > 1 ? x * 255 / (o.width - 1) : 0);
                // The cast does the wrapping: picture 30 has 260, stored as 4. The green values
                // repeat after 32 pictures.
                p[1] = uint8_t(20 + 8 * f);
                p[2] = uint8_t(o.height > 1 ? y * 255 / (o.height - 1) : 0);
            }
        const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(rgb.data())};
        const int strides[1] = {o.width * 3};
        // The encoder may still hold the last picture's buffer. This gives the frame a buffer of
        // its own then, so that drawing does not change a picture already sent.
        av_frame_make_writable(picture);
        sws_scale(scale, planes, strides, 0, o.height, picture->data, picture->linesize);
        picture->pts = f;
        if (!Send(format, video, picture, packet)) return false;
        // The tone up to the end of this picture.
        while (sound && audio.next < std::min<int64_t>(int64_t(f + 1) * o.rate / o.fps, soundEnd))
        {
            // Sound frames have a fixed length, so the tone runs a little ahead: at 44100 and 25
            // per second picture 0 ends at sample 1764, and frames of 1024 start at 0 and 1024,
            // which leaves next at 2048. The last frame is sent whole and may pass soundEnd.
            av_frame_make_writable(sound);
            // The time counts from the start of the movie, not of the frame, so the wave goes on
            // without a click from frame to frame.
            for (int i = 0; i < sound->nb_samples; ++i)
                for (int c = 0; c < o.channels; ++c)
                    PutSample(*sound, i, c, 0.25 * std::sin(2.0 * M_PI * 440.0 * double(audio.next + i) / o.rate));
            sound->pts = audio.next;
            audio.next += sound->nb_samples;
            if (!Send(format, audio, sound, packet)) return false;
        }
    }
    // Both encoders are emptied before the trailer, or the packets they still hold would be
    // missing from the movie.
    if (!Send(format, video, nullptr, packet)) return false;
    if (sound && !Send(format, audio, nullptr, packet)) return false;
    if (const int code = av_write_trailer(format); code < 0) return CannotWrite(code);
    // Closing writes out the last buffered bytes, so a full disk may show only here. It has to
    // succeed before Finish puts the file in place.
    if (const int closed = avio_closep(&format->pb); closed < 0) return CannotWrite(closed);
    if (std::string why; !file.Finish(why)) return Fail(("cannot write " + o.out + ": " + why).c_str());
    std::printf("mp4-make: %s, %d pictures of %dx%d at %d per second%s%s\n", o.video->title, o.frames, o.width, o.height, o.fps,
                o.channels ? ", " : "", o.channels ? o.sound->title : "");
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    Options o;
    av_log_set_level(AV_LOG_ERROR);
    for (int i = 1; i < argc; ++i)
    {
        // An option that needs a value but is the last word matches none of its branches and ends
        // in the unknown option error.
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage();
        if (std::strcmp(argv[i], "--size") == 0 && more)
        {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2) return CommandError("--size takes WxH");
        }
        else if (std::strcmp(argv[i], "--frames") == 0 && more)
            o.frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--fps") == 0 && more)
            o.fps = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--aac") == 0 && more)
        {
            o.sound = &kSoundCodecs[0];
            o.channels = std::atoi(argv[++i]);
        }
        else if (std::strcmp(argv[i], "--channels") == 0 && more)
            o.channels = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--video") == 0 && more)
        {
            // The index moves on inside the call, so argv[i] in the message is the codec's name
            // and not the option.
            if (!(o.video = Named(kVideoCodecs, argv[++i]))) return CommandError(std::string("no video codec ") + argv[i]);
        }
        else if (std::strcmp(argv[i], "--sound") == 0 && more)
        {
            if (!(o.sound = Named(kSoundCodecs, argv[++i]))) return CommandError(std::string("no sound codec ") + argv[i]);
        }
        else if (std::strcmp(argv[i], "--rate") == 0 && more)
            o.rate = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--mpeg4") == 0)
            o.video = Named(kVideoCodecs, "mpeg4");
        else if (argv[i][0] != '-' && o.out.empty())
            o.out = argv[i];
        else if (argv[i][0] == '-')
            return CommandError(std::string("unknown option or missing value: ") + argv[i]);
        else
            return CommandError("one OUT.mp4 at most");
    }
    // Sizes must be even because 4:2:0 pictures store colour at half the width and height. A word
    // that is no number reads as 0 in atoi: frames, fps and rate refuse that, while channels takes
    // it as no sound.
    if (o.out.empty() || o.width < 2 || o.height < 2 || o.width > 4096 || o.height > 4096 || o.width % 2 || o.height % 2 ||
        o.frames < 1 || o.frames > 100000 || o.fps < 1 || o.fps > 240 || o.channels < 0 || o.channels > 8 || o.rate < 8000 ||
        o.rate > 96000)
        return CommandError(o.out.empty() ? "no OUT.mp4 given" : "a value is out of its range");
    return Write(o) ? 0 : 1;
}
