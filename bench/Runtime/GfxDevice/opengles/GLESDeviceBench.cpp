// The OpenGL ES device against raw GL loops making the same calls, on the
// software rasteriser: draws, the per-frame texture upload, and what steady
// frames create and send.

#include <benchmark/benchmark.h>

#include <GLES3/gl32.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/support/OffscreenGLES.h"

namespace
{
// One source holds both stages: whichever of VERTEX and FRAGMENT is defined picks the main() that
// gets compiled. The position goes straight to gl_Position, so vertices are given in clip space.
const char* kProgram =
    "#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
    "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 0.0, 1.0); }\n#endif\n";
// Three x, y pairs. Each short side is 0.2 of a clip range of 2, about 6.4 pixels in the 64-pixel
// viewport, which keeps the cost of filling pixels small beside the cost of the calls.
const float kTriangle[] = { -0.1f, -0.1f, -0.1f, 0.1f, 0.1f, -0.1f };

struct Setup
{
    // Members are destroyed in reverse order, so the program goes before the device and the device
    // before the context; keep this order of declaration.
    OffscreenGLES context;
    std::unique_ptr<GfxDeviceGLES> device;
    std::unique_ptr<GpuProgram> program;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;

    Setup()
    {
        std::string error;
        if (!context.Open(64, error))
            return;
        device.reset(new GfxDeviceGLES());
        if (!device->Init(kGLLevelES31AEP))
        {
            // A null device is the one sign of failed setup that the benchmarks test, so a device
            // that did not initialise is dropped too.
            device.reset();
            return;
        }
        device->SetViewport({ 0, 0, 64, 64 });
        GpuProgramCreationRequest request;
        program.reset(device->CreateGpuProgram(kGpuProgramGLSLFirst, kProgram, request));
        vertices = device->CreateBuffer({ sizeof(kTriangle), kGfxBufferVertex, kGfxBufferModeImmutable, 8 }, kTriangle);
        VertexChannelLayout layout{};
        // Two floats a vertex make 8 bytes, the stride also used by the stream sources and the raw
        // glVertexAttribPointer call.
        layout.channels[0] = { 0, 0, kChannelFormatFloat, 2 };
        declaration = device->GetVertexDeclaration(layout);
    }
};

Setup& Get()
{
    // Built on the first call and shared by all the benchmarks here, so GL state left by one is
    // seen by the next, and a failed setup is not tried again.
    static Setup setup;
    return setup;
}

void DeviceDraws(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.device)
        return state.SkipWithError("no OpenGL ES context");
    // Only the first slot is filled; the other five are null.
    GpuProgram* programs[6] = { s.program.get() };
    VertexStreamSource stream{ s.vertices, 8 };
    DrawBuffersRange range{ kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0 };
    for (auto _ : state)
    {
        // One iteration is 1000 draws, so a reported 1 ms means 1 microsecond a draw.
        for (int i = 0; i < 1000; ++i)
        {
            s.device->SetShadersMainThread(programs, nullptr);
            s.device->DrawBuffers(nullptr, &stream, 1, &range, 1, s.declaration, 1);
        }
        // Waiting inside the timed loop charges the drawing itself to the iteration, as glFinish()
        // does in the raw loop.
        s.device->FinishCommands();
    }
}
BENCHMARK(DeviceDraws)->Unit(benchmark::kMillisecond);

// The calls a loop without a state cache makes for the same draws.
void RawGLDraws(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.device)
        return state.SkipWithError("no OpenGL ES context");
    const GLuint name = static_cast<BufferGLES*>(s.vertices)->data->GetName();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
        {
            glUseProgram(GLuint(current));
            glBindBuffer(GL_ARRAY_BUFFER, name);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glFinish();
    }
    // The raw calls changed GL bindings without going through the device, so what it remembers of
    // them must be dropped before it draws again.
    s.device->InvalidateState();
}
BENCHMARK(RawGLDraws)->Unit(benchmark::kMillisecond);

std::vector<uint8_t>& Frame()
{
    // Three bytes a pixel with no row padding: 320 * 240 * 3 = 230,400 bytes.
    static std::vector<uint8_t> frame(320 * 240 * 3, 0x5A);
    return frame;
}

