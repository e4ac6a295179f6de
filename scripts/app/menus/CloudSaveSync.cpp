/*
 * Brings the local save slots and the account's remote saves together, and separately saves the
 * running game into one slot and uploads it. SyncAll lists the remote saves, OnList starts a
 * download or an upload for a slot that needs one, and CloudSyncWait polls the shared done flags
 * until the transfers have reported back or time runs out. SaveSlotToCloud passes through list and
 * save callbacks and leaves a pending flag that Update turns into an upload. CloudSyncCall objects
 * carry the delegates and the slot between callbacks. Start has to create the per-slot arrays
 * before either path runs.
 */
#include "scripts/app/menus/CloudSaveSync.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/framework/FileDownloader.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/menus/SaveFileCompressor.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/SaveTexts.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"
#include "utils/RegularFile.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

// Delegate type names for BoundCallback. The type has to fit the bound method's parameters:
// OnListError(code, message) goes with kErrorCallback, OnSaved(ok) with kFlagCallback.
constexpr const char* kObjectCallback = "System.Action`1[System.Object]";
constexpr const char* kErrorCallback = "ApiErrorCallback";
constexpr const char* kFlagCallback = "System.Action`1[System.Boolean]";
// UploadStep tests this together with kSlotCount, so the smaller of the two decides.
constexpr int32_t kUploadSlotLimit = 4;
// What the slot's reader takes of a downloaded slot (SaveFileCompressor reads at most 1 MiB).
constexpr int32_t kMaxCloudSlotBytes = 1 << 20;

void Note(const std::string& line) { VelmoraDebug::Log(Text(line)); }

ScriptRuntime::Class* Named(const char* name) { return AppClassNamed(name); }

// The slot stays -1 for a call about the whole list, as in SyncAll. Callbacks that index the
// per-slot arrays, such as OnSlotUploaded, need a call made with a real slot.
CloudSyncCall* NewCall(CloudSaveSync* sync, DelegateObject* success, DelegateObject* failure, int32_t slot = -1)
{
    auto* call = static_cast<CloudSyncCall*>(ScriptRuntime::NewObject(Named("CloudSyncCall")));
    call->sync = sync;
    call->success = success;
    call->failure = failure;
    call->slot = slot;
    return call;
}

// A null delegate is allowed; the code is then dropped.
void Fail(DelegateObject* failure, int32_t code)
{
    if (failure) ScriptRuntime::CallDelegate<void, int32_t>(failure, code);
}

// Raises a null-reference error when the component is not alive, so a caller can use the result
// unchecked. SyncAll and SaveSlotToCloud rely on this when they go on to use webApi directly.
WebApiClient* Api(CloudSaveSync* s)
{
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(s->webApi))) ScriptRuntime::ThrowNullReference();
    return s->webApi;
}
SaveSlotStore* Store(CloudSaveSync* s)
{
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(s->slotStore))) ScriptRuntime::ThrowNullReference();
    return s->slotStore;
}

// Returns a reference into the script array, so assigning to the result changes the element that
// AllDownloadsDone reads.
bool& DoneFlag(CloudSaveSync* s, int32_t slot) { return ScriptRuntime::ArrayAt<bool>(s->downloadDone, slot); }
String* SyncedTime(CloudSaveSync* s, int32_t slot) { return ScriptRuntime::ArrayAt<String*>(s->syncedTimes, slot); }
// Null is stored as an empty string, which CompareTimes takes as never synchronised.
void SetSyncedTime(CloudSaveSync* s, int32_t slot, String* time) { ScriptRuntime::ArraySetRef(s->syncedTimes, slot, time ? time : ScriptRuntime::NewString("")); }
String* SlotEntry(CloudSaveSync* s, int32_t slot) { return ScriptRuntime::ArrayAt<String*>(Store(s)->slots, slot); }
// Changes the store's array only; OnList calls SaveSlotList after its loop.
void SetSlotEntry(CloudSaveSync* s, int32_t slot, String* path) { ScriptRuntime::ArraySetRef(Store(s)->slots, slot, path); }

