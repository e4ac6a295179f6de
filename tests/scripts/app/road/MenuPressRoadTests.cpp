// A press a menu used never reaches the game: the Return (or a controller's
// A) that resumes play, answers the hint or the saved message, or picks the
// slot to continue, or joins a link is still down as the game runs on, and
// the cartridge reads a short press as its Start tap (a controller's A as
// its B). The demo shows its buttons in its pad words; after each such press
// the word has none of them, and the same press made in play reaches it.
#include "tests/scripts/app/road/OnlineRoad.h"

namespace
{
namespace road_tests
{
// B, C, A, Start, Z, Y, X and Mode in the demo's pad word.
constexpr unsigned kButtonBits = 0x0FF0;

// Whether any word of the pad the probe printed from `from` on has a button
// (the second pad's is a linked partner's).
bool ButtonSeenSince(const std::string& output, size_t from, const char* pad = "RoadProbe word %x")
{
    bool seen = false;
    ForEachWholeLine(output.substr(std::min(from, output.size())), [&](const std::string& line) {
        if (unsigned w = 0; std::sscanf(line.c_str(), pad, &w) == 1 && (w & kButtonBits)) seen = true;
    });
    return seen;
}

struct MenuPress
{
    const char* name;
    Device device;
    // Plays to the point where the menu's press is made, makes it, and waits
    // until the game runs again; returns the output's length at the press.
    size_t (*play)(class MenuPressRoad&, testsupport::Process&);
};

class MenuPressRoad : public Road, public ::testing::WithParamInterface<MenuPress>
{
public:
    size_t Mark(testsupport::Process& player) { return player.output().size(); }

    // Return (a controller's A) held on the control as a person holds it, a
    // tenth of a second: the wait on the control that is up ends at the
    // frame it is read, and the press counts its frames from there, however
    // late a busy machine lets the lines land.
    void HoldReturn(const std::string& control)
    {
        const bool pad = device == Device::Controller;
        TypeAfter("wait-object " + control, pad ? std::vector<std::string>{"+0 buttondown a", "+6 buttonup a"}
                                                : std::vector<std::string>{"+0 keydown Return", "+6 keyup Return"});
    }

    // The control selected and Return held on it, the game running again
    // and a second of it passed; the output's length at the press.
    size_t ReturnOn(testsupport::Process& player, const std::string& control)
    {
        EXPECT_NO_FATAL_FAILURE(Sync(player, 30));
        const int running = Count(player.output(), "RoadProbe driver state 2");
        EXPECT_NO_FATAL_FAILURE(FocusByKeys(player, control));
        const size_t at = Mark(player);
        EXPECT_NO_FATAL_FAILURE(HoldReturn(control));
        EXPECT_TRUE(WaitForCount(player, "RoadProbe driver state 2", running + 1)) << player.output();
        EXPECT_NO_FATAL_FAILURE(Sync(player, 60));
        return at;
    }

    static size_t Resume(MenuPressRoad& r, testsupport::Process& player)
    {
        EXPECT_NO_FATAL_FAILURE(r.ToTheGame(player));
        EXPECT_NO_FATAL_FAILURE(r.PauseToTheMenu(player));
        return r.ReturnOn(player, "MenuResume");
    }

    // The first game by the mouse has the menu bar's hint up over running
    // play; its OK taken by the keyboard's Return.
    static size_t HintOk(MenuPressRoad& r, testsupport::Process& player)
    {
        EXPECT_NO_FATAL_FAILURE(r.ToTheGameUnanswered(player));
        EXPECT_NO_FATAL_FAILURE(r.Await(player, "HintClose"));
        r.device = Device::Keys;
        // Past the hint's short wait, so that the press closes it at once,
        // in the frame it goes down.
        EXPECT_NO_FATAL_FAILURE(r.Sync(player, 90));
        const size_t at = r.Mark(player);
        EXPECT_NO_FATAL_FAILURE(r.CloseTheHint(player));
        EXPECT_NO_FATAL_FAILURE(r.Sync(player, 60));
        return at;
    }

    static void Save(MenuPressRoad& r, testsupport::Process& player)
    {
        EXPECT_NO_FATAL_FAILURE(r.ToTheGame(player));
        EXPECT_NO_FATAL_FAILURE(r.PauseToTheMenu(player));
        EXPECT_NO_FATAL_FAILURE(r.Press(player, "MenuSave"));
        EXPECT_NO_FATAL_FAILURE(r.Press(player, "Slot1"));
        // Signed in to nothing: the sign-in is offered, "Later" saves here.
        EXPECT_NO_FATAL_FAILURE(r.Press(player, "DialogFirst"));
        EXPECT_TRUE(WaitForFile(DataFolder(player.output()) + "/Saves/0.sav")) << player.output();
        EXPECT_NO_FATAL_FAILURE(r.Await(player, "MessageOk"));
    }

    static size_t SavedOk(MenuPressRoad& r, testsupport::Process& player)
    {
        Save(r, player);
        return r.ReturnOn(player, "MessageOk");
    }

