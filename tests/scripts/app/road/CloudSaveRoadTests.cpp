// The cloud save as a person meets it: two homes signed in as one player
// against our reference server on loopback, saves that reach the account
// (its record holds the file and the picture) and continue on the other
// home, one slot saved from both, and the cloud-save switch kept as the
// person set it.
#include "tests/scripts/app/road/OnlineRoad.h"

namespace
{
namespace road_tests
{
constexpr const char* kMade = "Saved on this device and in your account.";
constexpr const char* kOff = "Saved on this device only: cloud save is off.";
constexpr const char* kSignedOut = "Saved on this device only: you are not signed in to your account now. It goes up at the next sign-in.";
// The log's line for a slot whose save here stands against the account's copy.
constexpr const char* kKept = " here is kept, the account's copy not brought down: ";

class CloudSaveRoad : public OnlineRoad
{
protected:
    // As `scripts/run` starts the app: this host has no ad service, so no save
    // asks to watch an ad first (its later starts would).
    void SetUp() override
    {
        OnlineRoad::SetUp();
        environment.Set("KAVRIM_ADS_OFF", "1");
    }

    // From the game's pause menu: Save, the slot (Replace when asked), and the
    // Saved message, whose text is the slot's line and `cloud`; its OK plays on.
    void SaveInto(Seat& s, int slot, const std::string& cloud, bool replace = false)
    {
        Use(s);
        testsupport::Process& p = *s.player;
        const int messages = Count(p.output(), "RoadProbe popup opened Message(Clone)");
        const int dialogs = Count(p.output(), "RoadProbe popup opened Dialog(Clone)");
        ASSERT_NO_FATAL_FAILURE(Press(p, "MenuSave"));
        ASSERT_NO_FATAL_FAILURE(Press(p, "Slot" + std::to_string(slot)));
        if (replace)
        {
            ASSERT_TRUE(WaitForCount(p, "RoadProbe popup opened Dialog(Clone)", dialogs + 1)) << Both();
            EXPECT_EQ(TextOf(s, "DialogSecond"), "Replace") << Both();
            ASSERT_NO_FATAL_FAILURE(Press(p, "DialogSecond"));
        }
        ASSERT_TRUE(WaitForCount(p, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
        EXPECT_EQ(TextOf(s, "MessageTitle"), "Saved") << Both();
        EXPECT_EQ(TextOf(s, "MessageText"), "Your game is saved in slot " + std::to_string(slot) + ".\n" + cloud) << Both();
        // The frame the slot holds: the last one the paused game showed.
        const std::map<long, std::string> shown = FrameHashes(p.output(), game);
        savedFrame = shown.empty() ? -1 : shown.rbegin()->first;
        const int running = Count(p.output(), "RoadProbe driver state 2");
        ASSERT_NO_FATAL_FAILURE(Press(p, "MessageOk"));
        ASSERT_TRUE(WaitForCount(p, "RoadProbe driver state 2", running + 1)) << Both();
    }

    // A new game of the seat's run played to `frame`, its pause menu up.
    void PausedInTheGame(Seat& s, int frame)
    {
        Use(s);
        game = Count(s.player->output(), "RoadProbe scene Game at ") + 1;
        ASSERT_NO_FATAL_FAILURE(ToTheGame(*s.player));
        const std::string reached = "RoadProbe state game " + std::to_string(game) + " frame " + std::to_string(frame) + " ";
        ASSERT_TRUE(s.player->waitForText(reached, kGuardSeconds)) << Both();
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*s.player));
    }

    // The account's slot at `position` as the server keeps it: its state's and picture's lengths (-1 when it has none).
    std::pair<int64_t, int64_t> Kept(int position)
    {
        const std::vector<KavrimServer::Value> at{KavrimServer::Value::Int(position)};
        return {FromTheStore("SELECT length(f.bytes) FROM saves s JOIN files f ON f.id = s.file WHERE s.position = $1 AND s.digest <> ''", at),
                FromTheStore("SELECT length(f.bytes) FROM saves s JOIN files f ON f.id = s.picture WHERE s.position = $1", at)};
    }

    // The cloud-save switch as the options screen shows it ("On" or "Off").
    std::string CloudSwitch(Seat& s)
    {
        const std::string shown = TextOf(s, "CloudSave");
        return shown.substr(shown.find_last_of(' ') + 1);
    }

