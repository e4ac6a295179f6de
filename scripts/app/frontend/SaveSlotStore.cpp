/*
 * Saves an emulator's state into numbered slots on disk, with a PNG picture beside it when one can
 * be made, and keeps the slot paths in the player preferences. A save runs from SaveToSlot through
 * WriteStateFile, which has the driver fill a working file, to OnWritten and Conclude, which
 * renames the state into place and then the picture. Awake relies on that order when it finishes
 * or undoes a save that was cut off. The latest failure stays in the shared SaveWriteOutcome,
 * which SaveResultText turns into text. Resolve must fill the class pointers before they are used.
 */
#include "scripts/app/frontend/SaveSlotStore.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/EmuBridge.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/services/SaveTexts.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "utils/RegularFile.h"

namespace Kavrim
{
using ScriptRuntime::Array;
using ScriptRuntime::DateTime;
using ScriptRuntime::Object;
using ScriptRuntime::String;
namespace fs = std::filesystem;

namespace
{
// Has no fields, because the SaveSlotFiles members registered under this class in DefineSaveSlots
// are static; it only gives DefineClass an object type.
struct SaveSlotFilesClass : Object
{
};

// Null until Resolve has run, so functions that create arrays or objects from these pointers call
// it first.
ScriptRuntime::Class* s_String = nullptr;
ScriptRuntime::Class* s_Byte = nullptr;
ScriptRuntime::Class* s_Texture2D = nullptr;
ScriptRuntime::Class* s_Write = nullptr;
ScriptRuntime::Class* s_Store = nullptr;
// Pairs a class's assembly, namespace and name with the pointer to fill. The app's own names here
// must match those given to DefineClass in DefineSaveSlots.
const ScriptRuntime::ClassReference kClasses[] = {
    {"mscorlib.dll", "System", "String", &s_String},
    {"mscorlib.dll", "System", "Byte", &s_Byte},
    {"VororEngine.dll", "VororEngine", "Texture2D", &s_Texture2D},
    {kAppAssembly, kAppNamespace, "SaveSlotWrite", &s_Write},
    {kAppAssembly, kAppNamespace, "SaveSlotStore", &s_Store},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof(kClasses) / sizeof(kClasses[0]), nullptr, 0, 0};
void Resolve() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

bool SameText(const String* a, const String* b)
{
    // Two nulls count as equal, and a null differs from an empty string.
    if (!a || !b) return a == b;
    return ScriptRuntime::StringView(a) == ScriptRuntime::StringView(b);
}

std::string Utf8(const String* s)
{
    // A null managed string becomes a script exception here, which callers on the script side can
    // catch.
    if (!s) ScriptRuntime::ThrowNullReference();
    return ScriptRuntime::StringToUtf8(s);
}
void Warn(const std::string& text) { VororEngine::DebugApi::LogWarning(ScriptRuntime::NewString(text)); }

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    // The search resumes after the inserted text, so a replacement that itself contains the sought
    // text is not replaced again and the loop ends.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) text.replace(at, what.size(), with);
    return text;
}

std::string WithExtension(const std::string& name)
{
    // The extension counts wherever it stands in the name, not just at the end, so a name that
    // already has it is not given a second one.
    return name.find(kStateFileExtension) == std::string::npos ? name + kStateFileExtension : name;
}

// The file system's default time of a file it cannot find: 1601-01-01 00:00 UTC.
constexpr int64_t kNoFileTicks = 504'911'232'000'000'000;

DateTime LocalTimeOf(const struct timespec& t)
{
    // A tick is 100 ns, so the nanoseconds are divided by 100 and the rest is cut off: 250 ns adds
    // 2 ticks.
    const int64_t ticks = ScriptRuntime::kUnixEpochTicks + int64_t(t.tv_sec) * ScriptRuntime::kTicksPerSecond + t.tv_nsec / 100;
    return ToLocalTime(DateTime::Make(ticks, ScriptRuntime::kDateUtc));
}
DateTime NoFileTime() { return ToLocalTime(DateTime::Make(kNoFileTicks, ScriptRuntime::kDateUtc)); }

// A slot's file is a regular file at its name; a link there is none, whatever it points to.
bool IsFile(const std::string& path)
{
    // lstat looks at the link itself; stat would follow it and report a linked regular file as the
    // slot's own.
    struct stat st{};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes a file of the slots' own: a regular file goes, nothing there is no
// error; anything else (a link, a pipe, a device) stays, with the reason in `error`.
bool Absent(const std::string& path, std::string& error)
{
    if (!WritableTarget(path, error)) return false;
    // ENOENT counts as success because the caller wants the name free, and the file may be gone
    // already or vanish just before the unlink.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
}
bool RemoveFile(const std::string& path)
{
    // For callers that can go on without the removal; the reason is dropped and just the result is
    // returned.
    std::string ignored;
    return Absent(path, ignored);
}

// A state file is far smaller; a copy reads no more than this.
constexpr uint64_t kMaxSlotFileBytes = uint64_t{64} << 20;
bool CopyFile(const std::string& from, const std::string& to, std::string& error)
{
    std::string bytes;
    // The source is read whole into memory first, so a source that is missing or too large leaves
    // the target untouched.
    return ReadRegularFile(from, kMaxSlotFileBytes, "64 MiB", bytes, error) && ReplaceRegularFile(to, bytes.data(), bytes.size(), error);
}

// A working name of this write's own beside `target` ("<target>.part-XXXXXX"),
// made there as an empty regular file so that nothing a person put beside the
// slot can stand in its way; empty, with the reason naming the path at fault,
// when the folder takes no file.
std::string PickWorkingName(const std::string& target, std::string& error)
{
    // The working file must be in the target's own folder: the later rename replaces the target in
    // one step only within one file system.
    const std::string folder = fs::path(target).parent_path().string();
    if (!MakeHomeFolder(folder, error)) return {};
    std::string name = target + kPartialSuffix + "-XXXXXX";
    // mkstemp rewrites the six X's in place and creates the file readable by its owner alone, so
    // the mode is widened to 0644 afterwards. The empty file stays after the close to keep the
    // name taken until the writer fills it.
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
    {
        error = folder + ": " + std::strerror(errno);
        return {};
    }
    ::fchmod(fd, 0644);
    ::close(fd);
    return name;
}

// Whether `name` is one of a slot file's working files (`file` the slot's
// file name): the fixed name of earlier versions or one PickWorkingName picked.
bool IsWorkingName(const std::string& name, const std::string& file)
{
    // The "-" after the fixed part keeps out names that merely start alike. A name containing
    // ".tmp-" is refused as well, so FinishInterruptedWrite does not rename such a file into place
    // as a picture.
    const std::string fixed = file + kPartialSuffix;
    return name == fixed || (name.rfind(fixed + "-", 0) == 0 && name.find(".tmp-") == std::string::npos);
}

// The store that draws a write's picture: the write's own, else the scene's.
SaveSlotStore* PictureStore(SaveSlotStore* store)
{
    // The write's store may have been destroyed with its scene while the write ran, hence the
    // check that it is alive and the search for another. A null result means the save goes on
    // without a picture.
    if (store && VororEngine::ObjectIsAlive(store)) return store;
    auto* found = static_cast<SaveSlotStore*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_Store));
    return found && VororEngine::ObjectIsAlive(found) ? found : nullptr;
}
} // namespace

