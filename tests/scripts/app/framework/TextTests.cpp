// The table reader, localisation by system language, and labels that follow it.
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/app/framework/CsvReader.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/menus/PanelPopups.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/LocaleEnvironment.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/DamagedBytes.h"

namespace
{
using Kavrim::Localization;
using ScriptRuntime::Array;
using ScriptRuntime::String;

String* Text(const std::string& s) { return ScriptRuntime::NewStringWithLength(s.data(), s.size()); }
std::string Utf8(const String* s) { return ScriptRuntime::StringToUtf8(s); }

// Copies the cells out as UTF-8 strings, so that EXPECT_EQ compares their contents and can print
// them, where comparing the arrays themselves would compare references.
std::vector<std::string> Cells(Array* a)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(a); ++i)
        out.push_back(Utf8(ScriptRuntime::ArrayAt<String*>(a, i)));
    return out;
}

// Key -> cells, in the table's order.
std::vector<std::pair<std::string, std::vector<std::string>>> Entries(ScriptRuntime::DictionaryObject* table)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    // The walk starts from -1, and a negative slot ends it. One slot number indexes both the keys
    // and the values, which keeps each key with its own cells.
    for (int32_t slot = ScriptRuntime::HashedNextSlot(table, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(table, slot))
        out.emplace_back(Utf8(ScriptRuntime::ArrayAt<String*>(table->keys, slot)), Cells(ScriptRuntime::ArrayAt<Array*>(table->values, slot)));
    return out;
}

using LanguageEnvironment = LocaleEnvironment;

using Rows = std::vector<std::pair<std::string, std::vector<std::string>>>;

class Csv : public AppKitTest
{
protected:
    // Keeps the first line as an entry (false) and takes the two characters backslash and n as the
    // escape.
    Rows Read(const std::string& text) { return Entries(Kavrim::CsvReader::ReadTable(Text(text), false, u',', u'"', Text("\\n"))); }
};

TEST_F(Csv, ReadsTheTableCases)
{
    struct Case
    {
        const char* name;
        std::string text;
        Rows rows;
    };
    // Quotes only switch quoting on and off: in "x""y" the second closes and the third opens
    // again, so the cell is xy with no quote in it. A repeated key keeps its first position but
    // takes the later cells: a,1 then b,2 then a,3 reads as a=3, b=2.
    const Case cases[] = {
        {"quoted separator", "a,\"b,c\",d", {{"a", {"b,c", "d"}}}},
        {"doubled quotes", "k,\"x\"\"y\"", {{"k", {"xy"}}}},
        {"blank line: empty key, no cells", "a,1\n\nb,2", {{"a", {"1"}}, {"", {}}, {"b", {"2"}}}},
        {"no row after a final break", "a,1\r\nb,2\r\n", {{"a", {"1"}}, {"b", {"2"}}}},
        {"lone carriage returns break lines", "a,1\rb,2", {{"a", {"1"}}, {"b", {"2"}}}},
        {"a later key replaces in place", "a,1\nb,2\na,3", {{"a", {"3"}}, {"b", {"2"}}}},
        {"the escape becomes a line feed", "a,one\\ntwo", {{"a", {"one\ntwo"}}}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.text), c.rows) << c.name;
}

TEST_F(Csv, RowsKeepEveryLineAndSkipTheFirstWhenAsked)
{
    // Unlike ReadTable, which folds repeated keys together, ReadRows returns a list, so both rows
    // that start with "a" survive. The true drops h1,h2.
    ScriptRuntime::ListObject* rows = Kavrim::CsvReader::ReadRows(Text("h1,h2\na,1\na,2"), true, u',', u'"', Text("\\n"));
    ASSERT_EQ(ScriptRuntime::ListCount(rows), 2);
    EXPECT_EQ(Cells(*static_cast<Array**>(ScriptRuntime::ListElementAddress(rows, 0))), (std::vector<std::string>{"a", "1"}));
    EXPECT_EQ(Cells(*static_cast<Array**>(ScriptRuntime::ListElementAddress(rows, 1))), (std::vector<std::string>{"a", "2"}));
    // An empty line still splits into one cell. That fits the blank line in the table cases, whose
    // single empty cell becomes the key and leaves no cells for the value.
    EXPECT_EQ(ScriptRuntime::ListCount(Kavrim::CsvReader::SplitLine(Text(""), u',', u'"', Text("\\n"))), 1);
}

