#pragma once

// Texture records of the OpenGL ES back end.

#include <GLES3/gl32.h>

#include "Runtime/GfxDevice/opengles/GLEnumTablesGLES.h"

#include <cstddef>
#include <cstdint>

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

