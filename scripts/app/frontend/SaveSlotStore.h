// The local save slots: SaveSlotFiles, the static utility that builds every
// save path and wraps the file operations, and SaveSlotStore, the scene
// component that keeps the list of slot files (one player-preference text,
// a path a line), writes the running game into a slot through the emulator
// driver and renders slot thumbnails from the driver's picture.
//
// A slot's state and its picture are committed together: both are first
// written whole beside their files, then the state is renamed over its file
// (the commit) and the picture after it; a save without a picture removes the
// old one before the commit. An interrupted write is finished or undone at
// the next start (SaveSlotFiles::FinishInterruptedWrite), so a failed or cut
// off write keeps the previous save and no state is listed with another
// state's picture. Paths read back from the preference are acted on only
// inside the slot area: an entry elsewhere counts as a free slot and its file
// is never touched.
#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"

namespace VororEngine
{
struct Texture2D;
}

namespace Kavrim
{
struct EmuDriver;

inline constexpr int32_t kSlotCount = 3;

struct SaveSlotFiles
{
    static ScriptRuntime::String* BasePath; // the save folder under the persistent data path

    static void ClassConstructor();
    // Lines joined by "\n", none after the last; IndexOutOfRangeException for an empty array.
    static ScriptRuntime::String* JoinLines(ScriptRuntime::Array* lines);
    static ScriptRuntime::Array* SplitLines(ScriptRuntime::String* text);
    static ScriptRuntime::String* FolderSuffix(bool useBase);
    static ScriptRuntime::String* FolderPath(bool useBase);
    // The folder's state files (made first when missing), by name.
    static ScriptRuntime::ListObject* ListFiles(bool useBase);
    static void EnsureSlotFolder(bool useBase, int32_t slot);
    static ScriptRuntime::String* SlotFolderPath(bool useBase, int32_t slot);
    static ScriptRuntime::String* FilePath(ScriptRuntime::String* name, bool useBase);
    static ScriptRuntime::String* SlotFilePath(ScriptRuntime::String* name, bool useBase, int32_t slot);
    static bool FileExists(ScriptRuntime::String* path);
    // Local times; a missing file gives 1601-01-01 00:00 UTC in local time.
    static ScriptRuntime::DateTime GetCreationTime(ScriptRuntime::String* path);
    static ScriptRuntime::DateTime GetLastWriteTime(ScriptRuntime::String* path);
    // FileNotFoundException when there is no file.
    static int64_t GetFileSize(ScriptRuntime::String* path);
    static bool DeleteFile(ScriptRuntime::String* path);

    // The state file's thumbnail: the extension replaced by ".png" wherever it occurs.
    static std::string ThumbnailPathOf(const std::string& statePath);
    // Whether the path names a place inside the slot area (symbolic links followed).
    static bool InSlotArea(const std::string& path);

    // At start, for the state file of a slot: a write cut off before its
    // commit leaves the writer's temporary files (the state's name and a
    // suffix of its own), which go with the picture written for it; one cut
    // off after its commit leaves only the new picture's partial file, which
    // takes the picture's place. A picture without a state goes too.
    static void FinishInterruptedWrite(const std::string& statePath);
    // Removes a slot's picture, then its state file (either may be missing):
    // a state is never left with another's picture. Only the slot's own
    // files go: a link, a pipe or a device at either name keeps both, and
    // false says why in `error`.
    static bool RemoveSlotFiles(const std::string& statePath, std::string& error);
    // Moves or copies a slot's state and its picture to another slot's files;
    // the target's old picture goes before its state is replaced. False with
    // `error` when the state could not be moved or copied.
    static bool MoveSlotFiles(const std::string& from, const std::string& to, bool copy, std::string& error);
};

// Why a slot write failed, in the words a person is given: no room left on
// the disk, a folder the app may not write (not allowed, read-only), or
// another reason the system gives.
enum class SaveFailure : int32_t
{
    None,
    NoRoom,
    NotAllowed,
    Other,
};
SaveFailure SaveFailureOf(int systemError);

// The outcome of the latest slot write (SaveToSlot, WriteStateFile), for the
// completions that carry only whether it succeeded: None while one runs and
// after one that wrote; with Other, the reason the system or the writer gave.
struct SaveWriteOutcome
{
    static SaveFailure failure;
    static std::string reason;

