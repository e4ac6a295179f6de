/*
 * Turns instance IDs into loaded objects: an ID is mapped to a file and a local ID, the file is
 * opened on demand, and the object is produced, read and kept in m_Activation until it is
 * integrated. References met during a read add placeholders to the same table, which are read in
 * further passes. Integration takes objects out of the table, registers them, checks their
 * consistency and awakes them. m_MainMutex guards files and ID mapping, m_IntegrationMutex the
 * activation table; both are locked again by a thread that already holds them, so they must allow
 * nested locking.
 */
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/AwakeQueue.h"
#include "Runtime/BaseClasses/ReadReferencedNow.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/PrimitiveConverters.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeReader.h"

// Maps the references of one file while its objects are read. References made
// during a read also produce placeholders, so that a load reads everything it
// reaches before it returns.
class PersistentManager::FileReferenceMapper : public PersistentReferenceMapper
{
public:
    FileReferenceMapper(PersistentManager& manager, int32_t fileIndex) : m_Manager(manager), m_FileIndex(fileIndex) {}
    int32_t FileReferenceToInstanceID(int32_t fileIndex, int64_t localID) override
    {
        int32_t id = m_Manager.ReferenceToInstanceID(m_FileIndex, LocalSerializedObjectIdentifier{ fileIndex, localID });
        // ReadObject sets m_ActiveFileIndex for the length of a read. With -1 no object is being
        // read, so the reference gets its ID but no placeholder; an ID of 0 is a null reference
        // and never gets one.
        if (id != 0 && m_Manager.m_ActiveFileIndex != -1)
            m_Manager.GetOrMakePlaceholder(id);
        return id;
    }
    bool InstanceIDToFileReference(int32_t, int32_t& fileIndex, int64_t& localID) override
    {
        // Nothing here writes serialized files.
        fileIndex = 0;
        localID = 0;
        return false;
    }

private:
    PersistentManager& m_Manager;
    int32_t m_FileIndex;
};

// The state of one file index, which outlives the opening and closing of the file itself. A null
// file means not open. Entries are held by pointer, so a reference to one stays valid while
// opening its file adds entries for the files it refers to.
struct PersistentManager::StreamEntry
{
    SerializedFile* file = nullptr;
    // Local IDs that MakeObjectUnpersistent removed in mode 1. The open file still contains their
    // data, so lookups must consult this list too. It stays null until the first removal.
    std::unique_ptr<std::vector<int64_t>> destroyed;
    int32_t loadError = 0;
    ResourceDataGroup resources;
    std::unique_ptr<FileReferenceMapper> mapper;

    // Each pointer is set to null once freed, so the function can be called again on the same
    // entry, as opening, a failed load and closing all do.
    void ReleaseResources()
    {
        for (void*& image : resources.images)
        {
            if (image != nullptr)
            {
                ResourceDataFile* data = static_cast<ResourceDataFile*>(image);
                FreeMemory(data->data, kMemResource);
                delete data;
                image = nullptr;
            }
        }
    }
};

namespace
{
    PersistentManager* s_Manager = nullptr;

    // The key under which a path is indexed. The letters are changed in place through a cast
    // pointer, so ensure_owned has to come before the loop.
    core::string ToLowerPath(const core::string& path)
    {
        core::string key(path);
        key.ensure_owned(key.size());
        char* text = const_cast<char*>(key.c_str());
        for (size_t i = 0; i < key.size(); ++i)
            text[i] = ToLower(text[i]);
        return key;
    }

    // The order in which m_Redirects is kept. Insertion and search must use the same comparison,
    // or the binary search misses entries.
    bool LessCaseInsensitive(const core::string& a, const core::string& b)
    {
        return StrICmp(a.c_str(), b.c_str()) < 0;
    }

    void ReportError(const char* text, int32_t instanceID = 0)
    {
        DebugLogMessage(text, 0, "", 0, kLogModeError, instanceID);
    }

    // Reads a whole file into kMemResource memory, which StreamEntry::ReleaseResources later frees
    // under the same label. An empty file still gets one byte, so that its data can be allocated
    // and freed like that of others. An incomplete read is reported, and the file is returned all
    // the same.
    ResourceDataFile* ReadResourceFile(const core::string& path)
    {
        uint64_t length = GetFileLength(path);
        ResourceDataFile* file = new ResourceDataFile();
        file->size = uint32_t(std::min<uint64_t>(length, UINT32_MAX));
        file->data = static_cast<uint8_t*>(AllocateMemory(file->size ? file->size : 1, 16, kMemResource));
        if (file->size != 0 && !ReadFromFile(path, file->data, 0, file->size))
            ReportError("Resource image couldn't be loaded completely");
        return file;
    }

    // The hooks through which the object model reaches us.
    void HookMakeUnpersistent(int32_t id, int mode)
    {
        // The hooks test s_Manager because it is null before the manager is created and again
        // while it is being deleted.
        if (s_Manager)
            s_Manager->MakeObjectUnpersistent(id, mode);
    }
    bool HookIsAvailable(int32_t id) { return s_Manager && s_Manager->IsObjectAvailable(id); }
    Object* HookLoadThreaded(int32_t id) { return s_Manager ? s_Manager->GetOrMakePlaceholder(id) : nullptr; }
    Object* HookFindLoaded(int32_t id) { return s_Manager ? s_Manager->FindCompletedThreadedObject(id) : nullptr; }
    // An ID of zero or below gives null here without reaching LoadObject.
    Object* HookLoad(int32_t id) { return s_Manager && id > 0 ? s_Manager->LoadObject(id) : nullptr; }
    Object* HookReadNow(int32_t id) { return s_Manager ? s_Manager->ReadReferencedObjectNow(id) : nullptr; }
    const PersistentManagerHooks kHooks = { &HookMakeUnpersistent, &HookIsAvailable, &HookLoadThreaded, &HookFindLoaded };
}

