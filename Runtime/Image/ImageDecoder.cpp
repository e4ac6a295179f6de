/*
 * Turns PNG and JPEG bytes into rows of 8-bit pixels through libpng and libjpeg. Control runs from
 * DecodeMemoryImage through DecodeWith and Open to ReadHeader, then to Decode; the pixel buffer is
 * sized between those last two, from the width and height in the header. Library calls that parse
 * data sit in plain work functions run by RunProtected, which take input and hand back results
 * through a work struct, because a longjmp out of them must not skip a destructor. Input is pulled
 * through ImageDecoder::Read, so the read context has to outlive Decode. Decode drops the library
 * state on its way out, so a decoder serves one picture.
 */
#include "Runtime/Image/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/Image/CodecSupport.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"

// Hands over what is left when fewer bytes remain than asked, and 0 at the end: with 3 left, a
// request for 8 yields 3. The decoders judge a short answer themselves: PNG treats it as an error,
// JPEG as the end of the picture.
uint32_t ReadFromMemoryCursor(void* context, void* destination, uint32_t byteCount)
{
    MemoryCursor* cursor = static_cast<MemoryCursor*>(context);
    const uint32_t n = byteCount < cursor->remaining ? byteCount : cursor->remaining;
    if (n)
    {
        std::memcpy(destination, cursor->data, n);
        cursor->data += n;
        cursor->remaining -= n;
    }
    return n;
}

void ImageDecoder::Open(void* readContext, ImageReadFunction readFunction)
{
    // Both fields must be set before ReadHeader, which already pulls bytes through Read.
    m_ReadContext = readContext;
    m_ReadFunction = readFunction;
    ReadHeader();
}

// The limit is inclusive: a side of 16384 passes, 0 and 16385 fail. At the limit a row of
// four-byte pixels takes 65536 bytes, well inside the int used for rowBytes.
bool ImageDecoder::AcceptSize(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= kMaxDecodedImageSide && height <= kMaxDecodedImageSide;
}

namespace
{
// ---- PNG ----

void PngRead(png_structp png, png_bytep data, size_t length)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    // libpng has no notion of a partial read, so a short answer goes to png_error, which jumps
    // away and does not return. The length is tested first because Read counts in 32 bits.
    if (length > 0xFFFFFFFFu || decoder->Read(data, uint32_t(length)) != length)
        png_error(png, "Read Error");
}

struct PngHeaderWork
{
    png_structp png;
    png_infop info;
    png_uint_32 width, height;
};

void ReadPngHeader(PngHeaderWork* w)
{
    // Stops in front of the first pixel data, so the size is known while the rows are still
    // unread.
    png_read_info(w->png, w->info);
    int depth = 0, colorType = 0;
    png_get_IHDR(w->png, w->info, &w->width, &w->height, &depth, &colorType, nullptr, nullptr, nullptr);
}

struct PngDecodeWork
{
    png_structp png;
    png_infop info;
    uint8_t** rows;
    uint32_t height;
    size_t rowBytes;
    int format;
    bool keepCrc;
    // Stays false until the last library call has returned, so an early return from DecodePng
    // counts as a failure just as a jump does.
    bool ok;
};

// Asks libpng for transformations that bring the file to four 8-bit channels, then reads the rows.
// The requests take effect through png_read_update_info, so they all have to come before it.
void DecodePng(PngDecodeWork* w)
{
    png_structp png = w->png;
    png_infop info = w->info;
    const int depth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    // A palette file counts as having no alpha here, even if it carries a transparency table.
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (w->format)
    {
    case 14:
        png_set_bgr(png);
        if (!alpha)
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case 5:
        // Files without alpha get an opaque byte in front of the color. Files with alpha arrive as
        // RGBA, and the swap below moves theirs to the front.
        if (!alpha)
            png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
        break;
    case 4:
        if (!alpha)
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        break;
    default: return;
    }
    png_set_strip_16(png);
    png_set_packing(png);
    // By default wrong checksums in the pixel data raise neither error nor warning; this must be
    // set before the rows are read.
    if (!w->keepCrc)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
        png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0;
    // Only files that state their gamma are adjusted, for a display exponent of 2.0. A stated 0.5
    // changes nothing, since 0.5 * 2.0 is 1.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // An interlaced file takes 7 passes and others 1. Each pass walks the same rows again and adds
    // pixels, so the rows must keep their content between passes.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every row must land whole inside the caller's rows.
    if (png_get_rowbytes(png, info) > w->rowBytes || png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8)
        return;
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, w->rows, nullptr, w->height);
    // Reads on to the end chunk. An error here still fails the picture, although its rows are
    // already in place.
    png_read_end(png, nullptr);
    w->ok = true;
}
} // namespace

PngDecoder::~PngDecoder()
{
    Release();
}

