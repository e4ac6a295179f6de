// The launch count a person's starts make, and what reads it: the rating
// prompt on the title's Play at the second start, the promotion over the
// title from the third start on, the game's rating offer when a game is left
// for the title, and the store page a yes opens. Every start is a new player
// on the same home folder; the prompts are answered by the device in use.
#include "tests/scripts/app/road/RoadFixture.h"

#include "tests/support/StandInCommand.h"

namespace
{
namespace road_tests
{
// The store page the tests' data names; the .test names resolve nowhere, and
// the opener is a stand-in anyway.
constexpr const char* kStorePage = "https://store.test/app/{0}/review";
constexpr const char* kStoreId = "424242";

class AnalyticsRoad : public Road
{
protected:
    // Its offers come over the title while the road, which leaves them to the
    // test, presses on: at the display's pace its presses land as a person's do.
    AnalyticsRoad() { backToBack = false; }
    void SetUp() override
    {
        Road::SetUp();
        answerPrompts = false;
    }

    // The player's stored preferences, read from the file it wrote.
    PlayerPrefsEntries StoredPrefs()
    {
        std::vector<std::string> stores;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("home")))
            if (entry.path().filename() == "playerprefs") stores.push_back(entry.path().string());
        EXPECT_EQ(stores.size(), 1u);
        PlayerPrefsEntries prefs;
        if (stores.size() != 1) return prefs;
        const std::string bytes = ReadText(stores[0]);
        std::string error;
        EXPECT_TRUE(ParsePlayerPrefs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), prefs, &error)) << error;
        return prefs;
    }

    static int64_t Integer(const PlayerPrefsEntries& prefs, const std::string& key)
    {
        return prefs.count(key) ? prefs.at(key).integer : -1;
    }

    static std::string Stored(const PlayerPrefsEntries& prefs, const std::string& key)
    {
        return prefs.count(key) ? prefs.at(key).text : "";
    }

    // A start that only reaches the title and ends.
    void StartAndQuit(const std::string& data)
    {
        auto player = StartBy(device, data);
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
        Quit(*player);
        ExpectNoFault(player->output());
    }

    // Play on the title, the play menu up: with the rating prompt before it
    // when `prompted`, answered by its later button.
    void PlayToThePlayMenu(testsupport::Process& player, bool prompted)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Sync(player, 5));
        if (prompted)
        {
            ASSERT_TRUE(player.waitForText("RoadProbe popup opened RatePrompt(Clone)", kGuardSeconds)) << player.output();
            EXPECT_EQ(ShownText(player, "RateTitle"), "[Thank you for playing]");
            // The built-in game's data names no product: the app's own name stands in.
            EXPECT_EQ(ShownText(player, "RateMessage"), "[Enjoying Kavrim? A rating helps us a lot.]");
            EXPECT_EQ(Count(player.output(), "RoadProbe popup opened PlayMenu(Clone)"), 0) << player.output();
            ASSERT_NO_FATAL_FAILURE(Press(player, "RateLater"));
            ASSERT_TRUE(player.waitForText("RoadProbe popup closed RatePrompt(Clone)", kGuardSeconds)) << player.output();
        }
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened PlayMenu(Clone)", kGuardSeconds)) << player.output();
        EXPECT_EQ(Count(player.output(), "RoadProbe popup opened RatePrompt(Clone)"), prompted ? 1 : 0) << player.output();
    }
};

class AnalyticsRoadBy : public AnalyticsRoad, public ::testing::WithParamInterface<Device>
{
};