// ---- SaveSlotFiles ----------------------------------------------------------------------

String* SaveSlotFiles::BasePath = nullptr;

// Sets the root that the other paths are built on. FolderPath calls this itself when BasePath is
// still null.
void SaveSlotFiles::ClassConstructor()
{
    BasePath = ScriptRuntime::NewString(Utf8(EngineCall::Application_get_persistentDataPath()) + "/" + kSaveFolder);
}

// Puts a newline between entries but none after the last, so SplitLines gives back the same
// entries as long as none contains a newline. The first entry is read before the loop, so the
// array must hold at least one.
String* SaveSlotFiles::JoinLines(Array* lines)
{
    std::u16string text(ScriptRuntime::StringView(ScriptRuntime::ArrayAt<String*>(lines, 0)));
    for (intptr_t i = 1; i < ScriptRuntime::GetArrayLength(lines); ++i)
    {
        text += u'\n';
        text += ScriptRuntime::StringView(ScriptRuntime::ArrayAt<String*>(lines, i));
    }
    return ScriptRuntime::NewStringUtf16(text.data(), text.size());
}

Array* SaveSlotFiles::SplitLines(String* text)
{
    Resolve();
    if (!text) ScriptRuntime::ThrowNullReference();
    const std::u16string_view all = ScriptRuntime::StringView(text);
    std::vector<std::u16string_view> parts;
    for (size_t start = 0;;)
    {
        // Empty parts are kept, since a free slot is an empty line: "a\n\nb" gives "a", "" and
        // "b", and an empty text gives one empty part.
        const size_t end = all.find(u'\n', start);
        parts.push_back(all.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
        if (end == std::u16string_view::npos) break;
        // After a trailing newline, start equals the text's length; find and substr both accept
        // that, and the next round adds an empty last part.
        start = end + 1;
    }
    Array* result = ScriptRuntime::NewArray(s_String, intptr_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i)
        ScriptRuntime::ArraySetRef(result, intptr_t(i), ScriptRuntime::NewStringUtf16(parts[i].data(), parts[i].size()));
    return result;
}

// The same choice as in FolderPath: true means the base folder itself, false the slot area, whose
// name is the base path with a suffix appended.
String* SaveSlotFiles::FolderSuffix(bool useBase) { return ScriptRuntime::NewString(useBase ? "" : kSlotAreaSuffix); }

String* SaveSlotFiles::FolderPath(bool useBase)
{
    if (!BasePath) ClassConstructor(); // a C++ caller may come before the class constructor has run
    return ScriptRuntime::NewString(Utf8(BasePath) + (useBase ? "" : kSlotAreaSuffix));
}

// Makes the folder when it is missing and returns full paths. Subfolders are not entered, so files
// inside the numbered slot folders do not appear.
ScriptRuntime::ListObject* SaveSlotFiles::ListFiles(bool useBase)
{
    Resolve();
    const std::string folder = Utf8(FolderPath(useBase));
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) ScriptRuntime::ThrowSystemException("UnauthorizedAccessException", ("cannot make " + folder).c_str());
    std::vector<std::string> names;
    // The error_code forms keep C++ exceptions from the file system out of script code. An error
    // while reading ends the loop, and the names found so far are returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        const std::string ext = kStateFileExtension;
        // The size is compared first because size() - ext.size() would wrap around for a name
        // shorter than the extension.
        if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) names.push_back(name);
    }
    // A directory gives its entries in no fixed order; sorting makes the list the same from call
    // to call. The order is by bytes, so "10" comes before "2".
    std::sort(names.begin(), names.end());
    ScriptRuntime::ListObject* list = ScriptRuntime::NewList(s_String);
    for (const std::string& name : names)
    {
        String* path = ScriptRuntime::NewString(folder + "/" + name);
        ScriptRuntime::ListAdd(list, &path);
    }
    return list;
}

