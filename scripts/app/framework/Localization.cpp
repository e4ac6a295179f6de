/*
 * Serves the app's texts by key in the current language and keeps the labels that show them up to
 * date. The state is static: a first lookup finds currentLanguage at 0, picks a language, loads
 * its table and stores the choice, and later lookups read that table. tableFormat decides between
 * one CSV table with a column per language and one JSON object per language. A key without a text
 * comes back as itself. LocalizedText registers as a listener and draws its key's text; LoadTable
 * does not redraw labels, so RefreshAll has to follow it when they are on screen.
 */
#include "scripts/app/framework/Localization.h"

#include <algorithm>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/AppSettingsStandIn.h"
#include "scripts/app/framework/CsvReader.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/DeviceInfo.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/JsonKit/JsonKit.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::Class;
using ScriptRuntime::Object;
using ScriptRuntime::String;

// An instance type without fields, for registering Localization, whose members are all static.
struct StaticClass : ScriptRuntime::Object
{
};

// Ties a language's enum value to its name and code. The name serves as the column header in the
// CSV table and, in lower case, as the end of the JSON asset's path.
struct LanguageRow
{
    int32_t value;
    const char* name;
    const char* code;
};
// A language added to the enum needs a row here too. Without one it has no name, so LoadCsvTable
// selects no column for it and LoadStoredLanguage turns it into English.
constexpr LanguageRow kLanguages[] = {
    {AppLanguage_Unset, "Unset", nullptr},       {AppLanguage_Japanese, "Japanese", "ja"},
    {AppLanguage_Korean, "Korean", "ko"},        {AppLanguage_English, "English", "en"},
    {AppLanguage_French, "French", "fr"},        {AppLanguage_Italian, "Italian", "it"},
    {AppLanguage_German, "German", "de"},        {AppLanguage_Spanish, "Spanish", "es"},
    {AppLanguage_Portuguese, "Portuguese", "pt"}, {AppLanguage_Russian, "Russian", "ru"},
};

// These pointers are filled through the two tables below by InitializeMethodMetadata and are null
// until then, so code that reads them has to run after Enter or the class constructor.
Class* s_Localization = nullptr;
Class* s_LocalizedText = nullptr;
Class* s_TextAsset = nullptr;
Class* s_Text = nullptr;
String* s_TablePath = nullptr;
String* s_PreferenceKey = nullptr;
String* s_Escape = nullptr;
String* s_TemplatePath = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "Localization", &s_Localization},
    {kAppAssembly, kAppNamespace, "LocalizedText", &s_LocalizedText},
    {"VororEngine.dll", "VororEngine", "TextAsset", &s_TextAsset},
    {"VororEngine.UI.dll", "VororEngine.UI", "Text", &s_Text},
};
const ScriptRuntime::StringLiteral kStrings[] = {
    {kTextTablePath, &s_TablePath},
    {kLanguagePreference, &s_PreferenceKey},
    {kCsvEscape, &s_Escape},
    {kTemplateTextPath, &s_TemplatePath},
};
// The two 4s are the lengths of kClasses and kStrings and have to change along with them.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 4, kStrings, 4, 0};

// The order matters: s_Localization is itself filled by the metadata step, and the class
// constructor is then run through it.
void Enter()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ScriptRuntime::RunClassConstructor(s_Localization);
}

// Puts the statics into their starting state. A currentLanguage of 0 means that no table is loaded
// yet and makes the next lookup choose a language. The metadata is initialized here as well
// because the listener list is created from s_LocalizedText.
void StaticConstructor()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    Class* string = ScriptRuntime::FindCorlibClass("System", "String");
    Localization::tableFormat = 0;
    Localization::languageSource = 0;
    Localization::currentLanguage = 0;
    Localization::languageColumns = nullptr;
    Localization::columnIndex = 0;
    Localization::languageCode = nullptr;
    Localization::csvTable = ScriptRuntime::NewDictionary(string, ScriptRuntime::GetArrayClass(string, 1));
    Localization::jsonTable = ScriptRuntime::NewDictionary(string, ScriptRuntime::FindCorlibClass("System", "Object"));
    Localization::listeners = ScriptRuntime::NewList(s_LocalizedText);
    Localization::warned = ScriptRuntime::NewDictionary(string, ScriptRuntime::FindCorlibClass("System", "Boolean"));
}

