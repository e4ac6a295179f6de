/*
 * Checks the generated blit shader text and the choice of blit filter as plain strings and values,
 * with no shader compiled.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/opengles/BlitGLES.h"

TEST(BlitGLES, ProgramTextPerLevelVariantAndOutput)
{
    const std::string vertex = BlitShaderSourceGLES(2, false, 1, false);
    // A reverse search limited to position 0 tests for a prefix without scanning the rest.
    EXPECT_EQ(vertex.rfind("#version 300 es\n#define ATTRIBUTE_IN in\n", 0), 0u) << vertex;
    EXPECT_NE(vertex.find("    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n"), std::string::npos);
    // In these rows variant 0 writes alpha 1.0 and variant 1 keeps c.a. Level 1 starts with an
    // empty line where the others have their version line.
    const struct
    {
        int level, variant;
        bool sRGB;
        const char* start;
        const char* output;
    } cases[] = {
        { 2, 1, false, "#version 300 es\n", "    FRAG_COLOR = c;\n}\n" },
        { 4, 0, false, "#version 300 es\n", "    FRAG_COLOR = vec4(c.rgb, 1.0);\n}\n" },
        { 1, 0, true, "\n#define ATTRIBUTE_IN attribute\n", "    FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);\n}\n" },
        { 12, 1, true, "#version 150\n", "    FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);\n}\n" },
    };
    for (const auto& c : cases)
    {
        const std::string text = BlitShaderSourceGLES(c.level, true, c.variant, c.sRGB);
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << c.level << ": " << text;
        // Compares the tail, so nothing may follow the output statement and the closing brace.
        EXPECT_EQ(text.substr(text.size() - std::string(c.output).size()), c.output) << text;
        EXPECT_EQ(text.find("vec3 LinearToSRGB(vec3 c)") != std::string::npos, c.sRGB) << text;
    }
}

TEST(BlitGLES, FilterByScaleAndSamples)
{
    // Equal sizes take the nearest filter with 1 or 4 samples. Halving the width of a
    // single-sampled source already asks for linear.
    EXPECT_EQ(BlitFilterGLES(64, 32, 64, 32, 1), GLenum(GL_NEAREST));
    EXPECT_EQ(BlitFilterGLES(64, 32, 64, 32, 4), GLenum(GL_NEAREST));
    EXPECT_EQ(BlitFilterGLES(64, 32, 32, 32, 1), GLenum(GL_LINEAR));
    EXPECT_EQ(BlitFilterGLES(64, 32, 32, 16, 4), GLenum(0x90BB)); // scaled resolve
}