// The table every localisation test reads: header, a repeated key, a short row.
const char* kTable = "KEY,English,French,Russian,Japanese\n"
                     "hello,Hello,Bonjour,Privet,Konnichiwa\n"
                     "bye,Bye,Salut,Poka,Sayonara\n"
                     "hello,Hi,Coucou,Zdravstvuy,Yaa\n"
                     "short,Only English\n"
                     "gap,In English,,Po-russki\n"
                     "blank,,,\n"
                     "board,Leaderboards,Classements,Tablitsy,ランキング一覧\n"
                     "told,Saved,Gardé,Sokhraneno,セーブしました。いつでも続きから遊べます\n";

class Texts : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // The table has to be in place before a test's first lookup, because that lookup loads it.
        // Tests that need another table add theirs before they look anything up, or clear the
        // parsed one.
        AddTextResource(std::string(Kavrim::kTextTablePath) + ".csv", kTable);
    }
    std::string Get(const char* key) { return Utf8(Localization::Get(Text(key))); }
    // The engine log's lines that hold the text.
    size_t Logged(const std::string& text)
    {
        // Matches by substring, so a short text such as "Localization: no" counts the lines of
        // every language and key. The detail check runs on each match, so asking for a count also
        // fails the test when a matching line is not marked as detail.
        size_t n = 0;
        for (const EngineDouble::LogLine& line : world.logs)
            if (line.text.find(text) != std::string::npos)
            {
                // A missing translation is a translator's line: the log's detail.
                EXPECT_TRUE(line.detail) << line.text;
                ++n;
            }
        return n;
    }
};

TEST_F(Texts, SystemLanguageChoosesTheLanguage)
{
    // The choice does not depend on the table's columns: German is chosen although the table has
    // no German column, while a Japanese system gets English although a Japanese column exists. A
    // locale without a language of its own, such as "C", gives English too.
    const struct
    {
        const char* lang;
        int32_t language;
        const char* code;
    } cases[] = {
        {"fr_FR.UTF-8", Kavrim::AppLanguage_French, "fr"},
        {"ru_RU.UTF-8", Kavrim::AppLanguage_Russian, "ru"},
        {"en_GB.UTF-8", Kavrim::AppLanguage_English, "en"},
        {"ja_JP.UTF-8", Kavrim::AppLanguage_English, "en"},
        {"sw_KE.UTF-8", Kavrim::AppLanguage_English, "en"},
        {"C", Kavrim::AppLanguage_English, "en"},
        {"de_AT.UTF-8", Kavrim::AppLanguage_German, "de"},
    };
    for (const auto& c : cases)
    {
        LanguageEnvironment env(c.lang);
        // Both are static and outlive a round of the loop. They are cleared so that each case
        // works out its language from its own locale and is not answered by the previous one.
        Localization::currentLanguage = 0;
        Localization::languageCode = nullptr;
        EXPECT_EQ(Localization::GetLanguage(), c.language) << c.lang;
        EXPECT_EQ(Utf8(Localization::GetLanguageCode()), c.code) << c.lang;
        // The preference is written as a side effect of GetLanguage. A missing entry makes at()
        // throw, and a value of another type makes std::get throw, so either fails the test.
        EXPECT_EQ(std::get<int32_t>(platform.prefs.at(Kavrim::kLanguagePreference)), c.language) << "stored at the load";
    }
}

TEST_F(Texts, FirstLookupLoadsTheSystemLanguagesColumn)
{
    // Has to come before the first Get, which is the moment the system language is read and the
    // table loaded.
    LanguageEnvironment env("fr_FR.UTF-8");
    EXPECT_EQ(Get("hello"), "Coucou") << "the later row of a repeated key";
    EXPECT_EQ(Get("bye"), "Salut");
    EXPECT_EQ(Get("KEY"), "French") << "the header is an entry like any other";
    EXPECT_EQ(Get("missing"), "missing");
    // Four lookups, one of them for a key that does not exist, have cost a single load.
    EXPECT_EQ(platform.resourceLoads.size(), 1u);

    Localization::LoadTable(Kavrim::AppLanguage_Russian);
    EXPECT_EQ(Get("hello"), "Zdravstvuy");
    Localization::LoadTable(Kavrim::AppLanguage_Korean); // no column: the column stays
    EXPECT_EQ(Get("hello"), "Zdravstvuy");
    // The language and the column are kept apart: after the Korean load the language is Korean,
    // while lookups go on reading the Russian column.
    EXPECT_EQ(Localization::GetLanguage(), Kavrim::AppLanguage_Korean);
    EXPECT_EQ(platform.resourceLoads.size(), 1u) << "the table is parsed once";
    // HasKey asks for the row and not for a text: "short" has no Russian cell and still counts as
    // present.
    EXPECT_TRUE(Localization::HasKey(Text("short")));
    EXPECT_FALSE(Localization::HasKey(Text("nothing")));
}