    // The seat's home started again, a run of its own; its stored sign-in comes back by itself.
    testsupport::Process& StartedAgain(const Seat& from)
    {
        Prepare(again, from.name + "-again");
        again.home = from.home;
        testsupport::Process& p = StartSeat(again);
        EXPECT_NO_FATAL_FAILURE(SignedInFromTheStart(p));
        return p;
    }

    // The cloud-save switch turned over on the options screen, from the title.
    void TurnCloudSave(Seat& s, const std::string& to)
    {
        Use(s);
        ASSERT_NO_FATAL_FAILURE(Press(*s.player, "OptionsButton"));
        ASSERT_NO_FATAL_FAILURE(Press(*s.player, "CloudSave"));
        ASSERT_TRUE(SyncUntil(*s.player, [&] { return CloudSwitch(s) == to; })) << Both();
        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    }

    // A's slots once B, the same player on another home, saved over A's slot
    // 1 and into slot 2, where A has none; A's slot 3 is one B saves nothing
    // over. A looks through Continue in the same run, the pause menu's Save
    // (a game continued from slot 3), and after a restart. With cloud save
    // off on A, A's own saves stay (A was told they stay on this device) and
    // nothing of A's goes up; B's slot 2 fills A's empty one. On, A's saves
    // went up and B, asked, replaced slot 1: the later save stands on both.
    void SlotsAfterTheOtherHomeSaved(bool on)
    {
        // A player and homes of the row's own, on the one server.
        const std::string row = on ? "on" : "off", name = "Ana " + row, phrase = "one player in two homes";
        Prepare(a, "a-" + row);
        testsupport::Process& pa = StartSeat(a);
        ASSERT_NO_FATAL_FAILURE(SignIn(pa, name, phrase));
        if (!on) { ASSERT_NO_FATAL_FAILURE(TurnCloudSave(a, "Off")); }
        ASSERT_NO_FATAL_FAILURE(PausedInTheGame(a, 120));
        ASSERT_NO_FATAL_FAILURE(SaveInto(a, 1, on ? kMade : kOff));
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pa));
        ASSERT_NO_FATAL_FAILURE(SaveInto(a, 3, on ? kMade : kOff));
        const std::string own1 = ReadText(Saves(a) + "0.sav"), own3 = ReadText(Saves(a) + "2.sav");
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pa));
        ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(pa));

        Prepare(b, "b-" + row);
        testsupport::Process& pb = StartSeat(b);
        ASSERT_NO_FATAL_FAILURE(SignIn(pb, name, phrase));
        ASSERT_NO_FATAL_FAILURE(PausedInTheGame(b, 200));
        ASSERT_NO_FATAL_FAILURE(SaveInto(b, 1, kMade, on)); // on: A's save came down first, and B is asked
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pb));
        ASSERT_NO_FATAL_FAILURE(SaveInto(b, 2, kMade));
        const std::string b1 = ReadText(Saves(b) + "0.sav"), b2 = ReadText(Saves(b) + "1.sav");
        ASSERT_NE(b1, own1);
        QuitEach({&b});

        const std::string want1 = on ? b1 : own1;
        // Each way's sync has decided slot 1 (off: the log says it stays) and brought slot 2 down.
        const auto keptLines = [](Seat& s, const std::string& why) { return Count(s.player->output(), "save: slot 1" + std::string(kKept) + why); };
        const auto looked = [&](Seat& s, int keptBefore, const std::string& why) {
            return [&s, keptBefore, why, want1, b2, keptLines, this] {
                const bool decided = why.empty() || keptLines(s, why) > keptBefore;
                return decided && ReadText(Saves(s) + "0.sav") == want1 && ReadText(Saves(s) + "1.sav") == b2;
            };
        };
        const auto expectSlots = [&](Seat& s, const char* way, bool listed = true) {
            SCOPED_TRACE(way);
            EXPECT_TRUE(ReadText(Saves(s) + "0.sav") == want1) << (on ? "slot 1 is not B's later save" : "A's own save in slot 1 was replaced");
            EXPECT_TRUE(ReadText(Saves(s) + "1.sav") == b2) << "slot 2 is not B's save";
            EXPECT_TRUE(ReadText(Saves(s) + "2.sav") == own3) << "A's own save in slot 3 is gone";
            if (listed)
            {
                EXPECT_EQ(TextOf(s, "Slot2").find("Empty"), std::string::npos) << "B's slot 2 is not listed\n" << Both();
            }
        };
        const std::string off = on ? "" : "cloud save is off";
        Use(a);
        int kept = keptLines(a, off);
        ASSERT_NO_FATAL_FAILURE(Press(pa, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(pa, "Continue"));
        ASSERT_TRUE(SyncUntil(pa, looked(a, kept, off))) << Both();
        ASSERT_NO_FATAL_FAILURE(expectSlots(a, "Continue"));
        // Slot 3 is A's own game: continued, then the pause menu's Save.
        const int running = Count(pa.output(), "RoadProbe driver state 2");
        ASSERT_NO_FATAL_FAILURE(Press(pa, "Slot3"));
        ASSERT_TRUE(WaitForCount(pa, "RoadProbe driver state 2", running + 1)) << Both();
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pa));
        kept = keptLines(a, off);
        ASSERT_NO_FATAL_FAILURE(Press(pa, "MenuSave"));
        ASSERT_TRUE(SyncUntil(pa, looked(a, kept, off))) << Both();
        ASSERT_NO_FATAL_FAILURE(Sync(pa, 10));
        ASSERT_NO_FATAL_FAILURE(expectSlots(a, "Save"));
        QuitEach({&a});

        // Off, the start's own sync decides (and says so) before Continue is
        // pressed; Continue then looks with cloud save on again, where A's
        // slot 1 is still A's only copy.
        testsupport::Process& pr = StartedAgain(a);
        ASSERT_FALSE(HasFatalFailure());
        if (!on)
        {
            ASSERT_TRUE(SyncUntil(pr, looked(again, 0, off))) << Both();
            ASSERT_NO_FATAL_FAILURE(expectSlots(again, "a restart", false));
            ASSERT_NO_FATAL_FAILURE(TurnCloudSave(again, "On"));
        }
        const std::string notInTheAccount = on ? "" : "it is not in the account";
        kept = keptLines(again, notInTheAccount);
        ASSERT_NO_FATAL_FAILURE(Press(pr, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(pr, "Continue"));
        ASSERT_TRUE(SyncUntil(pr, looked(again, kept, notInTheAccount))) << Both();
        ASSERT_NO_FATAL_FAILURE(Sync(pr, 10));
        ASSERT_NO_FATAL_FAILURE(expectSlots(again, on ? "a restart" : "cloud save on again"));
        // The account: B's two saves, and A's slot 3 only when it went up.
        EXPECT_EQ(KeptFor(name, 0, b1), "this") << Both();
        EXPECT_EQ(KeptFor(name, 1, b2), "this") << Both();
        EXPECT_EQ(KeptFor(name, 2, own3), on ? "this" : "") << Both();
        QuitEach({&again});
    }

    // At the title, signed in: Sign out, then Sign in as another player on
    // the sheet, the name typed the moment it opens (it opens in its name
    // field), Return, the passphrase, Return; the message's OK.
    void SignInAsAnother(Seat& s, const std::string& name, const std::string& phrase)
    {
        Use(s);
        testsupport::Process& p = *s.player;
        ASSERT_NO_FATAL_FAILURE(Press(p, "SignInButton"));
        ASSERT_TRUE(WaitForTextOf(s, "SignInLabel", "Sign in")) << Both();
        const int sheets = Count(p.output(), kSheetOpened), messages = Count(p.output(), "RoadProbe popup opened Message(Clone)");
        ASSERT_NO_FATAL_FAILURE(Press(p, "SignInButton"));
        ASSERT_TRUE(WaitForCount(p, kSheetOpened, sheets + 1)) << Both();
        ASSERT_NO_FATAL_FAILURE(TypeText(name));
        ASSERT_TRUE(FieldShows(p, "SheetNameField", name)) << "the name typed as the sheet opened went elsewhere\n" << Both();
        ASSERT_NO_FATAL_FAILURE(KeyboardReturn());
        ASSERT_NO_FATAL_FAILURE(Sync(p, 10));
        ASSERT_NO_FATAL_FAILURE(TypeText(phrase));
        ASSERT_TRUE(FieldShows(p, "SheetPassphraseField", std::string(phrase.size(), '*'))) << Both();
        ASSERT_NO_FATAL_FAILURE(KeyboardReturn());
        ASSERT_TRUE(WaitForCount(p, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
        EXPECT_EQ(TextOf(s, "MessageTitle"), "Signed in") << Both();
        ASSERT_NO_FATAL_FAILURE(Press(p, "MessageOk"));
        ASSERT_TRUE(WaitForTextOf(s, "SignInLabel", "Sign out")) << Both();
    }

    // What the named player's account keeps at `position`: "" none, "this" the state given, "another".
    std::string KeptFor(const std::string& player, int position, const std::string& state)
    {
        const std::string from = "FROM saves s JOIN files f ON f.id = s.file JOIN accounts a ON a.id = s.account WHERE a.name = $1 AND s.position = $2";
        const std::vector<KavrimServer::Value> at{KavrimServer::Value::Text(player), KavrimServer::Value::Int(position)};
        if (FromTheStore("SELECT COUNT(*) " + from, at) == 0) return "";
        std::vector<KavrimServer::Value> same = at;
        same.push_back(KavrimServer::Value::Bytes(state));
        return FromTheStore("SELECT COUNT(*) " + from + " AND f.bytes = $3", same) > 0 ? "this" : "another";
    }

    int game = 1;         // the seat's game in its run, as the probe counts them
    long savedFrame = -1;
    static int64_t SizeOf(const std::string& path) { return int64_t(ReadText(path).size()); }
    std::string Saves(Seat& s) { return DataFolder(s.player->output()) + "/Saves/"; }
};

// A signs in (a home whose folder's name holds a space, as a person's may)
// and saves into slot 1: the message says it is in the account too, and the
// server's record holds the state and the picture. B, a new home, signs in
// as the same player: the play menu offers Continue, slot 1 shows A's save
// and its picture, and B's game goes on from A's saved frame, as A's own did.
// B saves into slot 2; A, started again, finds it in its slot list.
TEST_F(CloudSaveRoad, HeadlessASaveReachesTheAccountAndContinuesOnTheOtherHome)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string name = "Ana Lys", phrase = "one player in two homes";
    Prepare(a, "a");
    a.home = folder.path("home of Ana Lys");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa, name, phrase));
    ASSERT_NO_FATAL_FAILURE(PausedInTheGame(a, 120));
    ASSERT_NO_FATAL_FAILURE(SaveInto(a, 1, kMade));
    const std::string savedA = Saves(a);
    const auto [state, picture] = Kept(0);
    EXPECT_EQ(state, SizeOf(savedA + "0.sav")) << Both();
    EXPECT_EQ(picture, SizeOf(savedA + "0.png")) << Both();
    EXPECT_EQ(FromTheStore("SELECT COUNT(*) FROM saves WHERE file IS NULL"), 0) << "a record without its file\n" << Both();
    const long saved = savedFrame;
    ASSERT_GT(saved, 100) << Both();

    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb, name, phrase));
    ASSERT_NO_FATAL_FAILURE(ContinueBringsTheCloudSlot(b, "Slot1"));
    ASSERT_TRUE(WaitForFile(Saves(b) + "0.png") && WaitForFile(Saves(b) + "0.sav")) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 10));
    EXPECT_TRUE(ReadText(Saves(b) + "0.sav") == ReadText(savedA + "0.sav")) << "B's slot 1 is not A's save";
    EXPECT_TRUE(ReadText(Saves(b) + "0.png") == ReadText(savedA + "0.png")) << "B's slot 1 shows another picture";
    // The slot's picture shows once its download is in, which may come after the file.
    EXPECT_TRUE(SyncUntil(pb, [&] { return Ask(pb, "find SlotPicture") == "shown"; })) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pb, "Slot1"));
    // B's console runs on from the saved state: its first frame is the one after A's saved one.
    ASSERT_TRUE(pb.waitForText("RoadProbe state game 1 frame " + std::to_string(saved + 30) + " ", kGuardSeconds)) << Both();
    long from = -1;
    for (const auto& [frame, hash] : FrameHashes(pb.output(), 1))
        if (frame > 0 && from < 0) from = frame;
    EXPECT_EQ(from, saved + 1) << "B's game did not go on from A's saved frame\n" << Both();

    // B saves into slot 2; A's next start lists it.
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pb));
    ASSERT_NO_FATAL_FAILURE(SaveInto(b, 2, kMade));
    EXPECT_EQ(Kept(1).first, SizeOf(Saves(b) + "1.sav")) << Both();
    QuitEach({&a});
    testsupport::Process& pr = StartedAgain(a);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(Press(pr, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(pr, "Continue"));
    SyncUntil(pr, [&] { return TextOf(again, "Slot2").find("Empty") == std::string::npos; });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForFile(Saves(again) + "1.png")) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pr, 10));
    EXPECT_TRUE(ReadText(Saves(again) + "1.sav") == ReadText(Saves(b) + "1.sav")) << "A's slot 2 is not B's save";
    QuitEach({&again, &b});
}

