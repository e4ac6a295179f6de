// The link roads: two players of the app linked on the loopback, as the online
// roads' fixture starts them: leaving by the action menu or the pause menu's
// Title ends the link for both, a partner who never comes back is told, one
// stopped past the link's time-out is told it was lost as it continues, a
// link to another game is refused in words, and a host whose port another
// program holds is told so and hosts again once it is free.
#include <arpa/inet.h>

#include "scripts/app/frontend/RoomCode.h"
#include "tests/scripts/app/road/OnlineRoad.h"

namespace
{
namespace road_tests
{
// The action menu's Leave in a local link: Stay plays on with the partner, Leave ends the link for both.
TEST_F(OnlineRoad, HeadlessTheActionMenusLeaveInALinkAsksAndEachAnswerDoesWhatItSays)
{
    ASSERT_NO_FATAL_FAILURE(LinkedTogether());

    ASSERT_NO_FATAL_FAILURE(AskToLeaveFromTheActionMenu(a, 1));
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
    const int closed = Count(b.player->output(), "RoadProbe popup closed StatusPopup(Clone)"), menus = Count(a.player->output(), kMenuClosed),
              running = Count(a.player->output(), "RoadProbe driver state 2");
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogFirst"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup closed StatusPopup(Clone)", closed + 1)) << "B plays on\n" << Both();
    EXPECT_TRUE(WaitForCount(*a.player, kMenuClosed, menus + 1)) << "Stay: the pause menu went\n" << Both();
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe driver state 2", running + 1)) << "Stay: A plays on\n" << Both();
    // And goes on playing.
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 20));
    EXPECT_EQ(Latest(*a.player, "RoadProbe driver state ").rfind("2 ", 0), 0u) << Both();

    ASSERT_NO_FATAL_FAILURE(AskToLeaveFromTheActionMenu(a, 2));
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();
    Use(b);
    EXPECT_TRUE(WaitForTextOf(b, "StatusPopup(Clone)", "The link to the other device was lost.")) << Both();
    QuitBoth();
}

// B's app dies in a local link and does not come back: once the link's
// time to come back runs out A is told over its paused game that the game
// has ended, as online play tells it, and is at the title once it closes the message.
TEST_F(OnlineRoad, HeadlessALinkedPartnerWhoDoesNotComeBackEndsTheGameWithAWord)
{
    ASSERT_NO_FATAL_FAILURE(LinkedTogether());
    const int messages = Count(a.player->output(), "RoadProbe popup opened Message(Clone)");
    b.player->signal(SIGKILL);
    b.player->wait(kGuardSeconds);
    ASSERT_NO_FATAL_FAILURE(ToldTheGameEnded(a, messages, "Your friend did not come back in time. The game has ended."));
    EXPECT_EQ(Count(a.player->output(), "RoadProbe driver state 2"), 1) << "play never went on without the partner\n" << Both();
    ASSERT_NO_FATAL_FAILURE(AtTheTitleOnceRead(a));
}

// The frames a player runs between coming back and its lost link's word:
// its first frames' network pass finds the silence; a few more for the popup.
constexpr int kLostWithinFrames = 30;

class StoppedPartnerRoad : public OnlineRoad, public ::testing::WithParamInterface<Device>
{
};

