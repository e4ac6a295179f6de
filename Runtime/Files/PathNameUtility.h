#pragma once

#include <cstddef>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

// '/'-separated path names; pure string operations, no storage access.
core::string AppendPathName(const core::string& a, const core::string& b);
core::string AppendPathNameExtension(const core::string& path, const core::string& extension);
core::string GetPathNameExtension(const core::string& path);
core::string DeletePathNameExtension(const core::string& path);
core::string GetLastPathNameComponent(const core::string& path);
core::string DeleteLastPathNameComponent(const core::string& path);
core::string DeleteFirstPathNameComponent(const core::string& path);
core::string RemoveLeadingPathSeparator(const core::string& path);
// Backslashes become '/' in place; returns the terminator's address.
char* ConvertSeparatorsToForwardSlashes(char* path);
// The point after the prefix (anchored: at the start only; else its first
// occurrence), past any '/' that follow; the path's start when absent.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored);
// Replaces a leading old prefix by the new one; a path that does not begin
// with the old prefix comes back unchanged (separators normalised).
core::string RemapPathPrefix(const core::string& path, const core::string& oldPrefix, const core::string& newPrefix);
// The non-empty pieces between separators.
void SplitStringRange(const char* text, size_t length, char separator, dynamic_array<core::string>& out);
// The text after the last '/', else after the last '\\', else the whole path.
const char* LastPathComponentOf(const char* path);

// Whether a component of the path, split at '/' or '\\', is "..".
bool NamesParentFolder(const core::string& path);