// The copy that travels: the slot file's compressed form while compression is on.
String* Travelling(String* path) { return CloudSaveSync::s_Compress ? Text(Utf8(path) + kCompressedSuffix) : path; }

void Compress(String* path)
{
    // Has to run before the upload that sends Travelling(path), since that name is the file
    // written here. With compression off both leave the slot file as it is.
    if (CloudSaveSync::s_Compress) SaveFileCompressor::CompressFile(path);
}

// The casts are unchecked, so cloudSlot must tell the real type: true for an entry of the slot
// list, false for an upload's answer. An upload's answer gives no url, so a record made from it
// cannot be handed to StartDownload.
CloudSaveRecord* RecordOf(ScriptRuntime::Object* from, bool cloudSlot)
{
    auto* record = static_cast<CloudSaveRecord*>(ScriptRuntime::NewObject(Named("CloudSaveRecord")));
    if (cloudSlot)
    {
        auto* slot = static_cast<CloudSlotRecord*>(from);
        record->time = slot->time;
        record->id = slot->id;
        record->url = slot->url;
    }
    else
    {
        auto* save = static_cast<SaveRecord*>(from);
        record->time = save->time;
        record->id = save->id;
    }
    return record;
}

// The two times in date order: <0 remote older, 0 same, >0 remote newer. An
// empty or unreadable synchronised time counts as remote newer; an unreadable
// remote time as the same (nothing moves on a date the server garbled).
int CompareTimes(String* remote, String* synced)
{
    ScriptRuntime::DateTime r{}, s{};
    if (!remote || !ParseDateTime(ScriptRuntime::StringView(remote), kServerDateFormat, ScriptRuntime::kDateUtc, r))
    {
        Note("cloud sync: unreadable remote time " + Utf8(remote));
        return 0;
    }
    // With a remote time of 10:00, a synchronised time of 09:00 gives 1 and OnList downloads;
    // 11:00 gives -1 and it uploads; 10:00 gives 0 and the slot is left alone. Both texts are read
    // with the same format and as UTC, which makes their ticks comparable.
    if (WebApiClient::IsEmptyText(synced) || !ParseDateTime(ScriptRuntime::StringView(synced), kServerDateFormat, ScriptRuntime::kDateUtc, s)) return 1;
    return r.Ticks() < s.Ticks() ? -1 : (r.Ticks() > s.Ticks() ? 1 : 0);
}

// The target is the file that the received bytes replace, so callers pass the travelling name and
// not the slot's own path. The coroutine object holds what the download needs, so several slots
// can download side by side.
void StartDownload(CloudSaveSync* s, CloudSaveRecord* record, String* target, int32_t slot)
{
    auto* download = static_cast<CloudSlotDownload*>(ScriptRuntime::NewObject(Named("CloudSlotDownload")));
    download->sync = s;
    download->record = record;
    download->target = target;
    download->slot = slot;
    s->StartCoroutine(download);
}

// The slot's copy goes up filed under its own slot: into the service's record
// of the slot when it has one (a second record for a slot is refused), else a new one.
void Upload(CloudSaveSync* s, String* path, int32_t slot, String* remoteId)
{
    // No error callback is given: a failed upload leaves the slot's done flag false, and
    // CloudSyncWait then ends with its time-out.
    CloudSyncCall* call = NewCall(s, nullptr, nullptr, slot);
    Api(s)->UploadSave(Travelling(path), remoteId, slot, s->platformCode, BoundCallback(kObjectCallback, call, "OnSlotUploaded", 1), nullptr);
}
} // namespace

// Decides both whether Compress writes a file and which name Travelling returns. It should not
// change between the two: SaveSlotToCloud compresses in OnSaved but asks for the name later, in
// UploadStep.
bool CloudSaveSync::s_Compress = true;

