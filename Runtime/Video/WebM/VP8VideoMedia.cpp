/*
 * Opens a WebM clip, walks its blocks in file order and decodes the VP8 pictures, with a second
 * decoder when the track carries alpha. Opening builds an index, picks the first video track and
 * settles frame rate, decoders and attributes. Decoding, seeking, skipping and the rate estimate
 * share one walk, ReadNextFrame, and its position fields. The walk leaves compressed bytes in two
 * member buffers, which must be decoded before the next read replaces them. Sound met on the way
 * collects in the audio tracks until taken. No method here takes a lock, so callers must keep
 * calls from overlapping.
 */
#include "Runtime/Video/WebM/VP8VideoMedia.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "Runtime/Video/WebM/VorbisAudioTrack.h"
#include "Runtime/Video/WebM/VororVP8Reader.h"
#include "Runtime/Video/WebM/WebmIndex.h"

namespace
{
const char kFile[] = "Runtime/Video/WebM/VP8VideoMedia";
// The largest picture side a track may give.
constexpr uint64_t kMaxVideoSide = 16383;

void LogMediaError(const core::string& text)
{
    DebugLogMessage(text.c_str(), 0, kFile, 0, kLogModeError);
}

// Copies `rows` rows of `width` bytes into a single-channel image at column x,
// clipped to the image: never past its planes.
void CopyPlane(ImageBuffer& into, int32_t x, const uint8_t* from, int32_t stride, uint32_t width, uint32_t rows)
{
    // This test must come before the width is computed: with x beyond the image, the unsigned
    // difference would become a huge byte count.
    if (into.GetData() == nullptr || x >= into.GetWidth())
        return;
    const uint32_t w = std::min<uint32_t>(width, uint32_t(into.GetWidth() - x));
    const uint32_t h = std::min<uint32_t>(rows, uint32_t(into.GetHeight()));
    // The stride may be negative, as it is after vpx_img_flip, and then the rows lie backwards in
    // memory. The ptrdiff_t cast keeps the product signed; an unsigned row would turn it into a
    // large positive offset.
    for (uint32_t row = 0; row < h; ++row)
        std::memcpy(into.GetRow(int(row)) + x, from + ptrdiff_t(row) * stride, w);
}
} // namespace

// The two flags record which contexts were initialised, so that Close destroys just those.
// DecodeFrame also goes by alphaReady to decide whether an alpha picture is due.
struct VP8VideoMedia::Codecs
{
    vpx_codec_ctx_t video{};
    vpx_codec_ctx_t alpha{};
    bool videoReady = false;
    bool alphaReady = false;
    vpx_codec_dec_cfg_t config{};
};

MediaAttributes* VP8MediaAttributes::Clone(MemLabel label) const
{
    // The copy is allocated under the caller's label and no reference to it is kept here, so
    // releasing it is up to the caller.
    VP8MediaAttributes* copy = new (label, 8, kFile, __LINE__) VP8MediaAttributes();
    copy->CopyFrom(*this);
    return copy;
}

VP8VideoMedia::VP8VideoMedia() : m_Path(), m_AudioTracks(kMemVideo), m_FrameBuffer(kMemVideo), m_AlphaBuffer(kMemVideo) {}

VP8VideoMedia::~VP8VideoMedia()
{
    Close();
    // Close does nothing unless the media counts as opened, so the demuxer is released separately.
    // After a real Close this finds empty fields.
    ReleaseDemuxer();
}

// The format must hold exactly one %s, which receives the path. Only the demuxer is released, so
// this suits failures before the codecs exist; later ones go through Close.
bool VP8VideoMedia::Fail(const char* format)
{
    LogMediaError(FormatString(format, m_Path.c_str()));
    ReleaseDemuxer();
    return false;
}

void VP8VideoMedia::ReleaseDemuxer()
{
    for (VorbisAudioTrack* track : m_AudioTracks)
        VorbisAudioTrack::Destroy(track);
    m_AudioTracks.clear();
    if (m_Reader != nullptr)
    {
        // The labelled allocation is undone in two steps, destructor and then FreeMemory with the
        // same label. Nulling the pointer makes repeated calls harmless.
        m_Reader->~VororVP8Reader();
        FreeMemory(m_Reader, kMemVideo);
        m_Reader = nullptr;
    }
    if (m_Index != nullptr)
    {
        m_Index->~WebmIndex();
        FreeMemory(m_Index, kMemVideo);
        m_Index = nullptr;
    }
    m_Cluster = 0;
    m_BlockEntry = -1;
    m_FrameInBlock = 0;
    m_VideoTrackNumber = 0;
    // EstimateFrameRate measures while this is below one second, so a value left from an earlier
    // clip could end its loop at once.
    m_LastFrameTime = 0;
}