// Counts one object and publishes the share done. With a total of 4 and a scale of 0.5, the first
// step publishes 0.125 and the fourth 0.5. Further steps stay at 0.5 because loaded is capped at
// total, and a total of 0 publishes 1 rather than dividing by it.
void LoadProgress::Step()
{
    loaded = std::min(loaded + 1, total);
    if (progressTarget != nullptr)
        *progressTarget = total == 0 ? 1.0f : float(loaded) * scale / float(total);
}

// Stored fields of another type than the reader asks for convert while a
// manager reads files.
PersistentManager::PersistentManager()
{
    RegisterPrimitiveConverters();
}

PersistentManager::~PersistentManager()
{
    {
        Mutex::AutoLock lock(m_MainMutex);
        for (size_t f = 0; f < m_Streams.size(); ++f)
            CloseStream(int32_t(f), true);
    }
    ClearConversionFunctions();
}

// The three tables are all indexed by file index and must grow together. GetOrAddFileIndex calls
// this once for each new path, which keeps them in step with its list of path names.
void PersistentManager::AddStreamEntry()
{
    m_Streams.push_back(std::make_unique<StreamEntry>());
    m_Outgoing.emplace_back();
    m_Incoming.emplace_back();
}

// Searches the sorted redirects without regard to case. A redirect's target is returned just as it
// was registered; a path without one is made absolute.
core::string PersistentManager::RedirectedPath(const core::string& path) const
{
    auto it = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), path,
        [](const std::pair<core::string, core::string>& e, const core::string& p) { return LessCaseInsensitive(e.first, p); });
    if (it != m_Redirects.end() && StrICmp(it->first.c_str(), path.c_str()) == 0)
        return it->second;
    return PathToAbsolutePath(path);
}

// Returns the entry of a file, opening the file on first use. The entry's file stays null if the
// path is unknown, nothing exists there or the load fails, so callers must test it. A failure is
// not final: the next call tries again. The index must be valid, and no lock is taken here.
PersistentManager::StreamEntry& PersistentManager::GetSerializedFile(int32_t fileIndex)
{
    StreamEntry* entry = m_Streams[size_t(fileIndex)].get();
    if (entry->file != nullptr)
        return *entry;
    core::string path = FileIndexToPathName(fileIndex);
    if (path.empty())
        return *entry;
    core::string real = RedirectedPath(path);
    if (!IsFileCreated(real))
        return *entry;
    // The logical path is compared, not the redirected one, so a built-in file keeps its option
    // wherever its data is stored.
    uint32_t options = (StrICmp(path.c_str(), "library/voror default resources") == 0 ||
                           StrICmp(path.c_str(), "library/voror editor resources") == 0)
        ? uint32_t(kBuiltinResourcesFile)
        : 0u;
    SerializedFile* file = new SerializedFile(kMemSerialization);
    entry->ReleaseResources();
    const char* extensions[2] = { "resG", "res" };
    // The position in the extensions array is also the image's slot: resG fills images[0] and res
    // fills images[1]. A file that doesn't exist leaves its slot null.
    for (int kind = 0; kind < 2; ++kind)
    {
        core::string candidate = AppendPathNameExtension(real, extensions[kind]);
        if (IsFileCreated(candidate))
            entry->resources.images[kind] = ReadResourceFile(candidate);
    }
    entry->loadError = file->InitializeRead(real, entry->resources, kCacheBlockSize, options, 0, -1);
    if (entry->loadError != 0)
    {
        file->Release();
        entry->ReleaseResources();
        return *entry;
    }
    entry->mapper = std::make_unique<FileReferenceMapper>(*this, fileIndex);
    file->SetReferenceMapper(entry->mapper.get());
    entry->file = file;
    // Comes after entry->file is set, because the function takes the file from the entry.
    RegisterFileReferences(fileIndex);
    return *m_Streams[size_t(fileIndex)];
}

// Links the file's own numbering of files with the manager's indices, in both directions. Local
// number 0 is the file itself and n is external n - 1. If file 7 lists externals with the indices
// 3 and 9, m_Incoming[7] holds 0 to 7, 1 to 3 and 2 to 9, and m_Outgoing[7] the reverse. The
// externals get an index here but are not opened.
void PersistentManager::RegisterFileReferences(int32_t fileIndex)
{
    SerializedFile* file = m_Streams[size_t(fileIndex)]->file;
    const dynamic_array<FileIdentifier>& externals = file->GetExternals();
    for (size_t n = 1; n <= externals.size(); ++n)
    {
        int32_t g = GetOrAddFileIndex(externals[n - 1].pathName, true);
        m_Outgoing[size_t(fileIndex)][g] = int32_t(n);
        m_Incoming[size_t(fileIndex)][int32_t(n)] = g;
    }
    // Set after the loop, so that an external naming this very file can't replace the 0 that
    // stands for it.
    m_Outgoing[size_t(fileIndex)][fileIndex] = 0;
    m_Incoming[size_t(fileIndex)][0] = fileIndex;
}

// Closes the file but keeps its entry and index, so it can be opened again. Without
// freeDestroyedList the list of destroyed objects survives, and they stay hidden after a
// reopening. The reference maps are left to the caller.
void PersistentManager::CloseStream(int32_t fileIndex, bool freeDestroyedList)
{
    StreamEntry& entry = *m_Streams[size_t(fileIndex)];
    if (freeDestroyedList)
        entry.destroyed.reset();
    if (entry.file != nullptr)
    {
        // The file was given the mapper's raw pointer and the resource images, so it is released
        // before either of them is freed.
        entry.file->Release();
        entry.file = nullptr;
    }
    entry.mapper.reset();
    entry.ReleaseResources();
}