// The result may be no live asset, so callers test it with Alive before reading its text.
VororEngine::TextAsset* LoadTextAsset(String* path)
{
    Object* found = VororEngine::Resources::Load(path, VororEngine::TypeOf(s_TextAsset));
    return static_cast<VororEngine::TextAsset*>(ScriptRuntime::As(found, s_TextAsset));
}

String* NewText(const std::string& utf8) { return ScriptRuntime::NewStringWithLength(utf8.data(), utf8.size()); }

void WarnMissing(String* path) { VelmoraDebug::Warn(NewText("Localization: no text asset at " + ScriptRuntime::StringToUtf8(path))); }

// The CSV holds every language, so it is read once; languageColumns being set marks it as read,
// and a later language change only moves columnIndex. A missing asset leaves the mark unset, so
// the next load tries again.
void LoadCsvTable(int32_t language)
{
    if (Localization::languageColumns == nullptr)
    {
        VororEngine::TextAsset* asset = LoadTextAsset(s_TablePath);
        if (!Alive(asset))
        {
            WarnMissing(s_TablePath);
            return;
        }
        Localization::csvTable = CsvReader::ReadTable(asset->get_text(), false, u',', u'"', s_Escape);
        // The first used slot is taken as the header row. Its values line up with those of the
        // other rows: if they are Japanese, English, French, then English gives columnIndex 1, and
        // cell 1 of a text's row is its English text.
        const int32_t first = ScriptRuntime::HashedNextSlot(Localization::csvTable, -1);
        if (first >= 0) Localization::languageColumns = ScriptRuntime::ArrayAt<Array*>(Localization::csvTable->values, first);
    }
    const char* name = AppLanguageName(language);
    if (!name) return;
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(Localization::languageColumns); ++i)
        if (ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<String*>(Localization::languageColumns, i)) == name)
        {
            Localization::columnIndex = i;
            return;
        }
}

// A text the table lacks is logged once per key and language, so that a
// missing translation shows in the verbose log (a translator's line, not a
// person's) without flooding it at every frame.
void WarnOnce(String* key, const std::string& line)
{
    // The language number is part of the entry, so English (11) and the key title give 11:title,
    // and the same key is logged anew after a change to French as 12:title.
    String* seen = NewText(std::to_string(Localization::currentLanguage) + ":" + ScriptRuntime::StringToUtf8(key));
    if (ScriptRuntime::HashedContains(Localization::warned, &seen)) return;
    bool yes = true;
    ScriptRuntime::DictionarySet(Localization::warned, &seen, &yes);
    VororEngine::DebugApi::LogDetail(NewText(line));
}

// Gives null for a missing row, an index outside the row and an empty cell alike, so callers have
// one test for having no text. That covers rows shorter than the header and the -1 from
// EnglishColumn.
String* CellAt(Array* cells, int32_t index)
{
    if (!cells || index < 0 || uintptr_t(index) >= cells->length) return nullptr;
    String* text = static_cast<String**>(ScriptRuntime::ArrayData(cells))[index];
    return text && ScriptRuntime::GetStringLength(text) > 0 ? text : nullptr;
}

// Searched by name on each call; TableText needs it only once the current column has failed.
int32_t EnglishColumn()
{
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(Localization::languageColumns); ++i)
        if (ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<String*>(Localization::languageColumns, i)) == AppLanguageName(AppLanguage_English)) return i;
    return -1;
}

// The key's text in the current column; a row without one gives the English
// text, and a key without any text gives itself.
String* TableText(String* key)
{
    void* row = ScriptRuntime::DictionaryFind(Localization::csvTable, &key);
    if (!row)
    {
        WarnOnce(key, "Localization: no text for '" + ScriptRuntime::StringToUtf8(key) + "'");
        return key;
    }
    Array* cells = *static_cast<Array**>(row);
    if (String* text = CellAt(cells, Localization::columnIndex)) return text;
    const char* language = AppLanguageName(Localization::currentLanguage);
    // When the current language is English, this looks at the same empty cell again, finds null,
    // and the key is returned.
    String* english = CellAt(cells, EnglishColumn());
    WarnOnce(key, "Localization: no " + std::string(language ? language : "such language's") + " text for '" + ScriptRuntime::StringToUtf8(key) + "'" +
                      (english ? ", the English one stands in" : ""));
    return english ? english : key;
}

