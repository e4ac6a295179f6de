#include <gtest/gtest.h>

#include "Runtime/Core/String.h"
#include "tests/Runtime/Core/RecordingAllocator.h"

namespace
{
typedef RecordingAllocator::Request Request;

class StringTest : public ::testing::Test
{
protected:
    RecordingAllocator alloc;
    MemLabel label() const { return alloc.label(); }
};

TEST_F(StringTest, FifteenCharactersStayInlineSixteenAllocateSeventeenBytes)
{
    core::string fifteen("123456789012345", label());
    EXPECT_TRUE(fifteen.is_inline());
    EXPECT_EQ(fifteen.capacity(), 15u);
    EXPECT_TRUE(alloc.requests().empty());

    core::string sixteen("1234567890123456", label());
    EXPECT_FALSE(sixteen.is_inline());
    ASSERT_EQ(alloc.requests().size(), 1u);
    EXPECT_EQ(alloc.requests()[0].size, 17u);
    EXPECT_EQ(alloc.requests()[0].alignment, 16u);
    EXPECT_STREQ(sixteen.c_str(), "1234567890123456");
}

TEST_F(StringTest, GrowthCapacities)
{
    core::string full("123456789012345", label());
    full.append("x", 1);
    EXPECT_EQ(full.capacity(), 30u) << "appending to a full inline string doubles";
    EXPECT_EQ(full, core::string("123456789012345x"));

    core::string small("ab", label());
    small.resize(20);
    EXPECT_EQ(small.capacity(), 20u) << "a plain resize takes exactly what it needs";
    EXPECT_EQ(small.size(), 20u);
    EXPECT_EQ(small.c_str()[20], 0);
}

TEST_F(StringTest, AssignFromOwnCharactersNeverAllocates)
{
    struct Case
    {
        const char* text;
        size_t offset;
        size_t length;
        const char* expected;
    } cases[] = {
        {"hello world, this is long", 6, 5, "world"},
        {"hello world, this is long", 13, 100, "this is long"},
        {"short text", 6, 4, "text"},
        {"short text", 0, 5, "short"},
    };
    for (const Case& c : cases)
    {
        core::string s(c.text, label());
        alloc.clearRequests();
        s.assign(s.c_str() + c.offset, c.length);
        EXPECT_STREQ(s.c_str(), c.expected);
        EXPECT_EQ(s.size(), strlen(c.expected));
        EXPECT_TRUE(alloc.requests().empty()) << c.text;
    }
}

TEST_F(StringTest, AppendToItselfDoubles)
{
    for (const char* text : {"abc", "0123456789abcdef-long enough"})
    {
        core::string s(text, label());
        s.append(s.c_str(), s.size());
        std::string expected = std::string(text) + text;
        EXPECT_EQ(std::string(s.c_str()), expected);
        s += s;
        EXPECT_EQ(std::string(s.c_str()), expected + expected);
    }
}

TEST_F(StringTest, ExternalStringsShareUntilChanged)
{
    static const char kText[] = "borrowed characters that are long";
    core::string external = core::string::create_external(kText, sizeof(kText) - 1, label());
    core::string copy(external);
    EXPECT_EQ(copy.c_str(), kText) << "a copy shares the borrowed memory";
    EXPECT_TRUE(alloc.requests().empty());

    *copy.begin() = 'B';
    EXPECT_NE(copy.c_str(), kText);
    EXPECT_EQ(copy.c_str()[0], 'B');
    EXPECT_EQ(external.c_str(), kText);
    EXPECT_EQ(kText[0], 'b');

    // Shrinking, cutting or a same-size resize never writes into the owner's
    // memory (a literal here: a write would fault).
    core::string literal = core::string::create_external("read-only literal", 17, label());
    literal.resize(17);
    EXPECT_TRUE(literal.is_external());
    literal.assign(literal.c_str(), 17);
    EXPECT_TRUE(literal.is_external());
    core::string cut = core::string::create_external(kText, sizeof(kText) - 1, label());
    cut.resize(4);
    EXPECT_STREQ(cut.c_str(), "borr");
    cut = core::string::create_external(kText, sizeof(kText) - 1, label());
    cut.assign(cut.c_str() + 9, 10);
    EXPECT_STREQ(cut.c_str(), "characters");
    EXPECT_STREQ(kText, "borrowed characters that are long");
}

TEST_F(StringTest, EnsureOwnedMovesBackInline)
{
    core::string s("a string of more than fifteen", label());
    s.resize(10);
    alloc.clearRequests();
    s.ensure_owned(15);
    EXPECT_TRUE(s.is_inline());
    EXPECT_STREQ(s.c_str(), "a string o");
    auto requests = alloc.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, Request::kDeallocate);
}

