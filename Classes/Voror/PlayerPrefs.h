#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The player's preferences: integers, floats and texts by key, kept in memory
// and written to one file by Sync. The file lives in the application's config
// folder (XDG_CONFIG_HOME), readable by its owner only; a write goes to a
// temporary file that then replaces the old one, so a write cut short leaves
// the previous file whole. Every "@" in a key is stored as "_".
namespace PlayerPrefs
{
bool TrySetInt(const char* key, int32_t value);
bool TrySetFloat(const char* key, float value);
bool TrySetSetString(const char* key, const char* value);
// The stored value when it is of the asked kind; the default otherwise.
int32_t GetInt(const char* key, int32_t defaultValue);
float GetFloat(const char* key, float defaultValue);
std::string GetString(const char* key, const char* defaultValue);
bool HasKey(const char* key);
void DeleteKey(const char* key);
void DeleteAll();
// Writes the entries when they changed; false (with an error logged) when
// the file could not be written.
bool Sync();
} // namespace PlayerPrefs

// One stored entry. Integers keep their type code (one of "cCiIsSlLqQ"),
// numbers "f" or "d", texts "@".
struct PlayerPrefsEntry
{
    char typeCode = 'q';
    int64_t integer = 0;
    double number = 0;
    std::string text;

    bool IsInteger() const;
    bool IsNumber() const;
    bool IsText() const { return typeCode == '@'; }
};
using PlayerPrefsEntries = std::map<std::string, PlayerPrefsEntry>;

// The file's bytes; a damaged file gives false and the reason.
std::string SerializePlayerPrefs(const PlayerPrefsEntries& entries);
bool ParsePlayerPrefs(const uint8_t* data, size_t size, PlayerPrefsEntries& out, std::string* error);

// The file; by default "playerprefs" in HostGetLibraryFolder(). Setting it
// forgets the entries in memory.
void PlayerPrefsSetPath(const std::string& path);
std::string PlayerPrefsPath();
// Drops the entries in memory unsaved; the next access reads the file again
// (a restart of the player).
void PlayerPrefsForget();
// The writer of the temporary file's bytes (tests cut writes short).
using PlayerPrefsWriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void PlayerPrefsSetWriteFunction(PlayerPrefsWriteFunction write);

// Listeners told before (phase 0) and after (phase 1) everything is deleted
// by the script call; at most 64.
using PlayerPrefsDeleteAllListener = void (*)(int phase, void* userData);
bool PlayerPrefsAddDeleteAllListener(PlayerPrefsDeleteAllListener listener, void* userData);
void PlayerPrefsRemoveDeleteAllListener(PlayerPrefsDeleteAllListener listener, void* userData);
void PlayerPrefsCallDeleteAllListeners(int phase);
