// The headless player opened with a link: the scene's "DeepLinkingManager"
// hears it once, whole, through the native-to-script message path.
#include <gtest/gtest.h>

#include <string>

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
// held, or a peer of the same user in its place): the later start says so
// and ends, and no second player runs in the home.
TEST(DeepLinkPlayer, AStartWhoseLinkIsNotTakenSaysSoAndEnds)
{
    using namespace deep_link_player_tests;
    testsupport::TempFolder folder("deep-link-player-stuck");
    ASSERT_NO_FATAL_FAILURE(WriteDeepLinkData(folder));
    testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", folder.path("config"));
    const std::string program = VR_DEEP_LINK_PLAYER;
    LinkHandOver stuck;
    std::string error;
    ASSERT_TRUE(stuck.Listen(LinkHandOverName(program.substr(0, program.rfind('/'))), &error)) << error;
    testsupport::Process player(VR_DEEP_LINK_PLAYER,
                                {"--data", folder.path("data"), "--headless", "--frames", "4", "--no-pace", "--open-url", "kavrim://join?code=QX7P"},
                                folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(120), 1) << player.output();
    const std::string output = player.output();
    EXPECT_NE(output.find("the link could not go to the player that runs already (the running player did not take it); this start ends\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("DeepLinkProbe"), std::string::npos) << output;
}