// Four starts on one home folder. The first counts itself and reports no
// launch; the second reports its launch to the debug log and its Play offers
// the rating, whose later button goes on to the play menu; the third and the
// fourth (one prompt shown already) offer the promotion and then go straight
// to the play menu. The stored
// session goes on across the restarts: no pause ended it.
TEST_P(AnalyticsRoadBy, HeadlessTheSecondStartsPlayOffersTheRatingOnce)
{
    device = GetParam();
    // The service layer's recorded calls are the console's detail.
    playerOptions = {"--verbose"};
    const std::string data = WriteData();
    const std::string launchLine = " launch {\"timestamp\":\"";

    auto first = StartBy(device, data);
    ASSERT_NO_FATAL_FAILURE(PlayToThePlayMenu(*first, false));
    Quit(*first);
    ExpectNoFault(first->output());
    EXPECT_EQ(first->output().find(launchLine), std::string::npos) << first->output();
    const PlayerPrefsEntries once = StoredPrefs();
    EXPECT_EQ(Integer(once, "LaunchCount"), 1);
    const std::string sessionStart = Stored(once, "AnalyticsSessionStart");
    EXPECT_GT(std::atoll(sessionStart.c_str()), 0) << sessionStart;
    EXPECT_EQ(Stored(once, "AnalyticsSessionId"), "s0-" + sessionStart);

    auto second = StartBy(device, data);
    ASSERT_NO_FATAL_FAILURE(PlayToThePlayMenu(*second, true));
    // The launch goes out with the tracker's next batch, written as it would be sent.
    ASSERT_TRUE(second->waitForText(launchLine, kGuardSeconds)) << second->output();
    // The version goes with the profile's answer, whenever that comes.
    EXPECT_TRUE(second->waitForText("analytics: user property app_version ", kGuardSeconds)) << second->output();
    Quit(*second);
    ExpectNoFault(second->output());
    const PlayerPrefsEntries twice = StoredPrefs();
    EXPECT_EQ(Integer(twice, "LaunchCount"), 2);
    EXPECT_EQ(Integer(twice, "RatePromptShown"), 1);
    EXPECT_EQ(Stored(twice, "AnalyticsSessionStart"), sessionStart);
    EXPECT_EQ(Stored(twice, "AnalyticsSessionId"), "s1-" + sessionStart);

    for (int start = 3; start <= 4; ++start)
    {
        SCOPED_TRACE("start " + std::to_string(start));
        auto later = StartBy(device, data);
        // From the third start the title's start-up offers the promotion first: later.
        ASSERT_TRUE(later->waitForText("RoadProbe popup opened Promotion(Clone)", kGuardSeconds)) << later->output();
        ASSERT_NO_FATAL_FAILURE(AnswerThePromotion(*later));
        ASSERT_NO_FATAL_FAILURE(PlayToThePlayMenu(*later, false));
        Quit(*later);
        ExpectNoFault(later->output());
        EXPECT_EQ(Integer(StoredPrefs(), "LaunchCount"), start);
    }
}

// A person's own game's data as kavrim-play writes it: the product is the
// game's identity (its name and hash, its saves' folder), the title its name.
void AsAPersonsGame(std::string& text)
{
    const std::string untitled = "  m_Name GameTitle\n  m_Script \"\"\n", settings = "object 1 PlayerSettings\n";
    const size_t title = text.find(untitled);
    ASSERT_NE(title, std::string::npos) << "the app's data names no game title";
    text.replace(title, untitled.size(), "  m_Name GameTitle\n  m_Script SAMPLE PROGRAM\n");
    const size_t at = text.find(settings);
    ASSERT_NE(at, std::string::npos) << "the app's data has no player settings";
    text.insert(at + settings.size(), "  productName SAMPLE PROGRAM c39150f8\n");
}

// The rating offered at the second start's Play names the game as a person
// knows it, in a home without web services and in one online with our
// server (whose content list names the app by its product): a person's own
// game (its data as for a game given on the command line) by its title
// alone, the app's own game by the app's name.
TEST_F(AnalyticsRoad, HeadlessTheRatingNamesTheGameByItsTitleInEveryHome)
{
    device = Device::Keys;
    std::unique_ptr<testsupport::Process> server;
    const std::string base = StartService(server);
    ASSERT_FALSE(base.empty());
    const struct
    {
        const char* home;
        bool services, personsGame;
        const char* message;
    } kCases[] = {
        {"home-own-game-without-services", false, true, "[Enjoying SAMPLE PROGRAM? A rating helps us a lot.]"},
        {"home-own-game-with-our-server", true, true, "[Enjoying SAMPLE PROGRAM? A rating helps us a lot.]"},
        {"home-app-game-without-services", false, false, "[Enjoying Kavrim? A rating helps us a lot.]"},
        {"home-app-game-with-our-server", true, false, "[Enjoying Kavrim? A rating helps us a lot.]"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.home);
        environment.SetHome(folder.path(c.home));
        startArguments = c.services ? std::vector<std::string>{"--service-base", base} : std::vector<std::string>{};
        const std::string data = WriteData(c.services ? "  networkUp true\n" : "", [&](std::string& text) {
            if (!c.services) WithoutWebServices(text);
            if (c.personsGame) AsAPersonsGame(text);
        });
        auto first = StartBy(device, data);
        ASSERT_NO_FATAL_FAILURE(PlayToThePlayMenu(*first, false));
        Quit(*first);
        ExpectNoFault(first->output());

        auto second = StartBy(device, data);
        ASSERT_TRUE(second->waitForText("RoadProbe scene Title", kGuardSeconds)) << second->output();
        // A moment on the title, as a person takes before Play: online, the
        // server's content list has come by then.
        ASSERT_NO_FATAL_FAILURE(Sync(*second, 30));
        ASSERT_NO_FATAL_FAILURE(Press(*second, "PlayButton"));
        ASSERT_TRUE(second->waitForText("RoadProbe popup opened RatePrompt(Clone)", kGuardSeconds)) << second->output();
        EXPECT_EQ(ShownText(*second, "RateMessage"), c.message);
        ASSERT_NO_FATAL_FAILURE(Press(*second, "RateLater"));
        ASSERT_TRUE(second->waitForText("RoadProbe popup opened PlayMenu(Clone)", kGuardSeconds)) << second->output();
        Quit(*second);
        ExpectNoFault(second->output());
    }
    server->signal(SIGTERM);
}

