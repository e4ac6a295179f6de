/*
 * Keeps the save slots: a state file for each slot, and beside it a set of small records in the
 * player prefs. File work goes through GetSlotPath, which brings the slot number into range and
 * names a file in the save directory; SaveSlotFiles then moves or removes the files, and the
 * emulator driver is passed along for a save. The records hold times, label, marker, counter and
 * player under a prefix and the slot number, and they do not follow when a slot's files are moved,
 * copied or deleted here. Callers share one instance, reached through get_Instance.
 */
#include "scripts/app/services/AppServices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/SaveTexts.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "utils/RegularFile.h"

namespace Kavrim
{
using ScriptRuntime::Object;
using ScriptRuntime::String;
namespace fs = std::filesystem;

namespace
{
// Null until Resolve has filled it through the table below, so Resolve must run before any read.
ScriptRuntime::Class* s_Driver = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "EmuDriver", &s_Driver},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof(kClasses) / sizeof(kClasses[0]), nullptr, 0, 0};
void Resolve() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

void Note(const std::string& text) { VelmoraDebug::Log(ScriptRuntime::NewString(text)); }

// Raises a System.IO exception of the given class name. It does not return, so the code after a
// call can rely on the condition it guarded.
[[noreturn]] void ThrowIO(const char* name, const std::string& message)
{
    ScriptRuntime::Throw(ScriptRuntime::NewException(nullptr, "System.IO", name, message.c_str()));
}

// Slot 3 gives the prefix followed by 3. The number is used as it comes, without the limits of
// GetSlotPath, so callers must pass the same number when they write a record and when they read
// it.
String* Key(const char* prefix, int32_t slot) { return ScriptRuntime::NewString(prefix + std::to_string(slot)); }

// The returned values mean something only when found is true; otherwise they may be zeros or
// describe something that is not a regular file.
struct stat StatOf(const std::string& path, bool& found)
{
    struct stat st{};
    // A link at a slot's name is no save of the slot's, whatever it points to.
    found = !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return st;
}
// An empty file counts here, while SlotExists wants at least one byte.
bool IsFile(const std::string& path)
{
    bool found = false;
    StatOf(path, found);
    return found;
}

// long.Parse: blanks around an optional sign and digits; FormatException or OverflowException otherwise.
int64_t ParseInt64(std::u16string_view text)
{
    // The space and the characters from tab (9) to carriage return (13) are blanks; other Unicode
    // spaces are not and end in a FormatException.
    auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    // At most one sign is taken off. A second one, as in "+-5", fails the digit test in the loop,
    // and a sign alone leaves an empty text for the next line to refuse.
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) negative = text.front() == u'-', text.remove_prefix(1);
    if (text.empty()) ScriptRuntime::ThrowSystemException("FormatException", "Input string was not in a correct format.");
    uint64_t magnitude = 0;
    // The negative range reaches one further than the positive one, so the smallest 64-bit number
    // can be read as well.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (char16_t c : text)
    {
        if (c < u'0' || c > u'9') ScriptRuntime::ThrowSystemException("FormatException", "Input string was not in a correct format.");
        const uint64_t digit = uint64_t(c - u'0');
        // Tested before multiplying, so the magnitude never passes the limit. With
        // 922337203685477580 read so far, a digit 7 gives (limit - 7) / 10 = 922337203685477580
        // and fits, while a digit 8 gives 922337203685477579 and throws.
        if (magnitude > (limit - digit) / 10) ScriptRuntime::ThrowSystemException("OverflowException", "Value was either too large or too small for an Int64.");
        magnitude = magnitude * 10 + digit;
    }
    // Negated while still unsigned, because the magnitude of the smallest number has no positive
    // signed form.
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

String* SharedDefaultText() { return CallStaticNamed<String*>("AppConfig", "get_SharedDefaultText"); }
} // namespace

AppServices* AppServices::s_Instance = nullptr;

// Creates the object through the script runtime and runs its registered constructor, so the
// ".ctor" entry in DefineAppServices has to stay.
AppServices* AppServices::NewServices()
{
    ScriptRuntime::Class* k = AppClassNamed("AppServices");
    auto* made = static_cast<AppServices*>(ScriptRuntime::NewObject(k));
    ScriptRuntime::Invoke(ScriptRuntime::FindMethod(k, ".ctor", 0), made, nullptr, nullptr);
    return made;
}

