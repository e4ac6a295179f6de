/*
 * Translates the engine's small integer codes into GL enums and pixel format rows. Formats take
 * two steps: a texture or render texture code gives an index, and FormatDesc turns the index into
 * the row that the swizzle and size methods read. The rows, texture targets, half-float vertex
 * type and framebuffer targets depend on the context, so Build must run with the final
 * capabilities before their lookups reflect the device. The other translations are the same for
 * every context, and a code out of range gives a fallback instead of reading past a table's end.
 */
#include "Runtime/GfxDevice/opengles/GLEnumTablesGLES.h"

#include <GLES2/gl2ext.h>

#include <algorithm>

#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

namespace
{
// The formats as an ES 3 context without further capabilities takes them;
// Build adjusts them for the device.
const GLFormatDescGLES kBaseFormats[] = {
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
// Only the row count is checked, not the order. Rows are addressed by position from
// kTextureToFormat, SRGBTwin, FormatOfRenderTexture and the test for row 13 in Build, so inserting
// or moving a row means updating all of those. Row 0 is the empty format that failed lookups end
// in.
static_assert(sizeof(kBaseFormats) / sizeof(kBaseFormats[0]) == GLEnumTablesGLES::kFormatCount, "format table size");

// Engine texture format code to format index; codes of formats this table
// does not carry map to 0.
const uint8_t kTextureToFormat[64] = {
    0, 13, 20, 1, 3, 9, 27, 17, 5, 14, 0, 0, 0, 19, 7, 21, 22, 23, 24, 25, 27, 0, 28, 26, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 31, 12 };

// Each sRGB row stands directly after its linear row. An index without a twin comes back
// unchanged, so an sRGB request for such a format yields the linear one: 17 stays 17.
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

// T is deduced as an array type, so sizeof gives the real length and a longer table needs no other
// change. Passing a pointer would compile but give a wrong length.
template<class T>
GLenum Pick(const T& table, int index, GLenum fallback)
{
    const int n = int(sizeof(table) / sizeof(table[0]));
    return index >= 0 && index < n ? table[index] : fallback;
}
} // namespace

// Gives usable values before Build has run: ES 3 enums, with every texture target present even if
// the context lacks it.
GLEnumTablesGLES::GLEnumTablesGLES()
    : m_TextureTargets{ GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER }
    , m_VertexComponentTypes{ GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT }
    , m_FramebufferTargets{ GL_DRAW_FRAMEBUFFER, GL_READ_FRAMEBUFFER }
{
    std::copy(std::begin(kBaseFormats), std::end(kBaseFormats), m_Formats);
}

// Starts again from the base rows, so a second call with other capabilities keeps nothing from the
// first.
void GLEnumTablesGLES::Build(const GraphicsCapsGLES& caps)
{
    const bool es2 = caps.level == kGLLevelES20, es3 = caps.level >= kGLLevelES30;
    std::copy(std::begin(kBaseFormats), std::end(kBaseFormats), m_Formats);
    // Row 0 is skipped and stays all zero, without even the immutable flag.
    for (int i = 1; i < kFormatCount; ++i)
    {
        GLFormatDescGLES& f = m_Formats[i];
        // ES 2 has half floats from an extension, whose enum value differs from the ES 3 one.
        if (es2 && f.type == GL_HALF_FLOAT)
            f.type = GL_HALF_FLOAT_OES;
        // Without sRGB support the sRGB entries are their linear twins.
        if (!caps.hasSRGBReadWrite)
            for (int linear = 1; linear < kFormatCount; ++linear)
                if (SRGBTwin(linear) == i && linear != i)
                    f = kBaseFormats[linear];
        // Set after the sRGB step, because that step overwrites the whole row, flags included. For
        // row 4 it finds linear row 3, whose twin is 4, and copies it. Row 13, the 8-bit
        // alpha-only format, does not get the flag.
        if (caps.hasTextureStorage && i != 13)
            f.flags |= kGLFormatImmutable;
    }
    m_TextureTargets[0] = GL_TEXTURE_2D;
    m_TextureTargets[1] = caps.has3DTextures ? GL_TEXTURE_3D : kInvalidGLEnum;
    m_TextureTargets[2] = GL_TEXTURE_CUBE_MAP;
    m_TextureTargets[3] = es3 ? GL_TEXTURE_2D_ARRAY : kInvalidGLEnum;
    m_TextureTargets[4] = caps.hasCubeArrayTextures ? GL_TEXTURE_CUBE_MAP_ARRAY : kInvalidGLEnum;
    // Major and minor fold into one number: 3.2 gives 32 and passes, 3.1 gives 31 and does not.
    m_TextureTargets[5] = caps.majorVersion * 10 + caps.minorVersion >= 32 ? GL_TEXTURE_BUFFER : kInvalidGLEnum;
    m_VertexComponentTypes[1] = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    // ES 2 has a single framebuffer binding point, so draw and read both become GL_FRAMEBUFFER.
    m_FramebufferTargets[0] = es3 ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_FramebufferTargets[1] = es3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
}

// Dimensions 2 to 7 map to slots 0 to 5, so a cube, dimension 4, reads slot 2. kInvalidGLEnum
// comes back for other numbers and for targets Build ruled out, so check for it before passing the
// result to GL.
GLenum GLEnumTablesGLES::TextureTarget(int dimension) const
{
    return dimension >= 2 && dimension <= 7 ? m_TextureTargets[dimension - 2] : kInvalidGLEnum;
}

int GLEnumTablesGLES::TextureDimension(GLenum target) const
{
    // Without the test on kInvalidGLEnum, an invalid target would match the first slot Build had
    // disabled.
    for (int i = 0; i < 6; ++i)
        if (m_TextureTargets[i] == target && target != kInvalidGLEnum)
            return i + 2;
    return -1;
}

// Code 4 gives index 3, or its twin 4 when sRGB is asked for. The twin is returned even without
// sRGB support, which works because Build has then filled that row with the linear values.
int GLEnumTablesGLES::FormatOfTexture(int textureFormat, bool sRGB) const
{
    if (textureFormat < 0 || textureFormat >= kTextureFormatCodes)
        return 0;
    const int index = kTextureToFormat[textureFormat];
    return sRGB ? SRGBTwin(index) : index;
}

// Each output entry names the stored channel that a shader reads in that position.
void GLEnumTablesGLES::FormatSwizzle(int formatIndex, GLint swizzle[4]) const
{
    // Channel orders the table uploads unchanged as RGB(A) bytes.
    enum { kSwizzleBGR = 5, kSwizzleBGRA = 6, kSwizzleAlpha = 7, kSwizzleARGB = 8 };
    const GLint identity[4] = { GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA };
    // Alpha-only data is stored in red: shaders read it as alpha, with colour channels 0.
    const GLint alpha[4] = { GL_ZERO, GL_ZERO, GL_ZERO, GL_RED };
    // Three-channel data stores no alpha, so alpha reads as 1.
    const GLint bgr[4] = { GL_BLUE, GL_GREEN, GL_RED, GL_ONE };
    const GLint bgra[4] = { GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA };
    // Bytes A, R, G, B uploaded as RGBA put A in red, R in green, G in blue and B in alpha. Red is
    // therefore read from green, and alpha from red.
    const GLint argb[4] = { GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED };
    // Codes below 5 end at identity. So does an invalid index, which reads row 0 with its code 0.
    const uint32_t code = FormatDesc(formatIndex).swizzle;
    const GLint* chosen = code == kSwizzleBGR    ? bgr
                        : code == kSwizzleBGRA ? bgra
                        : code == kSwizzleAlpha ? alpha
                        : code == kSwizzleARGB ? argb
                                               : identity;
    for (int i = 0; i < 4; ++i)
        swizzle[i] = chosen[i];
}

int GLEnumTablesGLES::FormatOfRenderTexture(int renderTextureFormat)
{
    // The entries are signed because code 21 holds -1. FormatDesc gives row 0 for -1 as it does
    // for 0, but code that uses the index directly has to expect both.
    static const int8_t kFormats[26] = { 3, 0, 23, 0, 17, 19, 18, 0, 11, 0, 16, 27, 25, 22, 24, 21, 12, 34, 33, 32, 7, -1, 29, 15, 30, 31 };
    return renderTextureFormat >= 0 && renderTextureFormat < 26 ? kFormats[renderTextureFormat] : 0;
}

// The reference points into this object's own table, so a later Build changes what it shows.
const GLFormatDescGLES& GLEnumTablesGLES::FormatDesc(int formatIndex) const
{
    return formatIndex > 0 && formatIndex < kFormatCount ? m_Formats[formatIndex] : m_Formats[0];
}

size_t GLEnumTablesGLES::FormatLevelSize(int formatIndex, int width, int height) const
{
    const GLFormatDescGLES& f = FormatDesc(formatIndex);
    // Blocks are 4x4 and partial ones count whole: 10x6 takes 3 * 2 = 6 blocks. Here blockSize is
    // bytes per block; below it is bytes per pixel.
    if (f.flags & kGLFormatCompressed)
        return size_t((width + 3) / 4) * size_t((height + 3) / 4) * f.blockSize;
    // Widening before the multiplication avoids int overflow on large levels. Row 0 has blockSize
    // 0, so an unknown format gives size 0.
    return size_t(width) * size_t(height) * f.blockSize;
}

// Uses the member table because type 1, half float, depends on the context.
GLenum GLEnumTablesGLES::VertexComponentType(int type) const { return Pick(m_VertexComponentTypes, type, GL_FLOAT); }

GLenum GLEnumTablesGLES::CompareFunction(int code)
{
    // Codes 0 and 8 both give GL_ALWAYS, so an unset code of 0 rejects nothing.
    static const GLenum table[] = { GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };
    return Pick(table, code, GL_ALWAYS);
}

GLenum GLEnumTablesGLES::StencilOperation(int code)
{
    static const GLenum table[] = { GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP };
    // GL_KEEP as the fallback leaves the stencil value as it is.
    return Pick(table, code, GL_KEEP);
}

// The caller supplies the fallback because the neutral factor differs by side: GL_ONE for the
// source, GL_ZERO for the destination.
GLenum GLEnumTablesGLES::BlendFactor(int code, GLenum fallback)
{
    static const GLenum table[] = { GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA };
    return Pick(table, code, fallback);
}

GLenum GLEnumTablesGLES::BlendOperation(int code)
{
    static const GLenum table[] = { GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX };
    return Pick(table, code, GL_FUNC_ADD);
}

GLenum GLEnumTablesGLES::Topology(int code)
{
    // Quads (2) have no GL primitive and draw as triangles.
    static const GLenum table[] = { GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLES, GL_LINES, GL_LINE_STRIP, GL_POINTS };
    return Pick(table, code, GL_TRIANGLES);
}

GLenum GLEnumTablesGLES::BufferTarget(int targetIndex)
{
    // The table does not look at the context, although several of these targets need ES 3.0 or
    // 3.1; the caller has to know that the target exists.
    static const GLenum table[] = { GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
        GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER,
        GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER };
    return Pick(table, targetIndex, GL_ARRAY_BUFFER);
}

GLenum GLEnumTablesGLES::Capability(int index)
{
    // Desktop-only capabilities carry their desktop values.
    static const GLenum table[] = { GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST,
        GL_DITHER, 0x8DB9 /* FRAMEBUFFER_SRGB */, 0x0B20 /* LINE_SMOOTH */, 0x809D /* MULTISAMPLE */, GL_POLYGON_OFFSET_FILL,
        0x2A02 /* POLYGON_OFFSET_LINE */, GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST,
        GL_STENCIL_TEST, 0x884F /* TEXTURE_CUBE_MAP_SEAMLESS */, 0x8642 /* PROGRAM_POINT_SIZE */ };
    // GL_NONE is not a capability and glEnable raises GL_INVALID_ENUM for it, so the caller has to
    // catch an index out of range.
    return Pick(table, index, GL_NONE);
}

GLenum GLEnumTablesGLES::ShaderStage(int stage)
{
    static const GLenum table[] = { GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
        GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER };
    return Pick(table, stage, GL_NONE);
}

GLenum GLEnumTablesGLES::BarrierBit(int kind)
{
    static const GLenum table[] = { GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT, GL_UNIFORM_BARRIER_BIT,
        GL_TEXTURE_FETCH_BARRIER_BIT, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT, GL_PIXEL_BUFFER_BARRIER_BIT,
        GL_TEXTURE_UPDATE_BARRIER_BIT, GL_BUFFER_UPDATE_BARRIER_BIT, GL_FRAMEBUFFER_BARRIER_BIT, GL_TRANSFORM_FEEDBACK_BARRIER_BIT,
        GL_ATOMIC_COUNTER_BARRIER_BIT, GL_SHADER_STORAGE_BARRIER_BIT };
    // The results are bits to be ORed into a glMemoryBarrier mask, where 0 for an unknown kind
    // adds nothing.
    return Pick(table, kind, 0);
}

GLenum GLEnumTablesGLES::MinFilter(int filter, bool hasMipmaps)
{
    // A mipmap filter on a texture without its mip levels makes it incomplete, and it would not
    // sample properly. Filters 1 and 2 therefore both become GL_LINEAR here and differ only when
    // mipmaps exist.
    if (!hasMipmaps)
        return filter == 0 ? GL_NEAREST : GL_LINEAR;
    return filter == 0 ? GL_NEAREST_MIPMAP_NEAREST : filter == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
}

// Magnification has no mipmap modes, so every filter other than 0 is GL_LINEAR.
GLenum GLEnumTablesGLES::MagFilter(int filter) { return filter == 0 ? GL_NEAREST : GL_LINEAR; }

// Clamping is the catch-all: mode 1 and any unknown mode end there.
GLenum GLEnumTablesGLES::Wrap(int wrap) { return wrap == 0 ? GL_REPEAT : wrap == 2 ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE; }
