// The app manager's account sign-in, profile sync and cloud save slots.
//
// Everything the server sends is untrusted: download addresses must be https
// (plain http only to a loopback host), a slot download larger than a state
// file (its picture's, than a slot's picture) fails, a failed download never
// touches the slot's file, and a date the server garbles is skipped with a
// log line instead of raising.
#include "scripts/app/services/AppManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "EngineCallWrappers.h"
#include "scripts/app/platform/AppFileLimits.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/framework/FileDownloader.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/PlayerProfile.h"
#include "scripts/app/services/SaveTexts.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"
#include "utils/RegularFile.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

constexpr const char* kObjectCallback = "System.Action`1[System.Object]";
constexpr const char* kNumberCallback = "System.Action`1[System.Int32]";
constexpr const char* kErrorCallback = "ApiErrorCallback";
constexpr const char* kTextCallback = "System.Action`1[System.String]"; // a message popup's close
constexpr const char* kDownloadCallback = "System.Action`2[System.String,System.String]";
constexpr const char* kWaitKey = "signin_wait";
constexpr const char* kSignedInTitleKey = "signin_done_title";
constexpr const char* kSignedInMessageKey = "signin_done_message";
constexpr const char* kSignInFailedTitleKey = "signin_failed_title";
constexpr const char* kSignInFailedKey = "signin_failed_message";
constexpr const char* kNameTakenKey = "signin_name_taken";
constexpr int32_t kNoProfileCode = 147;
// The services' refusal of a name that another passphrase signs in with.
constexpr int32_t kNameTakenCode = 148;
constexpr int32_t kListFailed = 2;
constexpr int32_t kTimedOut = 3;
constexpr float kUploadDelaySeconds = 0.1f;
constexpr int32_t kUploadRetries = 3;
// A profile is a small JSON text; anything far larger is not one.
constexpr int32_t kProfileMaxBytes = 1 << 20;

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }

WebApiClient* ClientOf(AppManager* m)
{
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(m->webClient))) ScriptRuntime::ThrowNullReference();
    return m->webClient;
}

DelegateObject* Bound(const char* type, ScriptRuntime::Object* target, const char* method, int params) { return BoundCallback(type, target, method, params); }

String* Localized(const char* key) { return Localization::Get(ScriptRuntime::NewString(key)); }
constexpr const char* kCloudNotMadeKey = "save_cloud_not_made";
constexpr const char* kCloudMadeKey = "save_cloud_made";
constexpr const char* kCloudOffKey = "save_cloud_off";
constexpr const char* kCloudUnlistedKey = "save_cloud_unlisted";
constexpr const char* kCloudSignedOutKey = "save_cloud_signed_out";
constexpr const char* kCloudGoesUpKey = "save_cloud_goes_up";
// The service's refusal of a record at a position another record holds.
constexpr int32_t kCloudSlotTakenCode = 409;

// What became of the account's copy of the save being reported (one call), as the person reads it.
bool s_CloudNoted = false;
std::string s_CloudNote;

// The save's outcome in the log (always, as the person is told it) and, for its message, in the person's words.
void NoteCloud(int32_t slot, const std::string& logged, const std::string& told)
{
    VororEngine::DebugApi::Log(Text("save: slot " + std::to_string(slot + 1) + " is " + logged));
    s_CloudNoted = true;
    s_CloudNote = told;
}

bool& Busy(AppManager* m, int32_t i)
{
    if (!m->slotBusy) ScriptRuntime::ThrowNullReference();
    return ScriptRuntime::ArrayAt<bool>(m->slotBusy, i);
}

bool SameText(String* a, String* b)
{
    if (!a || !b) return a == b;
    return ScriptRuntime::StringView(a) == ScriptRuntime::StringView(b);
}

// The slot holds the save of another player than the one signed in now. A
// slot with no player is the home's: whoever signs in takes it up.
bool AnothersSave(AppServices* slots, int32_t slot)
{
    String* held = slots->GetSlotPlayerId(slot);
    String *id = nullptr, *name = nullptr;
    return held && GameServicesManager::LocalPlayer(id, name) && !SameText(held, id);
}

// The slot's save is the player's signed in now: saved here, sent up or brought down by them.
void TakeSlotForThePlayer(AppServices* slots, int32_t slot)
{
    String *id = nullptr, *name = nullptr;
    GameServicesManager::LocalPlayer(id, name);
    slots->SetSlotPlayer(slot, id, name);
}

// The service stores the marker as the web client sent it ("True"); the
// slot keeps it lower-cased, as its marked check reads it.
void StoreServerMarker(AppServices* slots, int32_t slot, String* marker)
{
    std::string text = Utf8(marker);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    slots->SetSlotServerMarker(slot, Text(text));
}

// The server's date text as the app's time number; false (logged) when it does not read as one.
bool ServerTime(String* text, int64_t& out)
{
    ScriptRuntime::DateTime date{};
    if (!text || !ParseDateTime(ScriptRuntime::StringView(text), kServerDateFormat, ScriptRuntime::kDateUtc, date))
    {
        Log("cloud: unreadable server date " + Utf8(text));
        return false;
    }
    out = AppTimeNumber(date);
    return true;
}

