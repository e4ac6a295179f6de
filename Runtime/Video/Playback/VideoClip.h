#pragma once

// One imported video: its source path, picture size, frame rate and count,
// container format, audio track facts, and where its encoded bytes lie in a
// resource file. It holds no decoder state; players read the fields.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/StreamingInfo.h"

class VideoClip : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(VideoClip, NamedObject)
public:
    VideoClip(MemLabel label, ObjectCreationMode mode);
    VR_DECLARE_OBJECT_TRANSFERS()

    uint16_t GetAudioTrackCount() const { return uint16_t(m_AudioChannelCount.size()); }

    int32_t m_Format = 6;
    uint32_t m_ProxyWidth = 0;
    uint32_t m_ProxyHeight = 0;
    uint64_t m_FrameCount = 0;
    double m_FrameRate = 0.0;
    core::string m_OriginalPath;
    uint32_t Width = 0;
    uint32_t Height = 0;
    bool m_HasSplitAlpha = false;
    dynamic_array<uint16_t> m_AudioChannelCount;
    dynamic_array<uint32_t> m_AudioSampleRate;
    dynamic_array<core::string> m_AudioLanguage;
    StreamedResource m_ExternalResources;
};
