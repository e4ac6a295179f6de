// The online roads of a person's account: a save that goes up and continues on
// another machine, the sign-in sheet, a name's passphrase, signing out and the
// service's leaderboards.
#include "tests/scripts/app/road/OnlineRoad.h"

namespace
{
namespace road_tests
{
// A signs in on the sheet as a name and passphrase of their own, saves into
// the first slot and the save goes up to its cloud slot; on another machine
// (a fresh home of its own) the same person signs in on the sheet with the
// same two and is the same player: the same account under the chosen name,
// the score A made on the leaderboard under that name, and the save in the
// slots, continued from the saved state. Nothing of the passphrase is kept
// in either home.
TEST_F(OnlineRoad, HeadlessASaveGoesUpAndContinuesOnAnotherMachine)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    const std::string name = "Ana Lys", phrase = "one player on two machines";
    ASSERT_NO_FATAL_FAILURE(SignIn(pa, name, phrase));
    const std::string account = AccountSignedIn(a.home, pa);
    ASSERT_FALSE(account.empty()) << Both();
    EXPECT_NE(account.find("\"value\":\"" + name + "\""), std::string::npos) << account;
    // A's best so far, as the game's own report would post it.
    ASSERT_NO_FATAL_FAILURE(PostAs(a.home, pa, 4321));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pa));
    ASSERT_TRUE(pa.waitForText("RoadProbe state game 1 frame 120 ", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(pa.waitForText("RoadProbe paused buffer written", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pa));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "MenuSave"));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "Slot1"));
    ASSERT_TRUE(server->waitForText(": cloud slot 0 stored", kGuardSeconds)) << Both();
    // A continues the save here too: the frames any game continued from it runs.
    const long savedFrame = FrameHashes(pa.output(), 1).rbegin()->first, checked = savedFrame + 60;
    ASSERT_NO_FATAL_FAILURE(FromTheSavedMessageBackToTheMenu(pa));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(pa));
    ASSERT_TRUE(WaitForCount(pa, "RoadProbe scene Title", 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Continue(pa));
    const std::string checkedLine = " frame " + std::to_string(checked) + " ";
    ASSERT_TRUE(pa.waitForText("RoadProbe state game 2" + checkedLine, kGuardSeconds)) << Both();
    Quit(pa);

    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb, name, phrase));
    EXPECT_EQ(AccountSignedIn(b.home, pb), account) << "B signed in to another account\n" << Both();
    ASSERT_TRUE(pb.waitForText("RoadProbe data ", kGuardSeconds)) << Both();
    const std::string downloaded = DataFolder(pb.output()) + "/Saves/0.sav";
    ASSERT_TRUE(WaitForFile(downloaded)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 10)); // written whole
    EXPECT_TRUE(ReadText(DataFolder(pa.output()) + "/Saves/0.sav") == ReadText(downloaded)) << "the downloaded save differs from the one made";
    ASSERT_NO_FATAL_FAILURE(Continue(pb));
    ASSERT_TRUE(pb.waitForText("RoadProbe state game 1" + checkedLine, kGuardSeconds)) << Both();
    ExpectInStep(FrameHashes(pa.output(), 2), FrameHashes(pb.output(), 1), savedFrame + 1, checked);
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pb));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "MenuLeaderboards"));
    ASSERT_TRUE(pb.waitForText("RoadProbe popup opened Leaderboards", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pb, "EveryoneTab"));
    EXPECT_EQ(Ask(pb, "rows BoardRows 1"), "1 " + name + " 4321") << Both();
    Quit(pb);
    for (const std::string& home : {a.home, b.home})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        {
            if (!entry.is_regular_file()) continue;
            EXPECT_EQ(ReadText(entry.path().string()).find(phrase), std::string::npos) << entry.path();
        }
    ExpectNoFault(pa.output());
    ExpectNoFault(pb.output());
}
// A saves in its slot 1 (it goes up to the cloud) and quits; B, a new home,
// signs in as A's player: the play menu offers Continue, whose slot screen
// brings the save down and continues it.
TEST_F(OnlineRoad, HeadlessASaveOnlyInTheCloudContinuesOnAnotherMachine)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string name = "Ana Lys", phrase = "one player on two machines";
    ASSERT_NO_FATAL_FAILURE(SavedInTheCloudOnMachineA(name, phrase));
    testsupport::Process& pa = *a.player;
    Quit(pa);

    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb, name, phrase));
    ASSERT_NO_FATAL_FAILURE(ContinueBringsTheCloudSlot(b, "Slot1"));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "Slot1"));
    ASSERT_TRUE(pb.waitForText("RoadProbe scene Game", kGuardSeconds)) << Both();
    ASSERT_TRUE(pb.waitForText("RoadProbe driver state 2", kGuardSeconds)) << Both();
    Quit(pb);
    ExpectNoFault(pb.output());
}

