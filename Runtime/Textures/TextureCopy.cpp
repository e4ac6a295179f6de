/*
 * Moves texels between two textures in two steps: first between the readable CPU copies, where
 * both sides have one, then by a command to the graphics device. The entry points validate their
 * arguments, log the first problem and return false, or else find the readable addresses through
 * WholeData or LocateMip and go on. A null address means that the CPU step is skipped, not that
 * the copy failed. The CPU step comes first because a byte-size mismatch found there must also
 * stop the device copy, or the two copies of the destination would differ.
 */
#include "Runtime/Textures/TextureCopy.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/VolumeTextures.h"

namespace
{
// The instance id ties the message to a texture; with no texture to name, as for a null argument,
// it is 0.
void Report(const Texture* context, int mode, const core::string& message)
{
    DebugLogMessage(message.c_str(), 0, "", 0, mode, context ? context->GetInstanceID() : 0);
}

// The readable pixels of one element and its format; null when the texture keeps none.
struct ElementData
{
    uint8_t* data = nullptr;
    int format = -1;
    int width = 0, height = 0; // of mip 0 of the element
};

ElementData GetTextureElementData(Texture& texture, int element)
{
    // Stays null for kinds other than the two tested below. Volumes do not get here, because
    // LocateMip handles them first.
    ElementData out;
    if (Texture2D* t = dynamic_object_cast<Texture2D>(&texture))
    {
        // Unsharing comes before the pointer is fetched, so the address handed out belongs to the
        // data the texture holds after that step.
        t->UnshareTextureData();
        SharedTextureData* data = t->GetImageData();
        // Images lie one after another: with an image size of 1000 bytes, element 2 starts at byte
        // 2000. The 64-bit product keeps a large texture from overflowing an int.
        if (data && data->HasPixels())
            out = { data->GetData() + int64_t(element) * data->GetImageSize(), data->GetFormat(), data->GetWidth(), data->GetHeight() };
    }
    else if (Texture2DArray* a = dynamic_object_cast<Texture2DArray>(&texture))
    {
        if (a->GetPixelDataForWriting())
            out = { a->GetPixelDataForWriting() + uint64_t(element) * a->GetDataSizePerSlice(), a->GetFormat(), a->GetDataWidth(), a->GetDataHeight() };
    }
    return out;
}

// A volume's slice `element` of mip `mip`, or null when it has no such slice.
uint8_t* VolumeSlice(Texture3D& t, int element, int mip, uint64_t& bytes)
{
    // Sides halve with the mip and stop at 1. Depth halves too, so higher mips have fewer slices:
    // an 8x8x4 volume has 4x4x2 texels in mip 1, where element 2 gives null. A negative element is
    // not tested here; the entry points have rejected it through CheckCopyTextureElementAndMip.
    const int w = std::max(t.GetDataWidth() >> mip, 1), h = std::max(t.GetDataHeight() >> mip, 1), d = std::max(t.GetDepth() >> mip, 1);
    if (!t.GetPixelDataForWriting() || element >= d)
        return nullptr;
    bytes = uint64_t(w) * uint64_t(h) * uint64_t(TextureFormatBytesPerPixel(t.GetFormat()));
    // Passing `mip` as the mip count sums the mips before it, which is this mip's offset. In an
    // 8x8x4 RGBA32 volume, mip 1 starts at 8*8*4*4 = 1024 and its slice 1 at 1024 + 4*4*4 = 1088.
    return t.GetPixelDataForWriting() + CalculateTexture3DDataSize(mip, t.GetDataWidth(), t.GetDataHeight(), t.GetDepth(), t.GetFormat()) +
        uint64_t(element) * bytes;
}

// Where mip `mip` of one element starts and how many bytes it holds; null when there is no readable copy.
uint8_t* LocateMip(Texture& texture, int element, int mip, uint64_t& bytes, int& format, int& width, int& height)
{
    // A volume stores all slices of a mip together, then the next mip. 2D textures and arrays
    // store a whole mip chain per element, so the two layouts need separate address arithmetic.
    if (Texture3D* volume = dynamic_object_cast<Texture3D>(&texture))
    {
        format = volume->GetFormat();
        width = std::max(volume->GetDataWidth() >> mip, 1);
        height = std::max(volume->GetDataHeight() >> mip, 1);
        return VolumeSlice(*volume, element, mip, bytes);
    }
    const ElementData e = GetTextureElementData(texture, element);
    if (!e.data)
        return nullptr;
    format = e.format;
    width = std::max(e.width >> mip, 1);
    height = std::max(e.height >> mip, 1);
    bytes = CalculateMipLevelSize(e.width, e.height, e.format, mip);
    // The start of the element plus the size of the mips that come before this one.
    return e.data + CalculateMipChainSize(e.width, e.height, e.format, mip);
}

// The argument checks measure with the GPU dimensions, while LocateMip measures the readable copy
// with the data dimensions. The floor of 1 matters for narrow textures: 16x4 at mip 3 is 2x1.
int MipWidth(const Texture& t, int mip) { return std::max(t.GetGPUWidth() >> mip, 1); }
int MipHeight(const Texture& t, int mip) { return std::max(t.GetGPUHeight() >> mip, 1); }

bool CheckCopyTextureTextures(const Texture* src, const Texture* dst)
{
    // When both are null, just the source is reported.
    if (!src)
        Report(nullptr, kLogModeError, "Graphics.CopyTexture called with null source texture");
    else if (!dst)
        Report(nullptr, kLogModeError, "Graphics.CopyTexture called with null destination texture");
    return src && dst;
}

bool CheckCopyTextureElementAndMip(const Texture* src, int srcElement, int srcMip, const Texture* dst, int dstElement, int dstMip)
{
    if (!CheckCopyTextureTextures(src, dst))
        return false;
    // The chain logs one message at most, and passing all its tests is the success path. The last
    // test compares texture ids together with mip and element, so copying between different mips
    // or elements of one texture is allowed. Its message prints the source values twice because
    // both pairs are equal there.
    if (srcMip < 0 || srcMip >= src->GetMipmapCount())
        Report(src, kLogModeError, FormatString("Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", srcMip,
                                       src->GetMipmapCount()));
    else if (dstMip < 0 || dstMip >= dst->GetMipmapCount())
        Report(dst, kLogModeError, FormatString("Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", dstMip,
                                       dst->GetMipmapCount()));
    else if (srcElement < 0 || srcElement >= src->GetImageCount())
        Report(src, kLogModeError, FormatString("Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)",
                                       srcElement, src->GetImageCount()));
    else if (dstElement < 0 || dstElement >= dst->GetImageCount())
        Report(dst, kLogModeError,
            FormatString("Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)", dstElement,
                dst->GetImageCount()));
    else if (srcMip == dstMip && srcElement == dstElement && src->GetTextureID() == dst->GetTextureID())
        Report(src, kLogModeError,
            FormatString("Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, "
                         "dstMip %i).",
                srcElement, srcMip, srcElement, srcMip));
    else
        return true;
    return false;
}

// The readable bytes a whole-texture copy moves: all images of a 2D texture or
// cube map, the buffer of an array or volume.
uint8_t* WholeData(Texture& texture, uint64_t& bytes)
{
    // A 2D texture keeps its pixels in a SharedTextureData, arrays and volumes in the buffer of
    // FlatPixelTexture. Other kinds give null and leave `bytes` as it was.
    if (Texture2D* t = dynamic_object_cast<Texture2D>(&texture))
    {
        t->UnshareTextureData();
        SharedTextureData* data = t->GetImageData();
        bytes = data ? uint64_t(data->GetPixelBytes()) : 0;
        return data && data->HasPixels() ? data->GetData() : nullptr;
    }
    if (FlatPixelTexture* f = dynamic_cast<FlatPixelTexture*>(&texture))
    {
        bytes = f->GetDataSize();
        return f->GetPixelDataForWriting();
    }
    return nullptr;
}
// Copies readable bytes when both sides have them; false (with the message,
// naming `what`) when their sizes differ.
bool CopyReadableBytes(const Texture* src, uint8_t* from, uint64_t srcBytes, uint8_t* to, uint64_t dstBytes, const char* what)
{
    // A missing readable copy on either side counts as success, so that the caller goes on to the
    // device copy.
    if (!from || !to)
        return true;
    // Byte counts are compared, not formats: two formats with equal sizes pass, and the bytes are
    // moved without conversion.
    if (srcBytes != dstBytes)
    {
        Report(src, kLogModeError,
            FormatString("Graphics.CopyTexture called with mismatching %s sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)", what,
                int(srcBytes), int(dstBytes)));
        return false;
    }
    // Both pointers can lie in the buffer of one texture, as when one slice is copied to another;
    // memmove is defined for overlapping ranges too.
    std::memmove(to, from, size_t(srcBytes));
    return true;
}
} // namespace

