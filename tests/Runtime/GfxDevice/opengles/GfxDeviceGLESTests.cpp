/*
 * Drives the GLES device through its public calls on a real software-rendered context and checks
 * the outcome as pixels, buffer contents, GL queries or counted GL calls. A rendering test
 * typically makes its surfaces and programs, sets targets, viewport and states, draws or
 * dispatches, reads back, and then destroys what it made through the device. Targets are bound at
 * the first operation that uses them, so a test that inspects the binding either clears first or
 * sets flag 0x10. Functions swapped into the device's GL table share file-wide counters and are
 * put back at the end of the test.
 */
#include <gtest/gtest.h>

#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// One text holds both stages; the program builder cuts it at the VERTEX and FRAGMENT blocks. The
// vertex stage passes the position through unchanged, so vertex data drawn with it is already in
// clip space.
const char* kRedProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(1.0, 0.0, 0.0, 1.0); }\n"
    "#endif\n";

// Shared by several tests: the count and the collected bits keep growing until a test zeroes them.
int gBarriers = 0;
GLbitfield gBarrierBits = 0;
// Counts and still forwards the call, because the results read afterwards depend on the barrier
// being real.
void CountBarrier(GLbitfield bits)
{
    ++gBarriers;
    gBarrierBits |= bits;
    ::glMemoryBarrier(bits);
}

VertexChannelLayout PositionOnly()
{
    // Channel 0 alone gets an entry: two floats, matching the stride of 8 bytes used with it. The
    // zeroed rest stays absent, and GL fills the missing z and w of the position with 0 and 1.
    VertexChannelLayout layout{};
    layout.channels[0] = { 0, 0, kChannelFormatFloat, 2 };
    return layout;
}
// Clears to `clear` and draws the test triangle with pixel corners (16,16),
// (16,48.25), (48.25,16), clockwise (front facing): no pixel centre lies on an
// edge. The caller deletes the returned vertex buffer.
GfxBuffer* ClearAndDrawTriangle(GfxDeviceGLES& device, const float clear[4])
{
    // A clip coordinate c lands at pixel (c + 1) * 32 on the 64 pixel target: -0.5 gives 16 and
    // 0.5078125 gives 48.25. The extra quarter pixel keeps the slanted edge off the pixel centres.
    const float v[] = { -0.5f, -0.5f, -0.5f, 0.5078125f, 0.5078125f, -0.5f };
    GfxBuffer* vb = device.CreateBuffer({ sizeof(v), kGfxBufferVertex, kGfxBufferModeImmutable, 8 }, v);
    device.Clear(1, clear, 1.0f, 0);
    VertexStreamSource stream{ vb, 8 };
    DrawBuffersRange range{ kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0 };
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(PositionOnly()), 1);
    return vb;
}
// A program whose clockwise (front facing) triangle, made from vertex ids
// alone, covers the target; the fragment stage is the caller's.
std::string CoverProgram(const char* fragment)
{
    // Vertex 0 is (-1, -1), vertex 1 (-1, 3) and vertex 2 (3, -1), one triangle that reaches past
    // the clip square on two sides and so covers it without an inner edge. No vertex buffer is
    // needed. The fragment text has to end with a line end, since #endif is appended directly to
    // it.
    return std::string("#version 300 es\n#ifdef VERTEX\n"
                       "void main() { gl_Position = vec4(gl_VertexID == 2 ? 3.0 : -1.0, gl_VertexID == 1 ? 3.0 : -1.0, 0.0, 1.0); }\n"
                       "#endif\n#ifdef FRAGMENT\n") +
        fragment + "#endif\n";
}

// Creates a GLSL program and makes it the device's active one; the caller
// destroys it through the device.
std::unique_ptr<GpuProgram> ActiveProgram(GfxDeviceGLES& device, const char* source)
{
    GpuProgramCreationRequest request;
    std::unique_ptr<GpuProgram> program(device.CreateGpuProgram(kGpuProgramGLSLFirst, source, request));
    // A program that failed is returned without being made active, so callers have to check
    // IsSupported before drawing.
    if (program && program->IsSupported())
    {
        // One GLSL program object carries its stages together and goes into the first slot; the
        // other five stay null.
        GpuProgram* programs[6] = { program.get() };
        device.SetShadersMainThread(programs, nullptr);
    }
    return program;
}
} // namespace

using GLESDevice = GLESDeviceTest;

TEST_F(GLESDevice, TriangleRendersExactPixels)
{
    GpuProgramCreationRequest request;
    std::unique_ptr<GpuProgram> program(device->CreateGpuProgram(kGpuProgramGLSLFirst, kRedProgram, request));
    ASSERT_TRUE(program->IsSupported());
    GpuProgram* programs[6] = { program.get() };
    device->SetShadersMainThread(programs, nullptr);

    const float blue[4] = { 0, 0, 1, 1 };
    GfxBuffer* vb = ClearAndDrawTriangle(*device, blue);

    const std::vector<uint8_t> pixels = ReadMain();
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // A pixel centre is inside when x + 0.5 and y + 0.5 exceed 16 and their sum stays
            // below 64.25, which for whole numbers means x + y <= 63. Pixel (31, 32) is red, (32,
            // 32) is blue.
            const bool inside = x >= 16 && y >= 16 && x + y <= 63;
            const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
            const uint8_t expected[4] = { uint8_t(inside ? 255 : 0), 0, uint8_t(inside ? 0 : 255), 255 };
            wrong += std::memcmp(p, expected, 4) != 0;
        }
    EXPECT_EQ(wrong, 0);
    // The clear is not counted as a draw; the one DrawBuffers call adds one call and one triangle.
    EXPECT_EQ(device->GetFrameStats().counters.calls, 1);
    EXPECT_EQ(device->GetFrameStats().counters.primitivesA, 1);
    // The device takes the program over and destroys it, so the unique_ptr has to give it up
    // first, otherwise it would be deleted twice.
    device->DestroyGpuProgram(program.release());
    device->DeleteBuffer(vb);
}

TEST_F(GLESDevice, AttributeNamesTakeLocationsInTableOrder)
{
    // _glesColor is declared first but gets location 2, since locations follow the device's name
    // table and not the shader text. The two position names take 0 and 1, each a location of its
    // own.
    const char* source =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "in vec4 _glesColor;\n in vec4 in_POSITION0;\n in vec4 _glesVertex;\n"
        "void main() { gl_Position = _glesVertex + in_POSITION0 + _glesColor; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    GlslGpuProgramGLES program(device->Api(), source, "t");
    ASSERT_TRUE(program.IsSupported());
    EXPECT_EQ(glGetAttribLocation(program.GetGLName(), "_glesVertex"), 0);
    EXPECT_EQ(glGetAttribLocation(program.GetGLName(), "in_POSITION0"), 1);
    EXPECT_EQ(glGetAttribLocation(program.GetGLName(), "_glesColor"), 2);
    // Three attributes set two bits: both position names feed channel 0 and the colour feeds
    // channel 2, so 1 | 4 = 5.
    EXPECT_EQ(program.GetVertexInputMask(), 0x5u);
}

TEST_F(GLESDevice, NinthAttributeOverAMaximumOfEightFails)
{
    // Lowers the limit the program code checks, not the one of GL itself, so the refusal has to
    // come from the device's own count. The changed capabilities go away with the device at the
    // end of the test.
    device->Api().MutableCaps().maxVertexAttributes = 8;
    std::string source = "#version 300 es\n#ifdef VERTEX\n";
    const char* names[] = { "_glesVertex", "_glesNormal", "_glesColor", "_glesMultiTexCoord0", "_glesMultiTexCoord1",
        "_glesMultiTexCoord2", "_glesMultiTexCoord3", "_glesTANGENT", "in_TANGENT0" };
    std::string sum = "vec4(0.0)";
    for (const char* n : names)
    {
        source += std::string("in vec4 ") + n + ";\n";
        // Each attribute is added into the position so that the linker keeps it active; an unused
        // one would be dropped and not count towards the nine.
        sum += std::string(" + ") + n;
    }
    source += "void main() { gl_Position = " + sum + "; }\n#endif\n#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    ConsoleCapture console;
    GlslGpuProgramGLES program(device->Api(), source, "many");
    EXPECT_FALSE(program.IsSupported());
    EXPECT_EQ(console.Count("Shader uses too many vertex attributes for this platform (max is 8)"), 1u) << console.Get();
    EXPECT_EQ(console.Count("Note: Creation of internal variant of shader 'many' failed.\n"), 1u);
}

TEST(GlslStages, BlocksAreCutWithNestedConditionals)
{
    // The #endif of the nested #if must not end the VERTEX block, so the cut has to follow the
    // nesting. Of the five line ends before v1 one follows the common text, three are left where
    // the three blocks stood, and one follows #ifdef VERTEX.
    const GlslStageTexts t = SplitGlslStages(
        "common\n#ifdef VERTEX\nv1\n#if X\nnested\n#endif\nv2\n#endif\n#ifdef FRAGMENT\nf\n#endif\n#ifdef GEOMETRY\n#endif\n");
    // The common text keeps the line ends the blocks leave behind.
    EXPECT_EQ(t.vertex, "common\n\n\n\n\nv1\n#if X\nnested\n#endif\nv2");
    EXPECT_EQ(t.fragment, "common\n\n\n\n\nf");
    // An empty block gives an empty text instead of the common part alone, which keeps an absent
    // stage recognisable.
    EXPECT_TRUE(t.geometry.empty());
}

TEST_F(GLESDevice, RGB24FrameUploadReadsBackEqual)
{
    std::vector<uint8_t> frame(320 * 240 * 3);
    std::mt19937 random(7);
    for (uint8_t& b : frame)
        b = uint8_t(random());
    ASSERT_EQ(frame.size(), 230400u);
    const uint32_t id = 40;
    device->UploadTexture2D(id, 2, frame.data(), frame.size(), 320, 240, 3, 1, 0, 0);
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(id)));
    ASSERT_NE(name, 0u);
    const std::vector<uint8_t> rgba = ReadTexture(name, 320, 240);
    size_t differing = 0;
    // Three source bytes are compared with the first three of four read back: texel i sits at i *
    // 3 in the frame and at i * 4 in the RGBA read. Alpha is left out, as the upload has none.
    for (size_t i = 0; i < 320 * 240; ++i)
        differing += std::memcmp(&rgba[i * 4], &frame[i * 3], 3) != 0;
    EXPECT_EQ(differing, 0u);

    // Short data, and a region outside the texture, change nothing.
    ConsoleCapture console;
    std::vector<uint8_t> zeros(frame.size(), 0);
    // One byte short of 230400, then a full-size region shifted by one texel so that it crosses
    // the edge. Both have to be refused; had one gone through, the zeros would show up in the
    // read.
    device->UploadTexture2D(id, 2, zeros.data(), zeros.size() - 1, 320, 240, 3, 1, 0, 0);
    device->UploadTextureSubData2D(id, zeros.data(), zeros.size(), 0, 1, 0, 320, 240, 3, 0);
    device->InvalidateState();
    EXPECT_EQ(ReadTexture(name, 320, 240), rgba);
    EXPECT_EQ(console.Count("refused"), 2u) << console.Get();
    device->DeleteTexture(id);
    EXPECT_EQ(device->GetNativeTexturePointer(id), nullptr);
}

TEST_F(GLESDevice, CopyTextureChecksFormatGroups)
{
    std::vector<uint8_t> rgb(16 * 16 * 3, 9), rgba(16 * 16 * 4);
    // The bytes count up and wrap at 256, so each row of 64 bytes differs from its neighbours and
    // a shifted copy would show.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i);
    device->UploadTexture2D(50, 2, rgb.data(), rgb.size(), 16, 16, 3, 1, 0, 0);
    device->UploadTexture2D(51, 2, rgba.data(), rgba.size(), 16, 16, 4, 1, 0, 0);
    // No data is given, so 52 has storage of the same format as 51 but none of its contents before
    // the copy.
    device->UploadTexture2D(52, 2, nullptr, 0, 16, 16, 4, 1, 0, 0);
    ConsoleCapture console;
    // 3 bytes per texel against 4: the copy is refused with both internal formats in the message,
    // 32849 being GL_RGB8 and 32856 GL_RGBA8.
    device->CopyTexture(50, 51);
    EXPECT_EQ(console.Count("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                            "formats: src=32849, blockSize=3 ; dst=32856, blockSize=4)"),
        1u)
        << console.Get();
    device->CopyTexture(99, 51);
    EXPECT_EQ(console.Count("Graphics.CopyTexture could not find source GL texture object."), 1u);

    device->CopyTexture(51, 52);
    device->InvalidateState();
    const GLuint dst = GLuint(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(52)));
    EXPECT_EQ(ReadTexture(dst, 16, 16), rgba);
}