// One slot saved from both homes: A's save goes up first; B's save screen
// brings it down into B's slot 1, whose save B is asked to replace; B's
// replacing save is the later one and the account keeps it, as A's save
// screen then shows (A's slot 1 comes to hold B's save).
TEST_F(CloudSaveRoad, HeadlessOneSlotSavedOnBothHomesKeepsTheLaterSave)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string name = "Ana Lys", phrase = "one player in two homes";
    Prepare(a, "a");
    ASSERT_NO_FATAL_FAILURE(SignIn(StartSeat(a), name, phrase));
    Prepare(b, "b");
    ASSERT_NO_FATAL_FAILURE(SignIn(StartSeat(b), name, phrase));
    ASSERT_NO_FATAL_FAILURE(PausedInTheGame(a, 120));
    ASSERT_NO_FATAL_FAILURE(SaveInto(a, 1, kMade));
    const std::string first = ReadText(Saves(a) + "0.sav");

    ASSERT_NO_FATAL_FAILURE(PausedInTheGame(b, 200)); // a later state than A's
    ASSERT_NO_FATAL_FAILURE(SaveInto(b, 1, kMade, true));
    const std::string later = ReadText(Saves(b) + "0.sav");
    ASSERT_NE(later, first);
    EXPECT_EQ(Kept(0).first, int64_t(later.size())) << Both();
    EXPECT_EQ(FromTheStore("SELECT COUNT(*) FROM saves"), 1) << "one record for the slot\n" << Both();

    Use(a);
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*a.player));
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "MenuSave"));
    SyncUntil(*a.player, [&] { return ReadText(Saves(a) + "0.sav") == later; });
    EXPECT_TRUE(ReadText(Saves(a) + "0.sav") == later) << "A's slot 1 does not hold B's later save";
    QuitBoth();
}

