// webm-make: writes a small WebM file from generated pictures (a moving
// gradient, or a described picture that fades in and out; with --alpha a
// moving disc of alpha), optionally with Vorbis sound (a tone per channel)
// and a track labelled Opus. The tests' fixtures and the app's intro movie
// are made with it at build time. README.md lists the options.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <ebml/EbmlHead.h>
#include <ebml/EbmlSubHead.h>
#include <ebml/EbmlVoid.h>
#include <ebml/MemIOCallback.h>
#include <matroska/KaxBlock.h>
#include <matroska/KaxBlockData.h>
#include <matroska/KaxCluster.h>
#include <matroska/KaxCues.h>
#include <matroska/KaxCuesData.h>
#include <matroska/KaxInfo.h>
#include <matroska/KaxInfoData.h>
#include <matroska/KaxSegment.h>
#include <matroska/KaxSemantic.h>
#include <matroska/KaxTrackAudio.h>
#include <matroska/KaxTrackEntryData.h>
#include <matroska/KaxTrackVideo.h>
#include <matroska/KaxTracks.h>
#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include "utils/RegularFile.h"

using namespace libebml;
using namespace libmatroska;

namespace
{
// The video track's frame rate element: its id (3 bytes), its size (1) and an 8-byte float.
constexpr size_t kFrameRateElementBytes = 12;
// Builds the element by hand. The fourth byte, 0x88, is EBML's one-byte form of the size 8, and
// the value follows it.
std::array<uint8_t, kFrameRateElementBytes> FrameRateElement(double fps)
{
    std::array<uint8_t, kFrameRateElementBytes> out = {0x23, 0x83, 0xE3, 0x88};
    uint64_t bits = 0;
    std::memcpy(&bits, &fps, sizeof bits);
    // EBML stores floats with the most significant byte first, so the shift runs from 56 down to 0
    // whatever the machine's own byte order. The bits of 25.0 are 0x4039000000000000, so its
    // payload begins 0x40, 0x39.
    for (size_t i = 0; i < 8; ++i) out[4 + i] = uint8_t(bits >> (56 - 8 * i));
    return out;
}

// What the command line asks for. ParseOptions fills it and the rest of the program only reads it.
// Several fields use a value outside their useful range for "not given", and main then derives the
// real one.
struct Options
{
    unsigned width = 64, height = 48;
    unsigned frames = 50;
    double fps = 25.0;
    // main takes this only when it is above 0, so an explicit 0 also falls back on the frame rate.
    long long defaultDuration = -1; // ns; -1: from fps
    bool writeDefaultDuration = true;
    bool writeDuration = true;
    // Seconds for the segment's duration element alone; 0 or less means frames / fps. The pictures
    // and the length of the sound do not follow it.
    double durationSeconds = -1.0;
    bool cues = true;
    bool alpha = false;
    bool vp9 = false;
    // 0 leaves Vorbis out altogether, whatever vorbisTracks says.
    unsigned vorbisChannels = 0;
    unsigned vorbisTracks = 1;
    unsigned rate = 44100;
    bool opusTrack = false;
    // This is the key frame interval too, since main forces a key frame on the first picture of
    // each cluster.
    unsigned clusterFrames = 0; // 0: one second's worth
    double trackFps = 0.0;      // the video track's FrameRate element; 0: none
    std::string language;
    std::string output;
    int solid[3] = { -1, -1, -1 }; // Y, U, V of every picture; -1: the gradient
    bool numbered = false;         // picture n flat grey of luma 16 + 16 n
    std::string picture;           // a picture description (--picture); empty: none
};

// A described picture: rows of characters, each a colour (unlisted ones the
// background), drawn centred at the largest whole scale that fills at most
// 70 % of the movie, fading in from black and out to it over `fade` seconds.
struct Described
{
    uint8_t background[3] = { 0, 0, 0 };
    std::map<char, std::array<uint8_t, 3>> colours;
    // All rows have the same length of at least one character; DrawDescribed takes the width from
    // rows[0] and indexes the others by it.
    std::vector<std::string> rows;
    double fade = 0.0;
};

// Reads one instruction per line: "background R G B", "colour C R G B", "fade SECONDS" or "row
// TEXT". Blank lines and lines starting with # are skipped. A repeated background, colour or fade
// replaces the earlier one, while rows add up from top to bottom. On failure `d` may already hold
// what the earlier lines said.
bool ReadDescribed(const std::string& path, Described& d, std::string& error)
{
    std::string text;
    if (!ReadRegularFile(path, 1 << 20, "1 MiB", text, error))
    {
        error = "cannot read " + path + ": " + error;
        return false;
    }
    std::istringstream in(text);
    // Takes exactly three numbers from 0 to 255 and then insists that the line is used up, so "1 2
    // 3 4" fails. The values pass through an int because extracting into a uint8_t would read a
    // single character.
    auto channels = [](std::istringstream& words, uint8_t* rgb) {
        for (int c = 0; c < 3; ++c)
        {
            int v = -1;
            if (!(words >> v) || v < 0 || v > 255)
                return false;
            rgb[c] = uint8_t(v);
        }
        std::string more;
        return !(words >> more);
    };
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        // Stays false for an unknown first word, so a misspelt instruction is reported with its
        // line number and not passed over.
        bool ok = false;
        if (word == "background")
            ok = channels(words, d.background);
        else if (word == "colour")
        {
            std::string key;
            std::array<uint8_t, 3> rgb{};
            ok = (words >> key) && key.size() == 1 && channels(words, rgb.data());
            if (ok)
                d.colours[key[0]] = rgb;
        }
        else if (word == "fade")
        {
            std::string more;
            ok = (words >> d.fade) && d.fade >= 0.0 && d.fade <= 60.0 && !(words >> more);
        }
        else if (word == "row")
        {
            std::string row, more;
            // Words split at white space, so a row cannot contain blanks; an empty-looking cell
            // needs a character without a colour of its own, such as a dot. The first row sets the
            // length that the later ones must match.
            ok = (words >> row) && !(words >> more) && (d.rows.empty() || row.size() == d.rows[0].size()) && row.size() <= 4096 &&
                 d.rows.size() < 4096;
            if (ok)
                d.rows.push_back(row);
        }
        if (!ok)
        {
            error = path + ":" + std::to_string(number) + ": not a picture line: " + line;
            return false;
        }
    }
    // Without a row DrawDescribed would have no rows[0] to measure, so such a file is refused
    // here.
    if (d.rows.empty())
        error = path + ": no rows";
    return !d.rows.empty();
}

