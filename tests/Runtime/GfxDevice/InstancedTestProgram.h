#pragma once

// A device program that reads per-instance values, for tests of instanced
// drawing on the recording device.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderProgram.h"

// Reads `instances` object-to-world matrices and "_Color" vectors per draw
// from its instancing buffer.
class InstancedGpuProgram : public GpuProgram
{
public:
    explicit InstancedGpuProgram(int instances)
    {
        const int cb = DeclareConstantBuffer(layout, "VororInstancing_Props", 0, 0, kConstantBufferInstancing);
        DeclareMatrixValue(layout, "voror_ObjectToWorldArray", 0, instances, 0, 4, 4, cb, 1, nullptr);
        DeclareVectorValue(layout, "_Color", instances * 64, instances, 0, 4, cb, nullptr);
        CompleteLayout(layout);
    }
    const GpuProgramParamLayout* GetParamLayout() const override { return &layout; }
    GpuProgramParamLayout layout;
};

// A sub-program factory: programs of 100 instances per draw that read
// position and normal, which every device takes.
inline GpuProgram* InstancedPrograms(ShaderFX::SubProgram& sub)
{
    sub.deviceValue = 3;
    return new InstancedGpuProgram(100);
}
