// Every character of the app's text table has a glyph in the font its texts
// are shown in: the app's labels all take the built-in font, whose faces are
// the system's families it names, then the platform's fallbacks. A character
// without a face is drawn as nothing (a Japanese text without its kanji).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/TextRendering/FontImpl.h"
#include "tests/support/Files.h"

namespace
{
const std::string kSource = VR_SOURCE_DIR;

// The table's cells row by row: commas split cells, a quoted cell may hold commas and doubled quotes.
std::vector<std::vector<std::string>> Cells(const std::string& table)
{
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const char c = table[i];
        if (quoted && c == '"' && i + 1 < table.size() && table[i + 1] == '"') cell += c, ++i;
        else if (c == '"') quoted = !quoted;
        else if (!quoted && c == ',') rows.back().push_back(cell), cell.clear();
        else if (!quoted && c == '\n') rows.back().push_back(cell), cell.clear(), rows.emplace_back();
        else if (c != '\r') cell += c;
    }
    if (!cell.empty()) rows.back().push_back(cell);
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

std::vector<uint32_t> CodePoints(const std::string& utf8)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();)
    {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        out.push_back(c);
        i += size_t(n);
    }
    return out;
}

std::string Utf8Of(uint32_t c)
{
    std::string s;
    if (c < 0x80) s += char(c);
    else if (c < 0x800) s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
    else if (c < 0x10000) s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
    else s += char(0xF0 | (c >> 18)), s += char(0x80 | ((c >> 12) & 0x3F)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
    return s;
}

// The values of the lines "  NAME VALUE" of the description files.
std::set<std::string> ValuesOf(const std::vector<std::string>& files, const std::string& name)
{
    std::set<std::string> values;
    for (const std::string& file : files)
    {
        std::istringstream lines(testsupport::readText(file));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("  " + name + " ", 0) == 0) values.insert(line.substr(name.size() + 3));
    }
    return values;
}

std::vector<std::string> AppDataFiles()
{
    std::vector<std::string> files = {kSource + "/scripts/app/data/playerdata.txt.in"};
    for (const auto& entry : std::filesystem::directory_iterator(kSource + "/scripts/app/data/fragments"))
        if (entry.path().string().ends_with(".txt.in")) files.push_back(entry.path().string());
    return files;
}

// The family names of the built-in font, as the player's resources give them.
std::vector<std::string> BuiltinFontNames()
{
    std::vector<std::string> names;
    std::istringstream lines(testsupport::readText(kSource + "/tools/mkplayerdata/builtinresources.txt"));
    bool inFont = false;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("object ", 0) == 0) inFont = line.ends_with(" Font");
        if (inFont && line.rfind("  m_FontNames ", 0) == 0) names.push_back(line.substr(14));
    }
    return names;
}

TEST(TextGlyphs, TheAppsLabelsAllTakeTheBuiltInFont)
{
    EXPECT_EQ(ValuesOf(AppDataFiles(), "m_FontSettings.m_Font"), std::set<std::string>{"builtin:Arial.ttf"});
    EXPECT_FALSE(BuiltinFontNames().empty());
}

TEST(TextGlyphs, EveryCharacterOfEveryLanguagesTextsHasAGlyph)
{
    const auto rows = Cells(testsupport::readText(kSource + "/scripts/app/data/texts.csv"));
    ASSERT_GT(rows.size(), 100u);
    const std::vector<std::string>& header = rows[0];
    TextRendering::FontImpl font;
    for (const std::string& name : BuiltinFontNames()) font.m_FontNames.push_back(core::string(name.c_str(), kMemFont));
    // Per language, each missing character with a key that shows it.
    std::map<std::string, std::map<std::string, std::string>> missing;
    size_t checked = 0;
    for (size_t r = 1; r < rows.size(); ++r)
        for (size_t column = 1; column < rows[r].size() && column < header.size(); ++column)
            for (uint32_t c : CodePoints(rows[r][column]))
            {
                if (c < 0x20) continue;
                ++checked;
                FT_FaceRec_* face = font.FindFaceForCharacter(0, c);
                if (!face || FT_Get_Char_Index(face, c) == 0) missing[header[column]].emplace(Utf8Of(c), rows[r][0]);
            }
    EXPECT_GT(checked, 10000u);
    for (const auto& [language, characters] : missing)
        for (const auto& [character, key] : characters) ADD_FAILURE() << language << ": no glyph for " << character << " (in " << key << ")";
}
} // namespace
