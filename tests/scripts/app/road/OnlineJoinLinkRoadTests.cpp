// The join link's roads beside the plain join: the link of the game a player
// is in already, and a link into a room whose other player is not there
// (their app closed, or they left for good). Each link is handed over as the
// desktop hands a clicked one: a second start of the app passes it on.
#include <cctype>

#include "tests/scripts/app/road/OnlineRoad.h"

namespace
{
namespace road_tests
{
constexpr const char* kOwnGameWords = "This link is to the game you are already in.";
constexpr const char* kAwayWords = "Your friend is not in this game right now. Play starts as soon as they are back.";
constexpr const char* kMessageOpened = "RoadProbe popup opened Message(Clone)";
constexpr const char* kMessageClosed = "RoadProbe popup closed Message(Clone)";

class JoinLinkRoad : public OnlineRoad
{
protected:
    // The link handed to the seat's app: it says `words` in a message, which
    // shows in its picture, and its OK closes.
    void ToldByTheLink(Seat& s, const std::string& link, const std::string& words, bool close = true)
    {
        SCOPED_TRACE(s.name + " given " + link);
        Use(s);
        const int messages = Count(s.player->output(), kMessageOpened), closed = Count(s.player->output(), kMessageClosed);
        ASSERT_NO_FATAL_FAILURE(HandOverLink(s, link));
        ASSERT_TRUE(WaitForCount(*s.player, kMessageOpened, messages + 1)) << "the link said nothing\n" << Both();
        EXPECT_TRUE(WaitForTextOf(s, "Message(Clone)", words)) << Both();
        EXPECT_GT(InkAround(s, "MessageText", s.name + "-told-" + std::to_string(handOvers) + ".png"), Pixels(200)) << "the words show in the picture";
        if (!close) return;
        Use(s);
        ASSERT_NO_FATAL_FAILURE(Press(*s.player, "MessageOk"));
        ASSERT_TRUE(WaitForCount(*s.player, kMessageClosed, closed + 1)) << Both();
    }

    // The lobby's state line for the seat now.
    std::string LobbyOf(Seat& s, const std::string& lobby)
    {
        Use(s);
        return Ask(*s.player, "lobby " + lobby);
    }

    // The pairs the server started or resumed so far, and the frame of the last (-1 when none).
    std::pair<int, long> Starts() const
    {
        std::pair<int, long> starts{0, -1};
        ForEachWholeLine(server->output(), [&](const std::string& line) {
            if (const size_t at = line.find(" at frame "); line.find("kavrim-server: players ") != std::string::npos && at != std::string::npos)
                ++starts.first, starts.second = std::atol(line.c_str() + at + std::strlen(" at frame "));
        });
        return starts;
    }
};

// The join link of the online game a player is in, clicked (a person trying
// their own invitation), in the forms a person may have it (with further
// parameters, its code in lower case): A hosting and waiting for a friend,
// then A and B playing it. Each is told so, and the game goes on: A's lobby
// still shows its code, nobody is lost to the server, and play goes on in
// step on both.
TEST_F(JoinLinkRoad, HeadlessTheLinkOfTheGameOneIsInSaysSoAndTheGameGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));
    ASSERT_TRUE(server->waitForText("session accepted", kGuardSeconds)) << Both();
    std::string lower = code;
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    const std::string waiting = LobbyOf(a, "OnlineLinkLobby(Clone)");
    ASSERT_EQ(waiting.rfind("phase 1 local 0 code [" + code + "]", 0), 0u) << waiting;

    // Hosting, waiting for the friend.
    for (const std::string& link : {"kavrim://join?code=" + code + "&from=road", "kavrim://join?code=" + lower})
    {
        ASSERT_NO_FATAL_FAILURE(ToldByTheLink(a, link, kOwnGameWords));
        EXPECT_EQ(LobbyOf(a, "OnlineLinkLobby(Clone)"), waiting) << "A still hosts its game\n" << Both();
    }
    EXPECT_EQ(Count(a.player->output(), "RoadProbe popup opened Dialog(Clone)"), 0) << "nothing to leave for\n" << Both();

    // Playing: each of the two.
    ASSERT_NO_FATAL_FAILURE(Join(StartSeat(b), code));
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    const struct
    {
        Seat* seat;
        std::string link;
    } playing[] = {{&a, "kavrim://join?code=" + lower}, {&b, "kavrim://join?code=" + code + "&from=road"}};
    for (const auto& c : playing)
    {
        const int titles = Count(c.seat->player->output(), "RoadProbe scene Title");
        ASSERT_NO_FATAL_FAILURE(ToldByTheLink(*c.seat, c.link, kOwnGameWords));
        EXPECT_EQ(Count(c.seat->player->output(), "RoadProbe scene Title"), titles) << c.seat->name << " is still in the game\n" << Both();
        const long later = std::max(LastFrame(a), LastFrame(b)) + 120;
        for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(later), kGuardSeconds)) << Both();
        ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), later - 60, later);
    }
    EXPECT_EQ(server->output().find(" lost"), std::string::npos) << "nobody left the game\n" << Both();
    for (Seat* s : {&a, &b}) EXPECT_EQ(Count(s->player->output(), "RoadProbe popup opened Dialog(Clone)"), 0) << Both();
    QuitBoth();
}

