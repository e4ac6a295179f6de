/*
 * Fills the app's static settings from one JSON text and answers questions about them afterwards.
 * Load hands the built-in text to LoadFrom, which parses it, writes the fields step by step, lets
 * three environment settings override their JSON values, and marks the configuration loaded last.
 * Most bad input raises a script exception on the way, so fields written before it keep their new
 * values. DefineAppConfig must have registered the classes and ClassConstructor must have created
 * the shared arrays and lists before a load. The chosen game language lives in the preferences and
 * is shared between LoadFrom and the language accessors.
 */
#include "scripts/app/services/AppConfig.h"

#include <cstdlib>
#include <iterator>

#include <cmath>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/MenuConstants.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/standins/AppOnlineSettingsStandIn.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineScenes.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptText.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::String;

// Null until DefineAppConfig stores the registered class here; both NewReminder and the reminders
// array in LoadFrom need it.
ScriptRuntime::Class* s_Reminder = nullptr;

// Keys of texts 6 to 12 by index (text 6 first).
constexpr const char* kTextKeys[7] = {"text6", "text7", "text8", "text9", "text10", "leaderboardId", "storeId"};
// The order Load reads them in: texts 7, 8, 6, 12, 9, 10, 11.
constexpr int kTextReadOrder[7] = {1, 2, 0, 6, 3, 4, 5};
// A key's position is its index in socialTexts: text37 lands at 0 and text43 at 6.
constexpr const char* kSocialKeys[7] = {"text37", "text38", "text39", "text40", "text41", "text42", "text43"};

// A whole positive number of at most 9 digits, else 0: no limit. A bad value
// never stops the configuration from loading, and never limits play by mistake.
int32_t PlayTimeOf(const std::string& text)
{
    // Nine digits reach at most 999,999,999, which fits an int32_t, so the multiplication below
    // can't overflow.
    if (text.empty() || text.size() > 9) return 0;
    int32_t value = 0;
    for (char c : text)
    {
        // One foreign character rejects the whole text, signs and spaces included: "12a" gives 0,
        // not 12.
        if (c < '0' || c > '9') return 0;
        // For "45" the value goes 0, 4, then 4 * 10 + 5 = 45. Leading zeros count towards the nine
        // digits but not the value.
        value = value * 10 + (c - '0');
    }
    return value;
}

// Codes are kept in lower case because GetLanguageDisplayName lower-cases its input before
// comparing.
struct LanguageDisplay
{
    const char* code;
    const char* display;
};
// The first is the default for any code not listed; the last keeps its letters when upper-cased.
constexpr LanguageDisplay kLanguageDisplays[] = {{"en", "English"},  {"ja", "日本語"},   {"fr", "Français"},  {"de", "Deutsch"}, {"es", "Español"},
                                                 {"it", "Italiano"}, {"ko", "한국어"}, {"pt", "Português"}, {"ru", "Русский"}};

// Handles just the ranges whose capitals sit exactly 32 code units lower: a to z, the Latin-1
// letters 0xE0 to 0xFE, and Cyrillic 0x430 to 0x44F. The division sign 0xF7 lies inside the second
// range and is left out. For example 0xE7 (ç) becomes 0xC7 (Ç). One unit maps to one unit, so the
// length never changes.
std::u16string Upper16(std::u16string s)
{
    for (char16_t& c : s)
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x430 && c <= 0x44F)) c = char16_t(c - 32);
    return s;
}

// Replaces the first "{0}" of the template with the code as given, so callers choose its case
// beforehand. A template without the placeholder comes back unchanged.
std::string FormatCartridge(std::string_view code)
{
    std::string name = kCartridgeTemplate;
    const size_t at = name.find("{0}");
    if (at != std::string::npos) name.replace(at, 3, code);
    return name;
}

// The explicit Constructor call puts in the default time and empty texts, which stay in force when
// the JSON gives null for a reminder.
ReminderNotification* NewReminder()
{
    auto* r = static_cast<ReminderNotification*>(ScriptRuntime::NewObject(s_Reminder));
    r->Constructor();
    return r;
}

