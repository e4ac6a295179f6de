// Two players of the app on one machine, each with a home of its own, against
// our reference server on loopback: both sign in, one hosts an online game
// from the game menu and shows its code, the other types the code and joins;
// both play in step, pause and resume (the other told so meanwhile), one's
// app dies and it comes back (the other told both), and the server goes and
// comes back (a retry of each brings them together again). Leaving from the
// pause menu ends an online game for both. The fixture is in OnlineRoad.h.
#include "tests/scripts/app/road/OnlineRoad.h"

namespace
{
namespace road_tests
{
TEST_F(OnlineRoad, HeadlessTwoPlayersFindLoseAndFindEachOtherAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));
    // The host's lobby says what it is and gives the code; it has no field to type in.
    EXPECT_EQ(TextOf(a, "OnlineLobbyTitle"), "Host") << Both();
    EXPECT_EQ(TextOf(a, "OnlineLobbyPrompt"), "Give your friend this code: ") << Both();
    EXPECT_EQ(TextOf(a, "OnlineCodeInput"), "absent") << Both();
    ASSERT_NO_FATAL_FAILURE(Join(StartSeat(b), code));
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    const PadRows still[] = {PadRowsOf(a, "a-still.png"), PadRowsOf(b, "b-still.png")};

    // A holds Right and B holds Left: both pads show in both pictures, and
    // both consoles run alike.
    Use(a);
    Type("keydown Right");
    Use(b);
    Type("keydown Left");
    const long held = std::max(LastFrame(a), LastFrame(b)) + 120;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(held), kGuardSeconds)) << Both();
    for (Seat* s : {&a, &b}) ASSERT_TRUE(WaitForPads(*s->player, kRightBit, kLeftBit)) << Both();
    const PadRows moved[] = {PadRowsOf(a, "a-held.png"), PadRowsOf(b, "b-held.png")};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(moved[i].first, still[i].first) << "pad 1 held, as " << (i ? "B" : "A") << "'s picture shows";
        EXPECT_NE(moved[i].second, still[i].second) << "pad 2 held, as " << (i ? "B" : "A") << "'s picture shows";
    }
    EXPECT_EQ(moved[0], moved[1]) << "the two pictures show the pads alike";
    Use(a);
    Type("keyup Right");
    Use(b);
    Type("keyup Left");
    const long released = held + 60;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(released), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), 1, released);

    // A pauses and resumes: B is told in words while A has paused, and plays on with A.
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe driver state 3", 2)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "StatusPopup(Clone)", "\nYour friend has paused the game. Play goes on when they come back.\n Leave")) << Both();
    EXPECT_GT(InkAround(b, "StatusMessage", "b-notice.png"), Pixels(200)) << "the notice's words show in B's picture";
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 30));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe driver state 2", 3)) << Both();
    ASSERT_TRUE(WaitForResults(*b.player, "StatusPopup(Clone)", 1)) << Both();
    const long resumedPlay = std::max(LastFrame(a), LastFrame(b)) + 120;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(resumedPlay), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), 1, resumedPlay);
    EXPECT_TRUE(server->waitForText(": pause\n", kGuardSeconds)) << Both();
    EXPECT_TRUE(server->waitForText(": continue\n", kGuardSeconds)) << Both();

    // A's app dies: B is told that A is gone and how A comes back. A starts
    // again on the same home, joins the same game by its code, B is told
    // that A is back, and both go on from the state B kept.
    a.player->signal(SIGKILL);
    a.player->wait(kGuardSeconds);
    ASSERT_TRUE(server->waitForText(" in\n", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "StatusPopup(Clone)", "Your friend dropped out.\nThey can come back within\n")) << Both();
    const std::string invitation = TextOf(b, "StatusPopup(Clone)");
    EXPECT_NE(invitation.find("Give your friend this code: "), std::string::npos) << Both();
    EXPECT_NE(invitation.find(code), std::string::npos) << Both();
    const int messages = Count(b.player->output(), "RoadProbe popup opened Message(Clone)");
    Prepare(again, "again");
    again.home = a.home;
    // Its sign-in is stored: it is signed in from the start, no press asked.
    ASSERT_NO_FATAL_FAILURE(Join(StartSeat(again), code, true));
    // The server's first resume of the pair.
    const long resumed = std::atol(WaitForLine(*server, "kavrim-server: players 1 and 2 resume at frame ").c_str());
    ASSERT_GT(resumed, resumedPlay) << Both();
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_NE(TextOf(b, "Message(Clone)").find("Your friend is back. Play goes on."), std::string::npos) << Both();
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "MessageOk"));
    const std::string later = FrameLine(resumed + 120);
    for (Seat* s : {&again, &b}) ASSERT_TRUE(s->player->waitForText(later, kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(again.player->output()), OnlineHashes(b.player->output()), resumed + 1, resumed + 120);

    // The server goes: both are told. A retry while it is away says so;
    // started again on its ports, a retry of each brings both back, in step
    // from where one of them was.
    const int gamePort = std::atoi(WaitForLine(*server, "listening on ").c_str());
    server->signal(SIGKILL);
    server->wait(kGuardSeconds);
    const std::string lost = "\nThe online connection was lost.\n Leave Retry";
    for (Seat* s : {&again, &b}) EXPECT_TRUE(WaitForTextOf(*s, "StatusPopup(Clone)", lost)) << Both();
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "StatusRetry"));
    EXPECT_TRUE(WaitForTextOf(b, "StatusPopup(Clone)", "The game server does not answer yet. Try again in a moment.")) << Both();
    ASSERT_NO_FATAL_FAILURE(StartServer(gamePort));
    for (Seat* s : {&again, &b})
    {
        Use(*s);
        // The retry is offered again 2 s after the last one.
        ASSERT_NO_FATAL_FAILURE(Sync(*s->player, 150));
        ASSERT_NO_FATAL_FAILURE(Press(*s->player, "StatusRetry"));
    }
    // The server's first start of the pair.
    const long restarted = std::atol(WaitForLine(*server, "kavrim-server: players 1 and 2 start at frame ").c_str());
    ASSERT_GT(restarted, resumed) << Both();
    const std::string afterRestart = FrameLine(restarted + 120);
    for (Seat* s : {&again, &b}) ASSERT_TRUE(s->player->waitForText(afterRestart, kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(again.player->output()), OnlineHashes(b.player->output()), restarted + 1, restarted + 120);
    // Each keeps its pad: the pictures show the two held as before the restart.
    Use(again);
    Type("keydown Right");
    Use(b);
    Type("keydown Left");
    const long heldAgain = std::max(LastFrame(again), LastFrame(b)) + 60;
    for (Seat* s : {&again, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(heldAgain), kGuardSeconds)) << Both();
    for (Seat* s : {&again, &b}) ASSERT_TRUE(WaitForPads(*s->player, kRightBit, kLeftBit)) << Both();
    EXPECT_EQ(PadRowsOf(again, "again-held.png"), moved[0]) << "A's pad and B's as they were";
    EXPECT_EQ(PadRowsOf(b, "b-held-again.png"), moved[1]) << "A's pad and B's as they were";
    Use(again);
    Type("keyup Right");
    Use(b);
    Type("keyup Left");

    // A pauses once more and B leaves from the notice, which asks first: B is back at the title.
    const std::string notice = "RoadProbe popup opened StatusPopup(Clone)";
    const int notices = Count(b.player->output(), notice);
    Use(again);
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForCount(*b.player, notice, notices + 1)) << Both();
    Use(b);
    const int dialogs = Count(b.player->output(), "RoadProbe popup opened Dialog(Clone)");
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "StatusLeave"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup opened Dialog(Clone)", dialogs + 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe scene Title", 2)) << Both();
    for (Seat* s : {&again, &b})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// A leaves an online game from its pause menu's Title: after the question
