// The app root's members of PopupHost: waking (the configuration load), the
// start-up upgrade check, the store-rating prompt and the promotion with
// their counters and rules, a two-text popup and a broadcast refresh.
#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AgeSettings.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/KeyTable.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

constexpr const char* kLastVersionKey = "LastVersion";
// Sorts below a real version, so the first run counts as an upgrade: against "1.2" the first parts
// are 0 and 1, which gives order -1.
constexpr const char* kLastVersionDefault = "0";
constexpr const char* kPromoCountKey = "PromoShown";
constexpr const char* kRatedKey = "Rated";
constexpr const char* kRatePromptCountKey = "RatePromptShown";
constexpr const char* kRateTitleKey = "rate_title";
constexpr const char* kRateMessageKey = "rate_message";
constexpr const char* kRateAcceptKey = "rate_accept";
constexpr const char* kRateDeclineKey = "rate_decline";
constexpr const char* kStoreIdMark = "{0}";
constexpr const char* kStorePageTitleKey = TextKey("store_page_title");
constexpr const char* kNoStorePageKey = TextKey("store_page_none");
// This name and the next are looked up as classes at run time, so renaming either class means
// changing the text here too; the code that uses them skips its work when the lookup gives null.
constexpr const char* kSceneComponentType = "MenuFocusManager";
constexpr const char* kRefreshType = "LocalizedText";
constexpr int32_t kRateDialogOptions = 257;

String* Localized(const char* key) { return Localization::Get(ScriptRuntime::NewString(key)); }

int32_t Launches()
{
    return CallStaticNamed<int32_t>("AnalyticsTracker", "GetLaunchCount");
}
} // namespace

// Orders two dotted versions by number, not by letters: "1.2" against "1.10" compares 2 with 10
// and gives -1, where a text comparison would say the opposite. Returns false when a part is not a
// non-negative number, and order is then left as the caller set it.
bool CompareVersionTexts(std::string_view a, std::string_view b, int& order)
{
    const std::vector<std::string> pa = SplitText(a, '.'), pb = SplitText(b, '.');
    std::vector<int64_t> na, nb;
    // Both texts are parsed to the end before anything is compared, so a bad part anywhere refuses
    // the pair: "2.0" against "1.x" is not comparable, although 2 and 1 would already decide it.
    for (const auto* parts : {&pa, &pb})
        for (const std::string& part : *parts)
        {
            int64_t n = 0;
            if (!ParseInt64Text(part, n) || n < 0) return false;
            (parts == &pa ? na : nb).push_back(n);
        }
    order = 0;
    for (size_t i = 0; i < std::max(na.size(), nb.size()) && order == 0; ++i)
    {
        // The shorter version is filled up with zeros, so "1.2" and "1.2.0" are equal and "1.2" is
        // below "1.2.1".
        const int64_t x = i < na.size() ? na[i] : 0, y = i < nb.size() ? nb[i] : 0;
        order = x < y ? -1 : x > y ? 1 : 0;
    }
    return true;
}

// The configuration is made ready first and the host's own store id is laid over it afterwards.
// Loading after that step could put the configured id back in its place.
void PopupHost::Awake()
{
    statusText = ScriptRuntime::NewString("");
    LoadEnabledFlag();
    // The static set-up of AppConfig must have run before its loaded flag is read on the next
    // line; a native read of a static member does not start it.
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    if (!AppConfig::loaded) AppConfig::Load();
    // A store id the build names is the configuration's from now on, for every reader.
    if (storeId && ScriptRuntime::GetStringLength(storeId) > 0) AppConfig::SetStoreId(storeId);
    // Only a root object can outlive its scene; a host placed under another
    // object stays where the scene put it rather than being cut loose from it.
    if (!EngineCall::Transform_get_parentInternal(EngineCall::Component_get_transform(this)))
        EngineCall::Object_DontDestroyOnLoad(EngineCall::Component_get_gameObject(this));

}