// The reference points into the parsed tree and is valid only while that tree lives. A member
// holding JSON null counts as present and is returned, so the caller has to test for it.
const JsonKit::Value& RequiredMember(const JsonKit::Value& parsed, const char* key)
{
    const JsonKit::Value* v = parsed.Find(key);
    if (!v)
    {
        const std::string message = std::string("The given key '") + key + "' was not present in the dictionary.";
        ScriptRuntime::ThrowSystemException("KeyNotFoundException", message.c_str());
    }
    return *v;
}

// One reminder's timing: "count-unit-hour:minute:third".
void ReadReminder(ReminderNotification* r, const std::string& value, int n)
{
    // With any unit but the hours text, "2-x-9:30:0" gives a delay of 2 * 86400 = 172800 seconds,
    // hour 9, minute 30 and third 0. Parts beyond the third are ignored, here and in the clock.
    const std::vector<std::string> parts = SplitText(value, '-');
    if (parts.size() < 3) ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    // There is no error for an unknown unit; whatever differs from the hours text counts as days.
    const int64_t unit = parts[1] == kHoursUnitText ? 3600 : 86400;
    int64_t count = 0;
    // The 64-bit parser only reports failure through its result. The second call parses the same
    // text again for the exception it raises.
    if (!ParseInt64Text(parts[0], count)) ParseInt32OrRaise(parts[0]);
    r->delaySeconds = count * unit;
    const std::vector<std::string> clock = SplitText(parts[2], ':');
    if (clock.size() < 3) ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    r->hour = ParseInt32OrRaise(clock[0]);
    r->minute = ParseInt32OrRaise(clock[1]);
    r->third = ParseInt32OrRaise(clock[2]);
    r->title = AppConfig::GetProductName();
    // n counts from 1, like the JSON keys, while the table of body keys counts from 0.
    String* key = Text(kReminderBodyKeys[n - 1]);
    // Without a language table the key itself stands for the text.
    try
    {
        r->body = Localization::Get(key);
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        r->body = key;
    }
}

// A text a game's data holds for the app (kavrim-play writes it); empty in
// the app's own data, and without the asset.
String* GameDataText(const char* resource)
{
    // The asset is checked to be alive before its text is read, and a null text becomes the empty
    // one, so callers never get null from here.
    auto* asset = static_cast<VororEngine::Object*>(VororEngine::Resources::Load(ScriptRuntime::InternString(resource)));
    String* text = VororEngine::ObjectIsAlive(asset) ? EngineCall::TextAsset_get_text(asset) : nullptr;
    return text ? text : ScriptRuntime::InternString("");
}
} // namespace

// The pointers initialised to null here get their first objects in ClassConstructor or LoadFrom.
// LoadFrom writes into texts, deviceTexts, socialTexts and optionList without creating them, so it
// can't run before the class constructor.
bool AppConfig::stripFlag = false;
bool AppConfig::loaded = false;
bool AppConfig::adsOff = false;
String* AppConfig::promoManifest = nullptr;
String* AppConfig::appIdentifier = nullptr;
String* AppConfig::pushTopic = nullptr;
int32_t AppConfig::scoreAddress = 0;
bool AppConfig::scoreRaw = false;
Array* AppConfig::languageCodes = nullptr;
Array* AppConfig::languageNames = nullptr;
String* AppConfig::cartridgeResource = nullptr;
Array* AppConfig::texts = nullptr;
Array* AppConfig::deviceTexts = nullptr;
String* AppConfig::text44 = nullptr;
bool AppConfig::optionFlag = false;
int32_t AppConfig::optionNumber = -1;
ScriptRuntime::ListObject* AppConfig::optionList = nullptr;
Array* AppConfig::reminders = nullptr;
Array* AppConfig::socialTexts = nullptr;
String* AppConfig::text45 = nullptr;
int32_t AppConfig::linkPort = 0;
int32_t AppConfig::versionNumber = 0;
int32_t AppConfig::panelNumber = 15;
ScriptRuntime::ListObject* AppConfig::recordList = nullptr;
String* AppConfig::dataPath = nullptr;
ScriptRuntime::DictionaryObject* AppConfig::languageDisplayMap = nullptr;

// Defaults to 17:15 with no delay. The creation time is taken here, so each load, which builds new
// reminders, stamps them afresh.
void ReminderNotification::Constructor()
{
    title = ScriptRuntime::NewString("");
    body = ScriptRuntime::NewString("");
    delaySeconds = 0;
    hour = 17;
    minute = 15;
    third = 0;
    created = ScriptRuntime::DateTime::get_Now();
}