// A is at the title with its connection to the game server closed, and B is
// told that A left (not that A dropped out and may come back) and goes to
// the title by closing the message.
TEST_F(OnlineRoad, HeadlessThePauseMenusTitleEndsTheOnlineGameForBoth)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());

    Use(a);
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*a.player));
    const std::string notice = "RoadProbe popup opened StatusPopup(Clone)";
    ASSERT_TRUE(b.player->waitForText(notice, kGuardSeconds)) << Both();
    const int notices = Count(b.player->output(), notice);
    // Its Title says what it does in an online game, and so does its
    // question, whose first choice (Return) is Stay.
    EXPECT_EQ(TextOf(a, "MenuTitle"), "End game") << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "MenuTitle"));
    ASSERT_TRUE(a.player->waitForText("RoadProbe popup opened ConfirmPopup(Clone)", kGuardSeconds)) << Both();
    EXPECT_NE(TextOf(a, "ConfirmPopup(Clone)").find("Leaving ends the game for both players."), std::string::npos) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 10));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_TRUE(WaitForResults(*a.player, "ConfirmPopup(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 30));
    EXPECT_EQ(Count(a.player->output(), "RoadProbe scene Title"), 1) << "Stay: still in the game\n" << Both();
    EXPECT_EQ(server->output().find(" lost: left"), std::string::npos) << Both();
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(*a.player));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();
    ASSERT_TRUE(server->waitForText(" lost: left", kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened Message(Clone)", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "Your friend left the game. The online game has ended.")) << Both();
    EXPECT_EQ(Count(b.player->output(), notice), notices) << "no notice that A may come back\n" << Both();
    EXPECT_EQ(b.player->output().find("They can come back within"), std::string::npos) << Both();

    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "MessageOk"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe scene Title", 2)) << Both();
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 30));
    QuitBoth();
}

