#pragma once
// A person at the app on a host of a test network: the road's player (the
// real player on the app's data, a home new to the app) started in the
// host's namespace and driven only by the person's input, through the road
// fixture (keys typed into the player's input script); the road probe prints
// what the player shows. People play side by side, each from a thread of the
// test's own: a person's helpers touch only its own files, and its home goes
// to its player in the player's environment, not the test process's.
#include <future>
#include <set>

#include "tests/platform/link/LinkNetworkPair.h"
#include "tests/scripts/app/road/RoadFixture.h"

namespace networkroad
{

using linktest::kHashEvery;

class Person : public road_tests::SaveRoad
{
public:
    using Road::SetUpTestSuite;

    // `extra` are field lines of the road probe (a link port, say); `options`
    // the player's own (the web services' base and the identity key).
    Person(const testsupport::TestNetwork& net, int host, const std::string& name, const std::string& extra,
           const std::vector<std::string>& options)
        : name_(name)
    {
        // The keyboard: the lobby's code is typed into its field.
        device = road_tests::Device::Keys;
        std::ofstream(input) << "# typed as the test runs\n";
        const std::string home = folder.path("home");
        std::filesystem::create_directories(home);
        std::vector<std::string> environment = {"HOME=" + home};
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) environment.push_back(std::string(variable) + "=" + home + "/" + variable);
        launch = [&net, host, name, environment](const std::string& program, const std::vector<std::string>& args) {
            return net.start(host, program, args, name + ".txt", environment);
        };
        data_ = WriteData("  networkUp true\n" + extra);
        startArguments = options;
    }
    // A person on this machine (the two link on the loopback's own link):
    // the home goes to the person's player only, set just while it starts.
    Person(const std::string& name, const std::string& extra, const std::vector<std::string>& options = {}) : name_(name)
    {
        device = road_tests::Device::Keys;
        std::ofstream(input) << "# typed as the test runs\n";
        launch = [this, name](const std::string& program, const std::vector<std::string>& args) {
            environment.SetHome(folder.path("home"));
            auto started = std::make_unique<testsupport::Process>(program, args, folder.path(name + ".txt"));
            environment.Restore();
            return started;
        };
        data_ = WriteData("  networkUp true\n" + extra);
        startArguments = options;
    }
    void TestBody() override {}

