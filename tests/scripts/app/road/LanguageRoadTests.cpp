// The game in every language the app lists: each language chosen on the
// language screen plays its game at the next start, and its pause menu's
// labels break only between words; a stored language the app does not list
// (one another build of the app left) plays the default language's game and
// is the one the language screen marks.
#include "tests/scripts/app/road/RoadFixture.h"

#include <cctype>

namespace
{
namespace road_tests
{
// Whether a letter of a script whose words spaces part (Latin, Cyrillic, Hangul).
bool SpacedLetter(char32_t c)
{
    return (c < 128 && std::isalnum(int(c))) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x400 && c <= 0x4FF) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

// The line ends of labels laid out as the probe prints them ('|' where a
// line ends) that fall inside a word: a letter on both sides.
std::vector<std::string> BreaksInsideWords(const std::string& laid)
{
    std::u32string text;
    for (size_t i = 0; i < laid.size();)
    {
        const unsigned char c = laid[i];
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t code = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + k < laid.size(); ++k) code = code << 6 | (laid[i + k] & 0x3F);
        text.push_back(code);
        i += n;
    }
    std::vector<std::string> found;
    for (size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == U'|' && SpacedLetter(text[i - 1]) && SpacedLetter(text[i + 1])) found.push_back(laid);
    return found;
}

// The language screen's item for a language: the screen opens on the
// language in use (English, the first) and lays its items out two a row.
struct LanguageCase
{
    const char* name;
    int item;             // the item chosen; -1: none, the stored code is edited instead
    const char* stored; // the code the next start finds stored
};

class LanguageRoad : public Road, public ::testing::WithParamInterface<LanguageCase>
{
protected:
    std::string PrefsFile()
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("home")))
            if (entry.path().filename() == "playerprefs") return entry.path().string();
        return {};
    }

    // The language screen from the title's play menu.
    void OpenTheLanguageScreen(testsupport::Process& player)
    {
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "LanguageButton"));
        ASSERT_TRUE(player.waitForText("RoadProbe language screen items " + std::to_string(Kavrim::kGameLanguageCount) + " selected", kGuardSeconds))
            << player.output();
    }
};

std::vector<LanguageCase> LanguageCases()
{
    std::vector<LanguageCase> cases;
    static const char* const kNames[Kavrim::kGameLanguageCount] = {"English", "Japanese", "French", "German", "Spanish",
                                                                   "Italian", "Korean",   "Portuguese", "Russian"};
    for (int i = 0; i < Kavrim::kGameLanguageCount; ++i)
        cases.push_back({kNames[i], i, Kavrim::kGameLanguageCodes[i]});
    cases.push_back({"Unlisted", -1, "ZH"});
    return cases;
}

TEST_P(LanguageRoad, HeadlessTheNextStartPlaysTheGame)
{
    const LanguageCase& c = GetParam();
    const std::string data = WriteData();
    auto player = StartBy(Device::Keys, data);
    ASSERT_NO_FATAL_FAILURE(WaitUntilTheFirstLaunchIsBooked(*player));
    if (c.item >= 0)
    {
        ASSERT_NO_FATAL_FAILURE(OpenTheLanguageScreen(*player));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
        for (int row = 0; row < c.item / 2; ++row)
        {
            ASSERT_NO_FATAL_FAILURE(Key("Down"));
            ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
        }
        if (c.item % 2)
        {
            ASSERT_NO_FATAL_FAILURE(Key("Right"));
            ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
        }
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
        ASSERT_NO_FATAL_FAILURE(Press(*player, "Confirm"));
        // Another language than the one in use asks first.
        if (c.item > 0)
        {
            ASSERT_TRUE(player->waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player->output();
            // Switch, the second answer: keeping the language comes first.
            ASSERT_NO_FATAL_FAILURE(Press(*player, "DialogSecond"));
        }
        ASSERT_TRUE(player->waitForText("RoadProbe popup closed Language(Clone)", kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
    }
    Quit(*player);
    ExpectNoFault(player->output());

    const std::string prefsPath = PrefsFile();
    ASSERT_FALSE(prefsPath.empty());
    const std::string bytes = ReadText(prefsPath);
    PlayerPrefsEntries prefs;
    std::string error;
    ASSERT_TRUE(ParsePlayerPrefs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), prefs, &error)) << error;
    if (c.item < 0)
    {
        // What another build of the app may have stored: a code this one does not list.
        prefs["GameLanguage"].typeCode = '@';
        prefs["GameLanguage"].text = c.stored;
        std::ofstream(prefsPath, std::ios::binary | std::ios::trunc) << SerializePlayerPrefs(prefs);
    }
    else
    {
        ASSERT_TRUE(prefs.count("GameLanguage"));
        EXPECT_EQ(prefs.at("GameLanguage").text, c.stored);
    }

    auto again = Restart(data);
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*again));
    ASSERT_NO_FATAL_FAILURE(Sync(*again, 30));
    // Still running: a refused cartridge would have stopped it.
    EXPECT_EQ(Latest(*again, "RoadProbe driver state ").substr(0, 2), "2 ") << again->output();
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*again));
    ASSERT_NO_FATAL_FAILURE(Sync(*again, 30));
    for (const char* tile : {"MenuResume", "MenuSave", "MenuTitle", "MenuSettings", "MenuBoosts", "MenuLeaderboards", "MenuMore", "MenuOnline"})
    {
        const std::string laid = Ask(*again, std::string("lines ") + tile);
        EXPECT_TRUE(BreaksInsideWords(laid).empty()) << tile << " breaks inside a word: " << laid;
    }
    Quit(*again);
    ExpectTheRoad(again->output());

    // The language screen marks the language the game plays.
    auto third = Restart(data);
    ASSERT_TRUE(third->waitForText("RoadProbe scene Title", kGuardSeconds)) << third->output();
    ASSERT_NO_FATAL_FAILURE(OpenTheLanguageScreen(*third));
    const std::string shown = WaitForLine(*third, "RoadProbe language screen items ");
    EXPECT_EQ(shown.substr(0, shown.find(" at frame")), std::to_string(Kavrim::kGameLanguageCount) + " selected " + std::to_string(std::max(c.item, 0)))
        << third->output();
    Quit(*third);
    ExpectNoFault(third->output());
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageRoad, ::testing::ValuesIn(LanguageCases()),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });
} // namespace road_tests
} // namespace
