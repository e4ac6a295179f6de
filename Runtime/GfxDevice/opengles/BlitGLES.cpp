/*
 * Copies pixels between framebuffers, either through glBlitFramebuffer or by drawing a textured
 * triangle with a small built-in program. The program's two stages come from text templates, which
 * a set of macros adapts to the shading language of the context. Create has to succeed before Draw
 * does anything, and Destroy returns the object to its initial state so that Create can run again.
 * The framebuffer path keeps no state of its own and puts both previous bindings back before it
 * returns. GL work needs the wrapper's context to be current.
 */
#include "Runtime/GfxDevice/opengles/BlitGLES.h"

#include <cstdio>
#include <vector>

#ifndef GL_SCALED_RESOLVE_NICEST_EXT
// The name belongs to GL_EXT_framebuffer_multisample_blit_scaled, and headers without that
// extension do not define it.
#define GL_SCALED_RESOLVE_NICEST_EXT 0x90BB
#endif

namespace
{
// Runs snprintf twice: the first pass measures, the second writes into a buffer with one extra
// byte for the terminator. Arguments beyond the format's placeholders are ignored, which lets the
// two-placeholder vertex template share this helper with the four-placeholder fragment one.
std::string Format(const char* format, const char* a, const char* b, const char* c = "", const char* d = "")
{
    const int n = std::snprintf(nullptr, 0, format, a, b, c, d);
    std::vector<char> text(size_t(n) + 1);
    std::snprintf(text.data(), text.size(), format, a, b, c, d);
    return std::string(text.data(), size_t(n));
}
} // namespace

