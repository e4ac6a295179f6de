#pragma once

// Packs a shader description and its GLSL ES 3.00 sources into a stored
// shader record with compiled programs for OpenGL ES 3. See README.md for
// the description format.

#include <string>
#include <vector>
#include "Runtime/Shaders/ShaderRecord.h"

struct ShaderPackOptions
{
    std::string glslang = "glslangValidator";
};

// What glslang reported for one stage of one variant.
struct StageReflection
{
    struct Uniform
    {
        std::string name;
        int glType = 0;
        int arraySize = 1;
        int offset = -1; // within its block; -1 outside any block
        int block = -1;
    };
    struct Block
    {
        std::string name;
        int size = 0;
        int binding = -1;
    };
    std::vector<Uniform> uniforms;
    std::vector<Block> blocks;
    std::vector<std::string> inputs;
};

// Runs glslang on one source; false with its output in `error` when the
// source does not compile.
bool ReflectStage(const ShaderPackOptions& options, const std::string& sourcePath, const std::string& stage, const std::vector<std::string>& keywords,
    StageReflection& out, std::string& error);
// Fills the subprogram's parameters, textures and channels from a reflection.
bool ApplyReflection(const StageReflection& reflection, bool vertexStage, SerializedSubProgram& sp, std::string& error);

// Reads the description (sources relative to its folder), checks and
// reflects every variant and stage, and fills `out` with the parsed form
// and the OpenGL ES 3 program blob. False with a message on any error.
bool PackShader(const std::string& descriptionPath, const ShaderPackOptions& options, ShaderRecord& out, std::string& error);
// Writes the record as a serialized file with its type tree.
bool WriteShaderFile(ShaderRecord& record, const std::string& outputPath, std::string& error);
// Several shaders in one serialized file, each at its local ID (the built-in
// resources file).
bool WriteShaderFile(const std::vector<std::pair<int64_t, ShaderRecord*>>& records, const std::string& outputPath, std::string& error);
