// The events' one-line JSON: the versioned and the flat form, and the delete
// report the dispatcher files for a folder it could not remove.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Analytics/CloudServiceEvent.h"
#include "shims/JsonKit/JsonKit.h"

using namespace VororEngine::CloudWebService;

namespace
{
namespace cloud_event_tests
{
std::string Json(const CloudServiceEvent& event, uint32_t version, const char* prefix)
{
    core::string text;
    CloudServiceEvent::ToJson(event, text, version, prefix);
    return std::string(text.c_str(), text.size());
}

// A derived event adds its members after "ts".
class LevelEvent : public CloudServiceEvent
{
public:
    LevelEvent() : CloudServiceEvent("levelDone", 0) {}
    void WriteFields(JsonKit::Writer& writer) const override
    {
        // The base call has to come first: it writes "ts", and members appear in the order they
        // are written.
        CloudServiceEvent::WriteFields(writer);
        // The quotes and the newline would break the one-line JSON if they were written as they
        // are, so this value exercises the escaping.
        writer.TextMember("level", "a \"b\"\n");
    }
};
} // namespace cloud_event_tests
} // namespace

using namespace cloud_event_tests;

TEST(CloudServiceEventJson, TypeTextAndWhereTheFieldsGo)
{
    CloudServiceEvent event("appStart", 2);
    // 1700000000123 does not fit in 32 bits, so a timestamp narrowed on its way to the text would
    // be noticed.
    event.SetTimestamp(1700000000123ull);
    // A version above 0 puts the fields inside "msg" and builds the type from prefix, name and
    // version: "svc", "appStart" and 12 give "svc.appStart.v12". A null prefix is left out
    // together with its dot. Version 0 gives the flat form, where the type is the bare name and
    // the prefix is ignored even when it is given.
    struct Case
    {
        uint32_t version;
        const char* prefix;
        const char* json;
    } cases[] = {
        {1, "analytics", R"({"type":"analytics.appStart.v1","msg":{"ts":1700000000123}})"},
        {1, nullptr, R"({"type":"appStart.v1","msg":{"ts":1700000000123}})"},
        {12, "svc", R"({"type":"svc.appStart.v12","msg":{"ts":1700000000123}})"},
        {0, "analytics", R"({"type":"appStart","ts":1700000000123})"},
        {0, nullptr, R"({"type":"appStart","ts":1700000000123})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Json(event, c.version, c.prefix), c.json) << c.version << " " << (c.prefix ? c.prefix : "(none)");
    EXPECT_EQ(event.GetDispatchFlags(), 2);
}

TEST(CloudServiceEventJson, DerivedMembersFollowTsAndAreEscaped)
{
    LevelEvent event;
    // In the raw string the backslashes are literal characters, so the expected text holds the
    // JSON escapes and not a real newline. "ts" is 0 because no timestamp was set.
    EXPECT_EQ(Json(event, 1, "analytics"), R"({"type":"analytics.levelDone.v1","msg":{"ts":0,"level":"a \"b\"\n"}})");
}

TEST(CloudServiceEventJson, DeleteReportIsFlatWithBothFiles)
{
    DataErrorEvent report;
    EXPECT_EQ(report.GetName(), "error");
    EXPECT_EQ(report.GetDispatchFlags(), 1);
    // Must stop the test on failure, since both entries are assigned by index below.
    ASSERT_EQ(report.GetParameters().files.size(), 2u);
    DataErrorEvent::Parameters& p = report.GetParameters();
    p.path = "/data/Voror/app/Analytics/ArchivedEvents";
    p.folder = "150000000000007.0badf00d";
    // The values are name, result and locked, in the order in which they appear in the JSON.
    p.files[0] = {"e", 1, 0}; // deleted
    p.files[1] = {"s", 0, 1}; // locked by another holder
    // Version 0 selects the flat form, so "name" and "custom_params" stand beside "type" with no
    // "msg" around them.
    EXPECT_EQ(Json(report, 0, nullptr),
        R"({"type":"error","ts":0,"name":"delete_failed","custom_params":{"path":"/data/Voror/app/Analytics/ArchivedEvents",)"
        R"("folder":"150000000000007.0badf00d","files":[{"name":"e","result":1,"locked":0},{"name":"s","result":0,"locked":1}]}})");
}
