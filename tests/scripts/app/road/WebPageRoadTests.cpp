// The web pages as a person meets them, headless: the title's News draws our
// service's news page itself under the screen's bar (its red heading band in
// the picture; the bar's back, forward and close whole above it), a click on its link opens the older news (a blue band), the
// bar's back button brings the news again, Escape closes the page and the
// title is whole; the page's close button by the mouse likewise. With the
// service down, the page is the red error text; with no network to it, the
// app says the person is offline.

#include "tests/scripts/app/road/RoadFixture.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace road_tests
{
struct Rgb
{
    int r, g, b;
};
constexpr Rgb kNewsBand{192, 32, 32}, kOlderBand{32, 64, 192}, kTitleBackground{13, 20, 38};
// Window points: the page starts under the bar (9% of 480 high); its
// heading band, its link to the older news, the bar's back button.
constexpr int kBandX = 320, kBandY = 80, kLinkX = 300, kLinkY = 260, kBackX = 507, kBackY = 21;

class WebPageRoad : public Road
{
protected:
    // Its player fetches from the road's servers: at the display's pace.
    // Its pages are laid out for the 640 x 480 window its points name.
    WebPageRoad()
    {
        backToBack = false;
        AtFullSize();
    }
    ~WebPageRoad() override
    {
        if (server && server->wait(0) == -1) server->signal(SIGKILL);
    }

    void StartServer(const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args{"--host", "127.0.0.1", "--data", folder.path("server")};
        args.insert(args.end(), more.begin(), more.end());
        server = std::make_unique<testsupport::Process>(VR_KAVRIM_SERVER, args, folder.path("server.txt"));
        ASSERT_TRUE(server->started()) << server->startError();
        ASSERT_TRUE(server->waitForText("web services on ", kGuardSeconds)) << server->output();
        base = Last(server->output(), "web services on ");
    }

    // The page is drawn by its engine as fast as it can: pictures until one
    // shows that colour there, for the guard's time at most.
    bool Shows(testsupport::Process& player, int x, int y, Rgb want)
    {
        for (int i = 0; i < kGuardSeconds * 4; ++i)
        {
            const std::string path = Picture(player, "shown-" + std::to_string(++pictures) + ".png");
            testsupport::Picture shown;
            std::string error;
            if (testsupport::readPng(path, shown, error) && shown.width == 640 && shown.height == 480)
            {
                const uint8_t* p = &shown.rgb[(size_t(y) * 640 + size_t(x)) * 3];
                if (std::abs(p[0] - want.r) < 12 && std::abs(p[1] - want.g) < 12 && std::abs(p[2] - want.b) < 12) return true;
                last = path;
            }
            Sync(player, 10);
        }
        return false;
    }

    // Any pixel of the page's part of the picture that is the error text's red.
    bool ShowsRedText(testsupport::Process& player)
    {
        for (int i = 0; i < kGuardSeconds * 4; ++i)
        {
            const std::string path = Picture(player, "shown-" + std::to_string(++pictures) + ".png");
            testsupport::Picture shown;
            std::string error;
            if (testsupport::readPng(path, shown, error) && shown.width == 640)
                for (size_t at = 640 * 3 * 60; at + 2 < shown.rgb.size(); at += 3)
                    if (shown.rgb[at] > 200 && shown.rgb[at + 1] < 60 && shown.rgb[at + 2] < 60) return true;
            Sync(player, 10);
        }
        return false;
    }

    // A page that did not load is warned of: the rest has no fault.
    void ExpectNoFaultBesideTheWarning(std::string output)
    {
        const std::string warning = "The page did not load: ";
        for (size_t at = output.find(warning); at != std::string::npos; at = output.find(warning, at)) output.erase(at, output.find('\n', at) - at);
        ExpectNoFault(output);
    }

    std::unique_ptr<testsupport::Process> server;
    std::string base, last;
    int pictures = 0;
};

TEST_F(WebPageRoad, HeadlessTheNewsPageIsDrawnItsLinkAndBackWorkAndItClosesByKeyAndMouse)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    for (Device d : {Device::Keys, Device::Mouse})
    {
        SCOPED_TRACE(DeviceName(d));
        startArguments = {"--service-base", base};
        auto started = StartAtHome(d, WriteData("  networkUp true\n"));
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "NewsButton"));
        EXPECT_TRUE(Shows(player, kBandX, kBandY, kNewsBand)) << "the news page's own band, last seen in " << last;
        ASSERT_NO_FATAL_FAILURE(ExpectTheCloseWholeAboveThePage(player, "WebCloseButton"));
        // Into the page: its link, then the bar's back.
        Type("click " + std::to_string(kLinkX) + " " + std::to_string(kLinkY));
        EXPECT_TRUE(Shows(player, kBandX, kBandY, kOlderBand)) << "the older news after its link, last seen in " << last;
        Type("click " + std::to_string(kBackX) + " " + std::to_string(kBackY));
        EXPECT_TRUE(Shows(player, kBandX, kBandY, kNewsBand)) << "the news again after back, last seen in " << last;
        if (d == Device::Keys)
            ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        else
            ASSERT_NO_FATAL_FAILURE(Press(player, "WebCloseButton"));
        // The title again, its own background where the page was.
        EXPECT_TRUE(Shows(player, 40, 460, kTitleBackground)) << "the title after the page closed, last seen in " << last;
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// The start-up notice: the app asks our service for it as it starts and keeps
// it in its preferences; a later start with the service down keeps the one
// it has, and one whose service tells a new one keeps that.
TEST_F(WebPageRoad, HeadlessTheStartUpNoticeIsFetchedAndKept)
{
    playerOptions = {"--verbose"};
    const std::string data = WriteData("  networkUp true\n");
    const auto stored = [&](const std::string& key) {
        std::string found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("home-keys")))
            if (entry.path().filename() == "playerprefs")
            {
                const std::string bytes = ReadText(entry.path().string());
                PlayerPrefsEntries prefs;
                std::string error;
                EXPECT_TRUE(ParsePlayerPrefs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), prefs, &error)) << error;
                if (prefs.count(key)) found = prefs[key].text;
            }
        return found;
    };
    const struct
    {
        const char* notice; // none: the service is down
        const char* kept;
    } starts[] = {{"Our servers rest on Friday from 8 to 9.", "Our servers rest on Friday from 8 to 9."},
                  {nullptr, "Our servers rest on Friday from 8 to 9."},
                  {"Friday's rest is over: thank you for waiting.", "Friday's rest is over: thank you for waiting."}};
    // Where the service is down: a port nothing listens on.
    const testsupport::RefusingLoopbackPort down;
    ASSERT_NE(down.Port(), 0);
    for (const auto& start : starts)
    {
        SCOPED_TRACE(start.notice ? start.notice : "the service down");
        if (start.notice)
            ASSERT_NO_FATAL_FAILURE(StartServer({"--notice", start.notice}));
        else
            base = "http://127.0.0.1:" + std::to_string(down.Port());
        startArguments = {"--service-base", base};
        auto started = StartAtHome(Device::Keys, data);
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_TRUE(player.waitForText(start.notice ? "kept the service's notice" : "the service's notice did not come", kGuardSeconds))
            << player.output();
        Quit(player);
        if (server)
        {
            server->signal(SIGTERM);
            server->wait(kGuardSeconds);
            server.reset();
        }
        EXPECT_EQ(stored("LatestNotice"), start.kept);
    }
}

