#pragma once

// Texture formats and texture records of the OpenGL ES back end.

#include <GLES3/gl32.h>

#include <cstddef>
#include <cstdint>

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

enum { kGLFormatCount = 84 };

// Format index of an engine texture format code (0: none).
int FormatOfTexture(int textureFormat, bool sRGB);
const GLFormatDescGLES& FormatDesc(int formatIndex);
// The sampler swizzle that shows a format's stored channel order as RGBA.
void FormatSwizzle(int formatIndex, GLint swizzle[4]);
// Bytes of one mip level of the format.
size_t FormatLevelSize(int formatIndex, int width, int height);

// What the device keeps per texture id.
struct TextureGLES
{
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    int dimension = 2;
    int formatIndex = 0;
    int width = 0, height = 0, depth = 1;
    int mipCount = 1;
    uint64_t writeTime = 0;
    GLenum imageFormat = GL_RGBA8;
    bool immutable = false;
};

// The GL target of a texture dimension (2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array).
GLenum TextureTargetOfDimension(int dimension);