    testsupport::Process& Begin()
    {
        player = Start(data_, startArguments);
        return *player;
    }
    // What the player said, but for its hash lines (one a frame).
    std::string Output() const
    {
        std::string said = "--- " + name_ + "\n";
        std::istringstream lines(player ? player->output() : std::string());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("RoadProbe state game ", 0) != 0) said += line + "\n";
        return said;
    }

    // At the title: the sign-in button (the sheet, in a home with no player
    // yet, filled as this person), the message that says so, its OK.
    void SignIn()
    {
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", road_tests::kGuardSeconds)) << Output();
        playerName = "Person " + name_;
        passphrase = "the passphrase of " + name_;
        const int sheets = Count(player->output(), kSheetOpened), messages = Count(player->output(), "RoadProbe popup opened Message(Clone)");
        ASSERT_NO_FATAL_FAILURE(Press(*player, "SignInButton"));
        ASSERT_NO_FATAL_FAILURE(FillTheSheetIfAsked(*player, sheets, "RoadProbe popup opened Message(Clone)", messages));
        ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Output();
        ASSERT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
        ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(*player, "[Sign out]"));
    }

    // Signed in, from a game's pause menu: Online, then Host or Join.
    void OpenOnline(const std::string& choice)
    {
        ASSERT_NO_FATAL_FAILURE(SignIn());
        ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(*player));
        ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuOnline"));
        ASSERT_NO_FATAL_FAILURE(Press(*player, choice));
        ASSERT_TRUE(player->waitForText("RoadProbe popup opened OnlineLinkLobby(Clone)", road_tests::kGuardSeconds)) << Output();
    }

    // From the title's play menu: Link, then Host or Join.
    void OpenLink(const std::string& choice)
    {
        ASSERT_NO_FATAL_FAILURE(ToTheLinkModes());
        ASSERT_NO_FATAL_FAILURE(Press(*player, choice));
        ASSERT_TRUE(player->waitForText("RoadProbe popup opened ModesLinkLobby(Clone)", road_tests::kGuardSeconds)) << Output();
    }
    // Hosts from the title: `listening` false when the link could not listen
    // on its port (another program holds it) and no lobby opened.
    void HostLink(bool& listening)
    {
        ASSERT_NO_FATAL_FAILURE(ToTheLinkModes());
        listening = HostsALink(*player);
    }
    void ToTheLinkModes()
    {
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", road_tests::kGuardSeconds)) << Output();
        ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(*player, "LinkButton"));
    }

    // The code the host's lobby shows, as the probe reads it.
    std::string ShownCode(const std::string& lobby)
    {
        std::string code;
        EXPECT_TRUE(WaitForTheCode(*player, lobby, lobby.rfind("ModesLinkLobby", 0) == 0 ? 1 : 0, code)) << Output();
        return code;
    }

    // The joiner's lobby: the code typed into its field, then its connect.
    void TypeTheCode(const std::string& field, const std::string& code, const std::string& connect)
    {
        ASSERT_NO_FATAL_FAILURE(Press(*player, field));
        Type("text \"" + code + "\"");
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
        ASSERT_NO_FATAL_FAILURE(Press(*player, connect));
    }

    void PressControl(const std::string& control) { ASSERT_NO_FATAL_FAILURE(Press(*player, control)); }
    // The pause key opens the pause menu (its one-time hint answered); the
    // menu's Resume plays on.
    void PauseTheGame() { ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player)); }
    int PauseMenus() const { return Count(player->output(), "RoadProbe popup opened GameMenu(Clone)"); }
    void ResumeTheGame()
    {
        const int running = Count(player->output(), "RoadProbe driver state 2");
        ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuResume"));
        ASSERT_TRUE(WaitForCount(*player, "RoadProbe driver state 2", running + 1)) << Output();
    }
    void Hold(const std::string& key, bool down) { Type(std::string(down ? "keydown " : "keyup ") + key); }

    // The status popup's texts now, over as many lines as they take.
    std::string StatusText()
    {
        const std::string shown = Ask(*player, "text StatusPopup(Clone)");
        return shown.size() < 2 ? "" : shown.substr(1, shown.size() - 2);
    }

    // Until the status popup's texts are as `wanted` says, read every few
    // frames; false once the guard's time passed or the player ended.
    bool WaitForStatus(const std::function<bool(const std::string&)>& wanted)
    {
        bool seen = false;
        SyncUntil(*player, [&] { return player->wait(0) != -1 || (seen = wanted(StatusText())); });
        return seen;
    }
    bool WaitForStatus(const std::string& wanted)
    {
        return WaitForStatus([&](const std::string& text) { return text.find(wanted) != std::string::npos; });
    }

    int StatusPopups() const { return Count(player->output(), "RoadProbe popup opened StatusPopup(Clone)"); }
    int StatusPopupsClosed() const { return Count(player->output(), "RoadProbe popup closed StatusPopup(Clone)"); }
    bool WaitForStatusPopups(int count) const { return WaitForCount(*player, "RoadProbe popup opened StatusPopup(Clone)", count); }
    bool WaitForStatusPopupsClosed(int count) const { return WaitForCount(*player, "RoadProbe popup closed StatusPopup(Clone)", count); }

    // The console's state at each frame of the games from `game` on (a
    // later game's line of a frame replaces an earlier one's): its "play"
    // hash, without the sound generator's noise register, which runs on from
    // counters of the player's own (two consoles linked from their own boots
    // part there, and there alone).
    std::map<long, std::string> Hashes(int game) const
    {
        std::map<long, std::string> hashes;
        road_tests::ForEachWholeLine(player->output(), [&](const std::string& line) {
            int g = 0;
            long frame = 0;
            char play[32] = {};
            if (std::sscanf(line.c_str(), "RoadProbe state game %d frame %ld hash %*s play %31s", &g, &frame, play) == 3 && g >= game)
                hashes[frame] = play;
        });
        return hashes;
    }
    bool WaitForFrame(int game, long frame) const
    {
        return player->waitForText("RoadProbe state game " + std::to_string(game) + " frame " + std::to_string(frame) + " ", road_tests::kGuardSeconds);
    }
    long LastFrame(int game) const
    {
        const auto hashes = Hashes(game);
        return hashes.empty() ? 0 : hashes.rbegin()->first;
    }

    // The link signal grades the player showed, in order.
    std::vector<int> Signals() const
    {
        std::vector<int> signals;
        road_tests::ForEachWholeLine(player->output(), [&](const std::string& line) {
            if (int s = 0; std::sscanf(line.c_str(), "RoadProbe signal %d", &s) == 1) signals.push_back(s);
        });
        return signals;
    }

    // The rows of the pads' words in the window's picture now.
    std::pair<std::string, std::string> PadRows(const std::string& picture)
    {
        testsupport::Picture shown;
        std::string error;
        EXPECT_TRUE(testsupport::readPng(Picture(*player, name_ + "-" + picture), shown, error)) << error;
        return PadRowsIn(shown);
    }

    void Leave()
    {
        Quit(*player);
        ExpectNoFault(player->output());
    }

    std::unique_ptr<testsupport::Process> player;

