#pragma once

#include <cstdint>
#include <string>

// The application's identity, from the player settings' company and product
// names: the folder of its own that the user's folders (config, data, caches)
// hold it in. "voror3d" alone while neither is set; otherwise "voror3d"
// followed by each name that is set, each one path component (a slash, a
// backslash or a control character becomes "_", blanks around it go, leading
// dots become "_", at most 100 bytes).
void SetApplicationIdentity(const std::string& company, const std::string& product);
std::string ApplicationFolderName();
// Changes whenever the folder name does (callers that keep paths made from it).
uint32_t ApplicationIdentityGeneration();