// Cloud save switched off stays off after the next start, whose sign-in
// comes back by itself; a save then stays on this machine, and says so. On
// again, the next save reaches the account.
TEST_F(CloudSaveRoad, HeadlessCloudSaveOffStaysOffAndItsSavesStayHereUntilItIsOn)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "OptionsButton"));
    EXPECT_EQ(CloudSwitch(a), "On") << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pa, "CloudSave"));
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 5));
    ASSERT_EQ(CloudSwitch(a), "Off") << Both();
    QuitEach({&a});
    testsupport::Process& pr = StartedAgain(a);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(Press(pr, "OptionsButton"));
    EXPECT_EQ(CloudSwitch(again), "Off") << "the switch turned itself on\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(PausedInTheGame(again, 120));
    ASSERT_NO_FATAL_FAILURE(SaveInto(again, 1, kOff));
    EXPECT_EQ(FromTheStore("SELECT COUNT(*) FROM saves"), 0) << "the save went up\n" << Both();
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pr));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(pr));
    ASSERT_NO_FATAL_FAILURE(Press(pr, "OptionsButton"));
    ASSERT_NO_FATAL_FAILURE(Press(pr, "CloudSave"));
    ASSERT_NO_FATAL_FAILURE(Sync(pr, 5));
    ASSERT_EQ(CloudSwitch(again), "On") << Both();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(PausedInTheGame(again, 120));
    ASSERT_NO_FATAL_FAILURE(SaveInto(again, 1, kMade, true));
    EXPECT_EQ(Kept(0).first, SizeOf(Saves(again) + "0.sav")) << Both();
    Quit(pr);
    ExpectNoFault(pr.output());
}
TEST_F(CloudSaveRoad, HeadlessSavesKeptHereStayWhateverTheOtherHomeSavesUnlessTheyWentUp)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on ? "cloud save on" : "cloud save off");
        ASSERT_NO_FATAL_FAILURE(SlotsAfterTheOtherHomeSaved(on));
    }
}

