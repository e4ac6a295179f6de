// shader-pack DESCRIPTION OUTPUT [--glslang PATH]: checks, reflects and
// packs one shader.
// shader-pack --resources OUTPUT LOCALID=DESCRIPTION... [--glslang PATH]:
// packs several shaders into one file at the given local IDs.
// See README.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/shader-pack/ShaderPack.h"

namespace
{
// Asked for (--help), the usage goes to standard output and the run succeeds.
int Usage()
{
    std::fprintf(stdout,
                 "usage: shader-pack DESCRIPTION OUTPUT [--glslang PATH]   a stored shader from its description\n"
                 "       shader-pack --resources OUTPUT LOCALID=DESCRIPTION... [--glslang PATH]\n"
                 "                                                       the built-in resources' shaders, one file\n"
                 "  --glslang PATH   the GLSL ES checker to run (default glslangValidator on PATH)\n"
                 "  --help           this text\n"
                 "tools/shader-pack/README.md gives the description's syntax.\n");
    return 0;
}

// A mistake in the command is told in one line.
int CommandError(const std::string& why)
{
    std::fprintf(stderr, "shader-pack: %s (shader-pack --help says how to use it)\n", why.c_str());
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    ShaderPackOptions options;
    bool resources = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage();
        if (std::strcmp(argv[i], "--glslang") == 0 && i + 1 < argc)
            options.glslang = argv[++i];
        else if (std::strcmp(argv[i], "--resources") == 0)
            resources = true;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return CommandError(std::string("unknown option or missing value: ") + argv[i]);
        else
            words.push_back(argv[i]);
    }
    // One description and one output; or an output and at least one LOCALID=DESCRIPTION.
    std::vector<std::pair<int64_t, std::string>> inputs;
    std::string output;
    if (!resources)
    {
        if (words.size() != 2)
            return CommandError("give one DESCRIPTION and one OUTPUT");
        inputs.emplace_back(1, words[0]);
        output = words[1];
    }
    else
    {
        if (words.size() < 2)
            return CommandError("give an OUTPUT and at least one LOCALID=DESCRIPTION");
        output = words[0];
        for (size_t i = 1; i < words.size(); ++i)
        {
            const size_t eq = words[i].find('=');
            char* end = nullptr;
            const long long id = eq == std::string::npos ? 0 : std::strtoll(words[i].c_str(), &end, 10);
            if (eq == std::string::npos || end != words[i].c_str() + eq || id <= 0 || eq + 1 == words[i].size())
                return CommandError("not LOCALID=DESCRIPTION: " + words[i]);
            inputs.emplace_back(int64_t(id), words[i].substr(eq + 1));
        }
    }
    InitializeShaderData();
    std::vector<std::unique_ptr<ShaderRecord>> records;
    std::vector<std::pair<int64_t, ShaderRecord*>> packed;
    std::string error;
    bool ok = true;
    for (const auto& [id, description] : inputs)
    {
        records.emplace_back(new ShaderRecord());
        if (!PackShader(description, options, *records.back(), error))
        {
            ok = false;
            break;
        }
        packed.emplace_back(id, records.back().get());
    }
    ok = ok && WriteShaderFile(packed, output, error);
    if (!ok)
        std::fprintf(stderr, "shader-pack: %s\n", error.c_str());
    records.clear();
    CleanupShaderData();
    return ok ? 0 : 1;
}
