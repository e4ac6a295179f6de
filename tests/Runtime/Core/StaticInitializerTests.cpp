#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
std::vector<std::string> gEvents;

void Init(void* name) { gEvents.push_back(std::string("init ") + static_cast<const char*>(name)); }
void Clean(void* name) { gEvents.push_back(std::string("clean ") + static_cast<const char*>(name)); }
void InitLate(void* name) { gEvents.push_back(std::string("init ") + static_cast<const char*>(name)); }
void InitAndRegister(void* name)
{
    Init(name);
    RegisterStaticInitializer(&InitLate, &Clean, -100, const_cast<char*>("late"));
}

// Registered while the process loads, as modules do.
StaticInitializerRegistration gTwo(&Init, &Clean, 2, const_cast<char*>("two"));
StaticInitializerRegistration gZero(&InitAndRegister, &Clean, 0, const_cast<char*>("zero"));
StaticInitializerRegistration gOne(&Init, &Clean, 1, const_cast<char*>("one"));

struct Counted
{
    static int& live()
    {
        static int n = 0;
        return n;
    }
    Counted() { ++live(); }
    ~Counted() { --live(); }
    int value = 42;
};
StaticGlobal<Counted> gDeferred("Area", "a name that is longer than thirty-one characters", true, 0, kMemUtility);
StaticGlobal<Counted> gImmediate("Area", "Immediate", false, 0, kMemUtility);

std::vector<std::string> Only(const std::vector<std::string>& events, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.rfind(prefix, 0) == 0)
            out.push_back(e);
    return out;
}

// One test: the registry is process-wide and runs once in each direction.
TEST(StaticInitializers, RunInOrderOnceAndCleanUpInReverse)
{
    EXPECT_EQ(gDeferred.Get(), nullptr);
    ASSERT_NE(gImmediate.Get(), nullptr) << "not deferred: made at registration";
    EXPECT_STREQ(gDeferred.GetObjectName(), "a name that is longer than thir");

    GetMemoryManager().InitializeIfNeeded();
    RunStaticInitializers();
    EXPECT_EQ(Only(gEvents, "init"), (std::vector<std::string>{"init zero", "init one", "init two", "init late"}))
        << "sorted by order; an entry registered meanwhile runs last in the same pass";
    ASSERT_NE(gDeferred.Get(), nullptr);
    EXPECT_EQ(gDeferred.Get()->value, 42);
    EXPECT_EQ(Counted::live(), 2);

    RunStaticInitializers();
    EXPECT_EQ(Only(gEvents, "init").size(), 4u) << "a second run runs nothing again";

    gEvents.clear();
    RegisterStaticInitializer(&Init, &Clean, -5, const_cast<char*>("after start-up"));
    RunStaticInitializers();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"init after start-up"}));
    gEvents.clear();
    RunStaticCleanups();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"clean after start-up", "clean late", "clean two", "clean one", "clean zero"}))
        << "the reverse of the order they ran in, later runs included";
    EXPECT_EQ(gDeferred.Get(), nullptr);
    EXPECT_EQ(gImmediate.Get(), nullptr);
    EXPECT_EQ(Counted::live(), 0);
}

TEST(StaticInitializersDeathTest, FullRegistryIsReportedAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i < kMaxStaticInitializers + 1; ++i)
                RegisterStaticInitializer(nullptr, nullptr, 0, nullptr);
        },
        ::testing::ExitedWithCode(255), "Static initializer registry is full");
}

TEST(EngineVersion, Parse)
{
    struct Case
    {
        const char* text;
        EngineVersion expected;
        const char* logged;
    } cases[] = {
        {"5", {5, 0, 0, 2, 0}, nullptr},
        {"2017.1.0b3", {2017, 1, 0, 1, 3}, nullptr},
        {"5.6.3x1", {5, 6, 3, 4, 0}, nullptr},
        {"5.6.3p4 (fbe8bd37d7fa)", {5, 6, 3, 3, 4}, nullptr},
        {"5.6.3F1", {5, 6, 3, 2, 1}, nullptr},
        {"", {0, 0, 0, 2, 0}, nullptr},
        {"5,6", {5, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got ,"},
        {"v5", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"5.6.3q1", {5, 6, 3, 0, 0}, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        EngineVersion v = ParseVersion(c.text);
        EXPECT_EQ(v, c.expected) << c.text;
        if (c.logged)
            EXPECT_NE(console.Get().find(c.logged), std::string::npos) << c.text << ": " << console.Get();
        else
            EXPECT_EQ(console.Get(), "") << c.text;
    }

    const char* end = nullptr;
    ParseVersion("5.6.3p4 (x)", &end);
    EXPECT_STREQ(end, " (x)");
    EXPECT_EQ(GetEngineVersion(), (EngineVersion{5, 6, 3, 3, 4}));
}

TEST(EngineVersion, Ordering)
{
    EXPECT_TRUE(ParseVersion("5.0.0a1") < ParseVersion("5.6.3p4"));
    EXPECT_TRUE(ParseVersion("5.6.3f1") < ParseVersion("5.6.3p1"));
    EXPECT_FALSE(ParseVersion("5.6.3p1") < ParseVersion("5.6.3p1"));
    EXPECT_TRUE(ParseVersion("5.6.3p1") < ParseVersion("5.6.3p2"));
    EXPECT_FALSE(ParseVersion("2017.1") < ParseVersion("5.6"));
}
}
