/*
 * Holds the table of GL upload formats and answers questions about it by format index. An engine
 * texture format code becomes an index through FormatOfTexture, and the other format functions
 * take that index and look up the row with FormatDesc. Index 0 is the empty row that stands for an
 * unknown format, so bad input gives a zeroed description instead of an out-of-range read.
 */
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

#include <GLES2/gl2ext.h>

namespace
{
// A row's position is its format index, and kTextureToFormat and SRGBTwin refer to rows by number,
// so inserting or moving a row means changing both. Columns are internal format, upload format,
// upload type, flags, channel order code and block size in bytes.
const GLFormatDescGLES kFormats[] = {
    { 0, 0, 0, 0, 0, 0 },
    { GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0, 3, 3 },
    { GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 0, 3, 3 },
    { GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 4, 4 },
    { GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 4, 4 },
    { GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0, 5, 3 },
    { GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 0, 5, 3 },
    { GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 6, 4 },
    { GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 6, 4 },
    { GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 8, 4 },
    { GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 8, 4 },
    { GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0, 4, 4 },
    { GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, 1, 1 },
    { GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, 7, 1 }, // alpha-only data lives in the red channel on ES 3
    { GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT, 0, 7, 2 },
    { GL_RG16_EXT, GL_RG, GL_UNSIGNED_SHORT, 0, 2, 4 },
    { GL_RGBA16_EXT, GL_RGBA, GL_UNSIGNED_SHORT, 0, 4, 8 },
    { GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, 3, 2 },
    { GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0, 4, 2 },
    { GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0, 4, 2 },
    { GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0, 6, 2 },
    { GL_R16F, GL_RED, GL_HALF_FLOAT, kGLFormatFloat16, 1, 2 },
    { GL_RG16F, GL_RG, GL_HALF_FLOAT, kGLFormatFloat16, 2, 4 },
    { GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, kGLFormatFloat16, 4, 8 },
    { GL_R32F, GL_RED, GL_FLOAT, kGLFormatFloat32, 1, 4 },
    { GL_RG32F, GL_RG, GL_FLOAT, kGLFormatFloat32, 2, 8 },
    { GL_RGB32F, GL_RGB, GL_FLOAT, kGLFormatFloat32, 3, 12 },
    { GL_RGBA32F, GL_RGBA, GL_FLOAT, kGLFormatFloat32, 4, 16 },
    { GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 0, 3, 4 },
    { GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 0, 3, 4 },
    { GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, kGLFormatInteger, 4, 8 },
    { GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 0, 2, 2 },
    { GL_R32I, GL_RED_INTEGER, GL_INT, kGLFormatInteger, 1, 4 },
    { GL_RG32I, GL_RG_INTEGER, GL_INT, kGLFormatInteger, 2, 8 },
    { GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, kGLFormatInteger, 4, 16 },
    { GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kGLFormatDepth, 4, 2 },
    { GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kGLFormatDepth | kGLFormatStencil, 4, 3 },
    { GL_STENCIL_INDEX8, 0, 0, kGLFormatStencil, 4, 1 },
};
constexpr int kTableCount = int(sizeof(kFormats) / sizeof(kFormats[0]));

// Engine texture format code to format index; codes of formats this table
// does not carry map to 0.
const uint8_t kTextureToFormat[64] = {
    0, 13, 20, 1, 3, 9, 27, 17, 5, 14, 0, 0, 0, 19, 7, 21, 22, 23, 24, 25, 27, 0, 28, 26, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 31, 12 };

// Each linear row that has an sRGB version is directly followed by it. Other indices come back
// unchanged, so asking for sRGB on a float format, for example, yields the linear format.
int SRGBTwin(int index)
{
    switch (index)
    {
    case 1: return 2;
    case 3: return 4;
    case 5: return 6;
    case 7: return 8;
    case 9: return 10;
    default: return index;
    }
}
} // namespace

int FormatOfTexture(int textureFormat, bool sRGB)
{
    if (textureFormat < 0 || textureFormat >= 64)
        return 0;
    const int index = kTextureToFormat[textureFormat];
    // Code 4 maps to row 3, GL_RGBA8; with sRGB set it becomes row 4, GL_SRGB8_ALPHA8.
    return sRGB ? SRGBTwin(index) : index;
}

void FormatSwizzle(int formatIndex, GLint swizzle[4])
{
    // Channel orders the table uploads unchanged as RGB(A) bytes.
    enum { kSwizzleBGR = 5, kSwizzleBGRA = 6, kSwizzleARGB = 8 };
    const GLint identity[4] = { GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA };
    // Entry i names the stored channel that a shader sees as channel i. BGR bytes uploaded as RGB
    // leave the real red in the blue channel, so red reads GL_BLUE; with no alpha stored, alpha
    // reads as one.
    const GLint bgr[4] = { GL_BLUE, GL_GREEN, GL_RED, GL_ONE };
    const GLint bgra[4] = { GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA };
    // Bytes A, R, G, B land in red, green, blue and alpha, so each colour is read one channel
    // further on and alpha comes from red.
    const GLint argb[4] = { GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED };
    const uint32_t code = FormatDesc(formatIndex).swizzle;
    const GLint* chosen = code == kSwizzleBGR ? bgr : code == kSwizzleBGRA ? bgra : code == kSwizzleARGB ? argb : identity;
    for (int i = 0; i < 4; ++i)
        swizzle[i] = chosen[i];
}

const GLFormatDescGLES& FormatDesc(int formatIndex)
{
    // The reference points into the static table and stays valid; negative and too large indices
    // share row 0 with index 0.
    return formatIndex > 0 && formatIndex < kTableCount ? kFormats[formatIndex] : kFormats[0];
}

size_t FormatLevelSize(int formatIndex, int width, int height)
{
    const GLFormatDescGLES& f = FormatDesc(formatIndex);
    // Compressed data comes in blocks of 4x4 texels and partial blocks count as whole ones: a
    // 10x10 level takes 3 * 3 = 9 blocks, and a 1x1 level still takes one.
    if (f.flags & kGLFormatCompressed)
        return size_t((width + 3) / 4) * size_t((height + 3) / 4) * f.blockSize;
    // For uncompressed formats blockSize is the size of one texel. The sides are widened before
    // multiplying so that the product is not computed in int.
    return size_t(width) * size_t(height) * f.blockSize;
}

// Codes 3 to 6 mean the same as those SamplerDimension gives for samplers; 2 and any other value
// fall back to GL_TEXTURE_2D.
GLenum TextureTargetOfDimension(int dimension)
{
    switch (dimension)
    {
    case 3: return GL_TEXTURE_3D;
    case 4: return GL_TEXTURE_CUBE_MAP;
    case 5: return GL_TEXTURE_2D_ARRAY;
    case 6: return GL_TEXTURE_CUBE_MAP_ARRAY;
    default: return GL_TEXTURE_2D;
    }
}