// The first answer is kept in s_Instance, and later calls return it without asking the manager
// again.
AppServices* AppServices::get_Instance()
{
    if (!s_Instance)
    {
        // The manager makes and keeps the one instance; before any manager woke, a bare one stands.
        Object* manager = CallStaticNamed<Object*>("AppManager", "get_Instance");
        if (manager)
            s_Instance = static_cast<AppServices*>(CallNamed<Object*>(manager, "get_Services"));
        else
            s_Instance = NewServices();
    }
    return s_Instance;
}

String* AppServices::GetSaveDirectory()
{
    // The folder is worked out and made on the first call only. The path is kept even when making
    // the folder failed, so later calls do not try again here.
    if (saveDirectory) return saveDirectory;
    const std::string folder = ScriptRuntime::StringToUtf8(EngineCall::Application_get_persistentDataPath()) + "/" + kSaveFolder;
    // Ends in a slash because GetSlotPath appends the file name directly.
    saveDirectory = ScriptRuntime::NewString(folder + "/");
    // By the one rule of the app's folders (a link to a folder followed). One that cannot be made holds no
    // slot; a save there says why, naming the path at fault, and only then.
    std::string refused;
    MakeHomeFolder(folder, refused);
    return saveDirectory;
}

// Numbers outside the range are not refused but brought to the nearest end, so a number past
// kLastUserSlot means the last user slot, also for deleting and moving. Slot 3 gives the
// directory, then 3, then the state file extension.
String* AppServices::GetSlotPath(int32_t slot)
{
    const int32_t clamped = std::clamp(slot, kResumeSlot, kLastUserSlot);
    return ScriptRuntime::NewString(ScriptRuntime::StringToUtf8(GetSaveDirectory()) + std::to_string(clamped) + kStateFileExtension);
}

// An empty file holds no state, so it reads as no save although the name is taken; SlotPresent
// answers for the name.
bool AppServices::SlotExists(int32_t slot)
{
    bool found = false;
    const struct stat st = StatOf(ScriptRuntime::StringToUtf8(GetSlotPath(slot)), found);
    return found && st.st_size > 0;
}

// Asks whether anything at all stands at the slot's name: an empty file, a folder or a link
// counts, even a link that leads nowhere, since symlink_status does not follow it. An error while
// looking reads as not present.
bool AppServices::SlotPresent(int32_t slot)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(ScriptRuntime::StringToUtf8(GetSlotPath(slot)), error));
}

void AppServices::RemoveInterruptedWrites()
{
    // Covers the whole range that GetSlotPath allows, the resume slot included.
    for (int32_t slot = kResumeSlot; slot <= kLastUserSlot; ++slot) SaveSlotFiles::FinishInterruptedWrite(ScriptRuntime::StringToUtf8(GetSlotPath(slot)));
}

// The forgiving form of DeleteSlot: a failure goes to the log and the caller carries on, where
// DeleteSlot throws an IOException with the same message.
void AppServices::DeleteSlotFile(int32_t slot)
{
    std::string error;
    if (!SaveSlotFiles::RemoveSlotFiles(ScriptRuntime::StringToUtf8(GetSlotPath(slot)), error)) Note("AppServices: " + error);
}

int32_t AppServices::CountSlots()
{
    int32_t count = 0;
    // Starts at 0 and not at kResumeSlot, the lower end used for paths. SlotExists adds 1 or 0, so
    // empty files are not counted.
    for (int32_t slot = 0; slot <= kLastUserSlot; ++slot) count += SlotExists(slot);
    return count;
}

// A slot without a state is answered before any hashing. Once the slot exists, a null digest can
// only mean that reading failed, so it becomes an exception.
String* AppServices::GetSlotDigest(int32_t slot)
{
    if (!SlotExists(slot)) return ScriptRuntime::NewString("");
    String* path = GetSlotPath(slot);
    String* digest = SceneUtils::Md5HexOfFile(path);
    if (!digest) ThrowIO("IOException", "cannot read " + ScriptRuntime::StringToUtf8(path));
    return digest;
}

// Returns a live driver or throws, so callers need no test of their own. The kept reference is
// checked at each call because the engine can destroy the object while the reference is still not
// null; a new search is made only then.
EmuDriver* AppServices::Driver()
{
    // Must come first: the search below uses s_Driver, which this call fills.
    Resolve();
    if (!VororEngine::ObjectIsAlive(driver))
        driver = static_cast<EmuDriver*>(VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(s_Driver)));
    if (!VororEngine::ObjectIsAlive(driver))
    {
        driver = nullptr;
        ScriptRuntime::ThrowSystemException("NullReferenceException", "AppServices: no emulator driver is loaded");
    }
    return driver;
}

