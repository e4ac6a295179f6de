// shader-pack DESCRIPTION OUTPUT [--glslang PATH]: checks, reflects and
// packs one shader (see README.md).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/shader-pack/ShaderPack.h"

int main(int argc, char** argv)
{
    ShaderPackOptions options;
    std::string description, output;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--glslang") == 0 && i + 1 < argc)
            options.glslang = argv[++i];
        else if (description.empty())
            description = argv[i];
        else if (output.empty())
            output = argv[i];
        else
            description.clear(), i = argc;
    }
    if (description.empty() || output.empty())
    {
        std::fprintf(stderr, "usage: shader-pack DESCRIPTION OUTPUT [--glslang PATH]\n");
        return 2;
    }
    InitializeShaderData();
    ShaderRecord record;
    std::string error;
    const bool ok = PackShader(description, options, record, error) && WriteShaderFile(record, output, error);
    if (!ok)
        std::fprintf(stderr, "shader-pack: %s\n", error.c_str());
    CleanupShaderData();
    return ok ? 0 : 1;
}