// An existing folder is no error; a folder that cannot be made throws with the system's reason.
void SaveSlotFiles::EnsureSlotFolder(bool useBase, int32_t slot)
{
    const std::string folder = Utf8(SlotFolderPath(useBase, slot));
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) ScriptRuntime::ThrowSystemException("UnauthorizedAccessException", ("cannot make " + folder + ": " + error.message()).c_str());
}

String* SaveSlotFiles::SlotFolderPath(bool useBase, int32_t slot) { return ScriptRuntime::NewString(Utf8(FolderPath(useBase)) + "/" + std::to_string(slot)); }

String* SaveSlotFiles::FilePath(String* name, bool useBase) { return ScriptRuntime::NewString(Utf8(FolderPath(useBase)) + "/" + WithExtension(Utf8(name))); }

// The slot number names the folder and the name goes inside it: name "2" in slot 2 gives the
// area's path, then "/2/2" and the state extension.
String* SaveSlotFiles::SlotFilePath(String* name, bool useBase, int32_t slot)
{
    return ScriptRuntime::NewString(Utf8(SlotFolderPath(useBase, slot)) + "/" + WithExtension(Utf8(name)));
}

// Answers false for a null path, a folder or a link, as IsFile does.
bool SaveSlotFiles::FileExists(String* path) { return path && IsFile(ScriptRuntime::StringToUtf8(path)); }

DateTime SaveSlotFiles::GetCreationTime(String* path)
{
    struct statx st{};
    // Follows links, unlike FileExists. A null path or a failed call gives the fixed 1601 time
    // instead of an exception.
    if (!path || ::statx(AT_FDCWD, ScriptRuntime::StringToUtf8(path).c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0) return NoFileTime();
    // File systems that keep no birth time give the last write instead.
    const statx_timestamp& t = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    return LocalTimeOf({time_t(t.tv_sec), long(t.tv_nsec)});
}

DateTime SaveSlotFiles::GetLastWriteTime(String* path)
{
    struct stat st{};
    if (!path || ::stat(ScriptRuntime::StringToUtf8(path).c_str(), &st) != 0) return NoFileTime();
    return LocalTimeOf(st.st_mtim);
}

// Unlike the two time getters, this throws when the path is null or does not lead to a regular
// file, so a returned 0 means an empty file.
int64_t SaveSlotFiles::GetFileSize(String* path)
{
    const std::string file = Utf8(path);
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        ScriptRuntime::Throw(ScriptRuntime::NewException(nullptr, "System.IO", "FileNotFoundException", ("Could not find file \"" + file + "\"").c_str()));
    return int64_t(st.st_size);
}

// Returns false when there is no regular file to delete, but throws when there is one and it
// cannot be removed. Callers must expect both outcomes.
bool SaveSlotFiles::DeleteFile(String* path)
{
    if (!FileExists(path)) return false;
    const std::string file = ScriptRuntime::StringToUtf8(path);
    if (!RemoveFile(file)) ScriptRuntime::ThrowSystemException("UnauthorizedAccessException", ("cannot delete " + file).c_str());
    return true;
}

// Replaces the extension wherever it occurs in the path, folder names included. A path without the
// extension comes back unchanged.
std::string SaveSlotFiles::ThumbnailPathOf(const std::string& statePath) { return Replaced(statePath, kStateFileExtension, kThumbnailExtension); }

bool SaveSlotFiles::InSlotArea(const std::string& path)
{
    if (path.empty()) return false;
    std::error_code error;
    // Both paths are resolved before they are compared, so ".." parts and links count by where
    // they lead: a path that starts in the area and climbs out of it is not inside.
    // weakly_canonical also accepts a path whose last parts do not exist yet.
    const fs::path area = fs::weakly_canonical(Utf8(FolderPath(false)), error);
    if (error) return false;
    const fs::path file = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) return false;
    // Component by component: "Slots2" is not inside "Slots".
    auto a = area.begin(), f = file.begin();
    for (; a != area.end(); ++a, ++f)
        if (f == file.end() || *a != *f) return false;
    // Something must remain after the area's own components, so the area folder itself does not
    // count as inside.
    return f != file.end();
}