// Opens the file if need be and gives an unseen path an index. IsFileOpen does neither and just
// reports the present state.
SerializedFile* PersistentManager::FindOpenedFile(const core::string& path)
{
    int32_t f = GetOrAddFileIndex(path, true);
    if (f == -1)
        return nullptr;
    return GetSerializedFile(f).file;
}

bool PersistentManager::IsFileOpen(const core::string& path)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(path, false);
    return f != -1 && m_Streams[size_t(f)]->file != nullptr;
}

// Opens the data at filePath under the name pathName, so that references to that name lead to it.
// Offset and size are passed on to InitializeRead. Unlike GetSerializedFile, this looks for no
// resource images and applies no redirect, and it refuses a name whose file is already open.
bool PersistentManager::OpenStreamFile(const core::string& pathName, const core::string& filePath, uint32_t options,
    uint32_t offset, int64_t size)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(pathName, true);
    if (f == -1)
        return false;
    StreamEntry& entry = *m_Streams[size_t(f)];
    if (entry.file != nullptr)
    {
        ReportError("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(filePath))
        return false;
    SerializedFile* file = new SerializedFile(kMemSerialization);
    entry.loadError = file->InitializeRead(filePath, ResourceDataGroup(), kCacheBlockSize, options, offset, size);
    if (entry.loadError != 0)
    {
        file->Release();
        return false;
    }
    // The mark keeps UnloadUnusedSerializedFiles from closing the file. A later lookup would
    // reopen it by pathName, which need not lead to the data that was opened here.
    file->SetIsStream(true);
    entry.mapper = std::make_unique<FileReferenceMapper>(*this, f);
    file->SetReferenceMapper(entry.mapper.get());
    entry.file = file;
    RegisterFileReferences(f);
    // The set has a mutex of its own, so IsStreamLoaded can answer without waiting for
    // m_MainMutex, which is held through whole loads.
    Mutex::AutoLock streamLock(m_StreamSetMutex);
    m_StreamLoadedPaths.insert(pathName);
    return true;
}

// Does nothing for a path without an index or a file that isn't open. The file index and the
// instance IDs in m_Remapper remain, so a later request for one of its objects opens the file
// again, and the reference maps cleared here are then refilled.
void PersistentManager::UnloadSerializedFile(const core::string& path, bool freeDestroyedList)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(path, false);
    if (f == -1 || m_Streams[size_t(f)]->file == nullptr)
        return;
    CloseStream(f, freeDestroyedList);
    m_Outgoing[size_t(f)].clear();
    m_Incoming[size_t(f)].clear();
    Mutex::AutoLock streamLock(m_StreamSetMutex);
    m_StreamLoadedPaths.erase(path);
}

void PersistentManager::UnloadUnusedSerializedFiles()
{
    Mutex::AutoLock lock(m_MainMutex);
    int unloaded = 0, loaded = 0;
    for (size_t f = 0; f < m_Streams.size(); ++f)
    {
        StreamEntry& entry = *m_Streams[f];
        if (entry.file == nullptr)
            continue;
        // Streams stay open, as do files with destroyed objects: closing frees the list, and after
        // a reopening those objects would count as available again.
        if (entry.file->IsStream() || (entry.destroyed && !entry.destroyed->empty()))
        {
            ++loaded;
            continue;
        }
        CloseStream(int32_t(f), true);
        m_Outgoing[f].clear();
        m_Incoming[f].clear();
        ++unloaded;
    }
    ConsolePrintfDetail("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, loaded);
}

bool PersistentManager::IsStreamLoaded(const core::string& path)
{
    Mutex::AutoLock lock(m_StreamSetMutex);
    return m_StreamLoadedPaths.count(path) != 0;
}

// Adds a redirect, or removes it when the target is empty. A path that already has one keeps its
// target; to change it, remove the redirect first. Inserting at the position found by lower_bound
// keeps the order that RedirectedPath searches by.
void PersistentManager::AddPathRedirect(const core::string& path, const core::string& target)
{
    Mutex::AutoLock lock(m_MainMutex);
    auto it = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), path,
        [](const std::pair<core::string, core::string>& e, const core::string& p) { return LessCaseInsensitive(e.first, p); });
    bool present = it != m_Redirects.end() && StrICmp(it->first.c_str(), path.c_str()) == 0;
    if (target.empty())
    {
        if (present)
            m_Redirects.erase(it);
    }
    else if (!present)
        m_Redirects.insert(it, std::make_pair(path, target));
}

// Walks the file and all files reached through its externals, and returns the first problem met,
// or an empty string if there is none. The walk opens each file it reaches and leaves it open.
core::string PersistentManager::CheckStoredFiles(const core::string& path)
{
    Mutex::AutoLock lock(m_MainMutex);
    std::vector<core::string> pending = { path };
    std::set<int32_t> seen;
    while (!pending.empty())
    {
        const core::string name = pending.back();
        pending.pop_back();
        const int32_t f = GetOrAddFileIndex(name, true);
        if (f == -1)
            return FormatString("%s cannot be named", name.c_str());
        // Files may refer to each other: if A lists B and B lists A, each is checked once and the
        // walk ends. The index is compared, not the name, so spellings that differ in case count
        // as one file.
        if (!seen.insert(f).second)
            continue;
        // Tested apart from the opening, since GetSerializedFile returns a null file for missing
        // and damaged files alike.
        if (!IsFileCreated(RedirectedPath(FileIndexToPathName(f))))
            return FormatString("%s is missing", name.c_str());
        StreamEntry& entry = GetSerializedFile(f);
        if (entry.file == nullptr)
            return FormatString(entry.loadError == kLoadTooNew ? "%s has a format version newer than this player reads" : "%s is damaged", name.c_str());
        for (const FileIdentifier& external : entry.file->GetExternals())
            pending.push_back(external.pathName);
    }
    return core::string();
}