// The slot's file here is a save the cloud's copy lacks and must not replace.
// The slot counter counts the saves here since the slot was last in step with
// the cloud: with one, the save here stands unless the cloud's copy was made
// later (on another machine); with none, only a save time later than the
// copy's (a save kept from before the counter) does.
bool SlotHereIsNewer(AppServices* slots, int32_t slot, const CloudSlotRecord* entry)
{
    if (!slots->SlotExists(slot)) return false;
    const bool unsent = slots->GetSlotCounter(slot) > 0;
    if (!HoldsCloudCopy(entry)) return unsent;
    int64_t cloudTime = 0;
    if (!ServerTime(entry->time, cloudTime)) return unsent;
    const int64_t here = SlotTimeNumber(slots->GetSlotServerTime(slot));
    return unsent ? here >= cloudTime : here > cloudTime;
}

// Why the save in the slot here stands against the account's copy (null
// when the copy may replace it). A save the account lacks is the person's
// only copy: the account's never replaces it, newer or not; it goes up when
// it is the later one. While cloud save is off nothing comes down over a
// save here at all: the person was told the saves stay on this device.
const char* KeptFromTheAccount(AppServices* slots, int32_t slot, const CloudSlotRecord* entry, bool cloudOn)
{
    if (!slots->SlotExists(slot)) return nullptr;
    if (!cloudOn) return "cloud save is off";
    // Another player's save in step with their account is kept there: this account's copy may take the slot.
    if (AnothersSave(slots, slot)) return slots->GetSlotCounter(slot) > 0 ? "it is another player's save, not in their account" : nullptr;
    if (SlotHereIsNewer(slots, slot, entry)) return "it is newer than the account's";
    if (slots->GetSlotCounter(slot) > 0) return "it is not in the account";
    return nullptr;
}

void Report(DelegateObject*& callback, bool ok)
{
    DelegateObject* call = callback;
    callback = nullptr;
    if (call) ScriptRuntime::CallDelegate<void, bool>(call, ok);
}

GameServicesManager* GameServices() { return GameServicesManager::get_Instance(); }

// The slot's picture file, beside its state.
std::string SlotPicturePath(AppServices* slots, int32_t slot) { return SaveSlotFiles::ThumbnailPathOf(Utf8(slots->GetSlotPath(slot))); }
} // namespace

// ---- sign-in and profile ---------------------------------------------------------------------

PlayerProfile* AppManager::get_Profile()
{
    if (!profile)
    {
        // Constructed, so that a profile never loaded still uploads an empty item list.
        profile = ScriptRuntime::NewObject(AppClassNamed("PlayerProfile"));
        static_cast<PlayerProfile*>(profile)->Constructor();
    }
    return static_cast<PlayerProfile*>(profile);
}

void AppManager::ShowWaitToast()
{
    String* text = Localized(kWaitKey);
    auto*& slot = GameServicesManager::s_CurrentToast;
    if (!Alive(slot) && Alive(popupHost)) slot = reinterpret_cast<VororEngine::Object*>(popupHost->ShowToast(ScriptRuntime::NewString(""), text, nullptr));
    // The cloud-save switch is the person's: a sign-in leaves it as they set it.
}

void AppManager::CloseWaitToast() { GameServicesManager::CloseCurrentToast(); }

void AppManager::SignInWithGameCenter(String* t0, String* t1, String* t2, String* t3, String* t4, String* t5, String* t6, String*)
{
    ShowWaitToast();
    ClientOf(this)->SignInWithDetails(t0, t1, t2, t3, t4, t5, t6, Bound(kObjectCallback, this, "OnSignInAnswer", 1),
                                      Bound(kErrorCallback, this, "OnSignInError", 2));
}

void AppManager::OnSignedIn()
{
    Log("signed in to the app's services");
    GameServicesManager* services = GameServices();
    // A sign-in at start, not asked for now, says nothing.
    const bool asked = services && services->signInAsked;
    const bool onTheWay = services && services->signInOnTheWay;
    if (services) services->signInOnTheWay = false;
    GameServicesManager::KeepSignIn(services);
    profileInfo = nullptr;
    ClientOf(this)->FetchProfile(Bound(kObjectCallback, this, "OnProfileAnswer", 1), Bound(kErrorCallback, this, "OnRequestFailedLogged", 2));
    if (services) services->TellSignInEnded(true);
    if (AdsSuppressed() && oneShotPrompt) oneShotPrompt = false;
    if (!asked)
    {
        CloseWaitToast();
        return;
    }
    // On the way to a game: told in passing, the game's screen next.
    if (onTheWay)
    {
        CloseWaitToast();
        if (Alive(popupHost))
            GameServicesManager::s_CurrentToast =
                reinterpret_cast<VororEngine::Object*>(popupHost->ShowToast(ScriptRuntime::NewString(""), Localized(kSignedInMessageKey), nullptr));
        return;
    }
    if (!Alive(popupHost))
    {
        Log("signed in: no popup host for the message");
        return;
    }
    // The message's close runs the first handler, the one-shot prompt's when due, then the last.
    DelegateObject* onClose = Bound(kTextCallback, this, "OnSignInMessageClosedFirst", 1);
    if (oneShotPrompt)
    {
        Log("signed in: the one-shot prompt follows the message");
        onClose = ScriptRuntime::CombineDelegates(onClose, Bound(kTextCallback, this, "OnSignInMessageClosedPrompt", 1));
        oneShotPrompt = false;
    }
    onClose = ScriptRuntime::CombineDelegates(onClose, Bound(kTextCallback, this, "OnSignInMessageClosedLast", 1));
    CloseWaitToast();
    signInPopup = reinterpret_cast<ScriptRuntime::Object*>(popupHost->ShowMessage(ScriptRuntime::NewString(""), Localized(kSignedInTitleKey), Localized(kSignedInMessageKey), onClose));
}

