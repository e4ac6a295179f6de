/*
 * Answers the player's folder queries from the local file system, creating the persistent and
 * cache folders on request.
 */
#include "Runtime/Files/PlayerDataPaths.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"

namespace
{
core::string ExistingOrCreated(const core::string& folder)
{
    if (folder.empty() || IsDirectoryCreated(folder))
        return folder;
    // Parents first: the platform folder may sit several levels below anything that exists.
    core::string parent = DeleteLastPathNameComponent(folder);
    // The recursion climbs until a parent exists; the test against the folder itself stops it once
    // the path can't get shorter.
    if (!parent.empty() && !(parent == folder) && !IsDirectoryCreated(parent))
        ExistingOrCreated(parent);
    // An empty string tells the caller that the folder could not be made.
    return CreateDirectory(folder) ? folder : core::string();
}
}

core::string GetDataFolder()
{
    return GetFileSystem().GetLocalFileSystem().DataFolder();
}

core::string GetStreamingAssetsPath()
{
    return AppendPathName(GetDataFolder(), core::string("Raw"));
}

core::string GetSharedFolder()
{
    return core::string("Shared");
}

core::string GetPersistentDataPath()
{
    return ExistingOrCreated(GetFileSystem().GetLocalFileSystem().UserDataFolder());
}

core::string GetTemporaryCachePath()
{
    return ExistingOrCreated(GetFileSystem().GetLocalFileSystem().CachesFolder());
}
