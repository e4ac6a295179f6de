// The remote configuration's "connect" section: what each member accepts,
// what an absent or unreadable one keeps, and the dispatch settings made
// from it; damaged documents never crash and, unreadable, change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Analytics/ConnectConfig.h"
#include "shims/JsonKit/JsonKit.h"
#include "tests/support/DamagedBytes.h"

using namespace VororEngine::Connect;
using VororEngine::CloudWebService::DispatchConfig;

namespace
{
// The configuration keeps its retry times signed and the dispatch settings keep them unsigned.
// Vectors of different element types cannot be compared, so the expected list is converted.
std::vector<uint32_t> Unsigned(const std::vector<int32_t>& v) { return std::vector<uint32_t>(v.begin(), v.end()); }

TEST(ConnectConfig, MembersAndWhatTheyAccept)
{
    // In the retry list zeros are dropped, and a list with nothing left keeps the default.
    // Switches accept "true" in any letter case and numbers other than 0; "yes" counts as false.
    // The grouping numbers also accept digits in quotes.
    const struct
    {
        const char* document;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        bool (*holds)(const ConfigValue&);
    } cases[] = {
        {R"({"connect":{"session":{"dispatch_retry_in_sec":[0,0]}}})",
         [](const ConfigValue& c) { return c.session.dispatchRetryInSec == std::vector<int32_t>{1, 2, 30, 60, 120, 300}; }},
        {R"({"connect":{"session":{"dispatch_retry_in_sec":[5,0,7]}}})",
         [](const ConfigValue& c) { return c.session.dispatchRetryInSec == std::vector<int32_t>{5, 7}; }},
        {R"({"connect":{"session":{"dispatch_retry_in_sec":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9]}}})",
         [](const ConfigValue& c) { return c.session.dispatchRetryInSec.size() == 6; }}, // the 21st is not looked at
        {R"({"connect":{"enabled":"TRUE"}})", [](const ConfigValue& c) { return c.enabled; }},
        {R"({"connect":{"enabled":"yes"}})", [](const ConfigValue& c) { return !c.enabled; }},
        {R"({"connect":{"enabled":0}})", [](const ConfigValue& c) { return !c.enabled; }},
        {R"({"connect":{"enabled":2.5}})", [](const ConfigValue& c) { return c.enabled; }},
        {R"({"connect":{"protocol_version":-3}})", [](const ConfigValue& c) { return c.protocolVersion == -3; }},
        {R"({"connect":{"protocol_version":0}})", [](const ConfigValue& c) { return c.protocolVersion == 0; }},
        {R"({"connect":{"session":{"grouping":{"max_num_in_group":"12"}}}})",
         [](const ConfigValue& c) { return c.session.grouping.maxNumInGroup == 12; }},
        {R"({"connect":{"session":{"grouping":{"max_num_in_group":-4,"max_num_in_queue":7.9,"max_timeout_in_sec":[1]}}}})",
         [](const ConfigValue& c) {
             // A grouping number that cannot be used becomes 0 and does not keep its default: -4
             // gives 0, 7.9 is cut to 7, and the list gives 0. The resume timeout below differs,
             // as a 0 there leaves 1800.
             return c.session.grouping.maxNumInGroup == 0 && c.session.grouping.maxNumInQueue == 7 && c.session.grouping.maxTimeoutInSec == 0;
         }},
        {R"({"connect":{"session":{"resume_timeout_in_sec":0}}})", [](const ConfigValue& c) { return c.session.resumeTimeoutInSec == 1800; }},
        {R"({"connect":{"events_end_point":"https://e.test/v1/events","events_new_end_point":5}})",
         [](const ConfigValue& c) { return c.eventsEndPoint == "https://e.test/v1/events" && c.eventsNewEndPoint == "keep"; }},
        {R"({"connect":{"session":[]},"prefs":{}})", [](const ConfigValue& c) { return c.session.grouping.maxNumInGroup == 30; }},
    };
    for (const auto& c : cases)
    {
        ConfigValue config;
        // Marks the end point that one case sets to the number 5. A value that is not text must
        // leave the earlier one in place.
        config.eventsNewEndPoint = "keep";
        // True means that a "connect" object was found, not that its members were usable. Even
        // "session":[] counts as read.
        EXPECT_TRUE(ReadConnectSection(std::string_view(c.document), config)) << c.document;
        EXPECT_TRUE(c.holds(config)) << c.document;
    }
}

TEST(ConnectConfig, DocumentsWithoutAConnectObjectChangeNothing)
{
    // Covers text that does not parse, a root that is not an object, a missing section, and a
    // section of the wrong type.
    for (const char* document : {"", "{", "[]", "{\"prefs\":{}}", "{\"connect\":true}", "{\"connect\":[1]}"})
    {
        ConfigValue config;
        config.enabled = false;
        // Differs from the default list of six, so a reader that reset the configuration before
        // giving up would be caught.
        config.session.dispatchRetryInSec = {9};
        EXPECT_FALSE(ReadConnectSection(std::string_view(document), config)) << document;
        EXPECT_FALSE(config.enabled);
        EXPECT_EQ(config.session.dispatchRetryInSec, std::vector<int32_t>{9});
    }
}

TEST(ConnectConfig, ALaterDocumentKeepsWhatItDoesNotSay)
{
    ConfigValue config;
    ASSERT_TRUE(ReadConnectSection(std::string_view(R"({"connect":{"protocol_version":2,"session":{"grouping":{"max_num_in_group":4}}}})"), config));
    // Read into the same object as the document before. It names one member, so the version 2 and
    // the group size 4 must still be there afterwards.
    ASSERT_TRUE(ReadConnectSection(std::string_view(R"({"connect":{"enabled":false}})"), config));
    EXPECT_EQ(config.protocolVersion, 2);
    EXPECT_EQ(config.session.grouping.maxNumInGroup, 4u);
    EXPECT_FALSE(config.enabled);
}

TEST(ConnectConfig, DispatchSettingsTakeTheTestUrlsWhenSet)
{
    ConfigValue config;
    // The four numbers 8 to 11 all differ, so a value copied into the wrong setting would show.
    ASSERT_TRUE(ReadConnectSection(std::string_view(R"({"connect":{"events_end_point":"https://a.test/v1/events",
        "events_new_end_point":"https://b.test/v1/events","session":{"dispatch_retry_in_sec":[3],
        "grouping":{"max_num_in_group":8,"archived_session_expiry_time_in_sec":9,"max_continuous_request":10,
        "max_continuous_request_timeout_in_sec":11}}}})"), config));
    DispatchConfig dispatch;
    // With both test URLs empty, the end points of the document are used.
    UpdateDispatchConfig(config, "", "", dispatch);
    EXPECT_EQ(dispatch.eventsUrl, "https://a.test/v1/events");
    EXPECT_EQ(dispatch.newEventsUrl, "https://b.test/v1/events");
    EXPECT_EQ(dispatch.mode, 1);
    EXPECT_EQ(dispatch.maxNumInGroup, 8u);
    EXPECT_EQ(dispatch.archivedSessionExpiry, 9u);
    EXPECT_EQ(dispatch.maxContinuousRequest, 10u);
    EXPECT_EQ(dispatch.maxContinuousRequestTimeout, 11u);
    // The single entry replaces the whole default list and is not added to it.
    EXPECT_EQ(dispatch.retrySeconds, Unsigned({3}));
    // The settings are already filled at this point, so this also shows that a second call
    // overwrites the URLs of the first.
    UpdateDispatchConfig(config, "http://127.0.0.1:1/t", "http://127.0.0.1:1/t", dispatch);
    EXPECT_EQ(dispatch.eventsUrl, "http://127.0.0.1:1/t");
    EXPECT_EQ(dispatch.newEventsUrl, "http://127.0.0.1:1/t");
}

TEST(ConnectConfig, DamagedDocumentsNeverCrashAndUnreadableOnesChangeNothing)
{
    // One document with a switch, numbers, a number in quotes, text, a list and nested objects, so
    // the damage can hit each kind of value that is read.
    const std::string document = R"({"connect":{"enabled":true,"protocol_version":1,"events_end_point":"https://a.test/v1/events",)"
                                 R"("session":{"resume_timeout_in_sec":60,"dispatch_retry_in_sec":[1,2,3],)"
                                 R"("grouping":{"max_num_in_group":"12","max_num_in_queue":300}}},"prefs":{"a":1}})";
    testsupport::ForEachDamagedText(document, "{}[]:,\"0123456789-.etruafls ", "VR_ANALYTICS_FUZZ_RUNS", 2000, 0xC0F16u,
                                    [](const std::string& damaged) {
                                        ConfigValue config;
                                        // The intact document says 1, so 77 can remain only if the
                                        // version was not touched.
                                        config.protocolVersion = 77;
                                        JsonKit::Value root;
                                        // Parsed separately to learn whether the damaged text is
                                        // still JSON, independently of what ReadConnectSection
                                        // reports.
                                        const bool parses = JsonKit::Parse(damaged, root);
                                        const bool read = ReadConnectSection(std::string_view(damaged), config);
                                        // Checked in one direction only. Text that still parses
                                        // may have lost its "connect" object or kept it, so
                                        // neither result would be wrong there.
                                        if (!parses)
                                        {
                                            EXPECT_FALSE(read);
                                            EXPECT_EQ(config.protocolVersion, 77);
                                        }
                                        // Holds for readable and unreadable text alike, because no
                                        // more than twenty entries of the list are looked at.
                                        EXPECT_LE(config.session.dispatchRetryInSec.size(), 20u);
                                    });
}
} // namespace