// BT.601 studio range.
void ToYuv(const double rgb[3], double yuv[3])
{
    // Channels are scaled to 0..1 first. White gives Y = 16 + 65.481 + 128.553 + 24.966 = 235 with
    // U and V at 128, and black gives 16, 128, 128, so rounded results fit a byte.
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    yuv[0] = 16.0 + 65.481 * r + 128.553 * g + 24.966 * b;
    yuv[1] = 128.0 - 37.797 * r - 74.203 * g + 112.0 * b;
    yuv[2] = 128.0 + 112.0 * r - 93.786 * g - 18.214 * b;
}

// Paints picture `index` of the movie into the I420 planes: Y at full size, then U and V at half
// the width and height. It needs at least one row and even sides, which ReadDescribed and
// ParseOptions ensure.
void DrawDescribed(vpx_image_t& img, const Described& d, unsigned index, const Options& o)
{
    const unsigned w = o.width, h = o.height, cols = unsigned(d.rows[0].size()), lines = unsigned(d.rows.size());
    // Whole-number arithmetic: in a 64x48 movie, 10 columns by 5 rows give min(44 / 10, 33 / 5) =
    // 4, so the drawing covers 40x20 pixels with left = 12 and top = 14. The floor of 1 prevents a
    // division by zero below when the rows are too large for the 70 %; a drawing wider or higher
    // than the movie gets a negative offset and is cut at the edges.
    const unsigned scale = std::max(1u, std::min(w * 7 / 10 / cols, h * 7 / 10 / lines));
    const int left = (int(w) - int(cols * scale)) / 2, top = (int(h) - int(lines * scale)) / 2;
    // The time is taken at the middle of the picture, which makes both fades mirror each other.
    // With 50 pictures at 25 fps and a fade of 0.5 s, picture 0 has t = 0.02 and picture 49 is
    // 0.02 from the end, so both get light 0.04. A fade longer than half the movie never reaches
    // full light.
    const double t = (index + 0.5) / o.fps, length = o.frames / o.fps;
    const double light = d.fade > 0.0 ? std::clamp(std::min(t, length - t) / d.fade, 0.0, 1.0) : 1.0;
    auto yuvAt = [&](unsigned x, unsigned y, double yuv[3]) {
        const int cx = (int(x) - left) / int(scale), cy = (int(y) - top) / int(scale);
        const uint8_t* rgb = d.background;
        // x and y are compared with left and top directly because integer division rounds toward
        // zero: with left = 12 and scale = 4, x = 10 would also come out as column 0.
        if (int(x) >= left && int(y) >= top && cx < int(cols) && cy < int(lines))
            if (auto found = d.colours.find(d.rows[size_t(cy)][size_t(cx)]); found != d.colours.end())
                rgb = found->second.data();
        // Dimming is done in RGB, before the conversion, so that light 0 ends at true black (16,
        // 128, 128).
        const double lit[3] = { rgb[0] * light, rgb[1] * light, rgb[2] * light };
        ToYuv(lit, yuv);
    };
    double yuv[3];
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            yuvAt(x, y, yuv);
            // Rows are stride bytes apart, which may be more than the width, so each address is
            // built from the plane's stride.
            img.planes[0][y * img.stride[0] + x] = uint8_t(std::lround(yuv[0]));
        }
    for (unsigned y = 0; y < h / 2; ++y)
        for (unsigned x = 0; x < w / 2; ++x)
        {
            double u = 0, v = 0;
            // One chroma sample covers a 2x2 block of pixels: k = 0 to 3 visits its top left, top
            // right, bottom left and bottom right, and the sums are divided by 4.
            for (unsigned k = 0; k < 4; ++k)
            {
                yuvAt(x * 2 + k % 2, y * 2 + k / 2, yuv);
                u += yuv[1], v += yuv[2];
            }
            img.planes[1][y * img.stride[1] + x] = uint8_t(std::lround(u / 4));
            img.planes[2][y * img.stride[2] + x] = uint8_t(std::lround(v / 4));
        }
}

