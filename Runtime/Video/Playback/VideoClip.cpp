/*
 * Constructs and serializes a video clip. The constructor puts the path and the audio arrays under
 * the video memory label, and Transfer passes the fields one by one to whichever transfer function
 * is given, after those of NamedObject.
 */
#include "Runtime/Video/Playback/VideoClip.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

VideoClip::VideoClip(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_OriginalPath(kMemVideo), m_AudioChannelCount(kMemVideo), m_AudioSampleRate(kMemVideo),
      m_AudioLanguage(kMemVideo)
{
}

template<class TransferFunction>
void VideoClip::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored data, so it must not change on its own.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_OriginalPath, "m_OriginalPath", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_ProxyWidth, "m_ProxyWidth", kHideInEditorMask);
    transfer.Transfer(m_ProxyHeight, "m_ProxyHeight", kHideInEditorMask);
    transfer.Transfer(Width, "Width", kHideInEditorMask);
    transfer.Transfer(Height, "Height", kHideInEditorMask);
    transfer.Transfer(m_FrameRate, "m_FrameRate", kHideInEditorMask);
    transfer.Transfer(m_FrameCount, "m_FrameCount", kHideInEditorMask);
    transfer.Transfer(m_Format, "m_Format", kHideInEditorMask);
    transfer.Transfer(m_AudioChannelCount, "m_AudioChannelCount", kHideInEditorMask);
    // Three uint16_t counts take six bytes, which is no multiple of the four bytes of a sample
    // rate.
    transfer.Align();
    transfer.Transfer(m_AudioSampleRate, "m_AudioSampleRate", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_AudioLanguage, "m_AudioLanguage", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_ExternalResources, "m_ExternalResources");
    transfer.Transfer(m_HasSplitAlpha, "m_HasSplitAlpha");
}

VR_DEFINE_OBJECT_TRANSFERS(VideoClip)