// Two players on one home. Bo saves slot 1 into his account on a home of his
// own; Ana saves slots 1 and 2 on home A, later. At A's next start Ana signs
// out at once and Bo signs in (the sheet opens in its name field). Ana's
// saves are hers: neither goes into Bo's account; her slot 1, which her
// account keeps, takes Bo's copy, and her slot 2 stays, its row saying whose
// it is ("Saved by Ana Lys"); Bo plays it. Ana signs in again: her slot 1
// comes back from her account, and no row names another player.
TEST_F(CloudSaveRoad, HeadlessASecondPlayerOnTheHomeSeesWhoseSaveASlotHoldsAndNobodyLosesOne)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string ana = "Ana Lys", anaPhrase = "ana plays at home", bo = "Bo Renn", boPhrase = "bo plays at ana's";
    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb, bo, boPhrase));
    ASSERT_NO_FATAL_FAILURE(PausedInTheGame(b, 100));
    ASSERT_NO_FATAL_FAILURE(SaveInto(b, 1, kMade));
    const std::string bo1 = ReadText(Saves(b) + "0.sav");
    QuitEach({&b});

    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa, ana, anaPhrase));
    ASSERT_NO_FATAL_FAILURE(PausedInTheGame(a, 150));
    ASSERT_NO_FATAL_FAILURE(SaveInto(a, 1, kMade));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pa));
    ASSERT_NO_FATAL_FAILURE(SaveInto(a, 2, kMade));
    const std::string ana1 = ReadText(Saves(a) + "0.sav"), ana2 = ReadText(Saves(a) + "1.sav");
    ASSERT_NE(ana1, bo1);
    QuitEach({&a});

    testsupport::Process& pr = StartedAgain(a);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(SignInAsAnother(again, bo, boPhrase));
    ASSERT_NO_FATAL_FAILURE(Press(pr, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(pr, "Continue"));
    ASSERT_TRUE(SyncUntil(pr, [&] { return ReadText(Saves(again) + "0.sav") == bo1; })) << "Bo's slot 1 did not come down\n" << Both();
    EXPECT_TRUE(WaitForTextOf(again, "Slot2", "Saved by Ana Lys")) << Both();
    EXPECT_EQ(TextOf(again, "Slot1").find("Saved by"), std::string::npos) << Both();
    EXPECT_TRUE(ReadText(Saves(again) + "1.sav") == ana2) << "Ana's slot 2 was replaced";
    EXPECT_EQ(KeptFor(bo, 0, bo1), "this") << "Bo's own save in his account was replaced\n" << Both();
    EXPECT_EQ(KeptFor(bo, 1, ana2), "") << "Ana's save went into Bo's account\n" << Both();
    // Bo plays Ana's slot 2, the home's, then goes back to the title.
    const int running = Count(pr.output(), "RoadProbe driver state 2");
    ASSERT_NO_FATAL_FAILURE(Press(pr, "Slot2"));
    ASSERT_TRUE(WaitForCount(pr, "RoadProbe driver state 2", running + 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pr));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(pr));

    ASSERT_NO_FATAL_FAILURE(SignInAsAnother(again, ana, anaPhrase));
    ASSERT_NO_FATAL_FAILURE(Press(pr, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(pr, "Continue"));
    ASSERT_TRUE(SyncUntil(pr, [&] { return ReadText(Saves(again) + "0.sav") == ana1; })) << "Ana's slot 1 did not come back\n" << Both();
    ASSERT_TRUE(WaitForTextOf(again, "Slot2", "SLOT 2")) << Both();
    for (const char* row : {"Slot1", "Slot2"}) EXPECT_EQ(TextOf(again, row).find("Saved by"), std::string::npos) << row << "\n" << Both();
    EXPECT_TRUE(ReadText(Saves(again) + "1.sav") == ana2);
    EXPECT_EQ(KeptFor(ana, 0, ana1), "this") << Both();
    EXPECT_EQ(KeptFor(ana, 1, ana2), "this") << Both();
    EXPECT_EQ(KeptFor(bo, 0, bo1), "this") << Both();
    QuitEach({&again});
}

