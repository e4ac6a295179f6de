#include <gtest/gtest.h>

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
    void AcquireThreadOwnership() override { GfxHostMakeCurrent(m_Context, nullptr); }
    void ReleaseThreadOwnership() override { GfxHostMakeCurrent(nullptr, nullptr); }

private:
    void* m_Context;
};

// Clears, then draws two overlapping triangles with depth and scissor changes.
void DrawScene(GfxDevice& device, GpuProgram* program)
{
    GpuProgram* programs[6] = { program };
    device.SetShadersMainThread(programs, nullptr);
    const float v[] = { -0.9f, -0.9f, -0.9f, 0.7f, 0.6f, -0.8f, -0.2f, -0.3f, 0.1f, 0.95f, 0.9f, 0.2f };
    GfxBuffer* vb = device.CreateBuffer(GfxBufferDesc{ sizeof(v), kGfxBufferVertex, kGfxBufferModeImmutable, 8 }, v);
    VertexChannelLayout layout{};
    layout.channels[0] = { 0, 0, kChannelFormatFloat, 2 };
    const float grey[4] = { 0.2f, 0.3f, 0.4f, 1 };
    device.SetViewport({ 0, 0, 64, 64 });
    device.Clear(1, grey, 1.0f, 0);
    VertexStreamSource stream{ vb, 8 };
    DrawBuffersRange first{ kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0 };
    device.DrawBuffers(nullptr, &stream, 1, &first, 1, device.GetVertexDeclaration(layout), 1);
    device.SetScissorRect({ 8, 8, 40, 30 });
    DrawBuffersRange second{ kPrimitiveTriangles, 0, 0, 0, 3, 3, 1, 0 };
    device.DrawBuffers(nullptr, &stream, 1, &second, 1, device.GetVertexDeclaration(layout), 1);
    device.DisableScissor();
    device.DeleteBuffer(vb);
}
} // namespace

using ThreadedGLES = GLESDeviceTest;

TEST_F(ThreadedGLES, SceneGivesTheSamePixelsDirectAndThreaded)
{
    GpuProgramCreationRequest request;
    std::unique_ptr<GpuProgram> program(device->CreateGpuProgram(kGpuProgramGLSLFirst, kColourProgram, request));
    ASSERT_TRUE(program->IsSupported());
    DrawScene(*device, program.get());
    const std::vector<uint8_t> direct = ReadMain();
    device->DestroyGpuProgram(program.release());
    device.reset();

    MovingGLES* real = new MovingGLES(GfxHostGetCurrentContext());
    ASSERT_TRUE(real->Init(kGLLevelES31AEP));
    {
        GfxDeviceClient client(true, 1);
        client.AttachRealDevice(real);
        GpuProgram* threadedProgram = client.CreateGpuProgram(kGpuProgramGLSLFirst, kColourProgram, request);
        ASSERT_NE(threadedProgram, nullptr);
        DrawScene(client, threadedProgram);
        client.FinishCommands();
        // Read on this thread while it holds the device.
        client.AcquireThreadOwnership();
        const std::vector<uint8_t> threaded = ReadMain();
        client.DestroyGpuProgram(threadedProgram);
        client.ReleaseThreadOwnership();
        EXPECT_EQ(threaded, direct);
        size_t notGrey = 0;
        for (size_t i = 0; i < direct.size(); i += 4)
            notGrey += direct[i] == 255;
        EXPECT_GT(notGrey, 100u);
    }
    // The device went back to this thread when the worker stopped.
    EXPECT_EQ(GfxHostGetCurrentContext() != nullptr, true);
}
