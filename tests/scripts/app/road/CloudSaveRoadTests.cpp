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
            EXPECT_EQ(TextOf(s, "DialogFirst"), "Replace") << Both();
            ASSERT_NO_FATAL_FAILURE(Press(p, "DialogFirst"));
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