// Runs after Awake, which the engine calls first on the same object, so the configuration is there
// by now. An upgrade clears what the prompts remember, so a new version may ask again.
void PopupHost::Start()
{
    if (CheckUpgrade())
    {
        SetPromoCount(0);
        // Even a person who has rated is put back to not rated, because IsRated would otherwise
        // hold back the rating prompt in the new version as well.
        SetRatedFlag(0);
        SetRatePromptCount(0);
        // The mark lives in this object and not in the prefs, so it needs its own reset beside the
        // stored counters.
        promptMark = 0;
    }
    if (ScriptRuntime::Class* k = AppClassNamed(kSceneComponentType))
        sceneComponent = static_cast<VororEngine::Component*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(k));
    KeyTable::Load(false);
}

void PopupHost::LoadEnabledFlag()
{
    // The key is interned once and kept in the field, so later calls use the same string object.
    if (!soundKey) soundKey = ScriptRuntime::InternString(kSoundKey);
    // A stored switch wins; without one the scene's setting stands.
    if (EngineCall::PlayerPrefs_HasKey(soundKey)) soundOn = EngineCall::PlayerPrefs_GetInt(soundKey, 1) == 1;
}

// Compares the stored version with the running one and stores the running one only on an upgrade.
// The question can be answered true once per upgrade: a second call finds both equal, returns
// false and also sets the upgraded field back to false. After a downgrade from 2.0 to 1.5 the
// stored 2.0 stays, so a return to 2.0 is no upgrade, while 2.1 is.
bool PopupHost::CheckUpgrade()
{
    const std::string current = Utf8(EngineCall::Application_get_version());
    const std::string stored = Prefs::GetString(kLastVersionKey, kLastVersionDefault);
    int order = 0;
    if (!CompareVersionTexts(stored, current, order))
    {
        // A version that is not numbers part by part is no upgrade.
        VelmoraDebug::Log(Text("version not comparable: " + stored + " " + current));
        // The stored version is left alone here, so the same comparison is made again at the next
        // call.
        upgraded = false;
        return false;
    }
    upgraded = order < 0;
    if (upgraded)
    {
        VelmoraDebug::Log(Text("upgrade " + stored + " -> " + current));
        Prefs::SetString(kLastVersionKey, current);
    }
    return upgraded;
}

// Only startScreen is tested for being alive. The fallback is handed out as it stands, so a caller
// has to test the result before using it.
VororEngine::Object* PopupHost::GetScreen() { return Alive(startScreen) ? startScreen : statusManager; }

int32_t PopupHost::GetRatePromptCount() { return Prefs::GetInt(kRatePromptCountKey, 0); }
void PopupHost::SetRatePromptCount(int32_t n) { Prefs::SetInt(kRatePromptCountKey, n); }
// Any positive number counts as rated; OpenStoreReview writes 1 and the upgrade in Start writes 0.
bool PopupHost::IsRated() { return Prefs::GetInt(kRatedKey, 0) > 0; }
void PopupHost::SetRatedFlag(int32_t n) { Prefs::SetInt(kRatedKey, n); }
int32_t PopupHost::GetPromoCount() { return Prefs::GetInt(kPromoCountKey, 0); }
void PopupHost::SetPromoCount(int32_t n) { Prefs::SetInt(kPromoCountKey, n); }

// Decides by launches, earlier prompts and trigger. From the fourth launch a prompt not yet shown
// is due for every trigger. Otherwise trigger 1 is due from the third launch, even if it was shown
// before, and trigger 0 on the second launch alone. With 5 launches and 1 prompt shown, trigger 1
// gives true and trigger 0 gives false.
bool PopupHost::ShouldShowRatePrompt(int32_t trigger)
{
    // ShowRatePrompt sets the mark to 1, and 1 & 3 is not 0, so this host does not ask twice until
    // the mark is cleared.
    if (IsRated() || (promptMark & 3) != 0) return false;
    const int32_t launches = Launches();
    const int32_t shown = GetRatePromptCount();
    if (launches > 3 && shown == 0) return true;
    return (trigger == 1 && launches > 2) || (trigger == 0 && launches == 2);
}