// True says that the save was handed to WriteStateFile without an exception, not that the state is
// on disk; the completion delegate goes along for the outcome. Without a loaded driver the call
// throws.
bool AppServices::SaveSlot(int32_t slot, ScriptRuntime::DelegateObject* completion)
{
    // Clamped here as well as in GetSlotPath, so the log and WriteStateFile get the number that
    // the path really stands for.
    const int32_t clamped = std::clamp(slot, kResumeSlot, kLastUserSlot);
    String* path = GetSlotPath(clamped);
    Note("AppServices: saving slot " + std::to_string(clamped) + " to " + ScriptRuntime::StringToUtf8(path));
    WriteStateFile(Driver(), path, completion, nullptr, clamped);
    return true;
}

void AppServices::DeleteSlot(int32_t slot)
{
    const std::string path = ScriptRuntime::StringToUtf8(GetSlotPath(slot));
    if (std::string error; !SaveSlotFiles::RemoveSlotFiles(path, error)) ThrowIO("IOException", error);
}

void AppServices::MoveSlot(int32_t from, int32_t to) { MoveOrCopySlot(from, to, false); }

void AppServices::CopySlot(int32_t from, int32_t to) { MoveOrCopySlot(from, to, true); }

// A slot's state and picture to another slot's files; a rename replaces the
// target in one step: it holds the old state or the new, never neither.
void AppServices::MoveOrCopySlot(int32_t from, int32_t to, bool copy)
{
    const std::string source = ScriptRuntime::StringToUtf8(GetSlotPath(from));
    const std::string target = ScriptRuntime::StringToUtf8(GetSlotPath(to));
    // Tested before the comparison of the two paths, so moving a missing slot onto itself throws
    // too.
    if (!IsFile(source)) ThrowIO("FileNotFoundException", "Could not find file \"" + source + "\"");
    // Paths are compared and not numbers, because two numbers past the end of the range are
    // clamped to the same file.
    if (source == target) return; // two numbers of one slot: the file stays where it is
    std::string error;
    if (!SaveSlotFiles::MoveSlotFiles(source, target, copy, error)) ThrowIO("IOException", error);
}

String* AppServices::GetGameLanguage() { return CallStaticNamed<String*>("AppConfig", "GetGameLanguage"); }
void AppServices::SetGameLanguage(String* code) { CallStaticNamed<void>("AppConfig", "SetGameLanguage", code); }

void AppServices::SetSlotStamp(int32_t slot, int64_t value)
{
    // Kept as decimal text because the player prefs have no 64-bit integer, and SetInt would cut
    // the value down to 32 bits.
    VororEngine::PlayerPrefs::SetString(Key(kSlotStampPrefix, slot), ScriptRuntime::NewString(std::to_string(value)));
}

// The one record setter here that raises slotChanged. It does so after storing, so a listener that
// reads the slot finds the new value.
void AppServices::SetSlotServerTime(int32_t slot, int64_t value)
{
    VororEngine::PlayerPrefs::SetString(Key(kSlotServerTimePrefix, slot), ScriptRuntime::NewString(std::to_string(value)));
    if (slotChanged) ScriptRuntime::CallDelegate<void>(slotChanged);
}

// Turns the server's date text, read as UTC, into the app's time number and stores it through
// SetSlotServerTime, so slotChanged is raised here too. A null or malformed text throws before
// anything is stored.
void AppServices::SetSlotServerTimeText(int32_t slot, String* dateText)
{
    if (!dateText) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("s"));
    ScriptRuntime::DateTime date{};
    if (!ParseDateTime(ScriptRuntime::StringView(dateText), kServerDateFormat, ScriptRuntime::kDateUtc, date))
        ScriptRuntime::ThrowSystemException("FormatException", "String was not recognized as a valid DateTime.");
    SetSlotServerTime(slot, AppTimeNumber(date));
}

// Returns the stored number, or the write time of the slot's file when there is none. A stored
// text that is not a number throws from ParseInt64 and does not fall back.
int64_t AppServices::StoredTimeOr(const char* prefix, int32_t slot, bool logFallback)
{
    // The absent mark serves as the default, so one read tells a missing record from a stored one.
    // A record holding that very text counts as missing too.
    String* stored = EngineCall::PlayerPrefs_GetString(Key(prefix, slot), ScriptRuntime::NewString(kSlotNumberAbsent));
    if (ScriptRuntime::StringToUtf8(stored) != kSlotNumberAbsent) return ParseInt64(ScriptRuntime::StringView(stored));
    if (logFallback) Note("AppServices: slot " + std::to_string(slot) + " has no stamp; its file's time stands in");
    // A missing file reads as the file system's default time, 1601-01-01.
    return AppTimeNumber(ToUniversalTime(SaveSlotFiles::GetLastWriteTime(GetSlotPath(slot))));
}