// Brings a slot back to one consistent pair of files after a write that did not finish. It removes
// the state's working files, so it must not run while a write to this slot is under way.
void SaveSlotFiles::FinishInterruptedWrite(const std::string& statePath)
{
    const fs::path state(statePath);
    const std::string picture = ThumbnailPathOf(statePath);
    const std::string pictureName = fs::path(picture).filename().string();
    // The writers' temporary names are the state's file name and a suffix of their own.
    const std::string prefix = state.filename().string() + ".";
    // Conclude renames the state's working file before the picture's, so a state working file
    // still here shows that its save was not committed, and a picture working file beside it must
    // not be used.
    bool cutBeforeCommit = false;
    std::error_code error;
    for (fs::directory_iterator it(state.parent_path(), error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !IsFile(it->path().string())) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
        cutBeforeCommit = true;
    }
    // The picture's writer, killed, leaves a temporary of its working file.
    RemoveStaleTemporaries(state.parent_path().string(), pictureName + kPartialSuffix);
    // A picture's working file after the state's commit is the new state's picture.
    std::vector<std::string> picturePartials;
    // The paths are gathered first and handled afterwards, so the folder is not changed by renames
    // while it is being read.
    for (fs::directory_iterator it(state.parent_path(), error), end; !error && it != end; it.increment(error))
        if (IsWorkingName(it->path().filename().string(), pictureName) && IsFile(it->path().string())) picturePartials.push_back(it->path().string());
    // With no state working file found and a state in place, the save was cut between the two
    // renames, and this rename completes it. Otherwise, or if the rename fails, the working file
    // is removed.
    for (const std::string& partial : picturePartials)
        if (cutBeforeCommit || !IsFile(statePath) || ::rename(partial.c_str(), picture.c_str()) != 0) RemoveFile(partial);
    // A picture without its state belongs to no save.
    if (IsFile(picture) && !IsFile(statePath)) RemoveFile(picture);
}

bool SaveSlotFiles::RemoveSlotFiles(const std::string& statePath, std::string& error)
{
    // Both checked before either goes: a slot is removed whole or not at all.
    const std::string picture = ThumbnailPathOf(statePath);
    // The check names the path at fault in the error, since the reason alone would not tell which
    // of the two files is meant.
    for (const std::string& path : {picture, statePath})
        if (!WritableTarget(path, error))
        {
            error = path + ": " + error;
            return false;
        }
    // The picture goes first, so a stop between the two leaves a state without a picture rather
    // than a picture without a state.
    for (const std::string& path : {picture, statePath})
        if (!Absent(path, error))
        {
            error = "cannot delete " + path + ": " + error;
            return false;
        }
    return true;
}

bool SaveSlotFiles::MoveSlotFiles(const std::string& from, const std::string& to, bool copy, std::string& error)
{
    const std::string picture = ThumbnailPathOf(from), targetPicture = ThumbnailPathOf(to);
    // What stands at the target's names is replaced only when it is a slot's file or nothing.
    std::string why;
    // The target's old picture is removed before the state changes, so the new state is not shown
    // with it. The short circuit leaves that picture alone when the state's own name is refused.
    if (!WritableTarget(to, why) || !Absent(targetPicture, why))
    {
        error = std::string(copy ? "cannot copy " : "cannot move ") + from + " to " + to + ": " + why;
        return false;
    }
    // The state first: until it is in place the target keeps its own state, without a picture.
    if (copy ? !CopyFile(from, to, why) : ::rename(from.c_str(), to.c_str()) != 0)
    {
        error = std::string(copy ? "cannot copy " : "cannot move ") + from + " to " + to + ": " + (copy ? why : std::strerror(errno));
        return false;
    }
    // A source without a picture is complete here; the target's old picture is already gone.
    if (!IsFile(picture)) return true;
    // From here the result stays true: the state is in place, and a picture that cannot follow
    // does not undo that.
    if (copy)
        CopyFile(picture, targetPicture, why);
    else if (::rename(picture.c_str(), targetPicture.c_str()) != 0)
        RemoveFile(picture); // a picture whose state moved away
    return true;
}

// ---- a write's outcome --------------------------------------------------------------------

SaveFailure SaveWriteOutcome::failure = SaveFailure::None;
// Shared by all writes, not kept per slot: WriteStateFile clears it at its start, so it must be
// read before the next write begins.
std::string SaveWriteOutcome::reason;

// Groups system errors by what the player can be told. Zero, meaning no system error is known,
// falls under Other.
SaveFailure SaveFailureOf(int systemError)
{
    switch (systemError)
    {
    case ENOSPC:
    case EDQUOT:
        return SaveFailure::NoRoom;
    case EACCES:
    case EPERM:
    case EROFS:
        return SaveFailure::NotAllowed;
    default:
        return SaveFailure::Other;
    }
}

// Packs the result and its cause into one string divided by colons. A full disk gives
// "False:full"; an unlisted error gives "False:other:" and the stored reason, which may contain
// colons itself.
String* SaveResultText(bool saved)
{
    if (saved) return ScriptRuntime::InternString("True");
    switch (SaveWriteOutcome::failure)
    {
    case SaveFailure::NoRoom:
        return ScriptRuntime::InternString("False:full");
    case SaveFailure::NotAllowed:
        return ScriptRuntime::InternString("False:denied");
    case SaveFailure::Other:
        return ScriptRuntime::NewString("False:other:" + SaveWriteOutcome::reason);
    case SaveFailure::None:
        break;
    }
    // Reached when a save failed but no cause was recorded.
    return ScriptRuntime::InternString("False");
}

// ---- SaveSlotStore ------------------------------------------------------------------------