// If the file isn't open, the opening is tried again before the stored error code is turned into
// text. An empty string means that neither of the two codes is recorded.
core::string PersistentManager::GetLoadErrorMessage(const core::string& path)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(path, true);
    if (f == -1)
        return FormatString("Unknown error occurred while loading '%s'.", path.c_str());
    StreamEntry& entry = GetSerializedFile(f);
    if (entry.loadError == kLoadUnreadable)
        return FormatString("Unknown error occurred while loading '%s'.", path.c_str());
    if (entry.loadError == kLoadTooNew)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this version of Voror supports.",
            path.c_str());
    return core::string();
}

// Hands out an ID without opening the file, so having an ID doesn't show that the object is stored
// there; IsObjectAvailable tests that.
int32_t PersistentManager::GetInstanceIDForPath(const core::string& path, int64_t localID)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(path, true);
    return m_Remapper.GetOrCreateInstanceID(StoredObjectIdentifier{ f, localID });
}

// The reference is taken relative to the file whose object is being read, so it has a meaning only
// during ReadObject.
int32_t PersistentManager::LocalReferenceToInstanceID(const LocalSerializedObjectIdentifier& reference)
{
    return ReferenceToInstanceID(m_ActiveFileIndex, reference);
}

// Local ID 0 is the null reference and gives 0. A file number of 0 means the same file; others go
// through m_Incoming, which is filled when the file is opened, and an unlisted number gives 0. If
// number 2 of file 7 stands for index 9, the reference to object 40 in number 2 becomes the ID of
// object 40 in file 9.
int32_t PersistentManager::ReferenceToInstanceID(int32_t fileIndex, const LocalSerializedObjectIdentifier& reference)
{
    Mutex::AutoLock lock(m_MainMutex);
    if (reference.localIdentifierInFile == 0)
        return 0;
    int32_t g = fileIndex;
    if (reference.localSerializedFileIndex != 0)
    {
        if (fileIndex < 0 || size_t(fileIndex) >= m_Incoming.size())
            return 0;
        const auto& incoming = m_Incoming[size_t(fileIndex)];
        auto it = incoming.find(reference.localSerializedFileIndex);
        if (it == incoming.end())
            return 0;
        g = it->second;
    }
    return m_Remapper.GetOrCreateInstanceID(StoredObjectIdentifier{ g, reference.localIdentifierInFile });
}

bool PersistentManager::InstanceIDToIdentifier(int32_t instanceID, StoredObjectIdentifier& out)
{
    Mutex::AutoLock lock(m_MainMutex);
    return m_Remapper.InstanceIDToIdentifier(instanceID, out);
}

bool PersistentManager::ForgetFileInstanceIDs(const core::string& path)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(path, false);
    if (f == -1)
        return false;
    m_Remapper.RemoveFile(f);
    return true;
}

void PersistentManager::CollectRegisteredIDsOfPath(const core::string& path, std::set<int32_t>& out)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(path, false);
    if (f == -1)
        return;
    // The registry stays locked for the whole walk, so that all IDs are tested against the same
    // state.
    Object::LockRegistry();
    m_Remapper.ForEachIDOfFile(f, [&](int32_t id) {
        if (FindRegisteredObject(id) != nullptr)
            out.insert(id);
    });
    Object::UnlockRegistry();
}

// Cuts an object's link with its file. A registered object that isn't persistent is left alone,
// while an ID without a registered object still loses its mapping. In mode 1 the local ID also
// goes onto the file's destroyed list, so that later lookups don't find the stored data again.
void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, int mode)
{
    Object* registered = nullptr;
    Object::LockRegistry();
    registered = FindRegisteredObject(instanceID);
    Object::UnlockRegistry();
    if (registered != nullptr && !registered->IsPersistent())
        return;
    {
        Mutex::AutoLock lock(m_MainMutex);
        StoredObjectIdentifier identifier;
        // The identifier has to be fetched before Remove below drops the mapping it comes from.
        if (mode == 1 && m_Remapper.InstanceIDToIdentifier(instanceID, identifier) && identifier.serializedFileIndex != -1)
        {
            StreamEntry& entry = GetSerializedFile(identifier.serializedFileIndex);
            if (entry.file != nullptr)
            {
                if (!entry.destroyed)
                    entry.destroyed = std::make_unique<std::vector<int64_t>>();
                entry.destroyed->push_back(identifier.localID);
            }
        }
        m_Remapper.Remove(instanceID);
    }
    if (registered != nullptr)
        registered->SetPersistent(false);
}

bool PersistentManager::IsLocalIDDestroyed(const StreamEntry& entry, int64_t localID) const
{
    return entry.destroyed && std::find(entry.destroyed->begin(), entry.destroyed->end(), localID) != entry.destroyed->end();
}

// Opens the file if needed and returns it only if the object can be read from it. Null covers an
// invalid index, a file that can't be opened, an object that isn't in the file and one on the
// destroyed list.
SerializedFile* PersistentManager::FileHoldingObject(const StoredObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1 || size_t(identifier.serializedFileIndex) >= m_Streams.size())
        return nullptr;
    StreamEntry& entry = GetSerializedFile(identifier.serializedFileIndex);
    if (entry.file == nullptr || !entry.file->IsAvailable(identifier.localID) || IsLocalIDDestroyed(entry, identifier.localID))
        return nullptr;
    return entry.file;
}

SerializedFile* PersistentManager::FileOfInstanceID(int32_t instanceID, StoredObjectIdentifier& identifier)
{
    if (!m_Remapper.InstanceIDToIdentifier(instanceID, identifier))
        return nullptr;
    return FileHoldingObject(identifier);
}

// Being stored is not enough: the class must be known to this program and not abstract, or no
// object could be produced from the data.
bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainMutex);
    StoredObjectIdentifier identifier;
    SerializedFile* file = FileOfInstanceID(instanceID, identifier);
    if (file == nullptr)
        return false;
    const TypeRecord* type = TypeRegistry::FindTypeByClassID(file->GetClassID(identifier.localID));
    return type != nullptr && !type->isAbstract;
}