bool VP8VideoMedia::OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes* requested)
{
    // A refused mode or a null path returns before anything is closed, so a clip that is already
    // open stays open.
    if (mode != 'r' || path == nullptr)
        return false;
    if (m_Opened)
        Close();
    ReleaseDemuxer();
    m_Cancelled = false;
    static const char kFileScheme[] = "file://";
    bool local = std::strlen(path) >= 7;
    for (int i = 0; i < 7 && local; ++i)
        local = ToLower(path[i]) == kFileScheme[i];
    m_Path = local ? path + 7 : path;

    m_Reader = new (kMemVideo, 8, kFile, __LINE__) vp8_types::VororVP8Reader();
    m_Reader->Open(m_Path.c_str(), offset, size);
    return OpenReader(requested);
}

bool VP8VideoMedia::OpenProvider(VideoDataProvider* provider, const char* name, const MediaAttributes* requested)
{
    if (m_Opened)
        Close();
    ReleaseDemuxer();
    m_Cancelled = false;
    m_Path = name ? name : "";
    m_Reader = new (kMemVideo, 8, kFile, __LINE__) vp8_types::VororVP8Reader();
    m_Reader->Adopt(provider);
    return OpenReader(requested);
}

bool VP8VideoMedia::OpenReader(const MediaAttributes* requested)
{
    m_Index = new (kMemVideo, 8, kFile, __LINE__) vp8_types::WebmIndex();
    switch (m_Index->Build(*m_Reader))
    {
        case vp8_types::kWebmIndexBadHeader:
            return Fail("Error: Unable to read movie header for %s\n\nmkvparser::EBMLHeader::Parse() failed");
        case vp8_types::kWebmIndexNoSegment:
            return Fail("Error: Unable to read movie header for %s\n\nmkvparser::Segment::CreateInstance() failed");
        case vp8_types::kWebmIndexBadSegment:
            return Fail("Error: Unable to read movie header for %s\n\nmkvparser::Segment::Load() failed");
        case vp8_types::kWebmIndexOk:
            break;
    }

    const vp8_types::WebmTrack* video = nullptr;
    std::vector<const vp8_types::WebmTrack*> audio;
    double frameRate = 0.0;
    for (const vp8_types::WebmTrack& t : m_Index->tracks)
    {
        if (t.type == vp8_types::kWebmTrackVideo && video == nullptr)
        {
            video = &t;
            frameRate = t.frameRate;
            // The default duration is in nanoseconds per frame: 40000000 gives 25 frames per
            // second. With neither value the rate stays 0 and is estimated below.
            if (frameRate == 0.0 && t.defaultDuration >= 1)
                frameRate = 1e9 / double(t.defaultDuration);
        }
        else if (t.type == vp8_types::kWebmTrackAudio)
            audio.push_back(&t);
    }
    if (video == nullptr)
        return Fail("Error: No video tracks were found in %s");
    // Only the first five characters count, so a longer ID that begins with "V_VP8" passes.
    // "V_VP9" is refused and reported as 'VP9'.
    if (video->codecID.compare(0, 5, "V_VP8") != 0)
    {
        const char* name = video->codecID.c_str();
        if (std::strncmp(name, "V_", 2) == 0 && name[2] != 0)
            name += 2;
        // The message must be built before the release, because name points into the index that
        // ReleaseDemuxer destroys.
        LogMediaError(FormatString("Error: Unsupported video codec '%s' found in %s", name, m_Path.c_str()));
        ReleaseDemuxer();
        return false;
    }
    // The sizes are compared as 64-bit values, before the casts below cut them to 32 bits.
    if (video->width == 0 || video->height == 0 || video->width > kMaxVideoSide || video->height > kMaxVideoSide)
    {
        LogMediaError(FormatString("Error: Unsupported video size %llux%llu found in %s", (unsigned long long)video->width,
            (unsigned long long)video->height, m_Path.c_str()));
        ReleaseDemuxer();
        return false;
    }
    m_VideoTrackNumber = int64_t(video->number);
    m_TrackWidth = uint32_t(video->width);
    m_TrackHeight = uint32_t(video->height);
    // The size check above does not cover the display size, so it is clamped; a plain cast would
    // drop its high bits.
    m_DisplayWidth = uint32_t(std::min<uint64_t>(video->displayWidth, UINT32_MAX));
    m_DisplayHeight = uint32_t(std::min<uint64_t>(video->displayHeight, UINT32_MAX));
    const bool trackAlpha = video->alphaMode != 0;
    const int64_t durationNs = m_Index->durationNs;

    // A track's place in this array is its audio index, so each track gets a slot whatever Create
    // returns. Code that uses an entry therefore tests it for null.
    for (size_t i = 0; i < audio.size(); ++i)
        m_AudioTracks.push_back(VorbisAudioTrack::Create(*audio[i], int32_t(i), m_Path.c_str()));
    m_Cluster = 0;
    m_BlockEntry = -1;
    m_FrameInBlock = 0;

    m_FrameRate = frameRate;
    // Written as a negation so that a NaN rate fails too. Rates above 0 and up to 120 are taken as
    // given; a track claiming 1000 is measured instead. The estimate needs the walk position set
    // to the start just above.
    if (!(frameRate > 0.0 && frameRate <= 120.0) && !EstimateFrameRate(frameRate))
        return Fail("Error: Unable to find the frame rate of %s");

    m_Codecs = new (kMemVideo, 8, kFile, __LINE__) Codecs();
    m_Codecs->config.threads = 1;
    m_Codecs->config.w = m_TrackWidth;
    m_Codecs->config.h = m_TrackHeight;
    m_Codecs->videoReady = vpx_codec_dec_init(&m_Codecs->video, vpx_codec_vp8_dx(), &m_Codecs->config, 0) == VPX_CODEC_OK;
    if (m_Codecs->videoReady && trackAlpha)
        m_Codecs->alphaReady = vpx_codec_dec_init(&m_Codecs->alpha, vpx_codec_vp8_dx(), &m_Codecs->config, 0) == VPX_CODEC_OK;
    // Mode and opened flag are set before the checks below, because Close frees codecs and demuxer
    // only for an opened media in mode 'r'.
    m_Mode = 'r';
    m_Opened = true;
    if (!m_Codecs->videoReady || (trackAlpha && !m_Codecs->alphaReady))
    {
        Close();
        return false;
    }

    // When the caller asks for alpha and the track has none of its own, the picture is taken as
    // half the coded width: 1280 coded gives 640. The decoder's size checks still use the full
    // track width.
    const bool splitAlpha = requested != nullptr && VideoPixelFormatHasAlpha(requested->GetPixelFormat()) && !trackAlpha;
    m_Width = splitAlpha ? m_TrackWidth >> 1 : m_TrackWidth;
    m_Height = m_TrackHeight;

    // Frames = (duration + half a frame) × whole frames per second; a product
    // past 64 bits refuses the open.
    const int64_t half = m_FrameRate > 0.0 ? int64_t(500000000.0 / m_FrameRate) : 0;
    // The half frame makes up for a slightly short duration: 9.99 s at 25 gives (9990000000 +
    // 20000000) × 25 / 1000000000 = 250.25, so 250 frames.
    int64_t product = 0;
    if (__builtin_mul_overflow(durationNs + half, int64_t(m_FrameRate), &product))
    {
        LogMediaError(FormatString("Error: Unable to read movie header for %s\n\nmkvparser::Segment::Load() failed", m_Path.c_str()));
        Close();
        return false;
    }
    // A negative duration ends up as 0 frames, and SeekToFrame then refuses every index.
    m_FrameCount = std::max<int64_t>(product / 1000000000, 0);

    m_Attributes.SetSize(int32_t(m_Width), int32_t(m_Height));
    m_Attributes.SetCropRect(0, 0, int32_t(m_Width), int32_t(m_Height));
    m_Attributes.SetFrameRate(float(m_FrameRate));
    // A display width of 1920 over a picture width of 1440 gives 1.333. A zero on either side
    // falls back to 1 and avoids a division by zero.
    m_Attributes.SetPixelAspect(m_DisplayWidth && m_Width ? float(m_DisplayWidth) / float(m_Width) : 1.0f,
        m_DisplayHeight && m_Height ? float(m_DisplayHeight) / float(m_Height) : 1.0f);
    m_Attributes.SetFrameCount(uint64_t(m_FrameCount));
    if (splitAlpha)
        m_Attributes.SetPixelFormat(requested ? requested->GetPixelFormat() : 1);
    else
        m_Attributes.SetPixelFormat(trackAlpha ? 1 : 0);
    m_Attributes.SetAudioTrackCount(uint32_t(m_AudioTracks.size()));
    for (size_t i = 0; i < m_AudioTracks.size(); ++i)
    {
        VorbisAudioTrack* t = m_AudioTracks[i];
        m_Attributes.SetAudioChannelCount(uint32_t(i), t ? t->GetChannelCount() : 0);
        m_Attributes.SetAudioSampleRate(uint32_t(i), t ? t->GetSampleRate() : 0);
        m_Attributes.SetAudioLanguage(uint32_t(i), t ? t->GetLanguage() : core::string());
    }
    m_CurrentFrame = 0;
    m_CurrentTime = 0.0;
    return true;
}