void CloudSaveSync::Start()
{
    // The arrays come first because LoadSyncedTimes writes into syncedTimes. Their index is the
    // slot number throughout.
    downloadDone = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Boolean"), kSlotCount);
    syncedTimes = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), kSlotCount);
    remoteRecords = ScriptRuntime::NewArray(Named("CloudSaveRecord"), kSlotCount);
    LoadSyncedTimes();
    // Turns the engine's platform number into the code sent with an upload; a number not listed
    // here gives 1.
    switch (EngineCall::Application_get_platform())
    {
    case 31: platformCode = 0; break;
    case 11: platformCode = 3; break;
    case 8: platformCode = 2; break;
    default: platformCode = 1;
    }
    uploadSlot = -1;
}

// The flag is cleared before the step runs, so one finished save starts one upload and not another
// at the next update.
void CloudSaveSync::Update()
{
    if (!uploadPending) return;
    uploadPending = false;
    UploadStep(true);
}

void CloudSaveSync::LoadSyncedTimes()
{
    // A line's position is its slot. With two stored lines the third slot gets an empty time, and
    // with nothing stored all of them do; a used slot that also has a remote copy is then
    // downloaded at the next SyncAll.
    const std::string stored = Prefs::GetString(kSyncedTimesKey, "");
    ScriptRuntime::Array* lines = stored.empty() ? nullptr : SaveSlotFiles::SplitLines(Text(stored));
    for (int32_t i = 0; i < kSlotCount; ++i)
        SetSyncedTime(this, i, lines && i < int32_t(ScriptRuntime::GetArrayLength(lines)) ? ScriptRuntime::ArrayAt<String*>(lines, i) : nullptr);
}

// Joins the times of all slots into one preference value, so a change to a single slot rewrites
// the whole text.
void CloudSaveSync::StoreSyncedTimes() { VororEngine::PlayerPrefs::SetString(ScriptRuntime::NewString(kSyncedTimesKey), SaveSlotFiles::JoinLines(syncedTimes)); }

// The flags cover uploads as well as downloads: OnList clears one for either kind of transfer, and
// OnSlotUploaded or CloudSlotDownload sets it again.
bool CloudSaveSync::AllDownloadsDone()
{
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (!DoneFlag(this, i)) return false;
    return true;
}

// A slot of -1 means that no upload is set up; UploadStep refuses it.
void CloudSaveSync::ResetUpload()
{
    uploadSlot = -1;
    uploadDone = nullptr;
}

void CloudSaveSync::SyncAll(DelegateObject* success, DelegateObject* failure)
{
    Note("cloud sync: all slots");
    // Runs before the sign-in test, so the slots are validated for a signed-out player too.
    Store(this)->ValidateSlots();
    if (!Api(this)->IsSignedIn()) return Fail(failure, kSyncNotSignedIn);
    // The delegates travel in the call object because the list arrives later: OnList hands them on
    // to CloudSyncWait, and OnListError uses the failure one.
    CloudSyncCall* call = NewCall(this, success, failure);
    webApi->ListSaves(BoundCallback(kObjectCallback, call, "OnList", 1), BoundCallback(kErrorCallback, call, "OnListError", 2));
}

void CloudSyncCall::OnListError(int32_t code, String* message)
{
    Note("cloud sync: list failed " + std::to_string(code) + " " + Utf8(message));
    Fail(failure, kSyncListFailed);
}

