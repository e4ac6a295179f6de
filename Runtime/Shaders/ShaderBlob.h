#pragma once

// Compressed GPU programs of a shader: one LZ4 block per shader compiler
// platform; the running device's block is decompressed into the program
// blob, whose entries each hold one compiled subprogram.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>
#include "Runtime/Core/String.h"

struct SerializedSubProgram;

// Sizing value-initialises nothing: a decompressed blob is written in full
// right after it is sized, and zero-filling it first cost as much as a tenth
// of reading a shader.
template<class T>
struct UninitializedAllocator : std::allocator<T>
{
    UninitializedAllocator() noexcept = default;
    template<class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template<class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template<class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ShaderProgramBlob = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

enum ShaderCompilerPlatform
{
    kShaderCompPlatformNone = 20,
    kShaderCompPlatformGLES20 = 5,
    kShaderCompPlatformGLES3Plus = 9,
    kShaderCompPlatformMetal = 14,
    kShaderCompPlatformOpenGLCore = 15
};

enum
{
    kShaderBlobEntryVersion = 201609010,
    kMaxVertexChannelSource = 7,
    // The GPU program type the packer writes: GLSL ES 3.00 (5 is GLSL ES 1.00,
    // which an ES 3 context does not list).
    kGpuProgramGLES3 = 4
};

// The five parallel platform arrays of a stored shader.
struct ShaderPlatformArrays
{
    std::vector<uint32_t> platforms;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressedLengths;
    std::vector<uint32_t> decompressedLengths;
    std::vector<uint8_t> compressedBlob;

    bool empty() const { return platforms.empty() && offsets.empty() && compressedLengths.empty() && decompressedLengths.empty() && compressedBlob.empty(); }
};

// The platform a renderer code wants (20 for codes that have none).
uint32_t ShaderCompilerPlatformOfRenderer(int renderer);
// Slot of the renderer's platform; slot 0 without asking on the null
// renderer; slot 0 with an error when no slot holds the platform.
uint32_t FindShaderBlobPlatformIndex(const std::vector<uint32_t>& platforms, int renderer);

// Renderer code of the running device, or the one a test or tool chose.
int GetShaderBlobRenderer();
void SetShaderBlobRendererOverride(int renderer); // -1: back to the device

// Chooses the renderer's slot and decompresses it into `blob`. Arrays,
// offsets and sizes come from files: anything that does not add up, or a
// block that does not decode to its stated size, empties the blob with one
// error naming the shader. Nothing happens without platforms.
void ChooseAndDecompressShaderBlob(const ShaderPlatformArrays& arrays, int renderer, ShaderProgramBlob& blob, const char* shaderName);
// The same with the compressed bytes held elsewhere (arrays.compressedBlob unused).
void ChooseAndDecompressShaderBlob(const ShaderPlatformArrays& arrays, std::span<const uint8_t> compressedBlob, int renderer, ShaderProgramBlob& blob, const char* shaderName);
// The entry table must lie within the blob and every entry within it.
bool ValidateShaderBlob(std::span<const uint8_t> blob, core::string* problem = nullptr);

uint32_t GetShaderBlobEntryCount(std::span<const uint8_t> blob);
// False when the blob is empty or k is not below its entry count.
bool GetShaderBlobEntry(std::span<const uint8_t> blob, uint32_t k, const uint8_t*& begin, const uint8_t*& end);

bool ReadBlobString(const uint8_t*& cursor, const uint8_t* end, core::string& out);
int32_t ReadBlobEntryProgramType(const uint8_t* begin, const uint8_t* end);
// A new subprogram owned by the caller, or null for a malformed entry
// (including a vertex channel source above 7).
SerializedSubProgram* ReadSubProgramFromBlobEntry(const uint8_t* begin, const uint8_t* end);

// ---- Writing, for tools ----

// One entry from a subprogram (its own lists, code and keywords): the first
// constant-buffer record carries the subprogram's own parameters.
void WriteBlobEntry(const SerializedSubProgram& subProgram, const std::vector<core::string>& keywordNames, std::vector<uint8_t>& out);
void BuildShaderBlob(const std::vector<std::vector<uint8_t>>& entries, std::vector<uint8_t>& blob);
// Appends one platform's blob as an LZ4 block; false when it cannot be compressed.
bool AddShaderBlobPlatform(ShaderPlatformArrays& arrays, uint32_t platform, const std::vector<uint8_t>& blob);