bool VP8VideoMedia::Close()
{
    if (m_Opened)
    {
        if (m_Mode == 'r' && m_Codecs != nullptr)
        {
            if (m_Codecs->videoReady)
                vpx_codec_destroy(&m_Codecs->video);
            if (m_Codecs->alphaReady)
                vpx_codec_destroy(&m_Codecs->alpha);
            m_Codecs->~Codecs();
            FreeMemory(m_Codecs, kMemVideo);
            m_Codecs = nullptr;
        }
        ReleaseDemuxer();
        m_Attributes = VP8MediaAttributes();
        m_CurrentFrame = 0;
        m_CurrentTime = 0.0;
        m_FrameCount = -1;
        m_Opened = false;
    }
    return true;
}

// ---- The walk ----

int VP8VideoMedia::ReadNextFrame()
{
    // Answers 0 with one compressed video frame in the buffers, 1 at the end of the clip and -1 on
    // failure. Clearing both buffers keeps a block without alpha from reusing the previous frame's
    // alpha.
    m_FrameBuffer.clear();
    m_AlphaBuffer.clear();
    if (m_Index == nullptr || m_Reader == nullptr)
        return -1;
    const vp8_types::WebmIndex& index = *m_Index;
    bool found = false;
    // After finding its frame the loop walks on to the next video frame, decoding the audio in
    // between. With blocks V0 A0 A1 V1, the first call loads V0, decodes A0 and A1 and stops in
    // front of V1, where the next call begins.
    for (;;)
    {
        if (m_BlockEntry >= 0)
        {
            const vp8_types::WebmBlock& block = index.blocks[size_t(m_BlockEntry)];
            if (uint32_t(m_FrameInBlock) < block.frameCount)
            {
                if (int64_t(block.track) == m_VideoTrackNumber)
                {
                    if (found)
                        return 0;
                    const vp8_types::WebmFrame& frame = index.frames[block.firstFrame + uint32_t(m_FrameInBlock)];
                    // Stepping before the read means that a frame that fails to load is passed
                    // over by the next call and not tried again.
                    ++m_FrameInBlock;
                    m_FrameBuffer.resize_uninitialized(frame.size);
                    m_LastFrameTime = block.time;
                    if (frame.size > uint32_t(INT32_MAX) || m_Reader->Read(int64_t(frame.position), int32_t(frame.size), m_FrameBuffer.data()) != 0)
                        return -1;
                    if (block.alpha >= 0)
                    {
                        const std::vector<uint8_t>& alpha = index.alphas[size_t(block.alpha)];
                        m_AlphaBuffer.assign(alpha.data(), alpha.data() + alpha.size());
                    }
                    found = true;
                    continue;
                }
                for (VorbisAudioTrack* track : m_AudioTracks)
                    if (track != nullptr && track->GetTrackNumber() == block.track)
                    {
                        // A disabled track's block is still passed over, just not decoded.
                        // DecodeBlock gets the whole block, so the frame counter is not needed for
                        // audio.
                        if (track->IsEnabled())
                            track->DecodeBlock(block, index.frames.data(), *m_Reader);
                        break;
                    }
            }
        }
        // Reached without a current block, after an audio or foreign block, and after a used-up
        // video block.
        m_FrameInBlock = 0;
        // The last picture is still delivered with 0, since found is set; the following call then
        // answers 1.
        if (size_t(m_Cluster) >= index.clusters.size())
            return found ? 0 : 1;
        const vp8_types::WebmCluster& cluster = index.clusters[size_t(m_Cluster)];
        // An entry of -1 means the cluster has not been entered yet. An empty cluster fails the
        // range test below at once and the loop goes on to the next.
        m_BlockEntry = m_BlockEntry < 0 ? int64_t(cluster.firstBlock) : m_BlockEntry + 1;
        if (m_BlockEntry >= int64_t(cluster.firstBlock) + int64_t(cluster.blockCount))
        {
            ++m_Cluster;
            m_BlockEntry = -1;
        }
    }
}