const char kUsage[] =
    "usage: webm-make [options] OUT.webm\n"
    "  --size WxH              picture size (default 64x48, even numbers)\n"
    "  --frames N              number of pictures (default 50)\n"
    "  --fps F                 pictures per second (default 25; 29.97 allowed)\n"
    "  --default-duration NS   the track's default duration in ns (default 1e9 / fps)\n"
    "  --no-default-duration   leave the track's default duration out\n"
    "  --track-fps F           write the track's frame rate element\n"
    "  --duration SECONDS      the segment's duration (default frames / fps)\n"
    "  --no-duration           leave the segment's duration out\n"
    "  --no-cues               leave the cues out\n"
    "  --cluster-frames N      pictures per cluster (default: one second's worth)\n"
    "  --alpha                 add an alpha stream (block additions, alpha mode 1)\n"
    "  --vp9                   encode the pictures as VP9\n"
    "  --vorbis CHANNELS       add a Vorbis track with a tone per channel\n"
    "  --vorbis-tracks N       that many Vorbis tracks of the same sound (default 1)\n"
    "  --rate HZ               the Vorbis track's sample rate (default 44100)\n"
    "  --language CODE         the Vorbis track's language\n"
    "  --opus-track            add a track labelled Opus after the others\n"
    "  --solid Y,U,V           every picture of one colour (plane values 0-255)\n"
    "  --numbered              picture n flat grey of luma 16 + 16 n (at most 14 pictures)\n"
    "  --picture FILE          every picture the described one, fading in and out (README.md)\n"
    "  --help                  this text\n";

// A rate of pictures: the whole text a finite number above 0.
bool PositiveNumber(const char* text, double& value)
{
    char* end = nullptr;
    // strtod leaves errno alone when it succeeds, so an old error has to be cleared before the
    // test.
    errno = 0;
    value = std::strtod(text, &end);
    // The end pointer rules out empty text and a tail such as "25x", errno a number out of range,
    // and isfinite the words "inf" and "nan", which strtod accepts. `value` has been overwritten
    // even when this returns false.
    return end != text && *end == '\0' && errno == 0 && std::isfinite(value) && value > 0.0;
}

// A number of pictures: the whole text a whole number from 1 to 2147483647
// (strtoul would take "-1" for 4294967295 and "65536x2" for 65536).
bool PictureCount(const char* text, unsigned& value)
{
    // strtoull would skip leading blanks and accept a sign; asking for a digit first rules out
    // both, and empty text too.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    // Narrowed before the range check, so the value counts only when the function returns true:
    // 4294967297 leaves 1 here and is refused by the test on n.
    value = unsigned(n);
    return *end == '\0' && errno == 0 && n >= 1 && n <= 2147483647u;
}

// False with the reason in `why` for a mistake in the command.
bool ParseOptions(int argc, char** argv, Options& o, std::string& why)
{
    // Arguments apply from left to right, and a repeated option replaces its earlier value. An
    // option that needs a value but stands last fails its hasValue test, falls through the chain
    // and ends at the "unknown option or missing value" answer.
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--size" && hasValue)
        {
            if (std::sscanf(argv[++i], "%ux%u", &o.width, &o.height) != 2)
                return why = "--size takes WxH", false;
        }
        else if (a == "--frames" && hasValue)
        {
            const char* value = argv[++i];
            // The comma operator sets the reason and then returns false in one statement; the
            // other refusals in this function work the same way.
            if (!PictureCount(value, o.frames))
                return why = std::string("--frames takes a whole number of pictures from 1 to 2147483647, not ") + value, false;
        }
        else if ((a == "--fps" || a == "--track-fps") && hasValue)
        {
            const char* value = argv[++i];
            if (!PositiveNumber(value, a == "--fps" ? o.fps : o.trackFps))
                return why = a + " takes a number of pictures per second above 0, not " + value, false;
        }
        else if (a == "--default-duration" && hasValue)
            o.defaultDuration = std::strtoll(argv[++i], nullptr, 10);
        else if (a == "--no-default-duration")
            o.writeDefaultDuration = false;
        else if (a == "--duration" && hasValue)
            o.durationSeconds = std::strtod(argv[++i], nullptr);
        else if (a == "--no-duration")
            o.writeDuration = false;
        else if (a == "--no-cues")
            o.cues = false;
        else if (a == "--cluster-frames" && hasValue)
            o.clusterFrames = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--alpha")
            o.alpha = true;
        else if (a == "--vp9")
            o.vp9 = true;
        else if (a == "--vorbis" && hasValue)
            o.vorbisChannels = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--vorbis-tracks" && hasValue)
            o.vorbisTracks = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--rate" && hasValue)
            o.rate = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--language" && hasValue)
            o.language = argv[++i];
        else if (a == "--opus-track")
            o.opusTrack = true;
        else if (a == "--solid" && hasValue)
        {
            int* c = o.solid;
            if (std::sscanf(argv[++i], "%d,%d,%d", &c[0], &c[1], &c[2]) != 3 || *std::min_element(c, c + 3) < 0 || *std::max_element(c, c + 3) > 255)
                return why = "--solid takes R,G,B, each 0 to 255", false;
        }
        else if (a == "--numbered")
            o.numbered = true;
        else if (a == "--picture" && hasValue)
            o.picture = argv[++i];
        else if (!a.empty() && a[0] != '-' && o.output.empty())
            o.output = a;
        else if (!a.empty() && a[0] == '-')
            return why = "unknown option or missing value: " + a, false;
        else
            return why = "one OUT.webm at most", false;
    }
    if (o.output.empty())
        return why = "no OUT.webm given", false;
    // Set before the checks so that it is ready if one fails; the caller reads it only after a
    // false result.
    why = "the options do not go together, or a value is out of its range";
    // Even sides are needed because the chroma planes are half as wide and high. With at most 14
    // numbered pictures the last one, picture 13, has luma 224, while picture 15 would need 256
    // and no longer fit a byte. The numbered, solid and described pictures exclude one another,
    // since each decides the whole picture.
    return o.width >= 2 && o.height >= 2 && o.width % 2 == 0 && o.height % 2 == 0 && o.width <= 4096 &&
           o.height <= 4096 && o.frames > 0 && o.fps > 0.0 && o.vorbisChannels <= 8 && o.vorbisTracks >= 1 && o.vorbisTracks <= 4 && o.rate >= 8000 && o.rate <= 192000 &&
           (!o.numbered || (o.frames <= 14 && o.solid[0] < 0)) && (o.picture.empty() || (!o.numbered && o.solid[0] < 0));
}

