/*
 * Skins vertices on the GPU by drawing them as points with rasterization off and capturing the
 * vertex shader's outputs in a buffer. UploadSkinPose stores the bone rows through one of three
 * TFMethod kinds, picked by what the device can hold, and SkinOnGPU then draws with a program
 * generated for that kind, the vertex channels, the bones per vertex and the bone capacity.
 * Programs are built on first use and cached until DestroyPrograms. A pose must be uploaded before
 * it is used for skinning, or SkinOnGPU returns false.
 */
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/ChunkedStringBuilder.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Each bit is 1 shifted by the index of its vertex channel: position is channel 0, normal 1 and
// tangent 7, the same indices SkinOnGPU fills in its layout.
constexpr uint32_t kChannelPosition = 1, kChannelNormal = 2, kChannelTangent = 0x80;

// Keeps the pose in CPU memory and sends it as plain uniforms at bind time. Bind therefore needs
// the skinning program to be in use already.
class UniformTFMethod : public TFMethod
{
public:
    explicit UniformTFMethod(GLWrapperGLES& api) : TFMethod(0), m_Api(api) {}
    float* Map(size_t floatCount) override
    {
        m_Floats.resize(floatCount);
        return m_Floats.data();
    }
    void Unmap() override {}
    void Bind(int location) override { m_Api.gl.glUniform4fv(location, GLsizei(m_Floats.size() / 4), m_Floats.data()); }
    void Unbind() override {}
    // Three vec4 per bone, with ten vec4 held back. With 1024 components there are 256 vec4, and
    // (256 - 10) / 3 = 82, so n must be below 82; since n is a multiple of 8, 80 bones is the
    // most.
    bool CanHold(int n) const override { return n < (m_Api.Caps().maxVertexUniformComponents / 4 - 10) / 3; }

private:
    GLWrapperGLES& m_Api;
    std::vector<float> m_Floats;
};

// Keeps the pose in a pooled uniform buffer, with a CPU copy that Map hands out and Unmap uploads.
class UniformBufferTFMethod : public TFMethod
{
public:
    explicit UniformBufferTFMethod(GLWrapperGLES& api) : TFMethod(1), m_Api(api) {}
    ~UniformBufferTFMethod() override
    {
        if (m_Buffer)
            m_Buffer->Release();
    }
    float* Map(size_t floatCount) override
    {
        // A buffer the GPU may still be reading is given back and replaced rather than
        // overwritten; one that is too small is replaced as well. Sizes are in bytes, 4 per float.
        if (m_Buffer && (m_Buffer->IsInFlight() || m_Buffer->GetSize() < floatCount * 4))
        {
            m_Buffer->Release();
            m_Buffer = nullptr;
        }
        if (!m_Buffer)
            m_Buffer = BufferPoolGLES::GetBufferPool().AcquireBuffer(floatCount * 4, kDataBufferUsageUniform, false);
        m_Floats.resize(floatCount);
        return m_Floats.data();
    }
    void Unmap() override
    {
        m_Buffer->Upload(0, m_Floats.size() * 4, m_Floats.data());
        m_Buffer->MarkUsed();
    }
    // Binding point 0 is the one GetProgram assigns to MtxBlock, so the location argument is not
    // needed.
    void Bind(int) override { m_Api.BindUniformBuffer(0, m_Buffer->GetName()); }
    void Unbind() override {}
    // A bone takes 48 bytes, three vec4 of 16. A block limit of 16384 bytes gives 341, so
    // capacities up to 336 fit.
    bool CanHold(int n) const override { return m_Api.Caps().hasUniformBuffers && m_Api.Caps().maxUniformBlockSize / 48 >= n; }

private:
    GLWrapperGLES& m_Api;
    DataBufferGLES* m_Buffer = nullptr;
    std::vector<float> m_Floats;
};