    static void Clear()
    {
        failure = SaveFailure::None;
        reason.clear();
    }
};

// A save's outcome as the save list reports it to the status popup: "True",
// "False" (no cause known), or "False:" and the cause ("full", "denied", or
// "other:" and the reason) of the latest slot write.
ScriptRuntime::String* SaveResultText(bool saved);


struct SaveSlotStore : VororEngine::ScriptBehaviour
{
    EmuDriver* driver;
    ScriptRuntime::String* activePath;
    int32_t currentSlot;
    ScriptRuntime::Array* slots;  // string[]
    ScriptRuntime::Array* pixels; // byte[]
    VororEngine::Texture2D* thumbnail;
    ScriptRuntime::Array* thumbnailRows; // byte[]: the picture's rows turned for the texture, reused

    void Constructor();
    void Awake();
    void LoadSlotList();
    void SaveSlotList();
    void ValidateSlots();
    int32_t CountUsedSlots();
    bool ClearSlot(int32_t index);
    int32_t IndexOfSlot(ScriptRuntime::String* path);
    // The completion (Action<bool>, may be null) gets whether the state was written.
    bool SaveToSlot(int32_t index, ScriptRuntime::DelegateObject* completion);
    bool SaveThumbnail(ScriptRuntime::String* path);
    // The picture of the driver's frame as PNG bytes; null, with a warning,
    // when there is none (no driver, no texture, a failed encoding).
    ScriptRuntime::Array* EncodeThumbnail(EmuDriver* from);
    ScriptRuntime::Array* get_Slots() { return slots; }
    int32_t get_CurrentSlot() { return currentSlot; }
    ScriptRuntime::String* get_ActivePath() { return activePath; }
    void set_ActivePath(ScriptRuntime::String* value) { activePath = value; }

    // The menus' names for the same operations.
    void EnsureSlotDirectory(int32_t slot) { SaveSlotFiles::EnsureSlotFolder(false, slot); }
    ScriptRuntime::String* GetSlotFilePath(int32_t slot);

    // The usable slot file of an entry: set, inside the slot area and present.
    bool HoldsSlotFile(int32_t index);
};

// Asks the driver to write the running game's state to a partial file beside
// the path, then writes the picture of the driver's frame beside its picture
// file (the store's, else the driver's slot store's, else the scene's; none:
// the slot keeps no picture) and commits both (see the file's top); for a
// slot of the store (null: none) the slot then records the path. A state or
// a picture that cannot be written leaves the slot's files as they were. The
// completion (Action<bool>, may be null) gets the outcome, which is also
// returned (the driver reports before it returns); SaveWriteOutcome holds
// its cause first. Null driver: NullReferenceException, nothing written.
bool WriteStateFile(EmuDriver* driver, ScriptRuntime::String* path, ScriptRuntime::DelegateObject* completion,
                    SaveSlotStore* store, int32_t index);

// The result of one state write, handed to the driver as its completion.
struct SaveSlotWrite : ScriptRuntime::Object
{
    EmuDriver* driver;
    SaveSlotStore* store;
    int32_t index;
    ScriptRuntime::String* path;
    ScriptRuntime::String* partialPath;
    ScriptRuntime::DelegateObject* completion;
    bool reported;
    bool succeeded;

    void OnWritten(bool written);
    // Records a failed step: its cause, and the words for the log. `cause`, when
    // given, is the whole of why (a path at fault and its reason), shown as it
    // is instead of the system's reason.
    void Fail(int systemError, const std::string& reason, const std::string& cause = std::string());
    // The write's end: the new state and picture put in place when `written`,
    // the working files removed either way, the completion called.
    void Conclude(bool written);
};

void DefineSaveSlots(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