// Needs only the file and the class ID stored in it. Unlike FileHoldingObject, it consults neither
// IsAvailable nor the destroyed list.
const TypeRecord* PersistentManager::GetTypeOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainMutex);
    StoredObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToIdentifier(instanceID, identifier) || identifier.serializedFileIndex == -1)
        return nullptr;
    StreamEntry& entry = GetSerializedFile(identifier.serializedFileIndex);
    if (entry.file == nullptr)
        return nullptr;
    return TypeRegistry::FindTypeByClassID(entry.file->GetClassID(identifier.localID));
}

const TypeRecord* PersistentManager::GetTypeOfPathLocalID(const core::string& path, int64_t localID)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(path, true);
    if (f == -1)
        return nullptr;
    StreamEntry& entry = GetSerializedFile(f);
    if (entry.file == nullptr)
        return nullptr;
    return TypeRegistry::FindTypeByClassID(entry.file->GetClassID(localID));
}

// Appends to both arrays in step, so entry i of one belongs to entry i of the other if they were
// equally long before. Objects whose type is unknown or has no factory are left out, since they
// couldn't be produced, and so are destroyed ones.
void PersistentManager::ListFileObjects(const core::string& path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(path, true);
    if (f == -1)
        return;
    StreamEntry& entry = GetSerializedFile(f);
    if (entry.file == nullptr)
        return;
    dynamic_array<int64_t> all(kMemTempAlloc);
    entry.file->GetLocalIDs(all);
    for (int64_t localID : all)
    {
        const TypeRecord* type = TypeRegistry::FindTypeByClassID(entry.file->GetClassID(localID));
        if (type == nullptr || type->factory == nullptr || IsLocalIDDestroyed(entry, localID))
            continue;
        localIDs.push_back(localID);
        types.push_back(type);
    }
}

void PersistentManager::ListFileLocalIDs(const core::string& path, dynamic_array<int64_t>& out)
{
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    ListFileObjects(path, out, types);
}

// Produces the object from its stored class and memory label, without reading its fields. Its
// caller puts it into m_Activation, and it is not registered until integration.
Object* PersistentManager::CreateStoredObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID)
{
    int32_t classID = -1;
    ScriptReference script{ -1, 0 };
    MemLabel label = kMemBaseObject;
    if (!file.GetObjectInfo(localID, classID, script, label))
        return nullptr;
    const TypeRecord* type = classID == -1 ? nullptr : TypeRegistry::FindTypeByClassID(classID);
    Object* object = type ? Object::Produce(type, instanceID, label, kCreateObjectFromNonMainThread) : nullptr;
    if (object == nullptr)
    {
        // A stored class ID of -1 is never looked up and gets its own message; the other message
        // is for an ID that yields no type or no object.
        if (type == nullptr && classID == -1)
            ReportError("Could not produce class with NULL type.");
        else
            ReportError(FormatString("Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build "
                                  "even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
                classID)
                         .c_str());
        return nullptr;
    }
    (void)fileIndex;
    // Binding a script behaviour to its script belongs to the script runtime;
    // the behaviour keeps its stored script reference in its own data.
    return object;
}

// There is one entry for each instance ID, so a reference made before the object is read and the
// read itself share the same object. loadStarted is only ever raised here: a lookup that passes
// false leaves a started load as it is.
PersistentManager::ActivationEntry* PersistentManager::GetOrProduceActivationEntry(SerializedFile& file, int32_t fileIndex,
    int64_t localID, int32_t instanceID, bool loadStarted)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    auto it = m_Activation.find(instanceID);
    if (it != m_Activation.end())
    {
        if (loadStarted)
            it->second.loadStarted = true;
        return &it->second;
    }
    Object* object = CreateStoredObject(file, fileIndex, localID, instanceID);
    if (object == nullptr)
        return nullptr;
    return &m_Activation.emplace(instanceID, ActivationEntry{ instanceID, object, false, loadStarted }).first->second;
}

void PersistentManager::ReadObject(SerializedFile& file, int32_t fileIndex, int64_t localID, Object& object, bool persistent)
{
    // Reads nest when a reference is read at once, perhaps from another file. Restoring the
    // previous index lets the outer object's remaining references resolve against its own file,
    // and brings back -1 after the outermost read.
    int32_t previous = m_ActiveFileIndex;
    m_ActiveFileIndex = fileIndex;
    ObjectReadTarget target(object);
    file.ReadObject(localID, target, persistent, nullptr, nullptr);
    m_ActiveFileIndex = previous;
}

void PersistentManager::CompleteThreadedRead(int32_t instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    auto it = m_Activation.find(instanceID);
    if (it == m_Activation.end())
        return;
    // The repair after loading runs just before the object awakes: here its
    // references to objects read after it are not filled in yet.
    it->second.object->AwakeOnLoadingThread();
    // Set last, because this flag lets FindCompletedThreadedObject and LoadObject hand the object
    // out.
    it->second.completed = true;
}

// Returns an object that is being read or waits for integration, else reads it from its file.
// Registered objects are not looked for here; callers do that if they need it.
Object* PersistentManager::FindOrLoadObject(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainMutex);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        auto it = m_Activation.find(instanceID);
        // The test is for a started load, not a completed one. If A reads B at once and B refers
        // back to A, the second request gets the partly read A instead of starting the same read
        // again. A mere placeholder goes on to be read.
        if (it != m_Activation.end() && it->second.loadStarted)
            return it->second.object;
    }
    StoredObjectIdentifier identifier;
    SerializedFile* file = FileOfInstanceID(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    return ReadOnce(*file, identifier.serializedFileIndex, identifier.localID, instanceID, true);
}