// The selection frame's pixels (its colour, whole) in a window's picture
// within a box around a control's middle.
int FramePixelsAround(const std::string& png, int cx, int cy, int halfWidth, int halfHeight)
{
    constexpr int kFrame[3] = {255, 214, 51};
    testsupport::Picture shown;
    std::string error;
    EXPECT_TRUE(testsupport::readPng(png, shown, error)) << error;
    int n = 0;
    for (int y = std::max(0, cy - halfHeight); y < std::min(int(shown.height), cy + halfHeight); ++y)
        for (int x = std::max(0, cx - halfWidth); x < std::min(int(shown.width), cx + halfWidth); ++x)
        {
            const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3];
            n += std::abs(p[0] - kFrame[0]) < 10 && std::abs(p[1] - kFrame[1]) < 10 && std::abs(p[2] - kFrame[2]) < 10;
        }
    return n;
}

// The offers that start on their Later (the third start's promotion, the
// save's sign-in offer) keep it selected, for a Return meant for what came
// before; the frame marks it only once the keys are in use, never for a
// person on the mouse alone.
TEST_P(AnalyticsRoadBy, HeadlessTheOffersFrameTheirLaterOnlyForTheKeys)
{
    device = GetParam();
    answerPrompts = true;
    const std::string data = WriteData("  networkUp true\n", WithoutWebServices);
    // Two starts before, each a moment on the title (a start counts itself a second in).
    for (int start = 1; start <= 2; ++start)
    {
        auto before = StartBy(device, data);
        ASSERT_TRUE(before->waitForText("RoadProbe scene Title", kGuardSeconds)) << before->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*before, 90));
        Quit(*before);
    }
    auto player = StartBy(device, data);
    const bool keys = device == Device::Keys;
    auto where = [&](const std::string& control, int& x, int& y) { ASSERT_NO_FATAL_FAILURE(Where(*player, control, x, y)); };
    // A person's first touch of the device, which leaves the offer as it is:
    // the mouse moves over it; the keys press the arrow away from its other answer.
    auto use = [&](const std::string& later, const std::string& other) {
        int lx = 0, ly = 0, ox = 0, oy = 0;
        ASSERT_NO_FATAL_FAILURE(where(later, lx, ly));
        ASSERT_NO_FATAL_FAILURE(where(other, ox, oy));
        if (keys)
            Type(std::string("key ") + (std::abs(lx - ox) > std::abs(ly - oy) ? (lx > ox ? "Right" : "Left") : (ly > oy ? "Down" : "Up")));
        else
            Type("move " + std::to_string(lx + Px(200)) + " " + std::to_string(ly));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
        EXPECT_EQ(Latest(*player, "RoadProbe focus "), later) << player->output();
        const int frame = FramePixelsAround(Picture(*player, later + ".png"), lx, ly, Px(120), Px(40));
        if (keys)
            EXPECT_GT(frame, Pixels(100)) << later << " unframed for the keys";
        else
            EXPECT_EQ(frame, 0) << later << " framed for the mouse";
    };
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Promotion(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(use("PromoLater", "PromoOpen"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PromoLater"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup closed Promotion(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuSave"));
    const int dialogs = Count(player->output(), "RoadProbe popup opened Dialog(Clone)");
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Slot1"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Dialog(Clone)", dialogs + 1)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    ASSERT_NO_FATAL_FAILURE(use("DialogFirst", "DialogSecond"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "DialogFirst"));
    Quit(*player);
    ExpectNoFault(player->output());
}

INSTANTIATE_TEST_SUITE_P(Devices, AnalyticsRoadBy, ::testing::Values(Device::Keys, Device::Mouse), DeviceParamName);