bool VP8VideoMedia::DecodeFrame(bool fetch, vpx_image** picture, vpx_image** alpha)
{
    if (vpx_codec_decode(&m_Codecs->video, m_FrameBuffer.data(), unsigned(m_FrameBuffer.size()), nullptr, 0) != VPX_CODEC_OK)
        return false;
    if (m_Codecs->alphaReady &&
        vpx_codec_decode(&m_Codecs->alpha, m_AlphaBuffer.data(), unsigned(m_AlphaBuffer.size()), nullptr, 0) != VPX_CODEC_OK)
        return false;
    // VP8 pictures are predicted from earlier ones, so skipped pictures must be decoded too. Only
    // fetching and checking are left out, which is why picture and alpha may be null in that case.
    if (!fetch)
        return true;
    // The pictures belong to the decoders and last until their next decode call, so callers must
    // copy or convert them before reading on.
    vpx_codec_iter_t iter = nullptr;
    *picture = vpx_codec_get_frame(&m_Codecs->video, &iter);
    // A picture of another size than the track's is refused: the planes are sized by the track.
    if (*picture == nullptr || (*picture)->fmt != VPX_IMG_FMT_I420 || (*picture)->d_w != m_TrackWidth || (*picture)->d_h != m_TrackHeight)
        return false;
    // The flip moves no pixels: it points each plane at its last row and negates the stride, so
    // reading by stride yields the rows in reverse order.
    vpx_img_flip(*picture);
    *alpha = nullptr;
    if (m_Codecs->alphaReady)
    {
        // The iterator holds the progress within one decoder's pictures, so it must start from
        // null again for the other decoder.
        iter = nullptr;
        *alpha = vpx_codec_get_frame(&m_Codecs->alpha, &iter);
        if (*alpha == nullptr || (*alpha)->d_w != m_TrackWidth || (*alpha)->d_h != m_TrackHeight)
            return false;
        vpx_img_flip(*alpha);
    }
    return true;
}

