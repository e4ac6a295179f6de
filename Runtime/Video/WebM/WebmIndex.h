#pragma once

// What the WebM media walks: the container read once at open into a table of
// its tracks, clusters, blocks (with the file positions of their frames) and
// cue points. Frame bytes stay in the file and are read while walking; the
// alpha pictures of block additions are kept here as the parser hands them.

#include <cstdint>
#include <string>
#include <vector>

namespace vp8_types
{
class VororVP8Reader;

enum WebmTrackType : int32_t
{
    kWebmTrackVideo = 1,
    kWebmTrackAudio = 2
};

struct WebmTrack
{
    uint64_t number = 0;
    int32_t type = 0;
    std::string codecID;
    std::string language; // empty when the file names none
    std::vector<uint8_t> codecPrivate;
    uint64_t defaultDuration = 0; // ns, 0 when absent
    double frameRate = 0.0;
    uint64_t width = 0, height = 0, displayWidth = 0, displayHeight = 0;
    uint64_t alphaMode = 0;
    uint64_t channels = 0;
    double samplingFrequency = 0.0;
};

struct WebmFrame
{
    uint64_t position = 0; // in the reader's window
    uint32_t size = 0;
};

struct WebmBlock
{
    uint64_t track = 0;
    int64_t time = 0; // ns
    uint32_t firstFrame = 0;
    uint32_t frameCount = 0;
    int32_t alpha = -1; // index of its alpha picture, -1 for none
};

struct WebmCluster
{
    uint64_t position = 0; // from the segment's data start
    uint32_t firstBlock = 0;
    uint32_t blockCount = 0;
};

struct WebmCuePoint
{
    int64_t time = 0; // ns
    uint64_t track = 0;
    uint64_t clusterPosition = 0;
};

enum WebmIndexResult : int32_t
{
    kWebmIndexOk = 0,
    kWebmIndexBadHeader = 1,  // no valid EBML header
    kWebmIndexNoSegment = 2,  // no segment after it
    kWebmIndexBadSegment = 3  // damaged or truncated segment contents
};

struct WebmIndex
{
    std::vector<WebmTrack> tracks;
    std::vector<WebmCluster> clusters;
    std::vector<WebmBlock> blocks;
    std::vector<WebmFrame> frames;
    std::vector<std::vector<uint8_t>> alphas;
    std::vector<WebmCuePoint> cues;
    bool hasCues = false;
    int64_t durationNs = -1; // -1 when absent

    // Reads the whole container through the reader.
    WebmIndexResult Build(VororVP8Reader& reader);
    // The cluster that starts at a segment position, or -1.
    int32_t FindCluster(uint64_t position) const;
    void Clear();
};
} // namespace vp8_types