// The rating's yes, by the controller: with a store page and a store id in
// the build it opens the page for that id; without them it opens nothing and
// says so. Either way the rating is kept and the play menu follows.
TEST_F(AnalyticsRoad, HeadlessTheRatingsYesOpensTheConfiguredStorePageOnly)
{
    struct Case
    {
        bool configured;
        std::vector<std::string> opened;
        const char* line;
    };
    const Case cases[] = {
        {true, {"1 [https://store.test/app/424242/review]"}, "store page: https://store.test/app/424242/review"},
        {false, {}, "No store page on this machine."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.configured ? "configured" : "not configured");
        std::filesystem::remove_all(folder.path("home"));
        std::filesystem::create_directories(folder.path("home"));
        testsupport::StandInCommand opener("xdg-open");
        device = Device::Controller;
        const std::string data = WriteData("", [&](std::string& text) {
            if (!c.configured) return;
            const std::string unset = "  storePage \"\"\n  storeId \"\"\n";
            const size_t at = text.find(unset);
            ASSERT_NE(at, std::string::npos) << "the app's data names no store page setting";
            text.replace(at, unset.size(), std::string("  storePage ") + kStorePage + "\n  storeId " + kStoreId + "\n");
        });
        ASSERT_NO_FATAL_FAILURE(StartAndQuit(data));

        auto player = StartBy(device, data);
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
        ASSERT_TRUE(player->waitForText("RoadProbe popup opened RatePrompt(Clone)", kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Press(*player, "RateNow"));
        ASSERT_TRUE(player->waitForText(c.line, kGuardSeconds)) << player->output();
        if (!c.configured)
        {
            // Said on screen too; its OK goes on to the play menu.
            ASSERT_TRUE(player->waitForText("RoadProbe popup opened Message(Clone)", kGuardSeconds)) << player->output();
            EXPECT_EQ(ShownText(*player, "MessageText"), "[No store page on this machine.]");
            ASSERT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
        }
        ASSERT_TRUE(player->waitForText("RoadProbe popup opened PlayMenu(Clone)", kGuardSeconds)) << player->output();
        if (!c.opened.empty()) { ASSERT_TRUE(opener.waitForCalls(c.opened.size(), kGuardSeconds)) << player->output(); }
        Quit(*player);
        ExpectNoFault(player->output());
        // One line for the press, which says what happened (the probe's reading of the message aside).
        EXPECT_EQ(Count(player->output(), "\n" + std::string(c.line) + "\n"), 1) << player->output();
        EXPECT_EQ(player->output().find("store page: no store page"), std::string::npos) << player->output();
        EXPECT_EQ(opener.calls(), c.opened);
        EXPECT_EQ(Integer(StoredPrefs(), "Rated"), 1);
    }
}

// Online, signed in or not, the third start shows the promotion over the title;
// its later button takes it away, and the fourth start shows it again. Its
// first button opens the store page (none is configured: nothing opens) and
// ends the promotion: the fifth start shows none.
TEST_F(AnalyticsRoad, HeadlessThePromotionComesFromTheThirdStartUntilItIsFollowed)
{
    device = Device::Mouse;
    // The title's start-up (and with it the promotion) runs at every launch,
    // for a person who never signs in too.
    const std::string data = WriteData("  networkUp true\n", WithoutWebServices);
    for (int start = 1; start <= 5; ++start)
    {
        SCOPED_TRACE("start " + std::to_string(start));
        auto player = StartBy(device, data);
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        // A moment on the title, as a person takes: the first start's
        // bookkeeping is done a second after the title shows.
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 90));
        if (start == 3 || start == 4)
        {
            ASSERT_TRUE(player->waitForText("RoadProbe popup opened Promotion(Clone)", kGuardSeconds)) << player->output();
            EXPECT_EQ(ShownText(*player, "PromoTitle"), "[More to discover]");
            // Before any press it stands framed on Later: a Return meant for
            // Play keeps the person playing.
            EXPECT_EQ(Latest(*player, "RoadProbe focus "), "PromoLater") << player->output();
            if (start == 3)
                Type("key Return");
            else
            {
                ASSERT_NO_FATAL_FAILURE(Press(*player, "PromoOpen"));
            }
            ASSERT_TRUE(player->waitForText("RoadProbe popup closed Promotion(Clone)", kGuardSeconds)) << player->output();
            if (start == 4)
            {
                ASSERT_TRUE(player->waitForText("No store page on this machine.", kGuardSeconds)) << player->output();
                // And says so on screen; its OK goes back to the title.
                ASSERT_TRUE(player->waitForText("RoadProbe popup opened Message(Clone)", kGuardSeconds)) << player->output();
                EXPECT_EQ(ShownText(*player, "MessageText"), "[No store page on this machine.]");
                ASSERT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
                ASSERT_TRUE(player->waitForText("RoadProbe popup closed Message(Clone)", kGuardSeconds)) << player->output();
            }
        }
        // The title takes Play: nothing else stands in front of it but the
        // second start's rating prompt.
        ASSERT_NO_FATAL_FAILURE(PlayToThePlayMenu(*player, start == 2));
        Quit(*player);
        ExpectNoFault(player->output());
        EXPECT_EQ(Count(player->output(), "RoadProbe popup opened Promotion(Clone)"), start == 3 || start == 4 ? 1 : 0) << player->output();
        if (start == 3) { EXPECT_EQ(player->output().find("store page:"), std::string::npos) << player->output(); }
    }
    EXPECT_EQ(Integer(StoredPrefs(), "PromoShown"), 2);
}