void AppConfig::ClassConstructor()
{
    stripFlag = false;
    loaded = false;
    adsOff = false;
    promoManifest = ScriptRuntime::NewString("");
    appIdentifier = ScriptRuntime::NewString("");
    pushTopic = nullptr;
    scoreAddress = 0;
    scoreRaw = false;
    languageCodes = languageNames = nullptr;
    // Gives the default cartridge a name even before a configuration is loaded.
    cartridgeResource = Text(FormatCartridge(kSharedDefaultText));
    texts = ScriptRuntime::NewArray(StringArrayClass(), 7);
    // Filled with empty strings so that the store and leaderboard ids read as empty, not null,
    // before a load.
    for (int i = 0; i < 7; ++i) ScriptRuntime::ArraySetRef(texts, i, ScriptRuntime::NewString(""));
    // Unlike texts, these entries stay null until LoadFrom fills them; DeviceList raises a null
    // reference if asked earlier.
    deviceTexts = ScriptRuntime::NewArray(StringArrayClass(), kDeviceTextCount);
    text44 = nullptr;
    optionFlag = false;
    optionNumber = -1;
    optionList = ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Int32"));
    reminders = nullptr;
    socialTexts = ScriptRuntime::NewArray(StringArrayClass(), 7);
    text45 = nullptr;
    linkPort = 0;
    versionNumber = 0;
    panelNumber = 15;
    recordList = ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Object"));
    dataPath = Text(Utf8(EngineCall::Application_get_persistentDataPath()) + kDataPathSuffix);
    languageDisplayMap = nullptr;
}

// Leaving a key out and giving it null are different things: the first reads as empty, the second
// raises a null reference, which ends LoadFrom unless it happens inside the guarded options.
std::string AppConfig::GetText(const char* key, const JsonKit::Value& parsed)
{
    const JsonKit::Value* v = parsed.Find(key);
    if (!v) return std::string(); // a missing key reads as the empty text
    if (v->IsNull()) ScriptRuntime::ThrowNullReference();
    return JsonKit::TextForm(*v);
}

void AppConfig::Load() { LoadFrom(ScriptRuntime::NewString(kBuiltInConfigJson)); }