// Reads the object unless its load has already begun, and returns it in either case. Callers hold
// m_MainMutex, so no other thread can start the same load between the test and the read.
Object* PersistentManager::ReadOnce(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool persistent)
{
    bool started = false;
    {
        // The flag must be sampled before GetOrProduceActivationEntry raises it; afterwards each
        // load would look started and nothing would be read.
        Mutex::AutoLock integration(m_IntegrationMutex);
        auto it = m_Activation.find(instanceID);
        started = it != m_Activation.end() && it->second.loadStarted;
    }
    ActivationEntry* entry = GetOrProduceActivationEntry(file, fileIndex, localID, instanceID, true);
    if (entry == nullptr)
        return nullptr;
    Object* object = entry->object;
    if (!started)
    {
        ReadObject(file, fileIndex, localID, *object, persistent);
        CompleteThreadedRead(instanceID);
    }
    return object;
}

Object* PersistentManager::ReadReferencedObjectNow(int32_t instanceID)
{
    // Each level holds a reader on the stack; a chain deeper than this is
    // left to the placeholder pass, which reads it after the current object.
    constexpr int32_t kMaxNestedReads = 64;
    Mutex::AutoLock lock(m_MainMutex);
    // At the limit the caller gets an object whose fields may not be read yet. Requests that find
    // a count of 0 to 63 are read at once, and one that finds 64 is put off.
    if (m_NestedReads >= kMaxNestedReads)
        return GetOrMakePlaceholder(instanceID);
    {
        Object::LockRegistry();
        Object* registered = FindRegisteredObject(instanceID);
        Object::UnlockRegistry();
        // A registered object is returned as it is, without being read again.
        if (registered != nullptr)
            return registered;
    }
    ++m_NestedReads;
    Object* object = FindOrLoadObject(instanceID);
    --m_NestedReads;
    return object;
}

