/*
 * Turns an age typed on a keypad into three stored consent flags and, separately, admits users by
 * their birth date. Key presses build up the prompt's text; submitting parses it, checks it
 * against a shared threshold array, writes the flags and passes the age on to the tracker, the
 * preferences, the app manager and the push and web services. The thresholds start from defaults
 * and can be overridden from a JSON resource, which has to happen before an age is submitted, as
 * flags already stored are not recomputed. The birth-date gate shares no state with the prompt and
 * steps aside on later starts once a date was accepted.
 */
#include "scripts/app/services/AgeSettings.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/AudioController.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiClient.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;
// Slots 0 and 1 are the minimum and maximum age shown in the refusal message, slot 2 is the value
// ResetThresholds copies from, and slots 4, 5 and 3 are the lowest ages for consents A, B and C.
constexpr int32_t kDefaultThresholds[kAgeThresholdCount] = {4, 200, 13, 13, 13, 13, 13, 13};
// Runs parallel to kAgeConfigKeys: entry i is the slot that key i overrides, so the fifth key,
// consentC, lands in slot 3. Reordering one array without the other would mix up the limits
// silently.
constexpr int kConfigTargets[5] = {0, 1, 4, 5, 3};
constexpr const char* kInvalidTitleKey = "age_invalid_title";
constexpr const char* kInvalidMessageKey = "age_invalid_message";
constexpr int32_t kKeySound = 4;

bool IsLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table directly and has to be 1 to 12. February 2000 gives 29, February
// 1900 gives 28.
int32_t DaysIn(int32_t year, int32_t month)
{
    static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}
// Days from 0001-01-01 to the date.
int64_t DayNumber(int32_t year, int32_t month, int32_t day)
{
    // The whole years before this one are counted first, with their leap days. For 2000-03-01, y
    // is 1999: 729,635 + 499 - 19 + 4 = 730,119 days up to New Year, then 31 + 29 for two months
    // and 0 for the first of March, 730,179 in all.
    const int64_t y = year - 1;
    int64_t n = y * 365 + y / 4 - y / 100 + y / 400;
    for (int32_t m = 1; m < month; ++m) n += DaysIn(year, m);
    return n + day - 1;
}

// A missing widget and a null text both read as empty text, so the caller need not tell them
// apart.
std::u16string TextOf(ScriptRuntime::Object* field)
{
    String* text = field ? CallNamed<String*>(field, "get_text") : nullptr;
    return text ? std::u16string(ScriptRuntime::StringView(text)) : std::u16string();
}
} // namespace

ScriptRuntime::Array* AgeSettings::thresholds = nullptr;

// Builds a new array from the defaults, so a second call would drop overrides made through
// SetThreshold.
void AgeSettings::ClassConstructor()
{
    thresholds = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), kAgeThresholdCount);
    for (int i = 0; i < kAgeThresholdCount; ++i) ScriptRuntime::ArrayAt<int32_t>(thresholds, i) = kDefaultThresholds[i];
}

// Creates the array on first use, so a limit can be read before the runtime has run the class
// constructor. The index has to be 0 to 7.
int32_t AgeSettings::Threshold(int32_t index)
{
    if (!thresholds) ClassConstructor();
    return ScriptRuntime::ArrayAt<int32_t>(thresholds, index);
}
void AgeSettings::SetThreshold(int32_t index, int32_t value)
{
    if (!thresholds) ClassConstructor();
    ScriptRuntime::ArrayAt<int32_t>(thresholds, index) = value;
}
// The second argument decides what holds before any age was applied: A and C read as granted, B as
// refused.
bool AgeSettings::IsConsentA() { return Prefs::GetInt(kConsentAKey, 1) > 0; }
bool AgeSettings::IsConsentB() { return Prefs::GetInt(kConsentBKey, 0) > 0; }
bool AgeSettings::IsConsentC() { return Prefs::GetInt(kConsentCKey, 1) > 0; }
void AgeSettings::SetConsentA(int32_t value) { Prefs::SetInt(kConsentAKey, value); }
void AgeSettings::SetConsentB(int32_t value) { Prefs::SetInt(kConsentBKey, value); }
void AgeSettings::SetConsentC(int32_t value) { Prefs::SetInt(kConsentCKey, value); }
// Brings slots 4 to 7 to the value of slot 2, 13 by default. Config overrides for consents A and B
// are lost, while slot 3, the limit for C, stays as it is.
void AgeSettings::ResetThresholds()
{
    for (int i : {4, 5, 6, 7}) SetThreshold(i, Threshold(2));
}