// The table is cleared before the asset is looked for, so a missing or unreadable asset leaves no
// texts of the previous language behind.
void LoadJsonTable(int32_t language)
{
    ScriptRuntime::HashedClear(Localization::jsonTable);
    // English leads to Localization/Texts_english. A value without a name uses its number, so 3
    // would ask for Localization/Texts_3.
    std::string lower = AppLanguageName(language) ? AppLanguageName(language) : std::to_string(language);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    String* path = NewText(kLanguageAssetPrefix + lower);
    VororEngine::TextAsset* asset = LoadTextAsset(path);
    if (!Alive(asset))
    {
        WarnMissing(path);
        return;
    }
    JsonKit::Value root;
    std::string error;
    // A text that is no JSON object leaves the table empty: every key shows as itself.
    if (!JsonKit::Parse(ScriptRuntime::StringToUtf8(asset->get_text()), root, &error) || root.kind != JsonKit::Kind::Object)
    {
        VelmoraDebug::Warn(NewText("Localization: " + ScriptRuntime::StringToUtf8(path) + " holds no object " + error));
        return;
    }
    for (const JsonKit::Member& member : root.members)
    {
        String* key = NewText(member.name);
        // A JSON null is kept as a null value: HasKey then says false and Get returns the key.
        // Other values are stored as strings, which the cast in Get relies on.
        Object* value = member.value.IsNull() ? nullptr : NewText(JsonKit::TextForm(member.value));
        ScriptRuntime::DictionarySet(Localization::jsonTable, &key, &value);
    }
    Localization::columnIndex = 0;
}
} // namespace

// Unset has a row and therefore a name, so a non-null result does not by itself mean a real
// language; LoadStoredLanguage checks the value as well.
const char* AppLanguageName(int32_t language)
{
    for (const LanguageRow& row : kLanguages)
        if (row.value == language) return row.name;
    return nullptr;
}

const char* AppLanguageCode(int32_t language)
{
    for (const LanguageRow& row : kLanguages)
        if (row.value == language) return row.code;
    return nullptr;
}

int32_t AppLanguageOfCode(const std::string& code)
{
    // The Unset row has a null code, which must be skipped because a std::string may not be
    // compared with a null pointer.
    for (const LanguageRow& row : kLanguages)
        if (row.code && code == row.code) return row.value;
    return AppLanguage_Unset;
}

int32_t Localization::tableFormat = 0;
int32_t Localization::languageSource = 0;
int32_t Localization::currentLanguage = 0;
Array* Localization::languageColumns = nullptr;
int32_t Localization::columnIndex = 0;
String* Localization::languageCode = nullptr;
ScriptRuntime::DictionaryObject* Localization::csvTable = nullptr;
ScriptRuntime::DictionaryObject* Localization::jsonTable = nullptr;
ScriptRuntime::ListObject* Localization::listeners = nullptr;
ScriptRuntime::DictionaryObject* Localization::warned = nullptr;

namespace
{
// Every label and screen asks for a text, so a lookup skips the set-up once
// the class has run in this domain (its statics are cleared with the domain).
void EnterLoaded()
{
    // Either sign of missing set-up is enough: no csvTable means the class constructor has not
    // run, and language 0 means that nothing has been loaded.
    if (!Localization::csvTable || Localization::currentLanguage == 0) Enter();
    if (Localization::currentLanguage == 0) Localization::LoadTable(Localization::GetLanguage());
}
} // namespace

Object* Localization::GetCurrentTable()
{
    EnterLoaded();
    return tableFormat == 0 ? reinterpret_cast<Object*>(csvTable) : reinterpret_cast<Object*>(jsonTable);
}