// Looks among registered objects first, then in m_Activation, and only then produces a new object.
// The result may have no data yet: its entry is made with loadStarted false, which is how
// ReadPendingPlaceholders finds it. Null means that the object isn't stored or couldn't be
// produced.
Object* PersistentManager::GetOrMakePlaceholder(int32_t instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    Object::LockRegistry();
    Object* registered = nullptr;
    registered = FindRegisteredObject(instanceID);
    Object::UnlockRegistry();
    if (registered != nullptr)
        return registered;
    auto it = m_Activation.find(instanceID);
    if (it != m_Activation.end())
        return it->second.object;
    Mutex::AutoLock lock(m_MainMutex);
    StoredObjectIdentifier identifier;
    SerializedFile* file = FileOfInstanceID(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    ActivationEntry* entry = GetOrProduceActivationEntry(*file, identifier.serializedFileIndex, identifier.localID, instanceID, false);
    return entry ? entry->object : nullptr;
}

// Reading one placeholder can add others, so the table is searched again until a pass finds none.
// If A is read and refers to B, and B refers to C, the first pass reads B and the second reads C.
void PersistentManager::ReadPendingPlaceholders()
{
    for (;;)
    {
        std::vector<int32_t> pending;
        pending.reserve(100);
        {
            Mutex::AutoLock integration(m_IntegrationMutex);
            for (const auto& e : m_Activation)
                if (!e.second.loadStarted)
                    pending.push_back(e.first);
        }
        if (pending.empty())
            return;
        // The IDs are copied out and sorted because reading changes the table during the loop, and
        // so that the reading order doesn't depend on the order of the table.
        std::sort(pending.begin(), pending.end());
        for (int32_t id : pending)
        {
            if (FindOrLoadObject(id) == nullptr)
            {
                // A placeholder whose data cannot be read is not loaded at all.
                Mutex::AutoLock integration(m_IntegrationMutex);
                // The table is searched afresh, as the failed attempt may have changed it. The
                // entry has to go: left in place with loadStarted false, it would be collected in
                // each pass and the loop would not end.
                auto it = m_Activation.find(id);
                if (it != m_Activation.end() && !it->second.loadStarted)
                {
                    Object::DeleteUnregistered(it->second.object);
                    m_Activation.erase(it);
                }
            }
        }
    }
}

// Returns the object registered and awake. One that is already read is only integrated; otherwise
// it is read with everything it reaches, and the whole table is integrated. Being already
// registered is not tested here.
Object* PersistentManager::LoadObject(int32_t instanceID)
{
    m_IntegrationMutex.Lock();
    // IntegrateThreadedObject takes over the mutex locked above and unlocks it whether or not it
    // finds the object, so this function must not unlock it.
    if (Object* integrated = IntegrateThreadedObject(instanceID))
        return integrated;
    Mutex::AutoLock lock(m_MainMutex);
    // A read is in progress, which only this thread can have begun since it holds m_MainMutex.
    // Integrating now would awake objects that are only partly read.
    if (m_ActiveFileIndex != -1)
    {
        ReportError("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes "
                 "may not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = FindOrLoadObject(instanceID);
    if (object == nullptr)
        return nullptr;
    LoadAndIntegrateAllThreaded();
    // Integration runs the objects' own awake code, so the pointer is returned only if the
    // registry still leads from the ID to it.
    return Object::IDToPointer(instanceID) == object ? object : nullptr;
}

// Must be entered with m_IntegrationMutex locked, and leaves it unlocked on both paths. An object
// that isn't completely read is not taken.
Object* PersistentManager::IntegrateThreadedObject(int32_t instanceID)
{
    auto it = m_Activation.find(instanceID);
    if (it == m_Activation.end() || !it->second.completed)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = it->second.object;
    m_Activation.erase(it);
    // Registered before the mutex is released, so that another thread can't find the ID in neither
    // place and produce a second object for it.
    Object::RegisterWithInstanceIDLocked(object);
    m_IntegrationMutex.Unlock();
    // These run after the unlocking, so the object's own code doesn't keep other threads from the
    // activation table.
    object->CheckConsistency();
    object->Awake(kAwakeFromLoad);
    return object;
}

Object* PersistentManager::FindCompletedThreadedObject(int32_t instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    auto it = m_Activation.find(instanceID);
    return it != m_Activation.end() && it->second.completed ? it->second.object : nullptr;
}

// Sets to 0 each ID that is in m_Activation or registered. The positions stay, so the array still
// lines up with a parallel one of local IDs: of 5, 8 and 9, with 8 waiting and 9 registered, 5, 0
// and 0 remain. A placeholder counts as loading, since ReadPendingPlaceholders will read it.
void PersistentManager::ClearIDsAlreadyLoaded(int32_t* instanceIDs, size_t count)
{
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        std::vector<int32_t> loading;
        loading.reserve(m_Activation.size());
        for (const auto& e : m_Activation)
            loading.push_back(e.first);
        std::sort(loading.begin(), loading.end());
        for (size_t i = 0; i < count; ++i)
            if (std::binary_search(loading.begin(), loading.end(), instanceIDs[i]))
                instanceIDs[i] = 0;
    }
    Object::LockRegistry();
    Object::ZeroRegisteredInstanceIDs(instanceIDs, count);
    Object::UnlockRegistry();
}

// Reads the objects and all they reach, and leaves them in m_Activation for a later integration.
// The callbacks run for the requested objects, before the placeholders are read, so an object may
// still refer to others without data.
void PersistentManager::LoadObjectsThreaded(const int32_t* instanceIDs, size_t count, LoadProgress& progress)
{
    if (count == 0)
        return;
    Mutex::AutoLock lock(m_MainMutex);
    // A copy, because the next call writes zeros into the array and the caller's is constant.
    std::vector<int32_t> ids(instanceIDs, instanceIDs + count);
    ClearIDsAlreadyLoaded(ids.data(), ids.size());
    for (int32_t id : ids)
    {
        // Counted before anything is skipped, so that IDs already loaded or not found still move
        // the progress on.
        progress.Step();
        if (id == 0)
            continue;
        StoredObjectIdentifier identifier;
        SerializedFile* file = FileOfInstanceID(id, identifier);
        if (file == nullptr)
            continue;
        Object* object = ReadOnce(*file, identifier.serializedFileIndex, identifier.localID, id, true);
        if (object == nullptr)
            continue;
        for (auto& callback : progress.callbacks)
            callback.first(object, callback.second);
    }
    ReadPendingPlaceholders();
}

// Returns 0 on success and 1 if the file can't be opened; an object that can't be produced is
// skipped without changing the result. A count of -1 asks for all objects that ListFileLocalIDs
// finds. The objects are left in m_Activation.
int PersistentManager::LoadFileCompletelyThreaded(const core::string& path, const int64_t* localIDs, int32_t* outIDs, int32_t count,
    bool preallocate, LoadProgress& progress)
{
    Mutex::AutoLock lock(m_MainMutex);
    int32_t f = GetOrAddFileIndex(path, true);
    if (f == -1)
        return 1;
    SerializedFile* file = GetSerializedFile(f).file;
    if (file == nullptr)
        return 1;
    dynamic_array<int64_t> listed(kMemTempAlloc);
    std::vector<int32_t> ownIDs;
    if (count == -1)
    {
        ListFileLocalIDs(path, listed);
        localIDs = listed.data();
        count = int32_t(listed.size());
        // The caller can't know this number beforehand, so the total grows here, before the first
        // step divides by it.
        progress.total += count;
        // The IDs go into a local array in this case, so an outIDs passed with a count of -1 is
        // not filled.
        ownIDs.assign(size_t(count), 0);
        outIDs = ownIDs.data();
    }
    if (preallocate)
    {
        int64_t largest = 0;
        for (int32_t i = 0; i < count; ++i)
            largest = std::max(largest, localIDs[i]);
        m_Remapper.SetupPreallocatedRange(f, largest);
        // In a preallocated range the ID is computed from the local ID, two apart: if the range
        // starts at 1000, local ID 3 becomes 1006. The largest local ID determines the range, and
        // the unsigned arithmetic makes an overflow wrap round.
        for (int32_t i = 0; i < count; ++i)
            outIDs[i] = int32_t(uint32_t(m_Remapper.GetPreallocatedFirst()) + 2u * uint32_t(localIDs[i]));
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            outIDs[i] = m_Remapper.GetOrCreateInstanceID(StoredObjectIdentifier{ f, localIDs[i] });
        ClearIDsAlreadyLoaded(outIDs, size_t(count));
    }
    for (int32_t i = 0; i < count; ++i)
    {
        progress.Step();
        if (outIDs[i] == 0)
            continue;
        // Objects with preallocated IDs are read as not persistent, the others as persistent.
        Object* object = ReadOnce(*file, f, localIDs[i], outIDs[i], !preallocate);
        if (object == nullptr)
            continue;
        for (auto& callback : progress.callbacks)
            callback.first(object, callback.second);
    }
    ReadPendingPlaceholders();
    // Cleared only after the placeholder pass, which still resolves IDs through m_Remapper.
    if (preallocate)
        m_Remapper.ClearPreallocatedRange();
    return 0;
}

// Loads a file and integrates at once. This takes the whole activation table, so objects left
// there by earlier loads awake as well.
int PersistentManager::LoadWholeFile(const core::string& path)
{
    Mutex::AutoLock lock(m_MainMutex);
    LoadProgress progress;
    int result = LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    IntegrateAllLoadedObjects();
    return result;
}

// Reads the stored data into the existing object, so pointers to it stay valid. The object doesn't
// pass through m_Activation, which is why the steps after the read are called here by hand, in the
// order of a normal load.
bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_MainMutex);
    StoredObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToIdentifier(object.GetInstanceID(), identifier))
    {
        ReportError("Trying to reload asset from disk that is not stored on disk", object.GetInstanceID());
        return false;
    }
    SerializedFile* file = FileHoldingObject(identifier);
    if (file == nullptr)
    {
        ReportError("Trying to reload asset but can't find object on disk", object.GetInstanceID());
        return false;
    }
    ReadObject(*file, identifier.serializedFileIndex, identifier.localID, object, true);
    object.AwakeOnLoadingThread();
    object.CheckConsistency();
    object.Awake(kAwakeFromLoad);
    // The new data may refer to objects that aren't loaded yet; their placeholders are read and
    // integrated here.
    LoadAndIntegrateAllThreaded();
    return true;
}

