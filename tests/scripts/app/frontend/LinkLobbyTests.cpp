// The local link lobby on the popup scene double with the real link layer on
// loopback: the connect button following the typed code, a host that a raw
// peer joins, a joiner that connects to a raw host, and a joiner whose code
// reaches no host.
#include "platform/Wrapper.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/frontend/RoomCode.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/platform/link/LinkRawPeer.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
namespace link_lobby_tests
{
using Kavrim::LinkLobbyPopup;
using Kavrim::PlayModeSelectPopup;

constexpr double kLinkWaitSeconds = 60; // a failure guard only
int g_StartPlays = 0;

// The hub's screen controller: counts the game's starts.
struct LobbyScreen : ScriptRuntime::Object
{
    void StartPlay() { ++g_StartPlays; }
};

class LinkLobbyTest : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        m.DefineClass<LobbyScreen>("LobbyTests", "LobbyScreen").Method<&LobbyScreen::StartPlay>("StartPlay");
    }

protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        g_StartPlays = 0;
        hub->Open(Text(""));
        host->menuScreen = static_cast<VororEngine::Object*>(ScriptRuntime::NewObject(AppClass("LobbyScreen", "LobbyTests")));
        host->messagePrefab = MessagePrefab();
        lobbyPrefab = LobbyPrefab();
    }
    void TearDown() override
    {
        EmuLinkStop();
        SetLinkPort(7777);
        PopupSceneTest::TearDown();
    }
    ScriptRuntime::Class* UiClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
    template <class T> T* AddUi(EngineDouble::GameObjectRecord* go, const char* name) { return static_cast<T*>(world.AddComponent(go, UiClass(name))); }
    ScriptRuntime::Object* GameObject(const char* name) { return world.NewGameObject(name)->script; }

    Kavrim::MessagePopup* MessagePrefab()
    {
        auto* p = static_cast<Kavrim::MessagePopup*>(NewPrefab("Message", "MessagePopup"));
        p->titleText = AddUi<VororEngine::UI::Text>(EngineDouble::OwnerOf(p), "Text");
        p->messageText = AddUi<VororEngine::UI::Text>(EngineDouble::OwnerOf(p), "Text");
        p->button = static_cast<VororEngine::GameObject*>(GameObject("Button"));
        return p;
    }
    LinkLobbyPopup* LobbyPrefab()
    {
        auto* p = static_cast<LinkLobbyPopup*>(NewPrefab("Lobby", "LinkLobbyPopup"));
        EngineDouble::GameObjectRecord* go = EngineDouble::OwnerOf(p);
        p->codeText = AddUi<VororEngine::UI::Text>(go, "Text");
        p->codeInput = AddUi<VororEngine::UI::InputField>(world.NewGameObject("Code"), "InputField");
        EngineDouble::GameObjectRecord* connect = world.NewGameObject("Connect");
        p->connectButton = AddUi<VororEngine::UI::Button>(connect, "Button");
        AddUi<VororEngine::UI::Image>(connect, "Image");
        p->joinPanel = static_cast<VororEngine::GameObject*>(GameObject("JoinPanel"));
        p->busyIndicator = static_cast<VororEngine::GameObject*>(GameObject("Busy"));
        p->disabledMaterial = static_cast<VororEngine::Material*>(world.NewAsset(EngineClass("Material")));
        return p;
    }
    LinkLobbyPopup* OpenLobby(const std::string& parameter) { return static_cast<LinkLobbyPopup*>(spawner->CreateFrom(lobbyPrefab, Text(parameter.c_str()))); }
    void Type(LinkLobbyPopup* lobby, const std::u16string& code)
    {
        lobby->codeInput->set_text(ScriptRuntime::NewStringUtf16(code.data(), code.size()));
    }
    void SetLinkPort(int32_t port) { *static_cast<int32_t*>(Kavrim::StaticFieldNamed("AppConfig", "linkPort")) = port; }
    bool Shown(ScriptRuntime::Object* go) { return EngineDouble::RecordOf<EngineDouble::GameObjectRecord>(go)->active; }
    bool InStack(ScriptRuntime::Object* popup)
    {
        for (int32_t i = 0; i < StackCount(); ++i)
            if (ScriptRuntime::ArrayGetRef(hub->popupStack->array, i) == popup) return true;
        return false;
    }

    LinkLobbyPopup* lobbyPrefab = nullptr;
};

TEST_F(LinkLobbyTest, TheConnectButtonWantsFourSymbolsLocallyAndOneOnline)
{
    const struct
    {
        const char* parameter;
        const char16_t* code;
        bool enabled;
    } cases[] = {
        {Kavrim::kLobbyJoinLocal, u"", false},         {Kavrim::kLobbyJoinLocal, u"ABC", false},
        {Kavrim::kLobbyJoinLocal, u"ABCD", true},      {Kavrim::kLobbyJoinOnline, u"", false},
        {Kavrim::kLobbyJoinOnline, u"A", true},
    };
    for (const auto& c : cases)
    {
        LinkLobbyPopup* lobby = OpenLobby(c.parameter);
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(lobby->phase, Kavrim::kLobbyEnteringCode);
        EXPECT_TRUE(Shown(lobby->joinPanel));
        Type(lobby, c.code);
        Call(AppClass("LinkLobbyPopup"), "Update", lobby);
        EXPECT_EQ(lobby->connectButton->get_interactable(), c.enabled) << c.parameter << " " << std::u16string_view(c.code).size();
        EXPECT_EQ(lobby->connectImage->m_Mat == nullptr, c.enabled);
    }
}