void AppManager::OnSignInMessageClosedPrompt(String*) { Log("signed in: one-shot prompt"); }

void AppManager::OnSignInError(int32_t code, String*)
{
    if (code != kNameTakenCode) return OnSignInFailed();
    // The player this passphrase made is not the name's: forgotten here, so
    // that the next sign-in asks again who signs in.
    Log("sign-in: that name signs in with another passphrase");
    GameServicesManager::ForgetPlayer();
    OnSignInFailedSaying(kNameTakenKey);
}

void AppManager::OnSignInFailed() { OnSignInFailedSaying(kSignInFailedKey); }

void AppManager::OnSignInFailedSaying(const char* messageKey)
{
    GameServicesManager* services = GameServices();
    const bool asked = services && services->signInAsked;
    if (services) services->signingIn = services->signInAsked = services->signInOnTheWay = false;
    CloseWaitToast();
    if (asked && Alive(popupHost)) popupHost->ShowMessage(ScriptRuntime::NewString(""), Localized(kSignInFailedTitleKey), Localized(messageKey), nullptr);
    oneShotPrompt = false;
    if (services) services->TellSignInEnded(false);
}

void AppManager::OnProfileAnswer(ScriptRuntime::Object* text) { OnProfileFetched(static_cast<String*>(text)); }

void AppManager::OnProfileFetched(String* profileText)
{
    // Without a tracker only the analytics properties are lost; the age and the slot list still follow.
    if (Alive(tracker))
        static_cast<AnalyticsTracker*>(tracker)->SetUserProperties(profileText, nullptr);
    else
        Log("profile: no analytics tracker for its properties");
    WebApiClient* client = ClientOf(this);
    client->FetchNumber(Bound(kNumberCallback, this, "SetUserAge", 1), Bound(kErrorCallback, this, "OnRequestFailedLogged", 2));
    client->FetchList(Bound(kObjectCallback, this, "OnCloudSlotsListed", 1), Bound(kErrorCallback, this, "OnSlotListFailed", 2));
}

void AppManager::OnRequestFailedLogged(int32_t code, String* message) { Log("request failed " + std::to_string(code) + " " + Utf8(message)); }

void AppManager::OnSlotListFailed(int32_t code, String* message)
{
    OnRequestFailedLogged(code, message);
    CloseSignInPopup();
}

void AppManager::CloseSignInPopup()
{
    if (Alive(signInPopup)) signInPopup = nullptr;
    CloseWaitToast();
}

void AppManager::SignOutOfServer() { ClientOf(this)->SignOut(); }

void AppManager::SyncProfile()
{
    WebApiClient* client = ClientOf(this);
    auto* info = static_cast<ProfileRecord*>(profileInfo);
    String* stored = WebApiClient::GetStoredRecordId();
    if (info && info->owner && stored && SameText(info->owner, stored))
    {
        DownloadToFile(PlayerProfile::GetFilePath(), info->url, Bound(kDownloadCallback, this, "OnProfileDownloaded", 2), nullptr,
                       kProfileMaxBytes);
        return;
    }
    client->FetchItemB(WebApiClient::GetFixedResourceId(), Bound(kObjectCallback, this, "OnProfileInfo", 1),
                       Bound(kErrorCallback, this, "OnProfileInfoFailed", 2));
}

void AppManager::OnProfileInfo(ScriptRuntime::Object* record)
{
    profileInfo = record;
    auto* info = static_cast<ProfileRecord*>(record);
    DownloadToFile(PlayerProfile::GetFilePath(), info ? info->url : nullptr, Bound(kDownloadCallback, this, "OnProfileDownloaded", 2), nullptr,
                   kProfileMaxBytes);
}

void AppManager::OnProfileInfoFailed(int32_t code, String* message)
{
    Log("profile record failed " + std::to_string(code) + " " + Utf8(message));
    if (code == kNoProfileCode) UploadProfile();
}

void AppManager::UploadProfile()
{
    const std::string text = JsonKit::Write(JsonValueOf(get_Profile()->ToDictionary()));
    String* path = PlayerProfile::GetFilePath();
    WriteTextFile(path, Text(text));
    ClientOf(this)->UploadFileForRecord(path, WebApiClient::GetFixedResourceId(), Bound(kObjectCallback, this, "OnAnswerIgnored", 1),
                                        Bound(kErrorCallback, this, "OnRequestFailedLogged", 2));
}

void AppManager::OnProfileDownloaded(String* text, String*)
{
    if (WebApiClient::IsEmptyText(text)) return;
    JsonKit::Value parsed;
    if (!JsonKit::Parse(Utf8(text), parsed))
    {
        Log("profile: the downloaded text is no JSON");
        return;
    }
    ScriptRuntime::Object* value = ScriptValueOf(parsed);
    if (!value) return;
    if (parsed.kind != JsonKit::Kind::Object) ScriptRuntime::ThrowSystemException("InvalidCastException", "Specified cast is not valid.");
    get_Profile()->LoadFromDictionary(static_cast<ScriptRuntime::DictionaryObject*>(value));
}

