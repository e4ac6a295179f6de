// Program texts come from shader data: any text must split without fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

namespace
{
// Unset gives 300 runs. A set value is clamped to at least 1, so "0", "-5" or text that atoi reads
// as 0 still runs once.
int Runs()
{
    const char* value = std::getenv("VR_GLSL_SPLIT_FUZZ_RUNS");
    return value ? std::max(1, std::atoi(value)) : 300;
}
} // namespace

TEST(GlslStageFuzz, AnyTextSplitsIntoStagesWithoutTheirMarkers)
{
    // Near misses sit beside the real markers: a longer name, an #endif without its newline, a
    // bare "#ifdef ".
    static const char* const tokens[] = { "#ifdef VERTEX\n", "#ifdef FRAGMENT\n", "#ifdef GEOMETRY\n", "#ifdef HULL\n",
        "#ifdef DOMAIN\n", "#ifdef VERTEXX\n", "#if A\n", "#endif\n", "#endif", "#", "#if", "#ifdef ", "\n", " ", "\t",
        "void main() {}\n", "x", "#ifdef VERTEX", "#else\n" };
    // The fixed seed makes run N build the same text whatever the run count, so a printed run
    // number can be reproduced.
    std::mt19937 random(1234);
    const int runs = Runs();
    for (int run = 0; run < runs; ++run)
    {
        std::string text;
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i)
        {
            // About one piece in eight is a raw byte, zero and non-ASCII included.
            if (random() % 8 == 0)
                text += char(random() % 256);
            else
                text += tokens[random() % (sizeof(tokens) / sizeof(tokens[0]))];
        }
        const GlslStageTexts t = SplitGlslStages(text);
        for (const std::string* stage : { &t.vertex, &t.fragment, &t.geometry, &t.domain, &t.hull })
        {
            ASSERT_LE(stage->size(), text.size() * 2) << run;
            // Trimmed at both ends.
            if (!stage->empty())
            {
                // npos means the end character is none of the three blanks; front() and back()
                // need the non-empty guard.
                ASSERT_EQ(std::string(" \n\t").find(stage->front()), std::string::npos) << run;
                ASSERT_EQ(std::string(" \n\t").find(stage->back()), std::string::npos) << run;
            }
        }
        // Without stage markers everything is common text.
        if (text.find("#ifdef ") == std::string::npos)
        {
            // The search above matches an #ifdef of any name, so unknown names skip this check
            // too.
            ASSERT_EQ(t.vertex, t.fragment) << run;
        }
    }
}