// B is signed in as A's player while A saves on its own machine: B's save
// screen, opened afterwards, asks for the cloud's slots and shows A's save
// (its file and its picture come down, the same bytes) instead of an empty slot.
TEST_F(OnlineRoad, HeadlessASaveOnTheOtherMachineShowsWhenASlotScreenOpens)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string name = "Ana Lys", phrase = "one player on two machines";
    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb, name, phrase));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pb));
    ASSERT_TRUE(pb.waitForText("RoadProbe data ", kGuardSeconds)) << Both();

    ASSERT_NO_FATAL_FAILURE(SavedInTheCloudOnMachineA(name, phrase));
    testsupport::Process& pa = *a.player;

    Use(b);
    const std::string downloaded = DataFolder(pb.output()) + "/Saves/0.sav";
    EXPECT_FALSE(std::filesystem::exists(downloaded)) << "nothing came down before a slot screen asked";
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pb));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "MenuSave"));
    ASSERT_TRUE(WaitForFile(downloaded)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 10)); // written whole
    EXPECT_TRUE(ReadText(DataFolder(pa.output()) + "/Saves/0.sav") == ReadText(downloaded)) << "the downloaded save differs from the one made";
    // The screen shows the slot once it came down (it waited for it).
    SyncUntil(pb, [&] { return TextOf(b, "Slot1").find("Empty") == std::string::npos; });
    ASSERT_FALSE(HasFatalFailure());
    const std::string shown = TextOf(b, "Slot1");
    EXPECT_EQ(shown.find("Empty"), std::string::npos) << shown << "\n" << Both();
    EXPECT_NE(shown, "absent") << Both();
    // The screen waited for the picture too: it is beside the state, and shows.
    const std::string picture = DataFolder(pb.output()) + "/Saves/0.png";
    ASSERT_TRUE(WaitForFile(picture)) << Both();
    EXPECT_TRUE(ReadText(DataFolder(pa.output()) + "/Saves/0.png") == ReadText(picture)) << "the downloaded picture differs from the one saved";
    // The slot's picture shows once its download is in, which may come after the file.
    EXPECT_TRUE(SyncUntil(pb, [&] { return Ask(pb, "find SlotPicture") == "shown"; })) << Both();
    for (Seat* s : {&a, &b})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// A fresh home's Sign in asks who signs in. Cancel there leaves the player
// signed out and writes no game-services state; the next Sign in asks again,
// and the back key closes the sheet as Cancel does.
TEST_F(OnlineRoad, HeadlessCancelOnTheSignInSheetSignsNobodyInAndWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_TRUE(pa.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pa, "SignInButton"));
    ASSERT_TRUE(WaitForCount(pa, kSheetOpened, 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 10));
    ASSERT_NO_FATAL_FAILURE(TypeText("Nobody Yet"));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "SheetCancel"));
    ASSERT_TRUE(WaitForResults(pa, "PlayerSignInSheet(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 30));
    EXPECT_EQ(ShownText(pa, "SignInLabel"), "[Sign in]") << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pa, "SignInButton"));
    ASSERT_TRUE(WaitForCount(pa, kSheetOpened, 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 10));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForResults(pa, "PlayerSignInSheet(Clone)", 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 30));
    EXPECT_EQ(ShownText(pa, "SignInLabel"), "[Sign in]") << Both();
    Quit(pa);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(a.home))
    {
        EXPECT_NE(entry.path().filename(), "game-services") << "a sign-in nobody made wrote " << entry.path();
    }
    EXPECT_TRUE(TokensIn(a.home).empty()) << "a cancelled sign-in keeps a token";
    ExpectNoFault(pa.output());
}

// A name is one player of the server: B's home signs in with A's name and
// a mistyped passphrase, is told so and is not signed in, and the server
// holds one account of the name; the next Sign in asks again, and the right
// passphrase signs in to A's account.
TEST_F(OnlineRoad, HeadlessAWrongPassphraseForANameSaysSoAndMakesNoSecondAccount)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa));
    const std::string accountOfA = AccountSignedIn(a.home, pa);
    ASSERT_FALSE(accountOfA.empty()) << Both();
    Quit(pa);

    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_TRUE(pb.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
    const std::string message = "RoadProbe popup opened Message(Clone)";
    ASSERT_NO_FATAL_FAILURE(Press(pb, "SignInButton"));
    ASSERT_TRUE(WaitForCount(pb, kSheetOpened, 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(pb, "Player a", "the passphrase of A"));
    ASSERT_TRUE(WaitForCount(pb, message, 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "That name signs in with another passphrase on this server.")) << Both();
    EXPECT_GT(InkAround(b, "MessageText", "b-wrong-passphrase.png"), Pixels(200)) << "the words show in B's picture";
    ASSERT_NO_FATAL_FAILURE(Press(pb, "MessageOk"));
    ASSERT_TRUE(WaitForResults(pb, "Message(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 30));
    EXPECT_EQ(ShownText(pb, "SignInLabel"), "[Sign in]") << Both();
    EXPECT_TRUE(TokensIn(b.home).empty()) << "a refused sign-in keeps a token";
    EXPECT_EQ(FromTheStore("SELECT COUNT(*) FROM accounts WHERE name = 'Player a'"), 1) << Both();

    ASSERT_NO_FATAL_FAILURE(Press(pb, "SignInButton"));
    ASSERT_TRUE(WaitForCount(pb, kSheetOpened, 2)) << "the sign-in asks who signs in again\n" << Both();
    ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(pb, "Player a", "the passphrase of a"));
    ASSERT_TRUE(WaitForCount(pb, message, 2)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "You are signed in.")) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pb, "MessageOk"));
    ASSERT_TRUE(WaitForResults(pb, "Message(Clone)", 2)) << Both();
    EXPECT_EQ(AccountSignedIn(b.home, pb), accountOfA) << Both();
    EXPECT_EQ(FromTheStore("SELECT COUNT(*) FROM accounts"), 1) << Both();
    Quit(pb);
    ExpectNoFault(pb.output());
}