// Does not return null for a missing text: both formats fall back to the key, so a caller that
// must tell the two apart asks HasKey.
String* Localization::Get(String* key)
{
    EnterLoaded();
    if (tableFormat == 0) return TableText(key);
    void* value = ScriptRuntime::DictionaryFind(jsonTable, &key);
    Object* text = value ? *static_cast<Object**>(value) : nullptr;
    return text ? static_cast<String*>(text) : key;
}

// In CSV format a row counts even if its cell for the current language is empty; in JSON format
// the value must also be non-null.
bool Localization::HasKey(String* key)
{
    Enter();
    if (currentLanguage == 0) LoadTable(GetLanguage());
    if (tableFormat == 0) return ScriptRuntime::HashedContains(csvTable, &key);
    void* value = ScriptRuntime::DictionaryFind(jsonTable, &key);
    return value && *static_cast<Object**>(value);
}

// Once a language is set this only returns it. Before that, languageSource picks how it is found,
// and the helper sets currentLanguage, which LoadTable then receives.
int32_t Localization::GetLanguage()
{
    Enter();
    if (currentLanguage != 0) return currentLanguage;
    if (languageSource == 0)
        DetectLanguage();
    else
        LoadStoredLanguage();
    LoadTable(currentLanguage);
    return currentLanguage;
}

// The language is stored after the load, and also when the asset was missing, so currentLanguage
// and the preference follow the argument whatever the load found.
void Localization::LoadTable(int32_t language)
{
    Enter();
    VelmoraDebug::LogTag(ScriptRuntime::InternString("Localization"), NewText("LoadTable " + std::to_string(language)));
    if (tableFormat == 0)
        LoadCsvTable(language);
    else
        LoadJsonTable(language);
    StoreLanguage(language);
}

void Localization::RefreshAll()
{
    Enter();
    // Runs from the end because dead labels are removed on the way. With three listeners, removing
    // number 1 moves number 2 into its place, and that one has already been handled.
    for (int32_t i = ScriptRuntime::ListCount(listeners) - 1; i >= 0; --i)
    {
        auto* label = *static_cast<LocalizedText**>(ScriptRuntime::ListElementAddress(listeners, i));
        if (!Alive(label))
        {
            ScriptRuntime::ListRemoveAt(listeners, i);
            continue;
        }
        // Inactive labels are skipped; their OnEnable calls Refresh, so they pick up the new
        // language when they are next enabled.
        if (EngineCall::GameObject_get_activeInHierarchy(label->get_gameObject())) label->Refresh();
    }
}

// Does not look for duplicates: a label added twice is refreshed twice and needs two calls of
// RemoveListener.
void Localization::AddListener(LocalizedText* label)
{
    Enter();
    ScriptRuntime::ListAdd(listeners, &label);
}

// Stops at the first match, since the removal shifts the entries after it. A label that is not in
// the list is ignored.
void Localization::RemoveListener(LocalizedText* label)
{
    Enter();
    for (int32_t i = 0; i < ScriptRuntime::ListCount(listeners); ++i)
        if (*static_cast<LocalizedText**>(ScriptRuntime::ListElementAddress(listeners, i)) == label)
        {
            ScriptRuntime::ListRemoveAt(listeners, i);
            return;
        }
}

// Sets currentLanguage and languageCode but loads nothing; callers follow it with LoadTable. A
// system language outside the six cases gives English.
void Localization::DetectLanguage()
{
    Enter();
    int32_t language = AppLanguage_English;
    switch (EngineCall::Application_get_systemLanguage())
    {
    case 14: language = AppLanguage_French; break;
    case 15: language = AppLanguage_German; break;
    case 21: language = AppLanguage_Italian; break;
    case 28: language = AppLanguage_Portuguese; break;
    case 30: language = AppLanguage_Russian; break;
    case 34: language = AppLanguage_Spanish; break;
    default: break;
    }
    currentLanguage = language;
    // The language chosen above is never Unset, so the code interned here is not null.
    for (const LanguageRow& row : kLanguages)
        if (row.value == language) languageCode = ScriptRuntime::InternString(row.code);
}

void Localization::LoadStoredLanguage()
{
    Enter();
    const int32_t stored = EngineCall::PlayerPrefs_GetInt(s_PreferenceKey, -1);
    // The lower bound is needed because 0 has a name, Unset. A stored 12 gives French; 0, the
    // default -1, and a value without a row such as 3 give English.
    currentLanguage = stored >= 1 && AppLanguageName(stored) ? stored : int32_t(AppLanguage_English);
}

