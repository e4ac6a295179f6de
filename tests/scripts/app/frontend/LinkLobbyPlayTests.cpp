// Local link play end to end on loopback: this process hosts through the
// lobby (mode popup, room code, the peer arriving) and runs the demo
// cartridge's linked frames on the console the lobby attached, while the
// headless player joins as the link client; at the client's last frame both
// consoles hold the same work RAM and picture.
#include <map>
#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/scripts/app/BridgeTestSupport.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
namespace link_lobby_play_tests
{
constexpr double kPlaySeconds = 180; // a failure guard only
constexpr int kClientFrames = 600;
int g_Starts = 0;

// A component of the doubles' world: the hub asks whether it is alive.
struct PlayScreen : VororEngine::ScriptBehaviour
{
    void StartPlay() { ++g_Starts; }
};

// The headless player's "hash: frame N ram X picture Y" of this console.
std::string HashLine()
{
    constexpr uint64_t kOffset = 0xCBF29CE484222325ull;
    const auto fnv = [](uint64_t hash, const uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3ull;
        return hash;
    };
    std::vector<uint8_t> ram(kWorkRamSize);
    for (uint32_t i = 0; i < ram.size(); ++i) ram[i] = EmuReadWorkRam(i);
    const uint32_t* picture = EmuHost().GetFrameBuffer();
    char line[96];
    std::snprintf(line, sizeof line, "hash: frame %u ram %016llx picture %016llx", EmuHost().Console().frameCounter,
                  static_cast<unsigned long long>(fnv(kOffset, ram.data(), ram.size())),
                  static_cast<unsigned long long>(fnv(kOffset, reinterpret_cast<const uint8_t*>(picture), sizeof(uint32_t) * kFramePixels)));
    return line;
}

class LinkLobbyPlay : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        m.DefineClass<PlayScreen>("LobbyPlayTests", "PlayScreen").Parent<VororEngine::ScriptBehaviour>().Method<&PlayScreen::StartPlay>("StartPlay");
    }

protected:
    void TearDown() override
    {
        EmuLinkStop();
        *static_cast<int32_t*>(Kavrim::StaticFieldNamed("AppConfig", "linkPort")) = 7777;
        EmuShutdown();
        PopupSceneTest::TearDown();
    }
    ScriptRuntime::Class* UiClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
    template <class T> T* AddUi(EngineDouble::GameObjectRecord* go, const char* name) { return static_cast<T*>(world.AddComponent(go, UiClass(name))); }
};

TEST_F(LinkLobbyPlay, AHostThroughTheLobbyAndAJoiningPlayerEndTheirFramesWithEqualHashes)
{
    g_Starts = 0;
    hub->Open(Text(""));
    host->menuScreen = static_cast<VororEngine::Object*>(world.AddComponent(world.NewGameObject("Menu"), AppClass("PlayScreen", "LobbyPlayTests")));
    auto* lobbyPrefab = static_cast<Kavrim::LinkLobbyPopup*>(NewPrefab("Lobby", "LinkLobbyPopup"));
    lobbyPrefab->codeText = AddUi<VororEngine::UI::Text>(EngineDouble::OwnerOf(lobbyPrefab), "Text");
    lobbyPrefab->codeInput = AddUi<VororEngine::UI::InputField>(world.NewGameObject("Code"), "InputField");
    lobbyPrefab->connectButton = AddUi<VororEngine::UI::Button>(world.NewGameObject("Connect"), "Button");
    lobbyPrefab->joinPanel = static_cast<VororEngine::GameObject*>(world.NewGameObject("JoinPanel")->script);
    lobbyPrefab->busyIndicator = static_cast<VororEngine::GameObject*>(world.NewGameObject("Busy")->script);
    auto* select = static_cast<Kavrim::PlayModeSelectPopup*>(NewPrefab("ModeSelect", "PlayModeSelectPopup"));
    select->lobbyPrefab = lobbyPrefab;
    select = static_cast<Kavrim::PlayModeSelectPopup*>(spawner->CreateFrom(select, Text("")));

    // Hosting: the lobby hands over the console before a game is loaded, as
    // the menus do before the game scene starts.
    platform.localAddress = "127.0.0.1";
    std::unique_ptr<linktest::Player> client;
    Kavrim::LinkLobbyPopup* lobby = nullptr;
    int port = 0;
    for (int attempt = 0; attempt < linktest::kPortAttempts && !lobby; ++attempt)
    {
        port = linktest::FreeUdpPort();
        *static_cast<int32_t*>(Kavrim::StaticFieldNamed("AppConfig", "linkPort")) = port;
        Call(AppClass("PlayModeSelectPopup"), "Host", select);
        if (EmuLinkIsActive() == 0) continue; // another program took the port meanwhile
        lobby = static_cast<Kavrim::LinkLobbyPopup*>(ScriptRuntime::ArrayGetRef(hub->popupStack->array, StackCount() - 1));
    }
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(lobby->phase, Kavrim::kLobbyHosting);

    testsupport::TempFolder folder("link-lobby-play");
    client = std::make_unique<linktest::Player>(
        std::vector<std::string>{AppKit::DemoBlobPath(), "--link-client", "127.0.0.1:" + std::to_string(port), "--frames",
                                 std::to_string(kClientFrames), "--period", "0", "--hash"},
        folder.path("client.txt"));
    ASSERT_TRUE(client->started()) << client->startError();
    const auto deadline = linktest::Clock::now() + std::chrono::duration<double>(kPlaySeconds);
    while (lobby->phase == Kavrim::kLobbyHosting && client->wait(0) == -1 && linktest::Clock::now() < deadline)
        Call(AppClass("LinkLobbyPopup"), "Update", lobby);
    ASSERT_EQ(lobby->phase, Kavrim::kLobbyConnected) << client->output();
    EXPECT_EQ(host->playMode, 2);
    EXPECT_EQ(g_Starts, 1);

    // The game scene's part: the cartridge, then linked frames until the client is done.
    ScriptRuntime::Class* bridgeClass = AppClass("EmuBridge");
    Kavrim::EmuBridge* bridge = bridgetest::NewBridge(bridgeClass);
    const std::vector<uint8_t> blob = testsupport::readFile(AppKit::DemoBlobPath());
    ASSERT_NE(Kavrim::CallEmulator<int32_t>(bridge, Kavrim::EmulatorOp::LoadGame, bridgetest::Bytes(blob), int32_t(blob.size())), 0);
    Kavrim::CallEmulator<void>(bridge, Kavrim::EmulatorOp::SetSoundEnabled, false);
    std::map<uint32_t, std::string> hashes;
    int exitCode = -1;
    while (linktest::Clock::now() < deadline)
    {
        EmuRunFrameWithPeriod(500);
        hashes[EmuHost().Console().frameCounter] = HashLine();
        if (exitCode == -1) exitCode = client->wait(0);
        const std::string clientHash = linktest::HashLine(client->output());
        const long frame = linktest::NumberAfter(clientHash, "hash: frame ");
        if (frame > 0 && hashes.count(uint32_t(frame))) break;
    }
    EXPECT_EQ(client->wait(kPlaySeconds), 0) << client->output();
    const std::string clientHash = linktest::HashLine(client->output());
    const long frame = linktest::NumberAfter(clientHash, "hash: frame ");
    ASSERT_GE(frame, kClientFrames) << client->output();
    ASSERT_TRUE(hashes.count(uint32_t(frame))) << "this console reached frame " << (hashes.empty() ? 0 : hashes.rbegin()->first);
    EXPECT_EQ(hashes[uint32_t(frame)], clientHash);
}
} // namespace link_lobby_play_tests
} // namespace
