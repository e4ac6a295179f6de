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
// and its value (the rest of the line). A value "@LOCALID" refers to an object
// of the same file, "@FILE:LOCALID" to one of another file of the description;
// a game object lists its components as "m_Component @LOCALID" lines. A script
// component's other field lines set serialised fields of its script object.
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
};

// Where relative paths in field values start (the description's folder) and
// the glslang program that checks shader sources.
struct PlayerDataSources
{
    std::string folder = ".";
    std::string glslang = "glslangValidator";
};
void SetPlayerDataSources(const PlayerDataSources& sources);
const PlayerDataSources& GetPlayerDataSources();
// A path of a field value: absolute as given, else under the sources folder.
std::string ResolvePlayerDataPath(const std::string& path);
// A setter that refuses a value for a reason of its own names it here; the
// writer's message then carries it.
void SetPlayerDataFieldError(const std::string& reason);

// False with a message naming the line on a malformed description.
bool ParsePlayerDataDescription(const std::string& text, PlayerDataDescription& out, std::string& error);

// Sets one field of an object from its text; false when the class has no such field or the text does not fit.
typedef bool (*PlayerDataFieldSetter)(Object& object, const std::string& field, const std::string& value);
// Classes whose objects take field settings register a setter (before WritePlayerData).
void RegisterPlayerDataFieldSetter(const char* className, PlayerDataFieldSetter setter);

// The object a reference value names while WritePlayerData sets fields; null
// for a malformed reference or one to no object of the description.
Object* ResolvePlayerDataReference(const std::string& text);

// Starts the object model once (classes registered and numbered) for writing.
void StartPlayerDataClasses();
// Starts the script runtime with the engine's script module once, as the
// player does, so that script assets find their classes.
void StartPlayerDataScripting();
// The setters of the built-in resources' kinds: shaders from their
// descriptions, pictures from rows of palette letters, GUI styles inside
// script objects (PlayerDataResources.cpp).
void RegisterPlayerDataResourceSetters();

// Writes every file of the description into the folder; false with a message.
bool WritePlayerData(const PlayerDataDescription& description, const std::string& folder, std::string& error);
