/*
 * Runs pictures through the PNG, JPEG and EXR code and compares the results with hand-worked
 * pixels or with an independent reader. Decoder input comes from WritePng, which reaches colour
 * types and depths through libpng itself, or from the project's encoders fed with seeded noise.
 * Stored images keep the bottom row first while the files start at the top, so comparisons flip y.
 * Refusal and damage tests hold a ConsoleCapture while the libraries complain. The chunk recorder
 * is file-level state that has to be cleared before the encode it measures.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <random>
#include <vector>

#include <png.h>
#include <stb/stb_image.h>
#include <tinyexr.h>

#include "Runtime/Image/ImageDecoder.h"
#include "Runtime/Image/ImageEncoding.h"
#include "Runtime/Image/ImageOperations.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"

namespace
{
// libpng calls this many times per file; the io pointer is the vector given to png_set_write_fn,
// so each call appends to what is already there.
void AppendToVector(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Nothing is buffered, so there is nothing to flush. Passing null instead would select libpng's
// default flush, which expects the io pointer to be a FILE.
void NoFlush(png_structp) {}

// A PNG of the given colour type and depth, rows given top first, written with libpng directly.
std::vector<uint8_t> WritePng(int width, int height, int colorType, int depth, const std::vector<std::vector<uint8_t>>& rows,
    const std::vector<png_color>& palette = {}, bool interlaced = false)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a non-zero value. The test is then marked
    // failed, and control goes on to the shared cleanup and returns whatever bytes were written so
    // far.
    if (setjmp(png_jmpbuf(png)))
        ADD_FAILURE() << "test PNG";
    else
    {
        png_set_write_fn(png, &out, AppendToVector, NoFlush);
        png_set_IHDR(png, info, width, height, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // The palette has to be set before png_write_info, which writes the PLTE chunk ahead of
        // the pixel data.
        if (!palette.empty())
            png_set_PLTE(png, info, palette.data(), int(palette.size()));
        png_write_info(png, info);
        // Gives 7 for Adam7 and 1 otherwise. Full rows are passed in every pass and libpng picks
        // out the pixels that belong to it, so the same row list is simply repeated.
        const int passes = png_set_interlace_handling(png);
        for (int p = 0; p < passes; ++p)
            for (const auto& row : rows)
                png_write_row(png, row.data());
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

// ARGB32 bytes of pixel (x, y) counted from the top row.
std::vector<uint8_t> PixelFromTop(const ImageBuffer& image, int x, int y)
{
    // Stored row 0 is the bottom one: in a picture of height 2, y = 0 reads stored row 1. The step
    // of 4 limits this helper to four-byte formats.
    const uint8_t* p = image.GetRow(image.GetHeight() - 1 - y) + 4 * x;
    return { p[0], p[1], p[2], p[3] };
}

// Fills image with RGB noise, three bytes a pixel in one continuous run. The generator's sequence
// is fixed by the C++ standard, so a seed gives the same picture everywhere, and noise compresses
// badly, which keeps the encoded data large.
dynamic_array<uint8_t> NoisyRGB(int width, int height, ImageBuffer& image, uint32_t seed)
{
    image.Reformat(width, height, 3, true);
    std::mt19937 rng(seed);
    for (int i = 0; i < width * height * 3; ++i)
        image.GetData()[i] = uint8_t(rng());
    return dynamic_array<uint8_t>();
}
} // namespace

TEST(ImageDecoding, PaletteGreyAndSixteenBitPngsLoadAsEightBitARGB)
{
    struct Case
    {
        const char* name;
        int colorType, depth;
        // Bytes as PNG packs them, high bits first. At 2 bits 0x70 is 01 11, samples 1 and 3; at 4
        // bits 0x1F is samples 1 and 15. The palette row { 1, 0 } names entry 1 before entry 0.
        std::vector<uint8_t> topRow; // two pixels
        // Short samples are stretched to the full range: 1 of 3 gives 85 and 1 of 15 gives 17.
        // Sixteen-bit samples keep their high byte, so 0x1234 becomes 0x12 and 0x0001 becomes 0.
        // Alpha is 255 where the file has none.
        std::vector<uint8_t> first, second; // expected A, R, G, B
    } const cases[] = {
        { "palette", PNG_COLOR_TYPE_PALETTE, 8, { 1, 0 }, { 255, 10, 20, 30 }, { 255, 1, 2, 3 } },
        { "grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, { 0x40 }, { 255, 0, 0, 0 }, { 255, 255, 255, 255 } },
        { "grey 2 bits", PNG_COLOR_TYPE_GRAY, 2, { 0x70 }, { 255, 85, 85, 85 }, { 255, 255, 255, 255 } },
        { "grey 4 bits", PNG_COLOR_TYPE_GRAY, 4, { 0x1F }, { 255, 17, 17, 17 }, { 255, 255, 255, 255 } },
        { "grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, { 9, 200, 100, 7 }, { 200, 9, 9, 9 }, { 7, 100, 100, 100 } },
        { "RGB 16 bits", PNG_COLOR_TYPE_RGB, 16, { 0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0, 0, 0, 1, 0x80, 0 },
            { 255, 0x12, 0xAB, 0xFF }, { 255, 0, 0, 0x80 } },
        { "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, { 1, 2, 3, 4, 5, 6, 7, 8 }, { 4, 1, 2, 3 }, { 8, 5, 6, 7 } },
    };
    const std::vector<png_color> palette = { { 1, 2, 3 }, { 10, 20, 30 } };
    for (const Case& c : cases)
    {
        // Two rows: the given top row and a zero row below it.
        const std::vector<uint8_t> zero(c.topRow.size(), 0);
        // The zero row makes a vertically flipped result fail: in the palette case the top left
        // would show entry 0, { 1, 2, 3 }, instead of { 10, 20, 30 }.
        const auto bytes = WritePng(2, 2, c.colorType, c.depth, { c.topRow, zero },
            c.colorType == PNG_COLOR_TYPE_PALETTE ? palette : std::vector<png_color>{});
        ImageBuffer image;
        ASSERT_TRUE(DecodeMemoryImage(bytes.data(), bytes.size(), image)) << c.name;
        EXPECT_EQ(image.GetFormat(), 5);
        EXPECT_EQ(PixelFromTop(image, 0, 0), c.first) << c.name;
        EXPECT_EQ(PixelFromTop(image, 1, 0), c.second) << c.name;
    }
}

TEST(ImageDecoding, InterlacedPngDecodesWhole)
{
    // Adam7 works in 8x8 tiles, so a side of 9 leaves partial tiles at the right and bottom edges.
    std::vector<std::vector<uint8_t>> rows(9, std::vector<uint8_t>(9 * 3));
    // The bytes run from 0 to 8 * 27 + 26 = 242 without wrapping. All are distinct, so a pixel put
    // in the wrong place cannot match by chance.
    for (int y = 0; y < 9; ++y)
        for (int i = 0; i < 27; ++i)
            rows[y][i] = uint8_t(y * 27 + i);
    const auto bytes = WritePng(9, 9, PNG_COLOR_TYPE_RGB, 8, rows, {}, true);
    ImageBuffer image;
    ASSERT_TRUE(DecodeMemoryImage(bytes.data(), bytes.size(), image));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
        {
            const std::vector<uint8_t> expected = { 255, rows[y][3 * x], rows[y][3 * x + 1], rows[y][3 * x + 2] };
            ASSERT_EQ(PixelFromTop(image, x, y), expected) << x << "," << y;
        }
}

TEST(ImageDecoding, UnknownEmptyDamagedAndOversizedInputsAreRefused)
{
    ConsoleCapture quiet;
    ImageBuffer image;
    // Begins like a GIF, a kind the decoder is expected to refuse. sizeof counts the terminating
    // zero, so seven bytes are passed.
    const uint8_t text[] = "GIF89a";
    EXPECT_FALSE(DecodeMemoryImage(nullptr, 10, image));
    EXPECT_FALSE(DecodeMemoryImage(text, 0, image));
    EXPECT_FALSE(DecodeMemoryImage(text, sizeof(text), image));
    // A refused call must leave an empty buffer empty.
    EXPECT_EQ(image.GetData(), nullptr);

    // A header claiming a side beyond the limit is refused before any pixels are sized.
    auto png = WritePng(1, 1, PNG_COLOR_TYPE_RGB, 8, { { 1, 2, 3 } });
    // The width starts at byte 16, after the 8-byte signature, the 4-byte chunk length and the
    // letters IHDR. It is big-endian, hence 00 01 00 00.
    png[16] = 0x00; png[17] = 0x01; png[18] = 0x00; png[19] = 0x00; // width 65536 (CRC mismatch is tolerated)
    EXPECT_FALSE(DecodeMemoryImage(png.data(), png.size(), image));

    ImageBuffer source;
    NoisyRGB(16, 16, source, 3);
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(ConvertImageToJPG(source, jpeg, 90));
    // Starts after the two-byte start marker, and the bound keeps the writes at i + 5 and i + 6
    // inside the array. The height follows the marker (2 bytes), the length (2) and the precision
    // (1).
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) // frame header: height at +5
        {
            jpeg[i + 5] = 0;
            jpeg[i + 6] = 0;
            break;
        }
    EXPECT_FALSE(DecodeMemoryImage(jpeg.data(), jpeg.size(), image));
}

TEST(ImageDecoding, TruncatedJpegCompletes)
{
    ImageBuffer source;
    NoisyRGB(64, 48, source, 5);
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(ConvertImageToJPG(source, jpeg, 75));
    ImageBuffer image;
    // The size stands in the header near the start, so half the bytes still give a picture of full
    // dimensions. Only size and format are checked, because the content of the lost part is not
    // defined here.
    ASSERT_TRUE(DecodeMemoryImage(jpeg.data(), jpeg.size() / 2, image));
    EXPECT_EQ(image.GetWidth(), 64);
    EXPECT_EQ(image.GetHeight(), 48);
    EXPECT_EQ(image.GetFormat(), 3);
}

TEST(ImageDecoding, DamagedFilesNeverCrash)
{
    ImageBuffer source;
    NoisyRGB(24, 20, source, 9);
    dynamic_array<uint8_t> png, jpeg;
    ASSERT_TRUE(ConvertImageToPNG(source, png));
    ASSERT_TRUE(ConvertImageToJPG(source, jpeg, 80));
    ConsoleCapture quiet; // the library's complaints about the damage
    int decoded = 0;
    for (const auto* bytes : { &png, &jpeg })
        testsupport::ForEachDamagedCopy(*bytes, "VR_IMAGE_CODEC_FUZZ_RUNS", 150, 0x1234, [&](const dynamic_array<uint8_t>& damaged) {
            // A fresh buffer for each copy, so that pixels from an earlier success cannot satisfy
            // the checks below.
            ImageBuffer image;
            if (DecodeMemoryImage(damaged.data(), damaged.size(), image))
            {  // decoded: a whole, bounded picture
                ++decoded;
                EXPECT_NE(image.GetData(), nullptr);
                EXPECT_LE(image.GetWidth(), int(kMaxDecodedImageSide));
            }
        });
    // Without this the test would also pass if every copy were refused and the checks on decoded
    // pictures never ran.
    EXPECT_GT(decoded, 0);
}

TEST(ImageEncoding, RGBPngDecodesEqualThroughAnotherReader)
{
    ImageBuffer source;
    NoisyRGB(320, 240, source, 7);
    dynamic_array<uint8_t> png;
    ASSERT_TRUE(ConvertImageToPNG(source, png));
    int w = 0, h = 0, channels = 0;
    // The final 0 asks stb_image for the file's own channel count, so the returned rows are 320 *
    // 3 = 960 bytes with no padding.
    stbi_uc* pixels = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(channels, 3);
    // The file starts with the top row, the last stored one.
    bool equal = true;
    // File row 0 is compared with stored row 239, file row 1 with 238, and so on; the loop stops
    // at the first difference.
    for (int y = 0; y < 240 && equal; ++y)
        equal = std::memcmp(pixels + size_t(y) * 960, source.GetRow(239 - y), 960) == 0;
    EXPECT_TRUE(equal);
    stbi_image_free(pixels);

    // RGBA32 keeps its alpha; a 1x1 image encodes too, and our decoder reads it back.
    ImageBuffer rgba(1, 1, 4);
    const uint8_t px[4] = { 1, 2, 3, 4 };
    std::memcpy(rgba.GetData(), px, 4);
    dynamic_array<uint8_t> small;
    ASSERT_TRUE(ConvertImageToPNG(rgba, small));
    ImageBuffer back;
    ASSERT_TRUE(DecodeMemoryImage(small.data(), small.size(), back));
    // Written as R, G, B, A and read back as A, R, G, B, so the 4 moves to the front. The
    // parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(PixelFromTop(back, 0, 0), (std::vector<uint8_t>{ 4, 1, 2, 3 }));
}

// Images wider than each library writes: the encoder refuses them, and the
// conversion says so and leaves the output as it was.
TEST(ImageEncoding, ARefusedImageIsReportedAndAppendsNothing)
{
    // One pixel past the default libpng width limit of 1000000 and the libjpeg limit of 65500.
    ImageBuffer tooWideForPng(1000001, 1, 3), tooWideForJpeg(65501, 1, 3);
    const struct
    {
        const char* name;
        // A plain function pointer gives both converters one shape; the lambdas capture nothing,
        // so they convert to it, and the JPG one supplies the quality.
        bool (*convert)(const ImageView&, dynamic_array<uint8_t>&);
        const ImageView& image;
    } kCases[] = {
        {"PNG",
         [](const ImageView& image, dynamic_array<uint8_t>& out) { return ConvertImageToPNG(image, out); },
         tooWideForPng},
        {"JPG",
         [](const ImageView& image, dynamic_array<uint8_t>& out)
         { return ConvertImageToJPG(image, out, 75); },
         tooWideForJpeg},
    };
    ConsoleCapture quiet; // the libraries' complaints
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> output;
        // Bytes already in the output show whether a failed conversion cleared it, overwrote it or
        // left a partial file behind them.
        const uint8_t earlier[3] = {1, 2, 3};
        AppendToByteArray(output, earlier, 3);
        EXPECT_FALSE(c.convert(c.image, output));
        ASSERT_EQ(output.size(), 3u);
        EXPECT_EQ(std::memcmp(output.data(), earlier, 3), 0);
    }
}

namespace
{
// Kept at file level because the writer callback has no parameter for caller data.
std::vector<size_t> g_Chunks;
// Notes the size of each piece and still appends it, so the encoder's output stays complete for
// the later checks.
void RecordChunk(dynamic_array<uint8_t>& output, const void* bytes, size_t count)
{
    g_Chunks.push_back(count);
    AppendToByteArray(output, bytes, count);
}
} // namespace

TEST(ImageEncoding, LargeJpegArrivesWholeInStagingPieces)
{
    ImageBuffer source;
    NoisyRGB(256, 256, source, 11);
    dynamic_array<uint8_t> jpeg;
    g_Chunks.clear();
    // Noise at quality 100 keeps the JPEG large enough to need more than one piece; the assertions
    // below confirm it before the piece sizes are judged.
    ASSERT_TRUE(EncodeJPEG(source.GetData(), 256, 256, source.GetRowBytes(), 100, jpeg, RecordChunk));
    ASSERT_GT(jpeg.size(), 65535u);
    ASSERT_GE(g_Chunks.size(), 2u);
    size_t total = 0;
    for (size_t i = 0; i < g_Chunks.size(); ++i)
    {
        // Every piece but the last must be full. For example, 150000 bytes would arrive as 65535,
        // 65535 and 18930.
        if (i + 1 < g_Chunks.size())
        {
            EXPECT_EQ(g_Chunks[i], 65535u);
        }
        total += g_Chunks[i];
    }
    EXPECT_EQ(total, jpeg.size());
    // FF D9 is the JPEG end marker, so the final, partly filled piece was delivered too.
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(jpeg.data(), int(jpeg.size()), &w, &h, &channels, 0);
    EXPECT_NE(pixels, nullptr);
    stbi_image_free(pixels);

    // A zero side and quality outside 1..100 are handled without harm.
    dynamic_array<uint8_t> none;
    EXPECT_FALSE(EncodeJPEG(source.GetData(), 0, 4, source.GetRowBytes(), 50, none));
    EXPECT_TRUE(none.empty());
    dynamic_array<uint8_t> q0, q1;
    // Quality 0 is expected to act as 1, which shows here as equal sizes. Passing the row size of
    // the wide source lets a 16x16 corner be encoded in place.
    EncodeJPEG(source.GetData(), 16, 16, source.GetRowBytes(), 0, q0);
    EncodeJPEG(source.GetData(), 16, 16, source.GetRowBytes(), 1, q1);
    EXPECT_EQ(q0.size(), q1.size());
}

TEST(ImageEncoding, ExrFlagsChooseCompressionAndChannelTypes)
{
    struct Case
    {
        // In these rows bit 1 selects float storage instead of half. ZIP is expected when 2, 4 and
        // 8 are all set, RLE for 4 with 8, PIZ for 8 alone, and no compression when none of the
        // three is set.
        int flags, sourceFormat, compression, storedType, channels;
    } const cases[] = {
        { 2 | 4 | 8, 4, TINYEXR_COMPRESSIONTYPE_ZIP, TINYEXR_PIXELTYPE_HALF, 4 },
        { 4 | 8, 3, TINYEXR_COMPRESSIONTYPE_RLE, TINYEXR_PIXELTYPE_HALF, 3 },
        { 8, 20, TINYEXR_COMPRESSIONTYPE_PIZ, TINYEXR_PIXELTYPE_HALF, 4 },
        { 1, 23, TINYEXR_COMPRESSIONTYPE_NONE, TINYEXR_PIXELTYPE_FLOAT, 3 },
        { 0, 20, TINYEXR_COMPRESSIONTYPE_NONE, TINYEXR_PIXELTYPE_HALF, 4 },
    };
    for (const Case& c : cases)
    {
        ImageBuffer image(4, 2, c.sourceFormat);
        // Zero pixels are enough, since only the header is examined.
        std::memset(image.GetData(), 0, size_t(image.GetRowBytes()) * 2);
        dynamic_array<uint8_t> exr;
        ASSERT_TRUE(ConvertImageToEXR(image, exr, c.flags)) << c.flags;
        EXRVersion version;
        ASSERT_EQ(ParseEXRVersionFromMemory(&version, exr.data(), exr.size()), TINYEXR_SUCCESS);
        EXRHeader header;
        InitEXRHeader(&header);
        const char* error = nullptr;
        ASSERT_EQ(ParseEXRHeaderFromMemory(&header, &version, exr.data(), exr.size(), &error), TINYEXR_SUCCESS);
        EXPECT_EQ(header.compression_type, c.compression) << c.flags;
        ASSERT_EQ(header.num_channels, c.channels);
        // EXR lists channels alphabetically: A, B, G, R with alpha and B, G, R without. The first
        // name therefore depends on the count, while the last is R in both cases.
        EXPECT_STREQ(header.channels[0].name, c.channels == 4 ? "A" : "B");
        EXPECT_STREQ(header.channels[c.channels - 1].name, "R");
        EXPECT_EQ(header.pixel_types[0], c.storedType);
        // Parsing allocates the channel lists inside the header, so they are released for each
        // case.
        FreeEXRHeader(&header);
    }
}