void DeviceFrameUpload(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.device)
        return state.SkipWithError("no OpenGL ES context");
    // The full upload happens once, untimed, so the loop measures only the replacing of pixels in
    // texture 500.
    s.device->UploadTexture2D(500, 2, Frame().data(), Frame().size(), 320, 240, 3, 1, 0, 0);
    for (auto _ : state)
    {
        s.device->UploadTextureSubData2D(500, Frame().data(), Frame().size(), 0, 0, 0, 320, 240, 3, 0);
        s.device->FinishCommands();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Frame().size()));
}
BENCHMARK(DeviceFrameUpload)->Unit(benchmark::kMicrosecond);

void RawTexSubImage(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.device)
        return state.SkipWithError("no OpenGL ES context");
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Storage is allocated once, outside the loop, to match the device benchmark.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGB8, 320, 240);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 320, 240, GL_RGB, GL_UNSIGNED_BYTE, Frame().data());
        glFinish();
    }
    glDeleteTextures(1, &texture);
    // The texture binding and the unpack alignment were both set directly, so the device has to
    // forget its view of them.
    s.device->InvalidateState();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Frame().size()));
}
BENCHMARK(RawTexSubImage)->Unit(benchmark::kMicrosecond);

// Raised by the four wrappers below. They call the global GL functions, not the device's table,
// which will point at the wrappers themselves and would recurse without end.
int gStateCalls = 0;
void CountUseProgram(GLuint p) { ++gStateCalls; ::glUseProgram(p); }
void CountBindBuffer(GLenum t, GLuint b) { ++gStateCalls; ::glBindBuffer(t, b); }
void CountEnableAttribute(GLuint i) { ++gStateCalls; ::glEnableVertexAttribArray(i); }
void CountAttributePointer(GLuint i, GLint n, GLenum t, GLboolean norm, GLsizei s, const void* p)
{
    ++gStateCalls;
    ::glVertexAttribPointer(i, n, t, norm, s, p);
}

// Steady frames: the counters show GL buffers created and state calls made per frame
// after the first; both should stay at zero.
void SteadyFrames(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.device)
        return state.SkipWithError("no OpenGL ES context");
    GpuProgram* programs[6] = { s.program.get() };
    VertexStreamSource stream{ s.vertices, 8 };
    DrawBuffersRange range{ kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0 };
    auto frame = [&] {
        s.device->BeginFrame();
        for (int i = 0; i < 100; ++i)
        {
            s.device->SetShadersMainThread(programs, nullptr);
            s.device->DrawBuffers(nullptr, &stream, 1, &range, 1, s.declaration, 1);
        }
        s.device->EndFrame();
        s.device->PresentFrameBackEnd();
        s.device->FinishCommands();
    };
    // The first frame is run before counting starts, so its one-time state calls and buffer
    // creations are left out.
    frame();
    // A reference, so the assignments below change the table the device itself calls through.
    auto& gl = s.device->Api().gl;
    gl.glUseProgram = &CountUseProgram;
    gl.glBindBuffer = &CountBindBuffer;
    gl.glEnableVertexAttribArray = &CountEnableAttribute;
    gl.glVertexAttribPointer = &CountAttributePointer;
    // The library may call this function several times to settle the iteration count, so the
    // global starts from zero each time.
    gStateCalls = 0;
    const uint64_t created = BufferPoolGLES::GetBufferPool().CreatedBufferCount();
    for (auto _ : state)
        frame();
    // If each of the 100 draws made all four calls, this would read 400; with every repeat
    // filtered out it reads 0.
    state.counters["stateCallsPerFrame"] = double(gStateCalls) / double(state.iterations());
    // A total over all timed frames, not a figure per frame.
    state.counters["buffersCreated"] = double(BufferPoolGLES::GetBufferPool().CreatedBufferCount() - created);
    // The device outlives this function, so the real entry points go back in; otherwise later
    // calls would still pass through the counters.
    gl.glUseProgram = &::glUseProgram;
    gl.glBindBuffer = &::glBindBuffer;
    gl.glEnableVertexAttribArray = &::glEnableVertexAttribArray;
    gl.glVertexAttribPointer = &::glVertexAttribPointer;
}
BENCHMARK(SteadyFrames)->Unit(benchmark::kMillisecond);
} // namespace