void VP8VideoMedia::Advance(VideoFrameInfo* info)
{
    // The info is filled before the step, so it describes the picture just decoded. At 25 frames
    // per second, frame 3 gets a time of about 0.12.
    if (info)
    {
        info->frameIndex = m_CurrentFrame;
        info->time = m_CurrentTime;
    }
    ++m_CurrentFrame;
    m_CurrentTime += 1.0 / double(m_Attributes.GetFrameRate());
}

int VP8VideoMedia::ReadAndDecodeNext(vpx_image** picture, vpx_image** alpha)
{
    *picture = *alpha = nullptr;
    // The walk's 1 for the end of the clip is passed on with both pictures null, so callers must
    // test for 0 before touching them.
    const int walked = ReadNextFrame();
    if (walked != 0)
        return walked;
    return DecodeFrame(true, picture, alpha) ? 0 : -1;
}

bool VP8VideoMedia::DecodeNextImage(ImageBuffer* image, VideoFrameInfo* info)
{
    if (m_Mode != 'r' || !m_Opened || image == nullptr)
        return false;
    vpx_image* picture = nullptr;
    vpx_image* alpha = nullptr;
    const int decoded = ReadAndDecodeNext(&picture, &alpha);
    if (decoded < 0)
        return false;
    // At the end of the clip the image is left untouched, yet the position advances and the answer
    // is true. The end therefore has to be told from the frame index.
    if (decoded == 0)
    {
        // The image may be larger than the picture, because the conversion gets the image's own
        // row length.
        if (image->GetData() == nullptr || image->GetFormat() != kTexFormatRGBA32 || uint32_t(image->GetWidth()) < m_Width ||
            uint32_t(image->GetHeight()) < m_Height)
            return false;
        YUV420Planes planes;
        planes.y = picture->planes[VPX_PLANE_Y];
        planes.u = picture->planes[VPX_PLANE_U];
        planes.v = picture->planes[VPX_PLANE_V];
        planes.yStride = picture->stride[VPX_PLANE_Y];
        planes.uStride = picture->stride[VPX_PLANE_U];
        planes.vStride = picture->stride[VPX_PLANE_V];
        // Alpha can be on without a separate alpha plane; that is the case where the picture width
        // is half the coded width.
        planes.hasAlpha = VideoPixelFormatHasAlpha(m_Attributes.GetPixelFormat());
        if (alpha != nullptr)
        {
            planes.alpha = alpha->planes[VPX_PLANE_Y];
            planes.alphaStride = alpha->stride[VPX_PLANE_Y];
        }
        ConvertYUV420ToRGBA(planes, int32_t(m_Width), int32_t(m_Height), image->GetRowBytes(), image->GetData());
    }
    Advance(info);
    return true;
}