// One coded picture (and its alpha picture) or one sound packet, at a time in ns.
struct Packet
{
    uint64_t time = 0;
    std::vector<uint8_t> data;
    // Empty when there is no alpha stream; main chooses between a simple block and a block group
    // by that.
    std::vector<uint8_t> alpha;
    bool key = false;
};

// Joins one libvpx encoder with the picture buffer it reads from. The caller checks ok(), draws
// into image() and then calls Encode, with rising indexes because the codec expects growing
// timestamps. main keeps one for the colour pictures and, with --alpha, a second one that is VP8
// even when the colour is VP9.
class Encoder
{
public:
    Encoder(const Options& o, bool vp9) : m_Options(o)
    {
        vpx_codec_iface_t* iface = vp9 ? vpx_codec_vp9_cx() : vpx_codec_vp8_cx();
        vpx_codec_enc_cfg_t cfg;
        vpx_codec_enc_config_default(iface, &cfg, 0);
        cfg.g_w = o.width;
        cfg.g_h = o.height;
        // One tick is a millisecond, the unit in which Encode computes its timestamps.
        cfg.g_timebase.num = 1;
        cfg.g_timebase.den = 1000;
        // Without look-ahead the encoder returns a picture's data in the same call that submits
        // it. Encode relies on this: it treats an empty result as a failure.
        cfg.g_lag_in_frames = 0;
        cfg.g_threads = 1;
        // In kilobits per second, growing with the area: 64x48 gives 200 + 3072 / 500 = 206.
        cfg.rc_target_bitrate = 200 + o.width * o.height / 500;
        // The encoder places no key frames by its own judgement, so those after the first picture
        // come where Encode forces them and clusters can be cut there.
        cfg.kf_mode = VPX_KF_DISABLED;
        m_Ok = vpx_codec_enc_init(&m_Codec, iface, &cfg, 0) == VPX_CODEC_OK;
        if (m_Ok && !vp9)
            vpx_codec_control(&m_Codec, VP8E_SET_CPUUSED, 8);
        vpx_img_alloc(&m_Image, VPX_IMG_FMT_I420, o.width, o.height, 1);
    }
    ~Encoder()
    {
        vpx_img_free(&m_Image);
        // Only a context that was initialised may be destroyed; the image is freed in both cases.
        if (m_Ok)
            vpx_codec_destroy(&m_Codec);
    }
    bool ok() const { return m_Ok; }
    vpx_image_t& image() { return m_Image; }
    bool Encode(unsigned index, bool key, std::vector<uint8_t>& out)
    {
        // Computed from the index, so rounding errors do not add up: at 29.97 fps picture 3 falls
        // at 100.1 ms and gets 100.
        const vpx_codec_pts_t pts = vpx_codec_pts_t(std::llround(index * 1000.0 / m_Options.fps));
        if (vpx_codec_encode(&m_Codec, &m_Image, pts, 1, key ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME) != VPX_CODEC_OK)
            return false;
        vpx_codec_iter_t iter = nullptr;
        out.clear();
        // The codec is drained until it returns null, and packets other than frame data are
        // skipped. The bytes are copied because they belong to the codec and last only until it is
        // used again.
        while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&m_Codec, &iter))
            if (pkt->kind == VPX_CODEC_CX_FRAME_PKT)
            {
                const uint8_t* bytes = static_cast<const uint8_t*>(pkt->data.frame.buf);
                out.insert(out.end(), bytes, bytes + pkt->data.frame.sz);
            }
        return !out.empty();
    }

