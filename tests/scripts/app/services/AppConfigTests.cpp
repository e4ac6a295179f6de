// The app configuration from its JSON text: the cartridge's language, the
// reminders' timing, the options, a missing reminder key, and the small
// helpers (screen diagonal, two-digit text, version number).
#include <cmath>

#include "scripts/app/framework/Localization.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/standins/AppOnlineSettingsStandIn.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
namespace config_tests
{
using Kavrim::AppConfig;
using Kavrim::ReminderNotification;

// A configuration text with the given language lists, reminder 1 and option list.
std::string ConfigText(const std::string& codes, const std::string& names, const std::string& reminder1 = "2-hours-9:30:0",
                       const std::string& options = "")
{
    // The language lists and reminder1 are pasted between quotes without escaping, so a caller's
    // text must hold no quote or backslash. The options go in raw at the end, as whole "key":
    // "value" members without a leading comma.
    std::string text = R"({"appId": "app-7", "watchAddress": "12", "watchMode": "bcd", "languageCodes": ")" + codes + R"(", "languageNames": ")" +
                       names + R"(", "storeId": "555", "linkPort": "7000", "reminder1": ")" + reminder1 + "\"";
    // Reminders 2 to 7 are present with a null value, which the load accepts. A reminder key that
    // is absent altogether ends the load with an error, so shortening this loop would break every
    // test that expects a clean load.
    for (int n = 2; n <= 7; ++n) text += ", \"reminder" + std::to_string(n) + "\": null";
    if (!options.empty()) text += ", " + options;
    return text + "}";
}

// Each test builds a text with ConfigText, passes it to Load and then reads AppConfig's static
// fields. Those fields outlive the fixture object, which is why the class constructors are run
// before each test.
class Config : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        ScriptRuntime::RunClassConstructor(AppClass("Localization"));
        ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
    }
    void DeviceLanguage(const char* code) { Kavrim::Localization::languageCode = ScriptRuntime::NewString(code); }
    // Calls LoadFrom by name and hands back the exception it raised, or null when it ended
    // normally. Tests compare the result with nullptr instead of catching anything.
    ScriptRuntime::ExceptionObject* Load(const std::string& text)
    {
        return CallRaising(AppClass("AppConfig"), "LoadFrom", nullptr, {ScriptRuntime::NewString(text.c_str())});
    }
    std::string Cartridge() { return ScriptRuntime::StringToUtf8(AppConfig::cartridgeResource); }
    // The index counts from zero while the configuration's keys count from one: Reminder(0) is
    // what "reminder1" filled.
    ReminderNotification* Reminder(int i) { return ScriptRuntime::ArrayAt<ReminderNotification*>(AppConfig::reminders, i); }
};

TEST_F(Config, TheCartridgeFollowsTheDeviceLanguageWhenItIsConfigured)
{
    struct Case
    {
        const char* what;
        std::string codes, names;
        const char* device;
        const char* stored; // null: nothing stored
        std::string cartridge;
        std::string storedAfter; // "" : nothing stored
    };
    // A stored code is tried first: JA wins although the configuration lists only en and fr, while
    // EN2 is passed over and replaced by the device's FR. Then the device's code is looked up in
    // the configured list without regard to case. When nothing matches, the cartridge is
    // cartridge_EN and no code is stored, so a later load can still pick another language.
    const Case cases[] = {
        {"second code in other case, nothing stored", "en,fr", "English,French", "FR", nullptr, "cartridge_FR", "FR"},
        {"a stored code the app lists wins", "en,fr", "English,French", "fr", "JA", "cartridge_JA", "JA"},
        {"a stored code the app does not list reads as none", "en,fr", "English,French", "fr", "EN2", "cartridge_FR", "FR"},
        {"one code never matches", "fr", "French", "fr", nullptr, "cartridge_EN", ""},
        {"lists of different lengths", "en,fr", "English", "fr", nullptr, "cartridge_EN", ""},
        {"no configured code matches", "en,fr", "English,French", "de", nullptr, "cartridge_EN", ""},
    };
    for (const Case& c : cases)
    {
        // A load that finds a match stores its code. Without this the FR written by one case would
        // win as the stored choice in the next, and the cases expecting cartridge_EN would fail.
        platform.prefs.erase("GameLanguage");
        if (c.stored) platform.prefs["GameLanguage"] = std::string(c.stored);
        DeviceLanguage(c.device);
        ASSERT_EQ(Load(ConfigText(c.codes, c.names)), nullptr) << c.what;
        EXPECT_EQ(Cartridge(), c.cartridge) << c.what;
        EXPECT_EQ(PrefText("GameLanguage"), c.storedAfter) << c.what;
        EXPECT_TRUE(AppConfig::loaded) << c.what;
    }
}

