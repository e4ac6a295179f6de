// Controller profiles on the app kit: the built-in codes, the defaults table,
// the stored form and reading it back.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "scripts/app/input/ControllerProfileStore.h"
#include "scripts/app/services/KeyTable.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/JsonKit/JsonKit.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace profile_tests
{
using Kavrim::ControllerProfile;
using Kavrim::ControllerProfileStore;

using Bindings = std::array<int32_t, Kavrim::kProfileBindings>;

class ProfileTest : public AppKitTest
{
protected:
    // The store is a singleton kept in a static, so it is dropped after the kit is up and made
    // anew. Otherwise profiles selected by one test would still be known in the next.
    void SetUp() override
    {
        AppKitTest::SetUp();
        ControllerProfileStore::s_Instance = nullptr;
        store = ControllerProfileStore::get_Instance();
    }
    // Bindings are numbered from 1 and the array from 0, so b[2] holds binding 3 and b[9] binding
    // 10.
    Bindings Of(ControllerProfile* p)
    {
        Bindings b{};
        for (int i = 0; i < Kavrim::kProfileBindings; ++i) b[i] = p->GetBinding(i + 1);
        return b;
    }
    ScriptRuntime::String* S(const char* t) { return ScriptRuntime::NewString(t); }
    std::string Json(ScriptRuntime::DictionaryObject* d) { return JsonKit::Write(Kavrim::JsonValueOf(d)); }
    // The check is an EXPECT because ASSERT needs a function that returns void. After a failed
    // parse the conversion still runs, on whatever the value holds. The cast needs a JSON object
    // at the top of the text.
    ScriptRuntime::DictionaryObject* Parse(const std::string& text)
    {
        JsonKit::Value v;
        EXPECT_TRUE(JsonKit::Parse(text, v)) << text;
        return static_cast<ScriptRuntime::DictionaryObject*>(Kavrim::ScriptValueOf(v));
    }

    ControllerProfileStore* store = nullptr;
};

// The two code lists differ in the four non-zero direction-like entries at the front, while
// bindings 3 and 6 are zero in both.
TEST_F(ProfileTest, NewNamesGetTheBuiltInCodesAndTheArcadeStickItsOwn)
{
    struct Case
    {
        const char* name;
        Bindings codes;
    };
    for (const Case& c : {Case{"Some Pad", {19, 20, 0, 21, 22, 0, 17, 15, 18, 16}},
             Case{Kavrim::kArcadeControllerName, {500, 501, 0, 513, 502, 0, 17, 15, 18, 16}}})
    {
        store->Select(S(c.name));
        ControllerProfile* p = store->GetCurrent();
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(Of(p), c.codes) << c.name;
        EXPECT_EQ(ScriptRuntime::StringToUtf8(Kavrim::KeyTable::GetName(c.codes[0])).empty(), false);
    }
    // The count is compared with itself rather than with a fixed number, so the test does not
    // depend on how many profiles the store starts with.
    const int32_t count = store->Count();
    store->Select(S("Some Pad"));
    EXPECT_EQ(store->Count(), count) << "a known name appends nothing";
}

// An entry's text holds a code and a function name split by a comma: "7,Jump" sets binding 1 to 7
// and names key 7 Jump. The fallback works by whole profile, not by binding: Fancy Pad's missing
// binding 2 is 0, not the built-in 20, while Plain Pad, absent from the table, gets 19.
TEST_F(ProfileTest, TheDefaultsTableGivesCodesAndFunctionNames)
{
    AddTextResource(std::string(Kavrim::kProfileDefaultsResource) + ".txt",
        R"({"controllers": {"Fancy Pad": {"ButtonA": "7,Jump", "Menu": "9,Pause", "option": "TRUE"}}})");
    store->Select(S("Fancy Pad"));
    ControllerProfile* p = store->GetCurrent();
    EXPECT_EQ(p->GetBinding(1), 7);
    EXPECT_EQ(p->GetBinding(10), 9);
    EXPECT_EQ(p->GetBinding(2), 0) << "a binding the entry lacks stays zero";
    EXPECT_TRUE(p->option);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Kavrim::KeyTable::GetName(7)), "Jump");
    store->Select(S("Plain Pad"));
    EXPECT_EQ(store->GetCurrent()->GetBinding(1), 19) << "a name the table lacks gets the built-in codes";
}

TEST_F(ProfileTest, ADamagedDefaultsTextFallsBackToTheBuiltInCodes)
{
    AddTextResource(std::string(Kavrim::kProfileDefaultsResource) + ".txt", "[1, 2");
    store->Select(S("Some Pad"));
    EXPECT_EQ(store->GetCurrent()->GetBinding(1), 19);
}