void AppManager::DownloadToFile(String* path, String* address, DelegateObject* callback, String* extra, int32_t maxBytes)
{
    auto* routine = static_cast<DownloadRoutine*>(ScriptRuntime::NewObject(ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "AppManager/DownloadRoutine")));
    routine->path = path;
    routine->address = address;
    routine->callback = callback;
    routine->extra = extra;
    routine->maxBytes = maxBytes;
    StartCoroutine(routine);
}

void AppManager::WriteTextFile(String* path, String* text)
{
    if (!path) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("path"));
    const std::string target = Utf8(path);
    const std::string bytes = Utf8(text);
    if (std::string why; !ReplaceRegularFile(target, bytes.data(), bytes.size(), why))
        ScriptRuntime::ThrowSystemException("IOException", ("cannot write " + target + ": " + why).c_str());
}

String* AppManager::ReadTextFileIfExists(String* path)
{
    if (!path) return nullptr;
    // The service's answers kept on disk are texts of a few kilobytes; anything else reads as absent.
    std::string text, refused;
    if (!ReadRegularFile(Utf8(path), kMaxKeptTextBytes, "16 MiB", text, refused)) return nullptr;
    return Text(text);
}

bool DownloadRoutine::MoveNext()
{
    if (state < 0) return false;
    const std::string target = Utf8(path);
    if (state == 0)
    {
        Log("download " + target + " from " + Utf8(address));
        state = 1;
        // Received no further than the reader takes: a longer body ends there.
        if (address && IsAllowedServiceBase(Utf8(address)))
            handler = SendBoundedGet(this, address, std::max(maxBytes, 0), &request, &operation);
        else
            Log("download refused: the address is not allowed");
    }
    if (request && !HasEnded(operation))
    {
        current = nullptr;
        return true;
    }
    state = -1;
    if (request)
    {
        if (handler->overLimit)
            VororEngine::DebugApi::LogWarning(Text("download: " + target + " is larger than " + BoundText(uint64_t(std::max(maxBytes, 0))) +
                                                   "; its download stopped there and the file is kept"));
        else if (request->get_isError())
            Log("download failed: " + Utf8(request->get_error()));
        // A whole file or the old one: the bytes go to a partial file beside it, on the disk before it is renamed into place.
        else if (std::string why; !ReplaceRegularFile(target, handler->Bytes(), handler->Size(), why))
            Log("download: cannot write " + target + ": " + why);
        Dispose();
    }
    if (callback) ScriptRuntime::CallDelegate<void, String*, String*>(callback, AppManager::ReadTextFileIfExists(path), extra);
    return false;
}

void DownloadRoutine::Dispose()
{
    state = -1;
    EndBoundedGet(*this);
}

// ---- cloud operation -----------------------------------------------------------------------

void AppManager::BeginOperation(DelegateObject* done, DelegateObject* failed, float seconds)
{
    onOperationDone = done;
    onOperationFailed = failed;
    operationTimer = seconds;
    operationRunning = true;
}

void AppManager::FailOperation(int32_t code)
{
    // A failure ends the operation: the timer's next tick must not report the
    // same operation as a success and wipe the failure code.
    operationRunning = false;
    failureCode = code;
    DelegateObject* failed = onOperationFailed;
    onOperationDone = nullptr;
    onOperationFailed = nullptr;
    if (failed) ScriptRuntime::CallDelegate<void, int32_t>(failed, code);
}

void AppManager::CompleteOperation()
{
    failureCode = 0;
    DelegateObject* done = onOperationDone;
    onOperationDone = nullptr;
    onOperationFailed = nullptr;
    if (done) ScriptRuntime::CallDelegate<void>(done);
}

bool AppManager::IsAnySlotBusy()
{
    for (int32_t i = 0; i < kCloudSlotCount; ++i)
        if (Busy(this, i)) return true;
    return false;
}

void AppManager::ClearSlotBusy(bool skip)
{
    if (skip) return;
    for (int32_t i = 0; i < kCloudSlotCount; ++i) Busy(this, i) = false;
}

CloudSlotRecord* AppManager::GetCloudSlot(int32_t position)
{
    if (!cloudSlots || position < 0 || position >= ScriptRuntime::ListCount(cloudSlots)) return nullptr;
    return CloudSlotAt(cloudSlots, position);
}

bool AppManager::HasCloudSave()
{
    if (!cloudSlots || !IsSignedIn()) return false;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(cloudSlots); ++i)
        if (CloudSlotRecord* entry = CloudSlotAt(cloudSlots, i); entry && !WebApiClient::IsEmptyText(entry->url)) return true;
    return false;
}

String* AppManager::GetCloudSlotId(int32_t position)
{
    CloudSlotRecord* entry = GetCloudSlot(position);
    return entry ? entry->id : nullptr;
}

void AppManager::AdvanceCloudTimers(float seconds)
{
    if (operationRunning)
    {
        operationTimer -= seconds;
        if (operationTimer <= 0)
        {
            operationRunning = false;
            FailOperation(kTimedOut);
        }
        else if (!IsAnySlotBusy())
        {
            operationRunning = false;
            CompleteOperation();
        }
    }
    if (uploadDelayRunning)
    {
        uploadDelay -= seconds;
        if (uploadDelay <= 0)
        {
            uploadDelayRunning = false;
            uploadRetries = kUploadRetries;
            AppServices* slots = get_Services();
            // The value is the slot the service files the record under: the slot's own.
            UploadSlot(targetSlot, targetSlot, targetSlot, slots->GetSlotServerTime(targetSlot), slots->GetSlotServerLabel(targetSlot),
                       slots->IsSlotServerMarked(targetSlot));
        }
    }
}

