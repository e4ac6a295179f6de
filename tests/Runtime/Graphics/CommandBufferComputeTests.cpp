// Compute records and buffer counter copies run from command buffers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
// Writes the calls that reach the device as text lines, so a test can compare their order and
// arguments in one go.
class ComputeCalls : public RecordingGfxDevice
{
public:
    // The handle just has to be non-null for non-empty code; it is the address of a member and
    // nothing runs it.
    void* CreateComputeProgram(const uint8_t* code, size_t size) override { return size != 0 && code != nullptr ? &program : nullptr; }
    void SetRandomWriteTargetBuffer(int index, uint32_t id) override { log.push_back("RWBuffer " + std::to_string(index) + " " + std::to_string(id)); }
    void DispatchComputeProgram(void*, int x, int y, int z) override
    {
        log.push_back("Dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    void DispatchComputeProgramIndirect(void*, uint32_t buffer, uint32_t offset) override
    {
        log.push_back("DispatchIndirect " + std::to_string(buffer) + " " + std::to_string(offset));
    }
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) override
    {
        // Buffer ids are reduced to 0 or 1, since the tests care whether a buffer was named and
        // not which id it got.
        log.push_back("CopyCount " + std::to_string(source == 0 ? 0 : 1) + " " + std::to_string(destination == 0 ? 0 : 1) + " " + std::to_string(offset));
    }
    int program = 0;
    std::vector<std::string> log;
};

enum { kScale = 300, kResult = 301 };
constexpr int kShaderID = 424242;

#pragma pack(push, 1)
// These structs are appended as raw bytes, so field order, sizes and packing must match what the
// command buffer reads. Unpacked, CopyCountArgs would grow from 20 to 24 bytes with 8-byte
// pointers.
struct ValueArgs
{
    int32_t shader, name, count;
    float value;
};
struct BufferArgs
{
    int32_t shader, kernel, name;
    uint32_t handle;
};
// A non-zero argsBuffer makes the dispatch indirect, and x, y and z then go unused.
struct DispatchArgs
{
    int32_t shader, kernel, x, y, z;
    uint32_t argsBuffer, argsOffset;
};
struct CopyCountArgs
{
    ComputeBuffer* source;
    ComputeBuffer* destination;
    uint32_t offset;
};
#pragma pack(pop)

class CommandBufferCompute : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = GetGraphicsCaps();
        // The capabilities and the device must be in place before CreateRuntime() below, which
        // works from the variant added to the shader.
        GetGraphicsCaps().hasComputeShaders = true;
        GetGraphicsCaps().glLevel = 4;
        GetGraphicsCaps().maxRandomWriteTargets = 8;
        SetGfxDevice(&device);
        ComputeShaderVariant v;
        v.deviceType = kGfxRendererOpenGLES3x;
        v.level = 3;
        ComputeConstantBufferDesc cb;
        cb.byteSize = 16;
        cb.params.push_back({ kScale, 0, 0, 1, 1 });
        v.constantBuffers = { cb };
        ComputeKernelDesc kernel;
        kernel.code = "main";
        kernel.constantBufferSlots = { 0 };
        kernel.randomWrites = { kResult };
        kernel.buffers = { kResult };
        v.kernels = { kernel };
        shader.GetVariants().push_back(v);
        shader.CreateRuntime();
    }
    void TearDown() override
    {
        // The runtime is released while the device is still set, because its programs were made
        // there; the saved capabilities go back last.
        shader.ReleaseRuntime();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = saved;
    }
    template<class T>
    static void Append(RenderingCommandBuffer& b, CommandKind kind, const T& arguments)
    {
        // Tests pass temporaries that are gone by the time Execute runs, so the buffer has to copy
        // the bytes here.
        b.AppendRecord(kind, &arguments, sizeof(T));
    }

    GraphicsCaps saved;
    ComputeCalls device;
    ComputeShader shader{ kShaderID };
    ShaderFX::ShaderPassState context;
    RenderNodeQueue queue;
};
} // namespace

TEST_F(CommandBufferCompute, KernelsGetValuesBuffersAndDispatches)
{
    EXPECT_EQ(ComputeShader::FindByInstanceID(kShaderID), &shader);
    RenderingCommandBuffer b("Compute");
    Append(b, kCommandSetComputeValueParam, ValueArgs{ kShaderID, kScale, 4, 2.5f });
    Append(b, kCommandSetComputeBufferParam, BufferArgs{ kShaderID, 0, kResult, 55 });
    Append(b, kCommandDispatchCompute, DispatchArgs{ kShaderID, 0, 2, 3, 4, 0, 0 });
    // Buffer 9 at offset 16 turns this into an indirect dispatch.
    Append(b, kCommandDispatchCompute, DispatchArgs{ kShaderID, 0, 1, 1, 1, 9, 16 });
    // A shader id that names no shader skips its records.
    Append(b, kCommandSetComputeBufferParam, BufferArgs{ kShaderID + 1, 0, kResult, 66 });
    Append(b, kCommandDispatchCompute, DispatchArgs{ kShaderID + 1, 0, 7, 7, 7, 0, 0 });
    b.Execute(context, queue);

    float scale = 0;
    std::memcpy(&scale, shader.ConstantData().data(), 4);
    EXPECT_EQ(scale, 2.5f);
    // The buffer was set once but is bound again before each dispatch, so parameters stay with the
    // kernel. Neither 66 nor 7 7 7 shows up, as their shader id is unknown.
    EXPECT_EQ(device.log, (std::vector<std::string>{ "RWBuffer 0 55", "Dispatch 2 3 4", "RWBuffer 0 55", "DispatchIndirect 9 16" }));
}

TEST_F(CommandBufferCompute, CounterCopiesSkipBuffersDestroyedSinceRecording)
{
    // On the heap so that it can be destroyed while the record still holds its address.
    ComputeBuffer* source = new ComputeBuffer(4, 4, kComputeBufferAppendFlag);
    ComputeBuffer destination(4, 4, 0);
    RenderingCommandBuffer b("Counters");
    Append(b, kCommandCopyComputeBufferCount, CopyCountArgs{ source, &destination, 8 });
    b.Execute(context, queue);
    EXPECT_EQ(device.log, (std::vector<std::string>{ "CopyCount 1 1 8" }));

    delete source;
    device.log.clear();
    // The record now holds a stale pointer, which must be checked against the live buffers before
    // it is used; the whole copy is dropped.
    b.Execute(context, queue);
    EXPECT_TRUE(device.log.empty());
    EXPECT_FALSE(ComputeBuffer::IsLive(nullptr));
}

TEST_F(CommandBufferCompute, DestroyedShadersAreNoLongerFound)
{
    {
        // Construction registers the shader under its id and destruction at the end of the scope
        // removes it.
        ComputeShader other(kShaderID + 5);
        EXPECT_EQ(ComputeShader::FindByInstanceID(kShaderID + 5), &other);
    }
    EXPECT_EQ(ComputeShader::FindByInstanceID(kShaderID + 5), nullptr);
    // Id 0 stands for no shader.
    EXPECT_EQ(ComputeShader::FindByInstanceID(0), nullptr);
}