void SaveSlotStore::Constructor()
{
    Resolve();
    // One full frame in size; EncodeThumbnail later puts the array it gets from the driver in this
    // field.
    pixels = ScriptRuntime::NewArray(s_Byte, kRGB24FrameBytes);
}

// Resets the store for a new scene. The driver is null afterwards, and WriteStateFile throws on a
// null driver, so one must be set before SaveToSlot is called.
void SaveSlotStore::Awake()
{
    Resolve();
    thumbnail = nullptr; // made at the picture's size as it is first encoded
    activePath = ScriptRuntime::NewString("");
    LoadSlotList();
    driver = nullptr;
    // Before any write of this scene: what a write cut off in an earlier run left.
    for (int32_t i = 0; i < kSlotCount; ++i) SaveSlotFiles::FinishInterruptedWrite(Utf8(GetSlotFilePath(i)));
}

void SaveSlotStore::LoadSlotList()
{
    Resolve();
    slots = ScriptRuntime::NewArray(s_String, kSlotCount);
    // The free slots are set before anything is read, so an empty preference or an exception below
    // still leaves a list that can be indexed.
    for (int32_t i = 0; i < kSlotCount; ++i) ScriptRuntime::ArraySetRef(slots, i, ScriptRuntime::NewString(""));
    try
    {
        String* stored = EngineCall::PlayerPrefs_GetString(ScriptRuntime::NewString(kSlotListKey), ScriptRuntime::NewString(""));
        // Nothing stored yet: the list of free slots stands.
        if (ScriptRuntime::GetStringLength(stored) == 0) return;
        Array* lines = SaveSlotFiles::SplitLines(stored);
        const intptr_t count = ScriptRuntime::GetArrayLength(lines);
        // A shorter list is padded with free slots: the slot screens index all three.
        for (intptr_t i = 0; i < count && i < kSlotCount; ++i) ScriptRuntime::ArraySetRef(slots, i, ScriptRuntime::ArrayAt<String*>(lines, i));
        // A longer stored list is taken whole, so its extra entries are not lost when the list is
        // saved again. Code that walks slots must therefore use the array's length, not
        // kSlotCount.
        if (count > kSlotCount) slots = lines;
    }
    catch (const ScriptRuntime::ScriptThrow& e)
    {
        Warn("SaveSlotStore: the slot list could not be read: " + ScriptRuntime::DescribeException(e.exception));
    }
}

void SaveSlotStore::SaveSlotList()
{
    VororEngine::PlayerPrefs::SetString(ScriptRuntime::NewString(kSlotListKey), SaveSlotFiles::JoinLines(slots));
}

// The entry is text read from the preferences, so it is not taken at its word: it must lead into
// the slot area and name a regular file before ClearSlot may delete it.
bool SaveSlotStore::HoldsSlotFile(int32_t index)
{
    String* entry = ScriptRuntime::ArrayAt<String*>(slots, index);
    if (ScriptRuntime::GetStringLength(entry) == 0) return false;
    const std::string path = ScriptRuntime::StringToUtf8(entry);
    return SaveSlotFiles::InSlotArea(path) && IsFile(path);
}

// Frees entries whose file is gone or lies outside the slot area. Only the list in memory changes;
// SaveSlotList must be called to store it.
void SaveSlotStore::ValidateSlots()
{
    for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(slots); ++i)
        if (ScriptRuntime::GetStringLength(ScriptRuntime::ArrayAt<String*>(slots, i)) > 0 && !HoldsSlotFile(int32_t(i)))
            ScriptRuntime::ArraySetRef(slots, i, ScriptRuntime::NewString(""));
}

int32_t SaveSlotStore::CountUsedSlots()
{
    // Counting has a side effect: stale entries are emptied first, so that they are not counted as
    // used.
    ValidateSlots();
    int32_t used = 0;
    for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(slots); ++i) used += ScriptRuntime::GetStringLength(ScriptRuntime::ArrayAt<String*>(slots, i)) > 0;
    return used;
}

// Deletes the slot's files and frees its entry in memory, without storing the list. An entry that
// holds no slot file is simply emptied and the result is true.
bool SaveSlotStore::ClearSlot(int32_t index)
{
    bool result = true;
    if (HoldsSlotFile(index))
    {
        const std::string path = ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<String*>(slots, index));
        const std::string thumb = SaveSlotFiles::ThumbnailPathOf(path);
        if (IsFile(thumb)) RemoveFile(thumb);
        // DeleteFile throws when the state cannot be removed; the line that empties the entry is
        // then skipped, and the slot still points at its file.
        result = SaveSlotFiles::DeleteFile(ScriptRuntime::NewString(path));
    }
    ScriptRuntime::ArraySetRef(slots, index, ScriptRuntime::NewString(""));
    return result;
}

// Compares the text exactly, so two spellings of one path do not match. Free slots hold an empty
// string, so an empty path finds the first free slot; -1 means no match.
int32_t SaveSlotStore::IndexOfSlot(String* path)
{
    for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(slots); ++i)
        if (SameText(ScriptRuntime::ArrayAt<String*>(slots, i), path)) return int32_t(i);
    return -1;
}

String* SaveSlotStore::GetSlotFilePath(int32_t slot) { return SaveSlotFiles::SlotFilePath(ScriptRuntime::NewString(std::to_string(slot)), false, slot); }

