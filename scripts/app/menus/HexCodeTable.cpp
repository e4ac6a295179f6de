/*
 * Reads a JSON text resource of named entries, each with two texts and a set of hexadecimal codes,
 * into script objects that are looked up by name. ReadHexCodeTable does the parsing and checking
 * on plain C++ records and touches no script object; Load fetches the resource, runs it, prints
 * the lines it gathered and copies the records into the dictionary. A bad entry stops the reading,
 * but the entries completed before it are still stored. The current entry is chosen only after the
 * whole table has been read.
 */
#include "scripts/app/menus/HexCodeTable.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// A whole text of hexadecimal digits within 64 bits.
bool ReadHex(std::string_view text, uint64_t& out)
{
    // Sixteen digits of four bits each fill the 64 bits; one more would push the first digit out
    // of the result.
    if (text.empty() || text.size() > 16) return false;
    out = 0;
    for (char c : text)
    {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        out = out << 4 | uint64_t(digit);
    }
    return true;
}

// Leaves out as it was when the key is absent, so the caller has to go by the result.
bool TextMember(const JsonKit::Value& entry, const char* key, std::string& out)
{
    const JsonKit::Value* v = entry.Find(key);
    if (!v) return false;
    out = JsonKit::TextForm(*v);
    return true;
}

// Always returns false, so that a caller can set the error and leave in one statement.
bool Fail(std::string& error, const std::string& text)
{
    error = "hex code table: " + text;
    return false;
}

void Say(const std::string& s) { VororEngine::DebugApi::LogDetail(ScriptRuntime::NewString(s)); }

ScriptRuntime::Class* s_Entry = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "HexCodeEntry", &s_Entry},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }
} // namespace

// On failure, entries holds the records finished before the bad one and log the lines up to it;
// the bad entry itself is not added. An empty JSON object succeeds with no records.
bool ReadHexCodeTable(std::string_view text, std::vector<HexCodeRecord>& entries, std::vector<std::string>& log, std::string& error)
{
    JsonKit::Value table;
    std::string parseError;
    if (!JsonKit::Parse(text, table, &parseError)) return Fail(error, parseError);
    if (table.kind != JsonKit::Kind::Object) return Fail(error, "the text is no JSON object");
    for (const JsonKit::Member& member : table.members)
    {
        log.push_back("entry " + member.name);
        const JsonKit::Value& value = member.value;
        // A member that is no object is passed over rather than refused; only its name reaches the
        // log.
        if (value.kind != JsonKit::Kind::Object) continue;
        log.push_back("members " + std::to_string(value.members.size()));
        HexCodeRecord record;
        record.name = member.name;
        if (!TextMember(value, kHexCodeFirstKey, record.first) || !TextMember(value, kHexCodeSecondKey, record.second))
            return Fail(error, "entry \"" + member.name + "\" lacks its texts");
        const JsonKit::Value* codes = value.Find(kHexCodeCodesKey);
        if (!codes || codes->kind != JsonKit::Kind::Object) return Fail(error, "entry \"" + member.name + "\" has no codes object");
        for (const JsonKit::Member& code : codes->members)
        {
            const std::string valueText = JsonKit::TextForm(code.value);
            // Logged ahead of the checks, so a refused code still shows its raw texts.
            log.push_back(code.name + " = " + valueText);
            uint64_t key = 0, part = 0, lead = 0;
            // The lengths come first: substr(2, 2) throws on a key of fewer than two characters.
            if (code.name.size() < kHexCodeMinKeyLength || valueText.size() < kHexCodeMinValueLength)
                return Fail(error, "code \"" + code.name + "\" of \"" + member.name + "\" is too short");
            // The key must be hexadecimal throughout, the value only in its first two characters.
            // For a key starting 12AB, part is AB, which is 171.
            if (!ReadHex(code.name, key) || !ReadHex(std::string_view(code.name).substr(2, 2), part) ||
                !ReadHex(std::string_view(valueText).substr(0, 2), lead))
                return Fail(error, "code \"" + code.name + "\" of \"" + member.name + "\" is not hexadecimal");
            log.push_back("code " + code.name + " value " + valueText + " key " + std::to_string(key) + " part " + std::to_string(part) + " lead " +
                          std::to_string(lead));
            // The texts are kept as written; the numbers read from them serve the check and the
            // log alone.
            record.codes.emplace_back(code.name, valueText);
        }
        entries.push_back(std::move(record));
    }
    return true;
}