// A reminder's text is count-unit-hour:minute:third. The first part and the unit give the delay in
// seconds, and the last part gives three numbers that are kept as they stand.
TEST_F(Config, ReminderUnitsAndTimesOfDay)
{
    DeviceLanguage("en");
    struct Case
    {
        std::string value;
        int64_t delay;
        int32_t hour, minute, third;
    };
    // 2 hours are 2 * 3600 = 7200 seconds and 3 days are 259200. The last case shows the fallback:
    // 1 week gives one day's 86400 seconds, not seven days' 604800.
    const Case cases[] = {
        {"2-hours-9:30:0", 7200, 9, 30, 0},
        {"3-days-21:05:7", 3 * 86400, 21, 5, 7},
        {"1-weeks-8:0:0", 86400, 8, 0, 0}, // any other unit text counts as days
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(Load(ConfigText("en", "English", c.value)), nullptr) << c.value;
        // The reminder is fetched again after each load rather than kept from the previous pass,
        // since a load may put another object in the array.
        ReminderNotification* r = Reminder(0);
        EXPECT_EQ(r->delaySeconds, c.delay) << c.value;
        EXPECT_EQ(r->hour, c.hour) << c.value;
        EXPECT_EQ(r->minute, c.minute) << c.value;
        EXPECT_EQ(r->third, c.third) << c.value;
        EXPECT_EQ(Reminder(1)->hour, 17) << "a null reminder keeps its default";
        EXPECT_EQ(Reminder(1)->minute, 15);
    }
    // The remaining fields come from the fixed part of ConfigText, the same in each pass, so one
    // check after the loop is enough. The text "12" under watchAddress becomes the number in
    // scoreAddress, and the mode "bcd" turns scoreRaw on.
    EXPECT_EQ(AppConfig::scoreAddress, 12);
    EXPECT_TRUE(AppConfig::scoreRaw);
    EXPECT_EQ(AppConfig::linkPort, 7000);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(AppConfig::GetStoreId()), "555");
}

TEST_F(Config, ADamagedTextEndsTheLoadWithAnErrorAndTheFlagClear)
{
    DeviceLanguage("en");
    std::string missingReminder = ConfigText("en", "English");
    // The key is cut out together with the comma and space after it, so the text stays valid JSON:
    // reminder2 is followed directly by reminder4. The load therefore fails on the missing key and
    // not on the parsing.
    missingReminder.replace(missingReminder.find("\"reminder3\": null, "), std::string("\"reminder3\": null, ").size(), "");
    // The first text is valid JSON but an array where an object is needed. The second lacks the
    // reminders too, yet the error is the number's, so watchAddress is read before the reminders
    // are. In the third, "2-hours" splits into two parts and the time of day would be the third.
    const std::pair<std::string, const char*> cases[] = {
        {"[1, 2]", "System.InvalidCastException"},
        {"{\"watchAddress\": \"twelve\"}", "System.FormatException"},
        {ConfigText("en", "English", "2-hours"), "System.IndexOutOfRangeException"},
        {missingReminder, "'reminder3' was not present"},
    };
    for (const auto& [text, raised] : cases)
    {
        // Cleared by hand before each load, so the check at the end shows that a failed load does
        // not set the flag.
        AppConfig::loaded = false;
        ScriptRuntime::ExceptionObject* e = Load(text);
        ASSERT_NE(e, nullptr) << text;
        // The description is searched for a piece of text, which lets one table hold both
        // exception type names and a part of a message.
        EXPECT_NE(ScriptRuntime::DescribeException(e).find(raised), std::string::npos) << ScriptRuntime::DescribeException(e);
        EXPECT_FALSE(AppConfig::loaded) << text;
    }
}

TEST_F(Config, OptionsSkipEmptyPartsAndABadOneClearsTheList)
{
    DeviceLanguage("en");
    // "3;;8" splits into three parts, the middle one empty. It is skipped, so the list holds 3 and
    // 8, and 8 stands at index 1.
    ASSERT_EQ(Load(ConfigText("en", "English", "1-days-1:0:0", R"("optionFlag": "1", "optionNumber": "4", "optionList": "3;;8")")), nullptr);
    EXPECT_TRUE(AppConfig::optionFlag);
    EXPECT_EQ(AppConfig::optionNumber, 4);
    ASSERT_EQ(ScriptRuntime::ListCount(AppConfig::optionList), 2);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::ListElementAddress(AppConfig::optionList, 1)), 8);

    // The 3 and 8 of the first load are taken out here, so the empty list at the end is the result
    // of the second text alone.
    ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
    ScriptRuntime::ListClear(AppConfig::optionList);
    ASSERT_EQ(Load(ConfigText("en", "English", "1-days-1:0:0", R"("optionFlag": "1", "optionNumber": "5", "optionList": "3;x")")), nullptr)
        << "a bad option is no error of the load";
    // The bad part "x" costs more than the list: the flag ends false although the text says "1",
    // while the number 5 from the same text stays. The 3 in front of the bad part is not kept
    // either.
    EXPECT_FALSE(AppConfig::optionFlag);
    EXPECT_EQ(AppConfig::optionNumber, 5);
    EXPECT_EQ(ScriptRuntime::ListCount(AppConfig::optionList), 0);
}

