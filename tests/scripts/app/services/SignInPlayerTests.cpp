// The headless player on data whose scene holds the web API client, pointed
// at a loopback server, and a probe that signs in with a fixture credential:
// one post reaches the server, the token lands in the preference file, and
// neither the token nor the credential shows in the engine's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/Voror/PlayerPrefs.h"
#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/services/SignInProbe.h"
#include "tests/scripts/app/support/PlayerDataText.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
namespace sign_in_player_tests
{
// Values unlikely to turn up by chance, so finding one in a request or in the output means it was
// really sent or printed.
constexpr const char* kUser = "probe-user";
constexpr const char* kPassword = "probe-secret-7";
constexpr const char* kToken = "tok-e2e-5150";
constexpr const char* kRefresh = "refresh-e2e-77";

// Writes the scene as text. The probe's client field points at object 3, the behaviour that
// carries the base address, and the two m_Script numbers go with the order of the scripts list.
// The address is the server's own, so the server has to run before this is called.
std::string Description(const std::string& baseAddress)
{
    using namespace appplayerdata;
    return ManagersText({.assemblies = AppAssemblies({"SignInProbe.dll"}),
                         .scripts = {AppScript("WebApiClient"), ProbeScript("SignInProbe", "SignInProbe.dll")},
                         .scenes = {"Main"}}) +
           R"(
file level0
object 1 GameObject
  m_Name Services
  m_IsActive true
  m_Component @2
  m_Component @3
  m_Component @4
object 2 Transform
object 3 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2
  baseAddress )" + baseAddress + R"(
object 4 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:3
  client @3
  user )" + kUser + R"(
  password )" + kPassword + "\n" + kSharedAssets;
}

// The player's user folders (preferences, data, caches) in the test's own
// folder while it lives.
struct UserFoldersIn
{
    // Each folder is named after its variable, which is why the preference file is later read from
    // below XDG_CONFIG_HOME. The old values come back when the struct goes.
    explicit UserFoldersIn(const testsupport::TempFolder& folder)
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.Set(name, folder.path(name));
    }
    testsupport::ScopedEnvironment environment;
};

TEST(SignInPlayer, ASignInPostsOnceAndKeepsTheTokenInThePreferencesOnly)
{
    RegisterEngineApiModule();
    RegisterUIModule();
    RegisterAppModule();
    RegisterSignInProbeModule();
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // The answer has to be in place before the player starts, since the probe signs in during
    // Start. The expiry lies far ahead because a sign-in already out of date is not kept.
    server.SetAnswer("/answer/account/signin", 200,
                     std::string(R"({"status": 200, "code": 0, "message": "", "data": {"token": ")") + kToken + R"(", "refresh": ")" + kRefresh +
                         R"(", "expires": "2999-01-01T00:00:00Z"}})");
    testsupport::TempFolder folder("sign-in-player");
    std::string error;
    ASSERT_TRUE(appplayerdata::WritePlayerDataText(Description(server.url("/answer")), folder.path("data"), error)) << error;

    std::string output;
    {
        // Set before the process starts, so that the player inherits the three folders. The
        // process is declared after them and so is gone before they are restored.
        UserFoldersIn folders(folder);
        // Five frames are enough because the probe waits for the answer inside Update.
        testsupport::Process player(VR_SIGN_IN_PROBE_PLAYER, {"--data", folder.path("data"), "--headless", "--frames", "5", "--no-pace"},
                                    folder.path("output.txt"));
        ASSERT_TRUE(player.started()) << player.startError();
        // Twice the 60 seconds the probe itself waits, so a silent server shows up as a missing
        // line in the output and not as a player cut off.
        EXPECT_EQ(player.wait(120), 0) << player.output();
        // Copied out because the process object ends with this block, while the checks below still
        // need the text.
        output = player.output();
    }
    EXPECT_NE(output.find("SignInProbe signed in\n"), std::string::npos) << output;

    const std::vector<testsupport::LoopbackRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << output;
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/answer/account/signin");
    // The password did travel, which gives the check for its absence from the output its meaning.
    EXPECT_NE(requests[0].body.find(kPassword), std::string::npos) << requests[0].body;
    EXPECT_EQ(requests[0].header("Authorization"), "") << "a sign-in carries no token";

    const std::string bytes = testsupport::readText(folder.path("XDG_CONFIG_HOME/voror3d/playerprefs"));
    PlayerPrefsEntries prefs;
    ASSERT_TRUE(ParsePlayerPrefs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), prefs, &error)) << error;
    // Checked with count first, because operator[] on a map adds an empty entry for a missing key.
    // For the two keys read without this check, a missing one shows up as an empty text that
    // differs.
    ASSERT_TRUE(prefs.count("WebApiToken")) << output;
    EXPECT_EQ(prefs["WebApiToken"].text, kToken);
    EXPECT_EQ(prefs["WebApiToken2"].text, kRefresh);
    EXPECT_EQ(prefs["WebApiTokenExpiry"].text, "2999-01-01T00:00:00Z");

    // The user name is not among the texts that must stay out of the output.
    for (const char* secret : {kToken, kRefresh, kPassword}) EXPECT_EQ(output.find(secret), std::string::npos) << secret << " in\n" << output;
}
} // namespace sign_in_player_tests
} // namespace