private:
    // Held by reference, so the Options must outlive the encoder; main declares them first.
    const Options& m_Options;
    vpx_codec_ctx_t m_Codec{};
    vpx_image_t m_Image{};
    bool m_Ok = false;
};

// Fills the planes with one flat colour when solid[0] is 0 or more, otherwise with a gradient that
// shifts with `index`. --numbered uses the flat branch as well: main passes the luma with 128 for
// both chroma planes, which is grey.
void DrawPicture(vpx_image_t& img, unsigned index, unsigned w, unsigned h, const int solid[3])
{
    if (solid[0] >= 0)
    {
        for (int plane = 0; plane < 3; ++plane)
            for (unsigned y = 0; y < (plane ? h / 2 : h); ++y)
                std::memset(img.planes[plane] + y * img.stride[plane], solid[plane], plane ? w / 2 : w);
        return;
    }
    // The remainders keep luma within 16 to 235 and chroma within 64 to 191. At x = 10, y = 5,
    // index = 2 the sum is 30 + 10 + 8 = 48, so the luma is 64.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            img.planes[0][y * img.stride[0] + x] = uint8_t(16 + ((x * 3 + y * 2 + index * 4) % 220));
    for (unsigned y = 0; y < h / 2; ++y)
        for (unsigned x = 0; x < w / 2; ++x)
        {
            img.planes[1][y * img.stride[1] + x] = uint8_t(64 + ((x * 4 + index * 2) % 128));
            img.planes[2][y * img.stride[2] + x] = uint8_t(64 + ((y * 4 + index * 3) % 128));
        }
}

// Alpha travels as the luma of a second video: 235 inside the disc, 16 outside it, with both
// chroma planes at the neutral 128. The centre moves two pixels to the right per picture and wraps
// at the width, so in a 64-pixel movie picture 32 starts again at the left edge.
void DrawAlpha(vpx_image_t& img, unsigned index, unsigned w, unsigned h)
{
    const double cx = (index * 2) % w, cy = h / 2.0, r = h / 3.0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            const double d = std::hypot(x - cx, y - cy);
            img.planes[0][y * img.stride[0] + x] = d < r ? 235 : 16;
        }
    for (int p = 1; p < 3; ++p)
        for (unsigned y = 0; y < h / 2; ++y)
            std::memset(img.planes[p] + y * img.stride[p], 128, w / 2);
}

// Three Vorbis headers in Xiph lacing, and the sound packets with their start times.
bool EncodeVorbis(const Options& o, double seconds, std::vector<uint8_t>& privateData, std::vector<Packet>& packets)
{
    // The libvorbis objects build on one another: the info, then the DSP state from it, then the
    // block from that state. The clean-up at the end goes in reverse order.
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, long(o.vorbisChannels), long(o.rate), 0.1f) != 0)
        return false;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "webm-make");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_packet h[3];
    vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
    // Matroska's private data for Vorbis starts with the number of header packets less one. Only
    // the first two sizes are stored; the third header takes the bytes that remain.
    privateData.push_back(2);
    for (int i = 0; i < 2; ++i)
    {
        // Lacing writes a size as a run of 255s and a remainder: 600 becomes 255, 255, 90. The
        // last byte is written even when it is 0, as in 510 = 255, 255, 0, because a byte below
        // 255 is what ends the number.
        long size = h[i].bytes;
        for (; size >= 255; size -= 255)
            privateData.push_back(255);
        privateData.push_back(uint8_t(size));
    }
    for (const ogg_packet& p : h)
        privateData.insert(privateData.end(), p.packet, p.packet + p.bytes);

    // Samples per channel: 2 seconds at 44100 Hz make 88200.
    const long total = long(seconds * o.rate);
    const long chunk = 1024;
    int64_t lastGranule = 0;
    for (long done = 0; done <= total; done += chunk)
    {
        const long n = std::min(chunk, total - done);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            // Channel c carries a sine of 220 Hz times c + 1, so stereo has 220 Hz and 440 Hz and
            // the channels can be told apart. The phase counts from done + k, which keeps the wave
            // unbroken from chunk to chunk.
            for (unsigned c = 0; c < o.vorbisChannels; ++c)
                for (long k = 0; k < n; ++k)
                    buffer[c][k] = 0.25f * float(std::sin(2.0 * M_PI * (220.0 * (c + 1)) * double(done + k) / o.rate));
        }
        vorbis_analysis_wrote(&vd, int(std::max(n, 0L)));
        // Chunks and packets do not match one to one: libvorbis gathers samples until a block is
        // full, so this loop and the inner one may run several times or not at all.
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            // With a null packet the coded block goes to the bitrate manager, and the packets are
            // fetched from there.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                Packet p;
                // A granule position tells where a packet's sound ends, so a packet starts at the
                // position of the one before it, and the first at 0. At 44100 Hz a lastGranule of
                // 44100 gives 1000000000 ns. This is why lastGranule is updated only after the
                // time is taken.
                p.time = uint64_t(double(lastGranule) * 1e9 / o.rate);
                p.data.assign(op.packet, op.packet + op.bytes);
                p.key = true;
                packets.push_back(std::move(p));
                if (op.granulepos >= 0)
                    lastGranule = op.granulepos;
            }
        }
        if (n <= 0)
            break;
    }
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

