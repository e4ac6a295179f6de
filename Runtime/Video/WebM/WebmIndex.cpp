// The container walk at open, over libwebm's callback parser: every element
// is checked by the parser; what it hands over is kept in plain tables.
#include "Runtime/Video/WebM/WebmIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include "Runtime/Video/WebM/VororVP8Reader.h"

namespace vp8_types
{
namespace
{
// The parser's byte source: a position over the media's reader.
class ParserReader : public webm::Reader
{
public:
    // If Length fails, m_Length stays 0 and the parser sees an empty source.
    explicit ParserReader(VororVP8Reader& reader) : m_Reader(reader) { reader.Length(&m_Length, nullptr); }

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* done) override
    {
        *done = 0;
        const uint64_t left = m_Position >= uint64_t(m_Length) ? 0 : uint64_t(m_Length) - m_Position;
        if (count == 0)
            return webm::Status(webm::Status::kOkCompleted);
        if (left == 0)
            return webm::Status(webm::Status::kEndOfFile);
        // Capped at 1 GiB because the media's reader takes a 32-bit signed length. A request for
        // 4096 bytes with 100 left reads 100 and returns kOkPartial, and the parser asks again for
        // the rest.
        const uint64_t n = std::min<uint64_t>({ count, left, uint64_t(1) << 30 });
        // A failed read looks like the end of the file to the parser. The position has not moved
        // and the done count is still 0.
        if (m_Reader.Read(int64_t(m_Position), int32_t(n), buffer) != 0)
            return webm::Status(webm::Status::kEndOfFile);
        m_Position += n;
        *done = n;
        return webm::Status(n == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    // Only moves the position and never touches the media's reader, which lets the index pass over
    // frame data without fetching it.
    webm::Status Skip(std::uint64_t count, std::uint64_t* done) override
    {
        const uint64_t left = m_Position >= uint64_t(m_Length) ? 0 : uint64_t(m_Length) - m_Position;
        *done = std::min(count, left);
        m_Position += *done;
        if (count == 0 || *done == count)
            return webm::Status(webm::Status::kOkCompleted);
        return webm::Status(*done == 0 ? webm::Status::kEndOfFile : webm::Status::kOkPartial);
    }

    std::uint64_t Position() const override { return m_Position; }

private:
    VororVP8Reader& m_Reader;
    int64_t m_Length = 0;
    uint64_t m_Position = 0;
};

// Receives the parser's callbacks in file order and appends to flat tables. A cluster's blocks,
// and a block's frames, therefore lie next to each other and are addressed by a first index and a
// count. The back() entry of clusters and blocks is the one being filled.
class IndexBuilder : public webm::Callback
{
public:
    explicit IndexBuilder(WebmIndex& index) : m_Index(index) {}

    webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        // The file must begin with its EBML header.
        if (!m_SeenAnything && metadata.id != webm::Id::kEbml)
            m_HeaderBad = true;
        m_SeenAnything = true;
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnEbml(const webm::ElementMetadata&, const webm::Ebml& ebml) override
    {
        const std::string& type = ebml.doc_type.value();
        const bool supported = (type == "webm" || type == "matroska") && ebml.doc_type_read_version.value() >= 1 &&
                               ebml.doc_type_read_version.value() <= 2 && ebml.ebml_max_id_length.value() >= 1 &&
                               ebml.ebml_max_id_length.value() <= 4 && ebml.ebml_max_size_length.value() >= 1 &&
                               ebml.ebml_max_size_length.value() <= 8;
        if (!supported)
            m_HeaderBad = true;
        // m_HeaderBad is never reset, so a valid EBML header that follows some other leading
        // element is still refused.
        m_HeaderOk = supported && !m_HeaderBad;
        return webm::Status(supported ? webm::Status::kOkCompleted : webm::Status::kInvalidElementValue);
    }

    webm::Status OnSegmentBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        if (!m_HeaderOk || m_InSegment)
        {
            // Only the first segment is played.
            *action = webm::Action::kSkip;
            return webm::Status(webm::Status::kOkCompleted);
        }
        m_InSegment = true;
        // The first byte of the segment's content, the base Matroska uses for cluster positions. A
        // segment at 40 with a 12-byte header gives 52, and a cluster at file offset 552 is then
        // stored as 500.
        m_SegmentStart = metadata.position + metadata.header_size;
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override
    {
        // Nanoseconds per tick, used for the duration here and for the blocks and cue points that
        // follow.
        m_TimecodeScale = info.timecode_scale.value();
        if (m_TimecodeScale == 0)
            return webm::Status(webm::Status::kInvalidElementValue);
        if (info.duration.is_present())
        {
            const double ns = info.duration.value() * double(m_TimecodeScale);
            // The limit lies below the largest int64_t (about 9.22e18), so the cast below is
            // defined; NaN and infinity are caught by isfinite. A duration of 5000 at a scale of
            // 1000000 gives 5e9 ns, or five seconds.
            if (!std::isfinite(ns) || ns < 0.0 || ns > 9.0e18)
                return webm::Status(webm::Status::kInvalidElementValue);
            m_Index.durationNs = int64_t(ns);
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override
    {
        WebmTrack t;
        t.number = entry.track_number.value();
        t.type = int32_t(entry.track_type.value());
        t.codecID = entry.codec_id.value();
        if (entry.language.is_present())
            t.language = entry.language.value();
        t.codecPrivate = entry.codec_private.value();
        t.defaultDuration = entry.default_duration.value();
        if (entry.video.is_present())
        {
            const webm::Video& v = entry.video.value();
            t.frameRate = v.frame_rate.value();
            t.width = v.pixel_width.value();
            t.height = v.pixel_height.value();
            // Zero stands for a display size the file does not give.
            t.displayWidth = v.display_width.is_present() ? v.display_width.value() : 0;
            t.displayHeight = v.display_height.is_present() ? v.display_height.value() : 0;
            t.alphaMode = v.alpha_mode.value();
        }
        if (entry.audio.is_present())
        {
            t.channels = entry.audio.value().channels.value();
            t.samplingFrequency = entry.audio.value().sampling_frequency.value();
        }
        m_Index.tracks.push_back(std::move(t));
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnClusterBegin(const webm::ElementMetadata& metadata, const webm::Cluster& cluster, webm::Action* action) override
    {
        WebmCluster c;
        c.position = metadata.position - m_SegmentStart;
        // The cluster's blocks start at the current end of the table; BeginBlock raises blockCount
        // as they come in.
        c.firstBlock = uint32_t(m_Index.blocks.size());
        m_Index.clusters.push_back(c);
        m_ClusterTimecode = cluster.timecode.value();
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block, webm::Action* action) override
    {
        return BeginBlock(block, action);
    }

    webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override
    {
        return BeginBlock(block, action);
    }

    webm::Status OnBlockGroupEnd(const webm::ElementMetadata&, const webm::BlockGroup& group) override
    {
        // The group's block was already added by OnBlockBegin, so blocks.back() is the one its
        // additions belong to.
        if (m_Index.blocks.empty() || !group.additions.is_present())
            return webm::Status(webm::Status::kOkCompleted);
        // Keeps the first non-empty addition with id 1 as the block's alpha data. Its bytes are
        // copied into the index, unlike those of ordinary frames, for which only position and size
        // are kept.
        for (const auto& more : group.additions.value().block_mores)
            if (more.value().id.value() == 1 && !more.value().data.value().empty())
            {
                m_Index.blocks.back().alpha = int32_t(m_Index.alphas.size());
                m_Index.alphas.push_back(more.value().data.value());
                break;
            }
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader, std::uint64_t* bytesRemaining) override
    {
        // WebmFrame holds the size in 32 bits, so a larger frame is refused rather than cut. The
        // empty test protects blocks.back().
        if (m_Index.blocks.empty() || metadata.size > UINT32_MAX)
            return webm::Status(webm::Status::kInvalidElementSize);
        WebmFrame f;
        // An offset in the whole source, not relative to the segment as cluster positions are, so
        // it can be passed straight to VororVP8Reader::Read.
        f.position = metadata.position;
        f.size = uint32_t(metadata.size);
        m_Index.frames.push_back(f);
        ++m_Index.blocks.back().frameCount;
        // The bytes are read while walking, not now.
        while (*bytesRemaining > 0)
        {
            std::uint64_t skipped = 0;
            const webm::Status status = reader->Skip(*bytesRemaining, &skipped);
            *bytesRemaining -= skipped;
            // A skip that succeeds without moving would loop forever, so it is turned into an end
            // of file.
            if (!status.ok() || (skipped == 0 && *bytesRemaining > 0))
                return status.ok() ? webm::Status(webm::Status::kEndOfFile) : status;
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnCuePoint(const webm::ElementMetadata&, const webm::CuePoint& point) override
    {
        m_Index.hasCues = true;
        // One cue point may name several tracks; each becomes its own row with the same time.
        for (const auto& positions : point.cue_track_positions)
        {
            WebmCuePoint c;
            uint64_t ns = 0;
            // The product is formed unsigned, so it must also be checked against the signed range
            // it is stored in.
            if (__builtin_mul_overflow(point.time.value(), m_TimecodeScale, &ns) || ns > uint64_t(INT64_MAX))
                return webm::Status(webm::Status::kInvalidElementValue);
            c.time = int64_t(ns);
            c.track = positions.value().track.value();
            // Relative to the segment's content like WebmCluster::position, so FindCluster can
            // compare the two directly.
            c.clusterPosition = positions.value().cluster_position.value();
            m_Index.cues.push_back(c);
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    // Tests m_HeaderBad again because a later EBML header can set it.
    bool HeaderOk() const { return m_HeaderOk && !m_HeaderBad; }
    bool InSegment() const { return m_InSegment; }

private:
    // Shared by simple blocks and grouped ones, which carry the same track number, timecode and
    // frame count fields.
    template<class B>
    webm::Status BeginBlock(const B& block, webm::Action* action)
    {
        if (m_Index.clusters.empty() || block.num_frames <= 0)
            return webm::Status(webm::Status::kInvalidElementValue);
        WebmBlock b;
        b.track = block.track_number;
        // A time past what nanoseconds in 64 bits hold is a damaged file, not a wrapped time.
        int64_t ticks = 0;
        // A block's timecode is a signed offset from its cluster's. Cluster 12000, block -40 and
        // scale 1000000 give 11960 ticks, or 11960000000 ns. Both unsigned values are
        // range-checked before they are cast to signed.
        if (m_ClusterTimecode > uint64_t(INT64_MAX) || m_TimecodeScale > uint64_t(INT64_MAX) ||
            __builtin_add_overflow(int64_t(m_ClusterTimecode), int64_t(block.timecode), &ticks) ||
            __builtin_mul_overflow(ticks, int64_t(m_TimecodeScale), &b.time))
            return webm::Status(webm::Status::kInvalidElementValue);
        // Taken before the block's frames arrive; OnFrame then appends them from this index on and
        // counts them.
        b.firstFrame = uint32_t(m_Index.frames.size());
        m_Index.blocks.push_back(b);
        ++m_Index.clusters.back().blockCount;
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }

    WebmIndex& m_Index;
    bool m_SeenAnything = false;
    bool m_HeaderOk = false;
    bool m_HeaderBad = false;
    bool m_InSegment = false;
    uint64_t m_SegmentStart = 0;
    uint64_t m_TimecodeScale = 1000000;
    uint64_t m_ClusterTimecode = 0;
};
} // namespace

void WebmIndex::Clear()
{
    *this = WebmIndex();
}

WebmIndexResult WebmIndex::Build(VororVP8Reader& reader)
{
    // Drops the result of an earlier build. After a failure the tables may hold whatever was
    // gathered up to that point.
    Clear();
    ParserReader source(reader);
    IndexBuilder builder(*this);
    webm::WebmParser parser;
    const webm::Status status = parser.Feed(&builder, &source);
    // The order picks the most specific result: a refused header also makes the parse fail, and
    // would otherwise be reported as a bad segment.
    if (!builder.HeaderOk())
        return kWebmIndexBadHeader;
    if (!builder.InSegment())
        return kWebmIndexNoSegment;
    if (!status.completed_ok())
        return kWebmIndexBadSegment;
    return kWebmIndexOk;
}

// Needs the exact start of a cluster, relative to the segment's content; an offset inside one
// gives -1. The search is linear and returns the first match.
int32_t WebmIndex::FindCluster(uint64_t position) const
{
    for (size_t i = 0; i < clusters.size(); ++i)
        if (clusters[i].position == position)
            return int32_t(i);
    return -1;
}
} // namespace vp8_types
