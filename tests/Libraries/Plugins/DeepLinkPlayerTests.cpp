// The headless player opened with a link: the scene's "DeepLinkingManager"
// hears it once, whole, through the native-to-script message path.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/LinkHandOver.h"
#include "scripts/engine/EngineApiModule.h"
#include "tests/Libraries/Plugins/DeepLinkProbe.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace deep_link_player_tests
{
constexpr const char* kDescription = R"(file globalgamemanagers
object 1 PlayerSettings
  m_ShowVororSplashScreen 0
object 2 InputManager
object 3 TagManager
object 6 ScriptRuntimeManager
  m_AssemblyNames VororEngine.dll
  m_AssemblyNames DeepLinkProbe.dll
  m_Scripts @globalgamemanagers.assets:2
object 7 GraphicsSettings
object 8 TimeManager
object 9 DelayedCallManager
object 11 BuildSettings
  scenes Assets/Scenes/Main.voror
  m_Version 5.6.3p4
object 12 QualitySettings
object 20 RuntimeInitializeOnLoadManager

file globalgamemanagers.assets
object 1 PreloadData
object 2 ScriptAsset
  m_Name DeepLinkProbe
  m_ClassName DeepLinkProbe
  m_AssemblyName DeepLinkProbe.dll

file level0
object 1 GameObject
  m_Name DeepLinkingManager
  m_IsActive true
  m_Component @2
  m_Component @3
object 2 Transform
object 3 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2

file sharedassets0.assets
)";

void WriteDeepLinkData(const testsupport::TempFolder& folder)
{
    RegisterEngineApiModule();
    RegisterDeepLinkProbeModule();
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(kDescription, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("data"), error)) << error;
}

// A socket bound to the home's link name that never listens (as a program of
// the same user might leave it): the descriptor, or -1.
int HoldName(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t n = std::min(name.size(), sizeof address.sun_path - 2);
    std::memcpy(address.sun_path + 1, name.data(), n);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}
} // namespace deep_link_player_tests
} // namespace

TEST(DeepLinkPlayer, AnOpenedLinkReachesTheDeepLinkingManagerOnceAndWhole)
{
    using namespace deep_link_player_tests;
    testsupport::TempFolder folder("deep-link-player");
    ASSERT_NO_FATAL_FAILURE(WriteDeepLinkData(folder));

    // Query, fragment, an escaped space and an escaped non-ASCII character
    // all arrive as given (a link's absolute text escapes what is not ASCII;
    // raw bytes are no link, tests/Classes/LinkHandOverTests.cpp).
    const std::string link = "kavrim://join?code=QX7P&from=b%20c&name=%C3%A9t%C3%A9#room";
    testsupport::Process player(VR_DEEP_LINK_PLAYER,
                                {"--data", folder.path("data"), "--headless", "--frames", "4", "--no-pace", "--open-url", link},
                                folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(120), 0) << player.output();
    const std::string output = player.output();
    EXPECT_EQ(Count(output, "DeepLinkProbe OnDeepLinkCallBack"), 1u) << output;
    EXPECT_NE(output.find("DeepLinkProbe OnDeepLinkCallBack [" + link + "]\n"), std::string::npos) << output;
    EXPECT_EQ(Count(output, "OnUniversalLinkCallBack"), 0u) << output;
}

TEST(DeepLinkPlayer, WithoutALinkNothingArrives)
{
    using namespace deep_link_player_tests;
    testsupport::TempFolder folder("deep-link-player-none");
    ASSERT_NO_FATAL_FAILURE(WriteDeepLinkData(folder));
    testsupport::Process player(VR_DEEP_LINK_PLAYER, {"--data", folder.path("data"), "--headless", "--frames", "3", "--no-pace"},
                                folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(120), 0) << player.output();
    EXPECT_EQ(player.output().find("DeepLinkProbe"), std::string::npos) << player.output();
}

// A player of this home that listens but never takes the link (its frame
// held, or a peer of the same user in its place), or a socket that holds the
// home's name and does not listen: the later start says which, ends with 1,
// and no second player runs in the home.
TEST(DeepLinkPlayer, AStartWhoseLinkIsNotTakenSaysWhyAndEnds)
{
    using namespace deep_link_player_tests;
    const struct
    {
        const char* what;
        bool listens;
        const char* said;
    } cases[] = {
        {"a player that never takes it", true,
         "the link could not go to the player that runs already (the running player did not take it); this start ends\n"},
        {"a socket that holds the name and does not listen", false,
         "the link could not be opened: no player of this home listens for links, but another program holds the name a player "
         "listens under; this start ends\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder("deep-link-player-stuck");
        ASSERT_NO_FATAL_FAILURE(WriteDeepLinkData(folder));
        testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", folder.path("config"));
        const std::string program = VR_DEEP_LINK_PLAYER;
        const std::string name = LinkHandOverName();
        LinkHandOver stuck;
        int holder = -1;
        std::string error;
        if (c.listens)
            ASSERT_TRUE(stuck.Listen(name, &error)) << error;
        else
            ASSERT_GE(holder = HoldName(name), 0) << std::strerror(errno);
        testsupport::Process player(VR_DEEP_LINK_PLAYER,
                                    {"--data", folder.path("data"), "--headless", "--frames", "4", "--no-pace", "--open-url", "kavrim://join?code=QX7P"},
                                    folder.path("output.txt"));
        ASSERT_TRUE(player.started()) << player.startError();
        EXPECT_EQ(player.wait(120), 1) << player.output();
        if (holder >= 0) close(holder);
        const std::string output = player.output();
        EXPECT_EQ(Count(output, "the link could"), 1u) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_EQ(output.find("DeepLinkProbe"), std::string::npos) << output;
    }
}

// A later start while a player of the home runs, with no link or with a
// text that is no link (no scheme before its colon): it says that one runs and
// ends with 1 instead of playing a second player on the same preferences
// and saves; the running player hears no link.
TEST(DeepLinkPlayer, ALaterStartWithoutALinkWhileAPlayerRunsSaysSoAndEnds)
{
    using namespace deep_link_player_tests;
    const struct
    {
        const char* what;
        std::vector<std::string> link;
    } cases[] = {
        {"no link", {}},
        {"no scheme", {"--open-url", "join?code=QX7P"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder("deep-link-player-second");
        ASSERT_NO_FATAL_FAILURE(WriteDeepLinkData(folder));
        testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", folder.path("config"));
        const std::string program = VR_DEEP_LINK_PLAYER;
        LinkHandOver running;
        std::string error;
        ASSERT_TRUE(running.Listen(LinkHandOverName(), &error)) << error;
        std::vector<std::string> args = {"--data", folder.path("data"), "--headless", "--frames", "4", "--no-pace"};
        args.insert(args.end(), c.link.begin(), c.link.end());
        testsupport::Process player(VR_DEEP_LINK_PLAYER, args, folder.path("output.txt"));
        ASSERT_TRUE(player.started()) << player.startError();
        EXPECT_EQ(player.wait(120), 1) << player.output();
        const std::string output = player.output();
        EXPECT_EQ(Count(output, "a player of this home runs already; this start ends\n"), 1u) << output;
        EXPECT_EQ(output.find("DeepLinkProbe"), std::string::npos) << output;
        // The look leaves nothing for the running player: no link, no refusal.
        EXPECT_TRUE(running.Take().empty());
        EXPECT_EQ(running.HeldPeers(), 0u);
    }
}