void AppConfig::LoadFrom(String* json)
{
    // 1. Seven default reminders.
    reminders = ScriptRuntime::NewArray(s_Reminder, kReminderCount);
    // New objects on every load, so a reminder that step 8 skips shows the defaults and not values
    // from an earlier load.
    for (int i = 0; i < kReminderCount; ++i) ScriptRuntime::ArraySetRef(reminders, i, NewReminder());

    // 2. The text must be one object.
    JsonKit::Value parsed;
    // The kind is looked at only after a successful parse. Valid JSON such as "[]" is still
    // refused, since all later steps look up members by key.
    if (!JsonKit::Parse(Utf8(json), parsed) || parsed.kind != JsonKit::Kind::Object)
        ScriptRuntime::ThrowSystemException("InvalidCastException", "The configuration text is not a JSON object.");

    // 3. Identity and the watched value.
    appIdentifier = Text(GetText("appId", parsed));
    pushTopic = Text(GetText("pushTopic", parsed));
    // Read through RequiredMember and not GetText, so a missing address raises
    // KeyNotFoundException instead of reading as empty text.
    scoreAddress = ParseInt32OrRaise(JsonKit::TextForm(RequiredMember(parsed, "watchAddress")));
    // A missing key or any other text simply means false.
    scoreRaw = GetText("watchMode", parsed) == kWatchModeText;

    // 4. Languages.
    const std::string codes = GetText("languageCodes", parsed);
    const std::string names = GetText("languageNames", parsed);
    languageCodes = SplitToArray(codes, ',');
    languageNames = SplitToArray(names, ',');

    // 5. The cartridge: the device language when it is one of the configured codes.
    const std::vector<std::string> codeList = SplitText(codes, ',');
    const std::vector<std::string> nameList = SplitText(names, ',');
    std::string cartridge = FormatCartridge(kSharedDefaultText);
    // With a single code, or lists of unequal length such as two codes and three names, the
    // default cartridge stays and the stored language isn't consulted.
    if (codeList.size() > 1 && codeList.size() == nameList.size())
    {
        // Both sides are lower-cased, so a configured "FR" matches a device that reports "fr".
        const std::string current = LowerAscii(Utf8(Localization::GetLanguageCode()));
        for (const std::string& code : codeList)
        {
            if (LowerAscii(code) != current) continue;
            // The default here means that no listed language is stored yet. With codes "en,fr" and
            // a device set to "fr", the cartridge is then formatted with "FR" and "FR" is saved.
            // Once a listed, non-default code is stored, it wins over the device language, which
            // then only decides whether this branch is reached at all.
            const std::string stored = Utf8(GetGameLanguage());
            if (stored == kSharedDefaultText)
            {
                std::string upper = current;
                for (char& c : upper)
                    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
                cartridge = FormatCartridge(upper);
                SetGameLanguage(Text(upper));
            }
            else
                cartridge = FormatCartridge(stored);
            break;
        }
    }
    cartridgeResource = Text(cartridge);

    // 6. Texts, device texts and text 44.
    for (int index : kTextReadOrder) ScriptRuntime::ArraySetRef(texts, index, Text(GetText(kTextKeys[index], parsed)));
    // The JSON keys count from 1 and the array from 0: "device1" goes to index 0.
    for (int i = 0; i < kDeviceTextCount; ++i)
    {
        const std::string key = "device" + std::to_string(i + 1);
        ScriptRuntime::ArraySetRef(deviceTexts, i, Text(GetText(key.c_str(), parsed)));
    }
    text44 = Text(GetText("text44", parsed));

    // 7. The options, read under a guard: a bad one clears the flag and the list.
    if (parsed.Find("optionFlag"))
    {
        // The flag, number and list are parsed in this order, so a failure can come after some are
        // already set. The guard keeps it from ending the whole load.
        try
        {
            optionFlag = ParseInt32OrRaise(GetText("optionFlag", parsed)) > 0;
            optionNumber = ParseInt32OrRaise(GetText("optionNumber", parsed));
            for (const std::string& part : SplitText(GetText("optionList", parsed), ';'))
            {
                // Skips the empty parts left by a missing list or a trailing separator: "3;5;"
                // adds 3 and 5.
                if (part.empty()) continue;
                const int32_t value = ParseInt32OrRaise(part);
                // ListAdd takes the element by address, so the variable must be exactly the Int32
                // the list was created with.
                ScriptRuntime::ListAdd(optionList, &value);
            }
        }
        catch (const ScriptRuntime::ScriptThrow&)
        {
            // optionNumber is not reset. With the list "1;x" it keeps the number just parsed,
            // while the flag turns false and the 1 already added is dropped.
            optionFlag = false;
            ScriptRuntime::ListClear(optionList);
        }
    }

    // 8. Reminders: every key must be there; a null value keeps the default.
    for (int n = 1; n <= kReminderCount; ++n)
    {
        const std::string key = kReminderKeyPrefix + std::to_string(n);
        const JsonKit::Value& value = RequiredMember(parsed, key.c_str());
        if (value.IsNull()) continue;
        ReadReminder(ScriptRuntime::ArrayAt<ReminderNotification*>(reminders, n - 1), JsonKit::TextForm(value), n);
    }

    // 9. Social texts, text 45 and the link port.
    for (int i = 0; i < 7; ++i) ScriptRuntime::ArraySetRef(socialTexts, i, Text(GetText(kSocialKeys[i], parsed)));
    text45 = Text(GetText("text45", parsed));
    const std::string port = GetText("linkPort", parsed);
    // A missing port means 0, but a text that is present and not a number raises and ends the
    // load.
    linkPort = port.empty() ? 0 : ParseInt32OrRaise(port);

    // 10. The ads switch: the configuration's, unless the setting names one.
    adsOff = GetText("adsOff", parsed) == "1";
    // A setting that exists but is empty counts as not given. Otherwise it wins both ways: "0"
    // keeps ads on even where the configuration says "1".
    if (const char* setting = std::getenv(kAdsOffSetting); setting && *setting) adsOff = std::string(setting) == "1";
    std::string playTime = GetText("playTime", parsed);
    if (const char* setting = std::getenv(kPlayTimeSetting); setting && *setting) playTime = setting;
    // The override replaces the text before it is checked, so an unreadable one gives 0 (no limit)
    // and doesn't fall back to the configuration's value.
    AppOnlineSettings::SetPlayTimeValue(PlayTimeOf(playTime));
    std::string promo = GetText("promoManifest", parsed);
    if (const char* setting = std::getenv(kPromoManifestSetting); setting && *setting) promo = setting;
    promoManifest = Text(promo);

    // 11. Done.
    loaded = true;
    // Comes from the application's own version and not from the JSON.
    versionNumber = GetVersionNumber();
}

