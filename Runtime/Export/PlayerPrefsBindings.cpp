// Player preferences for scripts: keys and texts converted to UTF-8 and
// handed to the host's preferences store.
#include <string>

#include "EngineBindings.h"
#include "Classes/Voror/PlayerPrefs.h"

namespace EngineBinding
{
// Passes script preference calls straight on to the PlayerPrefs store. Each key becomes a
// temporary UTF-8 string that lives until the store call returns, so the pointer handed over is
// good for that call only. Setters return the store's success flag, getters hand the caller's
// default along, and of these calls only Save and DeleteAll ask for a sync.
bool PlayerPrefs_TrySetInt(ScriptRuntime::String* key, int32_t value) { return PlayerPrefs::TrySetInt(ScriptRuntime::StringToUtf8(key).c_str(), value); }
bool PlayerPrefs_TrySetFloat(ScriptRuntime::String* key, float value) { return PlayerPrefs::TrySetFloat(ScriptRuntime::StringToUtf8(key).c_str(), value); }

bool PlayerPrefs_TrySetSetString(ScriptRuntime::String* key, ScriptRuntime::String* value)
{
    return PlayerPrefs::TrySetSetString(ScriptRuntime::StringToUtf8(key).c_str(), ScriptRuntime::StringToUtf8(value).c_str());
}

int32_t PlayerPrefs_GetInt(ScriptRuntime::String* key, int32_t defaultValue) { return PlayerPrefs::GetInt(ScriptRuntime::StringToUtf8(key).c_str(), defaultValue); }
float PlayerPrefs_GetFloat(ScriptRuntime::String* key, float defaultValue) { return PlayerPrefs::GetFloat(ScriptRuntime::StringToUtf8(key).c_str(), defaultValue); }

ScriptRuntime::String* PlayerPrefs_GetString(ScriptRuntime::String* key, ScriptRuntime::String* defaultValue)
{
    const std::string text = PlayerPrefs::GetString(ScriptRuntime::StringToUtf8(key).c_str(), ScriptRuntime::StringToUtf8(defaultValue).c_str());
    // Built from the length, so a zero byte inside the text does not cut it short.
    return ScriptRuntime::NewStringWithLength(text.data(), text.size());
}

bool PlayerPrefs_HasKey(ScriptRuntime::String* key) { return PlayerPrefs::HasKey(ScriptRuntime::StringToUtf8(key).c_str()); }
void PlayerPrefs_DeleteKey(ScriptRuntime::String* key) { PlayerPrefs::DeleteKey(ScriptRuntime::StringToUtf8(key).c_str()); }

void PlayerPrefs_DeleteAll()
{
    // Listeners told 0 run while the values still exist; those told 1 run after the deletion but
    // before the sync, so preferences they write then are covered by it.
    PlayerPrefsCallDeleteAllListeners(0);
    PlayerPrefs::DeleteAll();
    PlayerPrefsCallDeleteAllListeners(1);
    PlayerPrefs::Sync();
}

void PlayerPrefs_Save() { PlayerPrefs::Sync(); }
} // namespace EngineBinding