bool VP8VideoMedia::DecodeNextPlanes(ImageBuffer* y, ImageBuffer* u, ImageBuffer* v, VideoFrameInfo* info)
{
    if (m_Mode != 'r' || !m_Opened)
        return false;
    vpx_image* picture = nullptr;
    vpx_image* alpha = nullptr;
    const int decoded = ReadAndDecodeNext(&picture, &alpha);
    if (decoded < 0)
        return false;
    if (decoded == 0)
    {
        // With a plane missing, the picture is decoded and counted but not copied.
        if (y != nullptr && u != nullptr && v != nullptr)
        {
            CopyPlane(*y, 0, picture->planes[VPX_PLANE_Y], picture->stride[VPX_PLANE_Y], picture->d_w, picture->d_h);
            // Alpha goes to the right of the luma in the same image: for a 640 wide picture it
            // fills columns 640 to 1279. The image must be twice as wide to hold it, as CopyPlane
            // clips the rest.
            if (alpha != nullptr)
                CopyPlane(*y, int32_t(picture->d_w), alpha->planes[VPX_PLANE_Y], alpha->stride[VPX_PLANE_Y], alpha->d_w, alpha->d_h);
            // Adding one rounds odd sizes up: a width of 641 gives (641 + 1) >> 1 = 321 chroma
            // columns.
            const uint32_t cw = picture->x_chroma_shift ? (picture->d_w + 1) >> picture->x_chroma_shift : picture->d_w;
            const uint32_t ch = picture->y_chroma_shift ? (picture->d_h + 1) >> picture->y_chroma_shift : picture->d_h;
            CopyPlane(*u, 0, picture->planes[VPX_PLANE_U], picture->stride[VPX_PLANE_U], cw, ch);
            CopyPlane(*v, 0, picture->planes[VPX_PLANE_V], picture->stride[VPX_PLANE_V], cw, ch);
        }
    }
    Advance(info);
    return true;
}

// ---- Sound ----

void VP8VideoMedia::SetAudioTrackEnabled(uint32_t track, bool enabled)
{
    if (track < m_AudioTracks.size() && m_AudioTracks[track] != nullptr)
        m_AudioTracks[track]->SetEnabled(enabled);
}

bool VP8VideoMedia::TakeAudioSamples(uint32_t track, dynamic_array<float>& samples)
{
    if (!m_Opened || track >= m_AudioTracks.size() || m_AudioTracks[track] == nullptr)
        return false;
    // The storage changes hands; the caller's old storage is lent back, emptied.
    dynamic_array<float>& held = m_AudioTracks[track]->GetSamples();
    dynamic_array<float> lent(std::move(samples));
    samples = std::move(held);
    held = std::move(lent);
    // The caller's old samples came along with the storage; without this they would be handed out
    // again ahead of the new ones.
    held.clear();
    return true;
}

