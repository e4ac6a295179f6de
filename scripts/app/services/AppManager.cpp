/*
 * Ties the scene's web client, popup host and ad controller to the player preferences and the save
 * services, and offers the rest of the app one place to ask about account, age, ads, notices and
 * updates. Start prepares the client and the save state and launches the notice download; Update
 * then sends the update check once the configuration is loaded and drives the cloud timers. Web
 * answers come back later through small request objects that hold the manager and write its flags
 * or the preferences. The notice download is a coroutine that keeps its text in the preferences,
 * where the seen and latest texts are compared. The user's age sets the stored ad flags and
 * decides whether the ad controller is initialized.
 */
#include "scripts/app/services/AppManager.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/FileDownloader.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/services/SmallServices.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/DeviceInfo.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AgeSettings.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/PlayerProfile.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/app/services/WebApiRecords.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;
// These type names go to BoundCallback together with a parameter count that must agree with them:
// one for the two actions, two (code and message) for the error callback.
constexpr const char* kAnswerCallback = "System.Action`1[System.Object]";
constexpr const char* kNumberCallback = "System.Action`1[System.Int32]";
constexpr const char* kErrorCallback = "ApiErrorCallback";
constexpr const char* kErrorTitleKey = "popup_error_title";
// Update sends this fixed value with the check; it does not ask GetPlatformCode.
constexpr int32_t kUpdateCheckPlatform = 2;
// The web page screen's name of the start-up notice, and the longest kept.
constexpr const char* kNoticePage = "notice";
// Counted in string length, while the download is bounded in bytes: 4096 * 3 = 12288. Both limits
// are needed, since 5000 plain ASCII characters fit the byte bound and are refused only by the
// length test in NoticeFetch::MoveNext.
constexpr int32_t kNoticeMaxChars = 4096;
// The most bytes that many characters take in UTF-8: the download stops there.
constexpr int32_t kNoticeMaxBytes = kNoticeMaxChars * 3;

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// Raises a null reference when the scene gives no live web client, so callers can use the result
// without a test of their own.
WebApiClient* ClientOf(AppManager* m)
{
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(m->webClient))) ScriptRuntime::ThrowNullReference();
    return m->webClient;
}

// Makes the object whose methods serve as web callbacks. It carries the manager because an answer
// arrives after the sending method has returned. The class is found by name, so DefineAppManager
// must have registered it first.
UpdateCheckRequest* NewRequest(AppManager* manager)
{
    auto* request = static_cast<UpdateCheckRequest*>(ScriptRuntime::NewObject(AppClassNamed("UpdateCheckRequest")));
    request->manager = manager;
    return request;
}
} // namespace

AppManager* AppManager::s_Instance = nullptr;

void AppManager::Constructor()
{
    // -1 stands for "none" in both the slot and the age. An age of -1 is unknown, and
    // IsUnderAgeThreshold does not count it as under age.
    targetSlot = -1;
    userAge = -1;
    uploadRetries = 3;
    unusedText = ScriptRuntime::NewString("manager");
}

void AppManager::Start()
{
    // The owner key is set before the first request of this method goes out. ClientOf also proves
    // the client is there, which is why webClient is used directly further down.
    ClientOf(this)->SetOwnerKey(ScriptRuntime::NewString(kOwnerKeyText));
    // One flag for each of three slots; a new array starts out all false, so no slot is busy.
    slotBusy = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Boolean"), 3);
    // Without a stored value the default 1 turns automatic cloud saving on; a stored value other
    // than 1 turns it off.
    cloudAutoSave = Prefs::GetInt(kCloudAutoSaveKey, 1) == 1;
    targetSlot = -1;
    // Clears what interrupted writes left behind before the content list and the notice are asked
    // for. This call also creates the save services if nobody has done so yet.
    get_Services()->RemoveInterruptedWrites();
    webClient->RefreshContentList();
    StartNoticeFetch();
}

void AppManager::Update()
{
    // Runs every frame, so the two flags keep the check from being sent again: "running" while an
    // answer is awaited, "done" after either an answer or a failure. A failed check is therefore
    // not repeated by this manager. Waiting for AppConfig::loaded makes sure the version sent is
    // the configured one and not its default.
    if (AppConfig::loaded && !updateCheckRunning && !updateCheckDone) RequestUpdateCheck(0, AppConfig::versionNumber, kUpdateCheckPlatform);
    AdvanceCloudTimers(EngineCall::Time_get_deltaTime());
}

void AppManager::OnApplicationQuit()
{
    // Writes the in-memory choice back and then flushes the preferences, so a change made directly
    // to the field is kept as well.
    Prefs::SetInt(kCloudAutoSaveKey, cloudAutoSave ? 1 : 0);
    Prefs::Save();
}