std::string BlitShaderSourceGLES(int level, bool fragment, int variant, bool sRGBOutput)
{
    // GLSL wants the version directive before any other statement, so this text opens both
    // templates. Level 5 gives "#version 150", level 3 gives "#version 300 es", and level 1 leaves
    // the line empty, which GLSL ES reads as version 1.00.
    const char* version = level > 4 ? "#version 150" : level >= 2 ? "#version 300 es" : "";
    // One shader body serves both dialects through these macros. The level 1 set leaves
    // DECLARE_FRAG_COLOR out on purpose: the fragment template tests for it and then writes the
    // built-in gl_FragColor instead of declaring an output.
    const char* defines = level == 1
        ? "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n"
          "#define SAMPLE_TEXTURE_2D texture2D\n"
        : "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 fragColor\n"
          "#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
    if (!fragment)
        return Format("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\n"
                      "void main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
            version, defines);
    // step() yields 0 below 0.003130 and 1 from there on, so mix() picks the linear segment for
    // dark values and the power curve for the rest. A channel of 0.001 becomes 0.01292, and 1.0
    // becomes 1.055 - 0.055 = 1.0.
    const char* function = sRGBOutput ? "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
                                        "step(vec3(0.003130), c));\n}\n"
                                      : "";
    // Alpha is passed on without sRGB encoding. Variant 0 forces it to 1.0; other variant values
    // keep the sampled alpha.
    const char* output = sRGBOutput ? (variant == 0 ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(LinearToSRGB(c.rgb), c.a)")
                                    : (variant == 0 ? "vec4(c.rgb, 1.0)" : "c");
    return Format("%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\n"
                  "uniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
        version, defines, function, output);
}

GLenum BlitFilterGLES(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight, int sourceSamples)
{
    // Tested before the sample count, so a multisampled source of equal size gets a plain resolve.
    // With 4 samples, 1920x1080 to 960x540 gives the scaled resolve filter; with one sample it
    // gives GL_LINEAR.
    if (sourceWidth == destinationWidth && sourceHeight == destinationHeight)
        return GL_NEAREST;
    return sourceSamples > 1 ? GL_SCALED_RESOLVE_NICEST_EXT : GL_LINEAR;
}

bool BlitProgramGLES::Create(GLWrapperGLES& api, int variant, bool sRGBOutput)
{
    // A later call with another variant or sRGB setting keeps the existing program; Destroy has to
    // come first to change them.
    if (m_Program)
        return true;
    auto& gl = api.gl;
    const int level = api.Caps().level;
    GLuint vertex = api.CreateShader(kGLStageVertex, BlitShaderSourceGLES(level, false, variant, sRGBOutput).c_str());
    GLuint fragment = api.CreateShader(kGLStageFragment, BlitShaderSourceGLES(level, true, variant, sRGBOutput).c_str());
    m_Program = api.CreateProgram(vertex, 0, 0, 0, fragment);
    if (m_Program)
    {
        // A bound attribute location takes effect at the next link, so the order of these two
        // calls matters. Draw supplies its vertices on attribute 0.
        gl.glBindAttribLocation(m_Program, 0, "vertex");
        gl.glLinkProgram(m_Program);
    }
    // Released ahead of the failure return, so both outcomes give the stage objects back.
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    if (!m_Program)
        return false;
    m_TexLocation = gl.glGetUniformLocation(m_Program, "tex");
    m_UVLocation = gl.glGetUniformLocation(m_Program, "uvOffsetAndScale");
    // One triangle covering the target: (x, y, u, v).
    static const float kVertices[12] = { -1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0 };
    // The corners reach 3 in clip space, where u or v is 2. At the visible edges x = 1 and y = 1
    // the coordinate is therefore 1, and the target shows the 0..1 range once.
    static const uint16_t kIndices[3] = { 0, 1, 2 };
    gl.glGenBuffers(1, &m_VertexBuffer);
    // Generic binds go to the wrapper's upload target, not GL_ARRAY_BUFFER.
    api.BindBuffer(m_VertexBuffer, kGLBufferArray);
    gl.glBufferData(api.EffectiveBufferTarget(kGLBufferArray), sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    gl.glGenBuffers(1, &m_IndexBuffer);
    api.BindElementArrayBuffer(m_IndexBuffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    api.BindElementArrayBuffer(0);
    return true;
}

void BlitProgramGLES::Destroy(GLWrapperGLES& api)
{
    // Each name is tested by itself, so a second call, or one after a failed Create, has nothing
    // to release.
    if (m_Program)
        api.DeleteProgram(m_Program);
    if (m_VertexBuffer)
        api.UnbindDeletedBuffer(m_VertexBuffer);
    if (m_IndexBuffer)
        api.UnbindDeletedBuffer(m_IndexBuffer);
    m_Program = m_VertexBuffer = m_IndexBuffer = 0;
    m_TexLocation = m_UVLocation = -1;
}

void BlitProgramGLES::Draw(GLWrapperGLES& api, GLuint texture, GLenum target, const float uvOffsetAndScale[4])
{
    // The shader computes uv * scale + offset, with the offset in the first two floats. {0, 0, 1,
    // 1} shows the whole texture, and {0, 1, 1, -1} flips it vertically because v = 0 becomes 1
    // and v = 1 becomes 0.
    if (!m_Program)
        return;
    api.BindProgram(m_Program);
    api.SetVertexAttribute(0, m_VertexBuffer, 0, 4, GL_FLOAT, 0, 0);
    api.BindElementArrayBuffer(m_IndexBuffer);
    api.BindTextureOnUnit(0, texture, target);
    // With no sampler object on the unit, the texture's own filter and wrap settings apply.
    api.BindSampler(0, 0);
    api.gl.glUniform1i(m_TexLocation, 0);
    api.gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    api.DrawIndexed(0, 0, 3, 0, 1);
    api.BindElementArrayBuffer(0);
}

void BlitFramebufferGLES(GLWrapperGLES& api, GLObjectBinding source, GLObjectBinding destination, GLObjectBinding intermediate,
    const int sourceRect[4], const int destinationRect[4], GLbitfield mask, bool hasBlitScaled)
{
    auto& gl = api.gl;
    const GLObjectBinding read = api.GetFramebufferBinding(1), draw = api.GetFramebufferBinding(0);
    // GL_SAMPLES describes the framebuffer bound for drawing, so the source sits on the draw slot
    // (0) for this query before it moves to the read slot (1).
    api.BindFramebuffer(0, source);
    const GLint samples = api.GetInteger(GL_SAMPLES);
    // GL accepts depth and stencil bits only with GL_NEAREST, so a mask holding them needs equal
    // sizes.
    const GLenum filter = BlitFilterGLES(sourceRect[2], sourceRect[3], destinationRect[2], destinationRect[3], samples);
    api.BindFramebuffer(1, source);
    // glBlitFramebuffer takes two corners, not a size: {10, 20, 100, 50} becomes (10, 20) to (110,
    // 70).
    const int sx1 = sourceRect[0] + sourceRect[2], sy1 = sourceRect[1] + sourceRect[3];
    const int dx1 = destinationRect[0] + destinationRect[2], dy1 = destinationRect[1] + destinationRect[3];
    if (filter == GL_NEAREST || samples <= 1 || hasBlitScaled)
    {
        api.BindFramebuffer(0, destination);
        gl.glBlitFramebuffer(sourceRect[0], sourceRect[1], sx1, sy1, destinationRect[0], destinationRect[1], dx1, dy1, mask, filter);
    }
    else
    {
        // Resolve at the source size first, then scale the single-sampled copy.
        api.BindFramebuffer(0, intermediate);
        // Source and destination rectangles are identical because ES resolves a multisampled
        // source only without scaling or offset. The intermediate target must therefore cover the
        // source rectangle at the same coordinates.
        gl.glBlitFramebuffer(sourceRect[0], sourceRect[1], sx1, sy1, sourceRect[0], sourceRect[1], sx1, sy1, mask, GL_NEAREST);
        api.BindFramebuffer(1, intermediate);
        api.BindFramebuffer(0, destination);
        gl.glBlitFramebuffer(sourceRect[0], sourceRect[1], sx1, sy1, destinationRect[0], destinationRect[1], dx1, dy1, mask, GL_LINEAR);
    }
    api.BindFramebuffer(1, read);
    api.BindFramebuffer(0, draw);
}

GLuint CreateRenderbufferGLES(GLWrapperGLES& api, int samples, GLenum internalFormat, int width, int height)
{
    auto& gl = api.gl;
    GLuint name = 0;
    gl.glGenRenderbuffers(1, &name);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    // On a lower level the requested sample count is dropped without an error, and the storage is
    // single-sampled.
    if (samples > 1 && api.Caps().level >= kGLLevelES30)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void DeleteRenderbufferGLES(GLWrapperGLES& api, GLuint& name)
{
    if (name == 0 || name == GLuint(-1))
        return;
    api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    api.gl.glDeleteRenderbuffers(1, &name);
    name = GLuint(-1);
}
