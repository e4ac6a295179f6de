/*
 * Encodes pixel views as PNG, JPEG or OpenEXR bytes at the end of a growable array. The Convert
 * functions first bring the image into a format the encoder takes, through InFormat, and the PNG
 * and JPEG ones finish in KeptIfEncoded, which trims the array after a failure. EncodePNG and
 * EncodeJPEG run their library calls in a work function under RunProtected and free the library
 * state afterwards, whether or not an error jumped out. Their bytes travel through a ByteSink, the
 * append function paired with its array. EXR pixels are instead split into one float plane per
 * channel and saved in a single call.
 */
#include "Runtime/Image/ImageEncoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tinyexr.h>

#include "Runtime/Files/File.h"
#include "Runtime/Image/CodecSupport.h"
#include "Runtime/Image/ImageOperations.h"

// Keeps the array's existing content and adds behind it. The source must not lie inside output,
// because reserve may move the storage.
void AppendToByteArray(dynamic_array<uint8_t>& output, const void* bytes, size_t count)
{
    const size_t needed = output.size() + count;
    // With a full capacity of 4096, adding 10 bytes reserves 6144, so many small writes cause few
    // moves. Adding 10000 to an empty array of that capacity reserves exactly 10000.
    if (needed > output.capacity())
        output.reserve(std::max(needed, output.capacity() + output.capacity() / 2));
    const size_t at = output.size();
    output.resize_uninitialized(needed);
    if (count)
        std::memcpy(output.data() + at, bytes, count);
}

namespace
{
struct ByteSink
{
    ByteAppendFunction append;
    dynamic_array<uint8_t>* output;
};

// The view itself when it already has the format, else a converted copy in scratch.
const ImageView& InFormat(const ImageView& image, int format, ImageBuffer& scratch)
{
    if (image.GetFormat() == format)
        return image;
    // The reference returned below points at scratch, so the caller has to keep scratch alive for
    // as long as it uses the view.
    scratch.Reformat(image.GetWidth(), image.GetHeight(), format, true);
    scratch.BlitFrom(image, kImageBlitCopy);
    return scratch;
}

// ---- PNG ----

void PngWrite(png_structp png, png_bytep data, size_t length)
{
    ByteSink* sink = static_cast<ByteSink*>(png_get_io_ptr(png));
    // Called whenever libpng has output ready, so output already grows while rows are still being
    // written.
    sink->append(*sink->output, data, length);
}

// The sink is memory, so there is nothing to flush; passing this keeps libpng from using its own
// file-based flush.
void PngFlush(png_structp)
{
}

struct PngEncodeWork
{
    png_structp png;
    png_infop info;
    const uint8_t* pixels;
    int width, height, rowBytes, format;
};

void EncodePngRows(PngEncodeWork* w)
{
    // Level 1 is zlib's fastest setting: quick encoding in return for larger files.
    png_set_compression_level(w->png, 1);
    png_set_IHDR(w->png, w->info, png_uint_32(w->width), png_uint_32(w->height), 8,
        w->format == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    // Stored rows run bottom to top, so the last one is written first. The ptrdiff_t keeps the
    // offset from overflowing an int in large images.
    for (int y = w->height - 1; y >= 0; --y)
        png_write_row(w->png, w->pixels + ptrdiff_t(w->rowBytes) * y);
    png_write_end(w->png, w->info);
}

// ---- JPEG ----

enum { kJpegStagingBytes = 0xFFFF };

struct JpegEncodeError
{
    // First member, so the library's error pointer can be cast back to the whole struct that also
    // holds the jump buffer.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JpegEncodeErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegEncodeError*>(info->err)->jump, 1);
}

void JpegEncodeQuietMessage(j_common_ptr)
{
}

// Collects compressed bytes in a fixed staging buffer. Full buffers go to the sink from
// JpegEmptyBuffer, and the rest follows once compression has finished.
struct JpegDestination
{
    jpeg_destination_mgr pub;
    JOCTET* buffer;
    size_t lastChunk;
    ByteSink sink;
};

void JpegInitDestination(j_compress_ptr info)
{
    JpegDestination* d = reinterpret_cast<JpegDestination*>(info->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kJpegStagingBytes;
    d->lastChunk = 0;
}

boolean JpegEmptyBuffer(j_compress_ptr info)
{
    JpegDestination* d = reinterpret_cast<JpegDestination*>(info->dest);
    // The whole buffer is handed on, whatever free_in_buffer says: libjpeg requires this callback
    // to ignore the current pointer and count.
    d->sink.append(*d->sink.output, d->buffer, kJpegStagingBytes);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kJpegStagingBytes;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr info)
{
    JpegDestination* d = reinterpret_cast<JpegDestination*>(info->dest);
    // Only notes the length of the rest, which EncodeJpegRows appends: with 65000 bytes free, 535
    // are left to write.
    d->lastChunk = kJpegStagingBytes - d->pub.free_in_buffer;
}

struct JpegEncodeWork
{
    jpeg_compress_struct* info;
    JpegDestination* destination;
    const uint8_t* pixels;
    int width, height, rowBytes, quality;
};

void EncodeJpegRows(JpegEncodeWork* w)
{
    jpeg_compress_struct* info = w->info;
    // Clears the struct apart from its error manager, so the destination and the picture's
    // settings have to be filled in after it.
    jpeg_create_compress(info);
    JpegDestination* d = static_cast<JpegDestination*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegDestination)));
    *d = *w->destination;
    d->pub.init_destination = JpegInitDestination;
    d->pub.empty_output_buffer = JpegEmptyBuffer;
    d->pub.term_destination = JpegTermDestination;
    info->dest = &d->pub;
    info->image_width = JDIMENSION(w->width);
    info->image_height = JDIMENSION(w->height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    // Picks its defaults from in_color_space, which must be set by now, and would overwrite a
    // quality chosen earlier.
    jpeg_set_defaults(info);
    // FALSE lets quantization values exceed 255 at very low qualities instead of capping them for
    // baseline files.
    jpeg_set_quality(info, w->quality, FALSE);
    jpeg_start_compress(info, TRUE);
    for (int y = w->height - 1; y >= 0; --y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(w->pixels + ptrdiff_t(w->rowBytes) * y);
        jpeg_write_scanlines(info, &row, 1);
    }
    // Calls JpegTermDestination, so lastChunk is valid only from here on. The struct d lives in
    // the library's pool until jpeg_destroy_compress.
    jpeg_finish_compress(info);
    if (d->lastChunk)
        d->sink.append(*d->sink.output, d->buffer, d->lastChunk);
}

// A failed encode takes back what it appended: a cut-off file is no picture.
bool KeptIfEncoded(bool encoded, dynamic_array<uint8_t>& output, size_t sizeBefore)
{
    // Cuts back to the old length, so bytes the caller had before stay and partial output goes.
    // The min keeps this from ever growing the array.
    if (!encoded) output.resize_uninitialized(std::min(sizeBefore, output.size()));
    return encoded && output.size() > sizeBefore;
}
} // namespace