AppServices* AppManager::get_Services()
{
    // Takes over the shared instance if there is one, else creates it and publishes it as the
    // shared one. After the first call the cached pointer is returned, so a later replacement of
    // AppServices::s_Instance is not noticed here.
    if (!services)
    {
        services = AppServices::s_Instance ? AppServices::s_Instance : AppServices::NewServices();
        AppServices::s_Instance = services;
    }
    return services;
}

// Needs the scene's client and raises without it, unlike the two static reads that follow.
bool AppManager::IsSignedIn() { return ClientOf(this)->IsSignedIn(); }
String* AppManager::GetStoredRecordId() { return WebApiClient::GetStoredRecordId(); }
int32_t AppManager::GetAccountLevel() { return WebApiClient::GetAccountLevel(); }
String* AppManager::GetCountryCode()
{
    // Platform 8 is the iPhone, as in GetPlatformCode; on other platforms the country code is
    // empty.
    return EngineCall::Application_get_platform() == 8 ? DeviceInfo::GetCountryCode() : ScriptRuntime::NewString("");
}

// Compares the device's country code with each entry of the client's content list, by exact text,
// so a difference in case is no match. The list is also kept in countryList.
bool AppManager::IsCountryListed()
{
    countryList = ClientOf(this)->GetContentList();
    String* code = GetCountryCode();
    // A null code raises here, before the loop would read its text.
    if (!code) ScriptRuntime::ThrowNullReference();
    bool listed = false;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(countryList); ++i)
    {
        String* entry = *static_cast<String**>(ScriptRuntime::ListElementAddress(countryList, i));
        Log("country " + Utf8(entry) + " " + Utf8(code));
        // The loop goes on after a match so that every entry gets its log line. A null entry never
        // matches.
        if (entry && ScriptRuntime::StringView(entry) == ScriptRuntime::StringView(code)) listed = true;
    }
    return listed;
}

// Prefers the name given by the server, but only while the monitor reports a connection and the
// name is not empty. Otherwise the configured product name is returned; serverAppName is not used
// as a fallback, so going offline switches back to the product name.
String* AppManager::GetServerAppName()
{
    ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
    if (monitor && monitor->IsOnline())
    {
        serverAppName = ClientOf(this)->GetContentName();
        if (!WebApiClient::IsEmptyText(serverAppName)) return serverAppName;
    }
    return AppConfig::GetProductName();
}

// Reads the client's field as it stands, with neither the online test nor the product-name
// fallback of GetServerAppName.
String* AppManager::GetContentName() { return ClientOf(this)->contentName; }

int32_t AppManager::GetPlatformCode()
{
    // The case numbers are the engine's platform values and the results are this app's own codes.
    // Platforms not listed, desktop ones included, share code 1.
    switch (EngineCall::Application_get_platform())
    {
    case 8: return 2;  // iPhone
    case 11: return 3; // Android
    case 31: return 0; // tvOS
    default: return 1;
    }
}

// Only stores the flag. AdsSuppressed does not read it; it works from the configuration, the
// account level and the age.
void AppManager::SetAdsOffFlag(int32_t value) { Prefs::SetInt(kAdsOffKey, value); }
// With nothing stored, ads count as allowed.
bool AppManager::GetAdsAllowedFlag() { return Prefs::GetInt(kAdsAllowedKey, 1) > 0; }
void AppManager::SetAdsAllowedFlag(int32_t value) { Prefs::SetInt(kAdsAllowedKey, value); }
// With nothing stored, the prompt counts as not done; the opt-out flag below has the same default.
bool AppManager::GetPromptDoneFlag() { return Prefs::GetInt(kPromptDoneKey, 0) > 0; }
void AppManager::SetPromptDoneFlag(int32_t value) { Prefs::SetInt(kPromptDoneKey, value); }
bool AppManager::GetPromptOptOutFlag() { return Prefs::GetInt(kPromptOptOutKey, 0) > 0; }
void AppManager::SetPromptOptOutFlag(int32_t value) { Prefs::SetInt(kPromptOptOutKey, value); }
// Both conditions must hold: a flag left at 1 after the resume slot has gone reads as no pending
// save.
bool AppManager::HasPendingOfflineSave() { return Prefs::GetInt(kPendingOfflineSaveKey, 0) == 1 && get_Services()->SlotExists(kResumeSlot); }
void AppManager::SetPendingOfflineSave(int32_t value) { Prefs::SetInt(kPendingOfflineSaveKey, value); }
// The seen and the latest notice are kept as whole texts under separate keys, each with its own
// default for a player who has none stored.
String* AppManager::GetSeenNotice() { return Prefs::GetScriptString(kSeenNoticeKey, ScriptRuntime::NewString(kSeenNoticeDefault)); }
void AppManager::SetSeenNotice(String* text) { VororEngine::PlayerPrefs::SetString(ScriptRuntime::InternString(kSeenNoticeKey), text); }
String* AppManager::GetLatestNotice() { return Prefs::GetScriptString(kLatestNoticeKey, ScriptRuntime::NewString(kLatestNoticeDefault)); }
void AppManager::SetLatestNotice(String* text) { VororEngine::PlayerPrefs::SetString(ScriptRuntime::InternString(kLatestNoticeKey), text); }
// Compares contents, so fetching the same notice again does not make it new. With latest "B" and
// seen "A" the result is true; after MarkNoticeSeen(false) both are "B" and it is false until a
// different text arrives.
bool AppManager::HasUnseenNotice() { return ScriptRuntime::StringView(GetLatestNotice()) != ScriptRuntime::StringView(GetSeenNotice()); }
void AppManager::MarkNoticeSeen(bool skip)
{
    // Copies the text instead of setting a flag, so that a later notice with other words shows up
    // as unseen by itself.
    if (!skip) SetSeenNotice(GetLatestNotice());
}