// Saves at once rather than leaving the preference to a later save. LoadStoredLanguage reads back
// the same key.
void Localization::StoreLanguage(int32_t language)
{
    Enter();
    currentLanguage = language;
    VororEngine::PlayerPrefs::SetInt(s_PreferenceKey, language);
    EngineCall::PlayerPrefs_Save();
}

String* Localization::GetLanguageCode()
{
    Enter();
    if (languageCode == nullptr)
    {
        DetectLanguage();
        LoadTable(currentLanguage);
    }
    return languageCode;
}

String* Localization::GetCountryCode() { return DeviceInfo::GetCountryCode(); }

// A missing template throws instead of falling back. With the settings flag on, the text is
// returned with its markers in place; otherwise they are cut out.
String* Localization::LoadTemplateText()
{
    Enter();
    VororEngine::TextAsset* asset = LoadTextAsset(s_TemplatePath);
    if (!Alive(asset)) ScriptRuntime::ThrowNullReference();
    String* text = asset->get_text();
    if (AppSettingsFlag::IsOn()) return text;
    std::u16string work(ScriptRuntime::StringView(text));
    String* marker = ScriptRuntime::InternString(kTemplateMarker);
    const std::u16string_view m = ScriptRuntime::StringView(marker);
    // The search resumes at the cut, where the rest of the text has moved up, so two markers side
    // by side are both removed. It relies on the marker not being empty, as an empty one would
    // match without end.
    for (size_t at = work.find(m); at != std::u16string::npos; at = work.find(m, at))
        work.erase(at, m.size());
    return ScriptRuntime::NewStringUtf16(work.data(), work.size());
}

// Works word by word, splitting at single spaces. With the marker @, the word @title. loses the
// marker, the closing full stop is left out of the key, and title is looked up; if its text is
// Start, the word becomes Start. with the full stop kept. Words without the marker are copied
// unchanged.
String* Localization::Format(String* text, String* marker)
{
    Enter();
    if (!text || !marker) ScriptRuntime::ThrowNullReference();
    const std::u16string_view m = ScriptRuntime::StringView(marker);
    const std::u16string_view end = ScriptRuntime::StringView(ScriptRuntime::InternString(kFormatEndText));
    const std::u16string_view separator = ScriptRuntime::StringView(ScriptRuntime::InternString(kFormatSeparator));
    const std::u16string_view all = ScriptRuntime::StringView(text);
    std::u16string result;
    for (size_t start = 0;;)
    {
        const size_t space = all.find(u' ', start);
        std::u16string word(all.substr(start, space == std::u16string_view::npos ? std::u16string_view::npos : space - start));
        // An empty marker would be found at the start of every word, so it is treated as absent
        // and the words stay as they are.
        const size_t p = m.empty() ? std::u16string::npos : word.find(m);
        if (p != std::u16string::npos)
        {
            // The marker's own length goes, so that a shorter marker cannot eat into the key.
            std::u16string w = word.substr(0, p) + word.substr(p + m.size());
            const size_t e = w.find(end);
            std::u16string key;
            bool hasKey = true;
            if (e != std::u16string::npos && e >= 1)
            {
                // An end text before the marker's place names no key: the word stays as written.
                if (e < p) hasKey = false;
                else key = w.substr(p, e - p);
            }
            else
            {
                bool closed = false;
                for (const char* closing : kFormatClosingTexts)
                {
                    const std::u16string_view c = ScriptRuntime::StringView(ScriptRuntime::InternString(closing));
                    closed = closed || (w.size() >= c.size() && std::u16string_view(w).substr(w.size() - c.size()) == c);
                }
                key = closed && w.size() > p ? w.substr(p, w.size() - p - 1) : w.substr(p);
            }
            if (hasKey)
            {
                // An end text right at the marker's place leaves an empty key: nothing is looked
                // up, but the marker is still removed.
                if (!key.empty())
                {
                    String* found = Get(ScriptRuntime::NewStringUtf16(key.data(), key.size()));
                    const std::u16string_view value = ScriptRuntime::StringView(found);
                    // The search goes on behind the inserted text. Without that, a text containing
                    // its own key would be replaced forever, and so would a missing key, which Get
                    // returns unchanged.
                    for (size_t at = w.find(key); at != std::u16string::npos; at = w.find(key, at + value.size()))
                        w.replace(at, key.size(), value);
                }
                word = w;
            }
        }
        result += word;
        result += separator;
        // The last word is handled before the loop ends. For a text ending in a space, start
        // equals the length, which substr accepts, and gives one more empty word.
        if (space == std::u16string_view::npos) break;
        start = space + 1;
    }
    return ScriptRuntime::NewStringUtf16(result.data(), result.size());
}