// The bone rows as texels of a 3-wide float texture, one row per bone: for
// devices whose uniforms cannot hold the pose. Three textures are used in turn
// so a pose is not overwritten while an earlier skin may still read it.
class TextureTFMethod : public TFMethod
{
public:
    explicit TextureTFMethod(GLWrapperGLES& api) : TFMethod(2), m_Api(api) {}
    ~TextureTFMethod() override
    {
        for (GLuint& t : m_Textures)
            if (t)
            {
                m_Api.UnbindDeletedTexture(t);
                m_Api.gl.glDeleteTextures(1, &t);
            }
    }
    float* Map(size_t floatCount) override
    {
        m_Floats.resize(floatCount);
        return m_Floats.data();
    }
    void Unmap() override
    {
        auto& gl = m_Api.gl;
        // Twelve floats per bone fill one row of three RGBA texels.
        const int rows = int(m_Floats.size() / 12);
        GLuint& texture = m_Textures[m_Current];
        m_Api.ActivateTextureUnit(0);
        // glTexStorage2D fixes a texture's size for good, so one with too few rows is deleted and
        // created anew.
        if (m_Rows[m_Current] < rows)
        {
            if (texture)
            {
                m_Api.UnbindDeletedTexture(texture);
                gl.glDeleteTextures(1, &texture);
            }
            gl.glGenTextures(1, &texture);
            m_Api.BindTextureOnActiveUnit(texture, GL_TEXTURE_2D);
            gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 3, rows);
            // Float textures are read exactly: no filtering, no mips.
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            m_Rows[m_Current] = rows;
        }
        else
            m_Api.BindTextureOnActiveUnit(texture, GL_TEXTURE_2D);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Sends the whole pose; each row is 3 * 16 = 48 bytes, which suits the alignment of 4 set
        // above.
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, rows, GL_RGBA, GL_FLOAT, m_Floats.data());
    }
    void Bind(int) override
    {
        m_Api.BindTextureOnUnit(0, m_Textures[m_Current], GL_TEXTURE_2D);
        // A sampler object left on the unit would override the texture's own nearest filtering, so
        // none is bound.
        m_Api.BindSampler(0, 0);
    }
    void Unbind() override
    {
        m_Api.BindTextureOnUnit(0, 0, GL_TEXTURE_2D);
        m_Current = (m_Current + 1) % 3;
    }
    // One texture row per bone, so the texture height limit is the bone limit.
    bool CanHold(int n) const override { return n <= m_Api.Caps().maxTextureSize; }

private:
    GLWrapperGLES& m_Api;
    std::vector<float> m_Floats;
    GLuint m_Textures[3] = {};
    int m_Rows[3] = {};
    int m_Current = 0;
};

// An ES 3.0 program needs a fragment shader to link, though with rasterizer discard on it does not
// run during skinning.
const char* kFragmentES = "#version 300 es\nprecision lowp float;\nout vec4 outcol;\nvoid main() { outcol = vec4(1.0); }\n";
} // namespace

