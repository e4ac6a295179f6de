// AppServices: the scripts' one place for the app services' save-slot files
// (slot -1, the automatic resume slot, and the user slots 0 to 2, as plain
// files in the save folder) and the per-slot facts kept beside them in player
// preferences; it also carries the state file the next game start loads and
// forwards the stored game language. Main thread only.
//
// Moves and copies replace their target by rename, so a failure keeps the
// target; the running game is written to a partial file first and renamed
// over the slot's file once whole.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
struct EmuDriver;

inline constexpr int32_t kResumeSlot = -1;
inline constexpr int32_t kLastUserSlot = 2;

struct AppServices : ScriptRuntime::Object
{
    EmuDriver* driver;
    ScriptRuntime::String* saveDirectory;
    ScriptRuntime::String* pendingStatePath;
    ScriptRuntime::DelegateObject* slotChanged; // System.Action
    bool CurrentGameMarked;

    static AppServices* s_Instance;

    static AppServices* get_Instance();
    // A new instance through the class's constructor.
    static AppServices* NewServices();
    void Constructor() {}

    // Built and made on the first call, kept after that.
    ScriptRuntime::String* GetSaveDirectory();
    // The slot clamped to -1..2.
    ScriptRuntime::String* GetSlotPath(int32_t slot);
    // Present and not empty.
    bool SlotExists(int32_t slot);
    // Anything at the slot's path, a state file or not: loading it says what it is.
    bool SlotPresent(int32_t slot);
    // A slot write that was cut off is finished or undone at the next start
    // (SaveSlotFiles::FinishInterruptedWrite), its temporary files gone.
    void RemoveInterruptedWrites();
    // Deletes the slot's picture and file when they exist.
    void DeleteSlotFile(int32_t slot);
    int32_t CountSlots();
    // The menus' name for the same count.
    int32_t CountUsedSlots() { return CountSlots(); }
    // The file's MD5 as 32 lower-case hexadecimal digits; "" when the slot holds no save.
    ScriptRuntime::String* GetSlotDigest(int32_t slot);
    // The completion (Action<bool>, may be null) gets whether the state was written.
    bool SaveSlot(int32_t slot, ScriptRuntime::DelegateObject* completion);
    void DeleteSlot(int32_t slot);
    void MoveSlot(int32_t from, int32_t to);
    void CopySlot(int32_t from, int32_t to);
    // Each with its picture; a missing source: FileNotFoundException, a failure: IOException.
    void MoveOrCopySlot(int32_t from, int32_t to, bool copy);

    ScriptRuntime::String* get_PendingStatePath() { return pendingStatePath; }
    void set_PendingStatePath(ScriptRuntime::String* value) { pendingStatePath = value; }
    ScriptRuntime::DelegateObject* get_SlotChanged() { return slotChanged; }
    void set_SlotChanged(ScriptRuntime::DelegateObject* value) { slotChanged = value; }

    ScriptRuntime::String* GetGameLanguage();
    void SetGameLanguage(ScriptRuntime::String* code);

    void SetSlotStamp(int32_t slot, int64_t value);
    int64_t GetSlotStamp(int32_t slot);
    void SetSlotServerTime(int32_t slot, int64_t value);
    // The date text in the server's format, as the app's time number.
    void SetSlotServerTimeText(int32_t slot, ScriptRuntime::String* dateText);
    int64_t GetSlotServerTime(int32_t slot);
    void SetSlotServerLabel(int32_t slot, ScriptRuntime::String* text);
    ScriptRuntime::String* GetSlotServerLabel(int32_t slot);
    void SetSlotServerMarker(int32_t slot, ScriptRuntime::String* text);
    bool IsSlotServerMarked(int32_t slot);
    // The menus' names: a slot's time and label as the server keeps them, its
    // boost mark, and the running game's mark (the boost-used flag).
    int64_t GetSlotTime(int32_t slot) { return GetSlotServerTime(slot); }
    ScriptRuntime::String* GetSlotLabel(int32_t slot) { return GetSlotServerLabel(slot); }
    bool IsSlotBoosted(int32_t slot) { return IsSlotServerMarked(slot); }
    bool get_BoostUsed() { return CurrentGameMarked; }
    void set_BoostUsed(bool used) { CurrentGameMarked = used; }
    void SetSlotCounter(int32_t slot, int32_t value);
    int32_t GetSlotCounter(int32_t slot);
    // The player whose save the slot holds (null id and name: nobody's, saved
    // with no player signed in, or before slots kept their player).
    void SetSlotPlayer(int32_t slot, ScriptRuntime::String* id, ScriptRuntime::String* name);
    ScriptRuntime::String* GetSlotPlayerId(int32_t slot);
    ScriptRuntime::String* GetSlotPlayerName(int32_t slot);

private:
    EmuDriver* Driver();
    // A stored number, or the slot file's last write as the app's time number.
    int64_t StoredTimeOr(const char* prefix, int32_t slot, bool logFallback);
};

void DefineAppServices(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