// B's app is stopped (a machine put to sleep, a process suspended) past the
// link's time-out: A, who has heard nothing, gives B up. B continues: within a
// few frames it says that the link was lost, and its Leave, by the mouse or
// the keys, reaches the title.
TEST_P(StoppedPartnerRoad, HeadlessAPartnerStoppedPastTheTimeOutIsToldAtOnceAndLeaves)
{
    ASSERT_NO_FATAL_FAILURE(LinkedTogether());
    const std::string opened = "RoadProbe popup opened StatusPopup(Clone)";
    const int hostNotices = Count(a.player->output(), opened), notices = Count(b.player->output(), opened);
    b.player->signal(SIGSTOP);
    ASSERT_TRUE(WaitForCount(*a.player, opened, hostNotices + 1)) << "A gave B up\n" << Both();
    // A second of A's frames more: B's own silence from A is past the time-out
    // too as it goes on. A gave up a time-out after B's last word, and B may
    // have heard A a little later than that; A's words since wait unread for
    // B, and read first they would start B's silence over.
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 60));
    b.player->signal(SIGCONT);
    Use(b);
    const long back = std::atol(Ask(*b.player, "sync").c_str());
    ASSERT_TRUE(WaitForCount(*b.player, opened, notices + 1)) << Both();
    EXPECT_LE(std::atol(Ask(*b.player, "sync").c_str()) - back, kLostWithinFrames) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "StatusPopup(Clone)", "The link to the other device was lost.")) << Both();

    device = GetParam();
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "StatusLeave"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe scene Title", 2)) << Both();
    // The title's picture, once it has faded in: its Play in green.
    int cx = 0, cy = 0;
    ASSERT_NO_FATAL_FAILURE(Where(*b.player, "PlayButton", cx, cy));
    int pictures = 0;
    EXPECT_TRUE(SyncUntil(*b.player, [&] {
        testsupport::Picture shown;
        std::string error;
        if (!testsupport::readPng(Picture(*b.player, "b-title-" + std::to_string(++pictures) + ".png"), shown, error)) return false;
        int green = 0;
        for (int y = std::max(0, cy - Px(20)); y < std::min(int(shown.height), cy + Px(20)); ++y)
            for (int x = std::max(0, cx - Px(80)); x < std::min(int(shown.width), cx + Px(80)); ++x)
            {
                const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3];
                green += p[1] > p[0] + 40 && p[1] > p[2] + 40;
            }
        return green > Pixels(3000);
    })) << "the title's Play never showed\n" << Both();
    QuitBoth();
}
INSTANTIATE_TEST_SUITE_P(Devices, StoppedPartnerRoad, ::testing::Values(Device::Mouse, Device::Keys), DeviceParamName);

// Two players linked on this machine (the local link's own connection on the
// loopback): A hosts from the play menu's Link, B types A's room code and
// connects, and both play. A pauses, B is told (the two are linked); A
// leaves from its pause menu's Title: after the question A is at the title,
// and B's notice turns to the lost link.
TEST_F(OnlineRoad, HeadlessTwoLinkedPlayersAndThePauseMenusTitleEndsTheLinkForBoth)
{
    ASSERT_NO_FATAL_FAILURE(LinkedTogether());
    testsupport::Process &pa = *a.player, &pb = *b.player;

    const std::string notice = "RoadProbe popup opened StatusPopup(Clone)";
    Use(a);
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pa));
    ASSERT_TRUE(pb.waitForText(notice, kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(pa));
    ASSERT_TRUE(WaitForCount(pa, "RoadProbe scene Title", 2)) << Both();
    Use(b);
    const std::string lost = "[\nThe link to the other device was lost.\n Leave Retry]";
    EXPECT_TRUE(SyncUntil(pb, [&] { return Ask(pb, "text StatusPopup(Clone)") == lost; }, 10)) << Both();
    ASSERT_FALSE(HasFatalFailure());
    QuitBoth();
}