    static size_t ContinueSlot(MenuPressRoad& r, testsupport::Process& player)
    {
        Save(r, player);
        EXPECT_NO_FATAL_FAILURE(r.FromTheSavedMessageBackToTheMenu(player));
        EXPECT_NO_FATAL_FAILURE(r.LeaveForTheTitle(player));
        EXPECT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
        EXPECT_NO_FATAL_FAILURE(r.Press(player, "PlayButton"));
        EXPECT_NO_FATAL_FAILURE(r.Press(player, "Continue"));
        EXPECT_NO_FATAL_FAILURE(r.Await(player, "Slot1"));
        return r.ReturnOn(player, "Slot1");
    }
};

TEST_P(MenuPressRoad, HeadlessTheMenusPressNeverReachesTheGame)
{
    const MenuPress& c = GetParam();
    // Online, no web services, signed in to nothing, as the save road plays.
    const std::string data = WriteData("  networkUp true\n", WithoutWebServices);
    auto player = StartBy(c.device, data);
    const size_t at = c.play(*this, *player);
    ASSERT_FALSE(HasFailure()) << player->output();
    EXPECT_FALSE(ButtonSeenSince(player->output(), at)) << "the game saw the menu's press\n" << player->output().substr(at);
    // The same press made in play is the game's.
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    EXPECT_TRUE(player->waitForOutput([&](const std::string& output) { return ButtonSeenSince(output, at); }, kGuardSeconds)) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

INSTANTIATE_TEST_SUITE_P(Presses, MenuPressRoad,
                         ::testing::Values(MenuPress{"ResumeByTheKeys", Device::Keys, &MenuPressRoad::Resume},
                                           MenuPress{"ResumeByTheController", Device::Controller, &MenuPressRoad::Resume},
                                           MenuPress{"HintOk", Device::Mouse, &MenuPressRoad::HintOk},
                                           MenuPress{"SavedMessageOk", Device::Keys, &MenuPressRoad::SavedOk},
                                           MenuPress{"ContinuesSlot", Device::Keys, &MenuPressRoad::ContinueSlot}),
                         [](const ::testing::TestParamInfo<MenuPress>& info) { return std::string(info.param.name); });

// The link lobby's Connect taken by Return, held as both games start and let
// go just after: neither console sees the joiner's pad press a button, and
// the same key pressed in play reaches both.
TEST_F(OnlineRoad, HeadlessTheLinkLobbysConnectHeldAsPlayStartsNeverReachesEitherGame)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::string linkPort, code;
    ASSERT_NO_FATAL_FAILURE(HostLinkOnAFreePort(linkPort, code));
    Prepare(b, "b", linkPort);
    testsupport::Process &pa = *a.player, &pb = StartSeat(b);
    device = Device::Keys;
    ASSERT_NO_FATAL_FAILURE(ToTheLinkModes(pb));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "ModesJoin"));
    ASSERT_NO_FATAL_FAILURE(EditField(pb, "ModesCodeInput"));
    Type("text \"" + code + "\"");
    for (int i = 0; i < 100 && ShownText(pb, "ModesCodeInputText") != "[" + code + "]"; ++i) ASSERT_NO_FATAL_FAILURE(Sync(pb, 2));
    ASSERT_EQ(ShownText(pb, "ModesCodeInputText"), "[" + code + "]") << Both();
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(pb, "ModesConnect"));
    const size_t fromA = pa.output().size(), fromB = pb.output().size();
    TypeAfter("wait-object ModesConnect", {"+20 keydown Return"});
    // Let go as soon as the game runs: a short press, which the game would
    // take as its Start tap (one held past two thirds of a second opens the menu).
    ASSERT_TRUE(pb.waitForText("RoadProbe driver state 2", kGuardSeconds)) << Both();
    Type("keyup Return");
    ASSERT_TRUE(pa.waitForText("RoadProbe driver state 2", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 60));
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 60));
    Use(b);
    EXPECT_FALSE(ButtonSeenSince(pb.output(), fromB, "RoadProbe pad2 word %x")) << "the joiner's game saw the lobby's press\n" << Both();
    EXPECT_FALSE(ButtonSeenSince(pa.output(), fromA, "RoadProbe pad2 word %x")) << "the host's game saw the lobby's press\n" << Both();
    // The same key pressed in play is the joiner's, on both consoles. The
    // probe reads the pads once a frame of the app, and on a busy machine the
    // console's own thread can run the tap's frames through between two of
    // them: the key is tapped again, as a person taps again, until each
    // console has shown it.
    const auto seen = [&](testsupport::Process& p) { return ButtonSeenSince(p.output(), &p == &pa ? fromA : fromB, "RoadProbe pad2 word %x"); };
    for (int tap = 0; tap < 10 && !(seen(pa) && seen(pb)); ++tap)
    {
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
        ASSERT_NO_FATAL_FAILURE(Sync(pb, 30));
    }
    EXPECT_TRUE(seen(pb)) << "the joiner's press did not reach its own game\n" << Both();
    EXPECT_TRUE(pa.waitForOutput([&](const std::string&) { return seen(pa); }, kGuardSeconds)) << "nor the host's\n" << Both();
    QuitBoth();
}
} // namespace road_tests
} // namespace