void PngDecoder::Release()
{
    if (m_Png)
    {
        png_structp png = static_cast<png_structp>(m_Png);
        png_infop info = static_cast<png_infop>(m_Info);
        // The info struct is missing when its creation failed, and libpng then expects a null
        // address for it.
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    // Cleared pointers make a repeated Release harmless and a later Decode return at once.
    m_Png = m_Info = nullptr;
    std::free(m_Rows);
    m_Rows = nullptr;
}

void PngDecoder::ReadHeader()
{
    if (m_Failed)
        return;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngLongJumpOnError, PngIgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Stored before the check, so that Release can free a PNG struct that has no info struct.
    m_Png = png;
    m_Info = info;
    if (!info)
    {
        Release();
        return Fail();
    }
    png_set_read_fn(png, this, PngRead);
    png_set_user_limits(png, kMaxDecodedImageSide, kMaxDecodedImageSide);
    PngHeaderWork work = { png, info, 0, 0 };
    if (!RunProtected(png_jmpbuf(png), &work, ReadPngHeader) || !AcceptSize(work.width, work.height))
    {
        Release();
        return Fail();
    }
    m_Width = work.width;
    m_Height = work.height;
}

void PngDecoder::Decode(uint8_t* destination, int rowBytes, bool flipVertically, int textureFormat)
{
    if (m_Failed || !m_Png)
        return;
    if (!destination || rowBytes <= 0)
    {
        Release();
        return Fail();
    }
    // The row table is a member, not a local of DecodePng, so Release can free it after a jump.
    m_Rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * m_Height));
    if (!m_Rows)
    {
        Release();
        return Fail();
    }
    // With 3 rows and a flip, file row 0 goes to offset 2 * rowBytes and row 2 to offset 0.
    for (uint32_t i = 0; i < m_Height; ++i)
        m_Rows[i] = destination + size_t(rowBytes) * (flipVertically ? m_Height - 1 - i : i);
    png_structp png = static_cast<png_structp>(m_Png);
    PngDecodeWork work = { png, static_cast<png_infop>(m_Info), m_Rows, m_Height, size_t(rowBytes), textureFormat, m_KeepCrcChecks, false };
    const bool ran = RunProtected(png_jmpbuf(png), &work, DecodePng);
    Release();
    if (!ran || !work.ok)
        Fail();
}

// ---- JPEG ----