// B runs another game than A (a person's own cartridge, as kavrim-play packs
// it into the app's data) and joins A's link: both are told in words under
// the notice's heading that the link was refused and why, and each one's
// Leave takes it to the title.
TEST_F(OnlineRoad, HeadlessALinkToAnotherGameIsRefusedInWordsOnBoth)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::string linkPort, code;
    ASSERT_NO_FATAL_FAILURE(HostLinkOnAFreePort(linkPort, code));
    Prepare(b, "b", linkPort, [](std::string& text) {
        const std::string demo = "cartridges/demo/demo.blob";
        const size_t at = text.find(demo);
        ASSERT_NE(at, std::string::npos) << "the roads' player data changed";
        text.replace(at, demo.size(), "cartridges/video/video_lines224.blob");
    });

    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(JoinLink(pb, code));
    const std::string refused = "\nThe other device refused the link. Both devices must run the same game.\n";
    for (Seat* s : {&a, &b})
    {
        ASSERT_TRUE(s->player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
        EXPECT_TRUE(WaitForTextOf(*s, "StatusPopup(Clone)", refused)) << Both();
        EXPECT_GT(InkAround(*s, "StatusMessage", s->name + "-refused.png"), Pixels(200)) << "the words show in " << s->name << "'s picture";
        // Above them the notice's heading, in a line of its own.
        EXPECT_TRUE(WaitForTextOf(*s, "StatusTitle", "Notice")) << Both();
        EXPECT_GT(InkAround(*s, "StatusTitle", s->name + "-refused-heading.png"), Pixels(100)) << "the heading shows in " << s->name << "'s picture";
    }
    // Its Leave leaves for the title: the refused link has no game to go back to.
    for (Seat* s : {&a, &b})
    {
        Use(*s);
        ASSERT_NO_FATAL_FAILURE(Press(*s->player, "StatusLeave"));
        ASSERT_TRUE(WaitForCount(*s->player, "RoadProbe scene Title", 2)) << Both();
    }
    for (Seat* s : {&a, &b})
    {
        Use(*s);
        Quit(*s->player);
        // The link's own log and the notice say what was refused; the rest is the app's.
        std::istringstream lines(s->player->output());
        std::string app;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("link: ", 0) != 0 && line != refused.substr(1, refused.size() - 2)) app += line + "\n";
        ExpectNoFault(app);
    }
}
// Another program holds the link's port as A hosts: A is told in words that
// it cannot host, under which the play modes stay with their Host, and no
// lobby and no code show. Host again while the port is held tells it again;
// once the port is free Host hosts: A's lobby shows its own address's code,
// and B joins by it and both play.
TEST_F(OnlineRoad, HeadlessHostingALinkOnAPortAnotherProgramHoldsIsToldAndHostsOnceTheHolderIsGone)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    auto holder = std::make_unique<testsupport::BoundLoopbackPort>(SOCK_DGRAM);
    ASSERT_GT(holder->Port(), 0);
    const std::string linkPort = "  linkPort " + std::to_string(holder->Port()) + "\n";
    Prepare(a, "a", linkPort);
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(ToTheLinkModes(pa));
    const std::string cannot = "This device cannot host a link game right now: another program may be using the link's port. Close it and try again.";
    for (int tries = 1; tries <= 2; ++tries)
    {
        ASSERT_FALSE(HostsALink(pa)) << "try " << tries << "\n" << Both();
        ASSERT_FALSE(HasFailure());
        EXPECT_NE(TextOf(a, "Message(Clone)").find(cannot), std::string::npos) << Both();
        EXPECT_GT(InkAround(a, "MessageText", "a-cannot-host-" + std::to_string(tries) + ".png"), Pixels(200)) << "the words show in the picture";
        EXPECT_EQ(Ask(pa, "lobby ModesLinkLobby(Clone)"), "absent") << "no lobby, no code\n" << Both();
        ASSERT_NO_FATAL_FAILURE(Press(pa, "MessageOk"));
        ASSERT_TRUE(WaitForCount(pa, "RoadProbe popup closed Message(Clone)", tries)) << Both();
        // Still at the play modes, their Host there to try again.
        EXPECT_EQ(TextOf(a, "ModesHost"), "Host") << Both();
    }
    EXPECT_EQ(Count(pa.output(), "RoadProbe popup opened ModesLinkLobby(Clone)"), 0) << Both();

    holder.reset();
    ASSERT_TRUE(HostsALink(pa)) << Both();
    std::string code;
    ASSERT_NO_FATAL_FAILURE(ShownCode(pa, "ModesLinkLobby(Clone)", 1, code));
    in_addr loopback{};
    ASSERT_EQ(inet_pton(AF_INET, "127.0.0.1", &loopback), 1);
    EXPECT_EQ(Kavrim::DecodeRoomCode(std::u16string(code.begin(), code.end())), uint32_t(loopback.s_addr)) << code;
    Prepare(b, "b", linkPort);
    ASSERT_NO_FATAL_FAILURE(JoinLink(StartSeat(b), code));
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe driver state 2", kGuardSeconds)) << Both();
    QuitBoth();
}
} // namespace road_tests
} // namespace
