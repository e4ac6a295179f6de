/*
 * Keeps a media description in plain fields plus one record per audio track. Copies read the
 * source through its virtual getters, so the source may be another implementation of the
 * interface. Track setters drop writes to a track outside the list, and track getters answer 0 or
 * an empty string for one.
 */
#include "Runtime/Video/MediaAttributes.h"

#include "Runtime/Allocator/MemoryManager.h"

void SimpleMediaAttributes::CopyFrom(const MediaAttributes& other)
{
    if (&other == this)
        return;
    m_Tag = other.GetTag();
    other.GetSize(m_Width, m_Height);
    // Read straight into the fields, so a crop of -1 in the source is carried over as it is.
    other.GetCropRect(m_CropX, m_CropY, m_CropWidth, m_CropHeight);
    other.GetPixelAspect(m_PixelAspectX, m_PixelAspectY);
    m_FrameRate = other.GetFrameRate();
    m_AuxInt = other.GetAuxInt();
    m_FrameCount = other.GetFrameCount();
    m_PixelFormat = other.GetPixelFormat();
    m_AuxModeA = other.GetAuxModeA();
    m_AuxModeB = other.GetAuxModeB();
    const uint16_t count = other.GetAudioTrackCount();
    // Must come before the loop: with the list still short, the three setters would ignore the new
    // tracks.
    SetAudioTrackCount(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        SetAudioChannelCount(i, other.GetAudioChannelCount(i));
        SetAudioSampleRate(i, other.GetAudioSampleRate(i));
        SetAudioLanguage(i, other.GetAudioLanguage(i));
    }
}

// The label covers the object itself; its track list stays under kMemVideo, as the constructor
// chooses. The caller owns the result.
MediaAttributes* SimpleMediaAttributes::Clone(MemLabel label) const
{
    SimpleMediaAttributes* copy = new (label, 8, "Runtime/Video/MediaAttributes", __LINE__) SimpleMediaAttributes();
    copy->CopyFrom(*this);
    return copy;
}

void SimpleMediaAttributes::GetSize(int32_t& width, int32_t& height) const
{
    width = m_Width;
    height = m_Height;
}

void SimpleMediaAttributes::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    // Replaces any earlier crop, so a caller that wants its own sets it after the size. A size of
    // 1920 by 1080 gives the crop 0, 0, 1920, 1080.
    SetCropRect(0, 0, width, height);
}

void SimpleMediaAttributes::GetCropRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    x = m_CropX;
    y = m_CropY;
    width = m_CropWidth;
    height = m_CropHeight;
}

void SimpleMediaAttributes::SetCropRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_CropX = x;
    m_CropY = y;
    m_CropWidth = width;
    m_CropHeight = height;
}

void SimpleMediaAttributes::GetPixelAspect(float& x, float& y) const
{
    x = m_PixelAspectX;
    y = m_PixelAspectY;
}

void SimpleMediaAttributes::SetPixelAspect(float x, float y)
{
    m_PixelAspectX = x;
    m_PixelAspectY = y;
}

void SimpleMediaAttributes::SetAudioTrackCount(uint32_t count)
{
    // Tracks added by growth start from a default record: 0 channels, rate 0 and no language.
    m_AudioTracks.resize_initialized(count, MediaAudioTrackInfo());
}

void SimpleMediaAttributes::SetAudioChannelCount(uint32_t track, int32_t count)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].channelCount = count;
}

int32_t SimpleMediaAttributes::GetAudioChannelCount(uint32_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].channelCount : 0;
}

void SimpleMediaAttributes::SetAudioSampleRate(uint32_t track, uint32_t rate)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].sampleRate = rate;
}

uint32_t SimpleMediaAttributes::GetAudioSampleRate(uint32_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].sampleRate : 0;
}

void SimpleMediaAttributes::SetAudioLanguage(uint32_t track, const core::string& language)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].language = language;
}

// Returns the text by value, so the result does not depend on the track list staying as it is.
core::string SimpleMediaAttributes::GetAudioLanguage(uint32_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].language : core::string();
}