TEST_F(Config, SmallHelpers)
{
    // The diagonal is sqrt(1136² + 640²), about 1303.9 pixels, divided by the density. A density
    // of zero does not divide by zero: 13.58 inches is what 1303.9 / 96 gives.
    EXPECT_NEAR(Kavrim::ScreenDiagonalInches(1136, 640, 0.f), 13.58, 0.005);
    EXPECT_NEAR(Kavrim::ScreenDiagonalInches(1136, 640, 326.f), 1303.8 / 326.0, 0.001);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(AppConfig::TwoDigitText(9)), "09");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(AppConfig::TwoDigitText(10)), "10");
    // The code is found in upper case (FR) as well as lower case (ko), and true asks for the name
    // in capitals. The Ç shows that letters outside ASCII are carried through.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(AppConfig::GetLanguageDisplayName(ScriptRuntime::NewString("FR"), true)), "FRANÇAIS");
    // An unknown code is no error and gives the English name, here in its usual case because the
    // second argument is false.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(AppConfig::GetLanguageDisplayName(ScriptRuntime::NewString("xx"), false)), "English");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(AppConfig::GetLanguageDisplayName(ScriptRuntime::NewString("ko"), true)), "한국어");
    // Each language in its own name: upper case leaves a script without cases as it is.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(AppConfig::GetLanguageDisplayName(ScriptRuntime::NewString("ja"), true)), "日本語");
}
} // namespace config_tests
} // namespace

namespace
{
namespace config_tests
{
// The ads switch: the configuration's "1" turns ads off, the environment
// setting (when it names a value) wins over it either way.
TEST_F(Config, TheAdsSwitchComesFromTheConfigurationOrTheSetting)
{
    struct Case
    {
        const char* configured; // null: the key is absent
        const char* setting;    // null: not set
        bool off;
    };
    // An empty setting counts as not set, so in the last case the configuration's "1" stands. A
    // setting of "0" is a value and turns the ads back on against the configuration.
    const Case cases[] = {{nullptr, nullptr, false}, {"0", nullptr, false}, {"1", nullptr, true},
                          {"1", "0", false},         {"0", "1", true},      {nullptr, "1", true}, {"1", "", true}};
    for (const Case& c : cases)
    {
        testsupport::ScopedEnvironment environment;
        // A case without a setting removes the variable, so a value in the environment the tests
        // run in cannot decide the outcome.
        if (c.setting)
            environment.Set(Kavrim::kAdsOffSetting, c.setting);
        else
            environment.Unset(Kavrim::kAdsOffSetting);
        ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
        // With no configured value the member is an empty string, which ConfigText leaves out
        // entirely, so the key is absent rather than null.
        const std::string key = c.configured ? std::string("\"adsOff\": \"") + c.configured + "\"" : std::string();
        ASSERT_EQ(Load(ConfigText("en", "English", "2-hours-9:30:0", key)), nullptr);
        EXPECT_EQ(AppConfig::adsOff, c.off) << (c.configured ? c.configured : "-") << " " << (c.setting ? c.setting : "-");
    }
}
// The play-time value: the configuration's, the setting's over it; anything
// but a whole positive number is no limit (and never stops the load).
TEST_F(Config, ThePlayTimeComesFromTheConfigurationOrTheSettingAndABadOneIsNoLimit)
{
    struct Case
    {
        const char* configured; // null: the key is absent
        const char* setting;    // null: not set
        int32_t value;
    };
    // A bad setting does not fall back to the configuration: "x" over 150 gives 0. An empty one
    // does, and gives 150. 9999999999 is a whole positive number but larger than an int32_t can
    // hold (2147483647), so it also means no limit.
    const Case cases[] = {{nullptr, nullptr, 0}, {"0", nullptr, 0},   {"150", nullptr, 150}, {"150", "2", 2}, {nullptr, "90", 90},
                          {"-5", nullptr, 0},    {"1.5", nullptr, 0}, {"ten", nullptr, 0},   {"150", "x", 0}, {"9999999999", nullptr, 0},
                          {"150", "", 150}};
    for (const Case& c : cases)
    {
        testsupport::ScopedEnvironment environment;
        if (c.setting)
            environment.Set(Kavrim::kPlayTimeSetting, c.setting);
        else
            environment.Unset(Kavrim::kPlayTimeSetting);
        ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
        const std::string key = c.configured ? std::string("\"playTime\": \"") + c.configured + "\"" : std::string();
        ASSERT_EQ(Load(ConfigText("en", "English", "2-hours-9:30:0", key)), nullptr) << (c.configured ? c.configured : "-");
        // The load hands the value on to AppOnlineSettings, so it is read there and not from a
        // field of AppConfig.
        EXPECT_EQ(Kavrim::AppOnlineSettings::PlayTimeValue(), c.value) << (c.configured ? c.configured : "-") << " " << (c.setting ? c.setting : "-");
    }
    // The last case leaves 150 behind in a static value. It is set back to no limit, so tests that
    // run later in the same process do not inherit it.
    Kavrim::AppOnlineSettings::SetPlayTimeValue(0);
}
} // namespace config_tests
} // namespace
