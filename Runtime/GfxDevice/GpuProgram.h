#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/String.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"

class GfxDevice;

enum GpuProgramType
{
    kGpuProgramNone = 1,
    kGpuProgramGLSLFirst = 2,
    kGpuProgramGLSLLast = 8,
    kGpuProgramMetalVS = 23,
    kGpuProgramMetalFS = 24,
};

enum GpuProgramFamily
{
    kGpuProgramFamilyGLSL = 1,
    kGpuProgramFamilyMetal = 2,
};

// 0 usable, 1 skip, for the real device's renderer and the capabilities.
int ClassifyGpuProgramType(int programType);
bool IsProgramTypeSupportedByCaps(int programType);

// One compiled shader stage of a back end.
class GpuProgram
{
public:
    GpuProgram() {}
    virtual ~GpuProgram() {}
    virtual bool IsSupported() const { return m_NotSupported == 0; }
    // Where the program reads its values; null for a program that reads none
    // the engine fills (the null device's).
    virtual const class GpuProgramParamLayout* GetParamLayout() const { return nullptr; }

    int32_t m_Kind = -1;
    uint8_t m_NotSupported = 0;
    uint8_t m_SecondFlag = 0;
    int32_t m_Family = 1;
    int32_t m_GroupA[4] = { -1, -1, -1, -1 };
    int32_t m_GroupB[4] = { -1, -1, -1, -1 };
};

struct GpuProgramCreationRequest;
typedef GpuProgram* (*GpuProgramFactory)(int programType, const char* source, GpuProgramCreationRequest& request);
// Back ends register how their programs are made.
void SetGpuProgramFactory(int family, GpuProgramFactory factory);
GpuProgramFactory GetGpuProgramFactory(int family);

// ---- Parameter layout ----

enum ProgramValueFlags : uint8_t
{
    kProgramValueMatrix = 1,
    kProgramValueRowArray = 2,
};

#pragma pack(push, 1)
struct ProgramValueParam
{
    int32_t name;
    int32_t index;
    int32_t arraySize;
    int32_t type;
    uint8_t rowCount;
    uint8_t columnCount;
    uint8_t flags;
};
#pragma pack(pop)

enum ProgramConstantBufferKind
{
    kConstantBufferProperties = 0,
    kConstantBufferInstancing = 1,
    kConstantBufferDeviceSupplied = 2,
};

struct ProgramConstantBuffer
{
    int32_t name;
    int32_t extra = 0;
    std::vector<ProgramValueParam> values;
    int32_t size = 0;
    int32_t bindIndex = -1;
    int32_t kind = kConstantBufferProperties;
    uint32_t floatCount = 0, vectorCount = 0, matrixCount = 0;
};

struct ProgramTextureParam
{
    int32_t name;
    int32_t bindIndex;
    int32_t samplerIndex;
    int32_t dimension;
};

struct ProgramRandomWriteParam
{
    int32_t name;
    int32_t bindIndex;
    int32_t secondIndex;
};

struct ProgramBufferParam
{
    int32_t name;
    int32_t bindIndex;
    int32_t third;
    int32_t fourth;
};

struct BuiltinMatrixParamSlot
{
    int32_t index = -1;
    int16_t rowCount = 0;
    int16_t columnCount = 0;
    // The constant buffer holding the matrix (BuiltinMatrixBufferKey), 0 for none.
    uint64_t constantBuffer = 0;
    uint8_t rowArray = 0;
};

// A constant buffer's name with its full size: buffers of 64 KiB and more stay distinct.
inline uint64_t BuiltinMatrixBufferKey(int32_t name, int32_t size)
{
    return uint64_t(uint32_t(name)) | uint64_t(uint32_t(size)) << 32;
}

class GpuProgramParamLayout
{
public:
    uint32_t floatCount = 0, vectorCount = 0, matrixCount = 0;
    uint32_t valuesSizeHint = 0;
    std::vector<ProgramValueParam> globalValues;
    std::vector<ProgramTextureParam> textures;
    std::vector<ProgramRandomWriteParam> randomWriteTextures;
    std::vector<ProgramBufferParam> buffers;
    std::vector<ProgramConstantBuffer> constantBuffers;
    std::vector<int32_t> imageParams;
    std::vector<int32_t> atomicCounterBindings;
    BuiltinMatrixParamSlot builtinMatrices[6];
};

struct GpuProgramCreationRequest
{
    GpuProgramParamLayout* layout = nullptr; // owned
    int32_t channelMask = -1;
    std::vector<int32_t>* names = nullptr;
    const char* shaderName = "";
    int32_t groupA[4] = { -1, -1, -1, -1 };
    int32_t groupB[4] = { -1, -1, -1, -1 };
    GpuProgramParamLayout parameters;

    GpuProgramCreationRequest() = default;
    ~GpuProgramCreationRequest() { delete layout; }
    GpuProgramCreationRequest(const GpuProgramCreationRequest&) = delete;
    GpuProgramCreationRequest& operator=(const GpuProgramCreationRequest&) = delete;
};

GpuProgramParamLayout* NewGpuProgramParamLayout(GpuProgramCreationRequest& request);

// Declarations; a constant buffer number below 0 means the global values.
void DeclareVectorValue(GpuProgramParamLayout& layout, const char* name, int index, int arraySize, int type, int columnCount,
    int constantBuffer, std::vector<int32_t>* names);
void DeclareMatrixValue(GpuProgramParamLayout& layout, const char* name, int index, int arraySize, int type, int rowCount,
    int columnCount, int constantBuffer, uint8_t flags, std::vector<int32_t>* names);
void DeclareTexture(GpuProgramParamLayout& layout, const char* name, int bindIndex, int samplerIndex, int dimension,
    std::vector<int32_t>* names);
void DeclareRandomWriteTexture(GpuProgramParamLayout& layout, const char* name, int bindIndex, int secondIndex,
    std::vector<int32_t>* names);
void DeclareBuffer(GpuProgramParamLayout& layout, const char* name, int bindIndex, std::vector<int32_t>* names, int third, int fourth);
// Returns the buffer's number.
int DeclareConstantBuffer(GpuProgramParamLayout& layout, const char* name, int size, int bindIndex, int kind);

// Sorts the values by shape and sets the counts and the size hint.
void CompleteLayout(GpuProgramParamLayout& layout);

enum : uint32_t { kPreparedBlockEnd = 0x0000FFFF };

// The full writer: every parameter from sheet, globals, device built-ins or
// defaults. Writes at most valuesSizeHint bytes.
void WriteValuesFromSheets(const GpuProgramParamLayout& layout, const ShaderPropertySheet* sheet,
    const ShaderPropertySheet* globals, const GfxDevice* device, std::vector<uint8_t>& out);
// The one-sheet writer: only what the sheet holds.
void WriteValuesFromSheet(const GpuProgramParamLayout& layout, const ShaderPropertySheet& sheet, std::vector<uint8_t>& out);

// Reads the texture block at `position` and binds it; returns the position after it.
size_t ReadTextureBlock(const uint8_t* data, size_t size, size_t position, GfxDevice& device, int stage);

// ---- Shader text helpers ----

// The "#ifdef KEYWORD" blocks of a GLSL text; the rest goes to `remainder`.
core::string ExtractShaderStageSource(const char* keyword, const char* source, core::string* remainder);
bool IsArrayUniformName(const char* name, int length, int arraySize, bool& endsWithZeroIndex);
// Start of each value in a program's uniform cache; new entries are a quiet NaN.
void LayoutUniformValueCache(const GpuProgramParamLayout& layout, std::vector<int32_t>& starts, std::vector<float>& cache);