// Takes all entries, whether or not they have been read, so ReadPendingPlaceholders should have
// run before. The table is emptied under the lock, and registering and awaking use the queue
// alone.
void PersistentManager::IntegrateAllLoadedObjects()
{
    Voror::AwakeQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        queue.Reserve(m_Activation.size());
        std::vector<int32_t> ids;
        ids.reserve(m_Activation.size());
        for (const auto& e : m_Activation)
            if (e.second.object != nullptr)
                ids.push_back(e.first);
        std::sort(ids.begin(), ids.end());
        for (int32_t id : ids)
            queue.Add(*m_Activation[id].object);
        m_Activation.clear();
    }
    // The whole batch is registered before the first check or awake, so that its objects can find
    // each other by ID.
    queue.RegisterObjects();
    // Every loaded object is repaired before it awakes, once its batch is read.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    queue.AppendInstanceIDs(ids);
    for (int32_t id : ids)
        if (Object* object = Object::IDToPointer(id))
            object->CheckConsistency();
    queue.AwakeAll();
}

void PersistentManager::LoadAndIntegrateAllThreaded()
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    // Code that runs while objects awake can put new entries into the table, so reading and
    // integrating repeat until it is empty.
    while (!m_Activation.empty())
    {
        ReadPendingPlaceholders();
        IntegrateAllLoadedObjects();
    }
}

// Appends the IDs of all waiting objects in the order the queue gives them. The queue serves only
// for that order: nothing is registered or awoken, and the entries stay until
// MoveThreadedObjectsToAwakeQueue takes them, which a caller may do in portions.
void PersistentManager::QueueThreadedObjectsForIntegration(dynamic_array<int32_t>& out)
{
    Voror::AwakeQueue queue(kMemTempAlloc);
    Mutex::AutoLock integration(m_IntegrationMutex);
    std::vector<int32_t> ids;
    for (const auto& e : m_Activation)
        if (e.second.object != nullptr)
            ids.push_back(e.first);
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids)
        queue.Add(*m_Activation[id].object);
    queue.AppendInstanceIDs(out);
}

// Moves the given objects from the table to the caller's queue, which then has to register and
// awake them. IDs without an entry are passed over, so one that has been integrated meanwhile does
// no harm.
void PersistentManager::MoveThreadedObjectsToAwakeQueue(const int32_t* instanceIDs, size_t count, Voror::AwakeQueue& queue)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    queue.Reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        auto it = m_Activation.find(instanceIDs[i]);
        if (it == m_Activation.end())
            continue;
        if (it->second.object != nullptr)
            queue.Add(*it->second.object);
        m_Activation.erase(it);
    }
}

size_t PersistentManager::GetActivationCount()
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    return m_Activation.size();
}

PathNamePersistentManager::~PathNamePersistentManager() = default;

// Paths that differ only in case share an index: after Data/A, data/a gives the same number. The
// first spelling is kept for opening the file. With create false an unknown path gives -1 and
// nothing is added.
int32_t PathNamePersistentManager::GetOrAddFileIndex(const core::string& path, bool create)
{
    core::string key = ToLowerPath(path);
    auto it = m_PathIndex.find(key);
    if (it != m_PathIndex.end())
        return it->second;
    if (!create)
        return -1;
    // The new index is the position in m_PathNames and must also be that of the entry
    // AddStreamEntry appends. Entries are never removed, so an index stays valid for the manager's
    // lifetime.
    int32_t index = int32_t(m_PathNames.size());
    m_PathIndex.emplace(key, index);
    m_PathNames.push_back(path);
    AddStreamEntry();
    return index;
}

core::string PathNamePersistentManager::FileIndexToPathName(int32_t fileIndex) const
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_PathNames.size())
        return core::string();
    return m_PathNames[size_t(fileIndex)];
}

// Creates the manager once and returns the same one on later calls. The hooks are installed after
// s_Manager is set, so that they find it from the start.
PersistentManager& CreatePersistentManager()
{
    if (s_Manager == nullptr)
    {
        s_Manager = new PathNamePersistentManager();
        SetPersistentManagerHooks(&kHooks);
        SetReadReferencedNowHook(&HookReadNow);
        SetLoadByInstanceIDFunction(&HookLoad);
    }
    return *s_Manager;
}

// May be called only between creation and destruction, since the pointer isn't tested. Code that
// can run outside that span uses GetPersistentManagerPtr and checks for null.
PersistentManager& GetPersistentManager()
{
    return *s_Manager;
}

PersistentManager* GetPersistentManagerPtr()
{
    return s_Manager;
}

void DestroyPersistentManager()
{
    if (s_Manager == nullptr)
        return;
    // The hooks are removed and s_Manager is cleared before the deletion, so that nothing called
    // meanwhile reaches a partly destroyed manager.
    SetLoadByInstanceIDFunction(nullptr);
    SetReadReferencedNowHook(nullptr);
    SetPersistentManagerHooks(nullptr);
    PersistentManager* manager = s_Manager;
    s_Manager = nullptr;
    delete manager;
}