bool EncodePNG(const uint8_t* pixels, int width, int height, int rowBytes, int format, dynamic_array<uint8_t>& output,
    ByteAppendFunction append)
{
    if ((format != 3 && format != 4) || !pixels || width <= 0 || height <= 0)
        return false;
    output.reserve(std::max<size_t>(output.capacity(), 4096));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngLongJumpOnError, PngIgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info)
    {
        // libpng keeps only the address of this local, so it has to live until the protected run
        // is over.
        ByteSink sink = { append, &output };
        png_set_write_fn(png, &sink, PngWrite, PngFlush);
        PngEncodeWork work = { png, info, pixels, width, height, rowBytes, format };
        ok = RunProtected(png_jmpbuf(png), &work, EncodePngRows);
    }
    // Reached after success and error alike; info is null if only the first struct could be
    // created.
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

bool ConvertImageToPNG(const ImageView& image, dynamic_array<uint8_t>& output)
{
    ImageBuffer scratch;
    // Images with alpha become format 4 and the rest 3, the two formats EncodePNG accepts.
    const ImageView& view = InFormat(image, HasAlphaTextureFormat(image.GetFormat()) ? 4 : 3, scratch);
    const size_t sizeBefore = output.size();
    const bool encoded = EncodePNG(view.GetData(), view.GetWidth(), view.GetHeight(), view.GetRowBytes(),
                                   view.GetFormat(), output);
    return KeptIfEncoded(encoded, output, sizeBefore);
}

