// The legacy analytics user id: where it is looked for and how much is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Runtime/Analytics/AnalyticsStorage.h"
#include "tests/support/Files.h"

namespace
{
// Searches with the temp folder as the base folder. The id is copied by its length, so a stray
// zero byte inside it would show up in the comparison.
std::string Read(const testsupport::TempFolder& folder, const char* project)
{
    const core::string id = ReadLegacyAnalyticsUserId(folder.root().string().c_str(), project);
    return std::string(id.c_str(), id.size());
}

void Write(const testsupport::TempFolder& folder, const std::string& relative, const std::string& text)
{
    // parent_path drops the last part, so this makes the folders but not "values" itself, which
    // has to stay free for the file written next.
    std::filesystem::create_directories(std::filesystem::path(folder.path(relative)).parent_path());
    testsupport::writeText(folder.path(relative), text);
}

TEST(LegacyAnalyticsUserId, TheUseridStringMember)
{
    struct Case
    {
        const char* text;
        const char* id;
    } cases[] = {
        {R"({"sessionid":"1","userid":"abc","x":2})", "abc"},
        {R"({"userid":"abc)", ""},     // no closing quote
        {R"({"userid": "abc"})", ""},  // not the exact member text
        {R"({"userid":""})", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        // A new folder for each case, so an id left by the case before cannot answer for this one.
        testsupport::TempFolder folder("legacy-id");
        Write(folder, "Voror/proj/Analytics/values", c.text);
        EXPECT_EQ(Read(folder, "proj"), c.id) << c.text;
    }
}

TEST(LegacyAnalyticsUserId, TheCloudFolderIsTheSecondCandidate)
{
    testsupport::TempFolder folder("legacy-id");
    EXPECT_EQ(Read(folder, "proj"), "");
    Write(folder, "Voror/proj/Cloud/Analytics/values", R"({"userid":"second"})");
    EXPECT_EQ(Read(folder, "proj"), "second");
    // Both files exist from here on. The changed answer shows that "Analytics" is tried before
    // "Cloud/Analytics", not that the earlier or later written file wins.
    Write(folder, "Voror/proj/Analytics/values", R"({"userid":"first"})");
    EXPECT_EQ(Read(folder, "proj"), "first");
}

TEST(LegacyAnalyticsUserId, AProjectIdThatLeadsElsewhereIsNotUsed)
{
    testsupport::TempFolder folder("legacy-id");
    Write(folder, "Voror/a/b/Analytics/values", R"({"userid":"nested"})");
    // Joined into the path, ".." gives Voror/../Analytics/values, which is this file. "x/../.."
    // climbs to the same place, and "a/b" would reach the nested file above.
    Write(folder, "Analytics/values", R"({"userid":"outside"})");
    EXPECT_EQ(Read(folder, "a/b"), "");
    EXPECT_EQ(Read(folder, ".."), "");
    EXPECT_EQ(Read(folder, "x/../.."), "");
}

TEST(LegacyAnalyticsUserId, OnlyTheFirstMebibyteIsRead)
{
    testsupport::TempFolder folder("legacy-id");
    const std::string member = R"("userid":"late")";
    // The padding makes the file exactly kLegacyValuesFileLimit bytes long, with the closing quote
    // as its last byte.
    Write(folder, "Voror/p/Analytics/values", std::string(kLegacyValuesFileLimit - member.size(), ' ') + member);
    EXPECT_EQ(Read(folder, "p"), "late");
    // One more space pushes the closing quote just past the limit. What is read then ends in "late
    // without its quote, and an unclosed member gives no id.
    Write(folder, "Voror/p/Analytics/values", std::string(kLegacyValuesFileLimit - member.size() + 1, ' ') + member);
    EXPECT_EQ(Read(folder, "p"), "");
}
} // namespace