TEST_F(ProfileTest, TheStoredFormLeavesOutBindingsThreeAndSixAndReadsBack)
{
    store->Select(S("Some Pad"));
    ControllerProfile* p = store->GetCurrent();
    // The values 77 and 66 are picked so that a plain text search suffices: none of the built-in
    // codes contains either pair of digits.
    p->SetBinding(3, 77);
    p->SetBinding(6, 66);
    p->option = true;
    const std::string text = Json(store->ToJson());
    EXPECT_EQ(text.find("77"), std::string::npos) << text;
    EXPECT_EQ(text.find("66"), std::string::npos) << text;

    // A fresh instance makes sure that what is found afterwards came from the text and not from
    // the profiles selected above.
    ControllerProfileStore::s_Instance = nullptr;
    ControllerProfileStore* again = ControllerProfileStore::get_Instance();
    again->FromJson(Parse(text));
    ASSERT_EQ(again->Count(), 1);
    ControllerProfile* back = again->Find(S("Some Pad"));
    ASSERT_NE(back, nullptr);
    // Bindings 3 and 6 come back as 0, not as 77 and 66, since the stored form never held them.
    EXPECT_EQ(Of(back), (Bindings{19, 20, 0, 21, 22, 0, 17, 15, 18, 16}));
    EXPECT_TRUE(back->option);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(again->currentName), "Some Pad");
}

// In the case names D stands for the default profile and other letters for user profiles. The
// default is kept when alone but gives way to user profiles wherever it stands: "ADB" keeps A and
// B, so 2. One store reads all four lists, so the counts also show that a read replaces the
// earlier profiles.
TEST_F(ProfileTest, ReadingAStoreKeepsEveryUserProfile)
{
    struct Case
    {
        const char* names;
        int kept;
    };
    auto profile = [](const std::string& name) { return R"({"name": ")" + name + R"(", "ButtonA": 19})"; };
    const std::string def = Kavrim::kDefaultProfileName;
    for (const Case& c : {Case{"D", 1}, Case{"DA", 1}, Case{"AB", 2}, Case{"ADB", 2}})
    {
        std::string list;
        for (const char* n = c.names; *n; ++n)
            list += (list.empty() ? "" : ",") + profile(*n == 'D' ? def : std::string(1, *n));
        // The current name is A in each case, even for "D", where no such profile exists and Find
        // must return null.
        store->FromJson(Parse(R"({"current": "A", "profiles": [)" + list + "]}"));
        EXPECT_EQ(store->Count(), c.kept) << c.names;
        EXPECT_EQ(store->Find(S("A")) != nullptr, std::string(c.names).find('A') != std::string::npos) << c.names;
    }
}
// Damaged stored stores and defaults tables: each is read, or refused with
// one script error, and the store stays usable.
TEST_F(ProfileTest, DamagedStoresAndDefaultsNeverCrashTheReader)
{
    const std::string stored =
        R"({"current": "A", "profiles": [{"name": "A", "ButtonA": 19, "option": true}, {"name": "Default", "Menu": "16,Menu"}]})";
    const char* alphabet = "{}[]\",:0123456789aAtrue ";
    testsupport::ForEachDamagedText(stored, alphabet, "VR_PROFILE_DAMAGE_RUNS", 150, 7, [&](const std::string& damaged) {
        JsonKit::Value v;
        // Only texts that still parse to an object go on, because FromJson takes a dictionary;
        // damage that breaks the JSON itself ends here.
        if (!JsonKit::Parse(damaged, v) || v.kind != JsonKit::Kind::Object) return;
        ScriptRuntime::Object* tree = Kavrim::ScriptValueOf(v);
        CallRaising(AppClass("ControllerProfileStore"), "FromJson", store, {tree});
        EXPECT_NE(store->profiles, nullptr);
    });
    testsupport::ForEachDamagedText(R"({"controllers": {"Pad": {"ButtonA": "7,Jump", "option": "true"}}})", alphabet,
        "VR_PROFILE_DAMAGE_RUNS", 150, 11, [&](const std::string& damaged) {
            AddTextResource(std::string(Kavrim::kProfileDefaultsResource) + ".txt", damaged);
            // Selecting a known name appends nothing, so without a new store only the first run
            // would have to build "Pad" from the damaged table.
            ControllerProfileStore::s_Instance = nullptr;
            store = ControllerProfileStore::get_Instance();
            ScriptRuntime::String* name = S("Pad");
            CallRaising(AppClass("ControllerProfileStore"), "Select", store, {name});
        });
}
} // namespace profile_tests
} // namespace