bool WriteImageToPNGFile(const ImageView& image, const core::string& path)
{
    dynamic_array<uint8_t> bytes;
    // A failed conversion returns before the file is touched.
    if (!ConvertImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

bool EncodeJPEG(const uint8_t* pixels, int width, int height, int rowBytes, int quality, dynamic_array<uint8_t>& output,
    ByteAppendFunction append)
{
    // The library refuses a zero side by its error exit; refuse it here first.
    if (!pixels || width <= 0 || height <= 0)
        return false;
    // aligned_alloc wants a size that is a multiple of the alignment: 65535 is rounded up to
    // 65536.
    JOCTET* staging = static_cast<JOCTET*>(std::aligned_alloc(16, (kJpegStagingBytes + 15) / 16 * 16));
    if (!staging)
        return false;
    JpegEncodeError error;
    jpeg_compress_struct info;
    // Zeroed so that jpeg_destroy_compress below finds no memory manager, and does nothing, if
    // creating the compressor already failed.
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegEncodeErrorExit;
    error.pub.output_message = JpegEncodeQuietMessage;
    JpegDestination destination = {};
    destination.buffer = staging;
    destination.sink = { append, &output };
    JpegEncodeWork work = { &info, &destination, pixels, width, height, rowBytes, quality };
    const bool ok = RunProtected(error.jump, &work, EncodeJpegRows);
    jpeg_destroy_compress(&info);
    std::free(staging);
    return ok;
}

bool ConvertImageToJPG(const ImageView& image, dynamic_array<uint8_t>& output, int quality)
{
    ImageBuffer scratch;
    // JPEG has no alpha channel, so the image always goes through format 3.
    const ImageView& view = InFormat(image, 3, scratch);
    const size_t sizeBefore = output.size();
    const bool encoded =
        EncodeJPEG(view.GetData(), view.GetWidth(), view.GetHeight(), view.GetRowBytes(), quality, output);
    return KeptIfEncoded(encoded, output, sizeBefore);
}

bool ConvertImageToEXR(const ImageView& image, dynamic_array<uint8_t>& output, int flags)
{
    ImageBuffer scratch;
    const int format = image.GetFormat();
    // Formats 20 and 23 are read in place as four and three floats per pixel; the rest is
    // converted to one of them.
    const ImageView& view = (format == 20 || format == 23) ? image : InFormat(image, HasAlphaTextureFormat(format) ? 20 : 23, scratch);
    if (!view.GetData())
        return false;
    const bool alpha = view.GetFormat() == 20;
    const int channels = alpha ? 4 : 3, width = view.GetWidth(), height = view.GetHeight();
    const size_t count = size_t(width) * size_t(height);
    // Planes in the file's alphabetical channel order: (A), B, G, R.
    std::vector<float> planes(count * size_t(channels));
    // Gives the pixel component that feeds each plane: 3, 2, 1, 0 with alpha, 2, 1, 0 without. The
    // names array below must keep the same order.
    const int componentOfPlane[4] = { alpha ? 3 : 2, alpha ? 2 : 1, alpha ? 1 : 0, 0 };
    size_t at = 0;
    for (int y = height - 1; y >= 0; --y)
    {
        const float* row = reinterpret_cast<const float*>(view.GetRow(y));
        // at counts pixels in file order, and plane p starts at p * count. In a 2x2 image the
        // green plane without alpha fills planes[4] to planes[7].
        for (int x = 0; x < width; ++x, ++at)
            for (int p = 0; p < channels; ++p)
                planes[size_t(p) * count + at] = row[x * channels + componentOfPlane[p]];
    }

    EXRHeader header;
    InitEXRHeader(&header);
    EXRImage exr;
    InitEXRImage(&exr);
    EXRChannelInfo info[4] = {};
    int pixelTypes[4], requestedTypes[4];
    float* pointers[4];
    const char* names[4] = { alpha ? "A" : "B", alpha ? "B" : "G", alpha ? "G" : "R", "R" };
    for (int p = 0; p < channels; ++p)
    {
        std::snprintf(info[p].name, sizeof(info[p].name), "%s", names[p]);
        pixelTypes[p] = TINYEXR_PIXELTYPE_FLOAT;
        // Memory always holds floats; this only selects what is stored, so tinyexr does the
        // narrowing to halves.
        requestedTypes[p] = (flags & kEXRFlagOutputAsFloat) ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF;
        pointers[p] = planes.data() + size_t(p) * count;
    }
    header.num_channels = channels;
    // The header points at local arrays, so they have to stay in scope until the save is done, and
    // tinyexr is not asked to free them.
    header.channels = info;
    header.pixel_types = pixelTypes;
    header.requested_pixel_types = requestedTypes;
    header.compression_type = (flags & kEXRFlagCompressZIP) ? TINYEXR_COMPRESSIONTYPE_ZIP
        : (flags & kEXRFlagCompressRLE)                     ? TINYEXR_COMPRESSIONTYPE_RLE
        : (flags & kEXRFlagCompressPIZ)                     ? TINYEXR_COMPRESSIONTYPE_PIZ
                                                            : TINYEXR_COMPRESSIONTYPE_NONE;
    exr.num_channels = channels;
    exr.width = width;
    exr.height = height;
    exr.images = reinterpret_cast<unsigned char**>(pointers);

    unsigned char* block = nullptr;
    const char* error = nullptr;
    const size_t size = SaveEXRImageToMemory(&exr, &header, &block, &error);
    if (size && block)
        AppendToByteArray(output, block, size);
    // The block comes from malloc inside tinyexr and is ours to free; its bytes have been copied
    // by now.
    std::free(block);
    if (error)
        FreeEXRErrorMessage(error);
    return !output.empty();
}