// The maximum itself is accepted. The default of 200 lets any two-digit age pass; with the limit
// lowered to 90, an age of 90 is applied and 95 is refused with the flags untouched.
bool AgeSettings::SubmitAge(int32_t age)
{
    if (age > Threshold(1)) return false;
    ApplyAge(age);
    return true;
}

// Compares the age with each consent's own limit and overwrites all three flags, so a lower age
// given later withdraws consents. At the defaults 13 grants all three and 12 none; with slot 5
// raised to 16, an age of 14 grants A and C but not B.
void AgeSettings::ApplyAge(int32_t age)
{
    // -1 bypasses the limits and grants everything; without this branch it would fall below each
    // default limit and refuse all three.
    if (age == -1)
    {
        SetConsentA(1);
        SetConsentB(1);
        SetConsentC(1);
        return;
    }
    SetConsentA(age >= Threshold(4) ? 1 : 0);
    SetConsentB(age >= Threshold(5) ? 1 : 0);
    SetConsentC(age >= Threshold(3) ? 1 : 0);
}

// ---- the keypad -------------------------------------------------------------------------------

bool AgeEntry::TypeDigit(std::u16string& typed, int32_t digit)
{
    // u'0' + digit is a digit character only for 0 to 9, so other values are turned away first.
    if (digit < 0 || digit > 9) return false;
    if (digit == 0 && typed.empty()) return false; // no leading zero
    if (typed.size() > 1) return false;             // two digits at most
    typed += char16_t(u'0' + digit);
    return true;
}

bool AgeEntry::Validate(const std::u16string& typed, int32_t& age)
{
    if (typed.size() > 3) return false;
    std::string narrow;
    // A character outside ASCII becomes '?', which is no digit. A plain cast could keep just the
    // low byte and read U+0131 as '1'.
    for (char16_t c : typed) narrow += c < 128 ? char(c) : '?';
    return ParseInt32Text(narrow, age);
}

// A missing key reads as 1, so the prompt is pending until SetPending stores another value.
bool AgePrompt::IsPending() { return Prefs::GetInt(kAgePendingKey, 1) == 1; }
void AgePrompt::SetPending(int32_t value) { Prefs::SetInt(kAgePendingKey, value); }

// A missing resource, or a text that is not a JSON object, leaves the thresholds as they are.
void AgePrompt::LoadConfig()
{
    ScriptRuntime::Object* asset = VororEngine::Resources::Load(ScriptRuntime::NewString(kAgeConfigResource));
    if (!Alive(asset)) return;
    String* text = CallNamed<String*>(asset, "get_text");
    JsonKit::Value parsed;
    if (!JsonKit::Parse(Utf8(text), parsed) || parsed.kind != JsonKit::Kind::Object)
    {
        VelmoraDebug::Log(ScriptRuntime::NewString("age config: not an object"));
        return;
    }
    // A missing key or a bad number stops the override there; earlier ones stay.
    for (int i = 0; i < 5; ++i)
    {
        const JsonKit::Value* v = parsed.Find(kAgeConfigKeys[i]);
        int32_t value = 0;
        // If maximumAge is missing, a new minimumAge is kept, while the maximum and the three
        // consent limits hold their former values.
        if (!v || !ParseInt32Text(JsonKit::TextForm(*v), value))
        {
            VelmoraDebug::Log(ScriptRuntime::NewString("age config: stopped"));
            return;
        }
        AgeSettings::SetThreshold(kConfigTargets[i], value);
    }
}

String* AgePrompt::get_Typed() { return typed ? typed : ScriptRuntime::NewString(""); }

