// The save road across runs of the app: slots kept through a quit, sent up
// to the service and down on another machine, and writes cut by a kill.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <regex>
#include <set>
#include <thread>

#include <httplib.h>

#include "tests/scripts/app/road/RoadFixture.h"

namespace
{
namespace road_tests
{
// Saves and Continue without any web services, as a person meets them: each
// slot saved in one run, the app quit and started again, Continue and the
// slot; the continued game runs on from the saved state (its first frame is
// the one after the saved state's, where a new game begins at 0) and the
// slot's picture is the paused one.
class SaveAcrossRuns : public SaveRoad
{
protected:
    // Its runs meet the road's server: at the display's pace.
    SaveAcrossRuns() { backToBack = false; }
    void SetUp() override
    {
        SaveRoad::SetUp();
        device = Device::Mouse;
    }

    // A first run in the home: play some frames, save into the slot ("Later"
    // to the sign-in offer), play on a few frames and quit. The saved frame's number.
    unsigned SaveInARun(const std::string& data, const std::string& slot, int frames)
    {
        auto player = Restart(data);
        if (server) { EXPECT_NO_FATAL_FAILURE(SignInToTheServer(*player)); }
        EXPECT_NO_FATAL_FAILURE(ToTheGame(*player));
        EXPECT_TRUE(player->waitForText("RoadProbe state game 1 frame " + std::to_string(frames) + " ", kGuardSeconds)) << player->output();
        EXPECT_NO_FATAL_FAILURE(Pause());
        EXPECT_TRUE(player->waitForText("RoadProbe paused buffer written", kGuardSeconds)) << player->output();
        std::filesystem::copy_file(paused, folder.path("saved-" + slot + ".rgb"), std::filesystem::copy_options::overwrite_existing);
        EXPECT_NO_FATAL_FAILURE(CloseTheHint(*player));
        EXPECT_NO_FATAL_FAILURE(Press(*player, "MenuSave"));
        const int messages = Count(player->output(), "RoadProbe popup opened Message(Clone)");
        savedFrom = std::time(nullptr);
        EXPECT_NO_FATAL_FAILURE(Press(*player, slot));
        // Signed in to nothing, the sign-in is offered first: "Later" saves here.
        if (!server) { EXPECT_NO_FATAL_FAILURE(Press(*player, "DialogFirst")); }
        EXPECT_TRUE(WaitForCount(*player, "RoadProbe popup opened Message(Clone)", messages + 1)) << player->output();
        savedUntil = std::time(nullptr);
        EXPECT_EQ(ShownText(*player, "MessageTitle"), "[Saved]") << player->output();
        const std::vector<std::string> before = Hashes(player->output(), 1);
        unsigned saved = 0;
        EXPECT_TRUE(!before.empty() && std::sscanf(before.back().c_str(), "frame %u", &saved) == 1) << player->output();
        EXPECT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
        EXPECT_TRUE(player->waitForText("RoadProbe state game 1 frame " + std::to_string(saved + 3) + " ", kGuardSeconds)) << player->output();
        savingRun = player->output();
        Quit(*player);
        ExpectNoFault(player->output());
        return saved;
    }

    // A new run's slot list from the title's Continue; signed in to the
    // server, the stored sign-in comes back first and the cloud slots with it.
    std::unique_ptr<testsupport::Process> ToTheSlots(const std::string& data)
    {
        auto player = Restart(data);
        EXPECT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        if (server) { EXPECT_NO_FATAL_FAILURE(ExpectTheSignInButton(*player, "[Sign out]")); }
        EXPECT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
        EXPECT_NO_FATAL_FAILURE(Press(*player, "Continue"));
        EXPECT_NO_FATAL_FAILURE(Await(*player, "Slot1"));
        return player;
    }

    // Our reference server of this build on loopback ports the system picks;
    // every start after this one names its web services.
    // `webPort`: the port of a server run before on the same data, "0" for one the system picks.
    void Serve(const std::string& webPort = "0")
    {
        server = std::make_unique<testsupport::Process>(
            VR_KAVRIM_SERVER, std::vector<std::string>{"--host", "127.0.0.1", "--port", "0", "--web-port", webPort, "--data", folder.path("server")},
            folder.path("server.txt"));
        ASSERT_TRUE(server->started()) << server->startError();
        startArguments = {"--service-base", WaitForLine(*server, "web services on "), "--identity-key", folder.path("server") + "/identity"};
    }

    void TearDown() override
    {
        if (server && server->wait(0) == -1) server->signal(SIGKILL);
    }

