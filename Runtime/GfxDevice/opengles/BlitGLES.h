#pragma once

// Framebuffer blits, renderbuffers and the built-in program that draws a
// texture over the bound target (one full-screen triangle).

#include <string>

#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

// The blit program's stage text for a context level: variant 0 writes opaque
// colour, variant 1 the texture's alpha too; sRGB output encodes linear colour.
std::string BlitShaderSourceGLES(int level, bool fragment, int variant, bool sRGBOutput);

// Equal sizes copy texels; scaling filters, and a multisampled source scales
// with the scaled resolve.
GLenum BlitFilterGLES(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight, int sourceSamples);

class BlitProgramGLES
{
public:
    // Once; true when the program exists.
    bool Create(GLWrapperGLES& api, int variant, bool sRGBOutput);
    void Destroy(GLWrapperGLES& api);
    bool IsCreated() const { return m_Program != 0; }
    // Draws with the GL state the caller has set; the texture is bound on unit 0.
    void Draw(GLWrapperGLES& api, GLuint texture, GLenum target, const float uvOffsetAndScale[4]);

private:
    GLuint m_Program = 0, m_VertexBuffer = 0, m_IndexBuffer = 0;
    GLint m_TexLocation = -1, m_UVLocation = -1;
};

// Rectangles are x, y, width, height. A scaled blit of a multisampled source
// without scaled-resolve support resolves into `intermediate` first.
void BlitFramebufferGLES(GLWrapperGLES& api, GLObjectBinding source, GLObjectBinding destination, GLObjectBinding intermediate,
    const int sourceRect[4], const int destinationRect[4], GLbitfield mask, bool hasBlitScaled);

// Multisampled storage when samples > 1 and the context has it; the binding is left at 0.
GLuint CreateRenderbufferGLES(GLWrapperGLES& api, int samples, GLenum internalFormat, int width, int height);
// Names 0 and -1 are left alone; the name becomes -1.
void DeleteRenderbufferGLES(GLWrapperGLES& api, GLuint& name);