// Decides for each slot by two questions, whether the device has a file and whether the service
// has a copy. Only the service: download. Only the device: upload. Both: the dates decide.
// Neither: nothing moves. The transfers run on their own after this returns, and CloudSyncWait
// reports their end.
void CloudSyncCall::OnList(ScriptRuntime::Object* list)
{
    ScriptRuntime::ListObject* remote = CloudSlotsOf(list);
    CloudSaveSync* s = sync;
    SaveSlotStore* store = Store(s);
    // Slots count as done until a transfer is started for them, so those that need none do not
    // hold up the wait.
    for (int32_t i = 0; i < kSlotCount; ++i) DoneFlag(s, i) = true;
    bool anyCopy = false;
    for (int32_t c = 0; c < kSlotCount; ++c) anyCopy |= HoldsCloudCopy(CloudSlotAt(remote, c));
    // With nothing on either side success is reported at once, without a wait coroutine.
    if (!anyCopy && store->CountUsedSlots() == 0)
    {
        if (success) ScriptRuntime::CallDelegate<void>(success);
        return;
    }
    for (int32_t c = 0; c < kSlotCount; ++c)
    {
        const bool inUse = store->HoldsSlotFile(c);
        CloudSlotRecord* entry = CloudSlotAt(remote, c);
        // A record whose file never came is no copy, but the slot's upload goes into it.
        String* remoteId = HoldsCloudSlot(entry) ? entry->id : nullptr;
        // Kept for UploadStep, which takes the record's id from here; null means the service has
        // no record for the slot.
        ScriptRuntime::ArraySetRef(s->remoteRecords, c, HoldsCloudSlot(entry) ? RecordOf(entry, true) : nullptr);
        if (HoldsCloudCopy(entry))
        {
            auto* record = ScriptRuntime::ArrayAt<CloudSaveRecord*>(s->remoteRecords, c);
            if (!inUse)
            {
                // The slot entry names the plain file, while the download writes to the travelling
                // name; the plain file appears when that copy is inflated.
                store->EnsureSlotDirectory(c);
                String* path = store->GetSlotFilePath(c);
                SetSlotEntry(s, c, path);
                SetSyncedTime(s, c, record->time);
                s->StoreSyncedTimes();
                // Cleared before the transfer starts, so that a transfer that finishes quickly
                // cannot have its true overwritten. The other branches keep the same order.
                DoneFlag(s, c) = false;
                StartDownload(s, record, Travelling(path), c);
                continue;
            }
            const int order = CompareTimes(record->time, SyncedTime(s, c));
            if (order > 0)
            {
                DoneFlag(s, c) = false;
                StartDownload(s, record, Travelling(SlotEntry(s, c)), c);
                SetSyncedTime(s, c, record->time);
                s->StoreSyncedTimes();
            }
            else if (order < 0)
            {
                DoneFlag(s, c) = false;
                // The compressed file has to be made anew before Upload names it, or an earlier
                // copy of the slot would travel.
                Compress(SlotEntry(s, c));
                Upload(s, SlotEntry(s, c), c, remoteId);
            }
        }
        else if (inUse)
        {
            // The slot's own file goes up: the entry keeps naming it, so nothing is lost when it
            // sits elsewhere in the slot area than the standard place.
            DoneFlag(s, c) = false;
            Compress(SlotEntry(s, c));
            Upload(s, SlotEntry(s, c), c, remoteId);
        }
    }
    // After the loop, because a download into an unused slot has changed that slot's entry.
    store->SaveSlotList();
    // Started even when no slot needs a transfer: the flags are then all true and the first step
    // reports success.
    auto* wait = static_cast<CloudSyncWait*>(ScriptRuntime::NewObject(Named("CloudSyncWait")));
    wait->sync = s;
    wait->success = success;
    wait->failure = failure;
    wait->start = EngineCall::Time_get_time();
    s->StartCoroutine(wait);
}

void CloudSyncCall::OnSlotUploaded(ScriptRuntime::Object* answer)
{
    // Without an answer the flag stays false and the slot does not count as synchronised.
    if (!answer) return;
    CloudSaveRecord* record = RecordOf(answer, false);
    ScriptRuntime::ArraySetRef(sync->remoteRecords, slot, record);
    DoneFlag(sync, slot) = true;
    // The service's own time is kept, not the device's clock, so the next CompareTimes sees equal
    // dates until the remote copy changes.
    SetSyncedTime(sync, slot, record->time);
    sync->StoreSyncedTimes();
}

