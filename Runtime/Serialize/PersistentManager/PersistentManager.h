#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/PersistentManager/Remapper.h"
#include "Runtime/Threads/Mutex.h"

class SerializedFile;
namespace Voror { class AwakeQueue; }

// The stored form of a reference: 0 this file, n its n-th external; path ID 0 is none.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

// One companion data file read whole.
struct ResourceDataFile
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Progress of a batch load; the callbacks run after each object is read.
struct LoadProgress
{
    typedef void (*ObjectCallback)(Object* object, void* userData);
    float* progressTarget = nullptr;
    float scale = 0.0f;
    int32_t total = 0;
    int32_t loaded = 0;
    std::vector<std::pair<ObjectCallback, void*>> callbacks;
    void Step();
};

// Knows which objects live in serialized files: hands out their instance IDs,
// opens files on demand and loads objects with everything they reference.
class PersistentManager
{
public:
    enum LoadError { kLoadOK = 0, kLoadTooNew = 1, kLoadUnreadable = -1, kLoadTooLarge = 2 };
    enum { kCacheBlockSize = 7168 };

    struct StreamEntry;

    PersistentManager();
    virtual ~PersistentManager();
    virtual int32_t GetOrAddFileIndex(const core::string& path, bool create) = 0;
    virtual core::string FileIndexToPathName(int32_t fileIndex) const = 0;

    void Lock() { m_MainMutex.Lock(); }
    void Unlock() { m_MainMutex.Unlock(); }

    // Paths and files.
    SerializedFile* FindOpenedFile(const core::string& path);
    bool IsFileOpen(const core::string& path);
    bool OpenStreamFile(const core::string& pathName, const core::string& filePath, uint32_t options, uint32_t offset, int64_t size);
    void UnloadSerializedFile(const core::string& path, bool freeDestroyedList);
    void UnloadUnusedSerializedFiles();
    bool IsStreamLoaded(const core::string& path);
    void AddPathRedirect(const core::string& path, const core::string& target);
    core::string GetLoadErrorMessage(const core::string& path);
    // Opens the stored file at `path` (a name as data gives it) and then every
    // file it names, and so on: empty when all open, else why the first
    // cannot ("level1 is missing", "resources.assets is damaged").
    core::string CheckStoredFiles(const core::string& path);

    // Instance IDs.
    int32_t GetInstanceIDForPath(const core::string& path, int64_t localID);
    int32_t LocalReferenceToInstanceID(const LocalSerializedObjectIdentifier& reference);
    int32_t ReferenceToInstanceID(int32_t fileIndex, const LocalSerializedObjectIdentifier& reference);
    bool InstanceIDToIdentifier(int32_t instanceID, StoredObjectIdentifier& out);
    bool ForgetFileInstanceIDs(const core::string& path);
    void CollectRegisteredIDsOfPath(const core::string& path, std::set<int32_t>& out);
    void MakeObjectUnpersistent(int32_t instanceID, int mode);

    // Queries that do not load.
    bool IsObjectAvailable(int32_t instanceID);
    const TypeRecord* GetTypeOfInstanceID(int32_t instanceID);
    const TypeRecord* GetTypeOfPathLocalID(const core::string& path, int64_t localID);
    void ListFileLocalIDs(const core::string& path, dynamic_array<int64_t>& out);
    void ListFileObjects(const core::string& path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types);

    // Loading.
    Object* LoadObject(int32_t instanceID);
    Object* FindOrLoadObject(int32_t instanceID);
    Object* GetOrMakePlaceholder(int32_t instanceID);
    // During another object's read: the referenced object, read now when it
    // has not been (its reader needs what it holds, such as a script
    // component's class); deep chains fall back to a placeholder read later.
    Object* ReadReferencedObjectNow(int32_t instanceID);
    void LoadObjectsThreaded(const int32_t* instanceIDs, size_t count, LoadProgress& progress);
    int LoadFileCompletelyThreaded(const core::string& path, const int64_t* localIDs, int32_t* outIDs, int32_t count,
        bool preallocate, LoadProgress& progress);
    int LoadWholeFile(const core::string& path);
    bool ReloadFromDisk(Object& object);

    // Handing over to the main thread.
    Object* IntegrateThreadedObject(int32_t instanceID);
    Object* FindCompletedThreadedObject(int32_t instanceID);
    void QueueThreadedObjectsForIntegration(dynamic_array<int32_t>& out);
    void MoveThreadedObjectsToAwakeQueue(const int32_t* instanceIDs, size_t count, Voror::AwakeQueue& queue);
    void IntegrateAllLoadedObjects();
    void LoadAndIntegrateAllThreaded();

    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }
    int32_t GetActiveFileIndex() const { return m_ActiveFileIndex; }
    const Remapper& GetRemapper() const { return m_Remapper; }
    size_t GetActivationCount();

protected:
    // Called when a path is first named.
    void AddStreamEntry();

private:
    struct ActivationEntry
    {
        int32_t instanceID;
        Object* object;
        bool completed;
        bool loadStarted;
    };
    class FileReferenceMapper;

    StreamEntry& GetSerializedFile(int32_t fileIndex);
    void RegisterFileReferences(int32_t fileIndex);
    void CloseStream(int32_t fileIndex, bool freeDestroyedList);
    SerializedFile* FileHoldingObject(const StoredObjectIdentifier& identifier);
    SerializedFile* FileOfInstanceID(int32_t instanceID, StoredObjectIdentifier& identifier);
    Object* CreateStoredObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID);
    ActivationEntry* GetOrProduceActivationEntry(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool loadStarted);
    void ReadObject(SerializedFile& file, int32_t fileIndex, int64_t localID, Object& object, bool persistent);
    // The stored object of `instanceID`, read unless a read of it has started (a nested read may have read it first).
    Object* ReadOnce(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool persistent);
    void CompleteThreadedRead(int32_t instanceID);
    void ReadPendingPlaceholders();
    void ClearIDsAlreadyLoaded(int32_t* instanceIDs, size_t count);
    bool IsLocalIDDestroyed(const StreamEntry& entry, int64_t localID) const;
    core::string RedirectedPath(const core::string& path) const;

    std::vector<std::unique_ptr<StreamEntry>> m_Streams;
    std::vector<std::map<int32_t, int32_t>> m_Outgoing; // file index -> m_FileID
    std::vector<std::map<int32_t, int32_t>> m_Incoming; // m_FileID -> file index
    Remapper m_Remapper;
    std::vector<std::pair<core::string, core::string>> m_Redirects;
    int32_t m_ActiveFileIndex = -1;
    int32_t m_NestedReads = 0;
    std::set<core::string> m_StreamLoadedPaths;
    Mutex m_MainMutex;
    Mutex m_IntegrationMutex;
    Mutex m_StreamSetMutex;
    std::unordered_map<int32_t, ActivationEntry> m_Activation;
};

// Files named by path; paths match without regard to ASCII letter case.
class PathNamePersistentManager : public PersistentManager
{
public:
    ~PathNamePersistentManager() override;
    int32_t GetOrAddFileIndex(const core::string& path, bool create) override;
    core::string FileIndexToPathName(int32_t fileIndex) const override;

private:
    std::map<core::string, int32_t> m_PathIndex;
    std::vector<core::string> m_PathNames;
};

PersistentManager& CreatePersistentManager();
PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();
void DestroyPersistentManager();