// The services as a person names them, and what the terminal says of them:
// one that is down is said in one line; a server that is not ours,
// answering every address with its own 404 page, in one line without that
// page; one on another address of the loopback network gives its notice.
TEST_F(WebPageRoad, HeadlessEachServiceIsToldInOneLineWithoutItsPages)
{
    const std::string data = WriteData("  networkUp true\n");
    const testsupport::RefusingLoopbackPort down;
    ASSERT_NE(down.Port(), 0);
    testsupport::LoopbackWebServer notOurs;
    ASSERT_TRUE(notOurs.running()) << notOurs.error();
    const struct
    {
        const char* what;
        const char* said; // the one line of the cause; none for a service that answers
        const char* notShown;
    } cases[] = {
        {"the service down", "Could not connect to the server.", nullptr},
        {"a server that is not ours", "Not Found", "not found"},
        {"our service on 127.0.0.2", nullptr, "The service address is not allowed."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        playerOptions.clear();
        if (what == "our service on 127.0.0.2")
        {
            // The notice's line is a detail.
            playerOptions = {"--verbose"};
            std::vector<std::string> args{"--host", "127.0.0.2", "--data", folder.path("server"), "--notice", "Friday is a rest day."};
            server = std::make_unique<testsupport::Process>(VR_KAVRIM_SERVER, args, folder.path("server.txt"));
            ASSERT_TRUE(server->started()) << server->startError();
            ASSERT_TRUE(server->waitForText("web services on ", kGuardSeconds)) << server->output();
            base = Last(server->output(), "web services on ");
            ASSERT_EQ(base.rfind("http://127.0.0.2:", 0), 0u) << base;
        }
        else
            base = what == "the service down" ? "http://127.0.0.1:" + std::to_string(down.Port()) : notOurs.url("/ours-not");
        startArguments = {"--service-base", base};
        auto started = StartAtHome(Device::Keys, data, "home-" + std::to_string(&c - cases) + "-");
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        if (c.said)
        {
            ASSERT_TRUE(player.waitForText(c.said, kGuardSeconds)) << player.output();
            // The page list's request is on its way beside it.
            ASSERT_NO_FATAL_FAILURE(Sync(player, 60));
        }
        else
            ASSERT_TRUE(player.waitForText("kept the service's notice (21 characters)", kGuardSeconds)) << player.output();
        Quit(player);
        if (server)
        {
            server->signal(SIGTERM);
            server->wait(kGuardSeconds);
            server.reset();
        }
        const std::string output = player.output();
        if (c.notShown)
        {
            EXPECT_EQ(output.find(c.notShown), std::string::npos) << output;
        }
        if (c.said)
        {
            // Every line of the cause: the transfer's words either way it is said.
            int lines = 0;
            std::istringstream in(output);
            for (std::string line; std::getline(in, line);)
                lines += line.find("onnect") != std::string::npos || line.find("Not Found") != std::string::npos ||
                         line.find("Unknown Error") != std::string::npos;
            EXPECT_EQ(lines, 1) << output;
        }
    }
}

TEST_F(WebPageRoad, HeadlessWithTheServiceDownTheNewsPageIsTheErrorPage)
{
    const testsupport::RefusingLoopbackPort port;
    ASSERT_NE(port.Port(), 0);
    startArguments = {"--service-base", "http://127.0.0.1:" + std::to_string(port.Port())};
    auto started = StartAtHome(Device::Keys, WriteData("  networkUp true\n"));
    testsupport::Process& player = *started;
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "NewsButton"));
    EXPECT_TRUE(ShowsRedText(player)) << player.output();
    EXPECT_TRUE(player.waitForText("The page did not load: ", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    EXPECT_TRUE(Shows(player, 40, 460, kTitleBackground)) << "the title after the page closed, last seen in " << last;
    Quit(player);
    // The warning says why in the engine's words ("Connection refused").
    ExpectNoFaultBesideTheWarning(player.output());
}
// A machine whose network reaches no name (a cable in, no service behind
// it): the app takes itself for online, the news page's host is not found.
// The person is told they are offline, as News says when the app knows it,
// and the page with the engine's words goes; back to the title after.
TEST_F(WebPageRoad, HeadlessWithNoNetworkToTheNewsTheAppSaysItIsOffline)
{
    startArguments = {"--service-base", "http://news.kavrim-road.invalid"};
    auto started = StartAtHome(Device::Keys, WriteData("  networkUp true\n"));
    testsupport::Process& player = *started;
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "NewsButton"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player.output();
    const std::string said = ShownText(player, "Dialog(Clone)");
    EXPECT_NE(said.find("Offline"), std::string::npos) << said;
    EXPECT_NE(said.find("This needs an internet connection. Connect and try again."), std::string::npos) << said;
    EXPECT_EQ(said.find("resolv"), std::string::npos) << said;
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup closed Dialog", kGuardSeconds)) << player.output();
    EXPECT_TRUE(Shows(player, 40, 460, kTitleBackground)) << "the title after the notice, last seen in " << last;
    Quit(player);
    ExpectNoFaultBesideTheWarning(player.output());
}
} // namespace road_tests
} // namespace
