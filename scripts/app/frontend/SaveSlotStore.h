// The local save slots: SaveSlotFiles, the static utility that builds every
// save path and wraps the file operations, and SaveSlotStore, the scene
// component that keeps the list of slot files (one player-preference text,
// a path a line), writes the running game into a slot through the emulator
// driver and renders slot thumbnails from the driver's picture.
//
// A slot's state is first written beside its file and renamed over it once
// whole, so a failed write keeps the previous save. Paths read back from the
// preference are acted on only inside the slot area: an entry elsewhere
// counts as a free slot and its file is never touched.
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
};

// Writing the whole file to a partial file beside it, then renaming it over
// the target: the target is replaced whole or not at all. False, with the
// partial file gone, when any step fails.
bool ReplaceFileWith(const std::string& target, const void* data, size_t size);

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
// the path and renames it over the path once written; for a slot of the store
// (null: none) the slot then records the path. The completion (Action<bool>,
// may be null) gets the outcome, which is also returned (the driver reports
// before it returns). Null driver: NullReferenceException, nothing written.
bool WriteStateFile(EmuDriver* driver, ScriptRuntime::String* path, ScriptRuntime::DelegateObject* completion,
                    SaveSlotStore* store, int32_t index);

// The result of one state write, handed to the driver as its completion.
struct SaveSlotWrite : ScriptRuntime::Object
{
    SaveSlotStore* store;
    int32_t index;
    ScriptRuntime::String* path;
    ScriptRuntime::String* partialPath;
    ScriptRuntime::DelegateObject* completion;
    bool reported;
    bool succeeded;

    void OnWritten(bool written);
};

void DefineSaveSlots(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