TEST_F(GLESDevice, ComputeWriteThenReadInsertsOneBarrier)
{
    const char* source =
        "#version 310 es\n"
        "layout(local_size_x = 64) in;\n"
        "layout(std430, binding = 0) buffer Data { uint v[]; };\n"
        "void main() { v[gl_GlobalInvocationID.x] = v[gl_GlobalInvocationID.x] * 2u + 1u; }\n";
    void* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    ASSERT_NE(program, nullptr);
    const uint32_t id = 3;
    std::vector<uint32_t> values(128);
    for (uint32_t i = 0; i < values.size(); ++i)
        values[i] = i;
    device->CreateComputeBuffer(id, values.size(), 4, 0);
    device->SetComputeBufferData(id, values.data(), values.size() * 4, 0);
    device->SetRandomWriteTargetBuffer(0, id);
    device->Api().gl.glMemoryBarrier = &CountBarrier;
    // Two groups of 64 invocations cover the 128 values, each turning i into 2i + 1.
    device->DispatchComputeProgram(program, 2, 1, 1);

    // Zeroed after the dispatch, so what the dispatch itself may have issued is not counted. The
    // read that follows must wait for the shader's writes: one barrier, and none on the second
    // read, as the buffer has not been written since.
    gBarriers = 0;
    std::vector<uint32_t> out(values.size());
    device->GetComputeBufferData(id, out.data(), out.size() * 4, 0);
    EXPECT_EQ(gBarriers, 1);
    for (uint32_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i * 2 + 1) << i;
    device->GetComputeBufferData(id, out.data(), out.size() * 4, 0);
    EXPECT_EQ(gBarriers, 1) << "nothing was written since";

    // A read past the end is refused and leaves the destination alone.
    std::vector<uint32_t> tail(4, 77);
    // Starts at byte 504 of 512 and asks for 16, so 8 bytes would lie past the end.
    device->GetComputeBufferData(id, tail.data(), 16, values.size() * 4 - 8);
    EXPECT_EQ(tail[0], 77u);
    device->Api().gl.glMemoryBarrier = &::glMemoryBarrier;
    device->DestroyComputeProgram(program);
    device->DestroyComputeBuffer(id);
}

TEST_F(GLESDevice, SkinningMatchesTheCpu)
{
    // Each way of carrying the pose: uniforms, a uniform block (uniforms too
    // small), a float texture (neither uniforms nor blocks fit).
    GraphicsCapsGLES& caps = device->Api().MutableCaps();
    caps.hasGPUSkinning = true;
    // The carrier follows from the capabilities in force when the pose is uploaded: 16 uniform
    // components cannot hold five bone matrices, so the second case falls to a uniform block and
    // the third, with blocks switched off, to a texture.
    const struct
    {
        int vertexUniformComponents;
        bool uniformBuffers;
        int kind;
    } carriers[] = { { caps.maxVertexUniformComponents, caps.hasUniformBuffers, 0 }, { 16, true, 1 }, { 16, false, 2 } };
    for (const auto& carrier : carriers)
    {
        SCOPED_TRACE(carrier.kind);
        caps.maxVertexUniformComponents = carrier.vertexUniformComponents;
        caps.hasUniformBuffers = carrier.uniformBuffers;
        GfxBuffer* pose = device->CreateGPUSkinPoseBuffer();
        ASSERT_NE(pose, nullptr);
        const int boneCount = 5, vertexCount = 200;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<Matrix4x4f> bones(boneCount);
        for (Matrix4x4f& m : bones)
        {
            for (int i = 0; i < 16; ++i)
                m.m_Data[i] = unit(random);
            // Matrices are stored by columns, so elements 3, 7, 11 and 15 form the bottom row; 0,
            // 0, 0, 1 makes the bone affine, as the comparison below works with the upper three
            // rows.
            m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0;
            m.m_Data[15] = 1;
        }
        device->UpdateSkinPoseBuffer(pose, bones.data(), boneCount);
        ASSERT_TRUE(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->method);
        EXPECT_EQ(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->method->kind, carrier.kind);

        struct Vertex
        {
            float p[3], n[3];
        };
        struct Skin
        {
            float w[4];
            int32_t i[4];
        };
        std::vector<Vertex> vertices(vertexCount);
        std::vector<Skin> skin(vertexCount);
        for (int v = 0; v < vertexCount; ++v)
        {
            for (int k = 0; k < 3; ++k)
            {
                vertices[size_t(v)].p[k] = unit(random) * 10;
                vertices[size_t(v)].n[k] = unit(random);
            }
            // Each third vertex has a zero weight in the third place, and the constant 0.25 keeps
            // the sum above zero for the division that follows.
            float w[4] = { std::fabs(unit(random)), std::fabs(unit(random)), v % 3 ? std::fabs(unit(random)) : 0.0f, 0.25f };
            const float sum = w[0] + w[1] + w[2] + w[3];
            for (int k = 0; k < 4; ++k)
            {
                skin[size_t(v)].w[k] = w[k] / sum;
                skin[size_t(v)].i[k] = int32_t(random() % boneCount);
            }
        }
        GfxBuffer* vb = device->CreateBuffer({ vertices.size() * sizeof(Vertex), kGfxBufferVertex, 0, sizeof(Vertex) }, vertices.data());
        GfxBuffer* sb = device->CreateBuffer({ skin.size() * sizeof(Skin), kGfxBufferVertex, 0, sizeof(Skin) }, skin.data());
        // The output has no initial data and 24 bytes per vertex: three floats of position and
        // three of normal, the layout that the skinning writes and the comparison reads.
        GfxBuffer* out = device->CreateBuffer({ vertices.size() * 24, kGfxBufferVertex, 0, 24 }, nullptr);
        GPUSkinningInfo info{ vb, sizeof(Vertex), sb, pose, vertexCount, 4, 0x3 };
        device->SkinOnGPU(info, out);

        std::vector<float> gpu(size_t(vertexCount) * 6);
        DataBufferGLES* data = static_cast<BufferGLES*>(out)->data;
        // Mapping for reading makes GL finish the skinning first, so no explicit wait is needed.
        const void* mapped = data->MapData(0, gpu.size() * 4, GL_MAP_READ_BIT);
        ASSERT_NE(mapped, nullptr);
        std::memcpy(gpu.data(), mapped, gpu.size() * 4);
        data->UnmapData();

        double worst = 0;
        for (int v = 0; v < vertexCount; ++v)
        {
            // The CPU reference blends the four bone matrices by weight and transforms once with
            // the result. The normal leaves out the translation in elements 12 to 14 and is not
            // renormalised, so the shader has to do the same.
            float m[16] = {};
            for (int k = 0; k < 4; ++k)
                for (int e = 0; e < 16; ++e)
                    m[e] += skin[size_t(v)].w[k] * bones[size_t(skin[size_t(v)].i[k])].m_Data[e];
            for (int r = 0; r < 3; ++r)
            {
                const float* p = vertices[size_t(v)].p;
                const float* n = vertices[size_t(v)].n;
                const float pos = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
                const float nrm = m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2];
                // The error is relative above magnitude 1 and absolute below it: a position of 20
                // may be off by 2e-4, a value of 0.1 by 1e-5.
                worst = std::max(worst, double(std::fabs(pos - gpu[size_t(v) * 6 + size_t(r)])) / std::max(1.0f, std::fabs(pos)));
                worst = std::max(worst, double(std::fabs(nrm - gpu[size_t(v) * 6 + 3 + size_t(r)])) / std::max(1.0f, std::fabs(nrm)));
            }
        }
        EXPECT_LE(worst, 1e-5);
        device->DeleteBuffer(vb);
        device->DeleteBuffer(sb);
        device->DeleteBuffer(out);
        device->DeleteGPUSkinPoseBuffer(pose);
    }
}

TEST_F(GLESDevice, PoolReusesOnlyCloseSizesOfTheSameUsage)
{
    // The pool is one object for the whole process, so it is emptied before each case and at the
    // end; buffers left over from other work could otherwise be handed out.
    BufferPoolGLES& pool = BufferPoolGLES::GetBufferPool();
    pool.DeleteAllBuffers();
    struct Case
    {
        size_t freeSize;
        int freeUsage;
        bool reused;
    } cases[] = { { 1499, 1, true }, { 1500, 1, false }, { 1000, 1, true }, { 999, 1, false }, { 1200, 0, false } };
    // For a request of 1000 bytes a free buffer fits from 1000 up to 1499: a smaller one cannot
    // hold the data, and one of one and a half times the size or more is too large. The 1200 byte
    // case has a fitting size but another usage and is passed over.
    for (const Case& c : cases)
    {
        pool.DeleteAllBuffers();
        DataBufferGLES* free = new DataBufferGLES(pool, c.freeSize, c.freeUsage, false);
        pool.ReleaseBuffer(free);
        DataBufferGLES* got = pool.AcquireBuffer(1000, 1, false);
        EXPECT_EQ(got == free, c.reused) << c.freeSize;
        pool.ReleaseBuffer(got);
    }
    pool.DeleteAllBuffers();
}

TEST_F(GLESDevice, UniformBuffersOfLargeSizesStayApart)
{
    UniformBufferSetGLES set;
    const int small = set.Add(7, 16, nullptr);
    // 65536 + 16 has the same low 16 bits as 16, so a key that kept the size in 16 bits would take
    // the two records for one.
    const int large = set.Add(7, 65536 + 16, nullptr);
    EXPECT_NE(small, large);
    EXPECT_EQ(set.Find(7, 65536 + 16), large);
    EXPECT_EQ(set.Find(7, 65536), -1);
    const uint8_t bytes[8] = {};
    // Bytes 12 to 19 do not fit into a record of 16.
    EXPECT_FALSE(set.SetData(small, 12, bytes, 8)) << "past the end of the record";
}

TEST_F(GLESDevice, SteadyFramesCreateNoBuffers)
{
    const float v[] = { -1, -1, -1, 1, 1, -1 };
    GpuProgramCreationRequest request;
    std::unique_ptr<GpuProgram> program(device->CreateGpuProgram(kGpuProgramGLSLFirst, kRedProgram, request));
    GpuProgram* programs[6] = { program.get() };
    device->SetShadersMainThread(programs, nullptr);
    GfxBuffer* vb = device->CreateBuffer({ sizeof(v), kGfxBufferVertex, kGfxBufferModeDynamic, 8 }, v);
    VertexStreamSource stream{ vb, 8 };
    DrawBuffersRange range{ kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0 };
    VertexDeclaration* declaration = device->GetVertexDeclaration(PositionOnly());
    // The vertex buffer is rewritten in each frame, which is what could make the pool create new
    // storage while older data is still in use by the GPU.
    auto frame = [&] {
        device->BeginFrame();
        device->UpdateBuffer(vb, v, sizeof(v));
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, 1);
        device->EndFrame();
        device->PresentFrameBackEnd();
        device->FinishCommands(); // the GPU keeps pace, as a display-bound frame does
    };
    // Eight frames let the pool reach its working size; the 30 after them must then get by with
    // the buffers that exist.
    for (int i = 0; i < 8; ++i)
        frame();
    const uint64_t created = BufferPoolGLES::GetBufferPool().CreatedBufferCount();
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(BufferPoolGLES::GetBufferPool().CreatedBufferCount(), created);
    device->DestroyGpuProgram(program.release());
    device->DeleteBuffer(vb);
}

TEST_F(GLESDevice, ReflectionDeclaresBlocksMatricesAndSamplers)
{
    // The declared uniforms are all used in the code, since the linker drops unused ones and
    // reflection would not list them.
    const char* source =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "in vec4 _glesVertex;\n"
        "uniform vec4 hlslcc_mtx4x4voror_ObjectToWorld[4];\n"
        "layout(std140) uniform VororInstancingProps { vec4 tint; };\n"
        "uniform float scale;\n"
        "void main() { gl_Position = hlslcc_mtx4x4voror_ObjectToWorld[0] * _glesVertex.x + hlslcc_mtx4x4voror_ObjectToWorld[3]"
        " + tint * scale; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _MainTex;\nuniform sampler2D _Second;\nout vec4 c;\n"
        "void main() { c = texture(_MainTex, vec2(0.5)) + texture(_Second, vec2(0.5)); }\n"
        "#endif\n";
    GpuProgramCreationRequest request;
    std::unique_ptr<GpuProgram> program(device->CreateGpuProgram(kGpuProgramGLSLFirst, source, request));
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(request.layout, nullptr);
    const GpuProgramParamLayout& layout = *request.layout;
    // The uniforms outside a block do not form a constant buffer of their own here, so the one
    // entry is the instancing block.
    ASSERT_EQ(layout.constantBuffers.size(), 1u);
    EXPECT_EQ(layout.constantBuffers[0].kind, kConstantBufferInstancing);
    EXPECT_EQ(layout.constantBuffers[0].bindIndex, 0);
    ASSERT_EQ(layout.constantBuffers[0].values.size(), 1u);
    EXPECT_EQ(layout.constantBuffers[0].values[0].name, GetPropertyNameID("tint"));

    // The object-to-world matrix, sent as an array of four vectors.
    const BuiltinMatrixParamSlot& matrix = layout.builtinMatrices[kProgramMatObjectToWorld];
    EXPECT_GE(matrix.index, 0);
    EXPECT_EQ(matrix.rowCount, 4);
    EXPECT_EQ(matrix.columnCount, 4);
    EXPECT_EQ(matrix.rowArray, 1);

    ASSERT_EQ(layout.textures.size(), 2u);
    const GLuint name = static_cast<GlslGpuProgramGLES*>(program.get())->GetGLName();
    int units = 0;
    for (const ProgramTextureParam& t : layout.textures)
    {
        // Asks the GL program which unit the sampler was set to and compares it with the layout.
        // The bits of units 0 and 1 add up to 3, so the two samplers also got different units.
        GLint unit = -1;
        glGetUniformiv(name, glGetUniformLocation(name, GetPropertyName(t.name)), &unit);
        EXPECT_EQ(unit, t.bindIndex);
        units |= 1 << t.bindIndex;
    }
    EXPECT_EQ(units, 3);
    device->DestroyGpuProgram(program.release());
}

