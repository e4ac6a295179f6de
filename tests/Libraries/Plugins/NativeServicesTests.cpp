// The small native services: which tap each haptic call plays, the country
// of a locale name, and the arcade-cabinet bridge's state word and delayed
// activation on a clock moved by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Libraries/Plugins/NativeServices.h"

namespace
{
namespace native_services_tests
{
// Calls the services directly and compares what they play, return or report. The recorders and the
// clock are free functions over globals, so a test has to clear or set those globals before
// relying on them. The cabinet bridge keeps its own state between tests, so the Cabinet fixture
// deactivates it at both ends and moves time only by changing g_Now.
std::vector<int32_t> g_Sounds;
void RecordSound(int32_t sound) { g_Sounds.push_back(sound); }

double g_Now = 100.0;
double ManualSeconds() { return g_Now; }

std::vector<int32_t> g_States;
void RecordState(int32_t state) { g_States.push_back(state); }

class Cabinet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Now = 100.0;
        g_States.clear();
        ICadeSetClock(&ManualSeconds);
        ICadeActivate(false);
        // Installed after the deactivation, so that nothing reported while switching off can land
        // in g_States.
        ICadeSetStateCallback(&RecordState);
    }
    void TearDown() override
    {
        ICadeActivate(false);
        ICadeSetStateCallback(nullptr);
        ICadeSetClock(nullptr);
    }
    static void Type(const std::string& letters)
    {
        for (char c : letters)
            ICadeKeyStroke(c);
    }
};
} // namespace native_services_tests
} // namespace

using native_services_tests::Cabinet;
using native_services_tests::g_Now;
using native_services_tests::g_Sounds;
using native_services_tests::g_States;

TEST(Haptics, TapsPlayTheirSystemSounds)
{
    SetHapticSoundPlayer(&native_services_tests::RecordSound);
    // Of these values only 1001 plays 1519; the others, a negative one included, fall back to
    // 1520.
    const std::pair<int32_t, int32_t> plays[] = {{1001, 1519}, {0, 1520}, {1002, 1520}, {-1, 1520}};
    for (const auto& [type, sound] : plays)
    {
        g_Sounds.clear();
        HapticPlay(type);
        EXPECT_EQ(g_Sounds, std::vector<int32_t>{sound}) << type;
    }
    // This call has its own numbering, in which 1001 means nothing. An unknown type still calls
    // the player, with 0, hence one entry and not an empty list.
    const std::pair<int32_t, int32_t> typed[] = {{1, 1519}, {2, 1520}, {3, 0}, {0, 0}, {1001, 0}};
    for (const auto& [type, sound] : typed)
    {
        g_Sounds.clear();
        HapticPlayType(type);
        EXPECT_EQ(g_Sounds, std::vector<int32_t>{sound}) << type;
    }
    SetHapticSoundPlayer(nullptr);
    HapticPlay(1001); // no controller open here: nothing happens
}

TEST(CountryCode, TheTerritoryOfTheLocaleName)
{
    // The territory is exactly two letters after the underscore, up to ".", "@" or the end, and
    // comes back in capitals: "en_us" gives "US". "en_1X" fails on the digit and "xx_ABCD" on its
    // length.
    const std::pair<const char*, const char*> cases[] = {
        {"de_CH.UTF-8", "CH"}, {"en_us", "US"}, {"sr_RS@latin", "RS"}, {"C", ""},       {"POSIX", ""},
        {"en", ""},            {"en_", ""},     {"en_1X.UTF-8", ""},   {"xx_ABCD", ""}, {"", ""},
    };
    for (const auto& [locale, country] : cases)
    {
        char out[4];
        EXPECT_STREQ(CountryOfLocale(locale, out), country) << locale;
    }
    const char* old = std::getenv("LC_ALL");
    // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "pt_BR.UTF-8", 1);
    char* code = GetCountryCode();
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code, "BR");
    // The caller owns the returned string and releases it with free.
    std::free(code);
    setenv("LC_ALL", "C", 1);
    // A locale without a territory gives null here, where CountryOfLocale gives an empty string.
    EXPECT_EQ(GetCountryCode(), nullptr);
    // An unset variable is removed again and not left set to empty, since the two can differ for
    // later readers.
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(Cabinet, LettersSetAndClearTheirBits)
{
    ICadeActivate(true);
    // Letters typed before the reader is attached are lost, so the wait has to pass first.
    g_Now += 0.1;
    ASSERT_TRUE(ICadeReaderAttached());
    Type("w");
    EXPECT_EQ(ICadeGetState(), 1);
    Type("e");
    EXPECT_EQ(ICadeGetState(), 0);
    Type("l");
    EXPECT_EQ(ICadeGetState(), 1 << 11);
    // Only d and x count: the word goes from 2048 to 2050 and then 2054.
    Type("d1Z x");
    EXPECT_EQ(ICadeGetState(), (1 << 11) | (1 << 1) | (1 << 2)) << "other characters change nothing";
    // v clears bit 11 (2054 to 6) and c clears bit 1 (6 to 4).
    Type("vc");
    EXPECT_EQ(ICadeGetState(), 1 << 2);
    // One report per change: the letters w, e, l, d, x, v and c give seven entries, and the
    // ignored characters give none.
    EXPECT_EQ(g_States, (std::vector<int32_t>{1, 0, 1 << 11, (1 << 11) | 2, (1 << 11) | 6, 6, 4}));
}

TEST_F(Cabinet, ActivationWaitsATenthOfASecondAndADeactivationCancelsIt)
{
    // The last reader's word stays readable until a new reader replaces it.
    const int32_t before = ICadeGetState();
    ICadeActivate(true);
    g_Now += 0.05;
    Type("w");
    EXPECT_FALSE(ICadeReaderAttached());
    EXPECT_EQ(ICadeGetState(), before);
    EXPECT_TRUE(g_States.empty());
    ICadeActivate(false);
    g_Now += 1.0;
    EXPECT_FALSE(ICadeReaderAttached()) << "the pending activation was dropped";
    // Repeated activations collapse into one, a tenth of a second after the last.
    ICadeActivate(true);
    g_Now += 0.06;
    ICadeActivate(true);
    g_Now += 0.06;
    // The clock is 0.12 s past the first activation but only 0.06 s past the second, which
    // restarted the wait. The next step makes that 0.11 s, and the reader attaches.
    EXPECT_FALSE(ICadeReaderAttached());
    g_Now += 0.05;
    EXPECT_TRUE(ICadeReaderAttached());
}
