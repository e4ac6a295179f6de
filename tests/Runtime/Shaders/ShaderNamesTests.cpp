/*
 * Checks the tables that turn property names, shader tags and keywords into small integers and
 * back. Property names declared as static objects are queued before the table exists and get their
 * ids at start-up, which a global test environment triggers before the tests run. Names the table
 * knows in advance have fixed ids, while others are numbered as they are first seen, including
 * when several threads ask at once. The tag and keyword tests rely on fixed ids too, and on
 * lookups of known names adding nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderRuntimeGlobals.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "ShaderTestSupport.h"

namespace
{
// Queued by a static initialiser, before the table exists.
FastPropertyName gQueuedBeforeStartup("_QueuedBeforeStartup");
FastPropertyName gQueuedBuiltin("voror_LightColor0");
// Statics in one file are initialised in the order they are declared, so this reads the index
// while the name is still queued. By the time a test runs, the index has been replaced by a real
// id.
const bool kQueuedHeldMinusOne = gQueuedBeforeStartup.index == -1;

::testing::Environment* const gEnv = ::testing::AddGlobalTestEnvironment(new ShaderDataEnvironment);

TEST(PropertyNames, StartUpGivesEmptyNameIdZeroThenQueuedNamesInOrder)
{
    EXPECT_TRUE(kQueuedHeldMinusOne);
    EXPECT_EQ(FastPropertyName::IdOfName(""), 0);
    EXPECT_STREQ(FastPropertyName::NameOf(0), "");
    // The eight constant-buffer names are queued first (their unit links
    // first), each a user id in table order.
    const FastPropertyName* globals[] = { &kSLPropStereoGlobals, &kSLPropStereoGlobalsLeftRight, &kSLPropStereoEyeIndex, &kSLPropEyeIndexLeft,
        &kSLPropEyeIndexRight, &kSLPropStereoEyeIndices, &kSLPropStereoEyeIndicesLeftRight, &kSLPropDrawCallInfo };
    const char* texts[] = { "VororStereoGlobals", "VororStereoGlobals_LeftRight", "VororStereoEyeIndex", "VororEyeIndex_Left",
        "VororEyeIndex_Right", "VororStereoEyeIndices", "VororStereoEyeIndices_LeftRight", "VororDrawCallInfo" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_GT(globals[i]->index, 0) << texts[i];
        EXPECT_LT(globals[i]->index, kPropertyNameBuiltinVector) << texts[i];
        EXPECT_STREQ(globals[i]->GetName(), texts[i]);
        // Consecutive ids show that nothing else was registered between the queued names.
        if (i)
        {
            EXPECT_EQ(globals[i]->index, globals[i - 1]->index + 1);
        }
    }
    EXPECT_GT(gQueuedBeforeStartup.index, 0);
    EXPECT_STREQ(gQueuedBeforeStartup.GetName(), "_QueuedBeforeStartup");
    // A queued name that is built in receives its fixed id, not the next user number.
    EXPECT_EQ(gQueuedBuiltin.index, kPropertyNameBuiltinVector);
}

TEST(PropertyNames, BuiltinAndUserIds)
{
    // Built-in ids carry their kind in the top two bits and a table index below: 0x40000000 | 47
    // is entry 47 of the vectors. Ids with the highest bit set are negative as int32_t, hence the
    // casts. Several old spellings can share an id, and its text is then the current name, so the
    // text returned may differ from the name looked up.
    struct Case
    {
        const char* name;
        int32_t id;          // -2: a user id
        const char* text;    // text of the id
    } cases[] = {
        { "voror_LightColor0", 0x40000000, "voror_LightColor0" },
        { "glstate_light0_diffuse", 0x40000000, "voror_LightColor0" },
        { "voror_LightColor", 0x40000000, "voror_LightColor0" },
        { "_ShadowOffsets", 0x40000000 | 47, "_ShadowOffsets0" },
        { "voror_World2Shadow2", int32_t(0x80000000u | 8), "voror_WorldToShadow2" },
        { "white", int32_t(0xC0000000u), "white" },
        { "voror LightIndicesOffsetAndCount", 0x40000000 | 113, "voror LightIndicesOffsetAndCount" },
        { "voror_LightIndicesOffsetAndCount", -2, "voror_LightIndicesOffsetAndCount" },
        { "voror_ObjectToWorld", -2, "voror_ObjectToWorld" },
        { "<noninit>", -1, "<noninit>" },
    };
    for (const Case& c : cases)
    {
        const int32_t id = FastPropertyName::IdOfName(c.name);
        if (c.id == -2)
        {
            EXPECT_TRUE(id >= 0 && id < 0x40000000) << c.name;
        }
        else
        {
            EXPECT_EQ(id, c.id) << c.name;
        }
        EXPECT_STREQ(FastPropertyName::NameOf(id), c.text) << c.name;
    }
    EXPECT_EQ(FastPropertyName::IdOfName("_MainTex"), FastPropertyName::IdOfName("_MainTex"));
    EXPECT_NE(FastPropertyName::IdOfName("_MainTex"), FastPropertyName::IdOfName("_maintex"));
    // An index just past the last vector used above, and a user id that was not handed out, both
    // give the placeholder text instead of failing.
    EXPECT_STREQ(FastPropertyName::NameOf(0x40000000 | 114), "<noninit>");
    EXPECT_STREQ(FastPropertyName::NameOf(0x3FFFFFF0), "<noninit>");
}

TEST(PropertyNames, FindByNameHash)
{
    // The hash is the CRC-32 of the text cut to its low 28 bits, so 0xe8b7be43 becomes 0x08b7be43.
    EXPECT_EQ(PropertyNameHash("a"), 0xe8b7be43u & 0x0FFFFFFFu);
    const int32_t id = FastPropertyName::IdOfName("_HashedName");
    int32_t found = 0;
    FastPropertyName::FindByNameHash(found, PropertyNameHash("_HashedName"));
    EXPECT_EQ(found, id);
    // found still holds the previous id here, so the -1 shows that a miss overwrites the output.
    FastPropertyName::FindByNameHash(found, PropertyNameHash("_NeverInitialised"));
    EXPECT_EQ(found, -1);
}

TEST(PropertyNames, EightThreadsRegisteringTheSameNamesGetOneIdEach)
{
    const int kNames = 1000, kThreads = 8;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("_Threaded" + std::to_string(i));
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kNames));
    std::atomic<int> ready{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Every thread waits until all eight have started, so that the registrations really
            // overlap.
            ++ready;
            while (ready < kThreads)
                std::this_thread::yield();
            // Each thread starts 97 names further on, so the threads race for new names in
            // different orders. Each writes only to its own row of ids, which therefore needs no
            // lock.
            for (int i = 0; i < kNames; ++i)
                ids[t][i] = FastPropertyName::IdOfName(names[(i + t * 97) % kNames].c_str());
        });
    for (auto& th : threads)
        th.join();
    std::vector<int32_t> byName(kNames, -1);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNames; ++i)
        {
            // Undoes the thread's offset to find the name: thread 1 at step 950 asked for name
            // 1047 % 1000 = 47. The first id seen for a name becomes the one all others must
            // match.
            int32_t& expected = byName[(i + t * 97) % kNames];
            if (expected == -1)
                expected = ids[t][i];
            ASSERT_EQ(ids[t][i], expected);
        }
    std::sort(byName.begin(), byName.end());
    // After sorting, equal neighbours would mean that two names share an id.
    EXPECT_EQ(std::adjacent_find(byName.begin(), byName.end()), byName.end());
    EXPECT_EQ(byName.back() - byName.front(), kNames - 1); // the counter advanced once per name
    for (int i = 0; i < kNames; ++i)
        EXPECT_STREQ(FastPropertyName::NameOf(FastPropertyName::IdOfName(names[i].c_str())), names[i].c_str());
}

TEST(ShaderTags, BuiltinIdsAndCase)
{
    // Lookup ignores case, but the name returned has the stored spelling, so "VERTEX" comes back
    // as "Vertex". Both the empty text and "<invalid>" map to id 0.
    struct Case
    {
        const char* text;
        ShaderTagID id;
        const char* name;
    } cases[] = {
        { "LIGHTMODE", 1, "LIGHTMODE" },
        { "lightmode", 1, "LIGHTMODE" },
        { "LightMode", 1, "LIGHTMODE" },
        { "VERTEX", 4, "Vertex" },
        { "<invalid>", 0, "" },
        { "", 0, "" },
        { "RenderPipeline", 17, "RenderPipeline" },
        { "neverexecuted", 26, "NEVEREXECUTED" },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetShaderTagID(c.text), c.id) << c.text;
        EXPECT_STREQ(GetShaderTagName(c.id).c_str(), c.name) << c.text;
    }
    // Indexed by pass type and not in numeric order: type 1 maps to tag 4, which is "Vertex"
    // above.
    const ShaderTagID passTypes[] = { 18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26 };
    for (int i = 0; i < kPassTypeCount; ++i)
        EXPECT_EQ(GetPassTypeTag(i), passTypes[i]) << i;
    EXPECT_EQ(PassTypeFromLightMode(GetShaderTagID("forwardbase")), kPassForwardBase);
    // A light mode that is no known pass type maps to never executed, so it can't be mistaken for
    // a real one.
    EXPECT_EQ(PassTypeFromLightMode(GetShaderTagID("SomethingElse")), kPassNeverExecuted);
    EXPECT_STREQ(GetShaderTagName(100000).c_str(), "<unknown tag>");
}

TEST(ShaderKeywords, BuiltinIndicesAndStrings)
{
    EXPECT_EQ(ShaderKeywordRegistry::GetIndex("SPOT"), 0);
    EXPECT_EQ(ShaderKeywordRegistry::GetIndex("EDITOR_VISUALIZATION"), 31);
    EXPECT_EQ(ShaderKeywordRegistry::GetIndex("_EMISSION"), 19);
    // Taken before a known keyword is looked up again, to show that the lookup registers nothing
    // new.
    const int count = ShaderKeywordRegistry::GetCount();
    EXPECT_EQ(ShaderKeywordRegistry::GetIndex("SHADOWS_SOFT"), 8);
    EXPECT_EQ(ShaderKeywordRegistry::GetCount(), count);
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(250), "");

    ShaderKeywordSet set;
    // Leading, trailing and repeated spaces yield no empty keywords.
    ParseKeywordString("  _EMISSION   SHADOWS_SOFT ", set);
    EXPECT_EQ(set.Count(), 2);
    EXPECT_TRUE(set.IsEnabled(19));
    EXPECT_TRUE(set.IsEnabled(8));
    std::vector<core::string> names;
    KeywordSetToNames(set, names);
    core::string joined;
    JoinWithSpaces(names, joined);
    // Names come out in index order, 8 before 19, and not in the order of the parsed text.
    EXPECT_STREQ(joined.c_str(), "SHADOWS_SOFT _EMISSION");

    // The text is 300 times 9 characters, 2700 in all, and the repeats collapse into one keyword.
    // A count of 1 also shows that parsing clears the two keywords the set held before.
    std::string longText;
    for (int i = 0; i < 300; ++i)
        longText += "FOG_EXP  ";
    ParseKeywordString(longText.c_str(), set);
    EXPECT_EQ(set.Count(), 1);
    EXPECT_TRUE(set.IsEnabled(17));
}
} // namespace