// Shows the typed text and enables both buttons just while there is some. Digit, Erase and Submit
// call it after changing typed, or the widgets would lag behind.
void AgePrompt::Refresh()
{
    const bool any = !ScriptRuntime::StringView(get_Typed()).empty();
    if (display) CallNamed<void>(display, "set_text", get_Typed());
    for (VororEngine::Component* button : {submitButton, closeButton})
        if (Alive(button)) CallNamed<void>(button, "set_interactable", any);
}

void AgePrompt::Digit(int32_t value)
{
    std::u16string text(ScriptRuntime::StringView(get_Typed()));
    // A leading zero ends here, with no redraw and no sound. A third digit is refused by TypeDigit
    // instead, so the key still sounds: 1, 2, 3 leaves "12".
    if (value == 0 && text.empty()) return;
    AgeEntry::TypeDigit(text, value);
    typed = ScriptRuntime::NewStringUtf16(text.data(), text.size());
    Refresh();
    auto* host = static_cast<PopupHost*>(popupHost);
    if (AudioController* a = FindAudioController(audio); Alive(host) && host->get_SoundOn() && a) a->PlaySound(kKeySound);
}

void AgePrompt::Erase()
{
    std::u16string text(ScriptRuntime::StringView(get_Typed()));
    // pop_back on an empty string is undefined behaviour, hence the test.
    if (!text.empty()) text.pop_back();
    typed = ScriptRuntime::NewStringUtf16(text.data(), text.size());
    Refresh();
}

// Keeps at most one choice on. If set_isOn calls the other handler back, it arrives with false and
// does no more than Refresh, so the two cannot call each other endlessly. Turning a choice off
// leaves the other alone, so both may be off.
void AgePrompt::FirstToggleChanged(bool on)
{
    if (on && Alive(secondChoice) && CallNamed<bool>(secondChoice, "get_isOn")) CallNamed<void>(secondChoice, "set_isOn", false);
    Refresh();
}

void AgePrompt::SecondToggleChanged(bool on)
{
    if (on && Alive(firstChoice) && CallNamed<bool>(firstChoice, "get_isOn")) CallNamed<void>(firstChoice, "set_isOn", false);
    Refresh();
}

void AgePrompt::ClearChoices()
{
    for (VororEngine::Component* toggle : {firstChoice, secondChoice})
        if (Alive(toggle)) CallNamed<void>(toggle, "set_isOn", false);
}

// Does more than check: enteredAge is set as soon as the text parses, even for an age that is then
// refused, and SubmitAge writes the consent flags on success.
bool AgePrompt::Validate()
{
    int32_t age = 0;
    if (!AgeEntry::Validate(std::u16string(ScriptRuntime::StringView(get_Typed())), age)) return false;
    enteredAge = age;
    return AgeSettings::SubmitAge(age);
}

void AgePrompt::Submit()
{
    // A refused entry clears the text and shows the allowed range, but leaves the pending flag,
    // the stored age and the popup alone, so the user can try again.
    if (!Validate())
    {
        typed = ScriptRuntime::NewString("");
        auto* host = static_cast<PopupHost*>(popupHost);
        if (Alive(host))
        {
            const std::string format = Utf8(Localization::Get(ScriptRuntime::NewString(kInvalidMessageKey)));
            // "{0}" and "{1}" take the minimum and the maximum age.
            std::string message;
            for (size_t i = 0; i < format.size(); ++i)
            {
                // The length is tested before the next two characters are read. "From {0} to {1}"
                // becomes "From 4 to 200" at the defaults; other braces, such as "{2}", are copied
                // as they stand.
                if (format[i] == '{' && i + 2 < format.size() && (format[i + 1] == '0' || format[i + 1] == '1') && format[i + 2] == '}')
                {
                    message += std::to_string(AgeSettings::Threshold(format[i + 1] - '0'));
                    // Together with the loop's own step this skips all three characters of the
                    // placeholder.
                    i += 2;
                }
                else
                    message += format[i];
            }
            host->ShowMessage(ScriptRuntime::NewString(""), Localization::Get(ScriptRuntime::NewString(kInvalidTitleKey)), Text(message), nullptr);
        }
        Refresh();
        return;
    }
    SetPending(0);
    const bool first = Alive(firstChoice) && CallNamed<bool>(firstChoice, "get_isOn");
    const bool second = Alive(secondChoice) && CallNamed<bool>(secondChoice, "get_isOn");
    // Called by name, so the name and the parameters have to match what DefineAnalyticsTracker
    // registers.
    if (Alive(tracker)) CallNamed<void>(tracker, "ReportAge", enteredAge, first, second);
    Prefs::SetInt(kStoredAgeKey, enteredAge);
    AppManager* manager = AppManager::get_Instance();
    if (!manager) ScriptRuntime::ThrowNullReference();
    // The manager gets the new age before IsUnderAgeThreshold is asked, so that the ads flag can
    // follow from it.
    manager->set_UserAge(enteredAge);
    AppManager::SetAdsAllowedFlag(manager->IsUnderAgeThreshold() ? 0 : 1);
    Popups::Close(this, ScriptRuntime::NewString(""));
    auto* host = static_cast<PopupHost*>(popupHost);
    if (Alive(host) && host->get_PushService()) CallNamed<void>(host->get_PushService(), "SubscribeAge", enteredAge);
    // The web report goes out just for a signed-in user; the age in the preferences is kept either
    // way.
    if (Alive(reinterpret_cast<ScriptRuntime::Object*>(manager->webClient)) && manager->webClient->IsSignedIn()) manager->ReportUserAge(enteredAge);
    Refresh();
}