bool AppManager::IsLevelThree()
{
    ClientOf(this); // the scene must give the client
    // Exactly level 3; a higher level would not count.
    return WebApiClient::GetAccountLevel() == 3;
}
// An unknown age (-1) is not under the threshold, and neither is an age equal to it. If the
// threshold were 13, 12 would give true, while 13 and -1 would give false.
bool AppManager::IsUnderAgeThreshold() { return userAge >= 0 && userAge < AgeSettings::Threshold(2); }
// The configuration's ads switch comes first: with it off no account or age matters.
bool AppManager::AdsSuppressed() { return AppConfig::adsOff || IsLevelThree() || IsUnderAgeThreshold(); }

// True for launch counts from 0 up to kAdGraceLaunches - 1. A negative count gives no grace
// period.
bool AppManager::IsInAdGracePeriod()
{
    const int32_t launches = AnalyticsTracker::GetLaunchCount();
    return launches >= 0 && launches < kAdGraceLaunches;
}

// Answers from the preferences alone, without the web client, so it also works where IsSignedIn
// would raise and may differ from it.
bool AppManager::GetStoredFlag() { return Prefs::GetInt(kSignedInKey, 0) == 1; }

// Stores the choice at once and does not wait for OnApplicationQuit, which writes the same key
// again and flushes.
void AppManager::set_CloudSaveOn(bool on)
{
    cloudAutoSave = on;
    Prefs::SetInt(kCloudAutoSaveKey, on ? 1 : 0);
}

// Takes the server's answer about the age, where -1 means it has none, and brings the age service,
// the stored ad flags, the overlay and the ad controller in line with it.
void AppManager::SetUserAge(int32_t age)
{
    Log("server age " + std::to_string(age));
    const int32_t stored = Prefs::GetInt(kStoredAgeKey, -1);
    // If the server knows no age but this device has one, the stored age wins and is reported to
    // the server. With 15 stored, -1 gives userAge 15 and a post of 15; a server age of 20 gives
    // 20 and leaves the stored 15 as it is. If neither has one, userAge stays -1.
    if (age == -1 && stored >= 0)
    {
        userAge = stored;
        ReportUserAge(stored);
    }
    else
        userAge = age;
    // AgeSettings gets the new age before IsConsentC is asked further down.
    AgeSettings::SubmitAge(userAge);
    const bool under = IsUnderAgeThreshold();
    Log(std::string("under age ") + (under ? "yes " : "no ") + std::to_string(userAge));
    // The two flags are always written as opposites here: under age gives allowed 0 and off 1,
    // otherwise allowed 1 and off 0. An unknown age therefore leaves ads allowed.
    SetAdsAllowedFlag(under ? 0 : 1);
    SetAdsOffFlag(under ? 1 : 0);
    Log(std::string("ads allowed ") + (GetAdsAllowedFlag() ? "1" : "0"));
    HideRootOverlay();
    // Without an ad controller in the scene there are no ads to set up.
    if (!AgeSettings::IsConsentC() || !Alive(adController)) return;
    // Only a controller that is both initialized and enabled is left alone; one that is
    // initialized but not enabled is initialized again.
    if (CallNamed<bool>(adController, "IsInitialized") && CallNamed<bool>(adController, "IsEnabled")) return;
    CallNamed<void>(adController, "Initialize");
}

// Sends the age and returns at once; the outcome reaches the request object's OnNumber or
// OnFailure.
void AppManager::ReportUserAge(int32_t age)
{
    UpdateCheckRequest* request = NewRequest(this);
    ClientOf(this)->PostNumber(age, BoundCallback(kNumberCallback, request, "OnNumber", 1), BoundCallback(kErrorCallback, request, "OnFailure", 2));
}

