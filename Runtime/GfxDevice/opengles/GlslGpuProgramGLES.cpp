/*
 * Turns one combined GLSL source into a linked GL program. The constructor runs Build, which
 * splits the text into stages, creates and checks a shader for each, then fixes attribute
 * locations, links, and reads back what drawing needs: stage mask, input mask, patch size and clip
 * distance mask. A failure at any step leaves the object alive but marked not supported, and its
 * destructor deletes the shaders and program it still holds.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Ties an attribute name in the vertex source to a vertex channel; the channel is also the bit set
// in m_InputMask.
struct AttributeName
{
    const char* name;
    int channel;
};

// Both naming styles of an input map to one channel. Table order matters: Build hands out
// locations in this order.
const AttributeName kAttributeNames[] = {
    { "_glesVertex", 0 }, { "in_POSITION0", 0 }, { "_glesInternalTessPos", 0 }, { "in_INTERNALTESSPOS0", 0 },
    { "_glesNormal", 1 }, { "in_NORMAL0", 1 }, { "_glesColor", 2 }, { "in_COLOR0", 2 },
    { "_glesMultiTexCoord0", 3 }, { "in_TEXCOORD0", 3 }, { "_glesMultiTexCoord1", 4 }, { "in_TEXCOORD1", 4 },
    { "_glesMultiTexCoord2", 5 }, { "in_TEXCOORD2", 5 }, { "_glesMultiTexCoord3", 6 }, { "in_TEXCOORD3", 6 },
    { "_glesTANGENT", 7 }, { "in_TANGENT0", 7 },
};

std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \n\t");
    if (first == std::string::npos)
        return "";
    // The end index is inclusive, hence the + 1: for "\n ab \n", first is 2 and last is 3, so two
    // characters are kept.
    return s.substr(first, s.find_last_not_of(" \n\t") - first + 1);
}

// The leading "#version"/"#extension" lines and the rest.
size_t HeaderEnd(const std::string& text)
{
    // Moves only past recognised directive lines, so the result is 0 when the text starts with
    // anything else.
    size_t at = 0;
    for (;;)
    {
        size_t p = text.find_first_not_of(" \t\n\r", at);
        if (p == std::string::npos || !(text.compare(p, 4, "#ext") == 0 || text.compare(p, 4, "#ver") == 0))
            return at;
        const size_t eol = text.find('\n', p);
        at = eol == std::string::npos ? text.size() : eol + 1;
    }
}

std::string PrepareFragment(const std::string& text, const GraphicsCapsGLES& caps)
{
    if (caps.isDesktopContext || text.find("precision highp float") != std::string::npos ||
        text.find("precision mediump float") != std::string::npos)
        return text;
    const size_t h = HeaderEnd(text);
    // The precision line goes after the header because GLSL wants #version first and #extension
    // ahead of ordinary code.
    return text.substr(0, h) + (caps.hasHighPrecisionFragment ? "precision highp float" : "precision mediump float") +
        ";\n" + text.substr(h);
}
} // namespace

GlslStageTexts SplitGlslStages(const std::string& source)
{
    std::string rest = source;
    // Each call takes one stage out of rest, so text common to all stages is known only after the
    // last cut.
    auto cut = [&rest](const char* stage) {
        core::string remainder;
        const core::string body = ExtractShaderStageSource(stage, rest.c_str(), &remainder);
        rest.assign(remainder.c_str(), remainder.size());
        return std::string(body.c_str(), body.size());
    };
    GlslStageTexts t;
    const std::string vertex = cut("VERTEX");
    const std::string fragment = cut("FRAGMENT");
    const std::string geometry = cut("GEOMETRY");
    const std::string domain = cut("DOMAIN");
    const std::string hull = cut("HULL");
    t.vertex = Trim(rest + vertex);
    t.fragment = Trim(rest + fragment);
    // The body is tested before the shared text is added; otherwise shared text alone would make
    // an absent stage look present. Bodies of up to two characters count as absent.
    if (geometry.size() > 2)
        t.geometry = Trim(rest + geometry);
    if (domain.size() > 2)
        t.domain = Trim(rest + domain);
    if (hull.size() > 2)
        t.hull = Trim(rest + hull);
    return t;
}

GlslGpuProgramGLES::GlslGpuProgramGLES(GLWrapperGLES& api, const std::string& source, const char* shaderName)
    : m_Api(api)
{
    m_Family = kGpuProgramFamilyGLSL;
    // Set before Build so that an early return leaves the program marked unusable.
    m_NotSupported = 1;
    const char* name = shaderName && *shaderName ? shaderName : "<unknown>";
    if (!Build(source))
    {
        ConsolePrintf("Note: Creation of internal variant of shader '%s' failed.\n", name);
        return;
    }
    m_NotSupported = 0;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    for (GLuint& s : m_Shaders)
        m_Api.DeleteShader(s);
    m_Api.DeleteProgram(m_Program);
}

uint32_t ClipDistanceMaskOf(const std::string& vertexSource)
{
    static const char kToken[] = "HLSLcc_ClipDistances_";
    uint32_t mask = 0;
    // Values of several matches are combined: suffixes 1 and 6 give mask 7. A match without digits
    // adds nothing.
    for (size_t at = vertexSource.find(kToken); at != std::string::npos; at = vertexSource.find(kToken, at + 1))
    {
        uint32_t value = 0;
        for (size_t i = at + sizeof(kToken) - 1; i < vertexSource.size() && vertexSource[i] >= '0' && vertexSource[i] <= '9'; ++i)
            value = value * 10 + uint32_t(vertexSource[i] - '0');
        mask |= value;
    }
    return mask;
}

bool GlslGpuProgramGLES::Build(const std::string& source)
{
    if (source.empty())
        return false;
    const GraphicsCapsGLES& caps = m_Api.Caps();
    const GlslStageTexts t = SplitGlslStages(source);
    // Rejected before any GL object is created.
    if ((!t.geometry.empty() && !caps.hasGeometryShaders) ||
        ((!t.hull.empty() || !t.domain.empty()) && !caps.hasTessellationShaders))
        return false;

    // Slots: vertex, hull, domain, geometry, fragment.
    const std::string* texts[5] = { &t.vertex, &t.hull, &t.domain, &t.geometry, &t.fragment };
    // Slot order must agree with texts, m_Shaders and the arguments of CreateProgram below.
    const int stages[5] = { kGLStageVertex, kGLStageHull, kGLStageDomain, kGLStageGeometry, kGLStageFragment };
    const std::string fragment = PrepareFragment(t.fragment, caps);
    for (int i = 0; i < 5; ++i)
    {
        if (texts[i]->empty())
            continue;
        if (i == 0 && !caps.hasVertexTextures &&
            (t.vertex.find("texture2D") != std::string::npos || t.vertex.find("tex2D") != std::string::npos))
        {
            LogError("GLES20: vprog textures are used, but not supported.\n");
            continue;
        }
        m_Shaders[i] = m_Api.CreateShader(stages[i], i == 4 ? fragment.c_str() : texts[i]->c_str());
    }
    for (GLuint& s : m_Shaders)
        if (s != 0 && !m_Api.CheckShader(s))
            return false;

    m_Program = m_Api.CreateProgram(m_Shaders[0], m_Shaders[1], m_Shaders[2], m_Shaders[3], m_Shaders[4]);
    int location = 0;
    for (const AttributeName& a : kAttributeNames)
    {
        if (t.vertex.find(a.name) == std::string::npos)
            continue;
        if (location >= caps.maxVertexAttributes)
        {
            LogFormat(kLogModeError, __LINE__, "Shader uses too many vertex attributes for this platform (max is %i)",
                caps.maxVertexAttributes);
            m_Api.DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
        // Bound locations take effect only at the next link, so this must precede glLinkProgram.
        // Locations are packed: a source naming just in_POSITION0 and in_TEXCOORD0 gets 0 and 1,
        // with input mask 9 (channels 0 and 3).
        m_Api.gl.glBindAttribLocation(m_Program, GLuint(location++), a.name);
        m_InputMask |= 1u << a.channel;
    }
    m_Api.gl.glLinkProgram(m_Program);
    if (!m_Api.CheckProgram(m_Program))
    {
        m_Program = 0;
        return false;
    }
    m_StageMask = 1u << kGLStageVertex | 1u << kGLStageFragment;
    // Slots 1 to 3 are the optional hull, domain and geometry stages.
    for (int i = 1; i < 4; ++i)
        if (!texts[i]->empty())
            m_StageMask |= 1u << stages[i];
    if (HasStage(kGLStageHull))
    {
        // GL answers this query only for a successfully linked program with a tessellation control
        // stage.
        GLint vertices = 0;
        m_Api.gl.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        patchVertices = vertices;
    }
    if (caps.hasClipCullDistance)
        clipDistanceMask = ClipDistanceMaskOf(t.vertex);
    return true;
}