// B pauses; on A's notice of it the one button (which Start presses) asks
// first: Stay keeps A in the paused game with the notice back, Leave takes A
// to the title, and B is told that A left.
TEST_F(OnlineRoad, HeadlessLeavingWhileTheFriendHasPausedAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());

    Use(b);
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*b.player));
    const std::string notice = "RoadProbe popup opened StatusPopup(Clone)", dialog = "RoadProbe popup opened Dialog(Clone)";
    ASSERT_TRUE(a.player->waitForText(notice, kGuardSeconds)) << Both();
    Use(a);
    const int notices = Count(a.player->output(), notice);
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "StatusLeave"));
    ASSERT_TRUE(WaitForCount(*a.player, dialog, 1)) << Both();
    EXPECT_NE(ShownText(*a.player, "Dialog(Clone)").find("Leaving ends the game for both players."), std::string::npos) << Both();
    EXPECT_GT(InkAround(a, "DialogMessage", "a-ask.png"), Pixels(200)) << "the question shows in A's picture";
    EXPECT_EQ(Count(a.player->output(), "RoadProbe scene Title"), 1) << "still in the game\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogFirst"));
    ASSERT_TRUE(WaitForCount(*a.player, notice, notices + 1)) << "Stay: the notice again\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "StatusLeave"));
    ASSERT_TRUE(WaitForCount(*a.player, dialog, 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();
    ASSERT_TRUE(server->waitForText(" lost: left", kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened Message(Clone)", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "Your friend left the game. The online game has ended.")) << Both();
    EXPECT_GT(InkAround(b, "MessageText", "b-left.png"), Pixels(200)) << "the words show in B's picture";
    QuitBoth();
}

// B asks about leaving while A has paused (Start on the notice), and A goes
// on before B answers: Start again is Stay, the question's first choice, and
// takes B back into play, in step with A.
TEST_F(OnlineRoad, HeadlessStayingAfterTheFriendWentOnPlaysOn)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());

    Use(a);
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*a.player));
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
    Use(b);
    // Start (Return on the keyboard) presses the notice's button.
    ASSERT_NO_FATAL_FAILURE(Sync(*b.player, 10));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup opened Dialog(Clone)", 1)) << Both();
    // A second to read the question: the notice it replaced is gone by then.
    ASSERT_NO_FATAL_FAILURE(Sync(*b.player, 60));
    Use(a);
    const int running = Count(a.player->output(), "RoadProbe driver state 2");
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "MenuResume"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe driver state 2", running + 1)) << Both();
    ASSERT_TRUE(server->waitForText(": continue\n", kGuardSeconds)) << Both();
    // Start again answers the question with its first choice: Stay.
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Sync(*b.player, 30));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    const long later = std::max(LastFrame(a), LastFrame(b)) + 120;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(later), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), later - 60, later);
    QuitBoth();
}

