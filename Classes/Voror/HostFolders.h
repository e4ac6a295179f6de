#pragma once

#include <string>

// The application's folders, from the XDG base-directory variables (with
// their usual fallbacks below the home folder), each below a folder of the
// application's own (ApplicationFolderName(): "voror3d", and below it the
// player settings' company and product once they name them). Each path is
// worked out once per identity and the same pointer is returned on every
// later call; null when neither the variable nor a home folder gives one. The
// folders are not created here.
const char* HostGetDataFolder();      // the folder the player runs from
const char* HostGetDocumentsFolder(); // $XDG_DATA_HOME/voror3d[/company/product]
const char* HostGetLibraryFolder();   // $XDG_CONFIG_HOME/voror3d[/company/product]
const char* HostGetCachesFolder();    // $XDG_CACHE_HOME/voror3d[/company/product]
// Forgets the paths worked out (tests that change the variables).
void HostResetFolders();

// Marks a file as one backups should leave out (the common extended attribute
// "user.xdg.robots.backup" set to "false"), or removes the mark; true when
// the call succeeded (removing a mark the file lacks does not).
bool HostSetNoBackupFlag(const char* path, bool exclude);

// Makes the folder and its missing parents with mode 0700; true when it exists.
bool HostMakeFolders(const std::string& path);

// The two-letter code of a system-language number (0..39); "" otherwise.
const char* SystemLanguageToISOCode(int language);
