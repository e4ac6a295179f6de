// The online roads of joining: back after a quit, a late joiner, a friend who
// leaves before the start, join links, sharing the invitation and homes that
// never signed in.
#include "tests/scripts/app/road/OnlineRoad.h"

namespace
{
namespace road_tests
{
// B's app dies mid-game and B starts it again: the title's play menu offers
// the last room's Join (it is not there for a new player), found by the
// keys as the menu's other buttons, and its one press brings B back in step
// with A, both pads in both pictures.
TEST_F(OnlineRoad, HeadlessAJoinerBackAfterAQuitRejoinsFromThePlayMenuInOnePress)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 30));
    EXPECT_EQ(TextOf(b, "PlayMenuRejoin"), "absent") << "no online room yet\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForResults(pb, "PlayMenu(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Join(pb, code, true));
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    const PadRows still = PadRowsOf(a, "a-still.png");

    ASSERT_NO_FATAL_FAILURE(JoinerKilled());
    const int messages = Count(a.player->output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_NO_FATAL_FAILURE(BackAtThePlayMenu());
    ASSERT_NO_FATAL_FAILURE(TheWayBackCountsDown(again));
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*again.player, "PlayMenuRejoin"));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    // The server's first resume of the pair.
    const long resumed = std::atol(WaitForLine(*server, "kavrim-server: players 1 and 2 resume at frame ").c_str());
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_NE(TextOf(a, "Message(Clone)").find("Your friend is back. Play goes on."), std::string::npos) << Both();
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "MessageOk"));
    // B's console runs its first game of this start: the online one.
    const auto line = [](int game, long frame) { return "RoadProbe state game " + std::to_string(game) + " frame " + std::to_string(frame) + " "; };
    ASSERT_TRUE(a.player->waitForText(line(2, resumed + 120), kGuardSeconds)) << Both();
    ASSERT_TRUE(again.player->waitForText(line(1, resumed + 120), kGuardSeconds)) << Both();
    ExpectInStep(FrameHashes(a.player->output(), 2), FrameHashes(again.player->output(), 1), resumed + 1, resumed + 120);

    Use(a);
    Type("keydown Right");
    Use(again);
    Type("keydown Left");
    const long held = std::max(LastFrame(a), resumed + 120) + 120;
    ASSERT_TRUE(a.player->waitForText(line(2, held), kGuardSeconds)) << Both();
    ASSERT_TRUE(again.player->waitForText(line(1, held), kGuardSeconds)) << Both();
    for (Seat* s : {&a, &again}) ASSERT_TRUE(WaitForPads(*s->player, kRightBit, kLeftBit)) << Both();
    const PadRows moved[] = {PadRowsOf(a, "a-held.png"), PadRowsOf(again, "again-held.png")};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(moved[i].first, still.first) << "pad 1 held, as " << (i ? "B" : "A") << "'s picture shows";
        EXPECT_NE(moved[i].second, still.second) << "pad 2 held, as " << (i ? "B" : "A") << "'s picture shows";
    }
    EXPECT_EQ(moved[0], moved[1]) << "the two pictures show the pads alike";
    for (Seat* s : {&a, &again})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// B's app dies mid-game; it starts again and its play menu offers the room's