// A signs in through the title's button and out again through it: the
// service refuses the token it had from then on, A's home keeps none, and
// the next Sign in asks for the player again.
TEST_F(OnlineRoad, HeadlessSigningOutEndsTheSessionOnTheServerAndForgetsItHere)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa));
    httplib::Client client("127.0.0.1", std::atoi(base.c_str() + base.rfind(':') + 1));
    auto accepted = [&](const std::string& token) {
        httplib::Result me = client.Get("/account/me", httplib::Headers{{"Authorization", "Bearer " + token}});
        return me && me->status == 200;
    };
    // Kept once the sign-in is done (its preferences written meanwhile).
    std::string token;
    SyncUntil(pa, [&] {
        for (const std::string& run : TokensIn(a.home))
            if (accepted(run)) token = run;
        return !token.empty();
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(token.empty()) << "A's home keeps the token the service gave\n" << Both();
    // What the home kept of this run's session (its token and refresh token).
    const std::set<std::string> firstRun = TokensIn(a.home);

    // A's app starts again, signed in from the start: a session of this run.
    Quit(pa);
    ExpectNoFault(pa.output());
    Prepare(again, "again");
    again.home = a.home;
    testsupport::Process& p = StartSeat(again);
    ASSERT_NO_FATAL_FAILURE(SignedInFromTheStart(p));
    ASSERT_NO_FATAL_FAILURE(Press(p, "SignInButton"));
    ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(p, "[Sign in]"));
    // The service holds no session of the player any more (the guard only
    // bounds the wait for the sign-out's answer): neither this run's nor the
    // one before's.
    const auto sessionsKept = [&] { return FromTheStore("SELECT (SELECT COUNT(*) FROM tokens) + (SELECT COUNT(*) FROM refresh_tokens)"); };
    SyncUntil(p, [&] { return sessionsKept() == 0; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(sessionsKept(), 0) << "tokens of the player left good\n" << Both();
    for (const std::string& run : TokensIn(a.home)) EXPECT_FALSE(accepted(run)) << "A's home still keeps a token";
    // Nothing the home held in the run before signs anything in either: its
    // token is refused and its refresh token mints none.
    for (const std::string& run : firstRun)
    {
        EXPECT_FALSE(accepted(run)) << "a token of the run before\n" << Both();
        httplib::Result refreshed = client.Post("/account/signin/refresh", httplib::Params{{"refresh", run}});
        ASSERT_TRUE(refreshed);
        EXPECT_EQ(refreshed->status, 401) << "a refresh token of the run before: " << refreshed->body;
    }
    // The player is signed out too: the next Sign in asks who signs in.
    ASSERT_NO_FATAL_FAILURE(Press(p, "SignInButton"));
    ASSERT_TRUE(WaitForCount(p, kSheetOpened, 1)) << Both();
    Quit(p);
    ExpectNoFault(p.output());
}

// Another player of the app, elsewhere, has a best score on the service; A,
// signed in, opens the game menu's leaderboards: the first tab lists the
// service's rows, not the host's game services (which know no other player).
TEST_F(OnlineRoad, HeadlessTheGameMenusLeaderboardsListTheServicesScores)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(PostElsewhere("zed", "Zed", 777));
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pa));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pa));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "MenuLeaderboards"));
    ASSERT_TRUE(pa.waitForText("RoadProbe popup opened Leaderboards", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pa, "EveryoneTab"));
    EXPECT_EQ(Ask(pa, "rows BoardRows 1"), "1 Zed 777") << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pa, "BoardClose"));
    ASSERT_TRUE(WaitForResults(pa, "Leaderboards", 1)) << Both();
    Quit(pa);
    ExpectNoFault(pa.output());
}

} // namespace road_tests
} // namespace