// Marked keys become their texts word by word; every word is followed by the separator.
TEST_F(Texts, FormatReplacesMarkedKeysWordByWord)
{
    LanguageEnvironment env("en_GB.UTF-8");
    const std::string sep = Kavrim::kFormatSeparator;
    const std::string end = Kavrim::kFormatEndText;
    // The expected texts show how a word is taken apart. For "@loc:hello." the closing full stop
    // is set aside, "hello" is looked up as "Hi" (the later of its two rows), the stop is put back
    // and the separator follows. Splitting happens at single spaces, so "a  b" is three words with
    // an empty one in the middle, and an empty input is one empty word that yields just a
    // separator.
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"Say @loc:hello", "Say" + sep + "Hi" + sep},
        {"@loc:hello.", "Hi." + sep},                       // a closing character at the end is no part of the key
        {"@loc:bye, friend", "Bye," + sep + "friend" + sep},
        {"(@loc:hello" + end + "!)", "(Hi" + end + "!)" + sep}, // the key ends before the end text
        {"x" + end + "@loc:hello", "x" + end + "@loc:hello" + sep}, // an end text before the marker names no key
        {"@loc:missing", "missing" + sep},
        {"a  b", "a" + sep + sep + "b" + sep}, // empty words are kept
        {"", sep},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(Localization::Format(Text(c.in), Text("@loc:"))), c.out) << c.in;
}

TEST_F(Texts, MissingTableShowsEveryKeyAndStillStoresTheLanguage)
{
    LanguageEnvironment env("C");
    // Points the loader at a folder where the fixture's table is not found. The load then fails,
    // yet Get returns the key itself and the language chosen from the locale is stored all the
    // same.
    platform.resourceFolder += "/none";
    EXPECT_EQ(Get("hello"), "hello");
    EXPECT_EQ(std::get<int32_t>(platform.prefs.at(Kavrim::kLanguagePreference)), Kavrim::AppLanguage_English);
}

TEST_F(Texts, StoredPreferenceBelowOneOrUndefinedGivesEnglish)
{
    // Russian is the counterexample in the list: a defined value has to be kept, so a loader that
    // answered English to everything would fail here. The values 3 and 99 are above zero but name
    // no language.
    for (int32_t stored : {-1, 0, 3, 99, int32_t(Kavrim::AppLanguage_Russian)})
    {
        platform.prefs[Kavrim::kLanguagePreference] = stored;
        Localization::LoadStoredLanguage();
        EXPECT_EQ(Localization::currentLanguage, stored == Kavrim::AppLanguage_Russian ? stored : int32_t(Kavrim::AppLanguage_English)) << stored;
    }
}

// A text the language lacks is the English one, and a key without any text
// shows itself; each is logged once, however often it is asked for.
TEST_F(Texts, AMissingTranslationGivesTheEnglishTextAndOneLogLine)
{
    LanguageEnvironment env("fr_FR.UTF-8");
    // Three rounds ask for the same keys, so a line logged per lookup would show up below as a
    // count of 3 and not 1.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Get("short"), "Only English") << "a row without the language's cell";
        EXPECT_EQ(Get("gap"), "In English") << "an empty cell";
        EXPECT_EQ(Get("blank"), "blank") << "no text in any language";
        EXPECT_EQ(Get("missing"), "missing");
        EXPECT_EQ(Get("hello"), "Coucou");
    }
    EXPECT_EQ(Logged("Localization: no French text for 'short', the English one stands in"), 1u);
    EXPECT_EQ(Logged("Localization: no French text for 'gap', the English one stands in"), 1u);
    EXPECT_EQ(Logged("Localization: no French text for 'blank'"), 1u);
    EXPECT_EQ(Logged("Localization: no text for 'missing'"), 1u);
    // The common prefix adds up to four lines: short, gap, blank and missing. "hello" has a French
    // text, so its lookups add none.
    EXPECT_EQ(Logged("Localization: no"), 4u) << "nothing else";

    Localization::LoadTable(Kavrim::AppLanguage_Russian);
    EXPECT_EQ(Get("gap"), "Po-russki");
    EXPECT_EQ(Get("short"), "Only English");
    EXPECT_EQ(Logged("Localization: no Russian text for 'short'"), 1u) << "once per language";
}

