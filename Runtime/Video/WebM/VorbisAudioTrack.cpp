/*
 * Turns the blocks of a WebM audio track into interleaved float samples through libvorbis. Create
 * checks the codec, feeds the three setup headers to the decoder and starts it, giving null if a
 * step fails. DecodeBlock then reads each frame's bytes through the media's reader and appends its
 * sound to m_Samples, where it piles up until the owner takes it or Restart drops it. Blocks must
 * arrive in stream order, because each Vorbis packet overlaps the one before it.
 */
#include "Runtime/Video/WebM/VorbisAudioTrack.h"

#include <cstring>

#include <vorbis/codec.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Video/WebM/VororVP8Reader.h"
#include "Runtime/Video/WebM/WebmIndex.h"

namespace
{
const char kFile[] = "Runtime/Video/WebM/VorbisAudioTrack";
}

// The decoder's records; the synthesis state is cleared before it starts.
struct VorbisAudioTrack::Decoder
{
    // Must outlive synthesis, which keeps a pointer to it, so the two are torn down in the reverse
    // order of their setup.
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state synthesis;
    vorbis_block block;
    // Set only after the matching libvorbis init succeeded, so that the destructor clears just
    // what was started when Create gives up halfway.
    bool synthesisStarted = false;
    bool blockStarted = false;
};

VorbisAudioTrack::VorbisAudioTrack() : m_Packet(kMemVideo), m_Samples(kMemVideo) {}

VorbisAudioTrack::~VorbisAudioTrack()
{
    if (m_Decoder == nullptr)
        return;
    if (m_Decoder->blockStarted)
        vorbis_block_clear(&m_Decoder->block);
    if (m_Decoder->synthesisStarted)
        vorbis_dsp_clear(&m_Decoder->synthesis);
    vorbis_comment_clear(&m_Decoder->comment);
    vorbis_info_clear(&m_Decoder->info);
    m_Decoder->~Decoder();
    FreeMemory(m_Decoder, kMemVideo);
}

void VorbisAudioTrack::Destroy(VorbisAudioTrack* track)
{
    if (track == nullptr)
        return;
    track->~VorbisAudioTrack();
    FreeMemory(track, kMemVideo);
}

VorbisAudioTrack* VorbisAudioTrack::Create(const vp8_types::WebmTrack& track, int32_t index, const char* path)
{
    if (track.codecID.compare(0, 8, "A_VORBIS") != 0 || track.codecID.size() < 8)
    {
        const char* name = track.codecID.c_str();
        if (std::strncmp(name, "A_", 2) == 0 && name[2] != 0)
            name += 2;
        DebugLogMessage(FormatString("Error: Unsupported codec '%s' found in audio track %i of %s", name, index, path).c_str(), 0, kFile, __LINE__,
            kLogModeError);
        return nullptr;
    }
    VorbisAudioTrack* t = new (kMemVideo, 16, kFile, __LINE__) VorbisAudioTrack();
    t->m_TrackNumber = track.number;
    t->m_Language = track.language.c_str();
    t->m_Decoder = new (kMemVideo, 16, kFile, __LINE__) Decoder();
    Decoder& d = *t->m_Decoder;
    vorbis_info_init(&d.info);
    vorbis_comment_init(&d.comment);
    std::memset(&d.synthesis, 0, sizeof(d.synthesis));

    // Three headers in Xiph lacing, each of the first two sized by one byte.
    const std::vector<uint8_t>& p = track.codecPrivate;
    // The first byte is the packet count less one, so 2 means three headers. A length byte of 255
    // would continue into the next byte, and that form is refused. The size test comes first so
    // that p[0] to p[2] exist.
    bool ok = p.size() >= 3 && p[0] == 2 && p[1] != 255 && p[2] != 255 && size_t(3) + p[1] + p[2] <= p.size();
    if (ok)
    {
        const size_t a = p[1], b = p[2];
        // With p[1] = 30 and p[2] = 60 the headers start at 3, 33 and 93, and the third takes
        // whatever is left.
        const uint8_t* headers[3] = { p.data() + 3, p.data() + 3 + a, p.data() + 3 + a + b };
        const size_t sizes[3] = { a, b, p.size() - 3 - a - b };
        for (int i = 0; i < 3 && ok; ++i)
        {
            ogg_packet packet{};
            packet.packet = const_cast<unsigned char*>(headers[i]);
            packet.bytes = long(sizes[i]);
            packet.b_o_s = i == 0 ? 1 : 0;
            packet.packetno = i;
            // The cheap identification test runs on the first packet only; headerin must then see
            // all three in this order.
            if (i == 0 && vorbis_synthesis_idheader(&packet) != 1)
                ok = false;
            else if (vorbis_synthesis_headerin(&d.info, &d.comment, &packet) != 0)
                ok = false;
        }
        t->m_PacketNumber = 3;
    }
    if (ok)
    {
        ok = vorbis_synthesis_init(&d.synthesis, &d.info) == 0;
        d.synthesisStarted = ok;
    }
    if (ok)
    {
        ok = vorbis_block_init(&d.synthesis, &d.block) == 0;
        d.blockStarted = ok;
    }
    t->m_Valid = ok;
    if (!ok)
    {
        // Destroy copes with a half-built decoder because of the two started flags.
        Destroy(t);
        return nullptr;
    }
    return t;
}