// From the third start on, leaving a game for the title offers the rating
// first (once a run); its later button goes on to the title.
TEST_F(AnalyticsRoad, HeadlessLeavingAGameOffersTheRatingFromTheThirdStart)
{
    device = Device::Keys;
    const std::string data = WriteData();
    ASSERT_NO_FATAL_FAILURE(StartAndQuit(data));
    ASSERT_NO_FATAL_FAILURE(StartAndQuit(data));

    auto player = StartBy(device, data);
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    EXPECT_EQ(Count(player->output(), "RoadProbe popup opened RatePrompt(Clone)"), 0) << player->output();
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(*player));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened RatePrompt(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_EQ(Count(player->output(), "RoadProbe scene Title"), 1) << "the game stays until the offer is answered\n" << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "RateLater"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe scene Title", 2)) << player->output();

    // Once a run: the next game is left at once.
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "QuickPlay"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe driver state 2", 2)) << player->output();
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(*player));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe scene Title", 3)) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
    EXPECT_EQ(Count(player->output(), "RoadProbe popup opened RatePrompt(Clone)"), 1) << player->output();
}

// From the third start on, a save's OK offers the rating; its later button
// goes back to the game, which plays on, and no other screen comes.
TEST_F(AnalyticsRoad, HeadlessTheRatingOfferedAfterASaveGoesBackToTheGame)
{
    device = Device::Keys;
    const std::string data = WriteData("  networkUp true\n", WithoutWebServices);
    ASSERT_NO_FATAL_FAILURE(StartAndQuit(data));
    ASSERT_NO_FATAL_FAILURE(StartAndQuit(data));

    auto player = StartBy(device, data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    // The rating prompt, where this start shows one, comes before the play menu.
    const auto shown = [](const std::string& output) {
        return output.find("RoadProbe popup opened RatePrompt(Clone)") != std::string::npos || output.find("RoadProbe popup opened PlayMenu(Clone)") != std::string::npos;
    };
    ASSERT_TRUE(player->waitForOutput(shown, kGuardSeconds)) << player->output();
    if (RatePromptsUp(player->output()) > 0) { ASSERT_NO_FATAL_FAILURE(Press(*player, "RateLater")); }
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened PlayMenu(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "QuickPlay"));
    ASSERT_TRUE(player->waitForText("RoadProbe driver state 2", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuSave"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Slot1"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "DialogFirst"));
    // Past the ads' grace the save asks for an ad first; the local ad layer
    // has none, and its notice's OK goes on to the save.
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Dialog(Clone)", 2)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "DialogFirst"));
    ASSERT_NO_FATAL_FAILURE(Await(*player, "ToastButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "ToastButton"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Message(Clone)", kGuardSeconds)) << player->output();
    const int offers = Count(player->output(), "RoadProbe popup opened RatePrompt(Clone)");
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened RatePrompt(Clone)", offers + 1)) << player->output();
    // The offer is in front of a paused game.
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_EQ(Latest(*player, "RoadProbe driver state ").rfind("3 ", 0), 0u) << player->output();
    const int running = Count(player->output(), "RoadProbe driver state 2");
    ASSERT_NO_FATAL_FAILURE(Press(*player, "RateLater"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe driver state 2", running + 1)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_EQ(Count(player->output(), "RoadProbe scene Title"), 1) << player->output();
    EXPECT_EQ(Latest(*player, "RoadProbe driver state ").rfind("2 ", 0), 0u) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

} // namespace road_tests
} // namespace