// The state is 0 before the request, 1 while it runs and -1 once it has ended. Apart from a
// written file, the endings leave the done flag false, so the sync as a whole then ends through
// the time-out in CloudSyncWait.
bool CloudSlotDownload::MoveNext()
{
    if (state < 0) return false;
    if (state == 0)
    {
        Note("cloud sync: download " + Utf8(record->url));
        state = 1;
        if (!record->url || !IsAllowedServiceBase(Utf8(record->url)))
        {
            // The slot stays as it was; the wait ends with its time-out.
            Note("cloud sync: download address refused");
            state = -1;
            return false;
        }
        // Received no further than the slot's reader takes: a longer body ends there.
        handler = SendBoundedGet(this, record->url, kMaxCloudSlotBytes, &request, &operation);
    }
    if (!HasEnded(operation))
    {
        current = nullptr;
        return true;
    }
    state = -1;
    // The outcome is collected before EndBoundedGet closes the request. The order of the tests
    // matters too: the file is replaced only if the body kept within the limit (1 << 20 = 1048576
    // bytes) and no error came, so a partial body never takes the place of the slot's copy.
    const bool over = handler->overLimit;
    String* error = request->get_isError() ? request->get_error() : nullptr;
    const std::string path = Utf8(target);
    std::string why;
    const bool written = !over && !error && ReplaceRegularFile(path, handler->Bytes(), handler->Size(), why);
    EndBoundedGet(*this);
    if (over)
    {
        VororEngine::DebugApi::LogWarning(Text("cloud sync: slot " + std::to_string(slot) + " is larger than " + BoundText(kMaxCloudSlotBytes) +
                                               "; its download stopped there and the slot is kept"));
        return false;
    }
    if (error)
    {
        Note("cloud sync: download failed: " + Utf8(error));
        return false;
    }
    if (!written)
    {
        Note("cloud sync: cannot write " + path + ": " + why);
        return false;
    }
    Note("cloud sync: slot " + std::to_string(slot) + " downloaded");
    // Done means that the received copy is on disk. Inflating it is handed over afterwards and not
    // waited for, so SyncAll's success can come before the plain file is ready.
    DoneFlag(sync, slot) = true;
    if (CloudSaveSync::s_Compress) CloudSaveSync::DecompressInBackground(target);
    return false;
}

bool CloudSyncWait::MoveNext()
{
    if (state < 0) return false;
    const float elapsed = EngineCall::Time_get_time() - start;
    // Completion is tested before the time limit, so transfers found finished at 5.2 s still count
    // as success although the limit is 5 s. The time-out only ends the waiting; a transfer still
    // running is not stopped by it.
    if (sync->AllDownloadsDone())
    {
        Note("cloud sync: done in " + std::to_string(elapsed) + " s");
        state = -1;
        if (success) ScriptRuntime::CallDelegate<void>(success);
        return false;
    }
    Note("cloud sync: waiting");
    if (elapsed > kSyncWaitSeconds)
    {
        state = -1;
        Fail(failure, kSyncTimedOut);
        return false;
    }
    current = nullptr;
    return true;
}

// The first link of a chain: OnGateList, SaveToSlot, OnSaved, Update, UploadStep, then
// OnSingleUploaded or OnSingleUploadFailed. The list is fetched before saving because the upload
// needs the id of the slot's existing record.
void CloudSaveSync::SaveSlotToCloud(int32_t slot, DelegateObject* done, DelegateObject* failure)
{
    if (!Api(this)->IsSignedIn()) return Fail(failure, kSyncNotSignedIn);
    CloudSyncCall* call = NewCall(this, done, failure, slot);
    webApi->ListSaves(BoundCallback(kObjectCallback, call, "OnGateList", 1), BoundCallback(kErrorCallback, call, "OnGateError", 2));
}

void CloudSyncCall::OnGateError(int32_t code, String* message)
{
    Note("cloud sync: list failed " + std::to_string(code) + " " + Utf8(message));
    Fail(failure, kSyncListFailed);
}

