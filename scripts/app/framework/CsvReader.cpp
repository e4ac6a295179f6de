/*
 * Splits separated text into runtime strings and returns them as a dictionary, a list of rows or
 * one list of cells. The two whole-text readers share a path: ForEachLine cuts the text into
 * views, a Splitter turns each view into cells, and ToArray copies those cells into a string
 * array. SplitLine leaves out the line cutting and gives its whole input to a Splitter. One
 * Splitter serves a whole call and reuses its buffers, so a line's cells have to be copied out
 * before the next Split.
 */
#include "scripts/app/framework/CsvReader.h"

#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::String;

struct StaticClass : ScriptRuntime::Object
{
};

struct Classes
{
    ScriptRuntime::Class* string;
    ScriptRuntime::Class* stringArray;
};

Classes Resolve()
{
    ScriptRuntime::Class* s = ScriptRuntime::FindCorlibClass("System", "String");
    return {s, ScriptRuntime::GetArrayClass(s, 1)};
}

// Calls visit(line) for each line: breaks are "\n", "\r" and "\r\n"; a break
// at the very end adds no empty line.
template <class Visit> void ForEachLine(std::u16string_view text, bool skipFirst, Visit visit)
{
    // For "a\r\n\nb\n" the visits are "a", "" and "b": the pair counts as one break, and after the
    // last break at equals the size, which ends the loop. Empty text visits nothing, so the
    // readers then return an empty table or list.
    size_t at = 0;
    bool first = true;
    while (at < text.size())
    {
        size_t end = at;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        std::u16string_view line = text.substr(at, end - at);
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        at = end + 1;
        if (first && skipFirst)
        {
            first = false;
            continue;
        }
        first = false;
        visit(line);
    }
}

// Holds the escape as a view into the caller's string, which therefore has to outlive the
// Splitter; the replacement is an own copy.
class Splitter
{
public:
    Splitter(char16_t separator, char16_t quote, String* escape)
        : m_Separator(separator), m_Quote(quote), m_Escape(ScriptRuntime::StringView(escape))
    {
        String* replacement = ScriptRuntime::NewString(kCsvEscapeReplacement);
        m_Replacement = std::u16string(ScriptRuntime::StringView(replacement));
    }

    // The line's cells as new strings.
    const std::vector<String*>& Split(std::u16string_view line)
    {
        m_Cells.clear();
        m_Cell.clear();
        // Quoting starts afresh on each call, and ForEachLine has already cut at the breaks, so a
        // quoted cell cannot run on into the next line.
        bool quoted = false;
        for (char16_t c : line)
        {
            // The separator is tested first, so if both characters are the same it separates and
            // quoting never starts. With a comma and a double quote, a,"b,c" gives the cells a and
            // b,c.
            if (c == m_Separator && !quoted)
                Finish();
            else if (c == m_Quote)
                quoted = !quoted;
            else
                m_Cell += c;
        }
        // The last cell has no separator behind it. This call also gives an empty line its one
        // empty cell, and ReadTable needs that first cell as the key.
        Finish();
        return m_Cells;
    }

private:
    void Finish()
    {
        // An empty escape would match at every position and the loop would not end. The search
        // goes on behind the inserted text, so a replacement is not searched again.
        if (!m_Escape.empty())
            for (size_t at = m_Cell.find(m_Escape); at != std::u16string::npos; at = m_Cell.find(m_Escape, at + m_Replacement.size()))
                m_Cell.replace(at, m_Escape.size(), m_Replacement);
        m_Cells.push_back(ScriptRuntime::NewStringUtf16(m_Cell.data(), m_Cell.size()));
        m_Cell.clear();
    }

    char16_t m_Separator, m_Quote;
    std::u16string_view m_Escape;
    std::u16string m_Replacement;
    std::u16string m_Cell;
    std::vector<String*> m_Cells; // script code may keep references in locals while it runs
};

Array* ToArray(ScriptRuntime::Class* elementClass, const String* const* cells, size_t count)
{
    Array* a = ScriptRuntime::NewArray(elementClass, intptr_t(count));
    for (size_t i = 0; i < count; ++i)
        ScriptRuntime::ArrayAt<String*>(a, intptr_t(i)) = const_cast<String*>(cells[i]);
    return a;
}
} // namespace

ScriptRuntime::DictionaryObject* CsvReader::ReadTable(String* text, bool skipFirstLine, char16_t separator, char16_t quote, String* escape)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    const Classes c = Resolve();
    ScriptRuntime::DictionaryObject* table = ScriptRuntime::NewDictionary(c.string, c.stringArray);
    Splitter splitter(separator, quote, escape);
    ForEachLine(ScriptRuntime::StringView(text), skipFirstLine, [&](std::u16string_view line) {
        const std::vector<String*>& cells = splitter.Split(line);
        // A line with a single cell gives its key an empty array, since size() - 1 is then 0.
        Array* rest = ToArray(c.string, cells.data() + 1, cells.size() - 1);
        ScriptRuntime::DictionarySet(table, &cells[0], &rest);
    });
    return table;
}

ScriptRuntime::ListObject* CsvReader::ReadRows(String* text, bool skipFirstLine, char16_t separator, char16_t quote, String* escape)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    const Classes c = Resolve();
    ScriptRuntime::ListObject* rows = ScriptRuntime::NewList(c.stringArray);
    Splitter splitter(separator, quote, escape);
    ForEachLine(ScriptRuntime::StringView(text), skipFirstLine, [&](std::u16string_view line) {
        const std::vector<String*>& cells = splitter.Split(line);
        Array* row = ToArray(c.string, cells.data(), cells.size());
        ScriptRuntime::ListAdd(rows, &row);
    });
    return rows;
}

ScriptRuntime::ListObject* CsvReader::SplitLine(String* line, char16_t separator, char16_t quote, String* escape)
{
    // Line breaks inside the text are ordinary characters here and stay in the cells.
    if (!line) ScriptRuntime::ThrowNullReference();
    const Classes c = Resolve();
    Splitter splitter(separator, quote, escape);
    ScriptRuntime::ListObject* cells = ScriptRuntime::NewList(c.string);
    for (String* cell : splitter.Split(ScriptRuntime::StringView(line)))
        ScriptRuntime::ListAdd(cells, &cell);
    return cells;
}

void DefineCsvReader(ScriptRuntime::ModuleBuilder& m)
{
    // The native return types name no key or element types, so ReturnType spells them out.
    m.DefineClass<StaticClass>(kAppNamespace, "CsvReader")
        .Method<&CsvReader::ReadTable>("ReadTable", {"text", "skipFirstLine", "separator", "quote", "escape"})
        .ReturnType("System.Collections.Generic.Dictionary`2[System.String,System.String[]]")
        .Method<&CsvReader::ReadRows>("ReadRows", {"text", "skipFirstLine", "separator", "quote", "escape"})
        .ReturnType("System.Collections.Generic.List`1[System.String[]]")
        .Method<&CsvReader::SplitLine>("SplitLine", {"line", "separator", "quote", "escape"})
        .ReturnType("System.Collections.Generic.List`1[System.String]");
}
} // namespace Kavrim
