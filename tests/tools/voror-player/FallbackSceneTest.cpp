// The scene of fallback.txt, written by mkplayerdata and played by the probe
// player: a packed shader whose one pass is forward draws its cube red on
// the forward path, and on the vertex-lit path with the shader its fallback
// names, built-in or beside it in the data; without a fallback it draws
// nothing there. A fallback that names no shader is refused when the data is
// written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"

namespace
{
namespace fallback_scene
{
// The forward-only shader's description, with `fallbackLine`, in `folder`.
std::string WriteForwardOnlyShader(const testsupport::TempFolder& folder, const std::string& fallbackLine)
{
    const std::string path = folder.path("ForwardOnly.shader.txt");
    std::ofstream out(path);
    out << "shader Test/ForwardOnly\nproperty _Color color \"Color\" 1 1 1 1\n"
        << fallbackLine << "\n"
        << "subshader\n  tag RenderType Opaque\n  pass\n    tag LightMode ForwardBase\n    cull back\n    ztest lequal\n    zwrite on\n"
        << "    vertex " << VR_SOURCE_DIR << "/Runtime/Shaders/BuiltinShaders/Position.vert\n"
        << "    fragment " << VR_SOURCE_DIR << "/tests/tools/voror-player/shaders/Red.frag\n";
    return path;
}

// Test/Special's pass, under the old name of a shader the player knows by a new one.
std::string WriteAliasedShader(const testsupport::TempFolder& folder)
{
    const std::string path = folder.path("Aliased.shader.txt");
    std::ofstream out(path);
    out << "shader \"Legacy Shaders/Diffuse\"\nproperty _Color color \"Color\" 0 1 0 1\n"
        << "subshader\n  pass\n    ztest lequal\n    zwrite on\n"
        << "    vertex " << VR_SOURCE_DIR << "/Runtime/Shaders/BuiltinShaders/Position.vert\n"
        << "    fragment " << VR_SOURCE_DIR << "/Runtime/Shaders/BuiltinShaders/Color.frag\n";
    return path;
}

// A second shader, `name`, drawing white, whose fallback is `fallbackLine`.
std::string WriteShaderFallingBack(const testsupport::TempFolder& folder, const std::string& name, const std::string& fallbackLine)
{
    const std::string path = folder.path("Second.shader.txt");
    std::ofstream out(path);
    out << "shader " << name << "\nproperty _Color color \"Color\" 1 1 1 1\n" << fallbackLine << "\n"
        << "subshader\n  pass\n    ztest lequal\n    zwrite on\n"
        << "    vertex " << VR_SOURCE_DIR << "/Runtime/Shaders/BuiltinShaders/Position.vert\n"
        << "    fragment " << VR_SOURCE_DIR << "/Runtime/Shaders/BuiltinShaders/Color.frag\n";
    return path;
}

const char* FallbackSeenAt(const testsupport::Picture& picture, uint32_t x, uint32_t y)
{
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    const int r = p[0], g = p[1], b = p[2];
    if (b > 200 && r < 30 && g < 30)
        return "nothing"; // the blue background
    if (r > 240 && g > 240 && b > 240)
        return "white";
    if (r > 200 && g < 30 && b < 30)
        return "red";
    if (r > 20 && std::abs(r - g) < 12 && std::abs(g - b) < 12)
        return "grey";
    ADD_FAILURE() << "unexpected colour " << r << " " << g << " " << b;
    return "?";
}
} // namespace fallback_scene
} // namespace

using namespace fallback_scene;