// Join, but meanwhile A leaves on purpose: B's press says the game has ended
// (in its picture, and in the app's and the server's logs), and the play
// menu offers the room no more.
TEST_F(OnlineRoad, HeadlessAfterTheHostLeftOnPurposeTheLateJoinersJoinSaysTheGameEnded)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());
    ASSERT_NO_FATAL_FAILURE(JoinerKilled());
    ASSERT_NO_FATAL_FAILURE(BackAtThePlayMenu());

    // The lost friend's notice: its Leave.
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "StatusLeave"));
    ASSERT_TRUE(server->waitForText("player 1 lost: left", kGuardSeconds)) << Both();
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();

    Use(again);
    const int messages = Count(again.player->output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_NO_FATAL_FAILURE(Press(*again.player, "PlayMenuRejoin"));
    ASSERT_TRUE(WaitForCount(*again.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(again, "Message(Clone)", "That online game has ended. Host a new one or ask your friend for a new code.")) << Both();
    EXPECT_GT(InkAround(again, "MessageText", "again-gone.png"), Pixels(200)) << "the words show in B's picture";
    EXPECT_NE(again.player->output().find("Online: that game has ended; its room is gone"), std::string::npos) << Both();
    EXPECT_TRUE(server->waitForText("refused 410 POST /lobby/join: That game has ended.", kGuardSeconds)) << Both();
    EXPECT_EQ(Count(again.player->output(), "RoadProbe scene Game"), 0) << "no game started\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*again.player, "MessageOk"));
    ASSERT_TRUE(WaitForResults(*again.player, "Message(Clone)", 1)) << Both();

    // The play menu again: the room is forgotten, no Join.
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForResults(*again.player, "PlayMenu(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(*again.player, 30));
    ASSERT_NO_FATAL_FAILURE(Press(*again.player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Sync(*again.player, 60));
    EXPECT_EQ(TextOf(again, "PlayMenuRejoin"), "absent") << Both();
    for (Seat* s : {&a, &again})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// B hosts and a friend joins, but leaves on purpose while B's game waits
// for its start: B is told that the friend left and the game has ended, and
// closing the message goes back to the title. The friend is the test, on
// the wire with a token of the lobby as an app of before would be.
TEST_F(OnlineRoad, HeadlessAPlayerWaitingForTheStartIsToldTheFriendLeft)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(b), code));
    EXPECT_EQ(TextOf(b, "OnlineConnectLabel"), "Waiting for a player…") << Both();

    // The friend's ticket, for the app and version of B's room (as the store holds it).
    std::string app, error;
    std::unique_ptr<KavrimServer::Store> store = KavrimServer::OpenSqliteStore(folder.path("server") + "/kavrim.db", error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Transaction([&] {
        const KavrimServer::Rows rows = store->Run("SELECT app FROM rooms WHERE code = $1", {KavrimServer::Value::Text(code)});
        if (!rows.empty()) app = rows[0].at(0).text;
        return true;
    }, error)) << error;
    const size_t colon = app.rfind(':');
    ASSERT_NE(colon, std::string::npos) << app;
    httplib::Client web("127.0.0.1", std::atoi(base.c_str() + base.rfind(':') + 1));
    httplib::Result in = web.Post("/account/signin", httplib::Params{{"first", "friend"}, {"second", "pw-friend-road"}, {"third", "Friend"}});
    ASSERT_TRUE(in && in->status == 200) << (in ? in->body : httplib::to_string(in.error()));
    const httplib::Headers bearer{{"Authorization", "Bearer " + servertest::DataMember(in->body, "token")}};
    httplib::Result joined = web.Post("/lobby/join", bearer, httplib::Params{{"first", app.substr(0, colon)}, {"second", app.substr(colon + 1)}, {"third", code}});
    ASSERT_TRUE(joined && joined->status == 200) << (joined ? joined->body : httplib::to_string(joined.error()));
    servertest::RawWireClient friendWire;
    const kavrim::online::NetReply0 session =
        servertest::OpenSession(friendWire, std::atoi(WaitForLine(*server, "listening on ").c_str()), servertest::DataMember(joined->body, "room"));
    ASSERT_TRUE(session.field1()) << session.field2();

    // Both in: B's game scene comes and waits for the friend's ready, which never comes.
    const int scenes = Count(b.player->output(), "RoadProbe scene Game");
    for (int i = 0; i < int(kGuardSeconds) * 10 && Count(b.player->output(), "RoadProbe scene Game") == scenes; ++i)
    {
        friendWire.Pump();
        usleep(100000);
    }
    ASSERT_GT(Count(b.player->output(), "RoadProbe scene Game"), scenes) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(*b.player, 30));
    friendWire.Pump();
    const int messages = Count(b.player->output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_TRUE(friendWire.Send(1, 9));
    ASSERT_TRUE(server->waitForText(" lost: left", kGuardSeconds)) << Both();
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "Your friend left the game. The online game has ended.")) << Both();
    EXPECT_GT(InkAround(b, "MessageText", "b-left-before-start.png"), Pixels(200)) << "the words show in B's picture";
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "MessageOk"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe scene Title", 2)) << Both();
    Quit(*b.player);
    ExpectNoFault(b.player->output());
}
// A join link: A hosts from the game menu; B plays a game of its own when a
// second start of B's app hands it the link (as the desktop does for a
// clicked link) and ends. B is asked first: Stay plays on; to a second
// link, Join leaves the game for the title, joins with the link's code and
// both play online.
TEST_F(OnlineRoad, HeadlessAJoinLinkHandedToTheRunningAppDuringAGameAsksFirstThenJoins)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));
    testsupport::Process& player = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(player));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    const int titles = Count(player.output(), "RoadProbe scene Title");

    // A second start, on B's home and data: it hands the link over and ends;
    // B is asked whether to leave the game for it.
    const auto handedOver = [&](int asked) {
        environment.SetHome(b.home);
        testsupport::Process second(VR_ROAD_PROBE_PLAYER,
                                    {"--data", b.data, "--headless", "--frames", "100000", "--open-url", "kavrim://join?code=" + code + "&from=road"},
                                    folder.path("b-second-" + std::to_string(asked) + ".txt"));
        ASSERT_TRUE(second.started()) << second.startError();
        EXPECT_EQ(second.wait(kGuardSeconds), 0) << second.output();
        EXPECT_NE(second.output().find("the link went to the player that runs already"), std::string::npos) << second.output();
        EXPECT_EQ(second.output().find("RoadProbe scene"), std::string::npos) << "the second start shows nothing\n" << second.output();
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog(Clone)", asked)) << Both();
        EXPECT_NE(TextOf(b, "Dialog(Clone)").find("A friend's join link came in. Leave this game and join theirs?"), std::string::npos) << Both();
        EXPECT_EQ(TextOf(b, "DialogFirst"), "Stay") << Both();
        EXPECT_EQ(TextOf(b, "DialogSecond"), "Join") << Both();
    };
    // Stay: the game goes on, and nothing is joined.
    ASSERT_NO_FATAL_FAILURE(handedOver(1));
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
    ASSERT_TRUE(WaitForResults(player, "Dialog(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(player, 60));
    EXPECT_EQ(Count(player.output(), "RoadProbe scene Title"), titles) << "Stay: still in the game\n" << Both();
    // Asked again, Join: to the title, and into A's game.
    ASSERT_NO_FATAL_FAILURE(handedOver(2));
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", titles + 1)) << Both();
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), 1, 60);
    QuitBoth();
}
// A join link the app is started with: B signed in on an earlier run; its
// app starts with A's link, goes from the boot scene to the title, joins and
// both play online.
TEST_F(OnlineRoad, HeadlessAStartWithAJoinLinkJoins)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    ASSERT_NO_FATAL_FAILURE(SignIn(StartSeat(b)));
    Quit(*b.player);
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));

    // B's next run: its input and commands start over.
    Use(b);
    std::ofstream(b.input) << "# typed as the test runs\n";
    std::remove(b.commands.c_str());
    environment.SetHome(b.home);
    std::vector<std::string> args = {"--data", b.data, "--size", WindowSize(), "--frames", "1000000", "--input", b.input, "--headless", "--frame-time",
                                     "0.0166666", "--service-base", base, "--identity-key", identity, "--open-url", "kavrim://join?code=" + code};
    b.player = std::make_unique<testsupport::Process>(VR_ROAD_PROBE_PLAYER, args, folder.path("b-linked.txt"));
    ASSERT_TRUE(b.player->started()) << b.player->startError();
    // A's online game is its second of the run (the menu's was the first); B's is its first.
    ASSERT_TRUE(a.player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe state game 1 frame 60 ", kGuardSeconds)) << Both();
    EXPECT_EQ(Count(b.player->output(), "RoadProbe scene Game"), 1) << Both();
    QuitBoth();
}
// Sharing the game's code: the host lobby's Share code, and the Share of
// the notice that the friend dropped out, each give the invitation, naming
// the game by its title, with the app's join link (the clipboard where there
// is one) and say so.
TEST_F(OnlineRoad, HeadlessShareGivesTheInvitationWithTheJoinLinkAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // A's data is a person's game's, which holds the game's title.
    Prepare(a, "a", "", [](std::string& text) {
        const std::string untitled = "  m_Name GameTitle\n  m_Script \"\"\n";
        const size_t at = text.find(untitled);
        ASSERT_NE(at, std::string::npos) << "the app's data names no game title";
        text.replace(at, untitled.size(), "  m_Name GameTitle\n  m_Script Road Racer\n");
    });
    Prepare(b, "b");
    std::string code;
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(Host(pa, code));
    const std::string message = "RoadProbe popup opened Message(Clone)";
    const std::string link = "kavrim://join?code=" + code;
    const auto sharedSays = [&](const char* control, int shares) {
        Use(a);
        const int before = Count(pa.output(), message);
        ASSERT_NO_FATAL_FAILURE(Press(pa, control));
        ASSERT_TRUE(WaitForCount(pa, message, before + 1)) << control << "\n" << Both();
        const std::string shown = TextOf(a, "Message(Clone)");
        EXPECT_NE(shown.find("Join me in Road Racer on Kavrim!"), std::string::npos) << shown;
        EXPECT_NE(shown.find(link), std::string::npos) << shown;
        EXPECT_NE(shown.find("No clipboard here (no window), so nothing was copied."), std::string::npos) << "headless: " << shown;
        EXPECT_GT(InkAround(a, "MessageText", "a-shared-" + std::to_string(shares) + ".png"), Pixels(200)) << "the words show in A's picture";
        ASSERT_NO_FATAL_FAILURE(Press(pa, "MessageOk"));
        ASSERT_TRUE(WaitForResults(pa, "Message(Clone)", shares)) << Both();
    };
    ASSERT_NO_FATAL_FAILURE(sharedSays("OnlineShare", 1));
    ASSERT_NO_FATAL_FAILURE(Join(StartSeat(b), code));
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(JoinerKilled());
    ASSERT_NO_FATAL_FAILURE(sharedSays("StatusShare", 2));
    Use(a);
    Quit(pa);
    ExpectNoFault(pa.output());
}