// A damaged table reads as some table: every lookup gives a text, none fails.
TEST_F(Texts, ADamagedTableStillGivesATextForEveryKey)
{
    LanguageEnvironment env("fr_FR.UTF-8");
    testsupport::ForEachDamagedText(kTable, ",\"\n\r\\nxE", "VR_TEXT_TABLE_FUZZ_RUNS", 300, 2311u, [&](const std::string& damaged) {
        AddTextResource(std::string(Kavrim::kTextTablePath) + ".csv", damaged);
        // The table is parsed once and then kept, so without this reset the lookups would go on
        // reading the table parsed before and the damaged copy would never be tried.
        Localization::languageColumns = nullptr;
        for (int32_t language : {Kavrim::AppLanguage_French, Kavrim::AppLanguage_English, Kavrim::AppLanguage_Japanese})
        {
            Localization::LoadTable(language);
            // Only null is ruled out. Damage can move, empty or merge cells, so which text comes
            // back cannot be foretold; the keys cover the header, a full row, a short one, gaps,
            // the empty key and an absent one.
            for (const char* key : {"KEY", "hello", "short", "gap", "blank", "", "missing"})
                EXPECT_NE(Localization::Get(Text(key)), nullptr) << damaged;
        }
    });
}

TEST_F(Texts, JsonFormatReadsOneObjectPerLanguage)
{
    LanguageEnvironment env("fr_FR.UTF-8");
    // In this format each language has a resource of its own, named after it, and the keys map
    // straight to texts. A number is turned into text (25 becomes "25"), and a null leaves its key
    // out, so "gone" shows itself and HasKey is false.
    AddTextResource(std::string(Kavrim::kLanguageAssetPrefix) + "french.json", R"({"hello":"Bonjour","count":25,"gone":null})");
    AddTextResource(std::string(Kavrim::kLanguageAssetPrefix) + "russian.json", R"(["not", "an object"])");
    // The static fields get their initial values here, before tableFormat is set. If the
    // constructor ran later, at the first lookup, it could put the format back.
    ScriptRuntime::RunClassConstructor(AppClass("Localization"));
    Localization::tableFormat = 1;
    EXPECT_EQ(Get("hello"), "Bonjour");
    EXPECT_EQ(Get("count"), "25");
    EXPECT_EQ(Get("gone"), "gone");
    EXPECT_FALSE(Localization::HasKey(Text("gone")));
    Localization::LoadTable(Kavrim::AppLanguage_Russian);
    EXPECT_EQ(Get("hello"), "hello") << "a root that is no object reads as an empty table";
}

TEST_F(Texts, TemplateTextDropsItsMarkerUnlessTheSettingIsOn)
{
    // The marker occurs twice, so the first expectation also shows that every occurrence goes and
    // not just the first.
    AddTextResource(std::string(Kavrim::kTemplateTextPath) + ".txt", std::string("Play{promo} now{promo}!"));
    EXPECT_EQ(Utf8(Localization::LoadTemplateText()), "Play now!");
    // Nothing is reset between the two calls, yet the second returns the raw text: the setting is
    // read anew at each load.
    platform.prefs["AppSettingsFlag"] = 1;
    EXPECT_EQ(Utf8(Localization::LoadTemplateText()), "Play{promo} now{promo}!");
}