// A case-sensitive search anywhere in the model name, so a family name followed by a model number
// still matches.
bool AppConfig::IsTabletModel()
{
    return Utf8(EngineCall::SystemInfo_get_deviceModel()).find(kTabletModelFamily) != std::string::npos;
}

// number counts from 1, as in the "device" keys.
String* AppConfig::DeviceText(int number)
{
    return ScriptRuntime::ArrayAt<String*>(deviceTexts, number - 1);
}

// Device texts come in pairs, the tablet's right after the other one. For firstOfPair 3, a tablet
// reads device4 (index 3) and other models read device3 (index 2).
Array* AppConfig::DeviceList(int firstOfPair)
{
    String* text = DeviceText(IsTabletModel() ? firstOfPair + 1 : firstOfPair);
    if (!text) ScriptRuntime::ThrowNullReference();
    return SplitToArray(Utf8(text), ',');
}

// Indexes 6 and 5 are the places of "storeId" and "leaderboardId" in kTextKeys; reordering that
// table would break these accessors.
String* AppConfig::GetStoreId() { return ScriptRuntime::ArrayAt<String*>(texts, 6); }
// Null is stored as the empty string. The next LoadFrom overwrites whatever is set here.
void AppConfig::SetStoreId(String* id) { ScriptRuntime::ArrayAt<String*>(texts, 6) = id ? id : ScriptRuntime::NewString(""); }
String* AppConfig::GetLeaderboardId() { return ScriptRuntime::ArrayAt<String*>(texts, 5); }

String* AppConfig::get_SharedDefaultText() { return ScriptRuntime::NewString(kSharedDefaultText); }
// A code the app does not list (another build's, or an edited file) names
// no cartridge and no item of the language screen: it reads as the default.
String* AppConfig::GetGameLanguage()
{
    String* stored = Prefs::GetScriptString(kGameLanguageKey, get_SharedDefaultText());
    const std::string code = LowerAscii(Utf8(stored));
    // Returns the list's own spelling and not the stored one, so differences in case vanish and
    // LoadFrom can compare the result exactly.
    for (const char* listed : kGameLanguageCodes)
        if (code == LowerAscii(listed)) return ScriptRuntime::NewString(listed);
    return get_SharedDefaultText();
}
// Stores the code unchecked; GetGameLanguage does the checking when it reads it back.
void AppConfig::SetGameLanguage(String* code) { VororEngine::PlayerPrefs::SetString(ScriptRuntime::InternString(kGameLanguageKey), code); }

String* AppConfig::GetLanguageDisplayName(String* code, bool upper)
{
    if (!code) ScriptRuntime::ThrowNullReference();
    const std::string lower = LowerAscii(Utf8(code));
    int found = 0;
    // Starts at 1 because entry 0 is already the fallback. The whole code must match: "PT" finds
    // Português, while "pt-br" falls back to English.
    for (int i = 1; i < int(std::size(kLanguageDisplays)); ++i)
        if (lower == kLanguageDisplays[i].code) found = i;
    String* display = ScriptRuntime::NewString(kLanguageDisplays[found].display);
    // Scripts without capitals (Japanese, Korean) show as they are.
    if (!upper) return display;
    // Done in UTF-16 because Upper16 works on single code units; in UTF-8 the accented letters
    // would span several bytes.
    const std::u16string up = Upper16(std::u16string(ScriptRuntime::StringView(display)));
    return ScriptRuntime::NewStringUtf16(up.data(), up.size());
}

// Joins the version's parts into one number: parts 1, 2 and 3 give 123. The result depends on the
// number of digits in each part, so 1 and 10 give 110. Text that still isn't a number gives 0.
int32_t AppConfig::GetVersionNumber()
{
    std::string version = Utf8(EngineCall::Application_get_version());
    for (size_t at = version.find(kVersionSeparator); at != std::string::npos; at = version.find(kVersionSeparator))
        version.erase(at, std::char_traits<char>::length(kVersionSeparator));
    int32_t n = 0;
    return ParseInt32Text(version, n) ? n : 0;
}

