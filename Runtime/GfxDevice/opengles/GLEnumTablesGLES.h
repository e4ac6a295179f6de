#pragma once

// Every GL enumeration value of the OpenGL ES back end comes from here: the
// engine's codes (comparisons, blend factors, topologies, formats, targets)
// mapped through tables, some fixed, some built for the device's level and
// capabilities.

#include <GLES3/gl32.h>

#include <cstddef>
#include <cstdint>

struct GraphicsCapsGLES;

enum GLFormatFlags : uint32_t
{
    kGLFormatCompressed = 1,
    kGLFormatBlockMips = 2,
    kGLFormatImmutable = 4,
    kGLFormatDepth = 8,
    kGLFormatStencil = 16,
    kGLFormatFloat32 = 32,
    kGLFormatFloat16 = 64,
    kGLFormatInteger = 128,
};

struct GLFormatDescGLES
{
    GLenum internalFormat;
    GLenum externalFormat;
    GLenum type;
    uint32_t flags;
    uint32_t swizzle;
    uint32_t blockSize; // bytes per pixel, or per 4x4 block when compressed
};

// An item the device or level lacks.
constexpr GLenum kInvalidGLEnum = 0xBEEFBEEF;

class GLEnumTablesGLES
{
public:
    enum { kFormatCount = 38, kTextureFormatCodes = 64 };

    GLEnumTablesGLES();
    // Fills the parts that depend on the device.
    void Build(const GraphicsCapsGLES& caps);

    // Texture dimensions 2 to 7 (2D, 3D, cube, 2D array, cube array, buffer).
    GLenum TextureTarget(int dimension) const;
    // The dimension of a target, -1 for one not in the table.
    int TextureDimension(GLenum target) const;
    const GLFormatDescGLES& FormatDesc(int formatIndex) const;
    // Format index of an engine texture format code (0: none).
    int FormatOfTexture(int textureFormat, bool sRGB) const;
    // Format index of a render texture format (0: none, -1: no format of its own).
    static int FormatOfRenderTexture(int renderTextureFormat);
    // The sampler swizzle that shows a format's stored channel order as RGBA.
    void FormatSwizzle(int formatIndex, GLint swizzle[4]) const;
    // Bytes of one mip level of the format.
    size_t FormatLevelSize(int formatIndex, int width, int height) const;
    // 0 float, 1 half, 2 unsigned byte, 3 byte, 4 unsigned int.
    GLenum VertexComponentType(int type) const;
    // Kind 0 draw, 1 read.
    GLenum FramebufferTarget(int kind) const { return kind == 0 ? m_FramebufferTargets[0] : m_FramebufferTargets[1]; }

    // Fixed tables; out-of-range codes answer the given fallback.
    static GLenum CompareFunction(int code);
    static GLenum StencilOperation(int code);
    static GLenum BlendFactor(int code, GLenum fallback);
    static GLenum BlendOperation(int code);
    static GLenum Topology(int code);
    static GLenum BufferTarget(int targetIndex);
    static GLenum Capability(int index);
    static GLenum ShaderStage(int stage);
    static GLenum BarrierBit(int kind);
    static GLenum MinFilter(int filter, bool hasMipmaps);
    static GLenum MagFilter(int filter);
    static GLenum Wrap(int wrap);

private:
    GLenum m_TextureTargets[6];
    GLFormatDescGLES m_Formats[kFormatCount];
    GLenum m_VertexComponentTypes[5];
    GLenum m_FramebufferTargets[2];
};