// The world matrix reaches the program both as plain uniforms and inside a
// uniform block (behind another member, so the block offset matters).
TEST_F(GLESDevice, WorldMatrixReachesTheProgram)
{
    // In the second form the 16 byte padding puts the matrix at offset 16 of the block, so a
    // device that ignored the member's offset would write it over the padding and the triangle
    // would land elsewhere.
    const char* declarations[] = {
        "uniform vec4 hlslcc_mtx4x4voror_ObjectToWorld[4];\n",
        "layout(std140) uniform VororPerDraw { vec4 padding; vec4 hlslcc_mtx4x4voror_ObjectToWorld[4]; };\n",
    };
    for (const char* declaration : declarations)
    {
        SCOPED_TRACE(declaration);
        const std::string source = std::string("#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\n") + declaration +
            "void main() { gl_Position = hlslcc_mtx4x4voror_ObjectToWorld[0] * _glesVertex.x + hlslcc_mtx4x4voror_ObjectToWorld[1]"
            " * _glesVertex.y + hlslcc_mtx4x4voror_ObjectToWorld[2] * _glesVertex.z + hlslcc_mtx4x4voror_ObjectToWorld[3] * _glesVertex.w; }\n"
            "#endif\n"
            "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 0.0, 1.0); }\n#endif\n";
        GpuProgramCreationRequest request;
        std::unique_ptr<GpuProgram> program(device->CreateGpuProgram(kGpuProgramGLSLFirst, source.c_str(), request));
        ASSERT_TRUE(program->IsSupported());
        GpuProgram* programs[6] = { program.get() };
        device->SetShadersMainThread(programs, nullptr);
        Matrix4x4f world;
        world.SetTranslate(Vector3f(0.5f, 0.0f, 0.0f)); // 16 pixels to the right
        device->SetWorldMatrix(world);
        const float black[4] = { 0, 0, 0, 1 };
        GfxBuffer* vb = ClearAndDrawTriangle(*device, black);
        const std::vector<uint8_t> pixels = ReadMain();
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // The left edge moves from 16 to 32, and the slanted edge is tested with x - 16,
                // which undoes the shift. The red channel alone tells the triangle from the black
                // background.
                const bool inside = x >= 32 && y >= 16 && (x - 16) + y <= 63;
                wrong += (pixels[size_t(y * kSize + x) * 4] == 255) != inside;
            }
        EXPECT_EQ(wrong, 0);
        device->DestroyGpuProgram(program.release());
        device->DeleteBuffer(vb);
    }
}

TEST_F(GLESDevice, RenderTargetTakesDrawsAndReadbacksStayInside)
{
    RenderSurfaceBase* colour = device->CreateRenderColorSurface(70, 32, 16, 1, 1, 2, 0, 0);
    ASSERT_NE(colour, nullptr);
    // A failed creation can still return a surface marked with this flag, so a non-null pointer
    // alone does not prove success.
    ASSERT_EQ(colour->flags & kSurfaceCreateFailed, 0u);
    RenderTargetSetup setup{};
    setup.color[0] = colour;
    setup.colorCount = 1;
    device->SetRenderTargets(setup);
    device->SetViewport({ 0, 0, 32, 16 });
    const float green[4] = { 0, 1, 0, 1 };
    device->Clear(1, green, 1.0f, 0);

    // Preset to 7, a value that the green clear does not produce, so bytes that were not written
    // stand out.
    std::vector<uint8_t> out(32 * 16 * 4, 7);
    ASSERT_TRUE(device->ReadbackImage(0, 0, 32, 16, 4, out.data()));
    for (size_t i = 0; i < out.size(); i += 4)
        ASSERT_EQ(out[i + 1], 255) << i;
    // On a 32 by 16 target x 1 + 32 = 33 is too wide, y 1 + 16 = 17 too high, a negative x starts
    // outside, and a width of 0 reads nothing. Such rectangles are refused whole, not cut to the
    // part inside.
    struct Rect
    {
        int x, y, w, h;
    } outside[] = { { 1, 0, 32, 16 }, { 0, 1, 32, 16 }, { -1, 0, 4, 4 }, { 0, 0, 0, 4 } };
    for (const Rect& r : outside)
    {
        std::vector<uint8_t> untouched(32 * 16 * 4, 7);
        EXPECT_FALSE(device->ReadbackImage(r.x, r.y, r.w, r.h, 4, untouched.data())) << r.x << "," << r.y;
        EXPECT_EQ(untouched[0], 7);
    }
    // The texture of the surface holds the clear.
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(70)));
    device->DestroyRenderSurface(colour);
    device->InvalidateState();
    EXPECT_EQ(ReadTexture(name, 32, 16)[1], 255);
}

TEST_F(GLESDevice, TheBackBufferTakesTheSizeTheHostDescribes)
{
    // Until the host describes its framebuffer the screen has no known size.
    RenderSurfaceBase* back = device->GetBackBufferColorSurface();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isBackBuffer);
    EXPECT_EQ(back->width, 0);

    // The description is copied into the device's own back buffer record: it is freed right after
    // the call, while the back pointer stays valid and takes the new size.
    RenderSurfaceBase* described = device->AllocRenderSurface(true);
    described->width = 40;
    described->height = 24;
    device->SetBackBufferColorDepthSurface(described, nullptr);
    device->DeallocRenderSurface(described);
    EXPECT_EQ(device->GetBackBufferColorSurface(), back);

    // Targets reset to the screen: the main framebuffer, of the described size.
    RenderTargetSetup setup{};
    setup.color[0] = back;
    setup.colorCount = 1;
    setup.flags = 0x10; // bound at once
    // Without the flag the binding would wait for the first use, and the query right after could
    // still show what was bound before.
    device->SetRenderTargets(setup);
    EXPECT_EQ(device->Api().GetFramebufferBinding(0).name, GLuint(s_MainFramebuffer));
    EXPECT_TRUE(device->IsCurrentTargetBackBuffer());
    EXPECT_EQ(device->GetCurrentTargetWidth(), 40);
    EXPECT_EQ(device->GetCurrentTargetHeight(), 24);
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    EXPECT_TRUE(device->ReadbackImage(0, 0, 40, 24, 4, out.data()));
    // 41 columns would fit the real 64 pixel framebuffer, but the described width of 40 is the
    // limit that counts.
    EXPECT_FALSE(device->ReadbackImage(0, 0, 41, 24, 4, out.data()));
}

TEST_F(GLESDevice, IndexedDrawsUseTheIndexBuffer)
{
    GpuProgramCreationRequest request;
    std::unique_ptr<GpuProgram> program(device->CreateGpuProgram(kGpuProgramGLSLFirst, kRedProgram, request));
    GpuProgram* programs[6] = { program.get() };
    device->SetShadersMainThread(programs, nullptr);
    // A full-screen quad as two triangles; only the second is drawn.
    const float v[] = { -1, -1, -1, 1, 1, 1, 1, -1 };
    const uint16_t indices[] = { 0, 1, 2, 0, 2, 3 };
    GfxBuffer* vb = device->CreateBuffer({ sizeof(v), kGfxBufferVertex, kGfxBufferModeImmutable, 8 }, v);
    GfxBuffer* ib = device->CreateBuffer({ sizeof(indices), kGfxBufferIndex, kGfxBufferModeImmutable, 2 }, indices);
    const float black[4] = { 0, 0, 0, 1 };
    device->Clear(1, black, 1.0f, 0);
    VertexStreamSource stream{ vb, 8 };
    // The index offset is in bytes: 6 skips three 16-bit indices, so indices 0, 2, 3 are drawn,
    // the corners (-1, -1), (1, 1) and (1, -1).
    DrawBuffersRange range{ kPrimitiveTriangles, 6, 3, 0, 0, 4, 1, 0 };
    device->DrawBuffers(ib, &stream, 1, &range, 1, device->GetVertexDeclaration(PositionOnly()), 1);
    const std::vector<uint8_t> pixels = ReadMain();
    // The lower-right half (x > y) is red, the upper-left half black.
    EXPECT_EQ(pixels[size_t(2 * kSize + 60) * 4], 255);
    EXPECT_EQ(pixels[size_t(60 * kSize + 2) * 4], 0);
    device->DestroyGpuProgram(program.release());
    device->DeleteBuffer(vb);
    device->DeleteBuffer(ib);
}

TEST_F(GLESDevice, SheetValuesReachUniformsAndBlocks)
{
    const char* source =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "in vec4 _glesVertex;\n"
        "void main() { gl_Position = _glesVertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Tint;\nuniform float _Scale;\n"
        "layout(std140) uniform Props { vec4 _Offset; };\n"
        "out vec4 c;\nvoid main() { c = _Tint * _Scale + _Offset; }\n"
        "#endif\n";
    std::unique_ptr<GpuProgram> program = ActiveProgram(*device, source);
    ASSERT_TRUE(program && program->IsSupported());
    ShaderPropertySheet sheet;
    const float tint[4] = { 0.25f, 0.5f, 0.0f, 0.5f }, offset[4] = { 0.0f, 0.0f, 0.5f, 0.0f };
    sheet.SetVector(GetPropertyNameID("_Tint"), tint);
    sheet.SetFloat(GetPropertyNameID("_Scale"), 2.0f);
    sheet.SetVector(GetPropertyNameID("_Offset"), offset);
    // Values are looked up by property name id, and the same sheet feeds plain uniforms and the
    // std140 block; _Offset has no plain uniform, so it can arrive through the block alone.
    device->SetShaderPropertiesCopied(sheet);

    const float v[] = { -1, -1, -1, 3, 3, -1 };
    GfxBuffer* vb = device->CreateBuffer({ sizeof(v), kGfxBufferVertex, kGfxBufferModeImmutable, 8 }, v);
    VertexStreamSource stream{ vb, 8 };
    DrawBuffersRange range{ kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0 };
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(PositionOnly()), 1);
    const std::vector<uint8_t> pixels = ReadMain();
    // tint * 2 + offset is (0.5, 1, 0.5, 1). 0.5 * 255 = 127.5 may be rounded either way, hence
    // the tolerance of 1.
    EXPECT_NEAR(pixels[0], 128, 1);
    EXPECT_NEAR(pixels[1], 255, 1);
    EXPECT_NEAR(pixels[2], 128, 1);
    EXPECT_NEAR(pixels[3], 255, 1);
    device->DestroyGpuProgram(program.release());
    device->DeleteBuffer(vb);
}

TEST_F(GLESDevice, CubeAnd3DUploadsCheckTheirData)
{
    const int size = 8;
    std::vector<uint8_t> cube(6 * size * size * 4);
    // A face is 8 * 8 * 4 = 256 bytes, so byte 256 starts face 1 with the value 40, and the last
    // face holds 200.
    for (size_t i = 0; i < cube.size(); ++i)
        cube[i] = uint8_t(i / (size * size * 4) * 40); // each face its own value
    ConsoleCapture console;
    // One byte is missing from the last face; the whole upload is refused, and no texture with
    // five good faces is left behind.
    device->UploadTextureCube(80, cube.data(), cube.size() - 1, size * size * 4, size, 4, 1, 0, 0);
    EXPECT_EQ(device->GetNativeTexturePointer(80), nullptr) << "short data makes no texture";
    device->UploadTextureCube(80, cube.data(), cube.size(), size * size * 4, size, 4, 1, 0, 0);
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(80)));
    ASSERT_NE(name, 0u);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    for (int side = 0; side < 6; ++side)
    {
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(side), name, 0);
        uint8_t pixel[4] = {};
        glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], side * 40) << side;
    }
    glDeleteFramebuffers(1, &fb);
    // The framebuffer calls above went past the device, whose cached read binding is out of date
    // until it is reset.
    device->InvalidateState();

    std::vector<uint8_t> volume(4 * 4 * 4 * 4, 1);
    device->UploadTexture3D(81, volume.data(), volume.size() - 4, 4, 4, 4, 4, 1, 0);
    EXPECT_EQ(device->GetNativeTexturePointer(81), nullptr);
    device->UploadTexture3D(81, volume.data(), volume.size(), 4, 4, 4, 4, 1, 0);
    EXPECT_NE(device->GetNativeTexturePointer(81), nullptr);
    EXPECT_EQ(console.Count("upload refused"), 2u) << console.Get();
}

namespace
{
// These count without forwarding, so GL's real state stays as it was and the test looks at the
// device's cache alone.
int gStateCalls = 0;
void CountBlendFunc(GLenum, GLenum, GLenum, GLenum) { ++gStateCalls; }
void CountBlendEquation(GLenum, GLenum) { ++gStateCalls; }
void CountDepthFunc(GLenum) { ++gStateCalls; }
void CountDepthMask(GLboolean) { ++gStateCalls; }
void CountCap(GLenum) { ++gStateCalls; }
void CountCullFace(GLenum) { ++gStateCalls; }
void CountPolygonOffset(GLfloat, GLfloat) { ++gStateCalls; }
void CountStencilFunc(GLenum, GLenum, GLint, GLuint) { ++gStateCalls; }
void CountStencilOp(GLenum, GLenum, GLenum, GLenum) { ++gStateCalls; }
void CountStencilMask(GLuint) { ++gStateCalls; }
void CountColorMask(GLboolean, GLboolean, GLboolean, GLboolean) { ++gStateCalls; }
} // namespace

