// HexCodeTable loads the hex code table, a JSON text resource of named
// entries (two texts and a map of hexadecimal key texts to hexadecimal value
// texts), keeps them by name, takes the "default" entry as the current one
// and echoes every step to the engine log, each code with its key and value
// read as numbers. The table is read by ReadHexCodeTable, which checks every
// member before use: a damaged table gives one error line and the entries
// read before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
inline constexpr const char* kHexCodeTablePath = "HexCodes";
inline constexpr const char* kHexCodeCurrentEntry = "default";
inline constexpr const char* kHexCodeFirstKey = "first";
inline constexpr const char* kHexCodeSecondKey = "second";
inline constexpr const char* kHexCodeCodesKey = "codes";
inline constexpr size_t kHexCodeMinKeyLength = 4;
inline constexpr size_t kHexCodeMinValueLength = 2;

struct HexCodeRecord
{
    std::string name, first, second;
    std::vector<std::pair<std::string, std::string>> codes; // in the table's order
};

// Reads the table's text: the entries up to the first fault, the log lines
// in order, and false with `error` naming the fault. A member whose value is
// no object is logged by name and skipped.
bool ReadHexCodeTable(std::string_view text, std::vector<HexCodeRecord>& entries, std::vector<std::string>& log, std::string& error);

struct HexCodeEntry : ScriptRuntime::Object
{
    ScriptRuntime::String* first;
    ScriptRuntime::String* second;
    ScriptRuntime::DictionaryObject* codes; // Dictionary<string, string>
};

struct HexCodeTable : VororEngine::ScriptBehaviour
{
    ScriptRuntime::DictionaryObject* entries; // Dictionary<string, HexCodeEntry>
    HexCodeEntry* current;

    void Start() { Load(); }
    void Load();
};

void DefineHexCodeTable(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