// Returns the age and the ad flags to the state of an unknown user. This comes before ApplyAdState
// at the end, so the screen's ads are refreshed when the new values are already in place.
void AppManager::ResetAfterSignOut()
{
    userAge = -1;
    AgeSettings::SubmitAge(-1);
    Log(std::string("consents ") + (AgeSettings::IsConsentA() ? "1" : "0") + (AgeSettings::IsConsentB() ? "1" : "0") +
        (AgeSettings::IsConsentC() ? "1" : "0"));
    SetAdsOffFlag(0);
    SetAdsAllowedFlag(1);
    // The UI root's banner host brings the screen's ads in line again.
    if (!HideRootOverlay()) return;
    // No further test of popupHost or statusManager is needed, because HideRootOverlay returns
    // true only when both are alive.
    auto* root = static_cast<UIManager*>(popupHost->statusManager);
    // The static_cast below checks nothing at run time, so the host must first be found alive and
    // an instance of the applier class. A host of another class is left alone.
    if (ScriptRuntime::Class* applier = AppClassNamed("AdVisibilityApplier"); applier && Alive(root->get_Host()) &&
        ScriptRuntime::IsInstance(root->get_Host(), applier))
        static_cast<AdVisibilityApplier*>(root->get_Host())->ApplyAdState();
}

// Hides the overlay and tells whether it could. A false result means a link of the chain from
// popup host to status manager is absent, destroyed or of another class; SetUserAge ignores the
// result, while ResetAfterSignOut stops on it.
bool AppManager::HideRootOverlay()
{
    ScriptRuntime::Class* manager = AppClassNamed("StatusPopupManager");
    // The order matters: popupHost must be known to be alive before its statusManager is read.
    if (!Alive(popupHost) || !manager || !Alive(popupHost->statusManager) || !ScriptRuntime::IsInstance(popupHost->statusManager, manager))
        return false;
    static_cast<StatusPopupManager*>(popupHost->statusManager)->HideOverlay();
    return true;
}

ScriptRuntime::Object* AppManager::GetLanguageTable() { return Localization::GetCurrentTable(); }

void AppManager::ShowGameCenterNotice(bool skip)
{
    if (skip) return;
    // The wait toast is closed before the notice is asked for, and also when there is no games
    // service to show one.
    CloseWaitToast();
    if (GameServicesManager* services = GameServicesManager::get_Instance())
        services->ShowNotice(BoundCallback("System.Action`1[System.String]", this, "OnMessageClosed", 1));
}

// Closes the current toast and does nothing else; no ad state is changed here.
void AppManager::RefreshAdsInMenu() { GameServicesManager::CloseCurrentToast(); }

void AppManager::StartNoticeFetch() { StartCoroutine(NoticeFetchRoutine()); }

ScriptRuntime::Object* AppManager::NoticeFetchRoutine()
{
    // The class is looked up as a nested type of this object's own class, so the name must match
    // the NestedIn registration in DefineAppManager. Creating the object starts nothing; the work
    // happens in MoveNext once StartCoroutine drives it.
    auto* routine = static_cast<NoticeFetch*>(ScriptRuntime::NewObject(ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "AppManager/NoticeFetch")));
    routine->manager = this;
    return routine;
}

namespace
{
// The transfer errors of a service not reached, or that refused with an error page.
bool NotReached(const std::string& why)
{
    // The whole text must be equal to one of these. An error with different wording counts as a
    // failure on the way and is logged by MoveNext in the ordinary log instead of the detail log.
    for (const char* text : {"Unknown Error", "Cannot resolve proxy", "Cannot resolve destination host", "Cannot connect to destination host", "Access denied",
                             "Generic/unknown HTTP error"})
        if (why == text) return true;
    return false;
}
} // namespace

