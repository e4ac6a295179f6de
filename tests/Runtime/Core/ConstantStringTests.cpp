#include <gtest/gtest.h>

#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/StaticInitializer.h"
#include "tests/Runtime/Core/RecordingAllocator.h"

namespace
{
class ConstantStringTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GetMemoryManager().InitializeIfNeeded();
        RunStaticInitializers();
    }
};

TEST_F(ConstantStringTest, StoredOffsetsOfTheCommonStrings)
{
    struct Case
    {
        const char* text;
        uint32_t offset;
    } cases[] = {{"AABB", 0}, {"AnimationClip", 5}, {"Array", 49}, {"m_Name", 427}, {"PPtr<Object>", 633}, {"string", 840},
        {"vector", 981}, {"Gradient", 1042}, {"Type*", 1051}, {"", 1057}};
    for (const Case& c : cases)
    {
        const char* p = CommonString::Find(CommonString::GetTable(), c.text);
        if (c.text[0] == 0)
            p = CommonString::FromStoredOffset(CommonString::kStoredEmptyStringOffset);
        ASSERT_NE(p, nullptr) << c.text;
        EXPECT_STREQ(p, c.text);
        EXPECT_EQ(CommonString::GetStoredOffset(p), c.offset) << c.text;
        EXPECT_EQ(CommonString::FromStoredOffset(c.offset), p) << c.text;
    }
    EXPECT_EQ(CommonString::FromStoredOffset(1), nullptr) << "no string starts there";
}

TEST_F(ConstantStringTest, EveryCommonStringIsFoundAndRoundTrips)
{
    const char* block = CommonString::GetBuffer();
    int count = 0;
    uint32_t lastOffset = 0;
    for (const char* s = block; s < block + CommonString::kEmptyStringOffset; s += strlen(s) + 1, ++count)
    {
        std::string copy(s);
        EXPECT_EQ(CommonString::Find(CommonString::GetTable(), copy.c_str()), s) << s;
        uint32_t offset = CommonString::GetStoredOffset(s);
        if (count > 0)
        {
            EXPECT_GT(offset, lastOffset);
        }
        lastOffset = offset;
        EXPECT_EQ(CommonString::FromStoredOffset(offset), s);
    }
    EXPECT_EQ(count, 101);
    EXPECT_LT(lastOffset, 1057u);
}

TEST_F(ConstantStringTest, FindRules)
{
    const CommonString::Table* table = CommonString::GetTable();
    EXPECT_EQ(CommonString::Find(table, nullptr), nullptr);
    EXPECT_EQ(CommonString::Find(table, "not common"), nullptr);
    const char* middle = CommonString::GetBuffer() + 3;
    EXPECT_EQ(CommonString::Find(table, middle), middle) << "a pointer into the block is kept";
}

TEST_F(ConstantStringTest, CommonTextsAreNotCopied)
{
    char fresh[] = "m_Name";
    ConstantString s(fresh, kMemString);
    EXPECT_TRUE(s.IsCommonString());
    EXPECT_EQ(CommonString::GetStoredOffset(s.c_str()), 427u);
}

TEST_F(ConstantStringTest, HeapCopiesAreSharedAndFreedOnce)
{
    RecordingAllocator alloc;
    {
        ConstantString a("custom text", alloc.label());
        ConstantString b("custom text", alloc.label());
        EXPECT_NE(a.c_str(), b.c_str()) << "two assignments, two copies";
        EXPECT_EQ(alloc.liveBlocks(), 2u);
        ASSERT_EQ(alloc.requests()[0].size, strlen("custom text") + 9);

        ConstantString c(a);
        EXPECT_EQ(c.c_str(), a.c_str());
        EXPECT_EQ(a.GetRefCount(), 2);
        a.Release();
        EXPECT_EQ(a.c_str(), nullptr);
        EXPECT_EQ(alloc.liveBlocks(), 2u);
        ConstantString& same = c; // through a reference: the self-assignment under test
        c = same;
        EXPECT_STREQ(c.c_str(), "custom text");
    }
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST_F(ConstantStringTest, ResetLeavesTheEmptyString)
{
    ConstantString s("anything else", kMemString);
    s.Reset();
    ASSERT_NE(s.c_str(), nullptr);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(CommonString::GetStoredOffset(s.c_str()), 1057u);
}
}