// Starts a write and lets the driver's callback finish it. The returned value tells the outcome
// only if the callback ran before SaveStateFile returned; the completion delegate reports it in
// either case. A null store leaves the slot list alone.
bool WriteStateFile(EmuDriver* driver, String* path, ScriptRuntime::DelegateObject* completion, SaveSlotStore* store, int32_t index)
{
    Resolve();
    if (!driver) ScriptRuntime::ThrowNullReference();
    auto* write = static_cast<SaveSlotWrite*>(ScriptRuntime::NewObject(s_Write));
    write->driver = driver;
    write->store = store;
    write->index = index;
    write->path = path;
    write->completion = completion;
    // Cleared before the working name is picked, so a failure there is recorded and not wiped.
    SaveWriteOutcome::Clear();
    std::string why;
    const std::string partial = PickWorkingName(Utf8(path), why);
    if (partial.empty())
    {
        // The driver is not started, so no callback will come. The write is concluded here, and
        // the completion still receives its false.
        write->reported = true;
        write->Fail(errno, "cannot write the save: " + why, why);
        write->Conclude(false);
        return false;
    }
    // The driver is given the working file, not the slot's own path, so a state that is cut short
    // or refused leaves the previous save as it was.
    write->partialPath = ScriptRuntime::NewString(partial);
    // The delegate holds the write object as its target, and the callback is found by the name and
    // parameter count registered in DefineSaveSlots.
    ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(s_Write, "System.Action`1[System.Boolean]");
    driver->SaveStateFile(write->partialPath, ScriptRuntime::NewDelegate(action, write, ScriptRuntime::FindMethod(s_Write, "OnWritten", 1)));
    return write->succeeded;
}

bool SaveSlotStore::SaveToSlot(int32_t index, ScriptRuntime::DelegateObject* completion)
{
    ScriptRuntime::ArrayAt<String*>(slots, index); // an index outside the list fails here, before any file is touched
    // The slot's folder is made (or refused, naming the path at fault) as its working file is picked.
    return WriteStateFile(driver, GetSlotFilePath(index), completion, this, index);
}

// Records and logs a failure but does not end the write; the caller must still pass false on to
// Conclude or set its own flag.
void SaveSlotWrite::Fail(int systemError, const std::string& reason, const std::string& cause)
{
    SaveWriteOutcome::failure = SaveFailureOf(systemError);
    const std::string system = systemError != 0 ? std::strerror(systemError) : std::string();
    // The stored reason is the first one available: the given cause, then the system's text, then
    // the message itself.
    SaveWriteOutcome::reason = !cause.empty() ? cause : systemError != 0 ? system : reason;
    // The emulator's refusal may end with the system's reason already, and a cause given is the reason: it is said once.
    const bool told = !cause.empty() || (reason.size() >= system.size() && reason.compare(reason.size() - system.size(), system.size(), system) == 0);
    // For example, a message that already ends in "No space left on device" is logged as it is
    // when the system error is ENOSPC; otherwise that text is appended after a colon.
    Warn("SaveSlotStore: " + reason + (told ? std::string() : ": " + system));
}

// The driver's callback, run once the working file is written or refused. The driver's own refusal
// text is preferred, with a general message when it gives none.
void SaveSlotWrite::OnWritten(bool written)
{
    reported = true;
    if (!written)
    {
        String* refusal = driver->SaveRefusal();
        Fail(driver->SaveErrno(), Utf8(path) + ": " + (refusal ? Utf8(refusal) : "the emulator wrote no state"));
    }
    Conclude(written);
}

// Finishes a write, whether it succeeded or not: prepare the picture, check the names, rename the
// state, rename the picture, update the list, clean up, report. Later steps test written, so the
// first failure is the one that stays recorded.
void SaveSlotWrite::Conclude(bool written)
{
    const std::string target = Utf8(path);
    const std::string partial = partialPath ? Utf8(partialPath) : std::string();
    const std::string picture = SaveSlotFiles::ThumbnailPathOf(target);
    std::string picturePartial;
    bool pictured = false;
    if (written)
    {
        SaveSlotStore* drawer = PictureStore(store);
        // No picture is not a failure: with a null png the state is saved alone, and the slot's
        // old picture is removed below.
        Array* png = drawer ? drawer->EncodeThumbnail(driver) : nullptr;
        std::string why;
        if (png) picturePartial = PickWorkingName(picture, why);
        // A picture that cannot be written fails the save: the slot keeps its state and its picture.
        if (png && (picturePartial.empty() ||
                    !ReplaceRegularFile(picturePartial, ScriptRuntime::ArrayData(png), size_t(ScriptRuntime::GetArrayLength(png)), why)))
        {
            Fail(errno, "the picture could not be written beside " + target + ": " + why);
            written = false;
        }
        pictured = png && written;
        // The slot's names take its files only where a file of its own or nothing stands:
        // a link, a pipe or a device there is refused and left as it is.
        for (const std::string& name : {target, picture})
            if (written && !WritableTarget(name, why))
            {
                Fail(errno, name + ": " + why);
                written = false;
            }
        // Without a picture of its own the new state must not meet the old one's.
        if (written && !png && !Absent(picture, why))
        {
            Fail(errno, "the old picture could not be removed from " + picture + ": " + why);
            written = false;
        }
    }
    // The commit: from here the slot holds the new state.
    if (written && ::rename(partial.c_str(), target.c_str()) != 0)
    {
        Fail(errno, "the state could not replace " + target);
        written = false;
    }
    // The state is already committed, so a failure here is just a warning. The old picture is
    // removed because it would show a different state.
    if (written && pictured && ::rename(picturePartial.c_str(), picture.c_str()) != 0)
    {
        Warn("SaveSlotStore: the picture could not replace " + picture);
        RemoveFile(picture);
    }
    if (written && store)
    {
        // The previous save of the slot is gone only now that the new one is in place.
        String* previous = ScriptRuntime::ArrayAt<String*>(store->slots, index);
        // The path is compared because an entry that equals the target names the file just renamed
        // into place; clearing it would delete the new save.
        if (store->HoldsSlotFile(index) && ScriptRuntime::StringToUtf8(previous) != target) store->ClearSlot(index);
        // The files are in place before the list names them, so a stop in between does not store a
        // path to a state that is not there.
        ScriptRuntime::ArraySetRef(store->slots, index, path);
        store->SaveSlotList();
        store->currentSlot = index;
    }
    else if (!written)
    {
        if (!partial.empty()) RemoveFile(partial);
        Warn("SaveSlotStore: the state was not written; " + target + (IsFile(target) ? " keeps its save" : " holds no save"));
    }
    // After a successful rename this name no longer exists, which RemoveFile accepts; after a
    // failure it clears the leftover.
    if (!picturePartial.empty()) RemoveFile(picturePartial);
    // Set before the completion runs, and the completion comes last, so a callback that looks at
    // the slots or the files finds them finished.
    succeeded = written;
    if (completion) ScriptRuntime::CallDelegate<void>(completion, written);
}