namespace
{
enum { kJpegSourceBufferBytes = 65536 };

struct JpegError
{
    // Has to stay the first member: the library hands back a pointer to it, which is cast to the
    // whole struct. JpegSource depends on the same layout.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    LogFormat(kLogModeWarning, 0, "JPEG decoding: %s", text);
    // libjpeg does not expect error_exit to return, so control leaves through the buffer armed by
    // RunProtected.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings about damaged data are the normal case for the images we tolerate.
void JpegQuietMessage(j_common_ptr)
{
}

struct JpegSource
{
    jpeg_source_mgr pub;
    ImageDecoder* decoder;
    // The two extra bytes hold the end marker: a read of 65535 bytes plus the marker ends at
    // 65537.
    JOCTET buffer[kJpegSourceBufferBytes + 2];
};

// Nothing is left to do, because ReadJpegHeader fills the buffer before libjpeg calls this.
void JpegInitSource(j_decompress_ptr)
{
}

void JpegTermSource(j_decompress_ptr)
{
}

// Answers TRUE even when the input is used up; each further call then supplies just the two marker
// bytes.
boolean JpegFillInput(j_decompress_ptr info)
{
    JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
    uint32_t n = source->decoder->Read(source->buffer, kJpegSourceBufferBytes);
    if (n < kJpegSourceBufferBytes)
    {
        // Where the data stops the picture ends, so truncated files still decode.
        source->buffer[n++] = 0xFF;
        source->buffer[n++] = JPEG_EOI;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = n;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = info->src;
    // Skipping 10 bytes with 4 buffered drops those 4, refills, and moves 6 into the new data. The
    // loop ends because a refill brings at least two bytes.
    while (size_t(count) > src->bytes_in_buffer)
    {
        count -= long(src->bytes_in_buffer);
        JpegFillInput(info);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

struct JpegHeaderWork
{
    jpeg_decompress_struct* info;
    ImageDecoder* decoder;
    int result;
};

void ReadJpegHeader(JpegHeaderWork* w)
{
    jpeg_create_decompress(w->info);
    // Memory from the permanent pool survives a jump and goes away with jpeg_destroy_decompress.
    JpegSource* source = static_cast<JpegSource*>(
        (*w->info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(w->info), JPOOL_PERMANENT, sizeof(JpegSource)));
    source->decoder = w->decoder;
    source->pub.init_source = JpegInitSource;
    source->pub.fill_input_buffer = JpegFillInput;
    source->pub.skip_input_data = JpegSkipInput;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = JpegTermSource;
    w->info->src = &source->pub;
    JpegFillInput(w->info);
    w->result = jpeg_read_header(w->info, TRUE);
}

struct JpegDecodeWork
{
    jpeg_decompress_struct* info;
    uint8_t* destination;
    size_t rowBytes;
    uint32_t width, height;
    bool flip;
    bool ok;
};

void DecodeJpeg(JpegDecodeWork* w)
{
    if (!jpeg_start_decompress(w->info))
        return;
    // The row must fit the caller's stride: 100 pixels need 300 bytes with three components and
    // 400 with four.
    if (w->info->output_width != w->width || w->info->output_height != w->height ||
        size_t(w->info->output_width) * size_t(w->info->output_components) > w->rowBytes)
        return;
    while (w->info->output_scanline < w->info->output_height)
    {
        const uint32_t k = w->info->output_scanline;
        JSAMPROW row = w->destination + w->rowBytes * (w->flip ? w->height - 1 - k : k);
        jpeg_read_scanlines(w->info, &row, 1);
    }
    jpeg_finish_decompress(w->info);
    w->ok = true;
}
} // namespace

struct JpegDecoder::State
{
    jpeg_decompress_struct info;
    JpegError error;
};

JpegDecoder::~JpegDecoder()
{
    Release();
}

void JpegDecoder::Release()
{
    if (!m_State)
        return;
    jpeg_destroy_decompress(&m_State->info);
    delete m_State;
    m_State = nullptr;
}

void JpegDecoder::ReadHeader()
{
    if (m_Failed)
        return;
    // The parentheses zero the struct, so Release may destroy it even if jpeg_create_decompress
    // failed before setting up its memory manager.
    m_State = new State();
    m_State->info.err = jpeg_std_error(&m_State->error.pub);
    m_State->error.pub.error_exit = JpegErrorExit;
    m_State->error.pub.output_message = JpegQuietMessage;
    JpegHeaderWork work = { &m_State->info, this, 0 };
    if (!RunProtected(m_State->error.jump, &work, ReadJpegHeader) || work.result != JPEG_HEADER_OK ||
        !AcceptSize(m_State->info.image_width, m_State->info.image_height))
    {
        Release();
        return Fail();
    }
    m_Width = m_State->info.image_width;
    m_Height = m_State->info.image_height;
}

void JpegDecoder::Decode(uint8_t* destination, int rowBytes, bool flipVertically, int textureFormat)
{
    if (m_Failed || !m_State)
        return;
    J_COLOR_SPACE space;
    switch (textureFormat)
    {
    case 3: space = JCS_RGB; break;
    case 4: space = JCS_EXT_RGBA; break;
    case 5: space = JCS_EXT_ARGB; break;
    case 8: space = JCS_EXT_BGR; break;
    case 14: space = JCS_EXT_BGRA; break;
    default: space = JCS_UNKNOWN; break;
    }
    if (space == JCS_UNKNOWN || !destination || rowBytes <= 0)
    {
        Release();
        return Fail();
    }
    // Must fall between header and start: jpeg_read_header sets a default here, and
    // jpeg_start_decompress derives the component count from it.
    m_State->info.out_color_space = space;
    JpegDecodeWork work = { &m_State->info, destination, size_t(rowBytes), m_Width, m_Height, flipVertically, false };
    const bool ran = RunProtected(m_State->error.jump, &work, DecodeJpeg);
    Release();
    if (!ran || !work.ok)
        Fail();
}

// ---- Loading ----

// Rows as stored: the bottom row of the question mark first.
const uint8_t kPlaceholderImagePixels[192] = {
#define W 255, 255, 255
#define R 255, 0, 0
    W, W, W, R, R, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, W, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, R, R, W, W,
    W, R, R, W, W, R, R, W,
    W, R, R, W, W, R, R, W,
    W, W, R, R, R, R, W, W,
#undef W
#undef R
};

namespace
{
bool DecodeWith(ImageDecoder& decoder, const uint8_t* bytes, size_t byteCount, int format, ImageBuffer& out)
{
    MemoryCursor cursor = { bytes, uint32_t(byteCount > 0xFFFFFFFFu ? 0xFFFFFFFFu : byteCount) };
    decoder.Open(&cursor, ReadFromMemoryCursor);
    if (decoder.IsFailed())
        return false;
    // If no memory can be had, GetData is null and Decode turns that into a failure.
    out.Reformat(int(decoder.GetWidth()), int(decoder.GetHeight()), format, true);
    decoder.Decode(out.GetData(), out.GetRowBytes(), true, format);
    if (!decoder.IsFailed())
        return true;
    out.Reformat(0, 0, format, true);
    return false;
}
} // namespace

bool DecodeMemoryImage(const uint8_t* bytes, size_t byteCount, ImageBuffer& out)
{
    if (!bytes || byteCount == 0)
        return false;
    // A JPEG starts with 0xFF and the PNG signature with 0x89. The remaining bytes are left for
    // the library to judge.
    if (bytes[0] == 0xFF)
    {
        JpegDecoder jpeg;
        return DecodeWith(jpeg, bytes, byteCount, 3, out);
    }
    if (bytes[0] == 0x89)
    {
        PngDecoder png;
        return DecodeWith(png, bytes, byteCount, 5, out);
    }
    return false;
}