private:
    std::string name_, data_;
};

// Both consoles ran the same frames: the same hash at every checkpoint from
// `from` to `to` (each reached by both).
inline void ExpectInStep(const Person& a, const Person& b, int game, long from, long to, const std::string& logs)
{
    const std::map<long, std::string> x = a.Hashes(game), y = b.Hashes(game);
    int checked = 0;
    for (long frame = (from + kHashEvery - 1) / kHashEvery * kHashEvery; frame <= to; frame += kHashEvery, ++checked)
    {
        ASSERT_TRUE(x.count(frame) && y.count(frame)) << "no hash at frame " << frame << "\n" << logs;
        EXPECT_EQ(x.at(frame), y.at(frame)) << "frame " << frame << "\n" << logs;
    }
    EXPECT_GT(checked, 0) << "no checkpoint from frame " << from << " to " << to << "\n" << logs;
}

// The words of the notice a person's partner sees while the person has paused.
inline const std::string kPausedNotice = "\nYour friend has paused the game. Play goes on when they come back.\n";

// Each in turn pauses from the pause key (its pause menu opens) and resumes
// from the menu's Resume: the other is told so meanwhile and its notice
// closes with the resume; the pausing one is told nothing.
inline void ExpectPausesInTurn(Person& a, Person& b, const std::function<std::string()>& logs)
{
    for (auto [pausing, other] : {std::pair<Person*, Person*>{&a, &b}, std::pair<Person*, Person*>{&b, &a}})
    {
        const int own = pausing->StatusPopups(), menus = pausing->PauseMenus(), told = other->StatusPopups(), closed = other->StatusPopupsClosed();
        ASSERT_NO_FATAL_FAILURE(pausing->PauseTheGame());
        EXPECT_EQ(pausing->PauseMenus(), menus + 1) << logs();
        ASSERT_TRUE(other->WaitForStatus(kPausedNotice)) << logs();
        // The probe answers a command before it looks for new popups in a
        // frame, so the notice's text can come before its opening.
        EXPECT_TRUE(other->WaitForStatusPopups(told + 1)) << logs();
        EXPECT_EQ(other->StatusPopups(), told + 1) << logs();
        ASSERT_NO_FATAL_FAILURE(pausing->ResumeTheGame());
        EXPECT_TRUE(other->WaitForStatusPopupsClosed(closed + 1)) << "the notice closes\n" << logs();
        EXPECT_EQ(pausing->StatusPopups(), own) << "the pausing one is told nothing\n" << logs();
    }
}

// Each holds a key of the pad's: both pads show, alike in both pictures, and
// each pad's row moved (each person plays a pad of its own).
inline void ExpectTheirOwnPads(Person& a, Person& b, int game, const std::string& logs)
{
    const auto stillA = a.PadRows("still.png"), stillB = b.PadRows("still.png");
    a.Hold("Right", true);
    b.Hold("Left", true);
    const long held = std::max(a.LastFrame(game), b.LastFrame(game)) + 90;
    ASSERT_TRUE(a.WaitForFrame(game, held) && b.WaitForFrame(game, held)) << logs;
    // Both pads held on both consoles: the keys came through the server when the machine let them.
    for (const Person* p : {&a, &b}) ASSERT_TRUE(road_tests::WaitForPads(*p->player, road_tests::kRightBit, road_tests::kLeftBit)) << logs;
    const auto movedA = a.PadRows("held.png"), movedB = b.PadRows("held.png");
    a.Hold("Right", false);
    b.Hold("Left", false);
    // Compared whole: the rows' bytes say nothing read out.
    EXPECT_TRUE(movedA == movedB) << "the two pictures show the pads alike\n" << logs;
    EXPECT_TRUE(movedA.first != stillA.first) << "pad 1 held, as A's picture shows\n" << logs;
    EXPECT_TRUE(movedA.second != stillA.second) << "pad 2 held, as A's picture shows\n" << logs;
    EXPECT_TRUE(stillA == stillB) << "the two pictures show the pads alike\n" << logs;
}

} // namespace networkroad
