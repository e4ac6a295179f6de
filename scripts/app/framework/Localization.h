// Localization: the app's one source of user-visible text, a table of texts
// by key with a column per language, and LocalizedText, the label component
// that shows its key's text and follows language changes.
#pragma once

#include <string>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::UI { struct Text; }

namespace Kavrim
{
// The app's languages; a member's name is its column's header cell in the text table.
enum AppLanguage : int32_t
{
    AppLanguage_Unset = 0,
    AppLanguage_Japanese = 2,
    AppLanguage_Korean = 9,
    AppLanguage_English = 11,
    AppLanguage_French = 12,
    AppLanguage_Italian = 13,
    AppLanguage_German = 14,
    AppLanguage_Spanish = 15,
    AppLanguage_Portuguese = 16,
    AppLanguage_Russian = 17,
};
// The member's name, or null for a value that is no member.
const char* AppLanguageName(int32_t language);
// The language's two-letter code in lower case, or null for a value that is no language.
const char* AppLanguageCode(int32_t language);
// The language of a two-letter code in lower case, or AppLanguage_Unset for none.
int32_t AppLanguageOfCode(const std::string& code);

// The resources the texts come from and the preference that keeps the language.
inline constexpr const char* kTextTablePath = "Localization/Texts";
inline constexpr const char* kLanguageAssetPrefix = "Localization/Texts_";
inline constexpr const char* kLanguagePreference = "AppLanguage";
inline constexpr const char* kTemplateTextPath = "Localization/Template";
inline constexpr const char* kTemplateMarker = "{promo}";
// Format's texts: a key ends before the end text, or before one closing
// character at the word's end; every word is followed by the separator.
inline constexpr const char* kFormatEndText = "#";
inline constexpr const char* kFormatClosingTexts[] = {".", ","};
inline constexpr const char* kFormatSeparator = " ";

// Marks a text key that reaches Localization::Get some way the tests' key
// scan cannot follow (a field, a callback): it is the key itself.
constexpr const char* TextKey(const char* key) { return key; }

struct LocalizedText;

struct Localization
{
    static int32_t tableFormat;    // 0: one table, a column per language; 1: a JSON object per language
    static int32_t languageSource; // 0: the system language; 1: the stored preference
    static int32_t currentLanguage;
    static ScriptRuntime::Array* languageColumns; // string[]: the header row without its first cell
    static int32_t columnIndex;
    static ScriptRuntime::String* languageCode;
    static ScriptRuntime::DictionaryObject* csvTable;  // string -> string[]
    static ScriptRuntime::DictionaryObject* jsonTable; // string -> object
    static ScriptRuntime::ListObject* listeners;       // List<LocalizedText>
    static ScriptRuntime::DictionaryObject* warned;    // string -> bool: the lookups already logged as missing

    static ScriptRuntime::String* Get(ScriptRuntime::String* key);
    // The current language's table (loaded first when it is not): texts by
    // key, a row of languages each (one table) or one text each (a JSON object).
    static ScriptRuntime::Object* GetCurrentTable();
    static bool HasKey(ScriptRuntime::String* key);
    static int32_t GetLanguage();
    static void LoadTable(int32_t language);
    static void RefreshAll();
    static void AddListener(LocalizedText* label);
    static void RemoveListener(LocalizedText* label);
    static void DetectLanguage();
    static void LoadStoredLanguage();
    static void StoreLanguage(int32_t language);
    static ScriptRuntime::String* GetLanguageCode();
    static ScriptRuntime::String* GetCountryCode();
    static ScriptRuntime::String* LoadTemplateText();
    // Each space-separated word holding the marker has the marker removed and
    // its key replaced by the key's text; the result ends with the separator.
    static ScriptRuntime::String* Format(ScriptRuntime::String* text, ScriptRuntime::String* marker);
};

struct LocalizedText : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* suffix;
    VororEngine::UI::Text* label;
    ScriptRuntime::String* key;
    bool fitted; // sized to fit as one unbreakable word (its scene setting is back once it is none)

    void Construct();
    void Awake();
    void OnEnable();
    void Refresh();
    void SetKey(ScriptRuntime::String* value) { key = value; }
    void ShowKey();
};

// The labels under `root` showing the text of `from` show that of `to` instead.
void RekeyLabels(VororEngine::GameObject* root, const char* from, const char* to);

void DefineLocalization(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