// Returns the PNG bytes, or null with a warning. Script exceptions are caught inside, so a picture
// that cannot be drawn does not stop a save.
Array* SaveSlotStore::EncodeThumbnail(EmuDriver* from)
{
    Resolve();
    try
    {
        if (!from) ScriptRuntime::ThrowNullReference();
        // The game's own picture, whole: its drawn rows, without the undrawn black ones below.
        const int32_t lines = DrawnPictureRows();
        // The texture is reused between saves and made again when it was destroyed or when the
        // number of drawn rows has changed; its width is fixed.
        if (!thumbnail || !VororEngine::ObjectIsAlive(thumbnail) || thumbnail->get_height() != lines)
        {
            auto* texture = static_cast<VororEngine::Texture2D*>(ScriptRuntime::NewObject(s_Texture2D));
            texture->ConstructorWithFormat(kFrameWidth, lines, kTextureFormatRGB24, false);
            thumbnail = texture;
        }
        pixels = from->GetPixels();
        // Checked before the copy below, because memcpy works on raw pointers and would read past
        // the end of a short array.
        if (ScriptRuntime::GetArrayLength(pixels) < kRGB24FrameBytes) ScriptRuntime::ThrowSystemException("ArgumentException", "the picture is too short");
        // The picture's rows run top to bottom, a texture's bottom to top: loaded
        // reversed, the encoded thumbnail shows the picture upright.
        const int32_t bytes = lines * kFrameWidth * 3;
        // The buffer must be exactly as large as the texture's data, three bytes for a pixel, so
        // it is made again when the row count changes.
        if (!thumbnailRows || ScriptRuntime::GetArrayLength(thumbnailRows) != bytes) thumbnailRows = ScriptRuntime::NewArray(s_Byte, bytes);
        Array* rows = thumbnailRows;
        constexpr size_t kRow = size_t(kFrameWidth) * 3;
        const auto* source = static_cast<const uint8_t*>(ScriptRuntime::ArrayData(pixels));
        auto* to = static_cast<uint8_t*>(ScriptRuntime::ArrayData(rows));
        // With 3 rows, row 0 goes to row 2, row 1 stays and row 2 goes to row 0.
        for (int32_t y = 0; y < lines; ++y) std::memcpy(to + size_t(lines - 1 - y) * kRow, source + size_t(y) * kRow, kRow);
        thumbnail->LoadRawTextureData(rows);
        Array* png = EngineCall::Texture2D_EncodeToPNG(thumbnail);
        if (!png) Warn("SaveSlotStore: the thumbnail could not be encoded");
        return png;
    }
    catch (const ScriptRuntime::ScriptThrow& e)
    {
        Warn("SaveSlotStore: no thumbnail: " + ScriptRuntime::DescribeException(e.exception));
        return nullptr;
    }
}

// Writes a picture alone, outside a slot's save: neither the state nor the slot list changes.
bool SaveSlotStore::SaveThumbnail(String* path)
{
    Resolve();
    const std::string given = Utf8(path);
    // The path of a state file leads to the picture beside it; a path without the state extension
    // is written to as given.
    const std::string target = given.find(kStateFileExtension) != std::string::npos ? SaveSlotFiles::ThumbnailPathOf(given) : given;
    Array* png = EncodeThumbnail(driver);
    if (!png) return false;
    if (std::string why; !ReplaceRegularFile(target, ScriptRuntime::ArrayData(png), size_t(ScriptRuntime::GetArrayLength(png)), why))
    {
        Warn("SaveSlotStore: the thumbnail could not be written to " + target + ": " + why);
        return false;
    }
    return true;
}