// A link into a room whose other player is not there.
struct AwayCase
{
    const char* name;
    bool played;   // the two played before both were gone; else the host went while it waited
    bool hostLeft; // the host left for good (the room ended); else its app closed
    bool playsMeanwhile; // the friend reads the word and plays a game of its own while it waits
    const char* words;
};

class AwayPartnerLinkRoad : public JoinLinkRoad, public ::testing::WithParamInterface<AwayCase>
{
};

// A hosts; its friend's link comes once A is gone: the friend is told why
// nothing starts, at the title. An app that closed comes back (by the link,
// as its person would) and both play from the friend's waiting, the word
// gone, or from the game the friend played meanwhile; a room its host left
// for good says it ended.
TEST_P(AwayPartnerLinkRoad, HeadlessALinkIntoARoomWhoseOtherPlayerIsNotThereSaysWhy)
{
    const AwayCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));
    Seat* joiner = &b;
    if (c.played)
    {
        ASSERT_NO_FATAL_FAILURE(Join(StartSeat(b), code));
        for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
        ASSERT_NO_FATAL_FAILURE(JoinerKilled());
    }
    if (c.hostLeft)
    {
        Use(a);
        ASSERT_NO_FATAL_FAILURE(Press(*a.player, "StatusLeave"));
        ASSERT_TRUE(server->waitForText("player 1 lost: left", kGuardSeconds)) << Both();
        ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();
    }
    else
    {
        ASSERT_TRUE(server->waitForText("player 1: session accepted", kGuardSeconds)) << Both();
        a.player->signal(SIGKILL);
        a.player->wait(kGuardSeconds);
        ASSERT_TRUE(server->waitForText("player 1 lost", kGuardSeconds)) << Both();
    }
    if (c.played)
    {
        // B's app again, on its home, signed in from its start.
        Prepare(again, "again");
        again.home = b.home;
        ASSERT_NO_FATAL_FAILURE(SignedInFromTheStart(StartSeat(again)));
        joiner = &again;
    }
    else
        ASSERT_NO_FATAL_FAILURE(SignIn(StartSeat(b)));

    Seat& j = *joiner;
    const int closed = Count(j.player->output(), kMessageClosed);
    ASSERT_NO_FATAL_FAILURE(ToldByTheLink(j, "kavrim://join?code=" + code, c.words, c.hostLeft || c.playsMeanwhile));
    ASSERT_NO_FATAL_FAILURE(Sync(*j.player, 30));
    EXPECT_EQ(Count(j.player->output(), "RoadProbe scene Game"), 0) << "no game started\n" << Both();
    EXPECT_EQ(Count(j.player->output(), "RoadProbe scene Title"), 1) << Both();
    if (c.hostLeft)
    {
        Use(j);
        Quit(*j.player);
        ExpectNoFault(j.player->output());
        return;
    }
    // The friend's online game is its first game of this start, or the one after its own.
    const int game = c.playsMeanwhile ? 2 : 1;
    if (c.playsMeanwhile)
    {
        Use(j);
        ASSERT_NO_FATAL_FAILURE(ToTheGame(*j.player));
    }

    // A's app again, started with the same link: A is back in its room, the
    // word that it was not goes, and both play in step.
    const int starts = Starts().first;
    Prepare(third, "third");
    third.home = a.home;
    testsupport::Process& back = StartSeat(third, {"--open-url", "kavrim://join?code=" + code});
    ASSERT_TRUE(WaitForCount(*j.player, kMessageClosed, closed + 1)) << "the word went as the friend came\n" << Both();
    ASSERT_TRUE(WaitForCount(*j.player, "RoadProbe scene Game", game)) << Both();
    ASSERT_TRUE(server->waitForOutput([&](const std::string&) { return Starts().first > starts; }, kGuardSeconds)) << Both();
    const long from = Starts().second;
    const auto line = [](int game, long frame) { return "RoadProbe state game " + std::to_string(game) + " frame " + std::to_string(frame) + " "; };
    ASSERT_TRUE(back.waitForText(line(1, from + 60), kGuardSeconds)) << Both();
    ASSERT_TRUE(j.player->waitForText(line(game, from + 60), kGuardSeconds)) << Both();
    ExpectInStep(FrameHashes(back.output(), 1), FrameHashes(j.player->output(), game), from + 1, from + 60);
    for (Seat* s : {&third, &j})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}
INSTANTIATE_TEST_SUITE_P(Rooms, AwayPartnerLinkRoad,
                         ::testing::Values(AwayCase{"HostGoneWhileWaiting", false, false, false, kAwayWords},
                                           AwayCase{"BothGoneFromTheirGame", true, false, false, kAwayWords},
                                           AwayCase{"HostGoneAndTheFriendPlaysMeanwhile", false, false, true, kAwayWords},
                                           AwayCase{"HostLeftForGood", true, true, false,
                                                    "That online game has ended. Host a new one or ask your friend for a new code."}),
                         [](const ::testing::TestParamInfo<AwayCase>& info) { return std::string(info.param.name); });
} // namespace road_tests
} // namespace