// ---- slot list and downloads -------------------------------------------------------------

void AppManager::OnCloudSlotsListed(ScriptRuntime::Object* list)
{
    cloudSlots = CloudSlotsOf(list);
    const int32_t count = ScriptRuntime::ListCount(cloudSlots);
    Log("cloud slots " + std::to_string(count));
    for (int32_t i = 0; i < count; ++i)
        if (CloudSlotRecord* entry = CloudSlotAt(cloudSlots, i))
            Log("  " + std::to_string(i) + " " + Utf8(entry->id) + " " + Utf8(entry->label) + " " + Utf8(entry->marker) + " " + Utf8(entry->time));
    SyncCloudSlots();
    // Only here, once a sign-in: a screen's sync while such an upload runs must not send the slot twice.
    ResendUnsentSlots();
}

void AppManager::RefreshCloudSlots()
{
    // Signed in, with no download or upload of a slot running: the list as
    // the service has it now, a save of another machine of this player among it.
    if (!IsSignedIn() || IsAnySlotBusy() || cloudListAsked) return;
    cloudListAsked = true;
    ClientOf(this)->FetchList(Bound(kObjectCallback, this, "OnCloudSlotsListedAgain", 1), Bound(kErrorCallback, this, "OnCloudSlotsListedAgainFailed", 2));
}

void AppManager::OnCloudSlotsListedAgain(ScriptRuntime::Object* list)
{
    cloudListAsked = false;
    // A slot busy meanwhile (a save here, a sign-in's sync) keeps to its own list.
    if (IsAnySlotBusy()) return;
    cloudSlots = CloudSlotsOf(list);
    Log("cloud slots listed again " + std::to_string(ScriptRuntime::ListCount(cloudSlots)));
    SyncCloudSlots();
}

void AppManager::OnCloudSlotsListedAgainFailed(int32_t code, String* message)
{
    cloudListAsked = false;
    // The slots shown stay as they were: the next screen asks again.
    Log("cloud slots not listed again " + std::to_string(code) + " " + Utf8(message));
}

void AppManager::ResendUnsentSlots()
{
    // Cloud save off: the saves made here stay here until it is on again and a save goes up.
    if (!cloudAutoSave) return Log("cloud save is off: no slot is sent");
    AppServices* slots = get_Services();
    for (int32_t i = 0; i < kCloudSlotCount; ++i)
    {
        CloudSlotRecord* entry = CloudSlotAt(cloudSlots, i);
        // Another player's save never goes into this player's account.
        if (Busy(this, i) || AnothersSave(slots, i) || (HoldsCloudCopy(entry) && SameText(slots->GetSlotDigest(i), entry->digest)) || !SlotHereIsNewer(slots, i, entry)) continue;
        Log("cloud slot " + std::to_string(i) + " is newer here: sent again");
        StartUpload(i, i, i, slots->GetSlotServerTime(i), slots->GetSlotServerLabel(i), slots->IsSlotServerMarked(i), true);
    }
}

void AppManager::SyncCloudSlots()
{
    Log("cloud sync");
    if (!cloudSlots) return;
    ClearSlotBusy(false);
    AppServices* slots = get_Services();
    const int32_t count = std::min(ScriptRuntime::ListCount(cloudSlots), kCloudSlotCount);
    bool pictureOnly[kCloudSlotCount] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        CloudSlotRecord* entry = CloudSlotAt(cloudSlots, i);
        if (!HoldsCloudCopy(entry)) continue; // the service holds no copy here: the local slot stays
        Log("cloud slot " + std::to_string(i) + " " + Utf8(entry->label) + " " + Utf8(entry->marker) + " " + Utf8(entry->time));
        if (SameText(slots->GetSlotDigest(i), entry->digest ? entry->digest : ScriptRuntime::NewString("")))
        {
            // The same state, come down before its picture could (an earlier download, or an app
            // that fetched no pictures): the picture alone, of this very state.
            std::error_code ignored;
            Busy(this, i) = pictureOnly[i] = HoldsCloudPicture(entry) && !std::filesystem::exists(SlotPicturePath(slots, i), ignored);
            continue;
        }
        // Always in the log, as the save's outcome is: a person asking where their save went reads why it stayed.
        if (const char* why = KeptFromTheAccount(slots, i, entry, cloudAutoSave))
        {
            VororEngine::DebugApi::Log(Text("save: slot " + std::to_string(i + 1) + " here is kept, the account's copy not brought down: " + why));
            continue;
        }
        Busy(this, i) = true;
    }
    // Every differing slot is marked before the first download starts: a download
    // can end inside its own start (refused, or answered before the first poll),
    // and only the last one to end may fetch the list again.
    if (!IsAnySlotBusy()) return;
    downloadsStarted = true;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!Busy(this, i)) continue;
        CloudSlotRecord* entry = CloudSlotAt(cloudSlots, i);
        if (pictureOnly[i])
        {
            Log("cloud slot " + std::to_string(i) + " has no picture here: downloading it");
            DownloadSlotPicture(i, entry);
            continue;
        }
        Log("cloud slot " + std::to_string(i) + " differs: downloading " + Utf8(entry->id));
        // The slot's picture is of the state the download replaces: it goes first, so the
        // slot shows no picture rather than another state's, however the download ends;
        // the copy's own comes down once its state is in.
        std::error_code ignored;
        std::filesystem::remove(SlotPicturePath(slots, i), ignored);
        DownloadToFile(slots->GetSlotPath(i), entry->url, Bound(kDownloadCallback, this, "OnCloudSlotDownloaded", 2), Text(std::to_string(i)),
                       kStateFileMaxBytes);
    }
}