// Both getters fall back to the file's time and only this one logs it. A value from
// GetSlotServerTime is therefore no proof that a server time was ever stored.
int64_t AppServices::GetSlotStamp(int32_t slot) { return StoredTimeOr(kSlotStampPrefix, slot, true); }
int64_t AppServices::GetSlotServerTime(int32_t slot) { return StoredTimeOr(kSlotServerTimePrefix, slot, false); }

void AppServices::SetSlotServerLabel(int32_t slot, String* text)
{
    // The default is written into the record, so this slot keeps it even if the shared default
    // changes later. A slot without a record gets the default of the moment in GetSlotServerLabel.
    if (ScriptRuntime::GetStringLength(text) == 0)
    {
        // This message counts slots from 1 and the one below from 0, so slot 0 shows up as 1 here.
        // Widening before the addition keeps the largest slot number from overflowing.
        VororEngine::DebugApi::LogDetail(ScriptRuntime::NewString("AppServices: slot " + std::to_string(int64_t(slot) + 1) + " has no label; the default stands in"));
        text = SharedDefaultText();
    }
    Note("AppServices: slot " + std::to_string(slot) + " label " + ScriptRuntime::StringToUtf8(text));
    VororEngine::PlayerPrefs::SetString(Key(kSlotServerLabelPrefix, slot), text);
}

String* AppServices::GetSlotServerLabel(int32_t slot)
{
    return EngineCall::PlayerPrefs_GetString(Key(kSlotServerLabelPrefix, slot), SharedDefaultText());
}

void AppServices::SetSlotServerMarker(int32_t slot, String* text)
{
    // Null is spelled out for the log alone; the record setter below receives the text as it was
    // given.
    Note("AppServices: slot " + std::to_string(slot) + " marker " + (text ? ScriptRuntime::StringToUtf8(text) : std::string("null")));
    VororEngine::PlayerPrefs::SetString(Key(kSlotServerMarkerPrefix, slot), text);
}

bool AppServices::IsSlotServerMarked(int32_t slot)
{
    String* stored = EngineCall::PlayerPrefs_GetString(Key(kSlotServerMarkerPrefix, slot), ScriptRuntime::NewString(kSlotUnmarked));
    // Only the exact marked text counts; a missing record or any other text means not marked.
    return stored && ScriptRuntime::StringToUtf8(stored) == kSlotMarked;
}

void AppServices::SetSlotCounter(int32_t slot, int32_t value) { VororEngine::PlayerPrefs::SetInt(Key(kSlotCounterPrefix, slot), value); }
// A slot whose counter was never set reads as 0, the same as one set to 0.
int32_t AppServices::GetSlotCounter(int32_t slot) { return EngineCall::PlayerPrefs_GetInt(Key(kSlotCounterPrefix, slot), 0); }

// Id and name are always written together, so a new player without a name does not keep the name
// of the one before. Null is replaced, so the prefs receive a string in either case.
void AppServices::SetSlotPlayer(int32_t slot, String* id, String* name)
{
    VororEngine::PlayerPrefs::SetString(Key(kSlotPlayerPrefix, slot), id ? id : ScriptRuntime::NewString(""));
    VororEngine::PlayerPrefs::SetString(Key(kSlotPlayerNamePrefix, slot), name ? name : ScriptRuntime::NewString(""));
}

String* AppServices::GetSlotPlayerId(int32_t slot)
{
    String* id = EngineCall::PlayerPrefs_GetString(Key(kSlotPlayerPrefix, slot), ScriptRuntime::NewString(""));
    // No record and a text of zero length both come back as null, so callers have one case to
    // test; GetSlotPlayerName does the same.
    return id && ScriptRuntime::GetStringLength(id) > 0 ? id : nullptr;
}

String* AppServices::GetSlotPlayerName(int32_t slot)
{
    String* name = EngineCall::PlayerPrefs_GetString(Key(kSlotPlayerNamePrefix, slot), ScriptRuntime::NewString(""));
    return name && ScriptRuntime::GetStringLength(name) > 0 ? name : nullptr;
}

