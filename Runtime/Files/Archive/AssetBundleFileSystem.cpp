/*
 * Routes paths that begin with "archive:/" to one inner archive file system shared by the readers
 * added to it. The global instance is built on first use. Mounting a reader creates the inner
 * system if needed and puts this handler in the global file system; removing the last reader takes
 * the handler out again. It serves no reads itself: binding an entry passes it on to the inner
 * system.
 */
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"

#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"

const char* const AssetBundleFileSystem::kMountPoint = "archive:/";

namespace
{
AssetBundleFileSystem* gAssetBundleFileSystem = nullptr;
}

AssetBundleFileSystem& AssetBundleFileSystem::Get()
{
    if (!gAssetBundleFileSystem)
        gAssetBundleFileSystem = new AssetBundleFileSystem();
    return *gAssetBundleFileSystem;
}

void AssetBundleFileSystem::Destroy()
{
    delete gAssetBundleFileSystem;
    gAssetBundleFileSystem = nullptr;
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    // The global file system keeps a plain pointer to this handler, so it has to go first.
    if (m_Mounted)
        GetFileSystem().Unmount(this);
    DeleteWithLabel(m_Archives, kMemFile);
}

bool AssetBundleFileSystem::MountArchive(ArchiveStorageReader* reader)
{
    if (!m_Archives)
        m_Archives = VR_NEW(ArchiveFileSystem, kMemFile)(core::string(kMountPoint));
    m_Archives->AddReader(reader);
    if (!m_Mounted)
    {
        GetFileSystem().Mount(this);
        m_Mounted = true;
    }
    return true;
}

void AssetBundleFileSystem::UnmountArchive(ArchiveStorageReader* reader)
{
    if (!m_Archives)
        return;
    m_Archives->RemoveReader(reader);
    UnmountIfUnused();
}

void AssetBundleFileSystem::UnmountIfUnused()
{
    // The inner system is kept when its readers are gone, so a later MountArchive reuses it and
    // only the global mount is undone here.
    if (m_Mounted && m_Archives && !m_Archives->HasReaders())
    {
        GetFileSystem().Unmount(this);
        m_Mounted = false;
    }
}

bool AssetBundleFileSystem::Claims(const char* path) const
{
    return std::strncmp(path, kMountPoint, std::strlen(kMountPoint)) == 0;
}

core::string AssetBundleFileSystem::ToAbsolute(const char* path) const
{
    if (Claims(path))
        return core::string(path);
    return AppendPathName(core::string(kMountPoint), core::string(path));
}

void AssetBundleFileSystem::BindEntry(FileSystemEntry& entry)
{
    if (m_Archives)
        m_Archives->BindEntry(entry);
    else
        GetFileSystem().GetLocalFileSystem().BindEntry(entry);
}