void VP8VideoMedia::SaveAndDisableAudio(dynamic_array<uint8_t>& saved)
{
    // Keeps one entry per track, 0 for a null one, so that positions match in RestoreAudio. Each
    // call needs that counterpart on every way out, or the tracks stay off.
    saved.clear();
    for (VorbisAudioTrack* track : m_AudioTracks)
    {
        saved.push_back(track != nullptr && track->IsEnabled() ? 1 : 0);
        if (track != nullptr)
            track->SetEnabled(false);
    }
}

void VP8VideoMedia::RestoreAudio(const dynamic_array<uint8_t>& saved)
{
    for (size_t i = 0; i < m_AudioTracks.size() && i < saved.size(); ++i)
        if (VorbisAudioTrack* track = m_AudioTracks[i])
        {
            track->SetEnabled(saved[i] != 0);
            // Tracks that were on are restarted, because the walk has moved past blocks they did
            // not decode.
            if (saved[i] != 0)
                track->Restart();
        }
}

// ---- Time and position ----

bool VP8VideoMedia::EstimateFrameRate(double trackRate)
{
    dynamic_array<uint8_t> saved(kMemTempAlloc);
    SaveAndDisableAudio(saved);
    int64_t read = 0, firstIndex = -1, firstTime = 0;
    // Reads about one second of video or at most 50 frames, whichever ends first, with sound off
    // because the same blocks are walked again later.
    while (m_LastFrameTime < 1000000000 && read < 50)
    {
        if (ReadNextFrame() != 0)
            break;
        // Measuring starts at the first frame with a nonzero time, so leading frames stamped 0 do
        // not distort the rate.
        if (firstIndex < 0 && m_LastFrameTime != 0)
        {
            firstIndex = read;
            firstTime = m_LastFrameTime;
        }
        ++read;
    }
    bool ok = false;
    if (firstIndex >= 0 && m_LastFrameTime > firstTime)
    {
        // With frames every 40 ms the first nonzero time is at index 1 and the loop ends after 26
        // reads at 1000 ms: (26 - 1 - 1) × 1e9 / 960000000 = 25.
        const double rate = double(read - firstIndex - 1) * 1e9 / double(m_LastFrameTime - firstTime);
        ok = std::isfinite(rate) && rate > 0.0;
        if (ok)
            trackRate = rate;
    }
    else
        // Frames without a time span: the track's own rate when it is usable.
        ok = trackRate > 0.0 && trackRate <= 120.0;
    // The walk returns to the start whether or not a rate was found, so the first real decode
    // begins with the first frame.
    m_Cluster = 0;
    m_BlockEntry = -1;
    m_FrameInBlock = 0;
    m_LastFrameTime = 0;
    RestoreAudio(saved);
    if (ok)
        m_FrameRate = trackRate;
    return ok;
}

double VP8VideoMedia::GetDuration() const
{
    // Derived from the frame count and not from the container's duration, so it agrees with the
    // frame indices: 250 frames at 25 give 10 s.
    const double rate = m_Attributes.GetFrameRate();
    return rate > 0.0 ? double(m_FrameCount) / rate : 0.0;
}

int64_t VP8VideoMedia::TimeToFrame(double time) const
{
    // Rounds to the nearest frame: at 25 per second, 0.05 s is 1.25 and gives 1, while 0.07 s is
    // 1.75 and gives 2.
    return int64_t(double(m_Attributes.GetFrameRate()) * time + 0.5);
}

double VP8VideoMedia::FrameToTime(int64_t frame) const
{
    const double rate = m_Attributes.GetFrameRate();
    return rate > 0.0 ? double(frame) / rate : 0.0;
}

void VP8VideoMedia::PositionAtFirstVideoBlock(int32_t clusterIndex)
{
    const vp8_types::WebmIndex& index = *m_Index;
    // A negative index searches all clusters from the first; otherwise the search is limited to
    // the given cluster.
    for (size_t c = size_t(std::max(clusterIndex, 0)); c < index.clusters.size(); ++c)
    {
        const vp8_types::WebmCluster& cluster = index.clusters[c];
        for (uint32_t b = cluster.firstBlock; b < cluster.firstBlock + cluster.blockCount; ++b)
            if (int64_t(index.blocks[b].track) == m_VideoTrackNumber)
            {
                m_Cluster = int32_t(c);
                m_BlockEntry = b;
                m_FrameInBlock = 0;
                return;
            }
        if (clusterIndex >= 0)
            break;
    }
    // Nothing found leaves the walk at the end of the clip, where ReadNextFrame answers 1.
    // SeekToFrame recognises this by the entry of -1.
    m_Cluster = int32_t(index.clusters.size());
    m_BlockEntry = -1;
    m_FrameInBlock = 0;
}