// Builds the message from the localized text and the app name, records the prompt, then opens the
// dialog. It does not ask ShouldShowRatePrompt itself; that is the caller's part. The result may
// be a dialog that is null or not alive.
DialogPopup* PopupHost::ShowRatePrompt(DelegateObject* onAccept, DelegateObject* onDecline, ScriptRuntime::Object* extra)
{
    AppManager* manager = AppManager::get_Instance();
    // The manager is needed for the app name. Throwing here comes before the counter and the mark
    // are touched, so a failed call does not use up the prompt.
    if (!manager) ScriptRuntime::ThrowNullReference();
    std::string message = Utf8(Localized(kRateMessageKey));
    // Only the first mark is filled in; a translation without the mark is shown unchanged.
    if (const size_t at = message.find("{0}"); at != std::string::npos) message.replace(at, 3, Utf8(manager->GetServerAppName()));
    // Counter and mark are written before the dialog is made, so a dialog that fails to open still
    // counts as shown.
    Prefs::CountUp(kRatePromptCountKey, 0);
    promptMark = 1;
    // The rating prefab is optional: without a live one the general dialog prefab carries the same
    // texts and callbacks.
    DialogPopup* dialog = ShowDialogFrom(Alive(ratePrefab) ? ratePrefab : dialogPrefab, Text(std::to_string(kRateDialogOptions)),
                                         Localized(kRateTitleKey), Text(message), Localized(kRateAcceptKey),
                                         Localized(kRateDeclineKey), onAccept, onDecline, false, false, nullptr);
    // The dialog's data holds text, so the extra object goes along in its text form and not as a
    // reference.
    if (Alive(dialog) && extra) dialog->data = Text(TextFormOf(extra));
    return dialog;
}

void PopupHost::OpenStoreReview()
{
    SetRatedFlag(1);
    // The setter is called by name. Without a live manager this step is left out and the page is
    // still opened.
    if (Alive(statusManager)) CallNamed<void>(statusManager, "set_SkipNextAdBreak", true);
    // Rated even when no page opens: the person said yes, and is not asked again.
    OpenStorePage();
}

// Opens the store page in the system's handler, or tells the person that there is none.
// StorePageAddress returns an empty address when it cannot build one, so no half-filled template
// reaches OpenURL.
void PopupHost::OpenStorePage()
{
    const std::string address = StorePageAddress();
    if (address.empty())
    {
        // One line for the press: the message's own, which says it.
        ShowOutcome(kStorePageTitleKey, kNoStorePageKey);
        return;
    }
    VororEngine::DebugApi::Log(Text("store page: " + address));
    EngineCall::Application_OpenURL(Text(address));
}

// Looks up a host in the scene instead of using a given one, so the caller need not hold it. The
// detail replaces the first mark in the message, if there is one.
void PopupHost::ShowOutcome(const char* titleKey, const char* messageKey, const std::string& detail)
{
    auto* host = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("PopupHost")));
    std::string message = Utf8(Localized(messageKey));
    if (const size_t at = message.find("{0}"); at != std::string::npos) message.replace(at, 3, detail);
    // Logged before the host is tested, so the outcome can still be read in the log when no host
    // is there to show it.
    VororEngine::DebugApi::Log(Text(message));
    if (Alive(host)) host->ShowMessage(Text(""), Localized(titleKey), Text(message), nullptr);
}

// Puts the store id into the page template: a template ending in "id={0}" with the id "42" ends in
// "id=42". Without an id or without the mark there is no usable address, and the result is empty.
std::string PopupHost::StorePageAddress()
{
    // GetStoreId reads static state of AppConfig, so its static set-up is made sure of first; this
    // method may be reached without Awake having run on this object.
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    std::string page = Utf8(storePage);
    const std::string id = Utf8(AppConfig::GetStoreId());
    const size_t at = page.find(kStoreIdMark);
    if (id.empty() || at == std::string::npos) return "";
    page.replace(at, std::char_traits<char>::length(kStoreIdMark), id);
    return page;
}

// Every condition must hold: no opt-out, not done yet, at least 3 launches, online, an age under
// the threshold and fewer than 3 showings. At 3 launches with 2 showings the promotion may come
// once more; after the third it stays away until an upgrade sets the count back to 0.
bool PopupHost::ShouldShowPromo()
{
    const int32_t launches = Launches();
    if (AppManager::GetPromptOptOutFlag()) return false;
    if (launches < 3 || AppManager::GetPromptDoneFlag()) return false;
    ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
    // No monitor is treated like no connection: the promotion waits and nothing is thrown.
    if (!monitor || !monitor->IsOnline()) return false;
    AppManager* manager = AppManager::get_Instance();
    // Reached only when the tests above have passed, so a missing manager throws here and not in
    // the cases that are already decided.
    if (!manager) ScriptRuntime::ThrowNullReference();
    return manager->get_UserAge() < AgeSettings::Threshold(7) && GetPromoCount() < 3;
}