TEST_F(GLESDevice, SettingTheSameStateAgainMakesNoCalls)
{
    GfxBlendState blend{};
    for (GfxBlendTarget& t : blend.targets)
        t = { 15, 5, 10, 1, 0, 0, 0, 0 }; // alpha blending
    const GfxDepthState depth{ 1, 4 };
    const GfxRasterState raster{ 1, 2, 1.5f };
    const GfxStencilState stencil{ 1, 255, 255, 0, { 3, 2, 0, 0 }, { 3, 2, 0, 0 } };
    DeviceBlendState* b = device->CreateBlendState(blend);
    DeviceDepthState* d = device->CreateDepthState(depth);
    DeviceRasterState* r = device->CreateRasterState(raster);
    DeviceStencilState* s = device->CreateStencilState(stencil);
    EXPECT_EQ(device->CreateBlendState(blend), b) << "one object per description";

    auto& gl = device->Api().gl;
    // The whole function table is copied, so one assignment at the end puts the twelve entries
    // back.
    const auto saved = gl;
    gl.glBlendFuncSeparate = &CountBlendFunc;
    gl.glBlendEquationSeparate = &CountBlendEquation;
    gl.glDepthFunc = &CountDepthFunc;
    gl.glDepthMask = &CountDepthMask;
    gl.glEnable = &CountCap;
    gl.glDisable = &CountCap;
    gl.glCullFace = &CountCullFace;
    gl.glPolygonOffset = &CountPolygonOffset;
    gl.glStencilFuncSeparate = &CountStencilFunc;
    gl.glStencilOpSeparate = &CountStencilOp;
    gl.glStencilMask = &CountStencilMask;
    gl.glColorMask = &CountColorMask;
    auto apply = [&] {
        device->SetBlendState(b);
        device->SetDepthState(d);
        device->SetRasterState(r);
        device->SetStencilState(s, 3);
    };
    gStateCalls = 0;
    // The first round has to make calls, or a count of 0 in the second would prove nothing.
    apply();
    EXPECT_GT(gStateCalls, 0);
    gStateCalls = 0;
    apply();
    EXPECT_EQ(gStateCalls, 0);
    gl = saved;
}

namespace
{
// A new colour surface made the render target, its viewport set and cleared.
RenderSurfaceBase* ClearedTarget(GfxDeviceGLES& device, uint32_t textureID, int width, int height, const float color[4], uint32_t flags = 0)
{
    RenderSurfaceBase* surface = device.CreateRenderColorSurface(textureID, width, height, 1, 1, 2, 0, flags);
    if (!surface)
        return nullptr;
    RenderTargetSetup setup{};
    setup.color[0] = surface;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    device.SetViewport({ 0, 0, width, height });
    // The clear is the first use of the new target, so it also makes the device bind the
    // framebuffer; callers rely on this when they ask for the binding right after this helper.
    device.Clear(1, color, 1.0f, 0);
    return surface;
}

GLuint NativeName(GfxDeviceGLES& device, uint32_t textureID)
{
    // Native texture pointers carry the GL name as an integer, not an address; an unknown id gives
    // null and so name 0.
    return GLuint(reinterpret_cast<uintptr_t>(device.GetNativeTexturePointer(textureID)));
}
} // namespace

TEST_F(GLESDevice, BlitProgramDrawsATextureTexelForTexel)
{
    std::vector<uint8_t> texels(8 * 4 * 4);
    // Neighbouring texels differ, and so do the rows, so a shifted, flipped or filtered blit would
    // not compare equal; alpha is then set to 255 throughout.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 7 + 3);
    for (size_t i = 3; i < texels.size(); i += 4)
        texels[i] = 255;
    device->UploadTexture2D(80, 2, texels.data(), texels.size(), 8, 4, 4, 1, 0, 0);
    const float black[4] = { 0, 0, 0, 1 };
    RenderSurfaceBase* target = ClearedTarget(*device, 81, 8, 4, black);
    ASSERT_NE(target, nullptr);
    const float whole[4] = { 0, 0, 1, 1 };
    // The rectangle is in texture coordinates, the full 0 to 1 range. Source and target are both 8
    // by 4, so each pixel centre falls on a texel centre.
    device->BlitTexture(80, whole);
    std::vector<uint8_t> out(texels.size());
    ASSERT_TRUE(device->ReadbackImage(0, 0, 8, 4, 4, out.data()));
    EXPECT_EQ(out, texels);

    // A 2x2 rectangle of the source into the bottom-left corner of the target.
    device->Clear(1, black, 1.0f, 0);
    // Here the rectangles are in texels and pixels: target pixel (x, y) shows source texel (x + 4,
    // y + 2), so (1, 1) takes (5, 3). The rest of the target has to keep the black of the clear.
    device->BlitTextureRect(80, 8, 4, { 4, 2, 2, 2 }, { 0, 0, 2, 2 });
    ASSERT_TRUE(device->ReadbackImage(0, 0, 8, 4, 4, out.data()));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* got = &out[size_t(y * 8 + x) * 4];
            if (x < 2 && y < 2)
                EXPECT_EQ(std::memcmp(got, &texels[size_t((y + 2) * 8 + x + 4) * 4], 4), 0) << x << "," << y;
            else
                EXPECT_EQ(got[0] | got[1] | got[2], 0) << x << "," << y;
        }
    EXPECT_EQ(device->GetViewport().width, 8) << "the viewport is restored";
    device->DestroyRenderSurface(target);
}

TEST_F(GLESDevice, ResolveCopiesOneSurfaceIntoAnother)
{
    RenderSurfaceBase* to = device->CreateRenderColorSurface(83, 16, 16, 1, 1, 2, 0, 0);
    const float teal[4] = { 0, 0.5f, 1, 1 };
    RenderSurfaceBase* from = ClearedTarget(*device, 82, 16, 16, teal);
    ASSERT_TRUE(from && to);
    // The result is read from the texture of the destination, 83, which was neither cleared nor
    // drawn into, so the teal can come from the resolve alone.
    device->ResolveColorSurface(from, to);
    const std::vector<uint8_t> pixels = ReadTexture(NativeName(*device, 83), 16, 16);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        ASSERT_EQ(pixels[i], 0) << i;
        ASSERT_NEAR(pixels[i + 1], 128, 1) << i;
        ASSERT_EQ(pixels[i + 2], 255) << i;
    }
    device->DestroyRenderSurface(from);
    device->DestroyRenderSurface(to);
}

namespace
{
// One texel of a mip level of a GL texture.
std::array<uint8_t, 4> TexelOfLevel(GLuint texture, int level)
{
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    // A framebuffer can attach one chosen mip level, which is how a level can be read in ES, where
    // there is no call that reads a texture directly.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    std::array<uint8_t, 4> texel{};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    // Deleting the bound framebuffer makes GL fall back to read framebuffer 0, and the former
    // binding is not put back here.
    glDeleteFramebuffers(1, &fb);
    return texel;
}
} // namespace

TEST_F(GLESDevice, MipsFollowDrawsAtTheNextTargetSwitchOrOnRequest)
{
    // Flag 0x2 gives the surface a mip chain and 0x80 has it filled without a call. Level 2 of a
    // 16 pixel surface is 4 pixels wide and is not touched by the clear of level 0, so red there
    // proves that the mips were made.
    struct Case
    {
        const char* what;
        uint32_t flags;
        bool explicitCall;
        uint8_t expectedRed;
    } cases[] = {
        { "automatic", 0x2 | 0x80, false, 255 },
        { "on request", 0x2, true, 255 },
    };
    uint32_t id = 90;
    for (const Case& c : cases)
    {
        const float red[4] = { 1, 0, 0, 1 };
        RenderSurfaceBase* surface = ClearedTarget(*device, id, 16, 16, red, c.flags);
        ASSERT_NE(surface, nullptr);
        RenderTargetSetup main{};
        // An empty setup goes back to the main framebuffer. Leaving the surface is the moment when
        // the automatic case makes its mips.
        device->SetRenderTargets(main);
        if (c.explicitCall)
            device->GenerateMips(surface);
        EXPECT_EQ(TexelOfLevel(NativeName(*device, id), 2)[0], c.expectedRed) << c.what;
        device->DestroyRenderSurface(surface);
        ++id;
    }
}

TEST_F(GLESDevice, GrabCopiesTheCurrentTargetIntoATexture)
{
    const float black[4] = { 0, 0, 0, 1 };
    RenderSurfaceBase* surface = ClearedTarget(*device, 95, 8, 8, black);
    ASSERT_NE(surface, nullptr);
    RenderTargetSetup main{};
    device->SetRenderTargets(main);
    device->SetViewport({ 0, 0, kSize, kSize });
    const float blue[4] = { 0, 0, 1, 1 };
    device->Clear(1, blue, 1.0f, 0);
    // A rectangle reaching past the target's corner copies what lies inside.
    device->GrabIntoRenderTexture(surface, nullptr, kSize - 4, kSize - 4, 8, 8);
    // Starting at (60, 60), 4 of the 8 columns and rows exist: texel (3, 3) is blue, while (4, 4)
    // keeps the black from the surface's own clear.
    const std::vector<uint8_t> pixels = ReadTexture(NativeName(*device, 95), 8, 8);
    EXPECT_EQ(pixels[2], 255);              // (0, 0) came from the target
    EXPECT_EQ(pixels[(3 * 8 + 3) * 4 + 2], 255);
    EXPECT_EQ(pixels[(4 * 8 + 4) * 4 + 2], 0); // outside the target: untouched
    device->GrabIntoRenderTexture(nullptr, nullptr, 0, 0, 8, 8);
    device->DestroyRenderSurface(surface);
}

TEST_F(GLESDevice, IndirectDispatchReadsArgumentsAComputeWrote)
{
    const char* writeArgs =
        "#version 310 es\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) buffer Args { uint groups[3]; };\n"
        "void main() { groups[0] = 2u; groups[1] = 1u; groups[2] = 1u; }\n";
    const char* mark =
        "#version 310 es\n"
        "layout(local_size_x = 64) in;\n"
        "layout(std430, binding = 0) buffer Data { uint v[]; };\n"
        "void main() { v[gl_GlobalInvocationID.x] = 1u; }\n";
    void* writer = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(writeArgs), std::strlen(writeArgs));
    void* marker = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(mark), std::strlen(mark));
    ASSERT_TRUE(writer && marker);
    const uint32_t args = 5, data = 6;
    // Zero groups to begin with, so marks can appear only if the dispatch reads what the first
    // shader wrote.
    const uint32_t zeros[3] = {};
    device->CreateComputeBuffer(args, 3, 4, 0);
    device->SetComputeBufferData(args, zeros, sizeof(zeros), 0);
    std::vector<uint32_t> values(256, 0);
    device->CreateComputeBuffer(data, values.size(), 4, 0);
    device->SetComputeBufferData(data, values.data(), values.size() * 4, 0);
    device->SetRandomWriteTargetBuffer(0, args);
    device->DispatchComputeProgram(writer, 1, 1, 1);

    device->Api().gl.glMemoryBarrier = &CountBarrier;
    // Cleared after the writing dispatch, so the command barrier looked for below can come only
    // from the indirect calls.
    gBarrierBits = 0;
    device->SetRandomWriteTargetBuffer(0, data);
    {
        ConsoleCapture console;
        device->DispatchComputeProgramIndirect(marker, args, 2); // not a word offset
        // The three group counts take 12 bytes, and 4 + 12 = 16 is more than the 12 the buffer
        // has.
        device->DispatchComputeProgramIndirect(marker, args, 4); // runs past the buffer
        EXPECT_EQ(console.Count("Indirect arguments"), 2u);
    }
    EXPECT_EQ(gBarrierBits & GL_COMMAND_BARRIER_BIT, 0u) << "refused calls make no barrier";
    device->DispatchComputeProgramIndirect(marker, args, 0);
    EXPECT_NE(gBarrierBits & GL_COMMAND_BARRIER_BIT, 0u) << "the written arguments are made visible first";
    device->Api().gl.glMemoryBarrier = &::glMemoryBarrier;

    device->GetComputeBufferData(data, values.data(), values.size() * 4, 0);
    // 2 groups of 64 mark the first 128 of 256 values; the untouched half shows that the group
    // count was honoured.
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i < 128 ? 1u : 0u) << i;
    device->DestroyComputeProgram(writer);
    device->DestroyComputeProgram(marker);
    device->DestroyComputeBuffer(args);
    device->DestroyComputeBuffer(data);
}

TEST_F(GLESDevice, IndirectDrawTakesItsCountsFromABuffer)
{
    const std::string source = CoverProgram("out vec4 colour;\nvoid main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    std::unique_ptr<GpuProgram> program = ActiveProgram(*device, source.c_str());
    ASSERT_TRUE(program && program->IsSupported());
    const uint32_t args = 7;
    // A draw takes four words. Offset 16 skips the first four, a draw of no vertices, and reaches
    // 3 vertices and 1 instance.
    const uint32_t counts[8] = { 0, 0, 0, 0, 3, 1, 0, 0 }; // the draw at offset 16
    device->CreateComputeBuffer(args, 8, 4, 0);
    device->SetComputeBufferData(args, counts, sizeof(counts), 0);
    const float black[4] = { 0, 0, 0, 1 };
    device->Clear(1, black, 1.0f, 0);
    device->DrawNullGeometryIndirect(kPrimitiveTriangles, args, 16);
    std::vector<uint8_t> pixels = ReadMain();
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[(size_t(kSize) * kSize - 1) * 4 + 1], 255);

    const uint16_t indices[3] = { 0, 1, 2 };
    GfxBuffer* ib = device->CreateBuffer({ sizeof(indices), kGfxBufferIndex, kGfxBufferModeImmutable, 2 }, indices);
    // An indexed draw takes five words: 3 indices, 1 instance, then zeros for the first index, the
    // base vertex and the last word.
    const uint32_t indexed[5] = { 3, 1, 0, 0, 0 };
    device->SetComputeBufferData(args, indexed, sizeof(indexed), 0);
    device->Clear(1, black, 1.0f, 0);
    device->DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, ib, args, 0);
    pixels = ReadMain();
    EXPECT_EQ(pixels[1], 255);
    device->DeleteBuffer(ib);
    device->DestroyComputeBuffer(args);
    device->DestroyGpuProgram(program.release());
}

