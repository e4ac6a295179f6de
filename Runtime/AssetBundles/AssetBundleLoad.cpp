#include "Runtime/AssetBundles/AssetBundleLoad.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool BeginsWith(const core::string& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
}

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

bool PathBeginsWithIgnoringCase(const char* path, const char* prefix)
{
    size_t length = std::strlen(prefix);
    if (length == 0)
        return true;
    if (std::strlen(path) < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (FoldCase(path[i]) != FoldCase(prefix[i]))
            return false;
    return path[length] == 0 || path[length] == '/' || prefix[length - 1] == '/';
}

core::string FormatAssetBundleErrorMessage(int code, const char* displayName)
{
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

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(const core::string& displayName) : m_DisplayName(displayName)
{
}

AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation()
{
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
    if (m_ExpectedCRC == 0)
        return true;
    uint64_t total = m_Archive->GetTotalUncompressedSize();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(0x8000);
    uLong crc = crc32(0, nullptr, 0);
    for (uint64_t at = 0; at < total;)
    {
        uint64_t read = 0;
        if (!m_Archive->Read(at, std::min<uint64_t>(buffer.size(), total - at), buffer.data(), &read) || read == 0)
            break;
        crc = crc32(crc, buffer.data(), static_cast<uInt>(read));
        at += read;
    }
    uint32_t computed = static_cast<uint32_t>(crc);
    if (computed == m_ExpectedCRC)
        return true;
    char text[1400];
    std::snprintf(text, sizeof(text), "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", m_ExpectedCRC, computed,
        m_DisplayName.c_str());
    SetError(kAssetBundleInvalidCRC, text);
    return false;
}

bool AssetBundleLoadFromAsyncOperation::MountArchive(std::vector<core::string>& serializedFiles)
{
    serializedFiles.clear();
    if (!m_Archive || m_Archive->GetNodes().empty())
    {
        SetError(kAssetBundleNoSerializedData);
        return false;
    }
    core::string first = m_Archive->GetNodes()[0].path;
    m_Archive->SetNodePrefix(GetArchiveFolderName(first));
    m_MountPath = GetArchiveMountPath(first);
    for (const ArchiveNode& node : m_Archive->GetNodes())
        if (node.flags & 4)
            serializedFiles.push_back(AppendPathName(m_MountPath, node.path));
    if (serializedFiles.empty())
    {
        SetError(kAssetBundleNoSerializedData);
        return false;
    }
    AssetBundleFileSystem::Get().MountArchive(m_Archive);
    m_Mounted = true;
    return true;
}

void AssetBundleLoadFromAsyncOperation::UnmountArchive()
{
    if (m_Mounted && m_Archive)
        AssetBundleFileSystem::Get().UnmountArchive(m_Archive);
    m_Mounted = false;
}