void AppManager::DownloadSlotPicture(int32_t slot, CloudSlotRecord* entry)
{
    DownloadToFile(Text(SlotPicturePath(get_Services(), slot)), entry->picture, Bound(kDownloadCallback, this, "OnCloudSlotPictureDownloaded", 2),
                   Text(std::to_string(slot)), int32_t(kMaxSlotPictureBytes));
}

void AppManager::OnCloudSlotDownloaded(String*, String* slotText)
{
    int32_t slot = -1;
    if (ParseInt32Text(Utf8(slotText), slot) && slot >= 0 && slot < kCloudSlotCount)
    {
        // The slot holds the cloud's state now (a failed download left it as it was, and
        // no picture goes beside that): the copy's picture comes down before the slot is done.
        CloudSlotRecord* entry = CloudSlotAt(cloudSlots, slot);
        const bool came = entry && SameText(get_Services()->GetSlotDigest(slot), entry->digest);
        if (came) TakeSlotForThePlayer(get_Services(), slot);
        if (came && HoldsCloudPicture(entry)) return DownloadSlotPicture(slot, entry);
    }
    OnCloudSlotPictureDownloaded(nullptr, slotText);
}

void AppManager::OnCloudSlotPictureDownloaded(String*, String* slotText)
{
    int32_t slot = -1;
    if (ParseInt32Text(Utf8(slotText), slot) && slot >= 0 && slot < kCloudSlotCount)
    {
        Busy(this, slot) = false;
    }
    if (IsAnySlotBusy()) return;
    if (downloadsStarted)
    {
        downloadsStarted = false;
        ClientOf(this)->FetchList(Bound(kObjectCallback, this, "OnCloudSlotsRefreshed", 1), Bound(kErrorCallback, this, "OnCloudSlotsRefreshFailed", 2));
        return;
    }
    Log("cloud downloads done");
    if (failureCode != 0) return;
    if (onOperationDone)
    {
        DelegateObject* done = onOperationDone;
        onOperationDone = nullptr;
        operationRunning = false;
        ScriptRuntime::CallDelegate<void>(done);
    }
}

void AppManager::OnCloudSlotsRefreshed(ScriptRuntime::Object* list)
{
    cloudSlots = CloudSlotsOf(list);
    const int32_t count = ScriptRuntime::ListCount(cloudSlots);
    Log("cloud slots refreshed " + std::to_string(count));
    AppServices* slots = get_Services();
    for (int32_t i = 0; i < count; ++i)
    {
        CloudSlotRecord* entry = CloudSlotAt(cloudSlots, i);
        int64_t time = 0;
        if (!HoldsCloudCopy(entry) || !slots->SlotExists(i) || !ServerTime(entry->time, time)) continue;
        // A save here that the copy lacks keeps its own time, and goes up at the next sign-in.
        if (slots->GetSlotCounter(i) > 0 && !SameText(slots->GetSlotDigest(i), entry->digest)) continue;
        slots->SetSlotServerTime(i, time);
        slots->SetSlotCounter(i, 0);
        slots->SetSlotServerLabel(i, entry->label);
        if (entry->marker) StoreServerMarker(slots, i, entry->marker);
    }
}

void AppManager::OnCloudSlotsRefreshFailed(int32_t code, String* message)
{
    Log("cloud slot refresh failed " + std::to_string(code) + " " + Utf8(message));
    FailOperation(kListFailed);
}

// ---- saves and uploads ---------------------------------------------------------------------

int32_t AppManager::ChooseSaveSlot(int32_t count)
{
    AppServices* slots = get_Services();
    int32_t slot = count;
    for (int32_t i = 0; i <= kLastUserSlot && i < count; ++i)
        if (!slots->SlotExists(i))
        {
            slot = i;
            break;
        }
    ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
    return monitor && monitor->IsOnline() ? slot : kResumeSlot;
}

void AppManager::SaveToFreeSlot(int32_t count, DelegateObject* callback)
{
    const int32_t slot = ChooseSaveSlot(count);
    AppServices* slots = get_Services();
    // The temporary slot goes only once the server has it: an offline save still waiting is kept.
    if (slot != kResumeSlot && !HasPendingOfflineSave()) slots->DeleteSlot(kResumeSlot);
    SaveToSlot(slot, callback);
}

void AppManager::SaveToSlot(int32_t slot, DelegateObject* callback)
{
    Log("saving to slot " + std::to_string(slot));
    s_CloudNoted = false;
    targetSlot = slot;
    saveCallback = callback;
    get_Services()->SaveSlot(slot, Bound("System.Action`1[System.Boolean]", this, "OnSlotSaved", 1));
}