TEST_F(LinkLobbyTest, AHostShowsItsRoomCodeAndStartsLinkedPlayWhenAPeerArrives)
{
    const int port = linktest::FreeUdpPort();
    SetLinkPort(port);
    platform.localAddress = "127.0.0.1";
    auto* select = static_cast<PlayModeSelectPopup*>(NewPrefab("ModeSelect", "PlayModeSelectPopup"));
    select->lobbyPrefab = lobbyPrefab;
    select = static_cast<PlayModeSelectPopup*>(spawner->CreateFrom(select, Text("")));
    ASSERT_EQ(select->localLink, 1);
    Call(AppClass("PlayModeSelectPopup"), "Host", select);
    ASSERT_NE(EmuLinkIsActive(), 0) << "the server started";
    auto* lobby = static_cast<LinkLobbyPopup*>(ScriptRuntime::ArrayGetRef(hub->popupStack->array, StackCount() - 1));
    ASSERT_EQ(ScriptRuntime::GetObjectClass(lobby), AppClass("LinkLobbyPopup"));
    EXPECT_EQ(lobby->phase, Kavrim::kLobbyHosting);
    EXPECT_FALSE(Shown(lobby->joinPanel));
    const std::u16string code(ScriptRuntime::StringView(lobby->codeText->get_text()));
    EXPECT_EQ(Kavrim::DecodeRoomCode(code), Kavrim::HostAddressValue("127.0.0.1"));

    linktest::RawPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    const auto deadline = linktest::Clock::now() + std::chrono::duration<double>(kLinkWaitSeconds);
    while (lobby->phase == Kavrim::kLobbyHosting && linktest::Clock::now() < deadline)
    {
        peer.Pump(0.002);
        Call(AppClass("LinkLobbyPopup"), "Update", lobby);
    }
    EXPECT_EQ(lobby->phase, Kavrim::kLobbyConnected);
    EXPECT_EQ(host->playMode, 2);
    EXPECT_EQ(g_StartPlays, 1);
    EXPECT_FALSE(InStack(lobby));
}

TEST_F(LinkLobbyTest, AJoinerConnectsToTheHostItsCodeNames)
{
    linktest::RawPeer hostPeer;
    ASSERT_TRUE(hostPeer.Listen());
    SetLinkPort(hostPeer.Port());
    LinkLobbyPopup* lobby = OpenLobby(Kavrim::kLobbyJoinLocal);
    Type(lobby, Kavrim::EncodeRoomCode(Kavrim::HostAddressValue("127.0.0.1")));
    Call(AppClass("LinkLobbyPopup"), "JoinLocal", lobby);
    EXPECT_TRUE(Shown(lobby->busyIndicator));
    ASSERT_NE(EmuLinkIsActive(), 0) << "the client started";
    // The link worker services the network during the wait; the test waits
    // for both ends before the game time passes the wait.
    hostPeer.Pump(kLinkWaitSeconds, [] { return EmuLinkClientConnected() != 0; });
    ASSERT_NE(EmuLinkClientConnected(), 0);
    Frames(4, 0.2);
    EXPECT_EQ(host->playMode, 2);
    EXPECT_EQ(g_StartPlays, 1);
    EXPECT_FALSE(InStack(lobby));
    EXPECT_FALSE(Shown(lobby->busyIndicator));
}

TEST_F(LinkLobbyTest, AJoinerWhoseCodeReachesNoHostStopsAfterHalfASecondAndTheLobbyStaysOpen)
{
    SetLinkPort(linktest::FreeUdpPort());
    for (const char16_t* code : {u"0000", u"ZZZZZZZZ"})
    {
        LinkLobbyPopup* lobby = OpenLobby(Kavrim::kLobbyJoinLocal);
        Type(lobby, code);
        Call(AppClass("LinkLobbyPopup"), "JoinLocal", lobby);
        EXPECT_EQ(EmuLinkIsActive(), 0) << "no client for a code that names no host";
        EXPECT_FALSE(Shown(lobby->busyIndicator));
        EXPECT_TRUE(InStack(lobby));
    }
    LinkLobbyPopup* lobby = OpenLobby(Kavrim::kLobbyJoinLocal);
    Type(lobby, Kavrim::EncodeRoomCode(Kavrim::HostAddressValue("127.0.0.1")));
    const int32_t before = StackCount();
    Call(AppClass("LinkLobbyPopup"), "JoinLocal", lobby);
    ASSERT_NE(EmuLinkIsActive(), 0);
    Frames(2, 0.2);
    EXPECT_NE(EmuLinkIsActive(), 0) << "still waiting at 0.4 s";
    Frames(1, 0.2);
    EXPECT_EQ(EmuLinkIsActive(), 0) << "stopped after 0.5 s";
    EXPECT_TRUE(InStack(lobby));
    EXPECT_EQ(StackCount(), before + 1) << "the note above the lobby";
    EXPECT_EQ(host->playMode, 0);
    EXPECT_EQ(g_StartPlays, 0);
    EXPECT_FALSE(Shown(lobby->busyIndicator));
}
} // namespace link_lobby_tests
} // namespace