// Builds the shader text for one combination of settings. kind is the TFMethod kind: 0 for
// uniforms, 1 for a uniform block, 2 for a texture. capacity is compiled in as the array size or
// texture row count, so another capacity needs another program.
core::string TransformFeedbackVertexShader(bool es, uint32_t channels, int bones, int kind, int capacity)
{
    const char* hp = es ? "highp " : "";
    ChunkedStringBuilder s(512, kMemGfxDevice);
    s << (es ? "#version 300 es\n" : "#version 150\n#extension GL_ARB_explicit_attrib_location : enable\n");
    s << "const int max_bone_count = " << static_cast<unsigned>(capacity) << ";\n";
    s << "const " << hp << "float max_bone_count_inv = 1.0 / float(max_bone_count);\n";
    s << "const " << hp << "float half_texel = 0.5 * max_bone_count_inv;\n";
    // Locations are handed out without gaps in ascending order of the channel indices SkinOnGPU
    // uses. With normals, tangents and 4 bones: vertex 0, normal 1, indices 2, weights 3, tangent
    // 4. Changing the order of the declarations changes the numbers.
    int location = 0;
    auto in = [&](const char* precision, const char* type, const char* name) {
        s << "layout(location = " << location++ << ") in " << precision << type << " " << name << ";\n";
    };
    in("", "vec3", "in_vertex");
    if (channels & kChannelNormal)
        in("", "vec3", "in_normal");
    if (bones == 1)
        in(hp, "float", "in_boneIndices");
    else
        in("", bones == 2 ? "vec2" : "vec4", "in_boneIndices");
    if (bones > 1)
        in("", bones == 2 ? "vec2" : "vec4", "in_boneWeights");
    if (channels & kChannelTangent)
        in("", "vec4", "in_tangent");
    s << "out vec3 out_pos;\n";
    if (channels & kChannelNormal)
        s << "out vec3 out_normal;\n";
    if (channels & kChannelTangent)
        s << "out vec4 out_tangent;\n";
    if (kind == 2)
    {
        s << "uniform " << hp << "sampler2D bones;\n";
        // Samples at texel centres. With a capacity of 8, bone 2 gives v = 2 * 0.125 + 0.0625 =
        // 0.3125, the middle of the third row; 0.166, 0.5 and 0.833 are the middles of the three
        // columns.
        s << "mat4 bone(int i) {\n  " << hp << "float v = float(i) * max_bone_count_inv + half_texel;\n";
        s << "  return mat4(textureLod(bones, vec2(0.166, v), 0.0), textureLod(bones, vec2(0.5, v), 0.0),\n"
             "    textureLod(bones, vec2(0.833, v), 0.0), vec4(0.0, 0.0, 0.0, 1.0)); }\n";
    }
    else
    {
        if (kind == 0)
            s << "uniform vec4 bones[max_bone_count * 3];\n";
        else
            s << "layout(std140) uniform MtxBlock { vec4 bones[max_bone_count * 3]; };\n";
        // GLSL's mat4 constructor takes columns, but these are the bone's rows, so the result is
        // the transposed matrix. That is why main() multiplies with the vector on the left.
        s << "mat4 bone(int i) { return mat4(bones[i * 3], bones[i * 3 + 1], bones[i * 3 + 2], vec4(0.0, 0.0, 0.0, 1.0)); }\n";
    }
    s << "void main() {\n";
    if (bones == 1)
        s << "  mat4 m = bone(int(in_boneIndices));\n";
    else
    {
        // The first influence is always added; the later ones are looked up only when their weight
        // is above zero. The weights are used as they come, without being normalized.
        s << "  mat4 m = in_boneWeights.x * bone(int(in_boneIndices.x));\n";
        static const char* const c[] = { "y", "z", "w" };
        for (int b = 1; b < bones; ++b)
            s << "  if (in_boneWeights." << c[b - 1] << " > 0.0) m += in_boneWeights." << c[b - 1] << " * bone(int(in_boneIndices."
              << c[b - 1] << "));\n";
    }
    s << "  out_pos = (vec4(in_vertex, 1.0) * m).xyz;\n  gl_Position = vec4(out_pos, 1.0);\n";
    // A w of 0 keeps the bone's translation out of directions. The tangent's own w is passed
    // through untouched.
    if (channels & kChannelNormal)
        s << "  out_normal = (vec4(in_normal, 0.0) * m).xyz;\n";
    if (channels & kChannelTangent)
        s << "  out_tangent = vec4((vec4(in_tangent.xyz, 0.0) * m).xyz, in_tangent.w);\n";
    s << "}\n";
    return s.ToString();
}

TransformFeedbackSkinningGLES::~TransformFeedbackSkinningGLES() { DestroyPrograms(); }

void TransformFeedbackSkinningGLES::DestroyPrograms()
{
    for (auto& entry : m_Programs)
    {
        m_Api.DeleteProgram(entry.second.program);
        m_Api.DeleteShader(entry.second.vertexShader);
    }
    m_Programs.clear();
    m_Api.DeleteShader(m_FragmentShader);
    // Zeroed so that GetProgram creates the fragment shader again if skinning continues after
    // this.
    m_FragmentShader = 0;
}

GfxBuffer* TransformFeedbackSkinningGLES::CreatePoseBuffer() { return new TransformFeedbackSkinPoseBuffer(); }

void TransformFeedbackSkinningGLES::DeletePoseBuffer(GfxBuffer* buffer) { delete static_cast<TransformFeedbackSkinPoseBuffer*>(buffer); }

void TransformFeedbackSkinningGLES::UploadSkinPose(GfxBuffer* buffer, const Matrix4x4f* bones, int boneCount)
{
    TransformFeedbackSkinPoseBuffer& pose = *static_cast<TransformFeedbackSkinPoseBuffer*>(buffer);
    // Rounds up to a multiple of 8, so 33 bones give 40. The capacity is part of the program key,
    // and rounding lets poses of similar size share a program.
    const int n = (boneCount + 7) & ~7;
    // A method that can hold the new capacity is kept; otherwise it is dropped and the choice
    // below starts afresh.
    if (n != pose.boneCapacity && pose.method && !pose.method->CanHold(n))
        pose.method.reset();
    pose.boneCapacity = n;
    if (!pose.method)
    {
        std::unique_ptr<TFMethod> uniform(new UniformTFMethod(m_Api));
        std::unique_ptr<TFMethod> block(new UniformBufferTFMethod(m_Api));
        // Tried in order: plain uniforms, then a uniform block, then a texture. If none fits,
        // method stays null and SkinOnGPU refuses the pose.
        if (uniform->CanHold(n))
            pose.method = std::move(uniform);
        else if (block->CanHold(n))
            pose.method = std::move(block);
        else
        {
            pose.method.reset(new TextureTFMethod(m_Api));
            if (!pose.method->CanHold(n))
            {
                pose.method.reset();
                LogFormat(kLogModeError, __LINE__, "GPU skinning: %d bones do not fit this device", boneCount);
                return;
            }
        }
    }
    float* out = pose.method->Map(size_t(n) * 12);
    for (int b = 0; b < std::min(n, boneCount); ++b)
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                out[b * 12 + row * 4 + col] = bones[b].m_Data[col * 4 + row];
    pose.method->Unmap();
}