bool VP8VideoMedia::SeekToFrame(int64_t frame)
{
    if (m_Mode != 'r' || !m_Opened || frame < 0 || frame >= m_FrameCount)
        return false;
    // Being there already succeeds even for a clip without cues, which any other target needs.
    if (frame == m_CurrentFrame)
        return true;
    const vp8_types::WebmIndex& index = *m_Index;
    if (!index.hasCues)
        return false;
    const int64_t t = int64_t(FrameToTime(frame) * 1000000000.0);
    // The last cue of the video track at or before t (the first when t is before all).
    const vp8_types::WebmCuePoint* cue = nullptr;
    // The first cue of the track is taken in any case, later ones only up to t, which relies on
    // cues in ascending time. With cues at 0, 2 and 4 s and t at 3 s, the one at 2 s wins.
    for (const vp8_types::WebmCuePoint& c : index.cues)
        if (int64_t(c.track) == m_VideoTrackNumber && (cue == nullptr || c.time <= t))
            cue = &c;
    if (cue == nullptr)
        return false;
    const int32_t cluster = index.FindCluster(cue->clusterPosition);
    if (cluster < 0)
        return false;
    PositionAtFirstVideoBlock(cluster);
    if (m_BlockEntry < 0)
        return false;
    const int64_t entryTime = index.blocks[size_t(m_BlockEntry)].time;
    dynamic_array<uint8_t> saved(kMemTempAlloc);
    SaveAndDisableAudio(saved);
    // From an entry at 2 s to a target at 3 s, 25 frames per second make n = 25. Those frames are
    // decoded without being fetched, so the next decode delivers the target. An entry after t
    // gives no turns at all.
    const int64_t n = TimeToFrame(double(t - entryTime) / 1000000000.0);
    for (int64_t i = 0; i < n; ++i)
    {
        const int walked = ReadNextFrame();
        if (walked < 0)
            break;
        if (walked == 0)
            DecodeFrame(false, nullptr, nullptr);
    }
    // Time is set from the index, which also drops the rounding error that repeated additions in
    // Advance build up.
    m_CurrentTime = FrameToTime(frame);
    m_CurrentFrame = frame;
    RestoreAudio(saved);
    return true;
}

bool VP8VideoMedia::SkipFrames(int64_t count)
{
    // A count of zero succeeds even on a closed media.
    if (count == 0)
        return true;
    if (m_Mode != 'r' || !m_Opened)
        return false;
    dynamic_array<uint8_t> saved(kMemTempAlloc);
    SaveAndDisableAudio(saved);
    for (int64_t i = 0; i < count; ++i)
    {
        const int walked = ReadNextFrame();
        if (walked < 0)
        {
            // Needed on this path too, or the tracks would stay disabled. Frames skipped before
            // the failure remain counted in the position.
            RestoreAudio(saved);
            return false;
        }
        if (walked == 0)
            DecodeFrame(false, nullptr, nullptr);
        // Reaching the end of the clip is no failure here: the position goes on counting, as it
        // does in the decode calls.
        ++m_CurrentFrame;
        m_CurrentTime += 1.0 / double(m_Attributes.GetFrameRate());
    }
    RestoreAudio(saved);
    return true;
}

bool VP8VideoMedia::Rewind()
{
    if (m_Mode != 'r' || !m_Opened || m_VideoTrackNumber == 0)
        return false;
    // Unlike SeekToFrame this needs no cues. The video decoder is not reset, since a VP8 stream
    // begins with a key frame that depends on no earlier picture.
    PositionAtFirstVideoBlock(-1);
    m_CurrentFrame = 0;
    m_CurrentTime = 0.0;
    // Restarts disabled tracks as well, whereas RestoreAudio restarts just those that were on.
    for (VorbisAudioTrack* track : m_AudioTracks)
        if (track != nullptr)
            track->Restart();
    return true;
}