void AppManager::OnSlotSaved(bool ok)
{
    const bool signedIn = IsSignedIn();
    Log(std::string("slot saved ") + (ok ? "1" : "0") + (signedIn ? " signed in" : " signed out") + (cloudSlots ? " listed" : " unlisted"));
    uploadDelayRunning = false;
    if (ok)
    {
        AppServices* slots = get_Services();
        // The app's time number, in whole seconds as the server's times are read into it.
        slots->SetSlotServerTime(targetSlot, TimeUtils::NowMillis() / 1000);
        slots->SetSlotServerLabel(targetSlot, slots->GetGameLanguage());
        // One more save here the cloud has not got; its upload's answer sets it back.
        if (targetSlot >= 0 && targetSlot <= kLastUserSlot) slots->SetSlotCounter(targetSlot, slots->GetSlotCounter(targetSlot) + 1);
        TakeSlotForThePlayer(slots, targetSlot);
        if (targetSlot == kResumeSlot)
            SetPendingOfflineSave(1);
        else if (signedIn && cloudAutoSave && cloudSlots)
        {
            uploadDelay = kUploadDelaySeconds;
            uploadDelayRunning = true;
        }
        // A person who signed out knows the saves stay here; one whose kept
        // sign-in did not come back (the server down at the start) is told.
        else if (!signedIn && !GetStoredFlag())
            VororEngine::DebugApi::Log(Text("save: slot " + std::to_string(targetSlot + 1) + " is on this device only: not signed in"));
        else if (!cloudAutoSave)
            NoteCloud(targetSlot, "on this device only: cloud save is off", Utf8(Localized(kCloudOffKey)));
        else if (!signedIn)
            NoteCloud(targetSlot, "on this device only: the kept sign-in has not come back; it goes up at the next sign-in",
                      Utf8(Localized(kCloudSignedOutKey)));
        else
            // It goes up with the next sign-in's list, as every save the account lacks.
            NoteCloud(targetSlot, "on this device only: the account's slots are not listed yet", Utf8(Localized(kCloudUnlistedKey)));
        AnalyticsTracker::CountAction();
        if (uploadDelayRunning) return;
    }
    Report(saveCallback, ok);
}

void AppManager::UploadTemporarySlot(int32_t position, DelegateObject* callback)
{
    Log("placing the temporary slot at " + std::to_string(position));
    placeCallback = callback;
    AppServices* slots = get_Services();
    UploadSlot(kResumeSlot, position, position, slots->GetSlotServerTime(kResumeSlot), slots->GetSlotServerLabel(kResumeSlot),
               slots->IsSlotServerMarked(kResumeSlot));
}

void AppManager::UploadSlot(int32_t local, int32_t position, int32_t value, int64_t time, String* label, bool marked)
{
    StartUpload(local, position, value, time, label, marked, false);
}

void AppManager::StartUpload(int32_t local, int32_t position, int32_t value, int64_t time, String* label, bool marked, bool resend, bool relisted)
{
    auto* request = static_cast<UploadRequest*>(ScriptRuntime::NewObject(AppClassNamed("UploadRequest")));
    request->localSlot = local;
    request->position = position;
    request->value = value;
    request->time = time;
    request->label = label;
    request->marked = marked;
    request->manager = this;
    request->resend = resend;
    request->relisted = relisted;
    Log("upload slot " + std::to_string(local) + " to " + std::to_string(position) + " " + std::to_string(time) + " " + Utf8(label));
    AppServices* slots = get_Services();
    ClientOf(this)->UploadSaveSlot(slots->GetSlotPath(local), GetCloudSlotId(position), slots->GetSlotDigest(local), value, time, label, marked,
                                   GetPlatformCode(), Bound(kObjectCallback, request, "OnAnswer", 1), Bound(kErrorCallback, request, "OnFailure", 2));
}

void UploadRequest::OnAnswer(ScriptRuntime::Object* answer)
{
    auto* record = static_cast<SaveRecord*>(answer);
    if (record && !SameText(record->status, WebApiClient::s_SavedStatus))
    {
        Log("upload done for " + std::to_string(position));
        if (position < 0 || position > kLastUserSlot)
        {
            // Only the temporary slot has no cloud place of its own.
            Report(manager->saveCallback, false);
            return;
        }
        if (!manager->cloudSlots) manager->cloudSlots = ScriptRuntime::NewList(AppClassNamed("CloudSlotRecord"));
        while (ScriptRuntime::ListCount(manager->cloudSlots) <= position)
        {
            ScriptRuntime::Object* empty = ScriptRuntime::NewObject(AppClassNamed("CloudSlotRecord"));
            ScriptRuntime::ListAdd(manager->cloudSlots, &empty);
        }
        CloudSlotRecord* entry = CloudSlotAt(manager->cloudSlots, position);
        entry->id = record->id;
        entry->digest = record->digest;
        entry->time = record->time;
        entry->label = record->label;
        entry->marker = record->marked;
        AppServices* slots = manager->get_Services();
        int64_t serverTime = 0;
        if (ServerTime(record->time, serverTime)) slots->SetSlotServerTime(position, serverTime);
        slots->SetSlotServerLabel(position, record->label);
        if (record->marked) StoreServerMarker(slots, position, record->marked);
        if (localSlot == kResumeSlot && manager->placeCallback)
        {
            slots->CopySlot(kResumeSlot, position);
            Report(manager->placeCallback, true);
        }
        // In step once the cloud holds what is here: a save made while this went up is still to send.
        if (SameText(slots->GetSlotDigest(position), record->digest))
        {
            slots->SetSlotCounter(position, 0);
            TakeSlotForThePlayer(slots, position);
        }
        if (!resend)
        {
            if (manager->saveCallback) NoteCloud(position, "on this device and in the account", Utf8(Localized(kCloudMadeKey)));
            Report(manager->saveCallback, true);
        }
        return;
    }
    if (resend)
    {
        Log("upload of slot " + std::to_string(position) + " refused: sent again at the next sign-in");
        return;
    }
    // Refused: tried again while retries are left.
    const int32_t left = manager->uploadRetries--;
    if (left <= 0)
        manager->OnUploadLost(nullptr);
    else
        manager->UploadSlot(localSlot, position, value, time, label, marked);
}

