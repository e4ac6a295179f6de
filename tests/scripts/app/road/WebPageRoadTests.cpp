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
#include "tests/support/net/TestNetwork.h"

namespace
{
namespace road_tests
{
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
        base = StartService(server, more);
        ASSERT_FALSE(base.empty());
    }

    // Any pixel of the page's part of the picture that is the error text's red.
    bool ShowsRedText(testsupport::Process& player)
    {
        for (int i = 0; i < kGuardSeconds * 4; ++i)
        {
            const std::string path = Picture(player, "shown-" + std::to_string(++pagePictures) + ".png");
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
    std::string base;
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
        EXPECT_TRUE(Shows(player, kBandX, kBandY, kNewsBand)) << "the news page's own band, last seen in " << lastShown;
        ASSERT_NO_FATAL_FAILURE(ExpectTheCloseWholeAboveThePage(player, "WebCloseButton"));
        // Into the page: its link, then the bar's back.
        Type("click " + std::to_string(kLinkX) + " " + std::to_string(kLinkY));
        EXPECT_TRUE(Shows(player, kBandX, kBandY, kOlderBand)) << "the older news after its link, last seen in " << lastShown;
        Type("click " + std::to_string(kBackX) + " " + std::to_string(kBackY));
        EXPECT_TRUE(Shows(player, kBandX, kBandY, kNewsBand)) << "the news again after back, last seen in " << lastShown;
        if (d == Device::Keys)
            ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        else
            ASSERT_NO_FATAL_FAILURE(Press(player, "WebCloseButton"));
        // The title again, its own background where the page was.
        EXPECT_TRUE(Shows(player, 40, 460, kTitleBackground)) << "the title after the page closed, last seen in " << lastShown;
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
// page; one on another address of the loopback network gives its notice;
// one whose notice is cut short on its way says so in one line naming it.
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
        {"a notice cut short", "its answer was cut short on the way (6 of 513 bytes came)", nullptr},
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
            base = WaitForLine(*server, "web services on ");
            ASSERT_EQ(base.rfind("http://127.0.0.2:", 0), 0u) << base;
        }
        else if (what == "a notice cut short")
        {
            notOurs.SetShortAnswer("/answer/pages/notice.txt", 200, "Friday", 513);
            base = notOurs.url("/answer");
        }
        else
            base = what == "the service down" ? "http://127.0.0.1:" + std::to_string(down.Port()) : notOurs.url("/ours-not");
        startArguments = {"--service-base", base};
        auto started = StartAtHome(Device::Keys, data, "home-" + std::to_string(&c - cases) + "-");
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        if (what == "a notice cut short")
        {
            ASSERT_TRUE(player.waitForText("The service's notice did not come from " + base + "/pages/notice.txt: " + c.said + "\n", kGuardSeconds))
                << player.output();
            ASSERT_NO_FATAL_FAILURE(Sync(player, 60));
        }
        else if (c.said)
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
    EXPECT_TRUE(Shows(player, 40, 460, kTitleBackground)) << "the title after the page closed, last seen in " << lastShown;
    Quit(player);
    // The warning says why in the engine's words ("Connection refused").
    ExpectNoFaultBesideTheWarning(player.output());
}
// The news on a machine of the player's own (a network namespace), its
// network as a person's may be: none at all (the loopback down, so that no
// name is found and no address reached, the app's own address or a named
// service), a service that refuses, one that answers, and none at first and
// then back, News pressed again. The app takes itself for online all the
// while. With no network the person is told they are offline, as News says
// when the app knows it, not in the engine's words on an error page (the
// question's back or OK closes it: the next News tries again); a service
// that refuses shows that page; the title is whole after each.
TEST_F(WebPageRoad, HeadlessTheNewsAsTheNetworkIs)
{
    // Namespaces of one's own, which an unprivileged user may have too.
    const std::string unshare = testsupport::findProgram("unshare"),
                      nsenter = testsupport::findProgram("nsenter"), ip = testsupport::findProgram("ip");
    const bool own =
        !unshare.empty() && !nsenter.empty() && !ip.empty() &&
        testsupport::runProgram(
            unshare, {"--user", "--map-root-user", "--net", "--", testsupport::findProgram("true")}, 30)
                .exitCode == 0;
    const char* ci = std::getenv("CI");
    const char* why = "the player's network of its own needs unshare, nsenter, ip and namespaces";
    if (!own && ci && std::string(ci) == "true") FAIL() << why;
    if (!own) GTEST_SKIP() << why;
    enum class Net
    {
        None,    // the loopback down
        Refuses, // up, nothing listens
        Serves,  // up, our service listens
    };
    const struct
    {
        const char* what;
        bool named; // the service named (else the app's own address)
        Net first, then;
    } cases[] = {
        {"no network, the app's own address", false, Net::None, Net::None},
        {"no network, a named service", true, Net::None, Net::None},
        {"the service refuses", true, Net::Refuses, Net::Refuses},
        {"the service answers", true, Net::Serves, Net::Serves},
        {"no network, then back", true, Net::None, Net::Serves},
    };
    // The service's place in the player's network, which is its alone.
    const std::string port = "8080", named = "http://localhost:" + port;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pid_t machine = 0;
        launch = [&](const std::string& program, const std::vector<std::string>& args) {
            std::vector<std::string> all{"--user", "--map-root-user", "--net", "--", program};
            all.insert(all.end(), args.begin(), args.end());
            auto player = std::make_unique<testsupport::Process>(unshare, all, folder.path("player.txt"));
            machine = player->pid();
            return player;
        };
        startArguments =
            c.named ? std::vector<std::string>{"--service-base", named} : std::vector<std::string>{};
        auto started = StartAtHome(Device::Keys, WriteData("  networkUp true\n"),
                                   "home-" + std::to_string(&c - cases) + "-");
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        std::unique_ptr<testsupport::Process> service;
        const auto bring = [&](Net net) {
            if (net == Net::None) return;
            const testsupport::RunResult up = testsupport::runProgram(
                nsenter,
                {"--target", std::to_string(machine), "--user", "--net", "--", ip, "link", "set", "lo", "up"},
                30);
            ASSERT_EQ(up.exitCode, 0) << up.describe();
            if (net != Net::Serves || service) return;
            service = std::make_unique<testsupport::Process>(
                nsenter,
                std::vector<std::string>{"--target", std::to_string(machine), "--user", "--net", "--",
                                         VR_KAVRIM_SERVER, "--host", "127.0.0.1", "--port", "0", "--web-port",
                                         port, "--data", folder.path("server")},
                folder.path("server.txt"));
            ASSERT_TRUE(service->started()) << service->startError();
            ASSERT_TRUE(service->waitForText("web services on ", kGuardSeconds)) << service->output();
        };
        for (const Net net : {c.first, c.then})
        {
            ASSERT_NO_FATAL_FAILURE(bring(net));
            const int dialogs = Count(player.output(), "RoadProbe popup opened Dialog"),
                      failed = Count(player.output(), "The page did not load: ");
            ASSERT_NO_FATAL_FAILURE(Press(player, "NewsButton"));
            if (net == Net::None)
            {
                // Asked at once, in the frame the page gave up.
                ASSERT_TRUE(WaitForCount(player, "The page did not load: ", failed + 1)) << player.output();
                ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
                const bool asked = Count(player.output(), "RoadProbe popup opened Dialog") == dialogs + 1;
                EXPECT_TRUE(asked) << "no offline question\n" << player.output();
                if (!asked) break;
                const std::string said = ShownText(player, "Dialog(Clone)");
                EXPECT_NE(said.find("Offline"), std::string::npos) << said;
                EXPECT_NE(said.find("This needs an internet connection. Connect and try again."),
                          std::string::npos)
                    << said;
                // Answered by back, or by its OK before the network comes back.
                if (c.then == Net::None)
                {
                    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
                }
                else
                {
                    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
                }
                ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Dialog", dialogs + 1))
                    << player.output();
            }
            else
            {
                if (net == Net::Refuses)
                {
                    EXPECT_TRUE(ShowsRedText(player)) << player.output();
                }
                else
                {
                    EXPECT_TRUE(Shows(player, kBandX, kBandY, kNewsBand))
                        << "the news page's own band, last seen in " << lastShown;
                }
                ASSERT_NO_FATAL_FAILURE(Key("Escape"));
                EXPECT_EQ(Count(player.output(), "RoadProbe popup opened Dialog"), dialogs)
                    << player.output();
            }
            EXPECT_TRUE(Shows(player, 40, 460, kTitleBackground))
                << "the title after the page or the question, last seen in " << lastShown;
            if (c.first == c.then) break;
        }
        Quit(player);
        ExpectNoFaultBesideTheWarning(player.output());
        if (service)
        {
            service->signal(SIGTERM);
            service->wait(kGuardSeconds);
        }
    }
}
} // namespace road_tests
} // namespace