TEST(PlayerFallbackScene, APackedShaderDrawsWithItsFallbackWhereItsOwnPassesDoNot)
{
    struct Case
    {
        const char* fallbackLine;
        int path;
        const char* seen;
        bool aliased = false; // the second shader is "Legacy Shaders/Diffuse", not Test/Special
    };
    const Case cases[] = {
        { "fallback Standard", 0, "grey" },
        { "fallback Standard", 1, "red" },
        { "fallback Test/Special", 0, "white" }, // in the material's colour, the shader's white
        { "fallback Diffuse", 0, "white", true }, // the old name of "Legacy Shaders/Diffuse"
        { "", 0, "nothing" },
        { "", 1, "red" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fallbackLine) + (c.path == 0 ? ", vertex-lit path" : ", forward path"));
        testsupport::TempFolder folder("voror-player-fallback");
        const std::string shader = WriteForwardOnlyShader(folder, c.fallbackLine);
        const std::string second =
            c.aliased ? WriteAliasedShader(folder) : std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/shaders/Special.shader.txt";
        ASSERT_TRUE(WriteDescribedData("fallback.txt", folder.root().string(),
            { { "@PATH@", std::to_string(c.path) }, { "@SHADER@", shader }, { "@SECOND@", second } }));
        const PlayedFrame frame = PlayFrames(folder, 3);
        if (HasFailure())
            return;
        EXPECT_EQ(frame.output.find("not found"), std::string::npos) << frame.output;
        EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
        EXPECT_STREQ(FallbackSeenAt(frame.picture, 160, 120), c.seen);
        EXPECT_STREQ(FallbackSeenAt(frame.picture, 20, 120), "nothing");
    }
}

TEST(PlayerFallbackScene, AFallbackThatNamesNoShaderIsRefused)
{
    testsupport::TempFolder folder("voror-player-fallback-refused");
    const std::string shader = WriteForwardOnlyShader(folder, "fallback Nowhere/ToBeFound");
    const ::testing::AssertionResult written = WriteDescribedData("fallback.txt", folder.root().string(),
        { { "@PATH@", "0" }, { "@SHADER@", shader }, { "@SECOND@", std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/shaders/Special.shader.txt" } });
    ASSERT_FALSE(written);
    EXPECT_NE(std::string(written.message()).find("Shader 'Test/ForwardOnly': fallback shader 'Nowhere/ToBeFound' is neither in the "
                                                  "description nor among the built-in resources"),
        std::string::npos)
        << written.message();
}

// A chain of fallbacks that comes back to a shader in it is refused when the
// data is written, the chain named (a shader naming itself too); one that
// ends, through the same two shaders, is written.
TEST(PlayerFallbackScene, FallbacksThatRunInALoopAreRefused)
{
    struct Case
    {
        const char* firstFallback;
        const char* secondFallback;
        const char* refusal; // "" when written
    };
    const Case cases[] = {
        { "fallback Test/Back", "fallback Test/ForwardOnly",
            "Shader 'Test/ForwardOnly': its fallbacks run in a loop ('Test/ForwardOnly' -> 'Test/Back' -> 'Test/ForwardOnly')" },
        { "fallback Test/Back", "fallback Test/Back",
            "Shader 'Test/ForwardOnly': its fallbacks run in a loop ('Test/ForwardOnly' -> 'Test/Back' -> 'Test/Back')" },
        { "fallback Test/ForwardOnly", "fallback Standard",
            "Shader 'Test/ForwardOnly': its fallbacks run in a loop ('Test/ForwardOnly' -> 'Test/ForwardOnly')" },
        { "fallback Test/Back", "fallback Standard", "" },
        { "fallback Standard", "fallback Test/ForwardOnly", "" }, // the second is never a fallback
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.firstFallback) + ", then " + c.secondFallback);
        testsupport::TempFolder folder("voror-player-fallback-loop");
        const std::string shader = WriteForwardOnlyShader(folder, c.firstFallback);
        const std::string second = WriteShaderFallingBack(folder, "Test/Back", c.secondFallback);
        const ::testing::AssertionResult written =
            WriteDescribedData("fallback.txt", folder.root().string(), { { "@PATH@", "0" }, { "@SHADER@", shader }, { "@SECOND@", second } });
        if (*c.refusal == 0)
        {
            EXPECT_TRUE(written);
            continue;
        }
        ASSERT_FALSE(written);
        EXPECT_NE(std::string(written.message()).find(c.refusal), std::string::npos) << written.message();
    }
}
