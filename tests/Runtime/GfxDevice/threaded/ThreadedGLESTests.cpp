/*
 * Runs the same work twice, first on an OpenGL ES device used directly and then on a fresh device
 * behind a threaded GfxDeviceClient, and requires equal results. The helpers take a plain
 * GfxDevice, so one function drives both paths. Both devices share one GL context, so a test
 * copies the direct result into a vector and destroys what it made before ThreadedClient() ends
 * the direct device. Where a test reads GL itself, it drains the client with FinishCommands, takes
 * thread ownership, reads, and hands ownership back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "shims/GfxHost/GfxHost.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

namespace
{
const char* kColourProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(1.0, 0.5, 0.25, 1.0); }\n"
    "#endif\n";

// The GL context follows the device from thread to thread.
class MovingGLES : public GfxDeviceGLES
{
public:
    explicit MovingGLES(void* context) : m_Context(context) {}
    // A GL context can be current on one thread at a time, so the thread that holds it must
    // release it before another can acquire it.
    void AcquireThreadOwnership() override { GfxHostMakeCurrent(m_Context, nullptr); }
    void ReleaseThreadOwnership() override { GfxHostMakeCurrent(nullptr, nullptr); }

private:
    // Borrowed from the test fixture's setup; this class does not destroy it.
    void* m_Context;
};

// Clears, then draws two overlapping triangles with depth and scissor changes.
void DrawScene(GfxDevice& device, GpuProgram* program)
{
    // The single program goes into the first slot and the other five stay null.
    GpuProgram* programs[6] = { program };
    device.SetShadersMainThread(programs, nullptr);
    // Six points of two floats, 8 bytes each: vertices 0 to 2 form the first triangle and 3 to 5
    // the second.
    const float v[] = { -0.9f, -0.9f, -0.9f, 0.7f, 0.6f, -0.8f, -0.2f, -0.3f, 0.1f, 0.95f, 0.9f, 0.2f };
    GfxBuffer* vb = device.CreateBuffer(GfxBufferDesc{ sizeof(v), kGfxBufferVertex, kGfxBufferModeImmutable, 8 }, v);
    VertexChannelLayout layout{};
    layout.channels[0] = { 0, 0, kChannelFormatFloat, 2 };
    // Red 0.2 reads back as 51, so cleared pixels can't be mistaken for the triangles' 255.
    const float grey[4] = { 0.2f, 0.3f, 0.4f, 1 };
    device.SetViewport({ 0, 0, 64, 64 });
    device.Clear(1, grey, 1.0f, 0);
    VertexStreamSource stream{ vb, 8 };
    DrawBuffersRange first{ kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0 };
    device.DrawBuffers(nullptr, &stream, 1, &first, 1, device.GetVertexDeclaration(layout), 1);
    device.SetScissorRect({ 8, 8, 40, 30 });
    DrawBuffersRange second{ kPrimitiveTriangles, 0, 0, 0, 3, 3, 1, 0 };
    device.DrawBuffers(nullptr, &stream, 1, &second, 1, device.GetVertexDeclaration(layout), 1);
    // Scissoring is device state that outlives this call and in GL also clips clears, so it must
    // be off before the device is used again.
    device.DisableScissor();
    device.DeleteBuffer(vb);
}
} // namespace

class ThreadedGLES : public GLESDeviceTest
{
protected:
    // Ends the direct device and puts a fresh one on the same context behind
    // a threaded client; null (a failure recorded) when the device fails.
    std::unique_ptr<GfxDeviceClient> ThreadedClient(bool gpuSkinning = false)
    {
        // The old device must be gone before the new one starts on the same context. From here the
        // fixture's device is null, and programs or buffers made on it must already be destroyed.
        device.reset();
        // The context is taken from the calling thread, so it has to be current here.
        std::unique_ptr<MovingGLES> real(new MovingGLES(GfxHostGetCurrentContext()));
        if (!real->Init(kGLLevelES31AEP))
        {
            ADD_FAILURE() << "the OpenGL ES device did not start behind the client";
            return nullptr;
        }
        // Set while this thread still has the device to itself, before the client takes it over.
        if (gpuSkinning)
            real->Api().MutableCaps().hasGPUSkinning = true;
        std::unique_ptr<GfxDeviceClient> client(new GfxDeviceClient(true, 1));
        // Ownership passes to the client, hence release() and not get().
        client->AttachRealDevice(real.release());
        return client;
    }
};

TEST_F(ThreadedGLES, SceneGivesTheSamePixelsDirectAndThreaded)
{
    GpuProgramCreationRequest request;
    std::unique_ptr<GpuProgram> program(device->CreateGpuProgram(kGpuProgramGLSLFirst, kColourProgram, request));
    ASSERT_TRUE(program->IsSupported());
    DrawScene(*device, program.get());
    const std::vector<uint8_t> direct = ReadMain();
    // The device deletes the program, so the unique_ptr gives it up; this has to happen before
    // ThreadedClient() resets the device.
    device->DestroyGpuProgram(program.release());
    {
        std::unique_ptr<GfxDeviceClient> client = ThreadedClient();
        ASSERT_NE(client, nullptr);
        GpuProgram* threadedProgram = client->CreateGpuProgram(kGpuProgramGLSLFirst, kColourProgram, request);
        ASSERT_NE(threadedProgram, nullptr);
        DrawScene(*client, threadedProgram);
        // Drawing is queued for the worker; without this wait the read below could see an
        // unfinished image.
        client->FinishCommands();
        // Read on this thread while it holds the device.
        client->AcquireThreadOwnership();
        const std::vector<uint8_t> threaded = ReadMain();
        client->DestroyGpuProgram(threadedProgram);
        client->ReleaseThreadOwnership();
        EXPECT_EQ(threaded, direct);
        // Counts pixels whose red byte is 255, one per four bytes, so two images that match
        // because nothing was drawn still fail.
        size_t notGrey = 0;
        for (size_t i = 0; i < direct.size(); i += 4)
            notGrey += direct[i] == 255;
        EXPECT_GT(notGrey, 100u);
    }
    // The device went back to this thread when the worker stopped.
    EXPECT_EQ(GfxHostGetCurrentContext() != nullptr, true);
}

namespace
{
// Skins 64 vertices with two bones each; returns the output buffer (the
// caller reads and deletes it) after deleting everything else.
GfxBuffer* SkinSomeVertices(GfxDevice& device)
{
    std::vector<float> vertices;
    struct Skin
    {
        float w[2];
        int32_t i[2];
    };
    std::vector<Skin> skin;
    for (int v = 0; v < 64; ++v)
    {
        vertices.insert(vertices.end(), { float(v), float(v % 7) - 3.0f, 0.5f });
        // The weights sum to 1 and the pair of bones changes with v % 3: vertex 4 gets bones 1 and
        // 2 at 0.5 each.
        skin.push_back({ { 0.25f + float(v % 3) * 0.25f, 0.75f - float(v % 3) * 0.25f }, { v % 3, (v + 1) % 3 } });
    }
    Matrix4x4f bones[3];
    for (int b = 0; b < 3; ++b)
    {
        // Elements 0, 5, 10 and 15 are the diagonal, so each bone starts as the identity.
        for (int e = 0; e < 16; ++e)
            bones[b].m_Data[e] = e % 5 == 0 ? 1.0f : 0.0f;
        bones[b].m_Data[12] = float(b) * 2.0f; // translation in x
        bones[b].m_Data[1] = 0.125f * float(b);
    }
    GfxBuffer* vb = device.CreateBuffer({ vertices.size() * 4, kGfxBufferVertex, 0, 12 }, vertices.data());
    GfxBuffer* sb = device.CreateBuffer({ skin.size() * sizeof(Skin), kGfxBufferVertex, 0, sizeof(Skin) }, skin.data());
    GfxBuffer* out = device.CreateBuffer({ 64 * 12, kGfxBufferVertex, 0, 12 }, nullptr);
    GfxBuffer* pose = device.CreateGPUSkinPoseBuffer();
    device.UpdateSkinPoseBuffer(pose, bones, 3);
    // The request and the pose are copies: changing them now changes nothing.
    GPUSkinningInfo info{ vb, 12, sb, pose, 64, 2, 0x1 };
    device.SkinOnGPU(info, out);
    // If either were kept by reference, a worker running late would skin no vertices, or shift
    // those weighted to bone 0 by up to 100 in x, and the comparison would fail.
    info.vertexCount = 0;
    bones[0].m_Data[12] = 100.0f;
    device.DeleteGPUSkinPoseBuffer(pose);
    device.DeleteBuffer(vb);
    device.DeleteBuffer(sb);
    return out;
}

// Needs the device's own buffer and the GL context current on the calling thread. If mapping fails
// the values stay zero, which the vertex 5 checks catch on the direct path.
std::vector<float> ReadSkinned(GfxBuffer* out)
{
    std::vector<float> values(64 * 3);
    DataBufferGLES* data = static_cast<BufferGLES*>(out)->data;
    if (const void* p = data->MapData(0, values.size() * 4, GL_MAP_READ_BIT))
    {
        std::memcpy(values.data(), p, values.size() * 4);
        data->UnmapData();
    }
    return values;
}
} // namespace

TEST_F(ThreadedGLES, SkinningGivesTheSameVerticesDirectAndThreaded)
{
    device->Api().MutableCaps().hasGPUSkinning = true;
    GfxBuffer* out = SkinSomeVertices(*device);
    const std::vector<float> direct = ReadSkinned(out);
    device->DeleteBuffer(out);
    // Vertex 5 (5, 2, 0.5): bones 2 and 0 at weights 0.75 and 0.25; bone b
    // moves x by 2b and adds b/8 of x to y.
    EXPECT_FLOAT_EQ(direct[3 * 5], 5.0f + 0.75f * 4.0f);
    // This comes to 2 + 0.9375 = 2.9375, and the x above to 8.
    EXPECT_FLOAT_EQ(direct[3 * 5 + 1], 2.0f + 0.75f * 0.25f * 5.0f);

    {
        std::unique_ptr<GfxDeviceClient> client = ThreadedClient(true);
        ASSERT_NE(client, nullptr);
        GfxBuffer* threadedOut = SkinSomeVertices(*client);
        client->FinishCommands();
        client->AcquireThreadOwnership();
        // The client hands out a wrapper; its real buffer can be relied on once the worker has run
        // the creation, so FinishCommands comes first.
        const std::vector<float> threaded = ReadSkinned(static_cast<ThreadedBuffer*>(threadedOut)->real);
        client->ReleaseThreadOwnership();
        client->DeleteBuffer(threadedOut);
        client->FinishCommands();
        EXPECT_EQ(threaded, direct);
    }
}

namespace
{
// The scene drawn into a render texture with a depth surface, read back
// while it is the target.
std::vector<uint8_t> DrawIntoTexture(GfxDevice& device, GpuProgram* program)
{
    RenderSurfaceBase* color = device.CreateRenderColorSurface(300, 64, 64, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 0, 0);
    // The scene is drawn through the alias and not through the first surface, so aliasing is
    // compared too.
    RenderSurfaceBase* alias = device.CreateAliasedRenderSurface(301, color);
    RenderTargetSetup setup{};
    setup.color[0] = alias;
    setup.colorCount = 1;
    setup.depth = depth;
    device.SetRenderTargets(setup);
    DrawScene(device, program);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    EXPECT_TRUE(device.ReadbackImage(0, 0, 64, 64, 4, pixels.data()));
    // An empty setup takes the surfaces out of use as targets before they are destroyed; the alias
    // goes before the surface it was made from.
    RenderTargetSetup back{};
    device.SetRenderTargets(back);
    device.DestroyRenderSurface(alias);
    device.DestroyRenderSurface(depth);
    device.DestroyRenderSurface(color);
    device.DeleteTexture(301);
    device.DeleteTexture(300);
    return pixels;
}
} // namespace

TEST_F(ThreadedGLES, RenderTexturesGiveTheSamePixelsDirectAndThreaded)
{
    GpuProgramCreationRequest request;
    std::unique_ptr<GpuProgram> program(device->CreateGpuProgram(kGpuProgramGLSLFirst, kColourProgram, request));
    ASSERT_TRUE(program->IsSupported());
    const std::vector<uint8_t> direct = DrawIntoTexture(*device, program.get());
    device->DestroyGpuProgram(program.release());
    size_t coloured = 0;
    for (size_t i = 0; i < direct.size(); i += 4)
        coloured += direct[i] == 255;
    EXPECT_GT(coloured, 100u);
    {
        std::unique_ptr<GfxDeviceClient> client = ThreadedClient();
        ASSERT_NE(client, nullptr);
        GpuProgram* threadedProgram = client->CreateGpuProgram(kGpuProgramGLSLFirst, kColourProgram, request);
        ASSERT_NE(threadedProgram, nullptr);
        // No ownership change is needed here: the readback goes through the client and must have
        // filled the pixels by the time it returns.
        EXPECT_EQ(DrawIntoTexture(*client, threadedProgram), direct);
        client->DestroyGpuProgram(threadedProgram);
        client->FinishCommands();
    }
}
