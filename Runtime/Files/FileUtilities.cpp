/*
 * Makes and removes files and folders, looking first at what a path already holds. Most paths from
 * callers go through PathToAbsolutePath; CreateDirectoryRecursive takes its path as given and
 * climbs to the nearest existing parent. Results come back as plain values, and the temporary
 * folder loop also logs why a name was passed over.
 */
#include "Runtime/Files/FileUtilities.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"

bool CreateDirectoryAtPath(const core::string& path, bool recursive)
{
    const core::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    return recursive ? CreateDirectoryRecursive(absolute) : entry.CreateAsDirectory();
}

bool CreateDirectoryRecursive(const core::string& path)
{
    if (path.empty())
        return CreateDirectory(path);
    if (IsDirectoryCreated(path))
        return true;
    // With "/a" present, "/a/b/c" first makes "/a/b" through the recursive call on the parent; the
    // last call, for the same path again, then finds its parent and creates "c".
    const core::string parent = DeleteLastPathNameComponent(path);
    if (parent.empty())
        return CreateDirectory(path);
    if (IsDirectoryCreated(parent))
        return !IsFileCreated(path) && CreateDirectory(path);
    // The root is always a directory, so the walk up ends; a parent that
    // names the path itself cannot be made first.
    if (parent == path || !CreateDirectoryRecursive(parent))
        return false;
    return CreateDirectoryRecursive(path);
}

bool CreateFileAtPath(const core::string& path)
{
    FileSystemEntry entry(PathToAbsolutePath(path).c_str());
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

bool DeletePath(const core::string& path, bool recursive)
{
    FileSystemEntry entry(PathToAbsolutePath(path).c_str());
    return entry.Exists() && entry.Delete(recursive);
}

core::string GetApplicationContentsPath()
{
    return GetFileSystem().GetLocalFileSystem().DataFolderBase();
}

core::string CreateTemporaryCacheDirectory(const core::string& base, int attempts, TemporaryNameSource names)
{
    for (int i = 0; i < attempts; ++i)
    {
        // Base and name are joined without a separator, so base must end in "/" for the folder to
        // lie inside it.
        core::string path = base;
        path += GUIDToString(names());
        FileSystemEntry entry(PathToAbsolutePath(path).c_str());
        if (entry.Exists())
        {
            LogFormat(kLogModeWarning, 0, "Temporary cache directory '%s' exists", path.c_str());
            continue;
        }
        if (entry.CreateAsDirectory())
            return path;
        LogFormat(kLogModeWarning, 0, "Failed to create temporary cache directory '%s'", path.c_str());
    }
    return core::string();
}