// Stricter than ShowTwoTextPopup: a missing factory throws, and so does a popup of another class,
// through CastClass. The caller decides beforehand with ShouldShowPromo, as the limit of 3 is not
// tested here.
DialogPopup* PopupHost::ShowPromo(DelegateObject* first, DelegateObject* second)
{
    PopupSpawner* factory = GetFactory();
    if (!factory) ScriptRuntime::ThrowNullReference();
    auto* popup = static_cast<DialogPopup*>(ScriptRuntime::CastClass(factory->CreateFrom(promoPrefab, ScriptRuntime::NewString("")),
                                                                     AppClassNamed("DialogPopup")));
    if (Alive(popup))
    {
        // A null callback leaves the one the popup already has; it does not clear it.
        if (first) popup->firstCallback = first;
        if (second) popup->secondCallback = second;
        // It may come before any press: it starts framed on Later, which keeps the person playing.
        if (MenuFocusManager* focus = MenuFocusManager::get_Instance(); Alive(focus)) focus->FrameChoice(popup->get_gameObject());
    }
    // Counted even when no live popup came out, so such a try uses up one of the 3 showings. An
    // exception above leaves the count as it was.
    Prefs::CountUp(kPromoCountKey, 0);
    return popup;
}

// Kind 0 uses the two-text prefab and every other kind the general dialog. Failure is answered
// with null and not with an exception, so callers must test the result.
DialogPopup* PopupHost::ShowTwoTextPopup(int32_t kind, String* first, String* second, DelegateObject* onFirst, DelegateObject* onSecond)
{
    PopupSpawner* factory = GetFactory();
    if (!factory) return nullptr;
    PopupBase* made = factory->CreateFrom(kind == 0 ? twoTextPrefab : dialogPrefab, ScriptRuntime::NewString(""));
    // As gives null for a popup of another class where CastClass would throw; the test on the next
    // line then covers both that case and a popup that was not made.
    auto* popup = static_cast<DialogPopup*>(ScriptRuntime::As(made, AppClassNamed("DialogPopup")));
    if (!Alive(popup)) return nullptr;
    // The text is set by method name, so the text component may be of any class that has a
    // set_text method. A prefab without a title or message field simply goes without that text.
    if (popup->titleText) CallNamed<void>(reinterpret_cast<ScriptRuntime::Object*>(popup->titleText), "set_text", first);
    if (popup->messageText) CallNamed<void>(reinterpret_cast<ScriptRuntime::Object*>(popup->messageText), "set_text", second);
    if (onFirst) popup->firstCallback = onFirst;
    if (onSecond) popup->secondCallback = onSecond;
    return popup;
}

void PopupHost::RefreshFactory()
{
    // Cleared first, so that GetFactory does not find the old reference in the field. It is called
    // for its effect; the result is not needed here.
    spawner = nullptr;
    GetFactory();
}

// Finds the components of one class and calls Refresh on each by name. The argument appears only
// in the log line and is not passed on to them.
void PopupHost::BroadcastRefresh(String* argument)
{
    ScriptRuntime::Class* k = AppClassNamed(kRefreshType);
    if (!k) return;
    ScriptRuntime::Array* found = VororEngine::ObjectApi::FindObjectsOfTypeGeneric(k);
    // A null array counts as zero, so the log line is still written and the loop does not run.
    const intptr_t count = found ? ScriptRuntime::GetArrayLength(found) : 0;
    VelmoraDebug::Log(Text("refresh " + std::to_string(count) + " " + Utf8(argument)));
    // Null entries are passed over. The method must take exactly one argument to be found; a class
    // without such a Refresh is left alone.
    for (intptr_t i = 0; i < count; ++i)
        if (ScriptRuntime::Object* o = ScriptRuntime::ArrayGetRef(found, i))
            if (ScriptRuntime::FindMethod(k, "Refresh", 1)) CallNamed<void>(o, "Refresh", ScriptRuntime::NewString(""));
}