const TransformFeedbackSkinningGLES::Program* TransformFeedbackSkinningGLES::GetProgram(uint32_t channels, int bones, int kind,
    int capacity)
{
    // Packs the settings into separate bit ranges: channels from bit 0, bones from 16, kind from
    // 19, capacity from 25. Channels 3, 4 bones, kind 0 and capacity 40 give 0x50040003. Bones has
    // three bits, enough for its largest value, 4.
    const uint64_t key = uint64_t(channels) | uint64_t(bones) << 16 | uint64_t(kind) << 19 | uint64_t(capacity) << 25;
    auto found = m_Programs.find(key);
    if (found != m_Programs.end())
        return &found->second;
    auto& gl = m_Api.gl;
    // One fragment shader is shared by all skinning programs and is created with the first of
    // them.
    if (!m_FragmentShader)
    {
        m_FragmentShader = m_Api.CreateShader(kGLStageFragment, kFragmentES);
        if (!m_Api.CheckShader(m_FragmentShader))
        {
            m_FragmentShader = 0;
            ConsolePrintf("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
    }
    Program p;
    const core::string vs = TransformFeedbackVertexShader(!m_Api.Caps().isDesktopContext, channels, bones, kind, capacity);
    p.vertexShader = m_Api.CreateShader(kGLStageVertex, vs.c_str());
    if (!m_Api.CheckShader(p.vertexShader))
    {
        ConsolePrintf("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    p.program = m_Api.CreateProgram(p.vertexShader, 0, 0, 0, m_FragmentShader);
    std::vector<const char*> varyings;
    if (channels & kChannelPosition)
        varyings.push_back("out_pos");
    if (channels & kChannelNormal)
        varyings.push_back("out_normal");
    if (channels & kChannelTangent)
        varyings.push_back("out_tangent");
    // The list takes effect at the next link, so it must be set before glLinkProgram. Its order,
    // position, normal, tangent, is the interleaved layout of the destination buffer, and
    // outStride in SkinOnGPU has to agree with it.
    gl.glTransformFeedbackVaryings(p.program, GLsizei(varyings.size()), varyings.data(), GL_INTERLEAVED_ATTRIBS);
    gl.glLinkProgram(p.program);
    if (!m_Api.CheckProgram(p.program))
    {
        ConsolePrintf("ERROR: Unable to link Transform Feedback shader!\n");
        m_Api.DeleteShader(p.vertexShader);
        return nullptr;
    }
    if (kind == 1)
    {
        const GLuint block = gl.glGetUniformBlockIndex(p.program, "MtxBlock");
        gl.glUniformBlockBinding(p.program, block, 0);
    }
    else
        p.location = gl.glGetUniformLocation(p.program, "bones");
    if (kind == 2)
    {
        // The sampler's unit is kept in the program, so setting it once after linking is enough;
        // unit 0 is where TextureTFMethod binds.
        m_Api.BindProgram(p.program);
        gl.glUniform1i(p.location, 0);
    }
    // The pointer refers to the cache entry and must not be used after DestroyPrograms. Failed
    // builds return earlier and store nothing, so the next call tries again.
    return &m_Programs.emplace(key, p).first->second;
}

bool TransformFeedbackSkinningGLES::SkinOnGPU(GfxDeviceGLES& device, const GPUSkinningInfo& info, DataBufferGLES* vertices,
    DataBufferGLES* skin, DataBufferGLES* destination)
{
    TransformFeedbackSkinPoseBuffer* pose = static_cast<TransformFeedbackSkinPoseBuffer*>(info.pose);
    const int bones = info.bonesPerVertex;
    // These tests, the size checks and the program lookup come before the capture state is set up,
    // so a refused call leaves discard and the feedback binding alone.
    if (!pose || !pose->method || (bones != 1 && bones != 2 && bones != 4) || info.vertexCount <= 0)
        return false;
    const uint32_t channels = (info.channelFlags & (kChannelNormal | kChannelTangent)) | kChannelPosition;
    // Bytes per captured vertex: 12 for position, 12 for a normal and 16 for a tangent, so 40 with
    // all three.
    const size_t outStride = 12 + ((channels & kChannelNormal) ? 12 : 0) + ((channels & kChannelTangent) ? 16 : 0);
    // With one bone the stream holds just a 4-byte index. Otherwise each influence has a float
    // weight and a 4-byte index: 16 bytes for two, 32 for four.
    const size_t skinStride = bones == 1 ? 4 : bones == 2 ? 16 : 32;
    if (destination->GetSize() < outStride * size_t(info.vertexCount) || skin->GetSize() < skinStride * size_t(info.vertexCount) ||
        vertices->GetSize() < size_t(info.vertexStride) * size_t(info.vertexCount - 1) + 12)
    {
        LogError("GPU skinning: a buffer is smaller than the vertex count needs");
        return false;
    }
    const Program* program = GetProgram(channels, bones, pose->method->kind, pose->boneCapacity);
    if (!program)
        return false;

    auto& gl = m_Api.gl;
    m_Api.EnableCapability(kGLCapRasterizerDiscard);
    destination->EnsureStorage(destination->GetSize());
    m_Api.BindTransformFeedbackBuffer(0, destination->GetName());
    m_Api.BindProgram(program->program);
    // Comes after BindProgram because the uniform method writes into the program in use.
    pose->method->Bind(program->location);

    VertexChannelLayout layout{};
    // Entries give stream, byte offset, format and component count. Stream 0 is the source mesh,
    // with normal and tangent expected to follow the position directly; stream 1 is the skin data.
    layout.channels[0] = { 0, 0, kChannelFormatFloat, 3 };
    uint8_t next = 12;
    if (channels & kChannelNormal)
    {
        layout.channels[1] = { 0, next, kChannelFormatFloat, 3 };
        next = uint8_t(next + 12);
    }
    if (channels & kChannelTangent)
        layout.channels[7] = { 0, next, kChannelFormatFloat, 4 };
    // Indices are integers in the stream; the shader reads them as floats, so
    // they are bound in the converting (float) form.
    constexpr uint8_t kIntegerAsFloat = 5;
    if (bones == 1)
        layout.channels[4] = { 1, 0, kIntegerAsFloat, 1 };
    else
    {
        layout.channels[5] = { 1, 0, kChannelFormatFloat, uint8_t(bones) };
        // Weights come first in the skin stream, so the indices start after bones * 4 bytes:
        // offset 8 for two bones, 16 for four.
        layout.channels[4] = { 1, uint8_t(bones * 4), kIntegerAsFloat, uint8_t(bones) };
    }
    BufferGLES vh, sh;
    vh.data = vertices;
    sh.data = skin;
    VertexStreamSource streams[2] = { { &vh, info.vertexStride }, { &sh, uint32_t(skinStride) } };
    // 0x82 lets normal and tangent through; 17 is channels 0 and 4, and 49 adds the weights in
    // channel 5. Four bones with normal and tangent give 0xB3.
    const uint32_t mask = (channels & 0x82) | (bones == 1 ? 17u : 49u);
    // The skinning program's inputs, not those of the last program drawn with.
    device.BindVertexAttributes(mask, layout, streams, 0, 2, mask);
    // Points make each vertex pass through exactly once and in order, so output vertex i belongs
    // to input vertex i. The draw must use the same primitive type as the capture.
    gl.glBeginTransformFeedback(GL_POINTS);
    m_Api.Draw(kPrimitivePoints, 0, info.vertexCount, 1);
    gl.glEndTransformFeedback();
    pose->method->Unbind();
    destination->MarkUsed();
    destination->MarkUpdated();
    vertices->MarkUsed();
    skin->MarkUsed();
    // Discard has to be switched off again, or later draws would produce no pixels.
    m_Api.DisableCapability(kGLCapRasterizerDiscard);
    if (m_Api.Caps().maxUniformBufferBindings > 0)
        m_Api.BindUniformBuffer(0, 0);
    // Detaches the destination as a capture target, so that it can serve as a vertex source
    // afterwards.
    m_Api.BindTransformFeedbackBuffer(0, 0);
    return true;
}
