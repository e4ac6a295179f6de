/*
 * Tests compute shaders and compute buffers against a device that records calls instead of running
 * them. SetUp builds one shader with two constant buffers and three kernels: one using both
 * buffers, one using only the first, and one whose program fails to compile. The tests then
 * compare the recorded calls, the dirty mask and the stored constant bytes. Graphics caps are
 * global, so they are saved in SetUp and put back in TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

namespace
{
// Records the compute calls a kernel makes on the device.
class ComputeRecorder : public RecordingGfxDevice
{
public:
    // Code that is empty or starts with '!' fails to compile. Otherwise the result is the address
    // of an array element, used only as a non-null handle; the handles repeat after four programs.
    void* CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        return size && code[0] != '!' ? &programs[programCount++ % 4] : nullptr;
    }
    void SetComputeProgram(void*) override { calls.push_back("SetComputeProgram"); }
    void SetRandomWriteTargetBuffer(int index, uint32_t id) override
    {
        calls.push_back("RWBuffer " + std::to_string(index) + " " + std::to_string(id));
    }
    void SetRandomWriteTargetTexture(int index, uint32_t id) override
    {
        calls.push_back("RWTexture " + std::to_string(index) + " " + std::to_string(id));
    }
    void DispatchComputeProgram(void*, int x, int y, int z) override
    {
        calls.push_back("Dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    // Sizes go to a list of their own, so uploads do not show up among the calls the tests
    // compare.
    void SetComputeBufferData(uint32_t, const void*, size_t size, size_t) override { written.push_back(size); }
    void SetComputeBufferCounterValue(uint32_t id, uint32_t value) override
    {
        calls.push_back("Counter " + std::to_string(id) + " " + std::to_string(value));
    }
    void CopyComputeBufferCount(uint32_t, uint32_t, uint32_t) override { calls.push_back("CopyCount"); }
    int programs[4] = {};
    int programCount = 0;
    std::vector<size_t> written;
};

enum { kScale = 100, kTint = 101, kOwn = 102, kResult = 200, kImage = 201 };

class ComputeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests change these caps freely, and KernelErrorsAreLoggedAndNothingIsDispatched even
        // leaves compute support off, so the copy is what keeps later tests unaffected.
        saved = GetGraphicsCaps();
        GetGraphicsCaps().hasComputeShaders = true;
        GetGraphicsCaps().glLevel = 4;
        GetGraphicsCaps().maxRandomWriteTargets = 8;
        SetGfxDevice(&device);

        ComputeShaderVariant v;
        v.deviceType = kGfxRendererOpenGLES3x;
        // The device level is 4 and the only variant has level 3, so every test using this shader
        // already depends on the fallback lookup.
        v.level = 3;
        ComputeConstantBufferDesc cb0, cb1;
        cb0.byteSize = 16;
        cb0.params.push_back({ kScale, 0, 0, 1, 1 });
        cb1.byteSize = 32;
        // kTint starts 16 bytes into the second buffer and has four components, so it fills the
        // buffer's last 16 bytes.
        cb1.params.push_back({ kTint, 16, 0, 1, 4 });
        v.constantBuffers = { cb0, cb1 };
        ComputeKernelDesc both, first, broken;
        both.code = "both";
        both.constantBufferSlots = { 0, 1 };
        // kResult is listed both as a random write target and as a buffer, so setting it once has
        // to update both lists.
        both.randomWrites = { kResult, kImage };
        both.buffers = { kResult };
        first.code = "first";
        // The -1 marks the second constant buffer as unused by this kernel.
        first.constantBufferSlots = { 0, -1 };
        first.values.push_back({ kOwn, 3, 0, 1, 1 });
        // The '!' makes the recorder return null, which leaves kernel 2 present but invalid.
        broken.code = "!";
        v.kernels = { both, first, broken };
        shader.GetVariants().push_back(v);
        shader.CreateRuntime();
        // Calls made while the runtime was created are dropped, so tests see only their own.
        device.calls.clear();
    }
    void TearDown() override
    {
        shader.ReleaseRuntime();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = saved;
    }
    GraphicsCaps saved;
    ComputeRecorder device;
    ComputeShader shader { 77 };
};

TEST_F(ComputeTest, VariantLookupFallsBackWithinTheFamily)
{
    ComputeShader s;
    auto add = [&](int type, int level) {
        ComputeShaderVariant v;
        v.deviceType = type;
        v.level = level;
        s.GetVariants().push_back(v);
    };
    add(kGfxRendererOpenGLES3x, 2);
    add(kGfxRendererOpenGLES3x, 3);
    add(kGfxRendererOpenGLES3x, 6); // desktop family: never a fallback for ES
    add(kGfxRendererMetal, 0);
    // With kComputeCurrentDevice the level comes from the graphics caps, not from the 0 passed
    // here.
    EXPECT_EQ(s.FindVariant(kComputeCurrentDevice, 0).level, 3) << "level 4 falls back to the highest ES below";
    EXPECT_EQ(s.FindVariant(kGfxRendererOpenGLES3x, 2).level, 2);
    EXPECT_EQ(s.FindVariant(kGfxRendererMetal, 9).level, 0) << "other devices: the first of the type";
    const size_t before = s.GetVariants().size();
    ComputeShaderVariant& made = s.FindVariant(kGfxRendererOpenGLES3x, 1);
    EXPECT_TRUE(made.kernels.empty());
    EXPECT_EQ(s.GetVariants().size(), before + 1) << "no fallback without the current device: an empty variant";
}

TEST_F(ComputeTest, ValuesMarkOnlyTheirBufferAndDispatchClearsWhatTheKernelUses)
{
    // Everything starts dirty; a dispatch of the kernel that uses both clears both.
    ASSERT_TRUE(shader.Dispatch(0, 1, 1, 1));
    // One bit stands for each constant buffer: bit 0 for the buffer with kScale, bit 1 for the one
    // with kTint.
    EXPECT_EQ(shader.DirtyMask(), 0u);

    const float tint[6] = { 1, 2, 3, 4, 5, 6 };
    ASSERT_TRUE(shader.SetValueParam(kTint, sizeof(tint), tint));
    EXPECT_EQ(shader.DirtyMask(), 2u);
    float stored[6] = {};
    // The buffers lie one after the other in ConstantData: 16 bytes for the first buffer, then
    // kTint's own offset of 16, so the value starts at byte 32.
    std::memcpy(stored, shader.ConstantData().data() + 16 + 16, 16);
    EXPECT_EQ(std::vector<float>(stored, stored + 4), std::vector<float>(tint, tint + 4)) << "cut to the parameter's 16 bytes";

    const uint16_t shortValue = 0xBEEF;
    uint32_t scale = 0x11111111;
    shader.SetValueParam(kScale, 4, &scale);
    // On a little-endian machine the two bytes of 0xBEEF replace the low half of 0x11111111 and
    // leave the upper half alone.
    shader.SetValueParam(kScale, 2, &shortValue);
    uint32_t storedScale = 0;
    std::memcpy(&storedScale, shader.ConstantData().data(), 4);
    EXPECT_EQ(storedScale, 0x1111BEEFu) << "a shorter value writes only its own bytes";

    // Both bits are set here, mask 3, from the kTint and kScale values above. Kernel 1 uses only
    // buffer 0, so its dispatch clears bit 0 and leaves 2.
    ASSERT_TRUE(shader.Dispatch(1, 1, 1, 1));
    EXPECT_EQ(shader.DirtyMask(), 2u) << "the kernel that does not use buffer 1 leaves its bit";
    ASSERT_TRUE(shader.Dispatch(0, 1, 1, 1));
    EXPECT_EQ(shader.DirtyMask(), 0u);
    std::vector<uint8_t> uploaded = device.constantBuffers.begin()->second;
    EXPECT_EQ(uploaded.size(), 16u);
}

TEST_F(ComputeTest, RandomWriteBindingKeepsTheLastKind)
{
    ASSERT_TRUE(shader.SetTextureParam(0, kResult, 9, 2));
    // The top bit of flags tells a texture from a buffer. Setting a buffer on the same name must
    // clear it, or the dispatch would bind id 5 as a texture.
    EXPECT_NE(shader.Kernel(0).randomWrites[0].flags & 0x80000000u, 0u);
    ASSERT_TRUE(shader.SetBufferParam(0, kResult, 5));
    EXPECT_EQ(shader.Kernel(0).randomWrites[0].flags & 0x80000000u, 0u);
    EXPECT_EQ(shader.Kernel(0).randomWrites[0].value, 5u);
    EXPECT_EQ(shader.Kernel(0).buffers[0], 5u);
    shader.SetTextureParam(0, kImage, 12, 2);
    ASSERT_TRUE(shader.Dispatch(0, 4, 2, 1));
    // Targets are bound after the program and before the dispatch, each at its position in
    // randomWrites: kResult at 0, kImage at 1.
    EXPECT_EQ(device.calls, (std::vector<std::string> { "SetComputeProgram", "RWBuffer 0 5", "RWTexture 1 12", "Dispatch 4 2 1" }));
}

TEST_F(ComputeTest, KernelErrorsAreLoggedAndNothingIsDispatched)
{
    struct Case
    {
        int kernel;
        bool compute;
        const char* message;
    };
    // The shader has three kernels, so 3 is the first index past the end, and 2 is the one that
    // failed to compile. The last case uses a valid kernel, so only the missing compute support
    // can refuse it.
    const Case cases[] = {
        { 3, true, "Kernel index (3) out of range" },
        { -1, true, "Kernel index (-1) out of range" },
        { 2, true, "Kernel at index (2) is invalid" },
        { 0, false, "Platform does not support compute shaders" },
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().hasComputeShaders = c.compute;
        device.calls.clear();
        LogCapture log;
        EXPECT_FALSE(shader.Dispatch(c.kernel, 1, 1, 1)) << c.message;
        EXPECT_FALSE(shader.DispatchIndirect(c.kernel, 1, 0)) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << log.Get();
        EXPECT_TRUE(device.calls.empty()) << c.message;
    }
    LogCapture log;
    // Compute support is still off from the last case, so the setters are shown to check the
    // kernel index regardless of it.
    EXPECT_FALSE(shader.SetBufferParam(-2, kResult, 1));
    EXPECT_TRUE(log.Contains("Kernel index (-2) out of range"));
    EXPECT_FALSE(shader.SetTextureParam(5, kResult, 1, 2));
}

TEST_F(ComputeTest, SetDataWritesWholeElementsThatFit)
{
    ComputeBuffer buffer(2, 4, 0);
    const uint8_t bytes[16] = {};
    struct Case
    {
        const void* data;
        size_t length;
        size_t written;
    };
    // The buffer holds two elements of four bytes. Ten bytes are cut to the 8 that fit, seven to
    // the one whole element of 4, and three to nothing.
    const Case cases[] = { { bytes, 10, 8 }, { bytes, 3, 0 }, { bytes, 7, 4 }, { bytes, 0, 0 }, { nullptr, 8, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(buffer.SetData(c.data, c.length), c.written) << c.length;
    // Only two of the five calls reach the device; a write of zero bytes is not passed on.
    EXPECT_EQ(device.written, (std::vector<size_t> { 8, 4 }));
    buffer.Release();
    EXPECT_EQ(buffer.SetData(bytes, 8), 0u) << "a released buffer does nothing";
}

TEST_F(ComputeTest, CountersOnlyOnBuffersThatHaveThem)
{
    // Compared as a difference, so buffers alive elsewhere do not matter. The inner scope destroys
    // the three buffers before the final count.
    const size_t live = ComputeBuffer::LiveCount();
    {
        ComputeBuffer plain(4, 4, 0), append(4, 4, kComputeBufferAppendFlag), target(4, 4, 0);
        EXPECT_EQ(ComputeBuffer::LiveCount(), live + 3);
        // Without the append flag a buffer has no counter, so neither copying nor setting it may
        // reach the device.
        ComputeBuffer::CopyCount(&plain, &target, 0);
        plain.SetCounterValue(3);
        EXPECT_TRUE(device.calls.empty());
        ComputeBuffer::CopyCount(&append, &target, 0);
        ComputeBuffer::CopyCount(&append, nullptr, 0);
        EXPECT_EQ(device.calls, (std::vector<std::string> { "CopyCount" }));

        struct Case
        {
            int index;
            ComputeBuffer* buffer;
            bool keep;
            std::string error;
        };
        // With 8 targets the last valid index is 7, so 8 is refused. The two accepted cases differ
        // in keep: true leaves the counter alone, while false sets it to 0 before the buffer is
        // bound.
        const Case cases[] = {
            { -1, &append, false, "index must be positive" },
            { 8, &append, false, "index (8) must be less than the number of random write targets (8)" },
            { 0, nullptr, false, "GetRef" },
            { 1, &append, true, "" },
            { 2, &append, false, "" },
        };
        for (const Case& c : cases)
            EXPECT_EQ(SetRandomWriteTargetBuffer(c.index, c.buffer, c.keep), c.error);
        const std::string id = std::to_string(append.GetBufferID());
        EXPECT_EQ(device.calls,
            (std::vector<std::string> { "CopyCount", "RWBuffer 1 " + id, "Counter " + id + " 0", "RWBuffer 2 " + id }));
    }
    EXPECT_EQ(ComputeBuffer::LiveCount(), live);
}
} // namespace
