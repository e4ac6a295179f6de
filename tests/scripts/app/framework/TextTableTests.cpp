// The app's text table against the keys its code and data ask for: every
// key has a text of its own in every language of the table, and the table
// holds every language the language screen offers.
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scripts/app/framework/CsvReader.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/menus/ControlMappingPopup.h"
#include "scripts/app/services/AppConfig.h"
#include "tests/scripts/app/framework/LocaleEnvironment.h"
#include "tests/scripts/app/framework/TextKeyScan.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/Files.h"

namespace
{
using Kavrim::Localization;
using ScriptRuntime::String;

const std::string kAppFolder = std::string(VR_SOURCE_DIR) + "/scripts/app";
const std::string kTablePath = kAppFolder + "/data/texts.csv";

std::string Utf8Of(const String* s) { return ScriptRuntime::StringToUtf8(s); }
String* TextOf(const std::string& s) { return ScriptRuntime::NewStringWithLength(s.data(), s.size()); }

std::vector<std::string> DataFiles()
{
    std::vector<std::string> files = {kAppFolder + "/data/playerdata.txt.in"};
    for (const auto& entry : std::filesystem::directory_iterator(kAppFolder + "/data/fragments"))
        if (entry.path().string().ends_with(".txt.in")) files.push_back(entry.path().string());
    return files;
}

// Every key of the code and the data, with where it is asked for.
const textkeys::Scan& Keys()
{
    static const textkeys::Scan scan = [] {
        textkeys::Scan all = textkeys::ScanCode(kAppFolder);
        const textkeys::Scan data = textkeys::ScanData(DataFiles(), Kavrim::kMappingLabelPrefix, Kavrim::kMappingSpecialAction, Kavrim::kMappingSpecialLabelKey);
        for (const auto& [key, files] : data.keys) all.keys[key].insert(files.begin(), files.end());
        return all;
    }();
    return scan;
}

int32_t LanguageNamed(const std::string& name)
{
    for (int32_t v = 0; v < 64; ++v)
        if (const char* n = Kavrim::AppLanguageName(v); n && name == n) return v;
    return 0;
}

class TextTable : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        table = testsupport::readText(kTablePath);
        AddTextResource(std::string(Kavrim::kTextTablePath) + ".csv", table);
    }
    // The header's language names, in column order.
    std::vector<std::string> Languages()
    {
        ScriptRuntime::ListObject* rows = Kavrim::CsvReader::ReadRows(TextOf(table), false, u',', u'"', TextOf(Kavrim::kCsvEscape));
        std::vector<std::string> out;
        auto* header = *static_cast<ScriptRuntime::Array**>(ScriptRuntime::ListElementAddress(rows, 0));
        for (int32_t i = 1; i < ScriptRuntime::GetArrayLength(header); ++i) out.push_back(Utf8Of(ScriptRuntime::ArrayAt<String*>(header, i)));
        return out;
    }
    std::string table;
};

// A broken scan would pass every table: it must find keys of each way they reach the localisation.
TEST(TextKeys, TheScanFindsTheKeysOfEachWayTheyAreAsked)
{
    const auto& keys = Keys().keys;
    for (const char* key : {"options_on",           // a constant through Localization::Get
                            "popup_ok",             // through a wrapper that takes the key
                            "hint_Saves",           // a prefix and an array element
                            "playtime_title",       // through a lambda
                            "reminder_body_7",      // an array through a local
                            "online_connect_failed", // marked where it goes into a field
                            "MAPPING_PadA"})        // made from the control mapping's cells in the data
        EXPECT_TRUE(keys.count(key)) << key;
    EXPECT_GT(keys.size(), 150u);
    EXPECT_FALSE(keys.count("")) << "no empty key";
}

TEST_F(TextTable, EveryKeyHasATextOfItsOwnInEveryLanguage)
{
    LocaleEnvironment env("en_GB.UTF-8");
    const std::vector<std::string> languages = Languages();
    ASSERT_FALSE(languages.empty());
    for (const std::string& language : languages)
    {
        Localization::LoadTable(LanguageNamed(language));
        for (const auto& [key, files] : Keys().keys)
        {
            const std::string text = Utf8Of(Localization::Get(TextOf(key)));
            EXPECT_FALSE(text.empty()) << language << " " << key;
            EXPECT_NE(text, key) << language << ": no text for " << key << " (asked for in " << *files.begin() << ")";
        }
    }
    for (const EngineDouble::LogLine& line : world.logs) EXPECT_EQ(line.text.find("Localization: no"), std::string::npos) << line.text;
}

// A column copied from English, or one left in English, is no translation.
TEST_F(TextTable, EveryOtherLanguagesTextsAreTranslated)
{
    LocaleEnvironment env("en_GB.UTF-8");
    std::vector<std::string> english;
    Localization::LoadTable(Kavrim::AppLanguage_English);
    for (const auto& entry : Keys().keys) english.push_back(Utf8Of(Localization::Get(TextOf(entry.first))));
    for (const std::string& language : Languages())
    {
        if (language == Kavrim::AppLanguageName(Kavrim::AppLanguage_English)) continue;
        Localization::LoadTable(LanguageNamed(language));
        size_t same = 0, at = 0;
        for (const auto& entry : Keys().keys) same += Utf8Of(Localization::Get(TextOf(entry.first))) == english[at++];
        // Names, "OK" and the like stay as they are in some languages, no more.
        EXPECT_LT(same * 10, english.size()) << language << ": " << same << " of " << english.size() << " texts are the English ones";
    }
}

TEST_F(TextTable, EveryColumnIsALanguageAndTheLanguageScreensLanguagesHaveOne)
{
    const std::vector<std::string> languages = Languages();
    std::set<std::string> names(languages.begin(), languages.end());
    EXPECT_EQ(names.size(), languages.size()) << "a language has one column";
    for (const std::string& language : languages) EXPECT_NE(LanguageNamed(language), 0) << language << " names no language";
    EXPECT_TRUE(names.count(Kavrim::AppLanguageName(Kavrim::AppLanguage_English)));
    for (const char* code : Kavrim::kGameLanguageCodes)
    {
        std::string lower = code;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        int32_t language = 0;
        for (int32_t v = 1; v < 64; ++v)
            if (const char* c = Kavrim::AppLanguageCode(v); c && lower == c) language = v;
        ASSERT_NE(language, 0) << code << " is no language of the localisation";
        EXPECT_TRUE(names.count(Kavrim::AppLanguageName(language))) << code << " has no column";
    }
}

// A text nobody asks for is a stale one (or a key the scan lost).
TEST_F(TextTable, EveryTextIsAskedFor)
{
    ScriptRuntime::DictionaryObject* rows = Kavrim::CsvReader::ReadTable(TextOf(table), false, u',', u'"', TextOf(Kavrim::kCsvEscape));
    bool header = true;
    for (int32_t slot = ScriptRuntime::HashedNextSlot(rows, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(rows, slot), header = false)
    {
        const std::string key = Utf8Of(ScriptRuntime::ArrayAt<String*>(rows->keys, slot));
        if (!header) { EXPECT_TRUE(Keys().keys.count(key)) << key << " is asked for nowhere"; }
    }
}
} // namespace