// Registers the members under the names that scripts and calls by name use, so a name here has to
// change together with its callers. ParamType counts from 0: in ShowTwoTextPopup 3 and 4 are
// onFirst and onSecond, after kind and the two texts.
void DefineAppRootMembers(ScriptRuntime::ClassBuilder<PopupHost>& b)
{
    using P = PopupHost;
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    // For run-time state that must not be saved with a scene. The prefabs, storePage, storeId and
    // hostNumber go without these flags, so that a scene can supply their values.
    const auto hidden = kFieldPrivate | kFieldNotSerialized;
    b.Field("defaultText", &P::defaultText, hidden)
        .Field("statusText", &P::statusText, hidden)
        .Field("upgraded", &P::upgraded, hidden)
        .Field("promptMark", &P::promptMark, hidden)
        .Field("hostNumber", &P::hostNumber)
        .Field("objectRef", &P::objectRef, "System.Object", hidden)
        .Field("startScreen", &P::startScreen, hidden)
        .Field("statusManager", &P::statusManager, hidden)
        .Field("sceneComponent", &P::sceneComponent, hidden)
        .Field("promoPrefab", &P::promoPrefab, "PopupBase")
        .Field("twoTextPrefab", &P::twoTextPrefab, "PopupBase")
        .Field("ratePrefab", &P::ratePrefab, "PopupBase")
        .Field("storePage", &P::storePage)
        .Field("storeId", &P::storeId)
        .Field("bootScreen", &P::bootScreen, hidden)
        .Method<&P::get_BootScreen>("get_BootScreen")
        .Method<&P::set_BootScreen>("set_BootScreen", {"value"})
        .Method<&P::Awake>("Awake")
        .Method<&P::Start>("Start")
        .Method<&P::LoadEnabledFlag>("LoadEnabledFlag")
        .Method<&P::CheckUpgrade>("CheckUpgrade")
        .Method<&P::get_StatusText>("get_StatusText")
        .Method<&P::set_StatusText>("set_StatusText", {"value"})
        .Method<&P::get_HostNumber>("get_HostNumber")
        .Method<&P::get_ObjectRef>("get_ObjectRef")
        .Method<&P::set_ObjectRef>("set_ObjectRef", {"value"})
        .Method<&P::set_StartScreen>("set_StartScreen", {"value"})
        .Method<&P::set_StatusManager>("set_StatusManager", {"value"})
        .Method<&P::GetScreen>("GetScreen")
        .Method<&P::GetRatePromptCount>("GetRatePromptCount")
        .Method<&P::SetRatePromptCount>("SetRatePromptCount", {"n"})
        .Method<&P::IsRated>("IsRated")
        .Method<&P::SetRatedFlag>("SetRatedFlag", {"n"})
        .Method<&P::GetPromoCount>("GetPromoCount")
        .Method<&P::SetPromoCount>("SetPromoCount", {"n"})
        .Method<&P::ShouldShowRatePrompt>("ShouldShowRatePrompt", {"trigger"})
        .Method<&P::ShowRatePrompt>("ShowRatePrompt", {"onAccept", "onDecline", "extra"})
        .ParamType(0, "System.Action`1[System.String]")
        .ParamType(1, "System.Action`1[System.String]")
        .Method<&P::OpenStoreReview>("OpenStoreReview")
        .Method<&P::OpenStorePage>("OpenStorePage")
        .Method<&P::ShouldShowPromo>("ShouldShowPromo")
        .Method<&P::ShowPromo>("ShowPromo", {"first", "second"})
        .ParamType(0, "System.Action`1[System.String]")
        .ParamType(1, "System.Action`1[System.String]")
        .Method<&P::ShowTwoTextPopup>("ShowTwoTextPopup", {"kind", "first", "second", "onFirst", "onSecond"})
        .ParamType(3, "System.Action`1[System.String]")
        .ParamType(4, "System.Action`1[System.String]")
        .Method<&P::RefreshFactory>("RefreshFactory")
        .Method<&P::BroadcastRefresh>("BroadcastRefresh", {"argument"});
}
} // namespace Kavrim
