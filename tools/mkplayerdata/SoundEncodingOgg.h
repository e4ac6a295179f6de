/*
 * Runs libvorbisenc's whole chain in memory: settings, analysis state, block, packet, Ogg page,
 * bytes in out. The three header packets go to pages first; then the frames are fed in pieces, and
 * the blocks that are ready are drained after each piece. An empty piece marks the end of the
 * input, and the loop runs until a page with the end-of-stream flag has been appended.
 */
#pragma once

// Ogg Vorbis files made in memory with libvorbisenc (link vorbisenc, vorbis
// and ogg). Header-only for the same reason as SoundEncoding.h.

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace SoundEncoding
{
// Encodes interleaved float frames at a quality of 0 … 1; false when the
// encoder takes no such channel count and rate.
inline bool EncodeOggVorbis(const std::vector<float>& samples, int channels, int rate, float quality, std::vector<uint8_t>& out)
{
    out.clear();
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);
    ogg_packet header, commentPacket, codebook;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebook);
    ogg_page page;
    auto append = [&out](const ogg_page& p) {
        const size_t at = out.size();
        out.resize(at + size_t(p.header_len) + size_t(p.body_len));
        std::memcpy(out.data() + at, p.header, size_t(p.header_len));
        std::memcpy(out.data() + at + size_t(p.header_len), p.body, size_t(p.body_len));
    };
    // Flush gives out a page even when it is not full, so the sound starts on a fresh page, as
    // Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);
    const size_t frames = samples.size() / size_t(channels);
    size_t at = 0;
    bool ended = false;
    while (!ended)
    {
        // 2500 frames go in as 1024, 1024 and 452; the 0 that follows tells the encoder that the
        // input is over.
        const size_t count = std::min<size_t>(1024, frames - at);
        if (count == 0)
            vorbis_analysis_wrote(&dsp, 0);
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (size_t k = 0; k < count; ++k)
                for (int c = 0; c < channels; ++c)
                    buffer[c][k] = samples[(at + k) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&dsp, int(count));
            at += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    append(page);
                    // Pageout waits for a full page but lets the rest go once the last packet is
                    // in, so no flush is needed here.
                    ended = ended || ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    // The block and the analysis state refer to info, so it is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}
} // namespace SoundEncoding
