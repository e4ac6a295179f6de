#pragma once

// A GLSL program of the OpenGL ES back end: one text whose "#ifdef <STAGE>"
// blocks give the stages, compiled and linked into one GL program.

#include <GLES3/gl32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"

class GLWrapperGLES;

struct GlslStageTexts
{
    std::string vertex, fragment, geometry, domain, hull;
};

// Cuts the stage blocks out of the program text; what remains is common to
// every stage.
GlslStageTexts SplitGlslStages(const std::string& source);

// Declares what a linked program uses into its parameter layout: uniform
// blocks as constant buffers, loose uniforms, samplers (each given its texture
// unit), images and storage blocks.
void ReflectGlslProgram(GLWrapperGLES& api, GLuint program, GpuProgramParamLayout& layout, std::vector<int32_t>* names);

// The clip distances a vertex stage writes: the numbers after each
// "HLSLcc_ClipDistances_" token, OR-ed.
uint32_t ClipDistanceMaskOf(const std::string& vertexSource);

class GlslGpuProgramGLES : public GpuProgram
{
public:
    GlslGpuProgramGLES(GLWrapperGLES& api, const std::string& source, const char* shaderName);
    ~GlslGpuProgramGLES() override;

    GLuint GetGLName() const { return m_Program; }
    const GpuProgramParamLayout* GetParamLayout() const override { return &layout; }
    // Bit per vertex channel the program reads.
    uint32_t GetVertexInputMask() const { return m_InputMask; }
    bool HasStage(int stage) const { return (m_StageMask >> stage) & 1; }
    // Where the program takes the device's matrices (object to world, world to
    // object, view, inverse view, projection, view-projection).
    BuiltinMatrixParamSlot builtinMatrices[6];
    // What reflection found, kept to apply property values.
    GpuProgramParamLayout layout;
    // Output vertices of the hull stage (0 without one) and the clip
    // distances the vertex stage writes.
    int patchVertices = 0;
    uint32_t clipDistanceMask = 0;

private:
    bool Build(const std::string& source);
    GLWrapperGLES& m_Api;
    GLuint m_Shaders[5] = {};
    GLuint m_Program = 0;
    uint32_t m_InputMask = 0;
    uint32_t m_StageMask = 0;
};