// One step of the download. State 0 waits for a connection and the page screen, state 1 waits for
// the transfer, and -1 is finished. Returning true asks to be called again, false ends the
// coroutine.
bool NoticeFetch::MoveNext()
{
    // After the end or a Dispose, a further call does nothing and does not touch the released
    // request.
    if (state < 0) return false;
    if (state == 0)
    {
        ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
        // The address comes from the web page screen, which the title hands over.
        if (!monitor || !monitor->IsOnline() || !Alive(manager->pageScreen))
        {
            // The state stays 0, so the whole test is repeated after a second, for as long as it
            // takes.
            current = VororEngine::NewWaitForSeconds(1.0f);
            return true;
        }
        // Set before the request is sent, so later calls go straight to the polling below and do
        // not send a second one.
        state = 1;
        address = CallNamed<String*>(manager->pageScreen, "GetLocalizedUrl", ScriptRuntime::InternString(kNoticePage));
        // No service named, or one the app may not talk to: no notice.
        if (!address || !IsAllowedServiceBase(Utf8(address)))
        {
            // Nothing has been sent at this point, so there is no request to end.
            state = -1;
            return false;
        }
        // Received no further than the notice's bound: a longer body ends there.
        handler = SendBoundedGet(this, address, kNoticeMaxBytes, &request, &operation);
    }
    // Polled at each call; with a null current there is no timed wait between the polls.
    if (!HasEnded(operation))
    {
        current = nullptr;
        return true;
    }
    state = -1;
    std::string outcome;
    // Tested before the request's own error, so a download stopped by the byte bound is reported
    // as too large and not as a failed transfer. This branch leaves outcome empty because it has
    // already written its line.
    if (handler->overLimit)
        // The one line a person sees of it: the service sent what no notice is.
        VororEngine::DebugApi::LogWarning(Text("The service's notice is larger than " + BoundText(kNoticeMaxBytes) +
                                              "; its download stopped there and the notice is not kept"));
    // A service that is down or refuses with a page of its own is said in one
    // line by the web services already: here that is a detail for --verbose.
    // A notice the service began to give and that failed on the way (a loop
    // of redirects, a body cut short) is said by nothing else: one line.
    else if (request->get_isError())
    {
        // A body short of the length its answer announced: the service was reached (the transfer still says "Unknown Error").
        const bool cut = handler->CameShort();
        // For a cut answer the byte counts replace the transfer's own text, for example "100 of
        // 250 bytes came".
        const std::string why = cut ? "its answer was cut short on the way (" + std::to_string(handler->received) + " of " +
                                          std::to_string(handler->announced) + " bytes came)"
                                    : Utf8(request->get_error());
        // The cut test has to come first: such a transfer says "Unknown Error", which NotReached
        // would accept, and the message would then appear only in the detail log.
        if (!cut && NotReached(why))
            outcome = "the service's notice did not come: " + why;
        else
            VororEngine::DebugApi::Log(Text("The service's notice did not come from " + Utf8(address) + ": " + why));
    }
    else if (String* text = handler->BodyText(); text && ScriptRuntime::GetStringLength(text) <= kNoticeMaxChars)
    {
        // The latest notice is replaced only here, so after a failed or oversized download the
        // earlier one remains. The seen text is not touched, which is what lets HasUnseenNotice
        // notice a change.
        AppManager::SetLatestNotice(text);
        outcome = "kept the service's notice (" + std::to_string(ScriptRuntime::GetStringLength(text)) + " characters)";
    }
    else
        outcome = "the service's notice is longer than " + std::to_string(kNoticeMaxChars) + " characters: not kept";
    // Empty when one of the branches above has already logged, so each download gives a single
    // line.
    if (!outcome.empty()) VororEngine::DebugApi::LogDetail(Text(outcome));
    // Comes last because the branches above still read the handler and the request.
    EndBoundedGet(*this);
    return false;
}

// Ends a download that is dropped halfway; with the state at -1, a later MoveNext returns false at
// once.
void NoticeFetch::Dispose()
{
    state = -1;
    EndBoundedGet(*this);
}

// The first argument is ignored; it is registered under that name as well.
void AppManager::RequestUpdateCheck(int32_t, int32_t version, int32_t platform)
{
    UpdateCheckRequest* request = NewRequest(this);
    // Set before the request goes out, so a callback that ran during the call could clear it
    // without being overwritten afterwards.
    updateCheckRunning = true;
    ClientOf(this)->FetchPage(version, platform, BoundCallback(kAnswerCallback, request, "OnAnswer", 1),
                              BoundCallback(kErrorCallback, request, "OnFailure", 2));
}

// Stores the verdict for later readers. A page marked current clears the requirement and the link;
// otherwise an update is required.
void UpdateCheckRequest::OnAnswer(ScriptRuntime::Object* result)
{
    manager->updateCheckRunning = false;
    // The cast is unchecked, so the callback must be given a PageResult or null.
    auto* page = static_cast<PageResult*>(result);
    if (page && page->current)
    {
        Prefs::SetInt(kUpdateRequiredKey, 0);
        Prefs::SetString(kUpdateLinkKey, "");
    }
    else
    {
        // A null answer also ends here, with the requirement set and an empty link; a page that is
        // not current supplies its link if it has one.
        Prefs::SetInt(kUpdateRequiredKey, 1);
        Prefs::SetString(kUpdateLinkKey, page && page->link ? Utf8(page->link) : std::string());
    }
    // Set after the preferences are written, so whoever sees the check as done finds its result
    // stored.
    manager->updateCheckDone = true;
}

// Leaves the stored update requirement and link as they were, so an earlier verdict stays in force
// when a check fails. Marking the check done keeps Update from sending it again on the next frame.
void UpdateCheckRequest::OnFailure(int32_t code, String* message)
{
    if (manager)
    {
        manager->updateCheckRunning = false;
        manager->updateCheckDone = true;
    }
    Log("request failed " + std::to_string(code) + " " + Utf8(message));
}

void AppManager::ShowErrorMessage(bool skip, String* text)
{
    // Tested first, so a skipped message does not raise even when no popup host is there.
    if (skip) return;
    if (!Alive(popupHost)) ScriptRuntime::ThrowNullReference();
    // Only the title is looked up in the localization; the text is shown as the caller gives it,
    // so it must be translated already.
    popupHost->ShowMessage(ScriptRuntime::NewString(""), Localization::Get(ScriptRuntime::NewString(kErrorTitleKey)), text,
                           BoundCallback("System.Action`1[System.String]", this, "OnMessageClosed", 1));
}

