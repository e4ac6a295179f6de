// AppConfig: the app's configuration, static values read once from the
// built-in JSON text (menus/MenuConstants.h) by Load, which the app root
// calls on waking. Every value has its default from the class constructor,
// so readers before the load see those. It also keeps the chosen game
// language in player preferences and a few small helpers.
//
// ReminderNotification: one configured reminder (title, body, timing).
#pragma once

#include <cstdint>
#include <string>

#include "shims/ScriptRuntime/ScriptDateTime.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace JsonKit { class Value; }

namespace Kavrim
{
// The shared default text: the stored game language's default, the code of
// the cartridge name when no language matches, the default slot label and
// the app root's first status text.
inline constexpr const char* kSharedDefaultText = "EN";
inline constexpr const char* kGameLanguageKey = "GameLanguage";
// "{0}" takes the game-language code.
inline constexpr const char* kCartridgeTemplate = "cartridge_{0}";
inline constexpr const char* kTabletModelFamily = "iPad";
inline constexpr const char* kWatchModeText = "bcd";
inline constexpr const char* kHoursUnitText = "hours";
inline constexpr const char* kReminderKeyPrefix = "reminder";
inline constexpr const char* kDataPathSuffix = "/KavrimData";
inline constexpr const char* kVersionSeparator = ".";
inline constexpr int kReminderCount = 7;
// The localization keys of the reminders' bodies, reminder 1 first.
inline constexpr const char* kReminderBodyKeys[kReminderCount] = {"reminder_body_1", "reminder_body_2", "reminder_body_3", "reminder_body_4",
                                                                  "reminder_body_5", "reminder_body_6", "reminder_body_7"};
inline constexpr int kDeviceTextCount = 18;
// The environment setting that turns every ad off ("1"), over the configuration's switch.
inline constexpr const char* kAdsOffSetting = "KAVRIM_ADS_OFF";
inline constexpr const char* kAppDisplayName = "Kavrim";
inline constexpr const char* kGameTitleResource = "data/gametitle";
// The name of the file a person's own game came from, in that game's data.
inline constexpr const char* kCartridgeFileResource = "data/cartridgefile";
// The environment setting for the play-time value (over the configuration's
// "playTime"): a game may run twice that many seconds before it asks to go on;
// 0, absent or not a number: no limit.
inline constexpr const char* kPlayTimeSetting = "KAVRIM_PLAY_TIME";
// The environment setting for the promotions' manifest address (over the
// configuration's "promoManifest"); empty: no promotions, nothing fetched.
inline constexpr const char* kPromoManifestSetting = "KAVRIM_PROMO_MANIFEST";
// The game languages in display order, by their stored (upper-case) codes.
inline constexpr int32_t kGameLanguageCount = 9;
inline constexpr const char* kGameLanguageCodes[kGameLanguageCount] = {"EN", "JA", "FR", "DE", "ES", "IT", "KO", "PT", "RU"};

struct ReminderNotification : ScriptRuntime::Object
{
    ScriptRuntime::String* title;
    ScriptRuntime::String* body;
    int64_t delaySeconds;
    int32_t hour;
    int32_t minute;
    int32_t third;
    ScriptRuntime::DateTime created;

    void Constructor();
};

struct AppConfig : ScriptRuntime::Object
{
    static bool stripFlag;
    static bool loaded;
    static bool adsOff; // no ads at all: the configuration's switch or the setting below
    static ScriptRuntime::String* promoManifest; // the promotions' manifest address; empty: none
    static ScriptRuntime::String* appIdentifier;
    static ScriptRuntime::String* pushTopic; // text 1
    static int32_t scoreAddress;             // the watched RAM address
    static bool scoreRaw;                    // the watched value mode
    static ScriptRuntime::Array* languageCodes;
    static ScriptRuntime::Array* languageNames;
    static ScriptRuntime::String* cartridgeResource; // the cartridge name
    static ScriptRuntime::Array* texts;              // string[7]: texts 6 to 12 (11 leaderboard id, 12 store id)
    static ScriptRuntime::Array* deviceTexts;        // string[18]
    static ScriptRuntime::String* text44;
    static bool optionFlag;
    static int32_t optionNumber;
    static ScriptRuntime::ListObject* optionList; // List<int>
    static ScriptRuntime::Array* reminders;       // ReminderNotification[7]
    static ScriptRuntime::Array* socialTexts;     // string[7]: texts 37 to 43
    static ScriptRuntime::String* text45;
    static int32_t linkPort;
    static int32_t versionNumber;
    static int32_t panelNumber;
    static ScriptRuntime::ListObject* recordList;
    static ScriptRuntime::String* dataPath;
    static ScriptRuntime::DictionaryObject* languageDisplayMap;

    static void ClassConstructor();
    // Parses the built-in text. Raises (and leaves the loaded flag clear) on
    // a text that is no object, a missing or bad watched address, a missing
    // reminder key or a reminder text with too few parts.
    static void Load();
    // The same over another configuration text (the built-in one for Load).
    static void LoadFrom(ScriptRuntime::String* json);

    static bool IsTabletModel();
    static ScriptRuntime::Array* GetDeviceList1() { return DeviceList(1); }
    static ScriptRuntime::Array* GetDeviceList2() { return DeviceList(3); }
    static ScriptRuntime::Array* GetDeviceList3() { return DeviceList(5); }
    static ScriptRuntime::Array* GetDeviceList4() { return DeviceList(10); }
    static ScriptRuntime::Array* GetDeviceList5() { return DeviceList(12); }
    static ScriptRuntime::Array* GetDeviceList6() { return DeviceList(14); }
    static ScriptRuntime::String* GetNetworkAppId() { return DeviceText(7); }
    static ScriptRuntime::String* GetNetworkToken() { return DeviceText(8); }
    static ScriptRuntime::String* GetSecondaryAdUnit() { return DeviceText(9); }
    static ScriptRuntime::String* GetStoreId();
    static void SetStoreId(ScriptRuntime::String* id);
    static ScriptRuntime::String* GetLeaderboardId();
    // The name a person reads: the data's product name, or the app's own when
    // the data names none (the built-in game's data keeps its folders unnamed).
    static ScriptRuntime::String* GetProductName();
    // The name of the file the game came from (kavrim-play's), empty for the
    // app's own game.
    static ScriptRuntime::String* GetCartridgeFileName();

    static ScriptRuntime::String* get_SharedDefaultText();
    static ScriptRuntime::String* GetGameLanguage();
    static void SetGameLanguage(ScriptRuntime::String* code);
    static ScriptRuntime::String* GetLanguageDisplayName(ScriptRuntime::String* code, bool upper);
    static int32_t GetVersionNumber();
    static float GetScreenDiagonalInches();
    static ScriptRuntime::String* TwoDigitText(int32_t n);
    static int32_t CountKeysContaining(ScriptRuntime::String* text, ScriptRuntime::DictionaryObject* dictionary);
    static void CleanReminderTexts();

    // The value's text form when the object has the key; else a log line and "".
    static std::string GetText(const char* key, const JsonKit::Value& parsed);

private:
    // The text of a pair picked by the device kind (tablet: the second), split at ','.
    static ScriptRuntime::Array* DeviceList(int firstOfPair);
    static ScriptRuntime::String* DeviceText(int number);
};

// Diagonal of a screen in inches; a dpi of 0 counts as 96.
float ScreenDiagonalInches(int32_t width, int32_t height, float dpi);

void DefineAppConfig(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