void CloudSyncCall::OnGateList(ScriptRuntime::Object* list)
{
    // The service's record of the slot, so that the upload goes into it (a second record for a slot is refused).
    CloudSlotRecord* entry = CloudSlotAt(CloudSlotsOf(list), slot);
    // A slot outside the array is not recorded here; UploadStep applies the same range before it
    // reads the array.
    if (slot >= 0 && slot < kSlotCount) ScriptRuntime::ArraySetRef(sync->remoteRecords, slot, HoldsCloudSlot(entry) ? RecordOf(entry, true) : nullptr);
    // There is room for one upload at a time: a second SaveSlotToCloud that gets here before the
    // first has ended replaces its slot and its callback.
    sync->uploadSlot = slot;
    sync->uploadDone = success;
    Store(sync)->SaveToSlot(slot, BoundCallback(kFlagCallback, this, "OnSaved", 1));
}

void CloudSyncCall::OnSaved(bool ok)
{
    // Compressed before the pending flag is set, so the file exists when Update starts the upload.
    // After a failed save the flag stays false and nothing is sent.
    if (ok) Compress(Store(sync)->GetSlotFilePath(slot));
    sync->uploadPending = ok;
}

void CloudSaveSync::UploadStep(bool go)
{
    if (!go) return ResetUpload();
    // Tested before remoteRecords is indexed, which has kSlotCount elements.
    if (uploadSlot < 0 || uploadSlot >= kUploadSlotLimit || uploadSlot >= kSlotCount)
    {
        Note("cloud sync: no slot " + std::to_string(uploadSlot) + " to upload");
        return;
    }
    auto* remote = ScriptRuntime::ArrayAt<CloudSaveRecord*>(remoteRecords, uploadSlot);
    CloudSyncCall* call = NewCall(this, nullptr, nullptr, uploadSlot);
    // A known id sends the save into the slot's existing record; null asks for a new one.
    Api(this)->UploadSave(Travelling(Store(this)->GetSlotFilePath(uploadSlot)), remote ? remote->id : nullptr, uploadSlot, platformCode,
                          BoundCallback(kObjectCallback, call, "OnSingleUploaded", 1), BoundCallback(kErrorCallback, call, "OnSingleUploadFailed", 2));
}

void CloudSyncCall::OnSingleUploaded(ScriptRuntime::Object*)
{
    Note("cloud sync: slot uploaded");
    Store(sync)->SaveSlotList();
    // The callback is called before ResetUpload, which clears the field that holds it.
    DelegateObject* done = sync->uploadDone;
    if (done) ScriptRuntime::CallDelegate<void, bool>(done, true);
    sync->ResetUpload();
}

void CloudSyncCall::OnSingleUploadFailed(int32_t code, String* message)
{
    Note("cloud sync: upload failed " + std::to_string(code) + " " + Utf8(message));
    sync->ResetUpload();
}

// The path is handed over as plain UTF-8 text rather than as a script string, together with the
// size limit for the inflated file.
void CloudSaveSync::DecompressInBackground(String* path) { SaveFileCompressor::DecompressInBackground(Utf8(path), size_t(kStateFileMaxBytes)); }

// Unlike Compress above, this does not look at s_Compress.
void CloudSaveSync::CompressInBackground(String* path)
{
    // Only inflation needs a thread; a compression here runs where it is asked.
    SaveFileCompressor::CompressFile(path);
}