TEST_F(GLESDevice, EachColourTargetTakesItsOwnBlendWhenAsked)
{
    const std::string source = CoverProgram("layout(location = 0) out vec4 first;\nlayout(location = 1) out vec4 second;\n"
                                            "void main() { first = vec4(1.0, 0.0, 0.0, 1.0); second = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    RenderSurfaceBase* a = device->CreateRenderColorSurface(100, 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceBase* b = device->CreateRenderColorSurface(101, 8, 8, 1, 1, 2, 0, 0);
    ASSERT_TRUE(a && b);
    RenderTargetSetup setup{};
    setup.color[0] = a;
    setup.color[1] = b;
    setup.colorCount = 2;
    device->SetRenderTargets(setup);
    device->SetViewport({ 0, 0, 8, 8 });
    std::unique_ptr<GpuProgram> program = ActiveProgram(*device, source.c_str());
    ASSERT_TRUE(program && program->IsSupported());

    const struct
    {
        const char* what;
        uint32_t flags;
        uint8_t secondMask;
        uint8_t secondGreen; // what the second target holds afterwards
    } cases[] = {
        { "per target: the second writes nothing", 1, 0, 0 },
        { "one blend for all: target 0's mask for every target", 0, 0, 255 },
    };
    for (const auto& c : cases)
    {
        const float blue[4] = { 0, 0, 1, 1 };
        // A clear obeys the colour write masks, so a state that writes to both targets is set
        // first; the mask of 0 left by the first case would keep the second target from turning
        // blue.
        device->SetBlendState(device->CreateBlendState([] {
            GfxBlendState all{};
            for (GfxBlendTarget& t : all.targets)
                t = { 15, 1, 0, 1, 0, 0, 0, 0 };
            return all;
        }()));
        device->Clear(1, blue, 1.0f, 0);
        GfxBlendState state{};
        for (GfxBlendTarget& t : state.targets)
            t = { 15, 1, 0, 1, 0, 0, 0, 0 };
        state.targets[1].writeMask = c.secondMask;
        // In this field 1 makes each target follow its own entry, and 0 makes entry 0 serve both.
        // With the second mask at 0 the second target keeps green 0 in the one case and takes 255
        // in the other.
        state.alphaToMask = c.flags;
        device->SetBlendState(device->CreateBlendState(state));
        device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_EQ(ReadTexture(NativeName(*device, 100), 8, 8)[0], 255) << c.what;
        EXPECT_EQ(ReadTexture(NativeName(*device, 101), 8, 8)[1], c.secondGreen) << c.what;
    }
    device->DestroyGpuProgram(program.release());
    device->DestroyRenderSurface(a);
    device->DestroyRenderSurface(b);
}

namespace
{
// These forward as well as count: the samplers are queried from the context afterwards and have to
// be really bound.
int gTextureBinds = 0, gSamplerBinds = 0;
void CountAndBindTexture(GLenum target, GLuint name)
{
    ++gTextureBinds;
    ::glBindTexture(target, name);
}
void CountAndBindSampler(GLuint unit, GLuint sampler)
{
    ++gSamplerBinds;
    ::glBindSampler(unit, sampler);
}
GLint BoundSampler(int unit)
{
    // GL answers the sampler query for the active unit, so the unit is made active first, without
    // the device knowing.
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    GLint sampler = -1;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    return sampler;
}
} // namespace

TEST_F(GLESDevice, TextureStateBindsOnceAndTakesTheModesSampler)
{
    ASSERT_TRUE(device->Api().Caps().hasSamplerObjects);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    auto& gl = device->Api().gl;
    gl.glBindTexture = &CountAndBindTexture;
    gl.glBindSampler = &CountAndBindSampler;
    gTextureBinds = gSamplerBinds = 0;
    struct Case
    {
        int mode;
        GLint minFilter, wrap; // 0: no sampler object
    };
    // Modes 0 to 3 combine two choices: bit 0 picks linear over nearest and bit 1 repeat over
    // clamp, so mode 2 is nearest with repeat. Mode 4 takes no sampler object.
    const Case cases[] = { { 0, GL_NEAREST, GL_CLAMP_TO_EDGE }, { 1, GL_LINEAR, GL_CLAMP_TO_EDGE }, { 2, GL_NEAREST, GL_REPEAT },
        { 3, GL_LINEAR, GL_REPEAT }, { 4, 0, 0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        gSamplerBinds = 0;
        for (int twice = 0; twice < 2; ++twice)
            device->SetTextureState(texture, GL_TEXTURE_2D, 3, c.mode);
        // The second of two equal calls is answered by the cache. Mode 4 also counts one bind, as
        // it takes the sampler of mode 3 off the unit.
        EXPECT_EQ(gSamplerBinds, 1);
        const GLint sampler = BoundSampler(3);
        if (c.minFilter == 0)
        {
            EXPECT_EQ(sampler, 0);
            continue;
        }
        ASSERT_NE(sampler, 0);
        GLint minFilter = 0, wrap = 0;
        glGetSamplerParameteriv(GLuint(sampler), GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetSamplerParameteriv(GLuint(sampler), GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(minFilter, c.minFilter);
        EXPECT_EQ(wrap, c.wrap);
    }
    // Ten calls with the same texture on the same unit bind it once; the mode changes the sampler
    // and not the texture.
    EXPECT_EQ(gTextureBinds, 1);

    // Without compute shaders the sampler objects are left alone.
    device->Api().MutableCaps().hasComputeShaders = false;
    gSamplerBinds = 0;
    device->SetTextureState(texture, GL_TEXTURE_2D, 3, 1);
    EXPECT_EQ(gSamplerBinds, 0);
    device->Api().MutableCaps().hasComputeShaders = true;
    gl.glBindTexture = &::glBindTexture;
    gl.glBindSampler = &::glBindSampler;
    glDeleteTextures(1, &texture);
}

TEST_F(GLESDevice, TextureParamsFollowTheMipsAndTheAnisotropyLimit)
{
    const uint8_t pixels[4 * 4 * 4] = {};
    device->UploadTexture2D(77, 2, pixels, sizeof(pixels), 4, 4, 4, 1, 0, 0);
    const GLuint name = device->FindTexture(77)->name;
    // Trilinear without mips samples bilinearly; clamp and anisotropy 64 asked.
    device->SetTextureParams(77, 2, 2, 1, 64, 0.0f);
    glBindTexture(GL_TEXTURE_2D, name);
    GLint minFilter = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    // The upload made a single level, so the trilinear request ends as GL_LINEAR without a mipmap
    // part.
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    const GraphicsCapsGLES& caps = device->Api().Caps();
    if (caps.hasAnisoFilter)
    {
        GLfloat aniso = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
        // The request of 64 is cut to the largest value the context allows; with a maximum of 16
        // the texture gets 16.
        EXPECT_EQ(int(aniso), std::min(64, caps.maxAnisotropy));
    }
    device->DeleteTexture(77);
}

TEST_F(GLESDevice, SRGBWriteSwitchesConversionWhereTheContextAllows)
{
    const GraphicsCapsGLES& caps = device->Api().Caps();
    // The switch is an extension in ES; without it the conversion depends on the format of the
    // target and there is nothing to test.
    if (!caps.hasSRGBWriteControl)
        GTEST_SKIP() << "the context cannot switch sRGB conversion";
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
    device->SetSRGBWrite(true);
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
    EXPECT_TRUE(device->GetSRGBWrite());
    // A state reset keeps what was asked for.
    device->InvalidateState();
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
    device->SetSRGBWrite(false);
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
    EXPECT_FALSE(device->GetSRGBWrite());
}

namespace
{
void MisbehavingPlugin(int)
{
    // Leaves a GL_INVALID_ENUM behind for the device to report, and the two calls after it change
    // state behind the device's caches.
    glEnable(0x1234); // not a capability
    glEnable(GL_BLEND);
    glDepthFunc(GL_NEVER);
}
} // namespace

TEST_F(GLESDevice, PluginEventsReportErrorsAndForgetTheirState)
{
    ConsoleCapture console;
    // The device reports the plug-in's error under a heading of its own and then resets its
    // states: blending is off again and the depth function back at GL_ALWAYS. The error queue has
    // to be empty afterwards, or a later check would blame other code.
    device->InsertCustomPluginEvent(&MisbehavingPlugin, 7);
    EXPECT_EQ(console.Count("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"), 1u) << console.Get();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_ALWAYS);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace
{
void* ComputeProgram(GfxDeviceGLES& device, const char* source)
{
    return device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
}
} // namespace

TEST_F(GLESDevice, RandomWriteTargetsStayInsideTheirEightSlots)
{
    ConsoleCapture console;
    // Slots run from 0 to 7: 8 and -1 are one step outside on either side, are reported and leave
    // no target active.
    device->SetRandomWriteTargetBuffer(8, 5);
    device->SetRandomWriteTargetTexture(-1, 5);
    EXPECT_EQ(console.Count("Random write target index out of bounds"), 2u) << console.Get();
    EXPECT_FALSE(device->HasActiveRandomWriteTargets());
    device->SetRandomWriteTargetTexture(7, 5);
    EXPECT_TRUE(device->HasActiveRandomWriteTargets());
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasActiveRandomWriteTargets());
}

TEST_F(GLESDevice, ComputeWritesAnImageThatALaterDrawWaitsFor)
{
    const std::vector<uint8_t> black(8 * 8 * 4, 0);
    device->UploadTexture2D(41, 2, black.data(), black.size(), 8, 8, 4, 1, 0, 0);
    void* program = ComputeProgram(*device,
        "#version 310 es\n"
        "layout(local_size_x = 8, local_size_y = 8) in;\n"
        "layout(rgba8, binding = 2) writeonly uniform highp image2D target;\n"
        "void main() { ivec2 p = ivec2(gl_GlobalInvocationID.xy); imageStore(target, p, vec4(float(p.x) / 255.0, 0.0, 1.0, 1.0)); }\n");
    ASSERT_NE(program, nullptr);
    device->SetRandomWriteTargetTexture(2, 41);
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->ClearRandomWriteTargets();

    // Sampling the texture afterwards waits for the image writes once.
    device->Api().gl.glMemoryBarrier = &CountBarrier;
    gBarriers = 0;
    gBarrierBits = 0;
    const GfxTextureBinding binding{ 0, -1, 41 };
    device->SetTextures(1, 1, &binding);
    // The first call finds the bound texture written since the last barrier and waits; the second
    // finds nothing new to wait for.
    device->BeforeDrawCall();
    device->BeforeDrawCall();
    EXPECT_EQ(gBarriers, 1);
    EXPECT_TRUE(gBarrierBits & GL_TEXTURE_FETCH_BARRIER_BIT);
    device->Api().gl.glMemoryBarrier = &::glMemoryBarrier;

    // The device's barrier covered sampling. ReadTexture attaches the texture to a framebuffer of
    // its own, which needs the framebuffer bit and is not known to the device.
    glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    const std::vector<uint8_t> pixels = ReadTexture(device->FindTexture(41)->name, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = &pixels[size_t(y * 8 + x) * 4];
            ASSERT_EQ(p[0], x) << x << "," << y;
            ASSERT_EQ(p[2], 255);
        }
    device->DestroyComputeProgram(program);
    device->DeleteTexture(41);
}

TEST_F(GLESDevice, AppendCountersShareOneSlotAndKeepTheirCounts)
{
    void* program = ComputeProgram(*device,
        "#version 310 es\n"
        "layout(local_size_x = 1) in;\n"
        "layout(binding = 0, offset = 0) uniform atomic_uint count;\n"
        "layout(std430, binding = 0) buffer Data { uint v[]; };\n"
        "void main() { uint i = atomicCounterIncrement(count); v[i % 64u] = gl_GlobalInvocationID.x; }\n");
    ASSERT_NE(program, nullptr);
    const uint32_t a = 51, b = 52, counts = 53;
    // Flag 0x2 gives a buffer a hidden counter besides its 64 elements.
    device->CreateComputeBuffer(a, 64, 4, 0x2);
    device->CreateComputeBuffer(b, 64, 4, 0x2);
    device->CreateComputeBuffer(counts, 4, 4, 0);
    device->SetComputeBufferCounterValue(a, 0);
    // b starts at 100, so i % 64 in the shader is what keeps its writes inside the 64 elements:
    // count 100 lands at element 36.
    device->SetComputeBufferCounterValue(b, 100);
    // Both buffers count in the same slot in turn; each keeps its own count.
    const struct
    {
        uint32_t buffer;
        int invocations;
    } runs[] = { { a, 8 }, { b, 4 }, { a, 2 } };
    for (const auto& run : runs)
    {
        // Switching the slot to another buffer has to save the count of the old one and load that
        // of the new. a counts 0 + 8 + 2 = 10 over two turns with b in between, b 100 + 4 = 104.
        device->SetRandomWriteTargetBuffer(0, run.buffer);
        device->DispatchComputeProgram(program, run.invocations, 1, 1);
    }
    device->CopyComputeBufferCount(a, counts, 0);
    device->CopyComputeBufferCount(b, counts, 4);
    uint32_t out[4] = {};
    device->GetComputeBufferData(counts, out, sizeof(out), 0);
    EXPECT_EQ(out[0], 10u);
    EXPECT_EQ(out[1], 104u);

    // Setting a count while the buffer holds the slot reaches the shader.
    device->SetComputeBufferCounterValue(a, 1000);
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->CopyComputeBufferCount(a, counts, 8);
    // A destination offset past the end is refused.
    ConsoleCapture console;
    // The buffer has 4 * 4 = 16 bytes, so offset 16 is the first one outside.
    device->CopyComputeBufferCount(a, counts, 16);
    EXPECT_EQ(console.Count("CopyCount"), 1u);
    device->GetComputeBufferData(counts, out, sizeof(out), 0);
    EXPECT_EQ(out[2], 1001u);
    device->ClearRandomWriteTargets();
    device->DestroyComputeProgram(program);
    for (uint32_t id : { a, b, counts })
        device->DestroyComputeBuffer(id);
}

TEST_F(GLESDevice, ComputeConstantBuffersFeedTheDispatch)
{
    void* program = ComputeProgram(*device,
        "#version 310 es\n"
        "layout(local_size_x = 4) in;\n"
        "layout(std140, binding = 1) uniform Params { uvec4 scale; };\n"
        "layout(std430, binding = 0) buffer Data { uint v[]; };\n"
        "void main() { v[gl_GlobalInvocationID.x] = scale[gl_GlobalInvocationID.x] * 10u; }\n");
    ASSERT_NE(program, nullptr);
    // Two buffers of 16 bytes each; the contents follow one another without gaps, so words 4 to 7
    // belong to the second.
    const uint32_t sizes[2] = { 16, 16 };
    uint32_t ids[2] = {};
    device->CreateComputeConstantBuffers(2, sizes, ids);
    ASSERT_NE(ids[1], 0u);
    const uint32_t contents[8] = { 0, 0, 0, 0, 1, 2, 3, 4 };
    device->UpdateComputeConstantBuffers(2, ids, contents);
    device->CreateComputeBuffer(61, 4, 4, 0);
    device->SetRandomWriteTargetBuffer(0, 61);
    // The shader reads binding 1, which the second buffer has to fill. The first holds zeros, so a
    // mix-up would give 0 in place of 10 to 40.
    device->DispatchComputeProgram(program, 1, 1, 1);
    uint32_t out[4] = {};
    device->GetComputeBufferData(61, out, sizeof(out), 0);
    EXPECT_EQ(out[0], 10u);
    EXPECT_EQ(out[3], 40u);
    device->ClearRandomWriteTargets();
    device->DestroyComputeConstantBuffers(2, ids);
    device->DestroyComputeBuffer(61);
    device->DestroyComputeProgram(program);
}

TEST_F(GLESDevice, AliasedSurfacesKeepTheirGLObjectsUntilTheLastGoes)
{
    // Single-sampled surfaces are backed by a texture and multisampled ones by a renderbuffer, so
    // the two sample counts test the sharing of both kinds of object.
    for (int samples : { 1, 4 })
    {
        SCOPED_TRACE(samples);
        RenderSurfaceBase* first = device->CreateRenderColorSurface(90, 16, 16, samples, 1, 2, 0, 0);
        ASSERT_NE(first, nullptr);
        RenderSurfaceBase* second = device->CreateAliasedRenderSurface(91, first);
        const GLuint texture = samples == 1 ? device->FindTexture(90)->name : 0;
        if (samples == 1)
        {
            ASSERT_NE(device->FindTexture(91), nullptr);
            EXPECT_EQ(device->FindTexture(91)->name, texture);
        }
        // What the surfaces hold: their GL names sit behind the engine record.
        GLuint renderbuffer = 0;
        // The test depends on the layout of the device's surface type: the base record, then two
        // GL names, the second being the renderbuffer. A change to that type has to be followed
        // here.
        std::memcpy(&renderbuffer, reinterpret_cast<const uint8_t*>(first) + sizeof(RenderSurfaceBase) + sizeof(GLuint), sizeof(GLuint));
        // With surface and texture id 90 gone the GL object has to live on, as surface 91 still
        // refers to it.
        device->DestroyRenderSurface(first);
        device->DeleteTexture(90);
        if (samples == 1)
            EXPECT_TRUE(glIsTexture(texture));
        else
            EXPECT_TRUE(glIsRenderbuffer(renderbuffer));

        // The alias still renders.
        RenderTargetSetup setup{};
        setup.color[0] = second;
        setup.colorCount = 1;
        device->SetRenderTargets(setup);
        const float blue[4] = { 0, 0, 1, 1 };
        device->Clear(1, blue, 1.0f, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // The last user goes, and with it the GL object; a name still known to GL after this would
        // be a leak.
        device->DestroyRenderSurface(second);
        device->DeleteTexture(91);
        if (samples == 1)
            EXPECT_FALSE(glIsTexture(texture));
        else
            EXPECT_FALSE(glIsRenderbuffer(renderbuffer));
    }
}

namespace
{
// Counted and forwarded: the pixels are read back afterwards, so the clears have to happen.
int gClears = 0, gInvalidates = 0;
void CountClear(GLbitfield bits)
{
    ++gClears;
    ::glClear(bits);
}
void CountInvalidate(GLenum target, GLsizei n, const GLenum* list)
{
    ++gInvalidates;
    ::glInvalidateFramebuffer(target, n, list);
}
} // namespace

TEST_F(GLESDevice, LoadAndStoreActionsClearAndDropContentsWhenDue)
{
    // A tiled GPU: contents not needed are cleared instead of loaded.
    device->Api().MutableCaps().vendor.isMali = true;
    RenderSurfaceBase* colour = device->CreateRenderColorSurface(95, 8, 8, 1, 1, 2, 0, 0);
    RenderTargetSetup keep{};
    keep.color[0] = colour;
    keep.colorCount = 1;
    device->SetRenderTargets(keep);
    device->SetViewport({ 0, 0, 8, 8 });
    const float green[4] = { 0, 1, 0, 1 };
    device->Clear(1, green, 1.0f, 0);
    auto& gl = device->Api().gl;
    gl.glClear = &CountClear;
    gl.glInvalidateFramebuffer = &CountInvalidate;

    // Load action 0 keeps the contents and 2 gives them up. With the vendor flag set above, giving
    // up means a clear to opaque black, unless the pass starts with a clear of its own, which then
    // is the one clear counted.
    const struct
    {
        uint8_t load;
        bool clearFirst;
        int clears;
        uint8_t green; // what a read then finds
    } cases[] = { { 0, false, 0, 255 }, { 2, false, 1, 0 }, { 2, true, 1, 255 } };
    const RenderTargetSetup back{};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.load) * 10 + c.clearFirst);
        // Fills the surface with green and leaves it, so that setting it again starts a new pass
        // in which the load action counts.
        device->SetRenderTargets(keep);
        device->Clear(1, green, 1.0f, 0);
        device->SetRenderTargets(back);
        RenderTargetSetup setup = keep;
        setup.colorLoadAction[0] = c.load;
        device->SetRenderTargets(setup);
        // Zeroed after the targets are set: the load clear is held back until the first use, so it
        // still falls inside the count.
        gClears = 0;
        // A clear of the whole target takes the place of the load clear.
        if (c.clearFirst)
            device->Clear(1, green, 1.0f, 0);
        std::vector<uint8_t> out(8 * 8 * 4);
        ASSERT_TRUE(device->ReadbackImage(0, 0, 8, 8, 4, out.data()));
        EXPECT_EQ(gClears, c.clears);
        EXPECT_EQ(out[1], c.green);
        EXPECT_EQ(out[3], 255);
    }

    // Contents not kept after the pass are dropped when the next targets come;
    // the same targets set again take the store action asked for last.
    RenderTargetSetup drop = keep;
    drop.colorStoreAction[0] = 1;
    // A sequence sets the same surface once or twice with different store actions, and the last
    // one decides: drop then keep invalidates nothing, keep then drop invalidates once.
    const struct
    {
        std::vector<const RenderTargetSetup*> sequence;
        int invalidates;
    } stores[] = { { { &drop }, 1 }, { { &keep }, 0 }, { { &drop, &keep }, 0 }, { { &keep, &drop }, 1 } };
    for (const auto& c : stores)
    {
        SCOPED_TRACE(c.sequence.size() * 10 + c.invalidates);
        device->SetRenderTargets(*c.sequence[0]);
        device->Clear(1, green, 1.0f, 0);
        for (size_t i = 1; i < c.sequence.size(); ++i)
            device->SetRenderTargets(*c.sequence[i]);
        gInvalidates = 0;
        // The second switch finds the pass already ended, so the contents must not be dropped
        // again.
        device->SetRenderTargets(back);
        device->SetRenderTargets(back);
        EXPECT_EQ(gInvalidates, c.invalidates);
    }
    gl.glClear = &::glClear;
    gl.glInvalidateFramebuffer = &::glInvalidateFramebuffer;
    device->DestroyRenderSurface(colour);
    device->DeleteTexture(95);
}

namespace
{
int gFramebuffersMade = 0;
void CountGenFramebuffers(GLsizei n, GLuint* names)
{
    gFramebuffersMade += n;
    ::glGenFramebuffers(n, names);
}
} // namespace

// Framebuffer objects belong to the context that made them: each context gets
// its own, and one of a context that is not current is deleted when it is.
TEST_F(GLESDevice, FramebuffersArePerContextAndReleasedInTheirOwn)
{
    void* first = GfxHostGetCurrentContext();
    std::string error;
    // The second context shares textures and renderbuffers with the first; framebuffers are not
    // shared between GL contexts, so each needs its own for the same surface.
    void* second = GfxHostCreateContext(3, first, &error);
    ASSERT_NE(second, nullptr) << error;
    device->Api().gl.glGenFramebuffers = &CountGenFramebuffers;
    gFramebuffersMade = 0;
    RenderSurfaceBase* colour = device->CreateRenderColorSurface(97, 8, 8, 1, 1, 2, 0, 0);
    RenderTargetSetup setup{};
    setup.color[0] = colour;
    setup.colorCount = 1;
    const float red[4] = { 1, 0, 0, 1 };
    device->SetRenderTargets(setup);
    device->Clear(1, red, 1.0f, 0);
    const GLuint inFirst = device->Api().GetFramebufferBinding(0).name;
    device->SetRenderTargets(setup);
    EXPECT_EQ(gFramebuffersMade, 1) << "the same surfaces again reuse the framebuffer";

    ASSERT_TRUE(GfxHostMakeCurrent(second, nullptr));
    // The current context changed without the device's knowledge; the reset makes it look up which
    // context it is on.
    device->InvalidateState();
    device->SetRenderTargets(setup);
    device->Clear(1, red, 1.0f, 0);
    EXPECT_EQ(gFramebuffersMade, 2) << "a second context makes its own";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Destroyed while the second context is current, where the first context's framebuffer cannot
    // be deleted. Its name may even belong to another framebuffer here, so the release has to wait
    // for the first context.
    device->DestroyRenderSurface(colour);

    ASSERT_TRUE(GfxHostMakeCurrent(first, nullptr));
    EXPECT_TRUE(glIsFramebuffer(inFirst)) << "not deleted from the wrong context";
    // Back on its own context, the reset carries out the release that was waiting.
    device->InvalidateState();
    EXPECT_FALSE(glIsFramebuffer(inFirst));
    device->Api().gl.glGenFramebuffers = &::glGenFramebuffers;
    device->DeleteTexture(97);
    GfxHostDestroyContext(second);
}

TEST_F(GLESDevice, DepthSurfacesWithATextureAreSampledAndCompared)
{
    // Flag 0x08 makes the depth texture one that is compared with a reference when sampled, as
    // shadow maps are; without it the shader reads the plain depth.
    const struct
    {
        uint32_t flags;
        GLint compareMode;
    } cases[] = { { 0, GL_NONE }, { 0x08, GL_COMPARE_REF_TO_TEXTURE } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        RenderSurfaceBase* colour = device->CreateRenderColorSurface(120, 8, 8, 1, 1, 2, 0, 0);
        RenderSurfaceBase* depth = device->CreateRenderDepthSurface(121, 8, 8, 1, 1, 2, 0, c.flags);
        ASSERT_NE(depth, nullptr);
        const TextureGLES* texture = device->FindTexture(121);
        ASSERT_NE(texture, nullptr);
        GLint mode = -1;
        glBindTexture(GL_TEXTURE_2D, texture->name);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
        EXPECT_EQ(mode, c.compareMode);
        device->InvalidateState();

        // Drawn into with a colour surface, then cleared: the depth lands in the texture.
        RenderTargetSetup setup{};
        setup.color[0] = colour;
        setup.colorCount = 1;
        setup.depth = depth;
        device->SetRenderTargets(setup);
        std::string report;
        EXPECT_TRUE(device->Api().CheckFramebuffer(device->Api().GetFramebufferBinding(0), &report)) << report;
        const float black[4] = { 0, 0, 0, 1 };
        device->Clear(7, black, 0.25f, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        RenderTargetSetup back{};
        device->SetRenderTargets(back);
        device->DestroyRenderSurface(colour);
        device->DestroyRenderSurface(depth);
        device->DeleteTexture(120);
        device->DeleteTexture(121);
    }
}

TEST_F(GLESDevice, DestroyingTheActiveTargetFallsBackToTheMainFramebuffer)
{
    RenderSurfaceBase* colour = device->CreateRenderColorSurface(122, 8, 8, 1, 1, 2, 0, 0);
    RenderTargetSetup setup{};
    setup.color[0] = colour;
    setup.colorCount = 1;
    setup.flags = 0x10; // bound at once
    device->SetRenderTargets(setup);
    const GLObjectBinding made = device->Api().GetFramebufferBinding(0);
    ASSERT_NE(made.name, GLuint(s_MainFramebuffer));
    ConsoleCapture console;
    device->DestroyRenderSurface(colour);
    EXPECT_EQ(console.Count("RenderTexture warning: Destroying active render texture. Switching to main context."), 1u);
    EXPECT_EQ(device->Api().GetFramebufferBinding(0).name, GLuint(s_MainFramebuffer));
    // Replacing the binding is not enough: the framebuffer object is deleted and leaves the
    // context's cache, since a later surface could get the same GL names and match a stale entry.
    EXPECT_FALSE(glIsFramebuffer(made.name));
    EXPECT_EQ(device->Contexts().Current()->framebuffers.size(), 0u);
    device->DeleteTexture(122);

    // A surface that is not being drawn into goes quietly.
    RenderSurfaceBase* idle = device->CreateRenderColorSurface(123, 8, 8, 1, 1, 2, 0, 0);
    device->DestroyRenderSurface(idle);
    EXPECT_EQ(console.Count("RenderTexture warning"), 1u);
    device->DeleteTexture(123);
}

namespace
{
int gUsePrograms = 0;
void CountUseProgramCalls(GLuint program)
{
    ++gUsePrograms;
    ::glUseProgram(program);
}
} // namespace

TEST_F(GLESDevice, AnUnchangedProgramIsBoundAgainOnlyWhereTheContextNeedsIt)
{
    GpuProgramCreationRequest request;
    std::unique_ptr<GpuProgram> program(device->CreateGpuProgram(kGpuProgramGLSLFirst, kRedProgram, request));
    ASSERT_TRUE(program->IsSupported());
    GpuProgram* programs[6] = { program.get() };
    device->Api().gl.glUseProgram = &CountUseProgramCalls;
    for (bool rebind : { false, true })
    {
        SCOPED_TRACE(rebind);
        device->Api().MutableCaps().needsProgramRebind = rebind;
        // Makes the program current before counting, so the second call finds nothing changed.
        device->SetShadersMainThread(programs, nullptr);
        gUsePrograms = 0;
        device->SetShadersMainThread(programs, nullptr);
        // Where a rebind is needed the repeated call takes two glUseProgram calls, and the program
        // has to be the current one at the end.
        EXPECT_EQ(gUsePrograms, rebind ? 2 : 0);
        EXPECT_EQ(device->Api().GetCurrentProgram(), static_cast<GlslGpuProgramGLES*>(program.get())->GetGLName());
    }
    device->Api().MutableCaps().needsProgramRebind = false;
    device->Api().gl.glUseProgram = &::glUseProgram;
    device->DestroyGpuProgram(program.release());
}

namespace
{
std::vector<GLenum> gInvalidated;
void RecordInvalidate(GLenum target, GLsizei n, const GLenum* list)
{
    gInvalidated.insert(gInvalidated.end(), list, list + n);
    ::glInvalidateFramebuffer(target, n, list);
}
} // namespace

TEST_F(GLESDevice, DiscardedContentsAreInvalidatedWhenTheTargetsChange)
{
    RenderSurfaceBase* first = device->CreateRenderColorSurface(124, 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceBase* second = device->CreateRenderColorSurface(125, 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(0, 8, 8, 1, 1, 2, 0, 0);
    RenderTargetSetup both{};
    both.color[0] = first;
    both.color[1] = second;
    both.colorCount = 2;
    both.depth = depth;
    device->SetRenderTargets(both);
    const float black[4] = { 0, 0, 0, 1 };
    // Makes the device bind the targets; without a use there would be no open pass whose contents
    // could be dropped.
    device->Clear(7, black, 1.0f, 0);
    device->Api().gl.glInvalidateFramebuffer = &RecordInvalidate;
    gInvalidated.clear();
    // Marks the surface for now: load action 2 says its old contents are not needed. The
    // invalidation waits until the targets change and names attachment 1, the place of second;
    // first and depth are kept.
    device->DiscardContents(second);
    EXPECT_EQ(second->loadAction, 2);
    EXPECT_TRUE(gInvalidated.empty()) << "the pass still draws into it";
    RenderTargetSetup back{};
    device->SetRenderTargets(back);
    EXPECT_EQ(gInvalidated, std::vector<GLenum>{ GL_COLOR_ATTACHMENT1 });

    // Depth and stencil of what is bound go at once (the main framebuffer
    // here stands in as a framebuffer object).
    gInvalidated.clear();
    device->DiscardDepthStencil();
    EXPECT_EQ(gInvalidated, (std::vector<GLenum>{ GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT }));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    device->Api().gl.glInvalidateFramebuffer = &::glInvalidateFramebuffer;
    for (RenderSurfaceBase* s : { first, second, depth })
        device->DestroyRenderSurface(s);
    device->DeleteTexture(124);
    device->DeleteTexture(125);
}

TEST_F(GLESDevice, DepthResolvesIntoATextureThroughADepthBlit)
{
    const int n = 16;
    RenderSurfaceBase* colour = device->CreateRenderColorSurface(130, n, n, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(131, n, n, 1, 1, 2, 0, 0);
    RenderSurfaceBase* copy = device->CreateRenderDepthSurface(132, n, n, 1, 1, 2, 0, 0);
    RenderSurfaceBase* shown = device->CreateRenderColorSurface(133, n, n, 1, 1, 2, 0, 0);
    ASSERT_TRUE(colour && depth && copy && shown);
    RenderTargetSetup setup{};
    setup.color[0] = colour;
    setup.colorCount = 1;
    setup.depth = depth;
    device->SetRenderTargets(setup);
    device->SetViewport({ 0, 0, n, n });
    const float black[4] = { 0, 0, 0, 1 };
    device->Clear(7, black, 1.0f, 0);
    // Rendered depth, rising left to right over the left half, so that the
    // copy cannot pass for a clear.
    const std::string source = CoverProgram(
        "out vec4 c;\nvoid main() { c = vec4(1.0); gl_FragDepth = gl_FragCoord.x < 8.0 ? gl_FragCoord.x / 16.0 : 1.0; }\n");
    std::unique_ptr<GpuProgram> program = ActiveProgram(*device, source.c_str());
    ASSERT_TRUE(program && program->IsSupported());
    // Depth writes are on, or the gl_FragDepth values would be computed and thrown away.
    device->SetDepthState(device->CreateDepthState(GfxDepthState{ 1, 8 }));
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    // A compute write into the copy's texture is waited for once.
    TextureGLES* copied = device->FindTexture(132);
    ASSERT_NE(copied, nullptr);
    // Marks the texture as written by a shader at the present count, without running one. The
    // first resolve has to issue a framebuffer barrier before it writes there; the second finds
    // that already done and issues none.
    copied->writeTime = device->BarrierCounter();
    gBarriers = 0;
    gBarrierBits = 0;
    device->Api().gl.glMemoryBarrier = &CountBarrier;
    // The colour surface is passed as the source, while the depth comes from the depth surface set
    // together with it.
    device->ResolveDepthIntoTexture(colour, copy);
    device->ResolveDepthIntoTexture(colour, copy);
    device->Api().gl.glMemoryBarrier = &::glMemoryBarrier;
    EXPECT_EQ(gBarriers, 1);
    EXPECT_EQ(gBarrierBits, GLbitfield(GL_FRAMEBUFFER_BARRIER_BIT));
    // The depth blit needs separate read and draw framebuffers, so equal bindings show that both
    // were put back.
    EXPECT_EQ(device->Api().GetFramebufferBinding(0), device->Api().GetFramebufferBinding(1)) << "the targets are bound again";

    // The copy's depth drawn as colour: red holds the depth.
    RenderTargetSetup view{};
    view.color[0] = shown;
    view.colorCount = 1;
    device->SetRenderTargets(view);
    device->SetViewport({ 0, 0, n, n });
    const float whole[4] = { 0, 0, 1, 1 };
    device->BlitTexture(132, whole);
    std::vector<uint8_t> out(size_t(n) * n * 4);
    ASSERT_TRUE(device->ReadbackImage(0, 0, n, n, 4, out.data()));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // gl_FragCoord.x is x + 0.5 at a pixel centre: column 3 holds 3.5 / 16 = 0.21875, read
            // back as about 56. From column 8 on the depth is 1.
            const double expected = x < 8 ? (x + 0.5) / 16.0 : 1.0;
            ASSERT_NEAR(out[size_t(y * n + x) * 4], expected * 255.0, 1.5) << x << "," << y;
        }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    RenderTargetSetup back{};
    device->SetRenderTargets(back);
    for (RenderSurfaceBase* s : { colour, depth, copy, shown })
        device->DestroyRenderSurface(s);
    for (uint32_t id = 130; id <= 133; ++id)
        device->DeleteTexture(id);
}

namespace
{
GLbitfield gClearBits = 0;
// The bits of several clears are joined, so the test does not depend on whether the device clears
// in one call or more.
void RecordClear(GLbitfield bits)
{
    gClearBits |= bits;
    ::glClear(bits);
}
} // namespace

TEST_F(GLESDevice, ClearsSkipPlaceholderSurfaces)
{
    const GLbitfield all = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    // A clear of colour, depth and stencil is asked for each time, and the bits that reach GL
    // depend on the surfaces: a placeholder loses its bits, and depth takes stencil along. With
    // colour but no depth surface the depth bit is still sent and the stencil bit is not.
    const struct
    {
        bool colour, colourPlaceholder, depth, depthPlaceholder;
        GLbitfield expected;
    } cases[] = {
        { true, false, true, false, all },
        { true, true, true, false, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT },
        { true, false, true, true, GL_COLOR_BUFFER_BIT },
        { true, false, false, false, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT },
        { false, false, false, false, all }, // the back buffer
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(&c - cases);
        RenderSurfaceBase* colour = c.colour ? device->CreateRenderColorSurface(140, 8, 8, 1, 1, 2, 0, 0) : nullptr;
        RenderSurfaceBase* depth = c.depth ? device->CreateRenderDepthSurface(141, 8, 8, 1, 1, 2, 0, 0) : nullptr;
        // As a failed creation leaves them.
        if (colour && c.colourPlaceholder)
            colour->flags |= kSurfaceCreateFailed;
        if (depth && c.depthPlaceholder)
            depth->flags |= kSurfaceCreateFailed;
        RenderTargetSetup setup{};
        setup.color[0] = colour;
        setup.colorCount = colour ? 1 : 0;
        setup.depth = depth;
        device->SetRenderTargets(setup);
        gClearBits = 0;
        device->Api().gl.glClear = &RecordClear;
        const float black[4] = { 0, 0, 0, 1 };
        device->Clear(7, black, 1.0f, 0);
        device->Api().gl.glClear = &::glClear;
        EXPECT_EQ(gClearBits, c.expected);
        RenderTargetSetup back{};
        device->SetRenderTargets(back);
        for (RenderSurfaceBase* s : { colour, depth })
            if (s)
                device->DestroyRenderSurface(s);
        device->DeleteTexture(140);
        device->DeleteTexture(141);
    }
}

TEST_F(GLESDevice, FramebufferBitsDescribeTheBoundTargets)
{
    ASSERT_TRUE(device->Api().Caps().hasMultiSample);
    ASSERT_FALSE(device->Api().Caps().hasCoverageSample) << "the coverage answers would not be 0";
    const struct
    {
        int samples;
        // In order: red, green, blue and alpha bits, depth bits, stencil bits, samples, sample
        // buffers and two coverage values. With one sample GL reports 0 samples and 0 buffers;
        // with four it reports 4 and 1.
        std::array<GLint, 10> bits;
    } cases[] = {
        { 1, { 8, 8, 8, 8, 24, 8, 0, 0, 0, 0 } },
        { 4, { 8, 8, 8, 8, 24, 8, 4, 1, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.samples);
        RenderSurfaceBase* colour = device->CreateRenderColorSurface(150, 8, 8, c.samples, 1, 2, 0, 0);
        RenderSurfaceBase* depth = device->CreateRenderDepthSurface(151, 8, 8, c.samples, 1, 2, 0, 0);
        ASSERT_TRUE(colour && depth);
        RenderTargetSetup setup{};
        setup.color[0] = colour;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.flags = 0x10; // bound at once
        device->SetRenderTargets(setup);
        // The query reads what is bound, so the targets could not wait for their first use.
        EXPECT_EQ(device->Api().QueryFramebufferBits(), c.bits);
        RenderTargetSetup back{};
        device->SetRenderTargets(back);
        device->DestroyRenderSurface(colour);
        device->DestroyRenderSurface(depth);
        device->DeleteTexture(150);
        device->DeleteTexture(151);
    }
}

namespace
{
std::vector<GLuint> gDrawBinds;
int gViewports = 0;
void RecordBindFramebuffer(GLenum target, GLuint name)
{
    // GL_FRAMEBUFFER binds the draw side as well, so everything but a bind of the read side alone
    // is recorded.
    if (target != GL_READ_FRAMEBUFFER)
        gDrawBinds.push_back(name);
    ::glBindFramebuffer(target, name);
}
void CountViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    ++gViewports;
    ::glViewport(x, y, width, height);
}

RenderTargetSetup OneTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr)
{
    // The zeroed load and store actions mean that contents are kept, so tests change just the
    // action they look at.
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    return setup;
}

const char* kGreenCover = "out vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// The RGBA of one pixel of an 8×8 texture.
std::array<uint8_t, 4> TexelOf(const std::vector<uint8_t>& pixels, int x, int y)
{
    // The row length is fixed at 8 pixels, so x and y are right only for images of that width.
    const uint8_t* p = &pixels[size_t(y * 8 + x) * 4];
    return { p[0], p[1], p[2], p[3] };
}
} // namespace

// Targets are bound with the viewport asked for by the first operation that
// uses them: targets set and replaced unused are never bound.
TEST_F(GLESDevice, TargetsAreBoundWhenFirstUsed)
{
    const float red[4] = { 1, 0, 0, 1 }, blue[4] = { 0, 0, 1, 1 };
    RenderSurfaceBase* a = ClearedTarget(*device, 170, 8, 8, red);
    // ClearedTarget has used the surface, so the binding read here is really its framebuffer.
    const GLObjectBinding fbA = device->Api().GetFramebufferBinding(0);
    RenderSurfaceBase* b = ClearedTarget(*device, 171, 8, 8, blue);
    const GLObjectBinding fbB = device->Api().GetFramebufferBinding(0);
    ASSERT_TRUE(a && b);
    ASSERT_NE(fbA.name, fbB.name);
    const std::string source = CoverProgram(kGreenCover);
    std::unique_ptr<GpuProgram> program = ActiveProgram(*device, source.c_str());
    ASSERT_TRUE(program && program->IsSupported());
    RenderTargetSetup main{};
    // Starts from the main framebuffer, so that neither A nor B is bound when the recording
    // begins.
    device->SetRenderTargets(main);
    device->SetViewport({ 0, 0, kSize, kSize });
    device->Clear(1, blue, 1.0f, 0);

    auto& gl = device->Api().gl;
    gl.glBindFramebuffer = &RecordBindFramebuffer;
    gl.glViewport = &CountViewport;
    gDrawBinds.clear();
    gViewports = 0;
    const int changes = device->GetFrameStats().counters.renderTargetChanges;
    // Nothing is drawn between the two switches, so A's framebuffer and its viewport must not
    // reach GL. The draw then makes one bind, of B, and sends one viewport, while the statistics
    // still count both changes asked for.
    device->SetRenderTargets(OneTarget(a));
    device->SetViewport({ 0, 0, 8, 8 });
    device->SetRenderTargets(OneTarget(b));
    device->SetViewport({ 0, 0, 4, 4 });
    EXPECT_TRUE(gDrawBinds.empty());
    EXPECT_EQ(gViewports, 0);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), b) << "the device reports the targets set last";
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(gDrawBinds, std::vector<GLuint>{ fbB.name });
    EXPECT_EQ(gViewports, 1);
    EXPECT_EQ(device->GetFrameStats().counters.renderTargetChanges - changes, 2);

    // The same targets again change nothing.
    device->SetRenderTargets(OneTarget(b));
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(gDrawBinds, std::vector<GLuint>{ fbB.name });
    EXPECT_EQ(gViewports, 1);
    EXPECT_EQ(device->GetFrameStats().counters.renderTargetChanges - changes, 2);
    gl.glBindFramebuffer = &::glBindFramebuffer;
    gl.glViewport = &::glViewport;

    // B took the draw inside the viewport; A and the main framebuffer nothing.
    const std::vector<uint8_t> inB = ReadTexture(NativeName(*device, 171), 8, 8);
    // The viewport of 4 by 4 limits the green to the lower left quarter: (1, 1) is green and (6,
    // 6) keeps blue.
    EXPECT_EQ(TexelOf(inB, 1, 1), (std::array<uint8_t, 4>{ 0, 255, 0, 255 }));
    EXPECT_EQ(TexelOf(inB, 6, 6), (std::array<uint8_t, 4>{ 0, 0, 255, 255 }));
    EXPECT_EQ(TexelOf(ReadTexture(NativeName(*device, 170), 8, 8), 1, 1), (std::array<uint8_t, 4>{ 255, 0, 0, 255 }));
    EXPECT_EQ(ReadMain()[1], 0);

    // Flag 0x10 binds at once, even for the same targets.
    gDrawBinds.clear();
    gl.glBindFramebuffer = &RecordBindFramebuffer;
    RenderTargetSetup now = OneTarget(a);
    now.flags = 0x10;
    device->SetRenderTargets(now);
    EXPECT_EQ(gDrawBinds, std::vector<GLuint>{ fbA.name });
    gl.glBindFramebuffer = &::glBindFramebuffer;
    device->SetRenderTargets(main);
    device->DestroyGpuProgram(program.release());
    for (RenderSurfaceBase* s : { a, b })
        device->DestroyRenderSurface(s);
    device->DeleteTexture(170);
    device->DeleteTexture(171);
}

// Whatever first uses targets set earlier finds them bound with their load
// action carried out: a clear, a draw, a read, a grab; targets replaced
// unused never carry out theirs; a dispatch leaves them unbound.
TEST_F(GLESDevice, PendingTargetsMeetEveryOperationThatUsesThem)
{
    device->Api().MutableCaps().vendor.isMali = true; // contents not needed are cleared to opaque black
    const float red[4] = { 1, 0, 0, 1 }, blue[4] = { 0, 0, 1, 1 };
    RenderSurfaceBase* a = ClearedTarget(*device, 172, 8, 8, red);
    RenderSurfaceBase* b = ClearedTarget(*device, 173, 8, 8, red);
    RenderSurfaceBase* grabbed = ClearedTarget(*device, 174, 8, 8, blue);
    ASSERT_TRUE(a && b && grabbed);
    const std::string source = CoverProgram(kGreenCover);
    std::unique_ptr<GpuProgram> program = ActiveProgram(*device, source.c_str());
    ASSERT_TRUE(program && program->IsSupported());
    auto& gl = device->Api().gl;
    gl.glClear = &CountClear;

    enum Use { kClear, kDraw, kRead, kGrab };
    // Each use is run with contents kept (0) and given up (2). With 2 a draw, read or grab
    // triggers one load clear; a clear needs no second one, as it covers the whole target.
    // Expected colours are red for kept contents, black for cleared ones, and blue or green where
    // the use itself writes.
    const struct
    {
        Use use;
        uint8_t load;
        std::array<uint8_t, 4> expected; // at (1, 1) of B afterwards
        int clears;
    } cases[] = {
        { kClear, 0, { 0, 0, 255, 255 }, 1 }, { kClear, 2, { 0, 0, 255, 255 }, 1 }, // the whole-target clear replaces the load clear
        { kDraw, 0, { 0, 255, 0, 255 }, 0 }, { kDraw, 2, { 0, 255, 0, 255 }, 1 },
        { kRead, 0, { 255, 0, 0, 255 }, 0 }, { kRead, 2, { 0, 0, 0, 255 }, 1 },
        { kGrab, 0, { 255, 0, 0, 255 }, 0 }, { kGrab, 2, { 0, 0, 0, 255 }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.use) * 10 + c.load);
        device->SetRenderTargets(OneTarget(b));
        device->SetViewport({ 0, 0, 8, 8 });
        device->Clear(1, red, 1.0f, 0);
        // A first, with a load action of its own that it never carries out.
        RenderTargetSetup first = OneTarget(a);
        first.colorLoadAction[0] = 2;
        device->SetRenderTargets(first);
        RenderTargetSetup second = OneTarget(b);
        second.colorLoadAction[0] = c.load;
        device->SetRenderTargets(second);
        // Compute touches no targets.
        gDrawBinds.clear();
        gl.glBindFramebuffer = &RecordBindFramebuffer;
        // With a null program there is no shader to run, which is enough to see that a dispatch
        // leaves the pending targets alone.
        device->DispatchComputeProgram(nullptr, 1, 1, 1);
        EXPECT_TRUE(gDrawBinds.empty());
        gl.glBindFramebuffer = &::glBindFramebuffer;
        gClears = 0;
        std::vector<uint8_t> out(8 * 8 * 4);
        switch (c.use)
        {
        case kClear: device->Clear(1, blue, 1.0f, 0); break;
        case kDraw: device->DrawNullGeometry(kPrimitiveTriangles, 3, 1); break;
        case kRead: ASSERT_TRUE(device->ReadbackImage(0, 0, 8, 8, 4, out.data())); break;
        case kGrab: device->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 8, 8); break;
        }
        EXPECT_EQ(gClears, c.clears);
        const std::vector<uint8_t> inB = ReadTexture(NativeName(*device, c.use == kGrab ? 174 : 173), 8, 8);
        EXPECT_EQ(TexelOf(inB, 1, 1), c.expected);
        if (c.use == kRead)
        {
            EXPECT_EQ(TexelOf(out, 1, 1), c.expected);
        }
        // Red in A shows that its load action was dropped with it when B replaced it.
        EXPECT_EQ(TexelOf(ReadTexture(NativeName(*device, 172), 8, 8), 1, 1), (std::array<uint8_t, 4>{ 255, 0, 0, 255 }));
    }
    gl.glClear = &::glClear;
    RenderTargetSetup main{};
    device->SetRenderTargets(main);
    device->DestroyGpuProgram(program.release());
    for (RenderSurfaceBase* s : { a, b, grabbed })
        device->DestroyRenderSurface(s);
    for (uint32_t id : { 172u, 173u, 174u })
        device->DeleteTexture(id);
}