// Refresh reads suffix without a null test, so it has to hold a string from the start.
void LocalizedText::Construct() { suffix = ScriptRuntime::InternString(""); }

void LocalizedText::Awake() { Localization::AddListener(this); }

// The text placed on the label in the scene is its key. It is read once, when the label is first
// found and before Refresh overwrites it; on later enables the label is still alive and the stored
// key stays. A key set before that first find is replaced by the label's text.
void LocalizedText::OnEnable()
{
    Enter();
    if (!Alive(label))
    {
        label = static_cast<VororEngine::UI::Text*>(
            ScriptRuntime::As(get_gameObject()->GetComponent(VororEngine::TypeOf(s_Text)), s_Text));
        if (Alive(label)) key = label->get_text();
    }
    Refresh();
}

namespace
{
// A short text of kana and kanji without spaces is one word to a reader, but
// a run the wrapping may only break anywhere: it must not break at all.
bool UnspacedWord(const std::u16string& text)
{
    // Counted in UTF-16 units: 12 still pass, 13 do not.
    constexpr size_t kLongestWord = 12;
    if (text.empty() || text.size() > kLongestWord) return false;
    bool kanaOrKanji = false;
    for (char16_t c : text)
    {
        if (c == u' ' || c == u'\n' || c == 0x3000) return false;
        // One such character is enough, so a mix with Latin letters or digits counts as a word,
        // while a purely Latin text does not.
        kanaOrKanji = kanaOrKanji || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF);
    }
    return kanaOrKanji;
}
} // namespace

void LocalizedText::Refresh()
{
    // A layout without a text component has nothing to write to.
    if (!Alive(label)) return;
    String* text = Localization::Get(key);
    std::u16string joined(ScriptRuntime::StringView(text));
    joined += ScriptRuntime::StringView(suffix);
    // Such a word that does not fit its line takes a smaller size (down to
    // three fifths of its own) rather than break inside; a label sized to fit
    // by its scene already keeps its own setting.
    const bool word = UnspacedWord(joined);
    // For a font size of 20 the range is 12 to 20; for 10, three fifths would be 6, so the lower
    // limit of 8 applies. Once fitted, the label reports automatic sizing, so another such word
    // skips this and keeps the range.
    if (word && !label->get_autoSize())
    {
        const int32_t size = label->get_fontSize();
        label->set_autoSizeMax(size);
        label->set_autoSizeMin(std::max(8, size * 3 / 5));
        label->set_autoSize(true);
        fitted = true;
    }
    else if (!word && fitted)
    {
        label->set_autoSize(false);
        fitted = false;
    }
    label->set_text(ScriptRuntime::NewStringUtf16(joined.data(), joined.size()));
}

// Compares keys and not displayed texts, so it works in whichever language is showing. Labels
// without a key are passed over, and a null array ends the loop at once.
void RekeyLabels(VororEngine::GameObject* root, const char* from, const char* to)
{
    Enter();
    if (!Alive(root)) return;
    ScriptRuntime::Array* labels = root->GetComponentsInChildren(VororEngine::TypeOf(s_LocalizedText), true);
    const std::u16string_view wanted = ScriptRuntime::StringView(ScriptRuntime::InternString(from));
    for (int32_t i = 0; labels && i < ScriptRuntime::GetArrayLength(labels); ++i)
    {
        auto* label = static_cast<LocalizedText*>(ScriptRuntime::ArrayAt<ScriptRuntime::Object*>(labels, i));
        if (!label || !label->key || ScriptRuntime::StringView(label->key) != wanted) continue;
        label->SetKey(ScriptRuntime::InternString(to));
        label->Refresh();
    }
}