// A 600 by 800 screen has a diagonal of 1000 pixels: 5 inches at 200 dpi. A dpi of 0 is replaced
// by 96, which avoids the division by zero and gives about 10.4 inches.
float ScreenDiagonalInches(int32_t width, int32_t height, float dpi)
{
    // Widened before squaring, so large sizes don't overflow 32-bit integers.
    const double w = width, h = height;
    return float(std::sqrt(w * w + h * h) / (dpi == 0.f ? 96.0 : double(dpi)));
}

float AppConfig::GetScreenDiagonalInches()
{
    return ScreenDiagonalInches(EngineCall::Screen_get_width(), EngineCall::Screen_get_height(), EngineCall::Screen_get_dpi());
}

// Pads but never cuts: 7 gives "07", 10 gives "10" and 123 stays "123".
String* AppConfig::TwoDigitText(int32_t n)
{
    std::string text = n > 9 ? std::string() : std::string(1, '0');
    text += std::to_string(n);
    return Text(text);
}

// Counts keys, not occurrences: a key holding the text twice adds one. The comparison is
// case-sensitive, and an empty text matches every key.
int32_t AppConfig::CountKeysContaining(String* text, ScriptRuntime::DictionaryObject* dictionary)
{
    if (!text || !dictionary) ScriptRuntime::ThrowNullReference();
    const std::u16string_view needle = ScriptRuntime::StringView(text);
    int32_t count = 0;
    // Starting from -1 asks for the first used slot; a negative answer ends the walk.
    for (int32_t slot = ScriptRuntime::HashedNextSlot(dictionary, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(dictionary, slot))
    {
        auto* key = static_cast<String*>(ScriptRuntime::ArrayGetRef(dictionary->keys, slot));
        if (key && ScriptRuntime::StringView(key).find(needle) != std::u16string_view::npos) ++count;
    }
    return count;
}

void AppConfig::CleanReminderTexts()
{
    if (!reminders) return;
    for (int i = 0; i < kReminderCount; ++i)
    {
        // Indexes 3 and 5, reminders 4 and 6 in the JSON's numbering, keep their bodies untouched.
        if (i == 3 || i == 5) continue;
        auto* r = ScriptRuntime::ArrayAt<ReminderNotification*>(reminders, i);
        if (!r || !r->body) continue;
        // A round trip through UTF-8 replaces unpaired surrogates.
        const std::string bytes = ScriptRuntime::EncodeText(ScriptRuntime::Utf8Encoding(), ScriptRuntime::StringView(r->body));
        r->body = ScriptRuntime::DecodeText(ScriptRuntime::Utf8Encoding(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (!stripFlag) continue;
        std::u16string body(ScriptRuntime::StringView(r->body));
        // Both halves of a surrogate pair (0xD800 and up) lie above 50000, so an emoji stored as a
        // pair goes as a whole. The replacement character, 65533, goes too, which is why the round
        // trip comes first.
        std::erase_if(body, [](char16_t c) { return c >= 50000; });
        r->body = ScriptRuntime::NewStringUtf16(body.data(), body.size());
    }
}

// Tries the game's title, then the product name, then the built-in display name, and takes the
// first that isn't empty. ReadReminder uses the result as the reminder's title.
String* AppConfig::GetProductName()
{
    // A game's data names the game as the person knows it; the product's
    // name is its identity (its saves' folder), which carries a hash.
    if (String* text = GameDataText(kGameTitleResource); ScriptRuntime::GetStringLength(text) > 0) return text;
    String* product = EngineCall::Application_get_productName();
    return ScriptRuntime::GetStringLength(product) > 0 ? product : ScriptRuntime::InternString(kAppDisplayName);
}

String* AppConfig::GetCartridgeFileName() { return GameDataText(kCartridgeFileResource); }

// Has to run before the first load, since it sets s_Reminder.
void DefineAppConfig(ScriptRuntime::ModuleBuilder& m)
{
    using R = ReminderNotification;
    s_Reminder = m.DefineClass<R>(kAppNamespace, "ReminderNotification")
                     .Field("title", &R::title)
                     .Field("body", &R::body)
                     .Field("delaySeconds", &R::delaySeconds)
                     .Field("hour", &R::hour)
                     .Field("minute", &R::minute)
                     .Field("third", &R::third)
                     .Field("created", &R::created, "System.DateTime")
                     .Method<&R::Constructor>(".ctor")
                     .Get();
    using C = AppConfig;
    // Array, list and dictionary pointers carry no element type in C++, so those fields spell out
    // their script type. ParamType(1, ...) does the same for the second parameter of
    // CountKeysContaining.
    m.DefineClass<C>(kAppNamespace, "AppConfig")
        .ClassConstructor(&C::ClassConstructor)
        .StaticField("stripFlag", &C::stripFlag)
        .StaticField("loaded", &C::loaded)
        .StaticField("adsOff", &C::adsOff)
        .StaticField("promoManifest", &C::promoManifest)
        .StaticField("appIdentifier", &C::appIdentifier)
        .StaticField("pushTopic", &C::pushTopic)
        .StaticField("scoreAddress", &C::scoreAddress)
        .StaticField("scoreRaw", &C::scoreRaw)
        .StaticField("languageCodes", &C::languageCodes, "System.String[]")
        .StaticField("languageNames", &C::languageNames, "System.String[]")
        .StaticField("cartridgeResource", &C::cartridgeResource)
        .StaticField("texts", &C::texts, "System.String[]")
        .StaticField("deviceTexts", &C::deviceTexts, "System.String[]")
        .StaticField("text44", &C::text44)
        .StaticField("optionFlag", &C::optionFlag)
        .StaticField("optionNumber", &C::optionNumber)
        .StaticField("optionList", &C::optionList, "System.Collections.Generic.List`1[System.Int32]")
        .StaticField("reminders", &C::reminders, "ReminderNotification[]")
        .StaticField("socialTexts", &C::socialTexts, "System.String[]")
        .StaticField("text45", &C::text45)
        .StaticField("linkPort", &C::linkPort)
        .StaticField("versionNumber", &C::versionNumber)
        .StaticField("panelNumber", &C::panelNumber)
        .StaticField("recordList", &C::recordList, "System.Collections.Generic.List`1[System.Object]")
        .StaticField("dataPath", &C::dataPath)
        .StaticField("languageDisplayMap", &C::languageDisplayMap, "System.Collections.Generic.Dictionary`2[System.String,System.Int32]")
        .Method<&C::Load>("Load")
        .Method<&C::LoadFrom>("LoadFrom", {"json"})
        .Method<&C::IsTabletModel>("IsTabletModel")
        .Method<&C::GetDeviceList1>("GetDeviceList1")
        .Method<&C::GetDeviceList2>("GetDeviceList2")
        .Method<&C::GetDeviceList3>("GetDeviceList3")
        .Method<&C::GetDeviceList4>("GetDeviceList4")
        .Method<&C::GetDeviceList5>("GetDeviceList5")
        .Method<&C::GetDeviceList6>("GetDeviceList6")
        .Method<&C::GetNetworkAppId>("GetNetworkAppId")
        .Method<&C::GetNetworkToken>("GetNetworkToken")
        .Method<&C::GetSecondaryAdUnit>("GetSecondaryAdUnit")
        .Method<&C::GetStoreId>("GetStoreId")
        .Method<&C::GetLeaderboardId>("GetLeaderboardId")
        .Method<&C::get_SharedDefaultText>("get_SharedDefaultText")
        .Method<&C::GetGameLanguage>("GetGameLanguage")
        .Method<&C::SetGameLanguage>("SetGameLanguage", {"code"})
        .Method<&C::GetLanguageDisplayName>("GetLanguageDisplayName", {"code", "upper"})
        .Method<&C::GetVersionNumber>("GetVersionNumber")
        .Method<&C::GetScreenDiagonalInches>("GetScreenDiagonalInches")
        .Method<&C::TwoDigitText>("TwoDigitText", {"n"})
        .Method<&C::CountKeysContaining>("CountKeysContaining", {"text", "dictionary"})
        .ParamType(1, "System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&C::CleanReminderTexts>("CleanReminderTexts");
}
} // namespace Kavrim
