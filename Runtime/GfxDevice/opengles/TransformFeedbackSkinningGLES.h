#pragma once

// Skinning on the GPU by transform feedback: a generated vertex shader blends
// up to four bone matrices per vertex and the results are captured into a
// buffer with rasterisation off.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Core/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/Math/Matrix.h"

class GLWrapperGLES;
class GfxDeviceGLES;

// Carries the bone rows to the shader.
class TFMethod
{
public:
    explicit TFMethod(int kind) : kind(kind) {}
    virtual ~TFMethod() {}
    virtual float* Map(size_t floatCount) = 0;
    virtual void Unmap() = 0;
    virtual void Bind(int location) = 0;
    virtual void Unbind() = 0;
    virtual bool CanHold(int boneCount) const = 0;
    const int kind; // 0 uniform array, 1 uniform block, 2 texture
};

struct TransformFeedbackSkinPoseBuffer : GfxBuffer
{
    int boneCapacity = 0;
    std::unique_ptr<TFMethod> method;
};

class TransformFeedbackSkinningGLES
{
public:
    explicit TransformFeedbackSkinningGLES(GLWrapperGLES& api) : m_Api(api) {}
    ~TransformFeedbackSkinningGLES();

    GfxBuffer* CreatePoseBuffer();
    void DeletePoseBuffer(GfxBuffer* buffer);
    void UploadSkinPose(GfxBuffer* pose, const Matrix4x4f* bones, int boneCount);
    // Skins at once; false when the request was dropped (messages printed).
    bool SkinOnGPU(GfxDeviceGLES& device, const GPUSkinningInfo& info, DataBufferGLES* vertices, DataBufferGLES* skin,
        DataBufferGLES* destination);
    void DestroyPrograms();

private:
    struct Program
    {
        uint32_t program = 0, vertexShader = 0;
        int location = -1;
    };
    const Program* GetProgram(uint32_t channels, int bones, int kind, int capacity);

    GLWrapperGLES& m_Api;
    uint32_t m_FragmentShader = 0;
    std::map<uint64_t, Program> m_Programs;
};

// The generated vertex shader text for a key.
core::string TransformFeedbackVertexShader(bool es, uint32_t channels, int bones, int kind, int capacity);