// A's Pause, More, Leave in an online game asks; Stay takes A back into
// play with B, in step; asked again, Leave takes A to the title at once (no
// rating question keeps B waiting) and B is told that A left.
TEST_F(OnlineRoad, HeadlessTheActionMenusLeaveAsksAndEachAnswerDoesWhatItSays)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());
    ASSERT_NO_FATAL_FAILURE(AskToLeaveFromTheActionMenu(a, 1));
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(StayedAndPlayOnTogether(a, b));
    EXPECT_EQ(server->output().find(" lost: left"), std::string::npos) << Both();

    ASSERT_NO_FATAL_FAILURE(AskToLeaveFromTheActionMenu(a, 2));
    const int ratings = Count(a.player->output(), "RoadProbe popup opened RatePrompt");
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();
    EXPECT_EQ(Count(a.player->output(), "RoadProbe popup opened RatePrompt"), ratings) << Both();
    ASSERT_TRUE(server->waitForText(" lost: left", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "Your friend left the game. The online game has ended.")) << Both();
    QuitBoth();
}

// A's app dies and A does not come back: B's countdown (5 s, as this server
// tells its players) runs out, and B is told over its paused game that the
// game has ended; B is at the title once it closes the message.
TEST_F(OnlineRoad, HeadlessAPartnerWhoDoesNotComeBackInTimeEndsTheGameWithAWord)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether({"--return-seconds", "5"}));
    const int messages = Count(b.player->output(), "RoadProbe popup opened Message(Clone)");
    a.player->signal(SIGKILL);
    a.player->wait(kGuardSeconds);
    ASSERT_NO_FATAL_FAILURE(ToldTheGameEnded(b, messages, "Your friend did not come back in time. The online game has ended."));
    ASSERT_NO_FATAL_FAILURE(AtTheTitleOnceRead(b));
}