int32_t VorbisAudioTrack::GetChannelCount() const
{
    return m_Decoder ? m_Decoder->info.channels : 0;
}

uint32_t VorbisAudioTrack::GetSampleRate() const
{
    return m_Decoder ? uint32_t(m_Decoder->info.rate) : 0;
}

bool VorbisAudioTrack::DecodeBlock(const vp8_types::WebmBlock& block, const vp8_types::WebmFrame* frames, vp8_types::VororVP8Reader& reader)
{
    if (!m_Valid)
        return false;
    Decoder& d = *m_Decoder;
    const int channels = d.info.channels;
    for (uint32_t i = 0; i < block.frameCount; ++i)
    {
        const vp8_types::WebmFrame& frame = frames[block.firstFrame + i];
        m_Packet.resize_uninitialized(frame.size);
        // A frame that cannot be read leaves a packet the decoder refuses.
        if (reader.Read(int64_t(frame.position), int32_t(frame.size), m_Packet.data()) != 0)
            std::memset(m_Packet.data(), 0, m_Packet.size());
        ogg_packet packet{};
        packet.packet = m_Packet.data();
        packet.bytes = long(m_Packet.size());
        // The count runs on across blocks, since libvorbis takes a gap in packet numbers as lost
        // data.
        packet.packetno = ++m_PacketNumber;
        if (vorbis_synthesis(&d.block, &packet) != 0 || vorbis_synthesis_blockin(&d.synthesis, &d.block) != 0)
            return false;
        float** pcm = nullptr;
        // The first packet after a start or restart yields no samples, as it only primes the
        // overlap with the next one.
        const int n = vorbis_synthesis_pcmout(&d.synthesis, &pcm);
        if (n > 0)
        {
            const size_t start = m_Samples.size();
            m_Samples.resize_uninitialized(start + size_t(n) * size_t(channels));
            float* out = m_Samples.data() + start;
            // libvorbis gives one array per channel. In stereo, sample k = 2 of channel c = 1 goes
            // to out[5].
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < channels; ++c)
                    out[size_t(k) * channels + c] = pcm[c][k];
        }
        // Tells the decoder that the n samples are consumed. It has to follow the copy, because
        // pcm points into the decoder's own buffers.
        if (vorbis_synthesis_read(&d.synthesis, n) != 0)
            return false;
    }
    return true;
}

void VorbisAudioTrack::Restart()
{
    // Forgets the overlap with the last packet but keeps the parsed headers, so decoding can go on
    // from another position.
    if (m_Decoder != nullptr && m_Decoder->synthesisStarted)
        vorbis_synthesis_restart(&m_Decoder->synthesis);
    m_Samples.clear();
}
