// The fixed texts of the app's saved games, in one place: the folders under
// the persistent data path, the state-file extension shared by the slot store
// and the app services, the player-preference keys and the server's marker
// and date texts.
#pragma once

namespace Kavrim
{
// The save folder under the persistent data path; the app services keep
// their slot files directly in it, the slot store its slot area below it.
inline constexpr const char* kSaveFolder = "Saves";
// The slot store's area inside the save folder (with its leading separator).
inline constexpr const char* kSlotAreaSuffix = "/Slots";
// The extension of every state file, the slot store's and the app services'.
inline constexpr const char* kStateFileExtension = ".sav";
inline constexpr const char* kThumbnailExtension = ".png";
// What a state file is first written as, beside its final name, until it is whole.
inline constexpr const char* kPartialSuffix = ".part";

// The slot store's list of slot files, one path a line.
inline constexpr const char* kSlotListKey = "SaveSlotList";

// The app services' per-slot facts: each key is its prefix followed by the slot number.
inline constexpr const char* kSlotStampPrefix = "SlotStamp";
inline constexpr const char* kSlotServerTimePrefix = "SlotServerTime";
inline constexpr const char* kSlotServerLabelPrefix = "SlotServerLabel";
inline constexpr const char* kSlotServerMarkerPrefix = "SlotServerMarker";
inline constexpr const char* kSlotCounterPrefix = "SlotCounter";
// Whose save the slot holds: the game services' player who saved it here or brought it down.
inline constexpr const char* kSlotPlayerPrefix = "SlotPlayer";
inline constexpr const char* kSlotPlayerNamePrefix = "SlotPlayerName";
// A stored number that reads as absent.
inline constexpr const char* kSlotNumberAbsent = "0";
// The server's marker of a slot (compared exactly) and the text of an unmarked one.
inline constexpr const char* kSlotMarked = "true";
inline constexpr const char* kSlotUnmarked = "false";

// The server's date texts (strftime form, read as UTC) and a slot row's time.
inline constexpr const char* kServerDateFormat = "%Y-%m-%dT%H:%M:%SZ";
inline constexpr const char* kSlotTimeFormat = "%Y-%m-%d %H:%M";
inline constexpr const char* kSlotTimeSecondsFormat = "%Y-%m-%d %H:%M:%S";
// The localized text of a slot row's title, followed by the slot's number.
inline constexpr const char* kSlotTitleKey = "SaveSlotTitle";
} // namespace Kavrim