    // The title's Sign in (the sign-in sheet filled when it asks), the service's "Signed in" message answered.
    void SignInToTheServer(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        const int sheets = Count(player.output(), kSheetOpened), messages = Count(player.output(), "RoadProbe popup opened Message(Clone)");
        ASSERT_NO_FATAL_FAILURE(Press(player, "SignInButton"));
        ASSERT_NO_FATAL_FAILURE(FillTheSheetIfAsked(player, sheets, "RoadProbe popup opened Message(Clone)", messages));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message(Clone)", messages + 1)) << player.output();
        EXPECT_EQ(ShownText(player, "MessageTitle"), "[Signed in]") << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
        ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(player, "[Sign out]"));
    }

    // The minutes a slot saved between `from` and `until` may show, in the
    // person's zone (the runs' TZ, five and a half hours east of UTC).
    static std::vector<std::string> ShownMinutes(std::time_t from, std::time_t until)
    {
        std::vector<std::string> minutes;
        for (std::time_t t = from - from % 60; t <= until; t += 60)
        {
            const std::time_t there = t + kZoneSeconds;
            std::tm parts{};
            gmtime_r(&there, &parts);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
            minutes.push_back(text);
        }
        return minutes;
    }
    static constexpr const char* kZone = "Asia/Kolkata";
    static constexpr std::time_t kZoneSeconds = 5 * 3600 + 30 * 60;

    std::unique_ptr<testsupport::Process> server;
    std::time_t savedFrom = 0, savedUntil = 0;

    // From the second start the ads' grace is over: the slot asks for an ad
    // first. The local ad layer has none; its notice's OK goes on to the slot.
    void ChooseSlot(testsupport::Process& player, const std::string& slot)
    {
        const int dialogs = Count(player.output(), "RoadProbe popup opened Dialog(Clone)");
        ASSERT_NO_FATAL_FAILURE(Press(player, slot));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog(Clone)", dialogs + 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
        ASSERT_NO_FATAL_FAILURE(Await(player, "ToastButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ToastButton"));
    }

    std::string Saves(const std::string& output) { return DataFolder(output) + "/Saves/"; }

    // The slot list as the window shows it now: the window's pixels of a box
    // about the middle of the slot picture that shows (written to `name`).
    std::vector<uint8_t> ShownSlotPicture(testsupport::Process& player, const std::string& name)
    {
        int x = 0, y = 0;
        Where(player, "SlotPicture", x, y);
        testsupport::Picture shown;
        std::string error;
        EXPECT_TRUE(testsupport::readPng(Picture(player, name), shown, error)) << error;
        std::vector<uint8_t> box;
        for (int by = y - Px(8); by <= y + Px(8); ++by)
            for (int bx = x - Px(12); bx <= x + Px(12); ++bx)
                if (bx >= 0 && by >= 0 && unsigned(bx) < shown.width && unsigned(by) < shown.height)
                    box.insert(box.end(), &shown.rgb[(size_t(by) * shown.width + size_t(bx)) * 3], &shown.rgb[(size_t(by) * shown.width + size_t(bx)) * 3 + 3]);
        return box;
    }

    // Each slot saved in one run of a home of its own, the app quit and
    // started again, Continue and the slot (`listed` looks at the slot list
    // first): the game runs on from the saved state (its first frame is the
    // one after the saved state's, where a new game begins at 0) and the
    // slot's picture is the paused one.
    void ExpectEachSlotContinues(const std::string& data, const std::function<void(int, testsupport::Process&)>& listed = {})
    {
        const std::pair<const char*, int> slots[] = {{"Slot1", 100}, {"Slot2", 140}, {"Slot3", 180}};
        for (int i = 0; i < 3; ++i)
        {
            const auto& [slot, frames] = slots[i];
            SCOPED_TRACE(slot);
            // A home each: the first start saves, the second continues (the
            // rating prompt of later starts is another road's).
            environment.SetHome(folder.path(std::string("home-") + slot));
            // A player each, who signs in as their own on the sign-in sheet.
            playerName = std::string("Player of ") + slot;
            const unsigned saved = savedFrames[i] = SaveInARun(data, slot, frames);
            savedStates[i] = Saves(savingRun) + std::to_string(i) + ".sav";
            auto player = ToTheSlots(data);
            if (listed) listed(i, *player);
            ASSERT_NO_FATAL_FAILURE(ChooseSlot(*player, slot));
            ASSERT_TRUE(player->waitForText("RoadProbe state game 1 frame " + std::to_string(saved + 3) + " ", kGuardSeconds)) << player->output();
            // The console before the load (frame 0), then the saved state played one frame on.
            const std::vector<std::string> continued = Hashes(player->output(), 1);
            ASSERT_GE(continued.size(), 2u) << player->output();
            EXPECT_EQ(continued[1].rfind("frame " + std::to_string(saved + 1) + " ", 0), 0u) << player->output();
            // The console the saving run played on: its next frames are the
            // saving run's, but for the noise generator's shift register.
            for (unsigned frame : {saved + 1, saved + 2})
            {
                const auto play = [&](const std::vector<std::string>& hashes) {
                    for (const std::string& h : hashes)
                        if (h.rfind("frame " + std::to_string(frame) + " ", 0) == 0) return h.substr(h.find(" play "));
                    return std::string("none");
                };
                EXPECT_EQ(play(continued), play(Hashes(savingRun, 1))) << "frame " << frame << "\n" << savingRun << "\n" << player->output();
            }
            const std::string saves = Saves(player->output());
            Quit(*player);
            ExpectNoFault(player->output());

            testsupport::Picture picture;
            std::string error;
            ASSERT_TRUE(testsupport::readPng(saves + std::to_string(i) + ".png", picture, error)) << error;
            const std::string frame = ReadText(folder.path(std::string("saved-") + slot + ".rgb"));
            ASSERT_EQ(frame.size(), size_t(kPictureWidth * kPictureHeight * 3));
            ASSERT_EQ(picture.rgb.size(), size_t(kPictureWidth * kGameRows * 3)) << "the game's drawn rows, whole";
            EXPECT_TRUE(std::equal(picture.rgb.begin(), picture.rgb.end(), frame.begin(), [](uint8_t b, char a) { return uint8_t(a) == b; }))
                << "the slot's picture is the saved frame";
        }
    }