// Registers the classes under the names the scripts use. BoundCallback finds its methods by these
// strings, so renaming "OnList" or "OnSaved" here means changing the call that binds it as well.
void DefineCloudSaveSync(ScriptRuntime::ModuleBuilder& m)
{
    DefineSaveFileCompressor(m);
    m.DefineClass<CloudSaveRecord>(kAppNamespace, "CloudSaveRecord")
        .Field("time", &CloudSaveRecord::time)
        .Field("id", &CloudSaveRecord::id)
        .Field("url", &CloudSaveRecord::url);
    using S = CloudSaveSync;
    m.DefineClass<S>(kAppNamespace, "CloudSaveSync")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("webApi", &S::webApi, "WebApiClient")
        .Field("slotStore", &S::slotStore, "SaveSlotStore")
        .Field("downloadDone", &S::downloadDone, "System.Boolean[]", ScriptRuntime::kFieldPrivate)
        .Field("platformCode", &S::platformCode, ScriptRuntime::kFieldPrivate)
        .Field("syncedTimes", &S::syncedTimes, "System.String[]", ScriptRuntime::kFieldPrivate)
        .Field("remoteRecords", &S::remoteRecords, "CloudSaveRecord[]", ScriptRuntime::kFieldPrivate)
        .Field("uploadSlot", &S::uploadSlot, ScriptRuntime::kFieldPrivate)
        .Field("uploadDone", &S::uploadDone, kFlagCallback, ScriptRuntime::kFieldPrivate)
        .Field("uploadPending", &S::uploadPending, ScriptRuntime::kFieldPrivate)
        .StaticField("s_Compress", &S::s_Compress)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Start>("Start")
        .Method<&S::Update>("Update")
        .Method<&S::SyncAll>("SyncAll", {"success", "failure"})
        .ParamType(0, "System.Action")
        .ParamType(1, "System.Action`1[System.Int32]")
        .Method<&S::SaveSlotToCloud>("SaveSlotToCloud", {"slot", "done", "failure"})
        .ParamType(1, kFlagCallback)
        .ParamType(2, "System.Action`1[System.Int32]")
        .Method<&S::LoadSyncedTimes>("LoadSyncedTimes")
        .Method<&S::StoreSyncedTimes>("StoreSyncedTimes")
        .Method<&S::AllDownloadsDone>("AllDownloadsDone")
        .Method<&S::ResetUpload>("ResetUpload")
        .Method<&S::UploadStep>("UploadStep", {"go"})
        .Method<&S::DecompressInBackground>("DecompressInBackground", {"path"})
        .Method<&S::CompressInBackground>("CompressInBackground", {"path"});
    using C = CloudSyncCall;
    m.DefineClass<C>(kAppNamespace, "CloudSyncCall")
        .Field("sync", &C::sync, "CloudSaveSync")
        .Field("success", &C::success, "System.Delegate")
        .Field("failure", &C::failure, "System.Action`1[System.Int32]")
        .Field("slot", &C::slot)
        .Method<&C::OnList>("OnList", {"list"})
        .ParamType(0, "System.Object")
        .Method<&C::OnListError>("OnListError", {"code", "message"})
        .Method<&C::OnSlotUploaded>("OnSlotUploaded", {"record"})
        .ParamType(0, "System.Object")
        .Method<&C::OnGateList>("OnGateList", {"list"})
        .ParamType(0, "System.Object")
        .Method<&C::OnGateError>("OnGateError", {"code", "message"})
        .Method<&C::OnSaved>("OnSaved", {"ok"})
        .Method<&C::OnSingleUploaded>("OnSingleUploaded", {"record"})
        .ParamType(0, "System.Object")
        .Method<&C::OnSingleUploadFailed>("OnSingleUploadFailed", {"code", "message"});
    using D = CloudSlotDownload;
    // Wrapped in BoundedGetFields because this coroutine also carries the state of a bounded
    // request: handler, request and operation.
    BoundedGetFields<D>(m.DefineClass<D>(kAppNamespace, "CloudSlotDownload")
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("sync", &D::sync, "CloudSaveSync")
        .Field("record", &D::record, "CloudSaveRecord")
        .Field("target", &D::target)
        .Field("slot", &D::slot))
        .Method<&D::MoveNext>("MoveNext")
        .Override();
    using W = CloudSyncWait;
    m.DefineClass<W>(kAppNamespace, "CloudSyncWait")
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("sync", &W::sync, "CloudSaveSync")
        .Field("success", &W::success, "System.Action")
        .Field("failure", &W::failure, "System.Action`1[System.Int32]")
        .Field("start", &W::start)
        .Method<&W::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