// Join links handed to A's player on a third machine at the title (a home of
// its own, the same name and passphrase), as a second start there hands them:
// a code no game has is said in the lobby's words, as its Join says them;
// the game's own code finds A in it on another machine, and the link asks,
// as the lobby does (Cancel first): Play here takes the place over, and A's
// first machine is told the game went on elsewhere.
TEST_F(OnlineRoad, HeadlessAJoinLinkSaysTheLobbysWordsAndAsksTheSamePlayerOnAnotherMachine)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());
    std::string code;
    ASSERT_NO_FATAL_FAILURE(ShownCodeOfTheGame(code));
    Prepare(again, "again");
    testsupport::Process& third = StartSeat(again);
    ASSERT_NO_FATAL_FAILURE(SignIn(third, "Player a", "the passphrase of a"));
    int links = 0;
    const auto handOver = [&](const std::string& linkCode) {
        environment.SetHome(again.home);
        testsupport::Process second(VR_ROAD_PROBE_PLAYER, {"--data", again.data, "--headless", "--frames", "100000", "--open-url", "kavrim://join?code=" + linkCode},
                                    folder.path("again-link-" + std::to_string(++links) + ".txt"));
        ASSERT_TRUE(second.started()) << second.startError();
        EXPECT_EQ(second.wait(kGuardSeconds), 0) << second.output();
    };
    const std::vector<std::string> told = {"RoadProbe popup opened Message(Clone)", "RoadProbe popup opened Dialog(Clone)"};
    const auto before = [&] { return std::vector<int>{Count(third.output(), told[0]), Count(third.output(), told[1])}; };

    const std::string wrong = code.substr(0, 5) + (code[5] == 'A' ? "C" : "A");
    std::vector<int> counts = before();
    ASSERT_NO_FATAL_FAILURE(handOver(wrong));
    ASSERT_EQ(WaitForFirstOf(third, told, counts), 0) << Both();
    EXPECT_TRUE(WaitForTextOf(again, "Message(Clone)", "No game has that code. Check the code with your friend.")) << Both();
    Use(again);
    ASSERT_NO_FATAL_FAILURE(Press(third, "MessageOk"));

    counts = before();
    ASSERT_NO_FATAL_FAILURE(handOver(code));
    ASSERT_EQ(WaitForFirstOf(third, told, counts), 1) << "asked, not only told\n" << Both();
    EXPECT_TRUE(WaitForTextOf(again, "Dialog(Clone)", "You are in this game on another machine. Play here instead?")) << Both();
    EXPECT_EQ(TextOf(again, "DialogFirst"), "Cancel") << Both();
    EXPECT_EQ(TextOf(again, "DialogSecond"), "Play here") << Both();
    Use(again);
    ASSERT_NO_FATAL_FAILURE(Press(third, "DialogSecond"));
    ASSERT_TRUE(server->waitForText("lost: its place was taken over on another machine", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(a, "Message(Clone)", "You went on with this game on another machine. It goes on there.")) << Both();
    for (Seat* s : {&again, &b})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// A's player signs in on a third machine (a home of its own, the same name
// and passphrase) and types the game's code there: a code no game has is
// told as such; the code in lower case, its 5 typed as S, finds the game but
// the game server says A is in it on another machine and asks, Cancel
// first: Cancel changes nothing (A and B play on in step); Play here takes
// the place over, A's first machine is told the game went on elsewhere, and
// the third plays on with B.
TEST_F(OnlineRoad, HeadlessTheSamePlayerOnAnotherMachineIsToldSoAndTakesThePlaceOnlyWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());
    std::string code;
    ASSERT_NO_FATAL_FAILURE(ShownCodeOfTheGame(code));
    ASSERT_NO_FATAL_FAILURE(ToOnlineOnAnotherMachine(again, "again", "Player a", "the passphrase of a"));
    testsupport::Process& third = *again.player;
    const auto typeTheCode = [&](const std::string& typed) { ASSERT_NO_FATAL_FAILURE(JoinByCode(third, typed)); };
    // A code no game has: said so, in its own words.
    const std::string wrong = code.substr(0, 5) + (code[5] == 'A' ? "C" : "A");
    const int messages = Count(third.output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_NO_FATAL_FAILURE(typeTheCode(wrong));
    ASSERT_TRUE(WaitForCount(third, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(again, "Message(Clone)", "No game has that code. Check the code with your friend.")) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(third, "MessageOk"));

    // The code as a person may type it: lower case, look-alikes for its signs.
    std::string typed = code;
    for (char& c : typed) c = c == '5' ? 'S' : c == '2' ? 'Z' : c == '8' ? 'B' : char(std::tolower(uint8_t(c)));
    const std::string question = "RoadProbe popup opened Dialog(Clone)";
    ASSERT_NO_FATAL_FAILURE(typeTheCode(typed));
    ASSERT_TRUE(WaitForCount(third, question, 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(again, "Dialog(Clone)", "You are in this game on another machine.")) << Both();
    EXPECT_TRUE(server->waitForText("session refused: You are in this game on another machine.", kGuardSeconds)) << Both();
    // Cancel, the first choice: nothing of the game changed.
    ASSERT_NO_FATAL_FAILURE(Press(third, "DialogFirst"));
    const long after = std::max(LastFrame(a), LastFrame(b)) + 120;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(after), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), after - 60, after);
    EXPECT_EQ(server->output().find("taken over"), std::string::npos) << Both();

    // Asked: Play here. A's first machine is let go, the third plays on with B.
    Use(again);
    ASSERT_NO_FATAL_FAILURE(Press(third, "OnlineConnect"));
    ASSERT_TRUE(WaitForCount(third, question, 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(third, "DialogSecond"));
    ASSERT_TRUE(server->waitForText("lost: its place was taken over on another machine", kGuardSeconds)) << Both();
    // The server's first resume of the pair.
    const long resumed = std::atol(WaitForLine(*server, "kavrim-server: players 1 and 2 resume at frame ").c_str());
    // The first machine is told where the game went, and offers no way back into it.
    EXPECT_TRUE(WaitForTextOf(a, "Message(Clone)", "You went on with this game on another machine. It goes on there.")) << Both();
    // The third console runs its second game of this start: the online one.
    ASSERT_TRUE(third.waitForText(FrameLine(resumed + 120), kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText(FrameLine(resumed + 120), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(third.output()), OnlineHashes(b.player->output()), resumed + 1, resumed + 120);
    for (Seat* s : {&again, &b})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// B's app dies and B comes back through the play menu's way back; then B's
// player signs in on a third machine and types the code: it is asked, as
// before B came back, and Cancel leaves A and B playing in step (the place
// changes machine only by Play here, however often its player came back).
TEST_F(OnlineRoad, HeadlessAfterAPlayerCameBackAnotherMachineIsStillAskedFirst)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());
    std::string code;
    ASSERT_NO_FATAL_FAILURE(ShownCodeOfTheGame(code));
    ASSERT_NO_FATAL_FAILURE(JoinerKilled());
    ASSERT_NO_FATAL_FAILURE(BackAtThePlayMenu());
    ASSERT_NO_FATAL_FAILURE(Press(*again.player, "PlayMenuRejoin"));
    const auto line = [](int game, long frame) { return "RoadProbe state game " + std::to_string(game) + " frame " + std::to_string(frame) + " "; };
    // The server's first resume of the pair.
    const long resumed = std::atol(WaitForLine(*server, "kavrim-server: players 1 and 2 resume at frame ").c_str());
    ASSERT_TRUE(again.player->waitForText(line(1, resumed + 60), kGuardSeconds)) << "B is back\n" << Both();

    ASSERT_NO_FATAL_FAILURE(ToOnlineOnAnotherMachine(third, "third", "Player b", "the passphrase of b"));
    testsupport::Process& p = *third.player;
    ASSERT_NO_FATAL_FAILURE(JoinByCode(p, code));
    ASSERT_TRUE(WaitForCount(p, "RoadProbe popup opened Dialog(Clone)", 1)) << "the third machine is asked\n" << Both();
    EXPECT_TRUE(WaitForTextOf(third, "Dialog(Clone)", "You are in this game on another machine.")) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(p, "DialogFirst"));
    const long later = std::max(LastFrame(a), FrameHashes(again.player->output(), 1).rbegin()->first) + 120;
    ASSERT_TRUE(a.player->waitForText(line(2, later), kGuardSeconds)) << Both();
    ASSERT_TRUE(again.player->waitForText(line(1, later), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), FrameHashes(again.player->output(), 1), later - 60, later);
    EXPECT_EQ(server->output().find("taken over"), std::string::npos) << Both();
    EXPECT_EQ(again.player->output().find("You went on with this game on another machine."), std::string::npos) << Both();
    for (Seat* s : {&a, &again, &third})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// A backs out of Quick match while it waits, with the back key: its session
// leaves and the match's room ends (the store holds it ended, so no
// stranger is paired into it). The wait's bar says what it is, and a press
// on it backs out too.
TEST_F(OnlineRoad, HeadlessBackingOutOfQuickMatchEndsItsSessionAndItsRoom)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(ToOnline(pa));
    const auto quickMatch = [&](int round, std::string& code) {
        ASSERT_NO_FATAL_FAILURE(Press(pa, "OnlineQuickMatch"));
        ASSERT_TRUE(WaitForCount(pa, "RoadProbe popup opened OnlineMatchCode(Clone)", round)) << Both();
        ASSERT_TRUE(WaitForCount(*server, " session accepted", round)) << Both();
        EXPECT_EQ(TextOf(a, "OnlineMatchWaiting"), "Looking for a player… (Cancel)") << Both();
        const std::string message = TextOf(a, "OnlineMatchMessage");
        const size_t at = message.find(">", message.find("<size="));
        code = at == std::string::npos ? std::string() : message.substr(at + 1, 6);
        ASSERT_EQ(code.size(), 6u) << message;
    };
    // Whether the server's store comes to hold the room of that code as ended
    // (a player left it on purpose): the server logs the leave, then asks its store.
    const auto ended = [&](const std::string& code) {
        return testsupport::Eventually([&] { return FromTheStore("SELECT ended FROM rooms WHERE code = $1", {KavrimServer::Value::Text(code)}) == 1; },
                                       int(kGuardSeconds));
    };
    std::string first, second;
    ASSERT_NO_FATAL_FAILURE(quickMatch(1, first));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForCount(*server, " lost: left", 1)) << Both();
    EXPECT_TRUE(ended(first)) << Both();
    ASSERT_NO_FATAL_FAILURE(quickMatch(2, second));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "OnlineMatchWaiting"));
    ASSERT_TRUE(WaitForCount(*server, " lost: left", 2)) << Both();
    EXPECT_TRUE(ended(second)) << Both();
    Quit(pa);
    ExpectNoFault(pa.output());
}

} // namespace road_tests
} // namespace