// Writes the bare key, without suffix or lookup; the next Refresh puts the text back.
void LocalizedText::ShowKey()
{
    if (Alive(label)) label->set_text(key);
}

void DefineLocalization(ScriptRuntime::ModuleBuilder& m)
{
    {
        auto e = m.DefineEnum<AppLanguage>(kAppNamespace, "AppLanguage");
        // The enum's members come from kLanguages, so the registered names are the same ones the
        // table lookups compare with.
        for (const LanguageRow& row : kLanguages)
            e.Value(row.name, row.value);
    }
    using L = Localization;
    m.DefineClass<StaticClass>(kAppNamespace, "Localization")
        .ClassConstructor(&StaticConstructor)
        .StaticField("tableFormat", &L::tableFormat, ScriptRuntime::kFieldPrivate)
        .StaticField("languageSource", &L::languageSource, ScriptRuntime::kFieldPrivate)
        .StaticField("currentLanguage", &L::currentLanguage, "AppLanguage", ScriptRuntime::kFieldPrivate)
        .StaticField("languageColumns", &L::languageColumns, "System.String[]", ScriptRuntime::kFieldPrivate)
        .StaticField("columnIndex", &L::columnIndex, ScriptRuntime::kFieldPrivate)
        .StaticField("languageCode", &L::languageCode, ScriptRuntime::kFieldPrivate)
        .StaticField("csvTable", &L::csvTable, "System.Collections.Generic.Dictionary`2[System.String,System.String[]]", ScriptRuntime::kFieldPrivate)
        .StaticField("jsonTable", &L::jsonTable, "System.Collections.Generic.Dictionary`2[System.String,System.Object]", ScriptRuntime::kFieldPrivate)
        .StaticField("listeners", &L::listeners, "System.Collections.Generic.List`1[LocalizedText]", ScriptRuntime::kFieldPrivate)
        .StaticField("warned", &L::warned, "System.Collections.Generic.Dictionary`2[System.String,System.Boolean]", ScriptRuntime::kFieldPrivate)
        .Method<&L::Get>("Get", {"key"})
        .Method<&L::GetCurrentTable>("GetCurrentTable")
        .ReturnType("System.Object")
        .Method<&L::HasKey>("HasKey", {"key"})
        .Method<&L::GetLanguage>("GetLanguage")
        .Method<&L::LoadTable>("LoadTable", {"language"})
        .Method<&L::RefreshAll>("RefreshAll")
        .Method<&L::AddListener>("AddListener", {"label"})
        .Method<&L::RemoveListener>("RemoveListener", {"label"})
        .Method<&L::DetectLanguage>("DetectLanguage")
        .Method<&L::LoadStoredLanguage>("LoadStoredLanguage")
        .Method<&L::StoreLanguage>("StoreLanguage", {"language"})
        .Method<&L::GetLanguageCode>("GetLanguageCode")
        .Method<&L::GetCountryCode>("GetCountryCode")
        .Method<&L::LoadTemplateText>("LoadTemplateText")
        .Method<&L::Format>("Format", {"text", "marker"});
    using T = LocalizedText;
    // Awake and OnEnable are registered by name alongside the rest. Awake adds the listener and
    // OnEnable finds the label, so a refresh that comes between them meets no label and returns.
    m.DefineClass<LocalizedText>(kAppNamespace, "LocalizedText")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("suffix", &T::suffix)
        .Field("label", &T::label, "VororEngine.UI.Text", ScriptRuntime::kFieldPrivate)
        .Field("key", &T::key, ScriptRuntime::kFieldPrivate)
        .Field("fitted", &T::fitted, ScriptRuntime::kFieldPrivate)
        .Method<&T::Construct>(".ctor")
        .Method<&T::Awake>("Awake")
        .Method<&T::OnEnable>("OnEnable")
        .Method<&T::Refresh>("Refresh")
        .Method<&T::SetKey>("SetKey", {"value"})
        .Method<&T::ShowKey>("ShowKey");
}
} // namespace Kavrim
