// The headless player on the app's own data (AppData/, its web client pointed
// at a loopback fake of the app's services) with the fixture identity and the
// cloud probe: the sign-in button's press signs in with the game services'
// signed identity, the cloud list whose slot 1 differs from the device brings
// that slot's file down to its path, byte for byte, and the list's refresh
// after the download stores the slot's facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/services/CloudProbe.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TextInsertions.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tests/scripts/app/support/AppRawFiles.h"

namespace
{
namespace cloud_player_tests
{
constexpr double kGuardSeconds = 240; // a failure guard only
constexpr int kFrameBudget = 20000; // about 40 s of 2 ms frames: a failure guard too

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Envelope(const std::string& data) { return R"({"status": 200, "code": 0, "message": "", "data": )" + data + "}"; }

// The app's description with the probe on the boot scene and the web client on the fake.
bool WithProbe(std::string& text, const std::string& baseAddress, std::string& missing)
{
    const std::pair<const char*, std::string> edits[] = {
        {"  m_AssemblyNames KavrimApp.dll\n", "  m_AssemblyNames CloudProbe.dll\n"},
        {"  m_Scripts @globalgamemanagers.assets:6\n", "  m_Scripts @globalgamemanagers.assets:299\n"},
        {"file globalgamemanagers.assets\n", "object 299 ScriptAsset\n  m_Name CloudProbe\n  m_ClassName CloudProbe\n  m_AssemblyName CloudProbe.dll\n"},
        {"file level0\n", "object 49990 GameObject\n  m_Name CloudProbe\n  m_IsActive true\n  m_Component @49991\n  m_Component @49992\n"
                          "object 49991 Transform\nobject 49992 ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:299\n"
                          "  slot 1\n  label de\n  frameBudget " + std::to_string(kFrameBudget) + "\n"},
    };
    if (!testsupport::insertAfterAnchors(text, edits, missing)) return false;
    // The web client's own line names the fake instead of the tests' loopback default.
    const std::string line = "  baseAddress ";
    const size_t at = text.find(line);
    if (at == std::string::npos)
    {
        missing = line;
        return false;
    }
    text.replace(at, text.find('\n', at) - at, line + baseAddress);
    return true;
}

struct UserFolders
{
    explicit UserFolders(const testsupport::TempFolder& folder)
    {
        // The persistent data path (the save slots) is under the XDG config folder.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.Set(name, folder.path(name));
    }
    testsupport::ScopedEnvironment environment;
};

TEST(CloudPlayer, ASignedInPlayerDownloadsTheDifferingSlotAndStoresItsFacts)
{
    RegisterEngineApiModule();
    RegisterUIModule();
    RegisterAppModule();
    RegisterCloudProbeModule();
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    std::string slotBytes(140620, '\0');
    for (size_t i = 0; i < slotBytes.size(); ++i) slotBytes[i] = char((i * 31 + 7) & 255);
    const auto entry = [&](int slot, const std::string& digest) {
        return "{\"id\": \"save-" + std::to_string(slot) + "\", \"slot\": " + std::to_string(slot) +
               ", \"time\": \"2026-03-04T05:06:07Z\", \"label\": \"de\", \"digest\": \"" + digest + "\", \"url\": \"" +
               server.url("/answer/file/" + std::to_string(slot)) + "\", \"marker\": \"true\"}";
    };
    server.SetAnswer("/answer/account/signin/details", 200, Envelope(R"({"token": "tok-cloud", "refresh": "r", "expires": "2999-01-01T00:00:00Z"})"));
    server.SetAnswer("/answer/data/profile", 200, Envelope(R"({"profile": "pro", "level": 1})"));
    server.SetAnswer("/answer/data/age", 200, Envelope("30"));
    // Slot 0 matches the device (no file, no digest); slot 1 differs.
    server.SetAnswer("/answer/data/saves", 200, Envelope("[" + entry(0, "") + "," + entry(1, "cloud-digest") + "]"));
    server.SetAnswer("/answer/file/1", 200, slotBytes);

    testsupport::TempFolder folder("cloud-player");
    std::string text = ReadAll(VR_APP_PLAYER_DESCRIPTION), missing, error;
    ASSERT_TRUE(WithProbe(text, server.url("/answer"), missing)) << "the app's player data changed: no " << missing;
    PlayerDataDescription description;
    ASSERT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;
    CopyAppRawFiles(folder.path("Data"));

    // A home where the player signed in before (on the game services' sheet):
    // the press signs in without asking.
    const std::filesystem::path kept = folder.path("XDG_DATA_HOME") + "/voror3d/game-services";
    std::filesystem::create_directories(kept.parent_path());
    std::ofstream(kept) << "voror-game-services 2\nplayer\tN:0123456789abcdef0123456789abcdef\nalias\tCloud Tester\n";

    std::string output;
    {
        UserFolders folders(folder);
        testsupport::Process player(VR_CLOUD_PROBE_PLAYER, {"--data", folder.path("Data"), "--headless", "--frames", std::to_string(kFrameBudget + 100), "--no-pace"},
                                    folder.path("output.txt"));
        ASSERT_TRUE(player.started()) << player.startError();
        EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
        output = player.output();
    }
    std::string asked;
    for (const auto& r : server.requests()) asked += r.method + " " + r.target + "\n";
    EXPECT_NE(output.find("CloudProbe signed in\n"), std::string::npos) << "requests:\n" << asked;
    const std::string done = "CloudProbe slot 1 label de time ";
    const size_t at = output.find(done);
    ASSERT_NE(at, std::string::npos) << output;
    const size_t pathAt = output.find(" path ", at);
    ASSERT_NE(pathAt, std::string::npos);
    EXPECT_EQ(output.substr(at + done.size(), pathAt - at - done.size()), "1772600767") << "the listed time";
    const std::string slotPath = output.substr(pathAt + 6, output.find('\n', pathAt) - pathAt - 6);
    EXPECT_EQ(slotPath.rfind(folder.path("XDG_CONFIG_HOME"), 0), 0u) << slotPath;
    EXPECT_EQ(ReadAll(slotPath), slotBytes) << slotPath;

    const std::vector<testsupport::LoopbackRequest> requests = server.requests();
    std::vector<std::string> targets;
    for (const auto& r : requests) targets.push_back(r.target);
    const auto count = [&](const std::string& t) { return std::count(targets.begin(), targets.end(), t); };
    EXPECT_EQ(count("/answer/account/signin/details"), 1) << output;
    EXPECT_EQ(count("/answer/file/1"), 1);
    EXPECT_EQ(count("/answer/file/0"), 0) << "an equal slot is not downloaded";
    EXPECT_EQ(count("/answer/data/saves"), 2) << "the list, then its one refresh after the download";
    for (const auto& r : requests)
        if (r.target == "/answer/account/signin/details")
        {
            EXPECT_NE(r.body.find(kCloudProbeSalt), std::string::npos) << "the signed identity goes up: " << r.body;
        }
}
} // namespace cloud_player_tests
} // namespace