// Makes the heap buffer that a block's AddFrame takes; callers pass it on and do not delete it.
// The final `true` makes the DataBuffer copy the bytes, so the const_cast is there only to suit
// the constructor's parameter type.
DataBuffer* CopyBuffer(const std::vector<uint8_t>& bytes)
{
    return new DataBuffer(const_cast<binary*>(bytes.data()), uint32(bytes.size()), nullptr, true);
}
} // namespace

// Encodes all pictures and sound into packet lists first, then lays out head, info, tracks,
// clusters and cues in a memory buffer, goes back to fill in what was not known earlier, and
// writes the file last. The status is 2 for a mistake in the command or the picture description, 1
// for a failure after that, and 0 otherwise.
int main(int argc, char** argv)
{
    Options o;
    // Searched for ahead of the parsing, so the help appears even when other arguments are wrong.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (std::string why; !ParseOptions(argc, argv, o, why))
    {
        std::fprintf(stderr, "webm-make: %s (webm-make --help says how to use it)\n", why.c_str());
        return 2;
    }
    // 25 fps gives 40000000 ns and 29.97 fps gives 33366700.
    const uint64_t frameNs = uint64_t(std::llround(1e9 / o.fps));
    const uint64_t defaultDuration = o.defaultDuration > 0 ? uint64_t(o.defaultDuration) : frameNs;
    const double seconds = o.durationSeconds > 0 ? o.durationSeconds : o.frames / o.fps;
    // 29.97 fps gives 30 pictures. The floor of 1 matters for rates below 0.5, which round to 0:
    // the remainder and the cluster loop below both need a step above zero.
    const unsigned clusterFrames = o.clusterFrames ? o.clusterFrames : std::max(1u, unsigned(std::lround(o.fps)));
    Described described;
    if (std::string error; !o.picture.empty() && !ReadDescribed(o.picture, described, error))
    {
        std::fprintf(stderr, "webm-make: %s\n", error.c_str());
        return 2;
    }

    // Pictures: a key frame at the start of every cluster, where the cues point.
    std::vector<Packet> video;
    {
        // The encoders live only in this block and are freed before the file is put together; the
        // packets hold their own copies of the data.
        Encoder colour(o, o.vp9);
        std::unique_ptr<Encoder> alpha(o.alpha ? new Encoder(o, false) : nullptr);
        if (!colour.ok() || (alpha && !alpha->ok()))
        {
            std::fprintf(stderr, "webm-make: the video encoder would not start\n");
            return 1;
        }
        for (unsigned i = 0; i < o.frames; ++i)
        {
            Packet p;
            // Taken from the index and not by adding frameNs, whose rounding would build up over a
            // long movie.
            p.time = uint64_t(std::llround(i * 1e9 / o.fps));
            // The same flag goes to the colour and the alpha encoder, so both streams can be
            // decoded from the same pictures.
            p.key = i % clusterFrames == 0;
            if (!o.picture.empty())
                DrawDescribed(colour.image(), described, i, o);
            else if (o.numbered)
            {
                const int grey[3] = { int(16 + 16 * i), 128, 128 };
                DrawPicture(colour.image(), i, o.width, o.height, grey);
            }
            else
                DrawPicture(colour.image(), i, o.width, o.height, o.solid);
            if (!colour.Encode(i, p.key, p.data))
            {
                std::fprintf(stderr, "webm-make: picture %u could not be encoded\n", i);
                return 1;
            }
            if (alpha)
            {
                DrawAlpha(alpha->image(), i, o.width, o.height);
                if (!alpha->Encode(i, p.key, p.alpha))
                    return 1;
            }
            video.push_back(std::move(p));
        }
    }
    std::vector<uint8_t> vorbisPrivate;
    std::vector<Packet> sound;
    // The sound lasts as long as the pictures, also when --duration writes another length in the
    // segment.
    if (o.vorbisChannels > 0 && !EncodeVorbis(o, o.frames / o.fps, vorbisPrivate, sound))
    {
        std::fprintf(stderr, "webm-make: the Vorbis encoder would not start\n");
        return 1;
    }

    // Made in memory and written once: the writer's own file errors would
    // only end the program, and a half-made movie is no use to anyone.
    MemIOCallback out;
    EbmlHead head;
    GetChild<EDocType>(head).SetValue("webm");
    GetChild<EDocTypeVersion>(head).SetValue(4);
    // The lowest format version a reader must support; simple blocks, used below, came with
    // version 2.
    GetChild<EDocTypeReadVersion>(head).SetValue(2);
    // `true` also writes elements that hold their default value, which would otherwise be left
    // out.
    head.Render(out, true);

    KaxSegment segment;
    // The size is not known yet, so eight bytes are kept for it. That fixed width lets
    // OverwriteHead put in the real size at the end without moving what follows.
    const uint64 segmentHeadSize = segment.WriteHead(out, 8);
    (void)segmentHeadSize;
    // The first byte of the segment's content. The cue positions and the final size are both
    // counted from here.
    const uint64 segmentStart = out.getFilePointer();

    KaxInfo& info = GetChild<KaxInfo>(segment);
    // One tick is 1000000 ns, a millisecond, and the tracks and clusters below must use the same
    // scale. The duration counts in ticks too, so 2 seconds are written as 2000.
    GetChild<KaxTimecodeScale>(info).SetValue(1000000);
    if (o.writeDuration)
        GetChild<KaxDuration>(info).SetValue(seconds * 1000.0);
    GetChild<KaxMuxingApp>(info).SetValue(L"webm-make");
    GetChild<KaxWritingApp>(info).SetValue(L"webm-make");
    info.Render(out);

    KaxTracks& tracks = GetChild<KaxTracks>(segment);
    KaxTrackEntry& videoTrack = GetChild<KaxTrackEntry>(tracks);
    videoTrack.SetGlobalTimecodeScale(1000000);
    GetChild<KaxTrackNumber>(videoTrack).SetValue(1);
    GetChild<KaxTrackUID>(videoTrack).SetValue(1);
    GetChild<KaxTrackType>(videoTrack).SetValue(track_video);
    GetChild<KaxCodecID>(videoTrack).SetValue(o.vp9 ? "V_VP9" : "V_VP8");
    if (o.writeDefaultDuration)
        GetChild<KaxTrackDefaultDuration>(videoTrack).SetValue(defaultDuration);
    KaxTrackVideo& picture = GetChild<KaxTrackVideo>(videoTrack);
    GetChild<KaxVideoPixelWidth>(picture).SetValue(o.width);
    GetChild<KaxVideoPixelHeight>(picture).SetValue(o.height);
    // The muxing library refuses to write the frame rate element (it is out of
    // date in its eyes, though readers still meet it): room of its size is
    // kept in the track, and the element is written there once it is placed.
    EbmlVoid* frameRateRoom = nullptr;
    if (o.trackFps > 0)
    {
        frameRateRoom = new EbmlVoid;
        // The void element's own id and size take one byte each, so a content of 10 bytes fills
        // exactly the 12 the frame rate element needs.
        frameRateRoom->SetSize(kFrameRateElementBytes - 2);
        picture.PushElement(*frameRateRoom);
    }
    if (o.alpha)
        GetChild<KaxVideoAlphaMode>(picture).SetValue(1);
    std::vector<KaxTrackEntry*> vorbisTracks;
    // The video is track 1. Vorbis tracks take the numbers after it and the Opus track the next
    // free one: with two Vorbis tracks it is number 4.
    uint64 nextTrack = 2;
    for (unsigned k = 0; o.vorbisChannels > 0 && k < o.vorbisTracks; ++k)
    {
        // AddNewChild is needed here because GetChild would return the entry already made for the
        // video.
        KaxTrackEntry* vorbisTrack = &AddNewChild<KaxTrackEntry>(tracks);
        vorbisTracks.push_back(vorbisTrack);
        vorbisTrack->SetGlobalTimecodeScale(1000000);
        GetChild<KaxTrackNumber>(*vorbisTrack).SetValue(nextTrack);
        GetChild<KaxTrackUID>(*vorbisTrack).SetValue(nextTrack);
        ++nextTrack;
        GetChild<KaxTrackType>(*vorbisTrack).SetValue(track_audio);
        GetChild<KaxCodecID>(*vorbisTrack).SetValue("A_VORBIS");
        if (!o.language.empty())
            GetChild<KaxTrackLanguage>(*vorbisTrack).SetValue(o.language);
        // A decoder needs these headers before the first packet, so each Vorbis track carries its
        // own copy.
        GetChild<KaxCodecPrivate>(*vorbisTrack).CopyBuffer(vorbisPrivate.data(), uint32(vorbisPrivate.size()));
        KaxTrackAudio& audio = GetChild<KaxTrackAudio>(*vorbisTrack);
        GetChild<KaxAudioSamplingFreq>(audio).SetValue(double(o.rate));
        GetChild<KaxAudioChannels>(audio).SetValue(o.vorbisChannels);
    }
    if (o.opusTrack)
    {
        // Only the track entry is written; no private data and no blocks belong to it.
        KaxTrackEntry& opus = AddNewChild<KaxTrackEntry>(tracks);
        GetChild<KaxTrackNumber>(opus).SetValue(nextTrack);
        GetChild<KaxTrackUID>(opus).SetValue(nextTrack);
        GetChild<KaxTrackType>(opus).SetValue(track_audio);
        GetChild<KaxCodecID>(opus).SetValue("A_OPUS");
        KaxTrackAudio& audio = GetChild<KaxTrackAudio>(opus);
        GetChild<KaxAudioSamplingFreq>(audio).SetValue(48000.0);
        GetChild<KaxAudioChannels>(audio).SetValue(2);
    }
    tracks.Render(out);
    if (frameRateRoom)
    {
        // The void element's position is known only after the tracks are rendered. The pointer
        // then returns to the end, or the first cluster would overwrite the bytes after the
        // patched element.
        const uint64 after = out.getFilePointer();
        const std::array<uint8_t, kFrameRateElementBytes> element = FrameRateElement(o.trackFps);
        out.setFilePointer(int64(frameRateRoom->GetElementPosition()));
        out.writeFully(element.data(), element.size());
        out.setFilePointer(int64(after));
    }

    KaxCues cues;
    // Kept outside the cluster loop, so each cluster goes on with the sound where the last one
    // stopped and no packet is written twice.
    size_t nextSound = 0;
    for (unsigned first = 0; first < video.size(); first += clusterFrames)
    {
        const unsigned end = std::min<unsigned>(unsigned(video.size()), first + clusterFrames);
        const uint64_t clusterTime = video[first].time;
        // The last cluster has no successor, and the largest value lets it take all the remaining
        // sound.
        const uint64_t endTime = end < video.size() ? video[end].time : UINT64_MAX;
        KaxCluster cluster;
        cluster.SetParent(segment);
        cluster.InitTimecode(clusterTime / 1000000, 1000000);
        GetChild<KaxClusterTimecode>(cluster).SetValue(clusterTime / 1000000);
        auto addSound = [&](uint64_t upTo) {
            for (; nextSound < sound.size() && sound[nextSound].time < upTo; ++nextSound)
            {
                // Whole milliseconds, never before the cluster's start.
                const uint64_t t = std::max(sound[nextSound].time / 1000000 * 1000000, clusterTime);
                // Every Vorbis track gets the same packet at the same time.
                for (KaxTrackEntry* vorbisTrack : vorbisTracks)
                {
                    KaxSimpleBlock& block = AddNewChild<KaxSimpleBlock>(cluster);
                    block.SetParent(cluster);
                    block.AddFrame(*vorbisTrack, t, *CopyBuffer(sound[nextSound].data), LACING_NONE);
                    block.SetKeyframe(true);
                }
            }
        };
        for (unsigned i = first; i < end; ++i)
        {
            // The added 1 makes the limit include the picture's own time: sound that starts
            // together with a picture is stored before it, and the blocks stay in time order.
            addSound(video[i].time + 1);
            // Cut down to whole milliseconds, the tick of the file: 33366700 ns becomes 33000000.
            const uint64_t t = video[i].time / 1000000 * 1000000;
            if (video[i].alpha.empty())
            {
                KaxSimpleBlock& block = AddNewChild<KaxSimpleBlock>(cluster);
                block.SetParent(cluster);
                block.AddFrame(videoTrack, t, *CopyBuffer(video[i].data), LACING_NONE);
                block.SetKeyframe(video[i].key);
            }
            else
            {
                // A simple block has no room for additions, so a picture with alpha needs a block
                // group.
                KaxBlockGroup& group = AddNewChild<KaxBlockGroup>(cluster);
                group.SetParent(cluster);
                group.SetParentTrack(videoTrack);
                group.AddFrame(videoTrack, t, *CopyBuffer(video[i].data), LACING_NONE);
                KaxBlockAdditions& additions = GetChild<KaxBlockAdditions>(group);
                KaxBlockMore& more = GetChild<KaxBlockMore>(additions);
                // Addition id 1 is where WebM readers look for the alpha picture, and the alpha
                // mode set on the track tells them to do so.
                GetChild<KaxBlockAddID>(more).SetValue(1);
                GetChild<KaxBlockAdditional>(more).CopyBuffer(video[i].alpha.data(), uint32(video[i].alpha.size()));
            }
        }
        // Sound that starts after the cluster's last picture but before the next cluster still
        // belongs here.
        addSound(endTime);
        // Taken before rendering, while the pointer still stands at the cluster's start, and
        // relative to the segment's content as cues require.
        const uint64 clusterPosition = out.getFilePointer() - segmentStart;
        // The cast selects the plain Render of the base class, because KaxCluster declares its own
        // with other parameters; the cues below are cast for the same reason.
        static_cast<EbmlElement&>(cluster).Render(out);
        if (o.cues)
        {
            KaxCuePoint& point = AddNewChild<KaxCuePoint>(cues);
            GetChild<KaxCueTime>(point).SetValue(clusterTime / 1000000);
            KaxCueTrackPositions& positions = GetChild<KaxCueTrackPositions>(point);
            GetChild<KaxCueTrack>(positions).SetValue(1);
            GetChild<KaxCueClusterPosition>(positions).SetValue(clusterPosition);
        }
    }
    if (o.cues)
        static_cast<EbmlElement&>(cues).Render(out);

    // The segment's size, now that everything is written.
    const uint64 endPosition = out.getFilePointer();
    // The real size has to be set before OverwriteHead, which writes it into the eight bytes kept
    // at the start.
    segment.ForceSize(endPosition - segmentStart);
    segment.OverwriteHead(out);
    if (std::string error; !ReplaceRegularFile(o.output, out.GetDataBuffer(), size_t(out.GetDataBufferSize()), error))
    {
        std::fprintf(stderr, "webm-make: cannot write %s: %s\n", o.output.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