    std::string savingRun, savedStates[3];
    unsigned savedFrames[3] = {};
};

// The slot list shows the saved slot's picture (the other two slots have none).
TEST_F(SaveAcrossRuns, HeadlessEachSlotSavedBeforeAQuitContinuesInTheNextRun)
{
    ExpectEachSlotContinues(WriteSaveData(), [&](int, testsupport::Process& player) {
        // A new run each slot: its first look.
        EXPECT_EQ(Ask(player, "find SlotPicture"), "shown") << player.output();
    });
}

// The same signed in to our reference server: each save goes up to the
// cloud slot of its own number, the slot list reads the saved minute in the
// person's zone, and the slot continues as without services. On another
// machine (a new home, where the second slot's player signs in with the same
// name and passphrase) the second slot comes down into the second slot with
// its picture (the saving home's file, byte for byte), listed with the same
// time and the same picture on screen, the other two empty, and continues there.
TEST_F(SaveAcrossRuns, HeadlessSignedInEachSlotGoesUpAtItsNumberAndContinuesInTheNextRun)
{
    ASSERT_NO_FATAL_FAILURE(Serve());
    environment.Set("TZ", kZone);
    const std::string data = WriteData("  networkUp true\n");
    std::map<int, std::string> listed;
    std::vector<uint8_t> pictureHere;
    ExpectEachSlotContinues(data, [&](int i, testsupport::Process& player) {
        EXPECT_TRUE(server->waitForText(": cloud slot " + std::to_string(i) + " stored\n", kGuardSeconds)) << server->output();
        const std::string shown = ShownText(player, "Slot" + std::to_string(i + 1));
        bool dated = false;
        for (const std::string& minute : ShownMinutes(savedFrom, savedUntil)) dated |= shown.find(minute) != std::string::npos;
        EXPECT_TRUE(dated) << shown << " shows none of the minutes the save took, in " << kZone;
        listed[i] = shown;
        if (i == 1) pictureHere = ShownSlotPicture(player, "list-here.png");
    });
    EXPECT_EQ(Count(server->output(), " stored\n"), 3) << server->output();

    // The second slot's player signs in on another machine with the same name and passphrase.
    environment.SetHome(folder.path("home-elsewhere"));
    playerName = "Player of Slot2";
    auto player = Restart(data);
    ASSERT_NO_FATAL_FAILURE(SignInToTheServer(*player));
    const std::string saves = DataFolder(player->output()) + "/Saves/";
    ASSERT_TRUE(WaitForFile(saves + "1.sav")) << player->output();
    EXPECT_EQ(ReadText(saves + "1.sav"), ReadText(savedStates[1]));
    // Its picture comes after it, written whole beside it.
    const std::string savedPicture = savedStates[1].substr(0, savedStates[1].size() - 4) + ".png";
    ASSERT_TRUE(WaitForFile(saves + "1.png")) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_TRUE(ReadText(saves + "1.png") == ReadText(savedPicture)) << "the picture that came down differs from the one saved";
    EXPECT_FALSE(std::filesystem::exists(saves + "0.sav"));
    EXPECT_FALSE(std::filesystem::exists(saves + "2.sav"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Continue"));
    // The download's time first, the service's once its list has come again.
    std::string shown;
    for (int i = 0; i < int(kGuardSeconds) * 10 && (shown = ShownText(*player, "Slot2")) != listed[1]; ++i) Sync(*player, 5);
    EXPECT_EQ(shown, listed[1]) << player->output();
    // The list shows the slot's picture as the saving home's list did, pixel for pixel.
    const std::vector<uint8_t> pictureThere = ShownSlotPicture(*player, "list-there.png");
    ASSERT_FALSE(pictureHere.empty());
    EXPECT_TRUE(pictureThere == pictureHere) << "the slot's picture on screen differs from the saving home's";
    std::set<std::array<uint8_t, 3>> colours;
    for (size_t at = 0; at + 2 < pictureThere.size(); at += 3) colours.insert({pictureThere[at], pictureThere[at + 1], pictureThere[at + 2]});
    EXPECT_GT(colours.size(), 1u) << "a picture, not a blank";
    const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}");
    EXPECT_FALSE(std::regex_search(ShownText(*player, "Slot1"), date)) << player->output();
    EXPECT_FALSE(std::regex_search(ShownText(*player, "Slot3"), date)) << player->output();
    // The first start on this machine: no ad before the slot.
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Slot2"));
    ASSERT_TRUE(player->waitForText("RoadProbe state game 1 frame " + std::to_string(savedFrames[1] + 2) + " ", kGuardSeconds)) << player->output();
    const std::vector<std::string> continued = Hashes(player->output(), 1);
    ASSERT_GE(continued.size(), 2u) << player->output();
    EXPECT_EQ(continued[1].rfind("frame " + std::to_string(savedFrames[1] + 1) + " ", 0), 0u) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

// Signed in to our reference server, a save goes up; the server stops, and
// the next save over the slot is kept here though its copy is not made; so
// is one while the service, back on its port, answers 503 as it does while
// its store is away. Each says so in its one message, with one OK, and that
// it goes up at the next sign-in. The next
// start, with the server back on its data, sends the slot up: the server
// holds the newest state byte for byte, as another machine's sign-in (the
// account copied over) brings it down into the slot.
TEST_F(SaveAcrossRuns, HeadlessASaveWhoseUploadFailedGoesUpAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(Serve());
    const std::string base = startArguments[1], port = base.substr(base.rfind(':') + 1);
    const std::string data = WriteData("  networkUp true\n");
    const std::string home = folder.path("home-first");
    environment.SetHome(home);
    auto player = Restart(data);
    ASSERT_NO_FATAL_FAILURE(SignInToTheServer(*player));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    const std::string saves = Saves(player->output());
    int messages = 0;
    constexpr const char* kToastOpened = "RoadProbe popup opened Toast(Clone)";
    constexpr const char* kToastClosed = "RoadProbe popup closed Toast(Clone)";
    // Pauses at `frame`, saves into the first slot (over it, "Replace"); the
    // saved state's bytes. The message says the slot and, when the copy in
    // the account was not made, that and why (`missed`), else that the
    // account has it too; nothing else opens beside it: the saving notice has gone.
    auto save = [&](unsigned frame, bool over, const std::string& missed) {
        EXPECT_TRUE(player->waitForText("RoadProbe state game 1 frame " + std::to_string(frame) + " ", kGuardSeconds)) << player->output();
        EXPECT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
        EXPECT_NO_FATAL_FAILURE(Press(*player, "MenuSave"));
        messages = Count(player->output(), "RoadProbe popup opened Message(Clone)");
        const int dialogs = Count(player->output(), "RoadProbe popup opened Dialog(Clone)");
        EXPECT_NO_FATAL_FAILURE(Press(*player, "Slot1"));
        if (over)
        {
            EXPECT_TRUE(WaitForCount(*player, "RoadProbe popup opened Dialog(Clone)", dialogs + 1)) << player->output();
            EXPECT_EQ(ShownText(*player, "DialogSecond"), "[Replace]") << player->output();
            EXPECT_NO_FATAL_FAILURE(Press(*player, "DialogSecond"));
        }
        EXPECT_TRUE(WaitForCount(*player, "RoadProbe popup opened Message(Clone)", messages + 1)) << player->output();
        EXPECT_NO_FATAL_FAILURE(Sync(*player, 30));
        EXPECT_EQ(ShownText(*player, "MessageTitle"), "[Saved]") << player->output();
        const std::string told = ShownText(*player, "MessageText"), out = player->output();
        EXPECT_EQ(told, "[Your game is saved in slot 1.\n" + (missed.empty() ? std::string("Saved on this device and in your account.")
                                                                       : "Saved on this device only: the copy in your account was not made. It goes up at the next sign-in.\n" + missed) + "]");
        EXPECT_EQ(Count(out, "RoadProbe popup opened Message(Clone)"), messages + 1) << out;
        EXPECT_EQ(Count(out, "RoadProbe popup opened Dialog(Clone)"), dialogs + over) << out;
        EXPECT_EQ(Count(out, kToastOpened), Count(out, kToastClosed)) << "a notice beside the message\n" << out;
        const std::string state = ReadText(saves + "0.sav");
        // Its OK takes the menus down, and play goes on.
        const int running = Count(player->output(), "RoadProbe driver state 2");
        EXPECT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
        EXPECT_TRUE(WaitForCount(*player, "RoadProbe driver state 2", running + 1)) << player->output();
        return state;
    };
    const std::string older = save(100, false, "");
    ASSERT_TRUE(server->waitForText(": cloud slot 0 stored\n", kGuardSeconds)) << server->output();
    server->signal(SIGTERM);
    ASSERT_NE(server->wait(kGuardSeconds), -1) << server->output();
    const std::string unsent = save(200, true, "The server cannot be reached. Check your connection and try again.");
    ASSERT_FALSE(unsent.empty());
    ASSERT_NE(unsent, older);
    {
        // The service on its port again, its store away: every request answered as the server answers then.
        httplib::Server away;
        std::atomic<int> asked{0};
        away.set_pre_routing_handler([&](const httplib::Request&, httplib::Response& res) {
            ++asked;
            res.status = 503;
            res.set_content(R"({"status":503,"code":503,"message":"The store is away; try again.","data":null})", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        });
        ASSERT_TRUE(away.bind_to_port("127.0.0.1", std::atoi(port.c_str()))) << "port " << port;
        std::thread serving([&] { away.listen_after_bind(); });
        const std::string newer = save(300, true, "The server could not do that right now. Try again later.");
        away.stop();
        serving.join();
        EXPECT_GT(asked.load(), 0) << "the upload reached the service";
        ASSERT_NE(newer, unsent);
    }
    const std::string newer = ReadText(saves + "0.sav");
    Quit(*player);
    // The web client logs each request that finds no server as an exception: those are the run's only ones.
    std::string output = player->output();
    const std::string unreachable = "Exception: Could not connect to the server.\n";
    for (size_t at; (at = output.find(unreachable)) != std::string::npos;) output.erase(at, unreachable.size());
    ExpectNoFault(output);

    ASSERT_NO_FATAL_FAILURE(Serve(port));
    ASSERT_EQ(startArguments[1], base) << "the server is back where the app knows it";
    auto again = Restart(data);
    ASSERT_TRUE(again->waitForText("RoadProbe scene Title", kGuardSeconds)) << again->output();
    ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(*again, "[Sign out]"));
    ASSERT_TRUE(server->waitForText(": cloud slot 0 stored\n", kGuardSeconds)) << "sent again at the start\n" << again->output() << server->output();
    EXPECT_EQ(ReadText(saves + "0.sav"), newer) << "the older copy replaced nothing";
    Quit(*again);
    ExpectNoFault(again->output());

    std::string account;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        if (entry.path().filename() == "game-services") account = entry.path().string();
    ASSERT_FALSE(account.empty()) << "the game services keep no account file";
    const std::string elsewhere = folder.path("home-elsewhere");
    const std::string there = elsewhere + account.substr(home.size());
    std::filesystem::create_directories(std::filesystem::path(there).parent_path());
    std::filesystem::copy_file(account, there);
    environment.SetHome(elsewhere);
    auto other = Restart(data);
    ASSERT_NO_FATAL_FAILURE(SignInToTheServer(*other));
    const std::string otherSaves = DataFolder(other->output()) + "/Saves/";
    ASSERT_TRUE(WaitForFile(otherSaves + "0.sav")) << other->output();
    for (int i = 0; i < int(kGuardSeconds) * 10 && ReadText(otherSaves + "0.sav") != newer; ++i) Sync(*other, 5);
    EXPECT_EQ(ReadText(otherSaves + "0.sav"), newer);
    Quit(*other);
    ExpectNoFault(other->output());
}

// Signed in to our reference server, where another player (signed in on
// another machine by name and password) has a score: the play menu's paged
// screen and the game menu's two-tab screen list the server's rows. The
// paged screen's Friends range is the player alone (no score yet: no own
// row, and the board says it holds none), Everyone lists the other player on each of Today, This
// week and All time; the game menu's Friends tab is empty, its Everyone tab
// the other player.
TEST_F(SaveAcrossRuns, HeadlessSignedInBothLeaderboardsListTheServersRows)
{
    ASSERT_NO_FATAL_FAILURE(Serve());
    {
        const std::string base = startArguments[1];
        httplib::Client web("127.0.0.1", std::atoi(base.c_str() + base.rfind(':') + 1));
        httplib::Result in = web.Post("/account/signin", httplib::Params{{"first", "zed"}, {"second", "pw-zed-road"}, {"third", "Zed"}});
        ASSERT_TRUE(in && in->status == 200) << (in ? in->body : httplib::to_string(in.error()));
        const size_t at = in->body.find("\"token\":\"") + 9;
        const std::string token = in->body.substr(at, in->body.find('"', at) - at);
        httplib::Result posted = web.Post("/data/scores", httplib::Headers{{"Authorization", "Bearer " + token}},
                                          httplib::Params{{"leaderboard", "kavrim.best"}, {"score", "777"}});
        ASSERT_TRUE(posted && posted->status == 200) << (posted ? posted->body : httplib::to_string(posted.error()));
    }
    const std::string data = WriteData("  networkUp true\n");
    auto player = Restart(data);
    ASSERT_NO_FATAL_FAILURE(SignInToTheServer(*player));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "LeaderboardsButton"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened LeaderboardPages", kGuardSeconds)) << player->output();
    // No score of one's own yet: no own row of blanks, and the board says it holds none.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(int(kGuardSeconds));
    while (ShownText(*player, "BoardEmpty") != "[No scores yet]")
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the empty board never said so\n" << player->output();
    EXPECT_EQ(ShownText(*player, "OwnRow"), "[absent]") << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "RangeEveryone"));
    for (const char* tab : {"TabToday", "TabWeek", "TabAllTime"})
    {
        SCOPED_TRACE(tab);
        if (std::string(tab) != "TabToday") { ASSERT_NO_FATAL_FAILURE(Press(*player, tab)); }
        ASSERT_EQ(Ask(*player, "rows PageRows 1"), "1 Zed 777") << player->output();
    }
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PagesClose"));

    ASSERT_NO_FATAL_FAILURE(Press(*player, "QuickPlay"));
    ASSERT_TRUE(player->waitForText("RoadProbe driver state 2", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(AnswerTheMenuHint(*player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(*player));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuLeaderboards"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Leaderboards", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "EveryoneTab"));
    ASSERT_EQ(Ask(*player, "rows BoardRows 1"), "1 Zed 777") << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "FriendsTab"));
    ASSERT_EQ(Ask(*player, "rows BoardRows 0"), "") << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

// A slot the loader refuses says so in the person's language and starts no
// game; the other slots stay as they were and the first still continues.
// The files are what a person may find there: a save cut short, one copied
// from another game's app (its cartridge key differs), a folder.
TEST_F(SaveAcrossRuns, HeadlessARefusedSlotSaysSoAndLeavesTheOtherSlots)
{
    const std::string data = WriteSaveData();
    const unsigned saved = SaveInARun(data, "Slot1", 100);
    const std::string saves = Saves(savingRun);
    const std::string good = ReadText(saves + "0.sav");
    ASSERT_GT(good.size(), 40u);
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* message;
        bool dated;
    };
    const Case cases[] = {
        {"cut short", [&](const std::string& path) { std::ofstream(path, std::ios::binary) << good.substr(0, good.size() / 2); },
         "This save is damaged and cannot be loaded.", true},
        {"another game's",
         [&](const std::string& path) {
             std::string other = good;
             other[12] = char(other[12] ^ 0x5a); // the key word the header carries
             std::ofstream(path, std::ios::binary) << other;
         },
         "This save belongs to another game and cannot be loaded here.", true},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "This save is damaged and cannot be loaded.", false},
    };
    const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}");
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        std::filesystem::remove_all(saves + "1.sav");
        k.make(saves + "1.sav");
        auto player = ToTheSlots(data);
        // Something is in the slot: a save shows its date, a folder none, as an empty slot.
        EXPECT_EQ(std::regex_search(ShownText(*player, "Slot2"), date), k.dated) << player->output();
        EXPECT_FALSE(std::regex_search(ShownText(*player, "Slot3"), date)) << player->output();
        EXPECT_TRUE(std::regex_search(ShownText(*player, "Slot1"), date)) << player->output();
        ASSERT_NO_FATAL_FAILURE(ChooseSlot(*player, "Slot2"));
        ASSERT_TRUE(player->waitForText("RoadProbe popup opened Message", kGuardSeconds)) << player->output();
        EXPECT_EQ(ShownText(*player, "MessageTitle"), "[Save not loaded]") << player->output();
        EXPECT_NE(ShownText(*player, "Message(Clone)").find(k.message), std::string::npos) << player->output();
        EXPECT_EQ(Count(player->output(), "RoadProbe driver state 2"), 0) << "no game ran\n" << player->output();
        ASSERT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
        ASSERT_TRUE(WaitForCount(*player, "RoadProbe scene Title", 2)) << player->output();
        // The first slot is as it was and still continues.
        EXPECT_EQ(ReadText(saves + "0.sav"), good);
        ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(*player, "Continue"));
        ASSERT_NO_FATAL_FAILURE(ChooseSlot(*player, "Slot1"));
        ASSERT_TRUE(player->waitForText("frame " + std::to_string(saved + 1) + " ", kGuardSeconds)) << player->output();
        Quit(*player);
    }
}

