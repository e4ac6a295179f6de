// CloudSaveSync: reconciles the three local save slots with the saves the
// account holds on the app's web service. A slot that only the service has,
// or whose remote copy is newer than the one this device last synchronised,
// is downloaded; a local slot that is newer, or that the service lacks, is
// uploaded. Copies travel gzip-compressed (SaveFileCompressor); downloads
// inflate on a background thread. It also saves the running game into one
// slot and uploads it in one step.
//
// The app places no instance in a scene: its save screens use the app
// manager's cloud slots, and two mechanisms on the same slots would
// overwrite each other's copies.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
struct VororWebRequest;
}

namespace Kavrim
{
struct WebApiClient;
struct SaveSlotStore;
struct TextDownloadHandler;

inline constexpr const char* kSyncedTimesKey = "CloudSyncedTimes";
inline constexpr int32_t kSyncNotSignedIn = 0;
inline constexpr int32_t kSyncListFailed = 1;
inline constexpr int32_t kSyncTimedOut = 4;
inline constexpr float kSyncWaitSeconds = 5.f;

// A remote save as the sync keeps it.
struct CloudSaveRecord : ScriptRuntime::Object
{
    ScriptRuntime::String* time;
    ScriptRuntime::String* id;
    ScriptRuntime::String* url;
};

struct CloudSaveSync : VororEngine::ScriptBehaviour
{
    WebApiClient* webApi;
    SaveSlotStore* slotStore;
    ScriptRuntime::Array* downloadDone; // bool[3]
    int32_t platformCode;
    ScriptRuntime::Array* syncedTimes;   // string[3]
    ScriptRuntime::Array* remoteRecords; // CloudSaveRecord[3]
    int32_t uploadSlot;
    ScriptRuntime::DelegateObject* uploadDone; // Action<bool>
    bool uploadPending;

    // Copies are compressed while this is on (the app turns it on at start).
    static bool s_Compress;

    void Constructor() { uploadSlot = -1; }
    void Start();
    void Update();
    void SyncAll(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void SaveSlotToCloud(int32_t slot, ScriptRuntime::DelegateObject* done, ScriptRuntime::DelegateObject* failure);
    void LoadSyncedTimes();
    void StoreSyncedTimes();
    bool AllDownloadsDone();
    void ResetUpload();
    void UploadStep(bool go);
    static void DecompressInBackground(ScriptRuntime::String* path);
    static void CompressInBackground(ScriptRuntime::String* path);
};

// One call's state: the callbacks of SyncAll or SaveSlotToCloud, a slot's upload.
struct CloudSyncCall : ScriptRuntime::Object
{
    CloudSaveSync* sync;
    ScriptRuntime::DelegateObject* success;
    ScriptRuntime::DelegateObject* failure;
    int32_t slot;
    void OnList(ScriptRuntime::Object* list);
    void OnListError(int32_t code, ScriptRuntime::String* message);
    void OnSlotUploaded(ScriptRuntime::Object* record);
    void OnGateList(ScriptRuntime::Object* list);
    void OnGateError(int32_t code, ScriptRuntime::String* message);
    void OnSaved(bool ok);
    void OnSingleUploaded(ScriptRuntime::Object* record);
    void OnSingleUploadFailed(int32_t code, ScriptRuntime::String* message);
};

struct CloudSlotDownload : ScriptRuntime::IteratorObject
{
    CloudSaveSync* sync;
    CloudSaveRecord* record;
    ScriptRuntime::String* target;
    int32_t slot;
    TextDownloadHandler* handler;
    VororEngine::VororWebRequest* request;
    ScriptRuntime::Object* operation;
    bool MoveNext();
};

struct CloudSyncWait : ScriptRuntime::IteratorObject
{
    CloudSaveSync* sync;
    ScriptRuntime::DelegateObject* success;
    ScriptRuntime::DelegateObject* failure;
    float start;
    bool MoveNext();
};

void DefineCloudSaveSync(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