bool CopyTexture(Texture* src, Texture* dst)
{
    if (!CheckCopyTextureTextures(src, dst))
        return false;
    if (src->GetDimension() != dst->GetDimension())
    {
        Report(src, kLogModeError,
            FormatString("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", src->GetDimension(), dst->GetDimension()));
        return false;
    }
    // Both copies pair images and mips one to one, so size, image count and mip count must agree
    // before either starts.
    if (src->GetGPUWidth() != dst->GetGPUWidth() || src->GetGPUHeight() != dst->GetGPUHeight() || src->GetImageCount() != dst->GetImageCount())
    {
        Report(src, kLogModeError,
            FormatString("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)", src->GetGPUWidth(),
                src->GetGPUHeight(), src->GetImageCount(), dst->GetGPUWidth(), dst->GetGPUHeight(), dst->GetImageCount()));
        return false;
    }
    if (src->GetMipmapCount() != dst->GetMipmapCount())
    {
        Report(src, kLogModeError,
            FormatString("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", src->GetMipmapCount(), dst->GetMipmapCount()));
        return false;
    }
    if (src->GetTextureID() == dst->GetTextureID())
    {
        Report(src, kLogModeError, "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
        return false;
    }
    // Whole buffers are compared just within one kind. For other kinds both pointers stay null,
    // CopyReadableBytes reports success, and the device does the whole job.
    const bool sameKind = (src->Is<Texture2D>() && dst->Is<Texture2D>()) || (src->Is<Texture2DArray>() && dst->Is<Texture2DArray>()) ||
        (src->Is<Texture3D>() && dst->Is<Texture3D>());
    uint64_t srcBytes = 0, dstBytes = 0;
    uint8_t* from = sameKind ? WholeData(*src, srcBytes) : nullptr;
    uint8_t* to = sameKind ? WholeData(*dst, dstBytes) : nullptr;
    // Returns before the device is called, so after a mismatch neither copy of `dst` has been
    // written.
    if (!CopyReadableBytes(src, from, srcBytes, to, dstBytes, "texture data"))
        return false;
    // Without a device the copy of the readable bytes is the whole effect, and the call still
    // succeeds.
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTexture(src->GetTextureID(), dst->GetTextureID());
    return true;
}

bool CopyTextureSliceMip(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip)
{
    if (!CheckCopyTextureElementAndMip(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    // The mip numbers may differ as long as the sizes agree: mip 1 of a 256x256 texture fits mip 0
    // of a 128x128 one.
    if (MipWidth(*src, srcMip) != MipWidth(*dst, dstMip) || MipHeight(*src, srcMip) != MipHeight(*dst, dstMip))
    {
        Report(src, kLogModeError,
            FormatString("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", MipWidth(*src, srcMip), MipHeight(*src, srcMip),
                MipWidth(*dst, dstMip), MipHeight(*dst, dstMip)));
        return false;
    }
    uint64_t srcBytes = 0, dstBytes = 0;
    int srcFormat, dstFormat, w, h;
    uint8_t* from = LocateMip(*src, srcElement, srcMip, srcBytes, srcFormat, w, h);
    // The destination is looked up just when the source has pixels; otherwise it would be unshared
    // for a copy that does not happen.
    uint8_t* to = from ? LocateMip(*dst, dstElement, dstMip, dstBytes, dstFormat, w, h) : nullptr;
    if (!CopyReadableBytes(src, from, srcBytes, to, dstBytes, "mip data"))
        return false;
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTextureElement(src->GetTextureID(), srcElement, srcMip, dst->GetTextureID(), dstElement, dstMip);
    return true;
}

bool CopyTextureSlice(Texture* src, int srcElement, Texture* dst, int dstElement)
{
    // Checking with mip 0 rejects null textures and bad elements before the mip counts are read
    // below.
    if (!CheckCopyTextureElementAndMip(src, srcElement, 0, dst, dstElement, 0))
        return false;
    // With unequal counts the loop would either run past the destination's last mip or leave some
    // of its mips unwritten.
    if (src->GetMipmapCount() != dst->GetMipmapCount())
    {
        Report(src, kLogModeError,
            FormatString("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", src->GetMipmapCount(), dst->GetMipmapCount()));
        return false;
    }
    // Every mip goes through its own checks and its own device copy, and the loop ends at the
    // first one that fails.
    for (int m = 0; m < src->GetMipmapCount(); ++m)
        if (!CopyTextureSliceMip(src, srcElement, m, dst, dstElement, m))
            return false;
    return true;
}

bool CopyTextureRegion(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight, Texture* dst,
    int dstElement, int dstMip, int dstX, int dstY)
{
    if (!CheckCopyTextureElementAndMip(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    // Has to run before the fit tests, which look at upper bounds alone: srcX -4 with width 4
    // would sum to 0 and pass them.
    if (srcX < 0 || srcY < 0 || srcWidth < 0 || srcHeight < 0 || dstX < 0 || dstY < 0)
    {
        Report(src, kLogModeError,
            FormatString("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, srcHeight %i, dstX "
                         "%i, dstY %i)",
                srcX, srcY, srcWidth, srcHeight, dstX, dstY));
        return false;
    }
    const int64_t sw = MipWidth(*src, srcMip), sh = MipHeight(*src, srcMip);
    // The sums are 64-bit, so a large coordinate plus a large width cannot wrap to a negative int
    // and pass. The limit is inclusive: in a mip 64 wide, srcX 60 fits with width 4 but not with
    // width 5. An empty region is accepted.
    if (srcX > sw || srcY > sh || int64_t(srcX) + srcWidth > sw || int64_t(srcY) + srcHeight > sh)
    {
        Report(src, kLogModeError,
            FormatString("Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, srcHeight %i, "
                         "srcMip %i)",
                srcX, srcY, srcWidth, srcHeight, srcMip));
        return false;
    }
    const int64_t dw = MipWidth(*dst, dstMip), dh = MipHeight(*dst, dstMip);
    // The region is not scaled, so the source width and height are measured against the
    // destination as well.
    if (dstX > dw || dstY > dh || int64_t(dstX) + srcWidth > dw || int64_t(dstY) + srcHeight > dh)
    {
        Report(dst, kLogModeError,
            FormatString("Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, srcWidth %i, srcHeight "
                         "%i, dstMip %i)",
                dstX, dstY, srcWidth, srcHeight, dstMip));
        return false;
    }
    uint64_t srcBytes = 0, dstBytes = 0;
    int srcFormat = -1, dstFormat = -1, srcW = 0, srcH = 0, dstW = 0, dstH = 0;
    uint8_t* from = LocateMip(*src, srcElement, srcMip, srcBytes, srcFormat, srcW, srcH);
    uint8_t* to = from ? LocateMip(*dst, dstElement, dstMip, dstBytes, dstFormat, dstW, dstH) : nullptr;
    if (from && to)
    {
        // A compressed side skips just the CPU blit, with a warning. Its texels are stored in
        // blocks, and TextureFormatBytesPerPixel gives 0 for it, so no pixel row could be
        // addressed. The device copy below still runs and the function returns true.
        if (IsCompressedTextureFormat(srcFormat))
            Report(src, kLogModeWarning,
                FormatString("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture "
                             "format %i)",
                    srcFormat));
        else if (IsCompressedTextureFormat(dstFormat))
            Report(dst, kLogModeWarning,
                FormatString("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination "
                             "texture format %i)",
                    dstFormat));
        else
        {
            // The row stride is that of the full mip, whatever the width of the region: 64 RGBA32
            // texels make 256 bytes.
            const ImageView source(srcW, srcH, TextureFormatRowBytes(srcW, srcFormat), srcFormat, from);
            ImageView target = ImageView(dstW, dstH, TextureFormatRowBytes(dstW, dstFormat), dstFormat, to).GetSubImage(dstX, dstY, srcWidth, srcHeight);
            target.BlitFrom(source.GetSubImage(srcX, srcY, srcWidth, srcHeight), kImageBlitCopy);
        }
    }
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTextureRegion(src->GetTextureID(), srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, dst->GetTextureID(), dstElement,
            dstMip, dstX, dstY);
    return true;
}
