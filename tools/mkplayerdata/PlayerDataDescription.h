#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Object;

// A description of player data: files, each with objects by local ID and
// class name, each object with field settings applied after its defaults.
//
//   file globalgamemanagers
//   object 11 BuildSettings
//     scenes Assets/Scenes/Main.voror
//     m_Version 5.6.3p4
//
// '#' starts a comment; a field line is indented and holds the field's name
// (in double quotes when it has spaces) and its value, the rest of the line.
// Any field the class's transfer names can be set, native or script, as the
// text-reading transfer reads it (Runtime/Serialize/TextTransfer.h): nested
// fields ("m_Shadows.m_Strength"), elements ("m_Materials[0]"), sizes
// ("m_Materials.size 2"), a line naming an array appends an element; several
// values of a record in stored order ("m_LocalPosition 1 2 3"). A reference is
// "@LOCALID" (this file), "@FILE:LOCALID" (another file of the description),
// "builtin:NAME" (an object of the built-in resources by the engine's table
// or by its name) or "none". A game object's components and a component's
// game object are one link: naming either end sets both, as does a
// transform's parent or child. A few classes take extras no field holds (a
// texture's picture, a shader's description, a text asset's file bytes).
// A file named twice continues where it left off.
struct PlayerDataField
{
    std::string name;
    std::string value;
    int line = 0;
};

struct PlayerDataObject
{
    int64_t localID = 0;
    std::string className;
    std::vector<PlayerDataField> fields;
    int line = 0;
};

struct PlayerDataFile
{
    std::string name;
    std::vector<PlayerDataObject> objects;
};

struct PlayerDataDescription
{
    std::vector<PlayerDataFile> files;
    // "game-services FILE": the game services' catalog, copied beside the files once checked.
    std::string gameServicesCatalog;
    int gameServicesLine = 0;
};

// Where relative paths in field values start (the description's folder), the
// glslang program that checks shader sources and the built-in resources file
// that "builtin:" references name.
struct PlayerDataSources
{
    std::string folder = ".";
    std::string glslang = "glslangValidator";
    std::string builtinResources;
};
void SetPlayerDataSources(const PlayerDataSources& sources);
const PlayerDataSources& GetPlayerDataSources();
// A path of a field value: absolute as given, else under the sources folder.
std::string ResolvePlayerDataPath(const std::string& path);
// The built-in resources file the build writes, where --builtin names none.
std::string DefaultBuiltinResourcesPath();

// False with a message naming the line on a malformed description.
bool ParsePlayerDataDescription(const std::string& text, PlayerDataDescription& out, std::string& error);

// An extra: a value form no stored field holds, run on the object when a
// line of its name comes; false with the reason.
typedef bool (*PlayerDataExtra)(Object& object, const std::string& value, std::string& error);
// Objects of the class and classes derived from it take the extra (before WritePlayerData).
void RegisterPlayerDataExtra(const char* className, const char* name, PlayerDataExtra extra);
// An extra whose line may stand without a value (a flag such as a clip's
// "legacy"); it is called with an empty value then. Register before parsing.
void RegisterPlayerDataFlagExtra(const char* className, const char* name, PlayerDataExtra extra);
bool IsPlayerDataFlagExtra(const std::string& name);
// An extra whose lines build a record of the object from those lines alone (a
// mixer's groups and snapshots): an object's such lines are taken before its
// field lines, wherever they stand, so that no field line meets the record half made.
void RegisterPlayerDataRecordExtra(const char* className, const char* name, PlayerDataExtra extra);
// What a class does once a run of its extra lines is taken, before the next
// field line and at the object's end (a controller built from its lines once,
// not once a line): false with the reason, said at the run's last line.
// Objects of the class and classes derived from it take it.
typedef bool (*PlayerDataFinish)(Object& object, std::string& error);
void RegisterPlayerDataFinish(const char* className, PlayerDataFinish finish);
// Paths a class names other than its stored fields (a particle system's
// animation binding paths), tried when no stored field has the line's name:
// false with `known` false when the setter has no such path either.
typedef bool (*PlayerDataPathSetter)(Object& object, const std::string& path, const std::string& value, bool& known, std::string& error);
void RegisterPlayerDataPathSetter(const char* className, PlayerDataPathSetter setter);

// While WritePlayerData sets fields: the data file being made, the folder it is
// written to, and a number that changes with every WritePlayerData (extras that
// write files of their own start them afresh once per run).
const std::string& CurrentPlayerDataFile();
const std::string& PlayerDataOutputFolder();
int PlayerDataWriteSerial();
// A file a description names (relative to its folder), whole, when it holds
// at most `maxBytes` (`limitText` says how much in the refusal).
bool ReadPlayerDataFileBytes(const std::string& value, long maxBytes, const char* limitText, std::string& bytes, std::string& error);
// Appends `bytes` to the current data file's resource file ("<file>.resource"
// beside it, started afresh once per run); gives the file's name and where
// the bytes begin. False with the reason.
bool AppendToPlayerDataResource(const std::vector<uint8_t>& bytes, std::string& resourceName, uint64_t& offset, std::string& error);

// The object a reference value names while WritePlayerData sets fields; null
// with the reason for a malformed reference or one to no object.
Object* ResolvePlayerDataReference(const std::string& text, std::string& error);

// Starts the object model once (classes registered and numbered) for writing.
void StartPlayerDataClasses();
// Starts the script runtime once, as the player does, with every script
// module player data may name registered by its assembly name.
void StartPlayerDataScripting();
// The extras of the built-in resources' kinds: shaders from their
// descriptions, pictures from rows of palette letters, sprites over them,
// text assets from files (PlayerDataResources.cpp).
void RegisterPlayerDataResourceExtras();
// A particle system's module values by their animation binding paths
// ("EmissionModule.rateOverTime.scalar 50"), for the paths its stored fields
// do not already name (ParticleExtras.cpp).
void RegisterPlayerDataParticlePaths();

// Writes every file of the description into the folder (made when missing):
// the whole new set of files or, when any is refused or fails, the whole old
// one. False with one message naming the file.
bool WritePlayerData(const PlayerDataDescription& description, const std::string& folder, std::string& error);
// Makes the output folder when missing; false with the reason.
bool MakeOutputFolder(const std::string& folder, std::string& error);
class FileSet;
// Writes `size` bytes at `path` as a member of `set` (put in place when the set finishes).
bool WriteInSet(FileSet& set, const std::string& path, const void* data, size_t size, std::string& error);