// ---- the birth-date gate -----------------------------------------------------------------------

bool BirthDateGate::IsDone() { return Prefs::GetInt(kBirthGateDoneKey, 0) > 0; }
void BirthDateGate::SetDone(int32_t value) { Prefs::SetInt(kBirthGateDoneKey, value); }

bool BirthDateGate::IsValidDate(int32_t year, int32_t month, int32_t day)
{
    // The month is tested before DaysIn uses it as an index; && stops at the first failure.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

// Both times are ticks counted from 0001-01-01, the birth date taken at midnight. A birth date in
// the future gives no positive day count and is refused.
bool BirthDateGate::IsOldEnough(int32_t year, int32_t month, int32_t day)
{
    const ScriptRuntime::DateTime now = ToLocalTime(UtcNow());
    const int64_t birth = DayNumber(year, month, day) * ScriptRuntime::kTicksPerDay;
    const int64_t days = (now.Ticks() - birth) / ScriptRuntime::kTicksPerDay;
    // This counts days, not birthdays: for a birth on 2020-01-01 the years 2020 to 2022 make 1,096
    // days, and 1,460 is reached on 2023-12-31, one day before the fourth birthday.
    return days >= kBirthGateMinimumDays;
}

// The date is validated before IsOldEnough, whose day count relies on a month of 1 to 12. Nothing
// is written until all checks have passed, so a refusal leaves the preferences unchanged.
bool BirthDateGate::Accept(String* dayText, String* monthText, String* yearText)
{
    int32_t day = 0, month = 0, year = 0;
    if (!ParseInt32Text(Utf8(dayText), day) || !ParseInt32Text(Utf8(monthText), month) || !ParseInt32Text(Utf8(yearText), year)) return false;
    if (!IsValidDate(year, month, day) || !IsOldEnough(year, month, day)) return false;
    Prefs::SetInt(kBirthDayKey, day);
    Prefs::SetInt(kBirthMonthKey, month);
    Prefs::SetInt(kBirthYearKey, year);
    // The flag goes last, so the three parts of the date are already written when it is set.
    SetDone(1);
    return true;
}

// For a user accepted earlier, hides this object and shows the next one at once.
void BirthDateGate::Start()
{
    if (!IsDone()) return;
    EngineCall::GameObject_SetActive(EngineCall::Component_get_gameObject(this), false);
    if (Alive(nextObject)) EngineCall::GameObject_SetActive(nextObject, true);
}

void BirthDateGate::Submit()
{
    auto text = [](VororEngine::Component* field) {
        const std::u16string t = TextOf(field);
        return ScriptRuntime::NewStringUtf16(t.data(), t.size());
    };
    if (Accept(text(dayField), text(monthField), text(yearField)))
    {
        if (Alive(nextObject)) EngineCall::GameObject_SetActive(nextObject, true);
        return;
    }
    VelmoraDebug::Log(ScriptRuntime::NewString("birth date refused"));
    // All three fields are emptied, including those that were right, so the date is typed anew.
    for (VororEngine::Component* field : {dayField, monthField, yearField})
        if (Alive(field)) CallNamed<void>(field, "set_text", ScriptRuntime::NewString(""));
}

void DefineAgeSettings(ScriptRuntime::ModuleBuilder& m)
{
    using S = AgeSettings;
    // The strings are the names under which the runtime knows these members; renaming a C++ method
    // does not change them, and lookups by name depend on them.
    m.DefineClass<S>(kAppNamespace, "AgeSettings")
        .ClassConstructor(&S::ClassConstructor)
        .StaticField("thresholds", &S::thresholds, "System.Int32[]")
        .Method<&S::Threshold>("Threshold", {"index"})
        .Method<&S::SetThreshold>("SetThreshold", {"index", "value"})
        .Method<&S::IsConsentA>("IsConsentA")
        .Method<&S::IsConsentB>("IsConsentB")
        .Method<&S::IsConsentC>("IsConsentC")
        .Method<&S::SetConsentA>("SetConsentA", {"value"})
        .Method<&S::SetConsentB>("SetConsentB", {"value"})
        .Method<&S::SetConsentC>("SetConsentC", {"value"})
        .Method<&S::ResetThresholds>("ResetThresholds")
        .Method<&S::SubmitAge>("SubmitAge", {"age"})
        .Method<&S::ApplyAge>("ApplyAge", {"age"});
    using P = AgePrompt;
    // typed is marked as not serialized, so it is not saved with the popup; get_Typed covers the
    // null it may then hold.
    m.DefineClass<P>(kAppNamespace, "AgePrompt")
        .Parent("PopupBase")
        .Field("popupHost", &P::popupHost, "PopupHost")
        .Field("tracker", &P::tracker, "AnalyticsTracker")
        .Field("display", &P::display, "VororEngine.Component")
        .Field("enteredAge", &P::enteredAge)
        .Field("firstChoice", &P::firstChoice, "VororEngine.Component")
        .Field("secondChoice", &P::secondChoice, "VororEngine.Component")
        .Field("submitButton", &P::submitButton, "VororEngine.Component")
        .Field("closeButton", &P::closeButton, "VororEngine.Component")
        .Field("startup", &P::startup, "VororEngine.Component")
        .Field("typed", &P::typed, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&P::IsPending>("IsPending")
        .Method<&P::SetPending>("SetPending", {"value"})
        .Method<&P::LoadConfig>("LoadConfig")
        .Method<&P::Digit>("Digit", {"value"})
        .Method<&P::Erase>("Erase")
        .Method<&P::FirstToggleChanged>("FirstToggleChanged", {"on"})
        .Method<&P::SecondToggleChanged>("SecondToggleChanged", {"on"})
        .Method<&P::ClearChoices>("ClearChoices")
        .Method<&P::Validate>("Validate")
        .Method<&P::Submit>("Submit")
        .Method<&P::Refresh>("Refresh")
        .Method<&P::get_Typed>("get_Typed");
    using G = BirthDateGate;
    m.DefineClass<G>(kAppNamespace, "BirthDateGate")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("nextObject", &G::nextObject)
        .Field("dayField", &G::dayField, "VororEngine.Component")
        .Field("monthField", &G::monthField, "VororEngine.Component")
        .Field("yearField", &G::yearField, "VororEngine.Component")
        .Field("animator", &G::animator, "VororEngine.Object")
        .Method<&G::IsDone>("IsDone")
        .Method<&G::SetDone>("SetDone", {"value"})
        .Method<&G::IsValidDate>("IsValidDate", {"year", "month", "day"})
        .Method<&G::IsOldEnough>("IsOldEnough", {"year", "month", "day"})
        .Method<&G::Accept>("Accept", {"day", "month", "year"})
        .Method<&G::Start>("Start")
        .Method<&G::Submit>("Submit");
}
} // namespace Kavrim