// A write cut off leaves its temporary file beside the slot; the next start removes it.
TEST_F(SaveAcrossRuns, HeadlessAnInterruptedSlotWriteLeavesNothingAfterTheNextStart)
{
    const std::string data = WriteSaveData();
    SaveInARun(data, "Slot1", 100);
    const std::string saves = Saves(savingRun);
    for (const char* left : {"0.sav.part.Ab12Cd", "1.sav.Xy34Zw"}) std::ofstream(saves + left) << "half a save";
    auto player = Restart(data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    Quit(*player);
    for (const auto& entry : std::filesystem::directory_iterator(saves))
        EXPECT_EQ(entry.path().filename().string().find(".sav."), std::string::npos) << entry.path();
    EXPECT_TRUE(std::filesystem::exists(saves + "0.sav"));
}

// Kills a process of the test's own, by its id, when a file of the watched
// folder meets an event (a name made, or renamed into place), the moment the
// event is read; a bounded wait.
class KillAtFileEvent
{
public:
    KillAtFileEvent(const std::string& folder, uint32_t mask, const std::string& name, bool prefix, pid_t pid)
        : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        armed_ = fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), mask) >= 0;
        if (armed_) watcher_ = std::thread([=, this] { Watch(name, prefix, pid); });
    }
    ~KillAtFileEvent()
    {
        stop_ = true;
        if (watcher_.joinable()) watcher_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool armed() const { return armed_; }
    bool fired() const { return fired_; }

private:
    void Watch(const std::string& name, bool prefix, pid_t pid)
    {
        alignas(inotify_event) char buffer[4096];
        for (int waited = 0; !stop_ && waited < int(kGuardSeconds) * 10; ++waited)
        {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string file = event->len ? event->name : "";
                if (prefix ? file.rfind(name, 0) == 0 : file == name)
                {
                    ::kill(pid, SIGKILL);
                    fired_ = true;
                    return;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_;
    bool armed_ = false;
    std::atomic<bool> stop_{false}, fired_{false};
    std::thread watcher_;
};

// A save cut off by kill -9 at each step of its write, into a new slot and
// over a slot saved before in the same run: after the next start the slot
// holds a state with the picture of that very state (the old save with the
// old picture, or the new with the new), never a state without its picture,
// and no file of the interrupted write is left.
TEST_F(SaveAcrossRuns, HeadlessASaveKilledMidWriteLeavesEachStateWithItsOwnPicture)
{
    const std::string data = WriteSaveData();
    struct Step
    {
        const char* what;
        uint32_t mask;
        const char* name;
        bool prefix;
        bool replacing;
    };
    const Step steps[] = {
        {"the state's working file made", IN_CREATE, "0.sav.part-", true, true},
        {"the state's working file whole", IN_MOVED_TO, "0.sav.part-", true, true},
        {"the picture's working file made", IN_CREATE, "0.png.part-", true, true},
        {"the state committed", IN_MOVED_TO, "0.sav", false, true},
        {"a new slot's working file whole", IN_MOVED_TO, "0.sav.part-", true, false},
        {"a new slot's state committed", IN_MOVED_TO, "0.sav", false, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& step = steps[i];
        SCOPED_TRACE(step.what);
        environment.SetHome(folder.path("home-killed-" + std::to_string(i)));
        auto player = Restart(data);
        ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
        const std::string saves = Saves(player->output());
        std::string oldState, oldPicture;
        int pauses = 0;
        // Pauses at `frame`, saves into the first slot (the sign-in "Later" at
        // the run's first save, which alone offers it, then "Replace" over a
        // filled slot); `kill` arms the watch first.
        bool offered = false;
        auto save = [&](unsigned frame, bool over, std::unique_ptr<KillAtFileEvent>* kill) {
            ASSERT_TRUE(player->waitForText("RoadProbe state game 1 frame " + std::to_string(frame) + " ", kGuardSeconds)) << player->output();
            ASSERT_NO_FATAL_FAILURE(Pause());
            ASSERT_TRUE(WaitForCount(*player, "RoadProbe paused buffer written", ++pauses)) << player->output();
            std::filesystem::copy_file(paused, folder.path("saved.rgb"), std::filesystem::copy_options::overwrite_existing);
            ASSERT_NO_FATAL_FAILURE(CloseTheHint(*player));
            ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuSave"));
            int dialogs = Count(player->output(), "RoadProbe popup opened Dialog(Clone)");
            ASSERT_NO_FATAL_FAILURE(Press(*player, "Slot1"));
            if (!offered)
            {
                ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Dialog(Clone)", ++dialogs)) << player->output();
                offered = true;
                if (kill && !over) *kill = std::make_unique<KillAtFileEvent>(saves, step.mask, step.name, step.prefix, player->pid());
                ASSERT_NO_FATAL_FAILURE(Press(*player, "DialogFirst"));
            }
            if (!over) return;
            ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Dialog(Clone)", dialogs + 1)) << player->output();
            if (kill) *kill = std::make_unique<KillAtFileEvent>(saves, step.mask, step.name, step.prefix, player->pid());
            ASSERT_NO_FATAL_FAILURE(Press(*player, "DialogSecond"));
        };
        if (step.replacing)
        {
            const int messages = Count(player->output(), "RoadProbe popup opened Message(Clone)");
            ASSERT_NO_FATAL_FAILURE(save(100, false, nullptr));
            ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Message(Clone)", messages + 1)) << player->output();
            oldState = ReadText(saves + "0.sav");
            oldPicture = ReadText(saves + "0.png");
            ASSERT_FALSE(oldPicture.empty()) << "the first save has its picture";
            ASSERT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
        }
        std::unique_ptr<KillAtFileEvent> kill;
        ASSERT_NO_FATAL_FAILURE(save(step.replacing ? 160 : 100, step.replacing, &kill));
        ASSERT_TRUE(kill && kill->armed());
        EXPECT_EQ(player->wait(kGuardSeconds), 128 + SIGKILL) << player->output();
        EXPECT_TRUE(kill->fired()) << player->output();
        kill.reset();
        const std::string newFrame = ReadText(folder.path("saved.rgb"));

        auto next = Restart(data);
        ASSERT_TRUE(next->waitForText("RoadProbe scene Title", kGuardSeconds)) << next->output();
        Quit(*next);
        ExpectNoFault(next->output());
        for (const auto& entry : std::filesystem::directory_iterator(saves))
        {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "0.sav" || name == "0.png") << name << " is left";
        }
        const bool state = std::filesystem::exists(saves + "0.sav"), picture = std::filesystem::exists(saves + "0.png");
        EXPECT_EQ(picture, state) << "a state has its picture, and a picture its state";
        if (!state || !picture) continue;
        if (step.replacing && ReadText(saves + "0.sav") == oldState)
        {
            EXPECT_EQ(ReadText(saves + "0.png"), oldPicture) << "the old state with the old picture";
            continue;
        }
        testsupport::Picture shown;
        std::string error;
        ASSERT_TRUE(testsupport::readPng(saves + "0.png", shown, error)) << error;
        ASSERT_EQ(newFrame.size(), size_t(kPictureWidth * kPictureHeight * 3));
        ASSERT_EQ(shown.rgb.size(), size_t(kPictureWidth * kGameRows * 3)) << "the game's drawn rows, whole";
        EXPECT_TRUE(std::equal(shown.rgb.begin(), shown.rgb.end(), newFrame.begin(), [](uint8_t b, char a) { return uint8_t(a) == b; }))
            << "the new state with the picture of its own frame";
    }
}

// The title's sign-in button with no web services: Sign in, Sign out, Sign
// in again, each press what the label says, the state kept as the label
// shows it, and no popup the person did not ask for. Each Sign in asks who
// signs in on the game services' sheet (Sign out forgot the player).
TEST_F(SaveAcrossRuns, HeadlessTheSignInButtonSignsInOutAndInAgain)
{
    const std::string data = WriteSaveData();
    auto player = Restart(data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(*player, "[Sign in]"));
    // A press before the game services have their local player shows its own
    // "connecting" toast (the person's press caused it): only boxes count.
    auto boxes = [&] {
        return Count(player->output(), "RoadProbe popup opened") - Count(player->output(), "RoadProbe popup opened Toast(Clone)") -
               Count(player->output(), kSheetOpened);
    };
    const int popups = boxes();
    int answered = 0;
    for (const auto& [label, stored] : {std::pair{"[Sign out]", 1}, std::pair{"[Sign in]", 0}, std::pair{"[Sign out]", 1}})
    {
        SCOPED_TRACE(label);
        const int sheets = Count(player->output(), kSheetOpened);
        ASSERT_NO_FATAL_FAILURE(Press(*player, "SignInButton"));
        if (stored == 1)
        {
            ASSERT_TRUE(WaitForCount(*player, kSheetOpened, sheets + 1)) << player->output();
            const int messages = Count(player->output(), "RoadProbe popup opened Message(Clone)");
            ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(*player, playerName, passphrase));
            // Without web services the sign-in says so: the person's press asked for it.
            ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Message(Clone)", messages + 1)) << player->output();
            EXPECT_EQ(ShownText(*player, "MessageTitle"), "[No game services]") << player->output();
            ASSERT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
            ++answered;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(*player, label));
        // Stored as the sign-in ends, which may be a frame after the button says so.
        EXPECT_TRUE(SyncUntil(*player, [&] { return Pref(*player, "GameServicesSignedIn") == std::to_string(stored); })) << player->output();
    }
    EXPECT_EQ(boxes(), popups + answered) << player->output();
    // Signed in, a save asks nothing of the sign-in.
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuSave"));
    const int messages = Count(player->output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Slot1"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Message(Clone)", messages + 1)) << player->output();
    EXPECT_EQ(ShownText(*player, "MessageTitle"), "[Saved]") << player->output();
    EXPECT_EQ(Count(player->output(), "RoadProbe popup opened Dialog"), 0) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}
} // namespace road_tests
} // namespace
