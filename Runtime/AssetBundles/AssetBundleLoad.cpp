/*
 * Turns an opened bundle archive into a registered AssetBundle and keeps the error state of that
 * work. OpenArchive reads the directory and checks the CRC; ConvertArchiveToAssetBundle then
 * mounts the archive, opens its serialized files, compares type hashes and calls
 * CreateAssetBundle, which hands the archive to the bundle. Until that hand-over the operation
 * owns the archive and its mount, and the destructor gives up both. SetError keeps the first
 * failure for GetErrorMessage and LogError.
 */
#include "Runtime/AssetBundles/AssetBundleLoad.h"

#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/BaseClasses/AssetBundle.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace
{
bool BeginsWith(const core::string& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

const int32_t kScriptBehaviourClassID = 114;
}

// The slash is part of the result, so callers join by plain appending: "CAB-12ab" gives
// "CAB-12ab/" and "BuildPlayer-Level1.sharedAssets" gives "BuildPlayer-Level1/". Other names give
// an empty text, which leaves the mount point itself as the folder.
core::string GetArchiveFolderName(const core::string& firstFileName)
{
    core::string folder;
    if (BeginsWith(firstFileName, "CustomAssetBundle") || BeginsWith(firstFileName, "CAB"))
        folder = firstFileName;
    else if (BeginsWith(firstFileName, "BuildPlayer"))
        folder = DeletePathNameExtension(GetLastPathNameComponent(firstFileName));
    else
        return folder;
    folder.append("/");
    return folder;
}

core::string GetArchiveMountPath(const core::string& firstFileName)
{
    core::string path(AssetBundleFileSystem::kMountPoint);
    path.append(GetArchiveFolderName(firstFileName).c_str());
    return path;
}

core::string FormatAssetBundleErrorMessage(int code, const char* displayName)
{
    // Indexed by AssetBundleLoadError, so the order must follow the enum: code 2 picks the crc
    // text. The bound of 10 below must grow with the table.
    static const char* const kTexts[] = {
        "",
        "Cancelled loading AssetBundle '%s'.",
        "AssetBundle '%s' has invalid crc!",
        "Failed to initialize cache for the AssetBundle '%s'.",
        "The '%s' file is not a valid AssetBundle.",
        "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.",
        "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.",
        "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.",
        "Failed to read data for the AssetBundle '%s'.",
        "Failed to decompress data for the AssetBundle '%s'.",
    };
    const char* format = code >= 0 && code < 10 ? kTexts[code] : "The AssetBundle '%s' can't be loaded because of internal error.";
    char text[1400];
    std::snprintf(text, sizeof(text), format, displayName);
    return core::string(text);
}

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(ScriptingClassPtr requestedType) : m_RequestedType(requestedType)
{
    // The manager keeps the address of this request, so the destructor must take it out again.
    // Both do nothing when there is no manager.
    if (AssetBundleManager* manager = GetAssetBundleManagerPtr())
        manager->AddRequest(*this);
}

AssetBundleLoadAssetOperation::~AssetBundleLoadAssetOperation()
{
    if (AssetBundleManager* manager = GetAssetBundleManagerPtr())
        manager->RemoveRequest(*this);
}

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(const core::string& displayName) : m_DisplayName(displayName)
{
}

AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation()
{
    // Unmounting needs the archive pointer, so it comes before the release. After a hand-over to a
    // bundle both calls find nothing to do.
    UnmountArchive();
    ReleaseArchive();
}

void AssetBundleLoadFromAsyncOperation::ReleaseArchive()
{
    if (m_Archive)
        m_Archive->Release();
    m_Archive = nullptr;
}

void AssetBundleLoadFromAsyncOperation::SetError(int code, const char* text)
{
    // The exchange succeeds while the stored code is still 0, so the first error wins: after code
    // 2, a call with 6 returns here and leaves code and text alone.
    int none = 0;
    if (code == 0 || !m_ErrorCode.compare_exchange_strong(none, code, std::memory_order_acq_rel))
        return;
    Mutex::AutoLock lock(m_ErrorMutex);
    m_ErrorMessage = text ? core::string(text) : FormatAssetBundleErrorMessage(code, m_DisplayName.c_str());
}

core::string AssetBundleLoadFromAsyncOperation::GetErrorMessage() const
{
    Mutex::AutoLock lock(m_ErrorMutex);
    return m_ErrorMessage;
}

void AssetBundleLoadFromAsyncOperation::LogError() const
{
    int code = GetErrorCode();
    if (code == 0 || code == kAssetBundleCancelled)
        return;
    Mutex::AutoLock lock(m_ErrorMutex);
    LogFormat(kLogModeError, __LINE__, "%s", m_ErrorMessage.c_str());
}

int AssetBundleLoadFromAsyncOperation::OpenArchive(const core::string& path, uint64_t offset)
{
    ReleaseArchive();
    m_Archive = VR_NEW(ArchiveStorageReader, kMemFile)();
    if (m_Archive->Initialize(path, offset) != 0)
    {
        ReleaseArchive();
        return -1;
    }
    // This case and a failed Initialize store no error, so the return value alone tells the
    // caller; a CRC mismatch is also recorded by CheckCRC.
    if (!m_Archive->IsDirectoryReady() || m_Archive->HasStreamedCompressedBlocks())
    {
        m_Archive->Close();
        ReleaseArchive();
        return 1;
    }
    if (!CheckCRC())
    {
        m_Archive->Close();
        ReleaseArchive();
        return -1;
    }
    m_ArchiveDataSize = 0;
    for (const StorageBlock& block : m_Archive->GetBlocks())
        m_ArchiveDataSize += block.compressedSize;
    // The file closes until a node is opened.
    m_Archive->Close();
    return 0;
}

bool AssetBundleLoadFromAsyncOperation::CheckCRC()
{
    if (!m_Archive)
        return false;
    // An expected CRC of 0 means no check was asked for, and no data is read.
    if (m_ExpectedCRC == 0)
        return true;
    // The CRC runs over the uncompressed data in pieces of up to 32768 bytes: a total of 70000 is
    // read as 32768, 32768 and 4464.
    uint64_t total = m_Archive->GetTotalUncompressedSize();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(0x8000);
    uint32_t crc = CRC32::Begin();
    for (uint64_t at = 0; at < total;)
    {
        uint64_t read = 0;
        // An empty read also ends the loop, which would otherwise stay at the same position
        // forever. The CRC then covers just the bytes read so far and is compared as usual.
        if (!m_Archive->Read(at, std::min<uint64_t>(buffer.size(), total - at), buffer.data(), &read) || read == 0)
            break;
        crc = CRC32::Update(crc, buffer.data(), size_t(read));
        at += read;
    }
    uint32_t computed = CRC32::End(crc);
    if (computed == m_ExpectedCRC)
        return true;
    char text[1400];
    std::snprintf(text, sizeof(text), "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", m_ExpectedCRC, computed,
        m_DisplayName.c_str());
    SetError(kAssetBundleInvalidCRC, text);
    return false;
}

bool AssetBundleLoadFromAsyncOperation::ListSerializedFiles(std::vector<core::string>& serializedFiles)
{
    serializedFiles.clear();
    if (!m_Archive || m_Archive->GetNodes().empty())
    {
        SetError(kAssetBundleNoSerializedData);
        return false;
    }
    // The first node names the folder for the whole archive. The node prefix and m_MountPath both
    // come from it and must agree, because the listed paths are later opened inside the mounted
    // archive.
    core::string first = m_Archive->GetNodes()[0].path;
    m_Archive->SetNodePrefix(GetArchiveFolderName(first));
    m_MountPath = GetArchiveMountPath(first);
    for (const ArchiveNode& node : m_Archive->GetNodes())
        if (node.flags & kArchiveNodeSerializedFile)
            serializedFiles.push_back(AppendPathName(m_MountPath, node.path));
    if (serializedFiles.empty())
    {
        SetError(kAssetBundleNoSerializedData);
        return false;
    }
    return true;
}

bool AssetBundleLoadFromAsyncOperation::MountArchive(std::vector<core::string>& serializedFiles)
{
    if (!ListSerializedFiles(serializedFiles))
        return false;
    AssetBundleFileSystem::Get().MountArchive(m_Archive);
    m_Mounted = true;
    return true;
}

void AssetBundleLoadFromAsyncOperation::UnmountArchive()
{
    // The flag makes a second call do nothing and keeps an archive that was merely opened from
    // being unmounted.
    if (m_Mounted && m_Archive)
        AssetBundleFileSystem::Get().UnmountArchive(m_Archive);
    m_Mounted = false;
}

void AssetBundleLoadFromAsyncOperation::UnloadSerializedFiles(const std::vector<core::string>& files)
{
    for (const core::string& file : files)
        GetPersistentManager().UnloadSerializedFile(file, true);
}

bool AssetBundleLoadFromAsyncOperation::CheckSerializedFileTypeHashes(const core::string& path, core::string& error) const
{
    SerializedFile* file = GetPersistentManager().FindOpenedFile(path);
    // A file with type trees describes its own layouts, so they need not match the player's.
    if (!file || file->HasTypeTrees())
        return true;
    const auto* settings = GetBuildSettingsPtr();
    for (const SerializedType& type : file->GetTypes())
    {
        Hash128 stored, expected, script;
        std::memcpy(&stored, type.layoutHash, sizeof(stored));
        const bool isScript = type.classID == kScriptBehaviourClassID;
        if (settings)
        {
            // Script types are looked up by script ID, because they share one class ID; other
            // types are looked up by class ID.
            std::memcpy(&script, type.scriptID, sizeof(script));
            expected = isScript ? settings->GetScriptHash(script) : settings->GetRuntimeClassHash(TypeRegistry::FindTypeByClassID(type.classID));
        }
        if (expected == stored)
            continue;
        const char* format = isScript ? "The AssetBundle '%s' could not be loaded because it references scripts that are not compatible with the currently "
                                        "loaded ones. Rebuild the AssetBundle to fix this error."
                                      : "The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. Rebuild "
                                        "the AssetBundle to fix this error.";
        char text[1400];
        std::snprintf(text, sizeof(text), format, m_DisplayName.c_str());
        error = text;
        return false;
    }
    return true;
}

bool AssetBundleLoadFromAsyncOperation::ConvertArchiveToAssetBundle()
{
    // An error stored earlier, such as a cancel, ends the conversion before anything is mounted.
    if (GetErrorCode() != 0)
    {
        ReleaseArchive();
        return false;
    }
    if (!m_Archive)
        return false;
    std::vector<core::string> files;
    if (!ListSerializedFiles(files))
        return false;

    // The lock is held from this check to the last open, so no other thread can open one of these
    // files through the manager in between.
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    for (const core::string& file : files)
        if (manager.IsFileOpen(file))
        {
            manager.Unlock();
            SetError(kAssetBundleAlreadyLoaded);
            return false;
        }
    // The file paths lie inside the archive, so it must be mounted before OpenStreamFile is
    // called.
    AssetBundleFileSystem::Get().MountArchive(m_Archive);
    m_Mounted = true;
    // Must be called with the manager locked, since it unlocks first. The files are closed before
    // their archive is unmounted, and the whole list is passed on, even those not opened yet.
    auto fail = [&](int code, const char* text) {
        manager.Unlock();
        SetError(code, text);
        UnloadSerializedFiles(files);
        UnmountArchive();
        return false;
    };
    for (const core::string& file : files)
        if (!manager.OpenStreamFile(file, file, 256, 0, -1))
            return fail(kAssetBundleIncompatible, nullptr);
    if (m_EnableCompatibilityChecks)
        for (const core::string& file : files)
        {
            core::string error;
            if (!CheckSerializedFileTypeHashes(file, error))
                return fail(kAssetBundleIncompatible, error.c_str());
        }
    manager.Unlock();
    return CreateAssetBundle(files[0]);
}

bool AssetBundleLoadFromAsyncOperation::CreateAssetBundle(const core::string& firstSerializedFile)
{
    PersistentManager& manager = GetPersistentManager();
    AssetBundle* bundle = nullptr;
    // The bundle object is looked for under local IDs 1 and 2 of the first file. The type is
    // checked before the object is fetched, and the first match ends the search.
    for (int64_t localID : { int64_t(1), int64_t(2) })
    {
        const TypeRecord* type = manager.GetTypeOfPathLocalID(firstSerializedFile, localID);
        if (type && type->IsDerivedFrom(TypeOf<AssetBundle>()))
        {
            bundle = dynamic_object_cast<AssetBundle>(Object::IDToPointer(manager.GetInstanceIDForPath(firstSerializedFile, localID)));
            break;
        }
    }
    if (!bundle)
    {
        // Without a stored bundle object an empty one becomes the owner of the archive. Its
        // compatibility value of 0 makes the check below refuse it, unless checks are disabled.
        bundle = static_cast<AssetBundle*>(ConstructObjectOfClass<AssetBundle>(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateInstanceIDAndRegister(bundle);
        bundle->Reset();
        bundle->Awake(kAwakeCreated);
        bundle->m_RuntimeCompatibility = 0;
    }
    // The archive and the data folder belong to the bundle from here on;
    // the files stay mounted until the bundle is unloaded.
    bundle->m_ArchiveStorage = m_Archive;
    // Clearing both members keeps the destructor from unmounting or releasing what the bundle now
    // owns.
    m_Archive = nullptr;
    m_Mounted = false;
    TakeDataPath(bundle->m_DataPath, bundle->m_DataPathIsCacheEntry);

    // This check follows the hand-over because UnloadAssetBundle finds the archive to unmount and
    // release in the bundle.
    if (m_EnableCompatibilityChecks && bundle->m_RuntimeCompatibility == 0)
    {
        char text[1400];
        std::snprintf(text, sizeof(text),
            "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Voror runtime. Rebuild the "
            "AssetBundle to fix this error.",
            m_DisplayName.c_str());
        SetError(kAssetBundleIncompatible, text);
        UnloadAssetBundle(bundle, true);
        return false;
    }
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    // Stored last and with release order, so a thread that reads this ID through the acquiring
    // getter also sees the finished registration.
    m_AssetBundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_release);
    return true;
}

void AssetBundleLoadFromAsyncOperation::CompleteNow()
{
    if (!ConvertArchiveToAssetBundle())
        LogError();
}

void AssetBundleLoadFromAsyncOperation::FinishOnMainThread()
{
    CompleteNow();
}