// Registers the classes with the script runtime. The names are more than labels: BoundCallback and
// the class lookups above find their targets by these strings, so renaming a method such as
// OnMessageClosed or OnNumber means changing both places.
void DefineAppManager(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    using A = AppManager;
    // For state that lives only while the app runs. Fields without it, such as webClient and
    // popupHost, remain open to serialization, which is how the scene can supply them.
    const auto hidden = kFieldPrivate | kFieldNotSerialized;
    ScriptRuntime::ClassBuilder<A> builder = m.DefineClass<A>(kAppNamespace, "AppManager");
    // The calls form one chain in which ReturnType and ParamType apply to the method named just
    // before them, so a new method must not be put between a method and its type lines. ParamType
    // counts parameters from 0.
    builder.Parent<VororEngine::ScriptBehaviour>()
        .StaticField("s_Instance", &A::s_Instance, kFieldPrivate)
        .Field("webClient", &A::webClient, "WebApiClient")
        .Field("popupHost", &A::popupHost, "PopupHost")
        .Field("tracker", &A::tracker, "AnalyticsTracker")
        .Field("pageScreen", &A::pageScreen, "VororEngine.Object")
        .Field("adController", &A::adController, "AdController")
        .Field("signInPopup", &A::signInPopup, "VororEngine.Object", hidden)
        .Field("profile", &A::profile, "System.Object", hidden)
        .Field("profileInfo", &A::profileInfo, "System.Object", hidden)
        .Field("services", &A::services, "AppServices", hidden)
        .Field("cloudSlots", &A::cloudSlots, "System.Collections.Generic.List`1[CloudSlotRecord]", hidden)
        .Field("cloudListAsked", &A::cloudListAsked, hidden)
        .Field("slotBusy", &A::slotBusy, "System.Boolean[]", hidden)
        .Field("cloudAutoSave", &A::cloudAutoSave, hidden)
        .Field("targetSlot", &A::targetSlot, hidden)
        .Field("userAge", &A::userAge, hidden)
        .Field("startScreenDialog", &A::startScreenDialog, hidden)
        .Field("oneShotPrompt", &A::oneShotPrompt)
        .Field("countryList", &A::countryList, "System.Collections.Generic.List`1[System.String]", hidden)
        .Field("serverAppName", &A::serverAppName, hidden)
        .Field("uploadRetries", &A::uploadRetries, hidden)
        .Field("updateCheckRunning", &A::updateCheckRunning, hidden)
        .Field("updateCheckDone", &A::updateCheckDone, hidden)
        .Field("unusedText", &A::unusedText, hidden)
        .Method<&A::Constructor>(".ctor")
        .Method<&A::Awake>("Awake")
        .Method<&A::Start>("Start")
        .Method<&A::Update>("Update")
        .Method<&A::OnApplicationQuit>("OnApplicationQuit")
        .Method<&A::get_Instance>("get_Instance")
        .Method<&A::get_Services>("get_Services")
        .ReturnType("AppServices")
        .Method<&A::get_UserAge>("get_UserAge")
        .Method<&A::set_UserAge>("set_UserAge", {"value"})
        .Method<&A::get_CloudAutoSave>("get_CloudAutoSave")
        .Method<&A::set_CloudAutoSave>("set_CloudAutoSave", {"value"})
        .Method<&A::IsSignedIn>("IsSignedIn")
        .Method<&A::GetStoredRecordId>("GetStoredRecordId")
        .Method<&A::GetAccountLevel>("GetAccountLevel")
        .Method<&A::GetCountryCode>("GetCountryCode")
        .Method<&A::IsCountryListed>("IsCountryListed")
        .Method<&A::GetServerAppName>("GetServerAppName")
        .Method<&A::GetContentName>("GetContentName")
        .Method<&A::GetPlatformCode>("GetPlatformCode")
        .Method<&A::SetAdsOffFlag>("SetAdsOffFlag", {"value"})
        .Method<&A::GetAdsAllowedFlag>("GetAdsAllowedFlag")
        .Method<&A::SetAdsAllowedFlag>("SetAdsAllowedFlag", {"value"})
        .Method<&A::GetPromptDoneFlag>("GetPromptDoneFlag")
        .Method<&A::SetPromptDoneFlag>("SetPromptDoneFlag", {"value"})
        .Method<&A::GetPromptOptOutFlag>("GetPromptOptOutFlag")
        .Method<&A::SetPromptOptOutFlag>("SetPromptOptOutFlag", {"value"})
        .Method<&A::HasPendingOfflineSave>("HasPendingOfflineSave")
        .Method<&A::SetPendingOfflineSave>("SetPendingOfflineSave", {"value"})
        .Method<&A::GetSeenNotice>("GetSeenNotice")
        .Method<&A::SetSeenNotice>("SetSeenNotice", {"text"})
        .Method<&A::GetLatestNotice>("GetLatestNotice")
        .Method<&A::SetLatestNotice>("SetLatestNotice", {"text"})
        .Method<&A::HasUnseenNotice>("HasUnseenNotice")
        .Method<&A::MarkNoticeSeen>("MarkNoticeSeen", {"skip"})
        .Method<&A::AdsSuppressed>("AdsSuppressed")
        .Method<&A::AdsRemoved>("AdsRemoved")
        .Method<&A::IsLevelThree>("IsLevelThree")
        .Method<&A::IsUnderAgeThreshold>("IsUnderAgeThreshold")
        .Method<&A::SetUserAge>("SetUserAge", {"age"})
        .Method<&A::ReportUserAge>("ReportUserAge", {"age"})
        .Method<&A::ResetAfterSignOut>("ResetAfterSignOut")
        .Method<&A::RequestUpdateCheck>("RequestUpdateCheck", {"ignored", "version", "platform"})
        .Method<&A::ShowErrorMessage>("ShowErrorMessage", {"skip", "text"})
        .Method<&A::ShowGameCenterNotice>("ShowGameCenterNotice", {"skip"})
        .Method<&A::RetryStartup>("RetryStartup")
        .Method<&A::RefreshAdsInMenu>("RefreshAdsInMenu")
        .Method<&A::GetLanguageTable>("GetLanguageTable")
        .ReturnType("System.Object")
        .Method<&A::OnMessageClosed>("OnMessageClosed", {"text"})
        .Method<&A::Unused1>("Unused1")
        .Method<&A::Unused2>("Unused2");
    // Type names that occur several times in the second half of the registration, which continues
    // on the same builder.
    const char* action = "System.Action";
    const char* flagAction = "System.Action`1[System.Boolean]";
    builder.Field("onOperationDone", &A::onOperationDone, action, hidden)
        .Field("onOperationFailed", &A::onOperationFailed, "System.Action`1[System.Int32]", hidden)
        .Field("saveCallback", &A::saveCallback, flagAction, hidden)
        .Field("placeCallback", &A::placeCallback, flagAction, hidden)
        .Field("operationTimer", &A::operationTimer, hidden)
        .Field("operationRunning", &A::operationRunning, hidden)
        .Field("uploadDelay", &A::uploadDelay, hidden)
        .Field("uploadDelayRunning", &A::uploadDelayRunning, hidden)
        .Field("failureCode", &A::failureCode, hidden)
        .Field("downloadsStarted", &A::downloadsStarted, hidden)
        .Method<&A::get_Profile>("get_Profile")
        .ReturnType("PlayerProfile")
        .Method<&A::ShowWaitToast>("ShowWaitToast")
        .Method<&A::CloseWaitToast>("CloseWaitToast")
        .Method<&A::SignInWithGameCenter>("SignInWithGameCenter", {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "unused"})
        .Method<&A::OnSignedIn>("OnSignedIn")
        .Method<&A::OnSignInFailed>("OnSignInFailed")
        .Method<&A::OnProfileFetched>("OnProfileFetched", {"profileText"})
        .Method<&A::CloseSignInPopup>("CloseSignInPopup")
        .Method<&A::SignOutOfServer>("SignOutOfServer")
        .Method<&A::SyncProfile>("SyncProfile")
        .Method<&A::FlagStartScreenDialog>("FlagStartScreenDialog")
        .Method<&A::UploadProfile>("UploadProfile")
        .Method<&A::OnProfileInfo>("OnProfileInfo", {"record"})
        .ParamType(0, "System.Object")
        .Method<&A::OnProfileInfoFailed>("OnProfileInfoFailed", {"code", "message"})
        .Method<&A::OnProfileDownloaded>("OnProfileDownloaded", {"text", "extra"})
        .Method<&A::DownloadToFile>("DownloadToFile", {"path", "address", "callback", "extra", "maxBytes"})
        .ParamType(2, "System.Action`2[System.String,System.String]")
        .Method<&A::WriteTextFile>("WriteTextFile", {"path", "text"})
        .Method<&A::ReadTextFileIfExists>("ReadTextFileIfExists", {"path"})
        .Method<&A::OnSignInAnswer>("OnSignInAnswer", {"answer"})
        .ParamType(0, "System.Object")
        .Method<&A::OnSignInError>("OnSignInError", {"code", "message"})
        .Method<&A::OnProfileAnswer>("OnProfileAnswer", {"text"})
        .ParamType(0, "System.Object")
        .Method<&A::OnRequestFailedLogged>("OnRequestFailedLogged", {"code", "message"})
        .Method<&A::OnAnswerIgnored>("OnAnswerIgnored", {"answer"})
        .ParamType(0, "System.Object")
        .Method<&A::OnSlotListFailed>("OnSlotListFailed", {"code", "message"})
        .Method<&A::OnSignInMessageClosedFirst>("OnSignInMessageClosedFirst", {"text"})
        .Method<&A::OnSignInMessageClosedPrompt>("OnSignInMessageClosedPrompt", {"text"})
        .Method<&A::OnSignInMessageClosedLast>("OnSignInMessageClosedLast", {"text"})
        .Method<&A::IsInAdGracePeriod>("IsInAdGracePeriod")
        .Method<&A::GetStoredFlag>("GetStoredFlag")
        .Method<&A::SetStoredFlag>("SetStoredFlag", {"value"})
        .Method<&A::get_CloudSaveOn>("get_CloudSaveOn")
        .Method<&A::set_CloudSaveOn>("set_CloudSaveOn", {"value"})
        .Method<&A::BeginOperation>("BeginOperation", {"done", "failed", "seconds"})
        .ParamType(0, action)
        .ParamType(1, "System.Action`1[System.Int32]")
        .Method<&A::FailOperation>("FailOperation", {"code"})
        .Method<&A::CompleteOperation>("CompleteOperation")
        .Method<&A::IsAnySlotBusy>("IsAnySlotBusy")
        .Method<&A::ClearSlotBusy>("ClearSlotBusy", {"skip"})
        .Method<&A::get_CloudSlots>("get_CloudSlots")
        .ReturnType("System.Collections.Generic.List`1[CloudSlotRecord]")
        .Method<&A::GetCloudSlot>("GetCloudSlot", {"position"})
        .ReturnType("CloudSlotRecord")
        .Method<&A::GetCloudSlotId>("GetCloudSlotId", {"position"})
        .Method<&A::SyncCloudSlots>("SyncCloudSlots")
        .Method<&A::ChooseSaveSlot>("ChooseSaveSlot", {"count"})
        .Method<&A::SaveToFreeSlot>("SaveToFreeSlot", {"count", "callback"})
        .ParamType(1, flagAction)
        .Method<&A::SaveToSlot>("SaveToSlot", {"slot", "callback"})
        .ParamType(1, flagAction)
        .Method<&A::UploadTemporarySlot>("UploadTemporarySlot", {"position", "callback"})
        .ParamType(1, flagAction)
        .Method<&A::UploadSlot>("UploadSlot", {"local", "position", "value", "time", "label", "marked"})
        .Method<&A::ChangeLastCloudSlot>("ChangeLastCloudSlot")
        .Method<&A::ChangeCloudSlot>("ChangeCloudSlot", {"id"})
        .Method<&A::OnCloudSlotsListed>("OnCloudSlotsListed", {"list"})
        .Method<&A::OnCloudSlotsListedAgain>("OnCloudSlotsListedAgain", {"list"})
        .Method<&A::OnCloudSlotsListedAgainFailed>("OnCloudSlotsListedAgainFailed", {"code", "message"})
        .ParamType(0, "System.Object")
        .Method<&A::OnCloudSlotsRefreshed>("OnCloudSlotsRefreshed", {"list"})
        .ParamType(0, "System.Object")
        .Method<&A::OnCloudSlotsRefreshFailed>("OnCloudSlotsRefreshFailed", {"code", "message"})
        .Method<&A::OnCloudSlotDownloaded>("OnCloudSlotDownloaded", {"text", "slotText"})
        .Method<&A::OnCloudSlotPictureDownloaded>("OnCloudSlotPictureDownloaded", {"text", "slotText"})
        .Method<&A::OnSlotSaved>("OnSlotSaved", {"ok"})
        .Method<&A::StartNoticeFetch>("StartNoticeFetch")
        .Method<&A::NoticeFetchRoutine>("NoticeFetchRoutine")
        .ReturnType("System.Collections.IEnumerator");
    DefineAppManagerScreens(m, builder);
    DefineAppManagerCloud(m, builder.Get());
    using N = NoticeFetch;
    // Registered with an empty namespace inside AppManager, which yields the name
    // "AppManager/NoticeFetch" that NoticeFetchRoutine looks up. MoveNext is marked as an override
    // so that the runtime's iterator calls reach it.
    BoundedGetFields<N>(m.DefineClass<N>("", "NoticeFetch")
        .NestedIn(builder.Get())
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("manager", &N::manager, "AppManager")
        .Field("address", &N::address))
        .Method<&N::MoveNext>("MoveNext")
        .Override()
        .Method<&N::Dispose>("Dispose");
    using R = UpdateCheckRequest;
    // Kept in the app's namespace because NewRequest finds it through AppClassNamed. OnAnswer
    // takes a plain System.Object to fit the callback type it is bound with and casts it itself.
    m.DefineClass<R>(kAppNamespace, "UpdateCheckRequest")
        .Field("manager", &R::manager, "AppManager")
        .Method<&R::OnAnswer>("OnAnswer", {"result"})
        .ParamType(0, "System.Object")
        .Method<&R::OnFailure>("OnFailure", {"code", "message"})
        .Method<&R::OnNumber>("OnNumber", {"value"});
}
} // namespace Kavrim
