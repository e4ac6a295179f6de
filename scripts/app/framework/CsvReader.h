// CsvReader: rows of cells from the text of a comma-separated table. A quote
// character toggles quoting anywhere and is never kept; the escape text in a
// cell becomes a line feed.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
// The escape text the app's tables use inside cells, and what replaces it.
inline constexpr const char* kCsvEscape = "\\n";
inline constexpr const char* kCsvEscapeReplacement = "\n";

struct CsvReader
{
    // First cell of each line -> the line's other cells (string[]); a later
    // line with the same key replaces the earlier one's cells in its place.
    static ScriptRuntime::DictionaryObject* ReadTable(ScriptRuntime::String* text, bool skipFirstLine, char16_t separator,
                                                      char16_t quote, ScriptRuntime::String* escape);
    // Every line's cells, in line order (List<string[]>).
    static ScriptRuntime::ListObject* ReadRows(ScriptRuntime::String* text, bool skipFirstLine, char16_t separator,
                                               char16_t quote, ScriptRuntime::String* escape);
    // One line's cells (List<string>); at least one.
    static ScriptRuntime::ListObject* SplitLine(ScriptRuntime::String* line, char16_t separator, char16_t quote,
                                                ScriptRuntime::String* escape);
};

void DefineCsvReader(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
