// Link play between two real player processes on 127.0.0.1.
#include <gtest/gtest.h>

#include "tests/platform/link/LinkProcessHelpers.h"
#include "utils/CartridgePacker.h"

using namespace linktest;

namespace
{

// Shaped like an add-on game: both SH-2s drawing, PWM, the 68000 on FM and
// the console's own layer. Its hash lines show SDRAM too.
const std::string kAddOnGame = testsupport::builtCartridge("mox", "mox_layers");
// The same under a system name not ours, as real add-on games give it.
const std::string kOtherAddOnGame = testsupport::builtCartridge("mox", "mox_layers_other");
// Shaped like real games on a sample driver: the DAC's address written once,
// the FM's timer pacing it, six-button pads read across every frame's end.
const std::string kDriverGame = testsupport::builtCartridge("sound", "stream");

// One pairing of a server and a client player. Both get the arguments in common and the client
// alone gets clientExtra after them, so a case sends just one console astray by what it puts
// there.
struct LockstepCase
{
    // Used as the test's name suffix by the lambda at the end of the suite, so it must be unique
    // among the cases and hold nothing but letters and digits.
    const char* name;
    std::vector<std::string> common;
    std::vector<std::string> clientExtra;
    // False demands that the final hashes differ; it does not merely skip the comparison.
    bool equal;
    // Text that must appear somewhere in the client's output, whatever the hashes say.
    const char* clientSays;
};

// Adds the case parameter to the LinkPlay fixture and nothing else, so the plain TEST_F tests
// below can go on using LinkPlay without one.
class LinkLockstep : public LinkPlay, public testing::WithParamInterface<LockstepCase>
{
};

// Runs the server and the client to their ends, then judges the case by the last hashes and by
// what the client said on the way.
TEST_P(LinkLockstep, ConsolesEndAsTheCaseSays)
{
    const LockstepCase& c = GetParam();
    const auto server = startServer(c.common, "server.log");
    Player& s = *server;
    // The client starts only after this text: started earlier, it could try to connect before the
    // server accepts anyone.
    ASSERT_TRUE(s.waitForText("link: listening", 0)) << s.output();
    // A copy, because the case is const and the server has to keep running without the extra
    // arguments.
    std::vector<std::string> clientArgs = c.common;
    clientArgs.insert(clientArgs.end(), c.clientExtra.begin(), c.clientExtra.end());
    Player k(client(clientArgs), path("client.log"));
    ASSERT_EQ(k.wait(kRunSeconds), 0) << k.output();
    ASSERT_EQ(s.wait(kRunSeconds), 0) << s.output();

    const std::string serverHash = HashLine(s.output()), clientHash = HashLine(k.output());
    // Two empty strings compare equal, so without these two checks a pair that printed no hash
    // would pass a case that expects equality.
    ASSERT_FALSE(serverHash.empty()) << s.output();
    ASSERT_FALSE(clientHash.empty()) << k.output();
    if (c.equal)
        EXPECT_EQ(serverHash, clientHash) << s.output() << "\n---\n" << k.output();
    else
        EXPECT_NE(serverHash, clientHash);
    // Equal hashes alone would not prove a repair, since a client that never strayed ends equal
    // too. In the repair cases this text shows that the client noticed the mismatch and asked for
    // the state.
    EXPECT_NE(k.output().find(c.clientSays), std::string::npos) << k.output();
}

// A repair needs a checkpoint between the frame where the client strays and the last frame.
// Straying at 100 of 400 meets the one at 120; straying at 130 of 200 meets none, and the consoles
// stay apart. Keep that order when changing a frame count or a --desync-at value.
INSTANTIATE_TEST_SUITE_P(Cases, LinkLockstep,
                         testing::Values(LockstepCase{"ScriptedPadsFor1200Frames",
                                                      {kDemo, "--frames", "1200", "--period", "0", "--hash"},
                                                      {},
                                                      true,
                                                      "hash: frame 1200"},
                                         // The client strays at 100; the checkpoint at 120 finds it and the
                                         // server's state brings it back.
                                         LockstepCase{"MismatchAtACheckpointIsRepairedByTheState",
                                                      {kDemo, "--frames", "400", "--period", "0", "--hash"},
                                                      {"--desync-at", "100"},
                                                      true,
                                                      "asking for the state"},
                                         // The client takes the whole machine, the add-on with it, when it joins
                                         // and again when it strays.
                                         LockstepCase{"AnAddOnGameJoinsWithTheAddOnsState",
                                                      {kAddOnGame, "--frames", "600", "--period", "0", "--hash"},
                                                      {},
                                                      true,
                                                      "hash: frame 600"},
                                         LockstepCase{"AnAddOnGameMismatchIsRepairedByTheWholeState",
                                                      {kAddOnGame, "--frames", "400", "--period", "0", "--hash"},
                                                      {"--desync-at", "100"},
                                                      true,
                                                      "asking for the state"},
                                         LockstepCase{"AnAddOnGameUnderAnotherSystemNameJoins",
                                                      {kOtherAddOnGame, "--frames", "600", "--period", "0", "--hash"},
                                                      {},
                                                      true,
                                                      "hash: frame 600"},
                                         LockstepCase{"AnAddOnGameUnderAnotherSystemNameIsRepaired",
                                                      {kOtherAddOnGame, "--frames", "400", "--period", "0", "--hash"},
                                                      {"--desync-at", "100"},
                                                      true,
                                                      "asking for the state"},
                                         LockstepCase{"AGameOnADriverLikeRealOnesJoins",
                                                      {kDriverGame, "--frames", "600", "--period", "0", "--hash"},
                                                      {},
                                                      true,
                                                      "hash: frame 600"},
                                         LockstepCase{"AGameOnADriverLikeRealOnesIsRepairedByTheState",
                                                      {kDriverGame, "--frames", "400", "--period", "0", "--hash"},
                                                      {"--desync-at", "100"},
                                                      true,
                                                      "asking for the state"},
                                         // Control: straying after the last checkpoint leaves the consoles
                                         // apart, so the case above shows a real repair.
                                         LockstepCase{"MismatchAfterTheLastCheckpointStays",
                                                      {kDemo, "--frames", "200", "--period", "0", "--hash"},
                                                      {"--desync-at", "130"},
                                                      false,
                                                      "hash: frame 200"}),
                         [](const testing::TestParamInfo<LockstepCase>& info)
                         { return std::string(info.param.name); });

// The client's pads reach pad 2 of both consoles: another client script gives
// another (but again shared) result.
TEST_F(LinkPlay, ClientPadsDriveBothConsoles)
{
    // Plays one whole session with the given client script and returns the hash both consoles
    // should share. Both players are waited for before it returns, so the second call can use the
    // same file names again. The checks are EXPECT because a fatal ASSERT returns without a value,
    // which a lambda returning a string cannot do.
    auto runPair = [&](const std::string& clientScript)
    {
        // Written before the client starts, and replaced by the second call.
        write("client-pads.txt", clientScript);
        const std::vector<std::string> common{kDemo, "--frames", "240", "--period", "0", "--hash"};
        const auto server = startServer(common, "server.log");
        Player& s = *server;
        EXPECT_TRUE(s.waitForText("link: listening", 0)) << s.output();
        Player k(client(common), path("client.log"));
        EXPECT_EQ(k.wait(kRunSeconds), 0) << k.output();
        EXPECT_EQ(s.wait(kRunSeconds), 0) << s.output();
        EXPECT_EQ(HashLine(s.output()), HashLine(k.output()));
        // The server's line is the telling one: if it changes with the client's script, the
        // client's buttons reached the other console. The check above ties the client's own result
        // to it.
        return HashLine(s.output());
    };
    // The two scripts differ only in their last field, no button against UP+A, so a different hash
    // can come only from the client's pad.
    const std::string released = runPair("0 1 -\n");
    const std::string pressed = runPair("0 1 UP+A\n");
    // An empty result would also differ from a real hash, and the next check would then pass
    // without proving anything.
    EXPECT_FALSE(released.empty());
    EXPECT_NE(released, pressed);
}

// Both sides must end by themselves with the refusal's exit code, rather than play on or wait for
// each other.
TEST_F(LinkPlay, DifferentGameIsRefusedOnBothSides)
{
    const std::vector<uint8_t> rom = testsupport::readFile(kDemo);
    ASSERT_FALSE(rom.empty()) << kDemo;
    // The demo's own bytes are packed again with only the name set here, and the rest of the
    // options keep their defaults. The name comes back in the client's message checked below.
    CartridgePackOptions pack;
    pack.gameName = "ANOTHER GAME";
    std::vector<uint8_t> blob;
    std::string error;
    ASSERT_TRUE(PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), pack, blob, error)) << error;
    testsupport::writeFile(path("other.bin"), blob);

    // No --hash here: no frames are compared, and the exit codes and messages are the whole
    // result.
    const auto server = startServer({kDemo, "--frames", "600", "--period", "1000"}, "server.log");
    Player& s = *server;
    ASSERT_TRUE(s.waitForText("link: listening", 0)) << s.output();
    Player k(client({path("other.bin"), "--frames", "600", "--period", "1000"}), path("client.log"));
    // A completed run exits with 0, as in the tests above, so 3 tells a refusal from a session
    // that simply played its 600 frames.
    EXPECT_EQ(k.wait(kRunSeconds), 3) << k.output();
    EXPECT_EQ(s.wait(kRunSeconds), 3) << s.output();
    // The server's game comes first and the client's own second. The first name is the one the
    // demo cartridge carries, so renaming the demo means changing this text too.
    EXPECT_NE(k.output().find("the server runs \"SARNIX DEMO\", this console runs \"ANOTHER GAME\""),
              std::string::npos)
        << k.output();
    EXPECT_NE(s.output().find("link: refused"), std::string::npos) << s.output();
}

} // namespace