void HexCodeTable::Load()
{
    // Has to run before s_Entry is used below, which starts out null.
    Enter();
    // Made once and kept, so a later Load adds to the same dictionary.
    if (!entries) entries = ScriptRuntime::NewDictionary(StringClass(), s_Entry);
    auto* asset = static_cast<VororEngine::Object*>(VororEngine::Resources::Load(ScriptRuntime::InternString(kHexCodeTablePath)));
    String* text = Alive(asset) ? EngineCall::TextAsset_get_text(asset) : nullptr;
    if (!text)
    {
        VororEngine::DebugApi::LogError(ScriptRuntime::NewString(std::string("hex code table: no text resource \"") + kHexCodeTablePath + "\""));
        return;
    }
    const std::string utf8 = ScriptRuntime::StringToUtf8(text);
    Say("hex code table: " + utf8);
    std::vector<HexCodeRecord> records;
    std::vector<std::string> log;
    std::string error;
    const bool whole = ReadHexCodeTable(utf8, records, log, error);
    for (const std::string& line : log) Say(line);
    // Runs for a failed reading too, with whatever records came before the failure.
    for (const HexCodeRecord& r : records)
    {
        auto* entry = static_cast<HexCodeEntry*>(ScriptRuntime::NewObject(s_Entry));
        entry->first = ScriptRuntime::NewString(r.first);
        entry->second = ScriptRuntime::NewString(r.second);
        entry->codes = ScriptRuntime::NewDictionary(StringClass(), StringClass());
        for (const auto& [key, value] : r.codes)
        {
            String* k = ScriptRuntime::NewString(key);
            String* v = ScriptRuntime::NewString(value);
            // The dictionary calls take the address of the variable holding a reference, not the
            // reference itself.
            ScriptRuntime::DictionarySet(entry->codes, &k, &v);
        }
        String* name = ScriptRuntime::NewString(r.name);
        ScriptRuntime::DictionarySet(entries, &name, &entry);
    }
    // A partly read table leaves current as it was.
    if (!whole)
    {
        VororEngine::DebugApi::LogError(ScriptRuntime::NewString(error));
        return;
    }
    String* fixed = ScriptRuntime::InternString(kHexCodeCurrentEntry);
    void* slot = ScriptRuntime::DictionaryFind(entries, &fixed);
    // The find gives the place of the stored reference, hence the extra dereference; a table
    // without that entry sets current to null.
    current = slot ? *static_cast<HexCodeEntry**>(slot) : nullptr;
    Say("hex code entries: " + std::to_string(records.size()));
}

void DefineHexCodeTable(ScriptRuntime::ModuleBuilder& m)
{
    // The namespace and name are the same as in kClasses, through which s_Entry is resolved.
    m.DefineClass<HexCodeEntry>(kAppNamespace, "HexCodeEntry")
        .Field("first", &HexCodeEntry::first)
        .Field("second", &HexCodeEntry::second)
        .Field("codes", &HexCodeEntry::codes, "System.Collections.Generic.Dictionary`2[System.String,System.String]");
    using H = HexCodeTable;
    m.DefineClass<H>(kAppNamespace, "HexCodeTable")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("entries", &H::entries, "System.Collections.Generic.Dictionary`2[System.String,HexCodeEntry]", ScriptRuntime::kFieldPrivate)
        .Field("current", &H::current, "HexCodeEntry", ScriptRuntime::kFieldPrivate)
        .Method<&H::Start>("Start")
        .Method<&H::Load>("Load");
}
} // namespace Kavrim