void UploadRequest::OnFailure(int32_t code, String* message)
{
    Log("upload failed " + std::to_string(code) + " " + Utf8(message));
    if (code == kCloudSlotTakenCode && !relisted && position >= 0 && position <= kLastUserSlot)
    {
        // Another machine of this player made the slot's record after this one
        // listed the slots: listed anew, the save goes into that record, the
        // latest save of the slot standing.
        Log("cloud slot " + std::to_string(position) + " was made elsewhere meanwhile: the slots are listed again");
        ClientOf(manager)->FetchList(Bound(kObjectCallback, this, "OnRelisted", 1), Bound(kErrorCallback, this, "OnRelistFailed", 2));
        return;
    }
    if (resend) return; // the slot stays as it is, and is sent again at the next sign-in
    if (localSlot == kResumeSlot && manager->placeCallback) Report(manager->placeCallback, false);
    manager->OnUploadLost(message);
}

void UploadRequest::OnRelisted(ScriptRuntime::Object* list)
{
    manager->cloudSlots = CloudSlotsOf(list);
    manager->StartUpload(localSlot, position, value, time, label, marked, resend, true);
}

void UploadRequest::OnRelistFailed(int32_t code, String* message)
{
    relisted = true;
    OnFailure(code, message);
}

// The slot is saved here whatever became of its cloud copy: the save reports
// that it is kept (a "Not saved" would send the person to save again, and the
// slot's picture would never be written), and the person is told that the
// copy in the account was not made, and why when the client says: in the
// save's own message, so that one message with one OK tells both.
void AppManager::OnUploadLost(String* reason)
{
    if (!saveCallback) return;
    // Every save the account lacks goes up with the next sign-in's list.
    std::string text = Utf8(Localized(kCloudNotMadeKey)) + " " + Utf8(Localized(kCloudGoesUpKey));
    const bool said = reason && ScriptRuntime::GetStringLength(reason) > 0;
    if (said) text += "\n" + Utf8(reason);
    NoteCloud(targetSlot, "on this device only: its upload failed" + (said ? ": " + Utf8(reason) : std::string()) + "; it goes up at the next sign-in",
              text);
    // Reported first: the save's own notice closes when it hears.
    Report(saveCallback, true);
    // No message of the save took it: told on its own.
    String* untold = TakeCloudNote();
    if (untold && Alive(popupHost)) popupHost->ShowToast(ScriptRuntime::NewString(""), untold, nullptr);
}

String* AppManager::TakeCloudNote()
{
    if (!s_CloudNoted) return nullptr;
    s_CloudNoted = false;
    return Text(s_CloudNote);
}

void AppManager::ChangeLastCloudSlot()
{
    const int32_t count = cloudSlots ? ScriptRuntime::ListCount(cloudSlots) : 0;
    if (count == 0) return;
    ChangeCloudSlot(GetCloudSlotId(count - 1));
}

void AppManager::ChangeCloudSlot(String* id)
{
    if (!id) return;
    Log("change cloud slot " + Utf8(id));
    ClientOf(this)->PostSaveRecordChange(id, Bound(kObjectCallback, this, "OnAnswerIgnored", 1), Bound(kErrorCallback, this, "OnRequestFailedLogged", 2));
}

void DefineAppManagerCloud(ScriptRuntime::ModuleBuilder& m, ScriptRuntime::Class* manager)
{
    using U = UploadRequest;
    m.DefineClass<U>(kAppNamespace, "UploadRequest")
        .Field("localSlot", &U::localSlot)
        .Field("position", &U::position)
        .Field("value", &U::value)
        .Field("time", &U::time)
        .Field("label", &U::label)
        .Field("marked", &U::marked)
        .Field("manager", &U::manager, "AppManager")
        .Field("resend", &U::resend)
        .Field("relisted", &U::relisted)
        .Method<&U::OnAnswer>("OnAnswer", {"record"})
        .ParamType(0, "System.Object")
        .Method<&U::OnFailure>("OnFailure", {"code", "message"})
        .Method<&U::OnRelisted>("OnRelisted", {"list"})
        .ParamType(0, "System.Object")
        .Method<&U::OnRelistFailed>("OnRelistFailed", {"code", "message"});
    using D = DownloadRoutine;
    BoundedGetFields<D>(m.DefineClass<D>("", "DownloadRoutine")
        .NestedIn(manager)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("path", &D::path)
        .Field("address", &D::address)
        .Field("callback", &D::callback, kDownloadCallback)
        .Field("extra", &D::extra)
        .Field("maxBytes", &D::maxBytes))
        .Method<&D::MoveNext>("MoveNext")
        .Override()
        .Method<&D::Dispose>("Dispose");
    DefinePlayerProfile(m);
}
} // namespace Kavrim