// Makes the class known to the script runtime; calls by name, such as the one in NewServices,
// depend on these texts. Some methods stand under two names, GetGameLanguage also as
// GetLanguageCode, and both must be kept while callers use either.
void DefineAppServices(ScriptRuntime::ModuleBuilder& m)
{
    using A = AppServices;
    m.DefineClass<A>(kAppNamespace, "AppServices")
        .Field("driver", &A::driver, "EmuDriver", ScriptRuntime::kFieldPrivate)
        .Field("saveDirectory", &A::saveDirectory, ScriptRuntime::kFieldPrivate)
        .Field("pendingStatePath", &A::pendingStatePath, ScriptRuntime::kFieldPrivate)
        .Field("slotChanged", &A::slotChanged, "System.Action", ScriptRuntime::kFieldPrivate)
        .Field("CurrentGameMarked", &A::CurrentGameMarked)
        .StaticField("s_Instance", &A::s_Instance, ScriptRuntime::kFieldPrivate)
        .Method<&A::Constructor>(".ctor")
        .Method<&A::get_Instance>("get_Instance")
        .Method<&A::GetSaveDirectory>("GetSaveDirectory")
        .Method<&A::GetSlotPath>("GetSlotPath", {"slot"})
        .Method<&A::SlotExists>("SlotExists", {"slot"})
        .Method<&A::SlotPresent>("SlotPresent", {"slot"})
        .Method<&A::RemoveInterruptedWrites>("RemoveInterruptedWrites")
        .Method<&A::DeleteSlotFile>("DeleteSlotFile", {"slot"})
        .Method<&A::CountSlots>("CountSlots")
        .Method<&A::CountUsedSlots>("CountUsedSlots")
        .Method<&A::GetSlotDigest>("GetSlotDigest", {"slot"})
        .Method<&A::SaveSlot>("SaveSlot", {"slot", "completion"})
        .ParamType(1, "System.Action`1[System.Boolean]")
        .Method<&A::DeleteSlot>("DeleteSlot", {"slot"})
        .Method<&A::MoveSlot>("MoveSlot", {"from", "to"})
        .Method<&A::CopySlot>("CopySlot", {"from", "to"})
        .Method<&A::get_PendingStatePath>("get_PendingStatePath")
        .Method<&A::set_PendingStatePath>("set_PendingStatePath", {"value"})
        // The emulator driver's name for the same property.
        .Method<&A::get_PendingStatePath>("get_pendingStatePath")
        .Method<&A::set_PendingStatePath>("set_pendingStatePath", {"value"})
        .Method<&A::get_SlotChanged>("get_SlotChanged")
        .ReturnType("System.Action")
        .Method<&A::set_SlotChanged>("set_SlotChanged", {"value"})
        .ParamType(0, "System.Action")
        .Method<&A::GetGameLanguage>("GetGameLanguage")
        .Method<&A::GetGameLanguage>("GetLanguageCode")
        .Method<&A::SetGameLanguage>("SetGameLanguage", {"code"})
        .Method<&A::SetSlotStamp>("SetSlotStamp", {"slot", "value"})
        .Method<&A::GetSlotStamp>("GetSlotStamp", {"slot"})
        .Method<&A::SetSlotServerTime>("SetSlotServerTime", {"slot", "value"})
        .Method<&A::SetSlotServerTimeText>("SetSlotServerTimeText", {"slot", "dateText"})
        .Method<&A::GetSlotServerTime>("GetSlotServerTime", {"slot"})
        .Method<&A::SetSlotServerLabel>("SetSlotServerLabel", {"slot", "text"})
        .Method<&A::GetSlotServerLabel>("GetSlotServerLabel", {"slot"})
        .Method<&A::SetSlotServerMarker>("SetSlotServerMarker", {"slot", "text"})
        .Method<&A::IsSlotServerMarked>("IsSlotServerMarked", {"slot"})
        .Method<&A::GetSlotTime>("GetSlotTime", {"slot"})
        .Method<&A::GetSlotLabel>("GetSlotLabel", {"slot"})
        .Method<&A::IsSlotBoosted>("IsSlotBoosted", {"slot"})
        .Method<&A::get_BoostUsed>("get_BoostUsed")
        .Method<&A::set_BoostUsed>("set_BoostUsed", {"value"})
        .Method<&A::SetSlotCounter>("SetSlotCounter", {"slot", "value"})
        .Method<&A::GetSlotCounter>("GetSlotCounter", {"slot"});
}
} // namespace Kavrim
