// Numbers that depend on a process whose tables nobody else has touched.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Start-up takes tags below 27 and keywords below 32, so the numbers hold only if nothing was
// registered before. Tag names ignore case, hence 27 twice.
TEST(ShaderTablesFresh, FirstNewNumbersAndTheKeywordLimit)
{
    InitializeShaderData();
    EXPECT_EQ(GetShaderTagID("MyFirstTag"), 27);
    EXPECT_EQ(GetShaderTagID("myfirsttag"), 27);
    EXPECT_EQ(GetShaderTagID("MySecondTag"), 28);
    EXPECT_STREQ(GetShaderTagName(1000).c_str(), "<unknown tag>");

    EXPECT_EQ(ShaderKeywordRegistry::GetIndex("MY_FIRST_KEYWORD"), 32);
    for (int i = 33; i < 256; ++i)
        ASSERT_EQ(ShaderKeywordRegistry::GetIndex(("KW_" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(ShaderKeywordRegistry::GetCount(), 256);

    // The 257th name selects nothing: it neither registers nor aliases 255.
    EXPECT_EQ(ShaderKeywordRegistry::GetIndex("ONE_TOO_MANY"), kNoShaderKeyword);
    EXPECT_EQ(ShaderKeywordRegistry::GetCount(), 256);
    ShaderKeywordSet set;
    ParseKeywordString("ONE_TOO_MANY SPOT", set);
    // Only SPOT, index 0, is enabled; the name that found no room is skipped and the rest of the
    // string is still parsed.
    EXPECT_EQ(set.Count(), 1);
    EXPECT_TRUE(set.IsEnabled(0));
    EXPECT_FALSE(set.IsEnabled(255));
    CleanupShaderData();
}

TEST(ShaderTablesFreshDeathTest, The501stNameQueuedBeforeStartUpIsFatal)
{
    // With the tables gone, Init can only queue names. The same name counts each time, so 501
    // calls overflow the queue; this happens in the child process of the death test.
    CleanupShaderData();
    EXPECT_DEATH(
        {
            static FastPropertyName names[kMaxQueuedPropertyNames + 1];
            for (auto& n : names)
                n.Init("_Queued");
        },
        "Too many shader property names \\(501\\) before start-up");
}
} // namespace