// Homes that never signed in: A's Online, Host asks A to sign in (who, on
// the sheet) and then hosts; B's start with A's join link asks the same and
// then joins. Neither is told that it is signed in no more.
TEST_F(OnlineRoad, HeadlessHomesThatNeverSignedInAreAskedToSignInAndThenHostAndJoin)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_TRUE(pa.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pa));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pa));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "MenuOnline"));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "OnlineHost"));
    ASSERT_TRUE(WaitForCount(pa, kSheetOpened, 1)) << "Host asks who signs in\n" << Both();
    ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(pa, "Player a", "the passphrase of a"));
    // Said in passing, the lobby next: no message stands before the code.
    std::string code;
    ASSERT_NO_FATAL_FAILURE(ShownCode(pa, "OnlineLinkLobby(Clone)", 0, code));
    EXPECT_EQ(Count(pa.output(), "RoadProbe popup opened Message(Clone)"), 0) << Both();

    Use(b);
    environment.SetHome(b.home);
    std::vector<std::string> args = {"--data", b.data, "--size", WindowSize(), "--frames", "1000000", "--input", b.input, "--headless", "--frame-time",
                                     "0.0166666", "--service-base", base, "--identity-key", identity, "--open-url", "kavrim://join?code=" + code};
    b.player = std::make_unique<testsupport::Process>(VR_ROAD_PROBE_PLAYER, args, b.output);
    ASSERT_TRUE(b.player->started()) << b.player->startError();
    ASSERT_TRUE(WaitForCount(*b.player, kSheetOpened, 1)) << "the link asks who signs in\n" << Both();
    ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(*b.player, "Player b", "the passphrase of b"));
    ASSERT_TRUE(a.player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe state game 1 frame 60 ", kGuardSeconds)) << Both();
    for (Seat* s : {&a, &b})
        EXPECT_EQ(s->player->output().find("You are not signed in any more."), std::string::npos) << Both();
    QuitBoth();
}
} // namespace road_tests
} // namespace
