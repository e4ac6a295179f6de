/*
 * Runs a real compute kernel on an OpenGL ES device and reads the result back, so constants,
 * buffer binding and dispatch are checked together. The fixture makes the test device the current
 * one after the base class has set it up, and clears it again before the base class tears it down.
 */
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/ComputeShader.h"

namespace
{
class ComputeOnGLES : public GLESDeviceTest
{
protected:
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure is
        // checked before the device is used.
        if (HasFatalFailure())
            return;
        SetGfxDevice(device.get());
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }
};

TEST_F(ComputeOnGLES, DispatchWritesTheBufferWithTheConstantsSet)
{
    enum { kScale = 1, kOut = 2 };
    ComputeShaderVariant v;
    v.deviceType = device->GetRenderer();
    v.level = GetGraphicsCaps().glLevel;
    ComputeConstantBufferDesc cb;
    // The block holds one four-byte uint, but std140 rounds its size up to 16.
    cb.byteSize = 16;
    cb.params.push_back({ kScale, 0, 0, 1, 1 });
    v.constantBuffers.push_back(cb);
    ComputeKernelDesc kernel;
    kernel.code = "#version 310 es\n"
                  "layout(local_size_x = 8) in;\n"
                  "layout(std140, binding = 0) uniform Params { uint scale; };\n"
                  "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
                  "void main() { v[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * scale + 1u; }\n";
    kernel.constantBufferSlots = { 0 };
    kernel.randomWrites = { kOut };
    v.kernels.push_back(kernel);

    ComputeShader shader;
    shader.GetVariants().push_back(v);
    shader.CreateRuntime();
    ASSERT_EQ(shader.KernelCount(), 1);
    ASSERT_NE(shader.Kernel(0).program, nullptr);

    ComputeBuffer buffer(16, 4, 0);
    ASSERT_NE(buffer.GetBufferID(), 0u);
    // The second value shows that a changed constant reaches the device again after a dispatch.
    for (uint32_t scale : { 3u, 5u })
    {
        ASSERT_TRUE(shader.SetValueParam(kScale, 4, &scale));
        ASSERT_TRUE(shader.SetBufferParam(0, kOut, buffer.GetBufferID()));
        // Two groups of eight invocations fill the 16 elements; with scale 3 the last one is 15 *
        // 3 + 1 = 46.
        ASSERT_TRUE(shader.Dispatch(0, 2, 1, 1));
        std::vector<uint32_t> out(16);
        device->GetComputeBufferData(buffer.GetBufferID(), out.data(), out.size() * 4, 0);
        for (uint32_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i * scale + 1) << "scale " << scale << " element " << i;
    }
    shader.ReleaseRuntime();
}
} // namespace