class Labels : public Texts
{
protected:
    // A label object with a text component whose layout text is the key.
    Kavrim::LocalizedText* NewLabel(const char* name, const char* key, const char* suffix = "")
    {
        // The order matters. The text component and its layout text must exist before Awake, since
        // the label takes its key from them, and the suffix must be set before OnEnable, which
        // shows the text. The messages are then sent in the engine's order, Awake before OnEnable.
        EngineDouble::GameObjectRecord* go = world.NewGameObject(name);
        auto* text = static_cast<VororEngine::UI::Text*>(world.AddComponent(go, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Text")));
        text->m_TextValue = Text(key);
        auto* label = static_cast<Kavrim::LocalizedText*>(world.AddComponent(go, AppClass("LocalizedText")));
        label->suffix = Text(suffix);
        EngineDouble::Send(label, "Awake");
        EngineDouble::Send(label, "OnEnable");
        return label;
    }
    // Reads the text component through the label's own reference. No test assigns that reference,
    // so a correct result also shows that the label found the component by itself.
    static std::string Shown(Kavrim::LocalizedText* label) { return Utf8(label->label->m_TextValue); }
};

TEST_F(Labels, ShowTheirKeysTextAndFollowTheLanguage)
{
    LanguageEnvironment env("fr_FR.UTF-8");
    Kavrim::LocalizedText* hello = NewLabel("hello", "hello", "!");
    Kavrim::LocalizedText* missing = NewLabel("missing", "no.such.key", " *");
    Kavrim::LocalizedText* hidden = NewLabel("bye", "bye");
    EXPECT_EQ(Shown(hello), "Coucou!");
    EXPECT_EQ(Shown(missing), "no.such.key *");
    // Changed only after the label has shown its French text, so the old "Salut" is there to be
    // seen when the refresh below passes the label over.
    EngineDouble::RecordOf<EngineDouble::GameObjectRecord>(hidden->get_gameObject())->active = false;

    Localization::LoadTable(Kavrim::AppLanguage_Russian);
    Localization::RefreshAll();
    EXPECT_EQ(Shown(hello), "Zdravstvuy!");
    EXPECT_EQ(Shown(hidden), "Salut") << "an inactive label waits for its next enable";
    // The active flag is still false here; the message alone makes the label look its key up
    // again, now in Russian.
    EngineDouble::Send(hidden, "OnEnable");
    EXPECT_EQ(Shown(hidden), "Poka");

    // The suffix belongs to the label and not to the key, so the new key's text is still followed
    // by "!".
    hello->SetKey(Text("bye"));
    Localization::RefreshAll();
    EXPECT_EQ(Shown(hello), "Poka!");
}

// A short Japanese word (kana and kanji, no space) that does not fit its line
// takes a smaller size, down to three fifths of its own, rather than break
// inside; a sentence wraps as it is, and another language gives the label its
// own setting back.
TEST_F(Labels, AShortJapaneseWordTakesASmallerSizeRatherThanBreak)
{
    LanguageEnvironment env("C");
    Kavrim::LocalizedText* board = NewLabel("board", "board");
    Kavrim::LocalizedText* told = NewLabel("told", "told");
    // Set while the labels are still in English, because the limits checked below are worked out
    // from the label's own size when the Japanese text is shown.
    for (Kavrim::LocalizedText* label : {board, told}) label->label->m_FontSettings->m_FontSize = 18;
    Localization::LoadTable(Kavrim::AppLanguage_Japanese);
    Localization::RefreshAll();
    EXPECT_EQ(Shown(board), "ランキング一覧");
    EXPECT_TRUE(board->label->get_autoSize());
    EXPECT_EQ(board->label->get_autoSizeMax(), 18);
    // Three fifths of 18 is 10.8, and the fraction is cut off, not rounded, which gives 10. The
    // upper limit stays at the label's own 18, so the text never grows.
    EXPECT_EQ(board->label->get_autoSizeMin(), 10);
    EXPECT_FALSE(told->label->get_autoSize()) << "a sentence may wrap between its characters";
    Localization::LoadTable(Kavrim::AppLanguage_English);
    Localization::RefreshAll();
    EXPECT_EQ(Shown(board), "Leaderboards");
    // The automatic sizing was switched on for the Japanese word only; if it stayed on, the label
    // would keep shrinking texts in languages that can wrap at a space.
    EXPECT_FALSE(board->label->get_autoSize());
}

// Destroyed labels leave the list at the next refresh; the others keep their order.
TEST_F(Labels, RefreshAllDropsDestroyedLabels)
{
    LanguageEnvironment env("C");
    Kavrim::LocalizedText* a = NewLabel("a", "hello");
    Kavrim::LocalizedText* b = NewLabel("b", "bye");
    Kavrim::LocalizedText* c = NewLabel("c", "hello");
    world.Destroy(b);
    // Destroying a label does not take it off the list, so three entries remain. This is the
    // precondition of the test: were b gone already, the refresh would have nothing to drop.
    ASSERT_EQ(ScriptRuntime::ListCount(Localization::listeners), 3);

    // Both labels already show "Hi", so the texts are overwritten first; "Hi" at the end can then
    // only come from the refresh. It also shows that the destroyed entry between them does not
    // stop the walk.
    a->label->m_TextValue = Text("-");
    c->label->m_TextValue = Text("-");
    Localization::RefreshAll();
    EXPECT_EQ(ScriptRuntime::ListCount(Localization::listeners), 2);
    EXPECT_EQ(*static_cast<Kavrim::LocalizedText**>(ScriptRuntime::ListElementAddress(Localization::listeners, 0)), a);
    EXPECT_EQ(*static_cast<Kavrim::LocalizedText**>(ScriptRuntime::ListElementAddress(Localization::listeners, 1)), c);
    EXPECT_EQ(Shown(a), "Hi");
    EXPECT_EQ(Shown(c), "Hi");
}
TEST_F(Texts, CountryCodeIsTheLocalesRegion)
{
    // LANGUAGE is a list of languages to show, not a place: the country is the locale's.
    const struct
    {
        const char* lang;
        const char* language;
        const char* country;
    } rows[] = {
        { "fr_CA.UTF-8", nullptr, "CA" },
        { "en_US.UTF-8", "de:en", "US" },
        { "pt_BR.UTF-8", "zh_TW", "BR" },
        { "C", nullptr, "" },
        { "C", "fr_CA", "" },
    };
    for (const auto& row : rows)
    {
        LanguageEnvironment env(row.lang);
        // Set after env, so that this value of LANGUAGE is the one in force during the call,
        // whatever env does to the variable. Being declared later, it is also destroyed first.
        testsupport::ScopedEnvironment language;
        if (row.language != nullptr)
            language.Set("LANGUAGE", row.language);
        // A null row.language means that the case sets no LANGUAGE; the message prints an empty
        // string for it, since a null character pointer must not be streamed.
        EXPECT_EQ(Utf8(Localization::GetCountryCode()), row.country) << "LANG=" << row.lang << " LANGUAGE=" << (row.language ? row.language : "");
    }
}
// The about popup's text: the localized format filled with the version line and three texts.
class AboutText : public AppKitTest
{
protected:
    // Builds the popup, runs its Start and returns what the label shows. If Start raises, the
    // result is "error: <description> / <label text>", so a test can check both the error and what
    // became of the label. The initial "unset" tells a label that was never written from one that
    // was.
    std::string ShownAbout(const std::string& table)
    {
        AddTextResource(std::string(Kavrim::kTextTablePath) + ".csv", table);
        EngineDouble::GameObjectRecord* go = world.NewGameObject("About");
        auto* label = static_cast<VororEngine::UI::Text*>(world.AddComponent(go, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Text")));
        label->m_TextValue = Text("unset");
        auto* about = static_cast<Kavrim::AboutPopup*>(world.AddComponent(go, AppClass("AboutPopup")));
        about->aboutText = label;
        ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("AboutPopup"), "Start", about);
        return e ? "error: " + ScriptRuntime::DescribeException(e) + " / " + Utf8(label->m_TextValue) : Utf8(label->m_TextValue);
    }
};

TEST_F(AboutText, FillsTheLanguagesFormatWithTheVersionLineAndThreeTexts)
{
    LanguageEnvironment env("fr_FR.UTF-8");
    // The four places are the version line, credits, license and contact, in that order. In the
    // French format {{ and }} are literal braces, so {{{3}}} is an open brace, the contact text
    // and a close brace: "{Courriel}". Then come places 0, 2 and 1.
    EXPECT_EQ(ShownAbout("KEY,English,French\n"
                         "about_version,1.0,1.0f\nabout_credits,Credits,Merci\nabout_license,License,Licence\nabout_contact,Mail,Courriel\n"
                         "about_format,{0}|{1}|{2}|{3},{{{3}}}/{0}/{2}/{1}\n"),
              "{Courriel}/Kavrim 1.0f (Linux)/Licence/Merci")
        << "the French column, places out of order, literal braces";
}

TEST_F(AboutText, AMissingTextShowsItsKey)
{
    LanguageEnvironment env("fr_FR.UTF-8");
    // Only the format has a row. The three plain texts fall back to their keys, and the version's
    // key lands inside the version line, where the number would be.
    EXPECT_EQ(ShownAbout("KEY,English,French\nabout_format,x,{0};{1};{2};{3}\n"), "Kavrim about_version (Linux);about_credits;about_license;about_contact");
}

TEST_F(AboutText, AFormatWithAPlaceBeyondTheFourGivesOneErrorAndKeepsTheText)
{
    LanguageEnvironment env("C");
    // Four texts fill places 0 to 3, so {4} is the first place without one. Formatting raises
    // before the label is assigned, which is why the result ends in "unset".
    const std::string shown = ShownAbout("KEY,English\nabout_format,{4}\n");
    EXPECT_TRUE(shown.starts_with("error: ")) << shown;
    EXPECT_NE(shown.find("ArgumentException"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with(" / unset")) << shown;
}
} // namespace