TEST_F(StringTest, DestructorReleasesOnlyOwnedStorage)
{
    {
        core::string owned("owned storage of some length", label());
        core::string inlined("tiny", label());
        core::string external = core::string::create_external("external", 8, label());
        EXPECT_EQ(alloc.liveBlocks(), 1u);
    }
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST_F(StringTest, Find)
{
    core::string s("abcabcd");
    struct Case
    {
        const char* needle;
        size_t position;
        size_t expected;
    } cases[] = {
        {"", 3, 3},
        {"", 100, 100},
        {"abc", 0, 0},
        {"abc", 1, 3},
        {"abcd", 0, 3},
        {"abcd", 4, core::string::npos},
        {"cd", 5, 5},
        {"x", 0, core::string::npos},
        {"a", 8, core::string::npos},
        {"abcabcdX", 0, core::string::npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.find(c.needle, c.position, strlen(c.needle)), c.expected) << c.needle << " at " << c.position;
}

TEST_F(StringTest, FindNotOf)
{
    core::string s("  x y  ");
    EXPECT_EQ(s.find_first_not_of(" ", 0), 2u);
    EXPECT_EQ(s.find_first_not_of(" ", 7), core::string::npos);
    EXPECT_EQ(s.find_last_not_of(" ", core::string::npos), 4u);
    EXPECT_EQ(s.find_last_not_of(" ", 3), 2u);
    EXPECT_EQ(core::string().find_last_not_of(" "), core::string::npos);
    EXPECT_EQ(core::string("   ").find_last_not_of(" "), core::string::npos);
    EXPECT_EQ(core::string("   ").find_first_not_of(" "), core::string::npos);
}

TEST_F(StringTest, SubstrKeepsLabelAndClamps)
{
    core::string s("0123456789", label());
    EXPECT_EQ(s.substr(3, 4), core::string("3456"));
    EXPECT_EQ(s.substr(3, 4).get_memory_label(), label());
    EXPECT_EQ(s.substr(8), core::string("89"));
    EXPECT_TRUE(s.substr(10).empty());
    EXPECT_TRUE(s.substr(50, 2).empty()) << "a start past the end reads nothing";
}

TEST_F(StringTest, AssignmentKeepsTargetLabelAndSurvivesSelfAssignment)
{
    core::string a("a longer text than fifteen", label());
    core::string b("x");
    b = a;
    EXPECT_EQ(b.get_memory_label(), kMemString);
    EXPECT_EQ(b, a);
    core::string& alias = a;
    a = alias;
    EXPECT_STREQ(a.c_str(), "a longer text than fifteen");
}

TEST_F(StringTest, MovesTakeOverHeapStorage)
{
    core::string a("heap storage that is long enough", label());
    const char* p = a.c_str();
    core::string b(std::move(a));
    EXPECT_EQ(b.c_str(), p);
    EXPECT_EQ(b.get_memory_label(), label());
    EXPECT_TRUE(a.empty());

    core::string sameLabel("x", label());
    sameLabel = std::move(b);
    EXPECT_EQ(sameLabel.c_str(), p);
    core::string otherLabel("y");
    otherLabel = std::move(sameLabel);
    EXPECT_NE(otherLabel.c_str(), p) << "another label copies";
    EXPECT_EQ(otherLabel.get_memory_label(), kMemString);
    EXPECT_STREQ(otherLabel.c_str(), "heap storage that is long enough");
    core::string& self = otherLabel;
    otherLabel = std::move(self);
    EXPECT_STREQ(otherLabel.c_str(), "heap storage that is long enough");
}

TEST_F(StringTest, Swap)
{
    core::string a("first string, long enough", label());
    core::string b("second string, long enough", label());
    const char* pa = a.c_str();
    a.swap(b);
    EXPECT_STREQ(a.c_str(), "second string, long enough");
    EXPECT_EQ(b.c_str(), pa) << "same label and both heap: pointers are exchanged";

    core::string small("small");
    core::string other("other text, long enough", label());
    small.swap(other);
    EXPECT_STREQ(small.c_str(), "other text, long enough");
    EXPECT_STREQ(other.c_str(), "small");
    EXPECT_EQ(small.get_memory_label(), kMemString);
}

TEST_F(StringTest, ToLowerAndConcat)
{
    core::string s("MiXeD [_] ÄB");
    ToLowerInPlace(s);
    EXPECT_STREQ(s.c_str(), "mixed [_] Äb");

    core::string a("left-", label());
    core::string joined = core::string::ConcatString(a, core::string("right"));
    EXPECT_EQ(joined, core::string("left-right"));
    EXPECT_EQ(joined.get_memory_label(), label());
    EXPECT_EQ(core::string::ConcatCString(a, "c"), core::string("left-c"));
}
}