// Registers the classes with the script runtime. The strings are the names scripts and runtime
// lookups use, so they must change together with those uses, not just with the C++ names.
void DefineSaveSlots(ScriptRuntime::ModuleBuilder& m)
{
    using F = SaveSlotFiles;
    m.DefineClass<SaveSlotFilesClass>(kAppNamespace, "SaveSlotFiles")
        .ClassConstructor(&F::ClassConstructor)
        .StaticField("BasePath", &F::BasePath)
        .Method<&F::JoinLines>("JoinLines", {"lines"})
        .ParamType(0, "System.String[]")
        .Method<&F::SplitLines>("SplitLines", {"text"})
        .ReturnType("System.String[]")
        .Method<&F::FolderSuffix>("FolderSuffix", {"useBase"})
        .Method<&F::FolderPath>("FolderPath", {"useBase"})
        .Method<&F::ListFiles>("ListFiles", {"useBase"})
        .ReturnType("System.Collections.Generic.List`1[System.String]")
        .Method<&F::EnsureSlotFolder>("EnsureSlotFolder", {"useBase", "slot"})
        .Method<&F::SlotFolderPath>("SlotFolderPath", {"useBase", "slot"})
        .Method<&F::FilePath>("FilePath", {"name", "useBase"})
        .Method<&F::SlotFilePath>("SlotFilePath", {"name", "useBase", "slot"})
        .Method<&F::FileExists>("FileExists", {"path"})
        .Method<&F::GetCreationTime>("GetCreationTime", {"path"})
        .Method<&F::GetLastWriteTime>("GetLastWriteTime", {"path"})
        .Method<&F::GetFileSize>("GetFileSize", {"path"})
        .Method<&F::DeleteFile>("DeleteFile", {"path"});

    // WriteStateFile looks up OnWritten here by name and with one parameter; a change to either
    // breaks the driver's callback.
    m.DefineClass<SaveSlotWrite>(kAppNamespace, "SaveSlotWrite")
        .Field("driver", &SaveSlotWrite::driver, "EmuDriver")
        .Field("store", &SaveSlotWrite::store, "SaveSlotStore")
        .Field("index", &SaveSlotWrite::index)
        .Field("path", &SaveSlotWrite::path)
        .Field("partialPath", &SaveSlotWrite::partialPath)
        .Field("completion", &SaveSlotWrite::completion, "System.Action`1[System.Boolean]")
        .Field("reported", &SaveSlotWrite::reported)
        .Field("succeeded", &SaveSlotWrite::succeeded)
        .Method<&SaveSlotWrite::OnWritten>("OnWritten", {"written"});

    using S = SaveSlotStore;
    // Some methods are registered under two names, such as SaveSlotList and StoreSlotFiles, and
    // both run the same code. JoinLines and SplitLines are offered here too and lead to the
    // SaveSlotFiles versions.
    m.DefineClass<SaveSlotStore>(kAppNamespace, "SaveSlotStore")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("driver", &S::driver, "EmuDriver", ScriptRuntime::kFieldPrivate)
        .Field("activePath", &S::activePath, ScriptRuntime::kFieldPrivate)
        .Field("currentSlot", &S::currentSlot, ScriptRuntime::kFieldPrivate)
        .Field("slots", &S::slots, "System.String[]", ScriptRuntime::kFieldPrivate)
        .Field("pixels", &S::pixels, "System.Byte[]", ScriptRuntime::kFieldPrivate)
        .Field("thumbnail", &S::thumbnail, ScriptRuntime::kFieldPrivate)
        .Field("thumbnailRows", &S::thumbnailRows, "System.Byte[]", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Awake>("Awake")
        .Method<&S::LoadSlotList>("LoadSlotList")
        .Method<&S::SaveSlotList>("SaveSlotList")
        .Method<&S::SaveSlotList>("StoreSlotFiles")
        .Method<&S::ValidateSlots>("ValidateSlots")
        .Method<&S::ValidateSlots>("Validate")
        .Method<&S::CountUsedSlots>("CountUsedSlots")
        .Method<&S::ClearSlot>("ClearSlot", {"index"})
        .Method<&S::IndexOfSlot>("IndexOfSlot", {"path"})
        .Method<&S::SaveToSlot>("SaveToSlot", {"index", "completion"})
        .ParamType(1, "System.Action`1[System.Boolean]")
        .Method<&S::SaveThumbnail>("SaveThumbnail", {"path"})
        .Method<&S::get_Slots>("get_Slots")
        .ReturnType("System.String[]")
        .Method<&S::get_Slots>("get_SlotFiles")
        .ReturnType("System.String[]")
        .Method<&S::get_CurrentSlot>("get_CurrentSlot")
        .Method<&S::get_ActivePath>("get_ActivePath")
        .Method<&S::set_ActivePath>("set_ActivePath", {"value"})
        .Method<&SaveSlotFiles::JoinLines>("JoinLines", {"lines"})
        .ParamType(0, "System.String[]")
        .Method<&SaveSlotFiles::SplitLines>("SplitLines", {"text"})
        .ReturnType("System.String[]")
        .Method<&S::EnsureSlotDirectory>("EnsureSlotDirectory", {"slot"})
        .Method<&S::GetSlotFilePath>("GetSlotFilePath", {"slot"});
}
} // namespace Kavrim