// The clear that stands in for a load comes before the draw that triggered it
// and leaves that draw's own states in force.
TEST_F(GLESDevice, ALoadClearKeepsTheStatesOfTheDrawThatTriggersIt)
{
    device->Api().MutableCaps().vendor.isMali = true;
    RenderSurfaceBase* colour = device->CreateRenderColorSurface(175, 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(0, 8, 8, 1, 1, 2, 0, 0);
    ASSERT_TRUE(colour && depth);
    const std::string source = CoverProgram(kGreenCover);
    std::unique_ptr<GpuProgram> program = ActiveProgram(*device, source.c_str());
    ASSERT_TRUE(program && program->IsSupported());
    RenderTargetSetup setup = OneTarget(colour, depth);
    // Both surfaces give up their contents, so the draw below first triggers a clear of colour and
    // depth. A depth clear needs depth writes, which the draw's state turns off, so the device has
    // to switch them on for the clear and off again before the triangle.
    setup.colorLoadAction[0] = 2;
    setup.depthLoadAction = 2;
    device->SetRenderTargets(setup);
    device->SetViewport({ 0, 0, 8, 8 });
    // Green added over the cleared black, depth test on, no depth writes.
    GfxBlendState blend{};
    for (GfxBlendTarget& t : blend.targets)
        t = { 15, 1, 1, 1, 1, 0, 0, 0 };
    // One times source plus one times destination: over black the sum is plain green, and alpha 1
    // + 1 is capped at 1. Leftover colour in the target would show in the sum.
    device->SetBlendState(device->CreateBlendState(blend));
    device->SetDepthState(device->CreateDepthState(GfxDepthState{ 0, 4 })); // less-equal, no writes
    // The triangle lies at z = 0, which is depth 0.5, and passes less-equal only where the load
    // clear left a depth of at least 0.5.
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_FALSE(depthWrites);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    std::vector<uint8_t> out(8 * 8 * 4);
    ASSERT_TRUE(device->ReadbackImage(0, 0, 8, 8, 4, out.data()));
    EXPECT_EQ(TexelOf(out, 3, 3), (std::array<uint8_t, 4>{ 0, 255, 0, 255 }));
    RenderTargetSetup main{};
    device->SetRenderTargets(main);
    device->DestroyGpuProgram(program.release());
    device->DestroyRenderSurface(colour);
    device->DestroyRenderSurface(depth);
    device->DeleteTexture(175);
}

namespace
{
GLuint gPluginFramebuffer = 0;
// A plug-in that draws somewhere of its own and leaves it bound.
void PluginWithItsOwnTarget(int)
{
    // GL_FRAMEBUFFER replaces the read and the draw binding at once, and the 1 by 1 viewport and
    // scissor would cut a later draw down to one pixel.
    glBindFramebuffer(GL_FRAMEBUFFER, gPluginFramebuffer);
    glViewport(0, 0, 1, 1);
    glScissor(0, 0, 1, 1);
}
} // namespace

// After a plug-in event the device binds its targets again and sends its
// viewport and scissor before the next draw.
TEST_F(GLESDevice, APluginEventLeavesTheNextDrawOnTheDevicesTargets)
{
    const float red[4] = { 1, 0, 0, 1 };
    RenderSurfaceBase* colour = ClearedTarget(*device, 176, 8, 8, red);
    ASSERT_NE(colour, nullptr);
    const std::string source = CoverProgram(kGreenCover);
    glGenFramebuffers(1, &gPluginFramebuffer);
    GLuint pluginTexture = 0;
    glGenTextures(1, &pluginTexture);
    glBindTexture(GL_TEXTURE_2D, pluginTexture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, gPluginFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pluginTexture, 0);
    device->InvalidateState(); // the test's own GL calls above
    device->SetRenderTargets(OneTarget(colour));
    // Viewport and scissor differ, so the checks can tell which of them is in force: the limit x <
    // 4 comes from both, y < 4 from the scissor alone.
    device->SetViewport({ 0, 0, 4, 8 });
    device->SetScissorRect({ 0, 0, 4, 4 });
    device->Clear(1, red, 1.0f, 0);
    device->InsertCustomPluginEvent(&PluginWithItsOwnTarget, 1);
    // The pass goes on: its program and states are set again, as after any invalidation.
    std::unique_ptr<GpuProgram> program = ActiveProgram(*device, source.c_str());
    ASSERT_TRUE(program && program->IsSupported());
    // The scissor is asked for again, but the viewport is not: the device has to send its
    // remembered one by itself.
    device->SetScissorRect({ 0, 0, 4, 4 });
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const std::vector<uint8_t> pixels = ReadTexture(NativeName(*device, 176), 8, 8);
    EXPECT_EQ(TexelOf(pixels, 1, 1), (std::array<uint8_t, 4>{ 0, 255, 0, 255 }));
    EXPECT_EQ(TexelOf(pixels, 3, 5), (std::array<uint8_t, 4>{ 255, 0, 0, 255 })) << "outside the scissor";
    EXPECT_EQ(TexelOf(pixels, 6, 1), (std::array<uint8_t, 4>{ 255, 0, 0, 255 })) << "outside the viewport";
    EXPECT_EQ(TexelOf(ReadTexture(pluginTexture, 8, 8), 0, 0), (std::array<uint8_t, 4>{ 0, 0, 0, 0 }));
    RenderTargetSetup main{};
    device->SetRenderTargets(main);
    device->DisableScissor();
    device->DestroyGpuProgram(program.release());
    device->DestroyRenderSurface(colour);
    device->DeleteTexture(176);
    glDeleteFramebuffers(1, &gPluginFramebuffer);
    glDeleteTextures(1, &pluginTexture);
}
