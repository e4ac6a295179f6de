// The video extras of player data descriptions: a video clip's "webm" line
//
//   webm FILE
//
// appends the WebM file to the data file's resource file ("<file>.resource"
// next to it) and points the clip's resource at it, with the facts the clip
// keeps (size, frame rate and count, audio tracks) read from the movie.
// Linking this library also links the video classes.
#include "tools/mkplayerdata/VideoExtras.h"

#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Video/Playback/VideoClip.h"
#include "Runtime/Video/Playback/VideoManager.h"
#include "Runtime/Video/VideoPlayback.h"
#include "Runtime/Video/WebM/VP8VideoMedia.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
// Enough for any movie a test or an example ships.
constexpr long kMaxMovieBytes = 256L * 1024 * 1024;

bool AddWebM(Object& object, const std::string& value, std::string& error)
{
    std::string bytes;
    if (!ReadPlayerDataFileBytes(value, kMaxMovieBytes, "256 MiB", bytes, error))
        return false;
    VP8VideoMedia media;
    if (!media.Open(ResolvePlayerDataPath(value).c_str()))
    {
        error = "'" + value + "' is no WebM movie this engine plays";
        return false;
    }
    std::string resourceName;
    uint64_t offset = 0;
    if (!AppendToPlayerDataResource(std::vector<uint8_t>(bytes.begin(), bytes.end()), resourceName, offset, error))
        return false;
    VideoClip& clip = static_cast<VideoClip&>(object);
    const MediaAttributes& attributes = media.GetAttributes();
    int32_t w = 0, h = 0;
    attributes.GetSize(w, h);
    clip.m_Format = kVideoMediaWebM;
    clip.m_OriginalPath = value.c_str();
    clip.Width = uint32_t(w);
    clip.Height = uint32_t(h);
    clip.m_FrameRate = attributes.GetFrameRate();
    clip.m_FrameCount = uint64_t(media.GetFrameCount());
    clip.m_AudioChannelCount.clear();
    clip.m_AudioSampleRate.clear();
    clip.m_AudioLanguage.clear();
    for (uint16_t track = 0; track < attributes.GetAudioTrackCount(); ++track)
    {
        clip.m_AudioChannelCount.push_back(uint16_t(attributes.GetAudioChannelCount(track)));
        clip.m_AudioSampleRate.push_back(attributes.GetAudioSampleRate(track));
        clip.m_AudioLanguage.push_back(attributes.GetAudioLanguage(track));
    }
    clip.m_ExternalResources.m_Source = resourceName.c_str();
    clip.m_ExternalResources.m_Offset = offset;
    clip.m_ExternalResources.m_Size = bytes.size();
    return true;
}
} // namespace

// Naming the video registrar links the video classes wherever the extras are.
[[gnu::used]] static ModuleClassRegistrar* const kVideoRegistrars[] = { &gVideoClasses };

ModuleClassRegistrar gPlayerDataVideoExtras([] { RegisterPlayerDataExtra("VideoClip", "webm", &AddWebM); });