// The server down as the app starts: the kept sign-in does not come back, and
// a save (the offer to sign in answered Later) says it is not in the account
// and that it goes up at the next sign-in. The next start, the server up
// again on its ports and data, signs in by itself and the save goes up.
TEST_F(CloudSaveRoad, HeadlessWithTheServerDownAtTheStartTheSaveSaysWhenItGoesUp)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_TRUE(server->waitForText("listening on ", kGuardSeconds)) << Both();
    const std::string out = server->output();
    const int gamePort = std::atoi(out.c_str() + out.find("listening on ") + std::strlen("listening on "));
    ASSERT_GT(gamePort, 0) << out;
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa));
    QuitEach({&a});
    server->signal(SIGTERM);
    ASSERT_NE(server->wait(kGuardSeconds), -1) << Both();

    Prepare(again, "a-again");
    again.home = a.home;
    testsupport::Process& pr = StartSeat(again);
    ASSERT_TRUE(pr.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
    ASSERT_TRUE(WaitForTextOf(again, "SignInLabel", "Sign in")) << "the kept sign-in came back with no server\n" << Both();
    game = Count(pr.output(), "RoadProbe scene Game at ") + 1;
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pr));
    ASSERT_TRUE(pr.waitForText("RoadProbe state game 1 frame 120 ", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pr));
    const int messages = Count(pr.output(), "RoadProbe popup opened Message(Clone)");
    const int dialogs = Count(pr.output(), "RoadProbe popup opened Dialog(Clone)");
    ASSERT_NO_FATAL_FAILURE(Press(pr, "MenuSave"));
    ASSERT_NO_FATAL_FAILURE(Press(pr, "Slot2"));
    // The offer to sign in first: its Later, wherever it stands.
    ASSERT_TRUE(WaitForCount(pr, "RoadProbe popup opened Dialog(Clone)", dialogs + 1)) << Both();
    EXPECT_NE(TextOf(again, "Dialog(Clone)").find("Sign in to keep your scores and achievements."), std::string::npos) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pr, TextOf(again, "DialogFirst") == "Later" ? "DialogFirst" : "DialogSecond"));
    ASSERT_TRUE(WaitForCount(pr, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_EQ(TextOf(again, "MessageText"), std::string("Your game is saved in slot 2.\n") + kSignedOut) << Both();
    const std::string saved = ReadText(Saves(again) + "1.sav");
    ASSERT_FALSE(saved.empty());
    QuitEach({&again});

    ASSERT_NO_FATAL_FAILURE(StartServer(gamePort));
    Prepare(third, "a-third");
    third.home = a.home;
    testsupport::Process& pt = StartSeat(third);
    ASSERT_TRUE(pt.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
    ASSERT_TRUE(server->waitForText(": cloud slot 1 stored", kGuardSeconds)) << "it did not go up at the next start\n" << Both();
    EXPECT_EQ(Kept(1).first, int64_t(saved.size())) << Both();
    QuitEach({&third});
}

// Offline and signed out, Save's notice says what its OK does (the game is
// saved on this machine), and its OK saves there; started as `scripts/run`
// starts the app, with no ads on this host.
TEST_F(SaveRoad, HeadlessOfflineTheSavesNoticeSaysItsOkSavesOnThisDeviceOnly)
{
    environment.Set("KAVRIM_ADS_OFF", "1");
    auto started = Start(WriteData("  networkDown true\n"));
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog(Clone)", 1)) << player.output();
    EXPECT_EQ(ShownText(player, "DialogTitle"), "[No connection]") << player.output();
    EXPECT_EQ(ShownText(player, "DialogMessage"), "[You are offline: OK saves your game on this device only.]") << player.output();
    EXPECT_EQ(ShownText(player, "DialogFirst"), "[OK]") << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message(Clone)", 1)) << player.output();
    EXPECT_EQ(ShownText(player, "MessageText"), "[Your game is saved in slot 1.]") << player.output();
    EXPECT_TRUE(std::filesystem::exists(DataFolder(player.output()) + "/Saves/0.sav")) << player.output();
    Quit(player);
    ExpectNoFault(player.output());
}
} // namespace road_tests
} // namespace
