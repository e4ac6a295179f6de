/*
 * Defines an abstract set of media properties and a plain implementation that stores them. Copying
 * reads the source through the interface alone, so the two sides may be of different classes.
 * Track details live in a list addressed by track number, which must be sized before it is filled.
 */
#pragma once

// The description of one opened media: picture size and crop, pixel aspect,
// frame rate and count, pixel format and the audio tracks. A playback passes
// one holding its requests when it opens a media; the media fills its own.

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

// Pixel formats, as requested and as reported.
enum VideoPixelFormat : int32_t
{
    kVideoPixelColour = 0,     // as a request: no preference
    kVideoPixelAlphaPlane = 1, // colour plus a separate alpha plane
    kVideoPixelColourOnly = 2, // the engine back end's default request
    kVideoPixelSplitAlpha = 3  // colour in one half of the coded picture, alpha in the other
};

// 1 | 2 and 3 | 2 both give 3, while 0 | 2 and 2 | 2 give 2, so just the alpha plane and split
// alpha formats pass.
inline bool VideoPixelFormatHasAlpha(int32_t format)
{
    return (format | 2) == 3;
}

class MediaAttributes
{
public:
    // Virtual because Clone hands out copies as base pointers, and their owner destroys them
    // through this type.
    virtual ~MediaAttributes() = default;
    // Replaces the whole description, the track list included, rather than merging into it.
    virtual void CopyFrom(const MediaAttributes& other) = 0;
    virtual MediaAttributes* Clone(MemLabel label) const = 0;
    virtual int32_t GetTag() const = 0;
    virtual void SetTag(int32_t tag) = 0;
    virtual void GetSize(int32_t& width, int32_t& height) const = 0;
    virtual void SetSize(int32_t width, int32_t height) = 0;
    virtual void GetCropRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const = 0;
    // Belongs after SetSize, because the implementation below resets the crop whenever the size is
    // set.
    virtual void SetCropRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void GetPixelAspect(float& x, float& y) const = 0;
    virtual void SetPixelAspect(float x, float y) = 0;
    virtual float GetFrameRate() const = 0;
    virtual void SetFrameRate(float rate) = 0;
    // Has no setter: the kind is fixed by the implementing class and does not travel with a copy.
    virtual int32_t GetMediaKind() const = 0;
    virtual int32_t GetAuxInt() const = 0;
    virtual void SetAuxInt(int32_t value) = 0;
    virtual uint64_t GetFrameCount() const = 0;
    virtual void SetFrameCount(uint64_t count) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    // Takes a plain integer, so nothing here holds the value to the VideoPixelFormat range.
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetAuxModeA() const = 0;
    virtual void SetAuxModeA(int32_t mode) = 0;
    virtual int32_t GetAuxModeB() const = 0;
    virtual void SetAuxModeB(int32_t mode) = 0;
    virtual void SetAudioTrackCount(uint32_t count) = 0;
    virtual uint16_t GetAudioTrackCount() const = 0;
    virtual void SetAudioChannelCount(uint32_t track, int32_t count) = 0;
    virtual int32_t GetAudioChannelCount(uint32_t track) const = 0;
    virtual void SetAudioSampleRate(uint32_t track, uint32_t rate) = 0;
    virtual uint32_t GetAudioSampleRate(uint32_t track) const = 0;
    virtual void SetAudioLanguage(uint32_t track, const core::string& language) = 0;
    virtual core::string GetAudioLanguage(uint32_t track) const = 0;
};

// One audio track. The defaults equal what the getters report for a track that does not exist, so
// a caller cannot tell an unfilled track from a missing one by these values.
struct MediaAudioTrackInfo
{
    int32_t channelCount = 0;
    uint32_t sampleRate = 0;
    core::string language;
};

// Stores the properties as given, without range checks; apart from the size, which also moves the
// crop, setting one leaves the others alone.
class SimpleMediaAttributes : public MediaAttributes
{
public:
    SimpleMediaAttributes() : m_AudioTracks(kMemVideo) {}
    // The members start from their defaults and CopyFrom then fills them. Inside a constructor the
    // call resolves to this class's version, even when a derived object is being built.
    SimpleMediaAttributes(const SimpleMediaAttributes& other) : MediaAttributes(), m_AudioTracks(kMemVideo) { CopyFrom(other); }
    SimpleMediaAttributes& operator=(const SimpleMediaAttributes& other)
    {
        // CopyFrom returns at once when the source is this object, so self-assignment needs no
        // check here.
        CopyFrom(other);
        return *this;
    }

    void CopyFrom(const MediaAttributes& other) override;
    MediaAttributes* Clone(MemLabel label) const override;
    int32_t GetTag() const override { return m_Tag; }
    void SetTag(int32_t tag) override { m_Tag = tag; }
    void GetSize(int32_t& width, int32_t& height) const override;
    // Also sets the crop rectangle to the whole picture.
    void SetSize(int32_t width, int32_t height) override;
    void GetCropRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override;
    void SetCropRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void GetPixelAspect(float& x, float& y) const override;
    void SetPixelAspect(float x, float y) override;
    float GetFrameRate() const override { return float(m_FrameRate); }
    // Widened to double for storage and narrowed again on reading, which gives back the same
    // float.
    void SetFrameRate(float rate) override { m_FrameRate = rate; }
    int32_t GetMediaKind() const override { return 6; }
    int32_t GetAuxInt() const override { return m_AuxInt; }
    void SetAuxInt(int32_t value) override { m_AuxInt = value; }
    uint64_t GetFrameCount() const override { return m_FrameCount; }
    void SetFrameCount(uint64_t count) override { m_FrameCount = count; }
    int32_t GetPixelFormat() const override { return m_PixelFormat; }
    void SetPixelFormat(int32_t format) override { m_PixelFormat = format; }
    int32_t GetAuxModeA() const override { return m_AuxModeA; }
    void SetAuxModeA(int32_t mode) override { m_AuxModeA = mode; }
    int32_t GetAuxModeB() const override { return m_AuxModeB; }
    void SetAuxModeB(int32_t mode) override { m_AuxModeB = mode; }
    void SetAudioTrackCount(uint32_t count) override;
    // Narrowed to 16 bits, so the list is expected to hold at most 65535 tracks.
    uint16_t GetAudioTrackCount() const override { return uint16_t(m_AudioTracks.size()); }
    void SetAudioChannelCount(uint32_t track, int32_t count) override;
    int32_t GetAudioChannelCount(uint32_t track) const override;
    void SetAudioSampleRate(uint32_t track, uint32_t rate) override;
    uint32_t GetAudioSampleRate(uint32_t track) const override;
    void SetAudioLanguage(uint32_t track, const core::string& language) override;
    core::string GetAudioLanguage(uint32_t track) const override;

private:
    int32_t m_Tag = 0;
    int32_t m_Width = 0, m_Height = 0;
    // Stays at -1 until SetSize, SetCropRect or a copy writes it, which keeps an unset crop apart
    // from one at the origin.
    int32_t m_CropX = -1, m_CropY = -1, m_CropWidth = -1, m_CropHeight = -1;
    // Equal values describe square pixels.
    float m_PixelAspectX = 1.0f, m_PixelAspectY = 1.0f;
    double m_FrameRate = 0.0;
    int32_t m_AuxInt = 0;
    uint64_t m_FrameCount = 0;
    int32_t m_PixelFormat = 0;
    int32_t m_AuxModeA = 1, m_AuxModeB = 2;
    // Indexed by track number, and allocated under kMemVideo whatever label the object itself was
    // given.
    dynamic_array<MediaAudioTrackInfo> m_AudioTracks;
};
