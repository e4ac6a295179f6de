// The local link lobby on the popup scene double with the real link layer on
// loopback: the connect button following the typed code, a host that a raw
// peer joins, a host whose port another program holds, a joiner that
// connects to a raw host, and a joiner whose code reaches no host; the online lobbies with the online client woken in the scene.
#include <algorithm>

#include "platform/Wrapper.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/frontend/RoomCode.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/online/MatchCodePopup.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/platform/link/LinkRawPeer.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"
#include "tests/scripts/app/online/support/LoopbackPeer.h"
#include "tests/support/LoopbackPort.h"

namespace
{
namespace link_lobby_tests
{
using Kavrim::LinkLobbyPopup;
using Kavrim::PlayModeSelectPopup;

constexpr double kLinkWaitSeconds = 60; // a failure guard only
// Bumped by LobbyScreen::StartPlay. It lives outside the fixture and so outlasts a test; SetUp
// puts it back to zero, which is what lets tests expect exactly 1.
int g_StartPlays = 0;
// What LobbyScreen reports as get_IsBusy. A test that sets it need not restore it, since SetUp
// clears it.
bool g_ScreenBusy = false;

// The hub's screen controller, a component of the doubles' world (the hub asks
// whether it is alive): counts the game's starts, busy when told.
struct LobbyScreen : VororEngine::ScriptBehaviour
{
    void StartPlay() { ++g_StartPlays; }
    bool get_IsBusy() { return g_ScreenBusy; }
};

// The scene the lobby tests share: an open hub, a screen controller that counts starts, and
// prefabs whose widgets are wired by hand. The link underneath is real and belongs to the whole
// process, so TearDown has to stop it and restore the port.
class LinkLobbyTest : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        // The base registers its own test classes here, so an override that leaves this call out
        // loses them.
        PopupSceneTest::DefineTestClasses(m);
        // SetUp looks the class up by this same namespace and name pair, so the strings here and
        // there must change together.
        m.DefineClass<LobbyScreen>("LobbyTests", "LobbyScreen")
            .Parent<VororEngine::ScriptBehaviour>()
            .Method<&LobbyScreen::StartPlay>("StartPlay")
            .Method<&LobbyScreen::get_IsBusy>("get_IsBusy");
    }

protected:
    void SetUp() override
    {
        // The base goes first: hub, world and host are used by the lines below.
        PopupSceneTest::SetUp();
        g_StartPlays = 0;
        g_ScreenBusy = false;
        hub->Open(Text(""));
        // A registered component rather than a plain C++ object, so that the hub's check for a
        // live screen controller passes and the start can reach the counter.
        host->menuScreen = static_cast<VororEngine::Object*>(world.AddComponent(world.NewGameObject("Menu"), AppClass("LobbyScreen", "LobbyTests")));
        host->messagePrefab = MessagePrefab();
        lobbyPrefab = LobbyPrefab();
    }
    void TearDown() override
    {
        // Runs after each test, whether or not it started a link, and comes before the scene goes
        // so that no link carries over into the next test.
        EmuLinkStop();
        // The port is a static field of AppConfig and outlives the scene; without this a later
        // test would inherit the last port set here.
        SetLinkPort(7777);
        PopupSceneTest::TearDown();
    }
    ScriptRuntime::Class* UiClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
    // The cast is unchecked: T and the class name must mean the same widget, as in
    // AddUi<Image>(go, "Image").
    template <class T> T* AddUi(EngineDouble::GameObjectRecord* go, const char* name) { return static_cast<T*>(world.AddComponent(go, UiClass(name))); }
    ScriptRuntime::Object* GameObject(const char* name) { return world.NewGameObject(name)->script; }

    // Title and message are two separate Text components on the popup's own object, so a test can
    // tell which of them received which string.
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
        // The image shares the connect button's object and is not assigned to the prefab's
        // connectImage. The button test reads connectImage on the opened lobby, so the popup has
        // to find it itself.
        AddUi<VororEngine::UI::Image>(connect, "Image");
        p->joinPanel = static_cast<VororEngine::GameObject*>(GameObject("JoinPanel"));
        p->busyIndicator = static_cast<VororEngine::GameObject*>(GameObject("Busy"));
        // A material that is not null, so that the image's m_Mat tells a disabled look (set) from
        // an enabled one (null).
        p->disabledMaterial = static_cast<VororEngine::Material*>(world.NewAsset(EngineClass("Material")));
        return p;
    }
    // The parameter picks the lobby's role: kLobbyJoinLocal or kLobbyJoinOnline for a joiner, or
    // kLobbyOnlineHostPrefix followed by the room code for an online host, as in the prefix plus
    // "ROOM42".
    LinkLobbyPopup* OpenLobby(const std::string& parameter) { return static_cast<LinkLobbyPopup*>(spawner->CreateFrom(lobbyPrefab, Text(parameter.c_str()))); }
    // Sets the field's text directly, with no key events. Tests that look at the connect button
    // run the lobby's Update afterwards.
    void Type(LinkLobbyPopup* lobby, const std::u16string& code)
    {
        lobby->codeInput->set_text(ScriptRuntime::NewStringUtf16(code.data(), code.size()));
    }
    // Must come before Host or JoinLocal, which take the port from here; a room code carries the
    // address alone.
    void SetLinkPort(int32_t port) { *static_cast<int32_t*>(Kavrim::StaticFieldNamed("AppConfig", "linkPort")) = port; }
    // Reads the object's own active flag; a hidden parent does not count.
    bool Shown(ScriptRuntime::Object* go) { return EngineDouble::RecordOf<EngineDouble::GameObjectRecord>(go)->active; }
    bool InStack(ScriptRuntime::Object* popup)
    {
        // Only the first StackCount() entries of the backing array are live, so the scan stops
        // there and not at the array's length. The top popup is the entry at StackCount() - 1.
        for (int32_t i = 0; i < StackCount(); ++i)
            if (ScriptRuntime::ArrayGetRef(hub->popupStack->array, i) == popup) return true;
        return false;
    }

    // The empty parameter gives the local side (localLink 1); the online side is asked for with
    // kModeSelectOnline.
    PlayModeSelectPopup* ModeSelect()
    {
        auto* select = static_cast<PlayModeSelectPopup*>(NewPrefab("ModeSelect", "PlayModeSelectPopup"));
        select->lobbyPrefab = lobbyPrefab;
        return static_cast<PlayModeSelectPopup*>(spawner->CreateFrom(select, Text("")));
    }
    // A widget whose text was never set gives an empty string here, so a comparison fails with a
    // readable message rather than on a null.
    std::string TextOf(VororEngine::UI::Text* text) { return text->get_text() ? ScriptRuntime::StringToUtf8(text->get_text()) : std::string(); }
    // Goes through the same lookup as the popups, so expectations hold on to the key and not to
    // the wording of a translation.
    std::string Localized(const char* key) { return ScriptRuntime::StringToUtf8(Kavrim::Localization::Get(Text(key))); }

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
    // Each case opens a fresh lobby and leaves it open, so the checks read the returned instance
    // and not the top of the stack.
    for (const auto& c : cases)
    {
        LinkLobbyPopup* lobby = OpenLobby(c.parameter);
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(lobby->phase, Kavrim::kLobbyEnteringCode);
        EXPECT_TRUE(Shown(lobby->joinPanel));
        Type(lobby, c.code);
        // The button is brought in line with the typed code by the time Update returns; three
        // symbols leave it off locally, the fourth turns it on, while online a single one is
        // enough.
        Call(AppClass("LinkLobbyPopup"), "Update", lobby);
        EXPECT_EQ(lobby->connectButton->get_interactable(), c.enabled) << c.parameter << " " << std::u16string_view(c.code).size();
        // The look must agree with the state: no material when enabled, the disabled material
        // otherwise.
        EXPECT_EQ(lobby->connectImage->m_Mat == nullptr, c.enabled);
    }
}

TEST_F(LinkLobbyTest, AHostShowsItsRoomCodeAndStartsLinkedPlayWhenAPeerArrives)
{
    const int port = linktest::FreeUdpPort();
    SetLinkPort(port);
    // The address the room code is made from. Fixing it to loopback makes the code predictable and
    // lets the peer on this machine reach the host.
    platform.localAddress = "127.0.0.1";
    auto* select = static_cast<PlayModeSelectPopup*>(NewPrefab("ModeSelect", "PlayModeSelectPopup"));
    select->lobbyPrefab = lobbyPrefab;
    select = static_cast<PlayModeSelectPopup*>(spawner->CreateFrom(select, Text("")));
    ASSERT_EQ(select->localLink, 1);
    Call(AppClass("PlayModeSelectPopup"), "Host", select);
    ASSERT_NE(EmuLinkIsActive(), 0) << "the server started";
    // Host returns nothing to the test, so the lobby is picked up as the top of the popup stack;
    // the class check below guards the unchecked cast.
    auto* lobby = static_cast<LinkLobbyPopup*>(ScriptRuntime::ArrayGetRef(hub->popupStack->array, StackCount() - 1));
    ASSERT_EQ(ScriptRuntime::GetObjectClass(lobby), AppClass("LinkLobbyPopup"));
    EXPECT_EQ(lobby->phase, Kavrim::kLobbyHosting);
    EXPECT_FALSE(Shown(lobby->joinPanel));
    const std::u16string code(ScriptRuntime::StringView(lobby->codeText->get_text()));
    // Decodes the shown text instead of comparing it with a fixed string: what matters is that a
    // joiner typing this code gets the host's address back.
    EXPECT_EQ(Kavrim::DecodeRoomCode(code), Kavrim::HostAddressValue("127.0.0.1"));

    linktest::RawPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    const auto deadline = linktest::Clock::now() + std::chrono::duration<double>(kLinkWaitSeconds);
    // Both ends need turns on this one thread: Pump moves the peer's side of the connection along,
    // and Update is where the lobby notices the peer. Leaving out either would run the loop to the
    // deadline, and the phase check below would then fail.
    while (lobby->phase == Kavrim::kLobbyHosting && linktest::Clock::now() < deadline)
    {
        peer.Pump(0.002);
        Call(AppClass("LinkLobbyPopup"), "Update", lobby);
    }
    EXPECT_EQ(lobby->phase, Kavrim::kLobbyConnected);
    // Mode 2 is what both ends of a local link set, the joiner's test included; online play uses
    // kPlayOnline instead.
    EXPECT_EQ(host->playMode, 2);
    EXPECT_EQ(g_StartPlays, 1);
    EXPECT_FALSE(InStack(lobby));
}

// Another program holds the link's port: Host says so in a note over the
// mode popup, leaves no link running and opens no lobby (it has no code to
// give); Host again once the port is free hosts.
TEST_F(LinkLobbyTest, AHostWhosePortAnotherProgramHoldsIsToldAndHostsOnceItIsFree)
{
    // A datagram socket, because the link runs over UDP; a stream socket on the same number would
    // not get in its way. The port stays taken for as long as holder lives.
    auto holder = std::make_unique<testsupport::BoundLoopbackPort>(SOCK_DGRAM);
    ASSERT_GT(holder->Port(), 0);
    SetLinkPort(holder->Port());
    platform.localAddress = "127.0.0.1";
    PlayModeSelectPopup* select = ModeSelect();
    // Taken with the mode popup already open, so before + 1 leaves room for the note and for no
    // lobby.
    const int32_t before = StackCount();
    Call(AppClass("PlayModeSelectPopup"), "Host", select);
    EXPECT_EQ(EmuLinkIsActive(), 0);
    ASSERT_EQ(StackCount(), before + 1) << "the note alone";
    auto* note = static_cast<Kavrim::MessagePopup*>(ScriptRuntime::ArrayGetRef(hub->popupStack->array, StackCount() - 1));
    ASSERT_EQ(ScriptRuntime::GetObjectClass(note), AppClass("MessagePopup"));
    EXPECT_EQ(TextOf(note->messageText), Localized(Kavrim::kLobbyHostFailedKey));
    EXPECT_TRUE(InStack(select));

    // Destroying the holder frees the port. The second Host runs on the same popup, so it also
    // shows that the failed attempt left nothing behind that blocks a retry.
    holder.reset();
    Call(AppClass("PlayModeSelectPopup"), "Host", select);
    ASSERT_NE(EmuLinkIsActive(), 0);
    auto* lobby = static_cast<LinkLobbyPopup*>(ScriptRuntime::ArrayGetRef(hub->popupStack->array, StackCount() - 1));
    ASSERT_EQ(ScriptRuntime::GetObjectClass(lobby), AppClass("LinkLobbyPopup"));
    EXPECT_EQ(lobby->phase, Kavrim::kLobbyHosting);
    EXPECT_EQ(Kavrim::DecodeRoomCode(ScriptRuntime::StringView(lobby->codeText->get_text())), Kavrim::HostAddressValue("127.0.0.1"));
}

TEST_F(LinkLobbyTest, AJoinerConnectsToTheHostItsCodeNames)
{
    linktest::RawPeer hostPeer;
    ASSERT_TRUE(hostPeer.Listen());
    // The listening peer has its own port, and the configured one is pointed at it, since the
    // typed code can only say which address to call.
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
    // Four frames of 0.2 s make 0.8 s of game time, past the lobby's half-second wait. The
    // connection has to stand before these frames, or the lobby would give up instead of starting
    // play.
    Frames(4, 0.2);
    EXPECT_EQ(host->playMode, 2);
    EXPECT_EQ(g_StartPlays, 1);
    EXPECT_FALSE(InStack(lobby));
    EXPECT_FALSE(Shown(lobby->busyIndicator));
}

TEST_F(LinkLobbyTest, AJoinerWhoseCodeReachesNoHostStopsAfterHalfASecondAndTheLobbyStaysOpen)
{
    // A port nobody listens on, so a client sent there gets no answer and only the lobby's own
    // wait can end the attempt.
    SetLinkPort(linktest::FreeUdpPort());
    // These codes fail before any network use: JoinLocal returns with no client and no busy
    // indicator, and the player can correct the code in the open lobby.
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
    // A valid code this time: the client does start, and the failure comes from silence at the
    // other end.
    Type(lobby, Kavrim::EncodeRoomCode(Kavrim::HostAddressValue("127.0.0.1")));
    const int32_t before = StackCount();
    Call(AppClass("LinkLobbyPopup"), "JoinLocal", lobby);
    ASSERT_NE(EmuLinkIsActive(), 0);
    // Two frames reach 0.4 s, short of the 0.5 s limit; the third reaches 0.6 s and passes it.
    // Checking on both sides catches a wait that is too short as well as one that is too long.
    Frames(2, 0.2);
    EXPECT_NE(EmuLinkIsActive(), 0) << "still waiting at 0.4 s";
    Frames(1, 0.2);
    EXPECT_EQ(EmuLinkIsActive(), 0) << "stopped after 0.5 s";
    EXPECT_TRUE(InStack(lobby));
    EXPECT_EQ(StackCount(), before + 1) << "the note above the lobby";
    // A failed join must leave the play mode at 0, or a later solo start would be taken for a
    // linked one.
    EXPECT_EQ(host->playMode, 0);
    EXPECT_EQ(g_StartPlays, 0);
    EXPECT_FALSE(Shown(lobby->busyIndicator));
}
// A mode button: its image, an icon child with an image and a label child
// with a text.
struct LobbyModeButton
{
    VororEngine::UI::Image* image;
    VororEngine::UI::Image* icon;
    VororEngine::UI::Text* label;
};

// Each mode's skins go on the buttons of their names, under the extras or
// elsewhere under the popup; the other mode's buttons keep their looks.
TEST_F(LinkLobbyTest, ModeButtonsTakeTheSkinsOfTheShownMode)
{
    auto* select = static_cast<PlayModeSelectPopup*>(NewPrefab("ModeSelect", "PlayModeSelectPopup"));
    EngineDouble::GameObjectRecord* popup = EngineDouble::OwnerOf(select);
    EngineDouble::GameObjectRecord* extras = world.NewGameObject("Extras", popup);
    select->onlineExtras = static_cast<VororEngine::GameObject*>(extras->script);
    const auto button = [&](const char* name, EngineDouble::GameObjectRecord* parent) {
        // The extra Group level puts the button deeper than a direct child, so a skin arrives only
        // if the search by name goes down the whole tree.
        EngineDouble::GameObjectRecord* group = world.NewGameObject("Group", parent);
        EngineDouble::GameObjectRecord* go = world.NewGameObject(name, group);
        return LobbyModeButton{AddUi<VororEngine::UI::Image>(go, "Image"), AddUi<VororEngine::UI::Image>(world.NewGameObject("Icon", go), "Image"),
                               AddUi<VororEngine::UI::Text>(world.NewGameObject("Label", go), "Text")};
    };
    const LobbyModeButton local = button("HostLocal", popup), online = button("HostOnline", extras);
    ScriptRuntime::Class* sprite = EngineClass("Sprite");
    // Builds a one-entry skin list and returns the skin beside it. Each sprite is a new asset, so
    // comparing pointers later shows exactly which skin, and which of its two sprites, landed on
    // an image.
    const auto skins = [&](const char* name, const char* key) {
        auto* skin = static_cast<Kavrim::ModeButtonSkin*>(ScriptRuntime::NewObject(AppClass("ModeButtonSkin")));
        skin->buttonName = Text(name);
        skin->sprite = static_cast<VororEngine::Sprite*>(world.NewAsset(sprite));
        skin->secondSprite = static_cast<VororEngine::Sprite*>(world.NewAsset(sprite));
        skin->labelKey = Text(key);
        ScriptRuntime::ListObject* list = ScriptRuntime::NewList(AppClass("ModeButtonSkin"));
        // The list takes the address of the element, here of the reference itself, not the object
        // pointer.
        ScriptRuntime::ListAdd(list, &skin);
        return std::make_pair(list, skin);
    };
    const auto [localList, localSkin] = skins("HostLocal", "mode_host_local");
    const auto [onlineList, onlineSkin] = skins("HostOnline", "mode_host_online");
    select->localButtons = localList;
    select->onlineButtons = onlineList;

    // ToggleExtras reads the mode from localLink, so the test sets it before each call: 1 hides
    // the extras and skins HostLocal, 0 shows them and skins HostOnline.
    select->localLink = 1;
    Call(AppClass("PlayModeSelectPopup"), "ToggleExtras", select);
    EXPECT_FALSE(extras->active);
    EXPECT_EQ(local.image->get_sprite(), localSkin->sprite);
    EXPECT_EQ(local.icon->get_sprite(), localSkin->secondSprite);
    EXPECT_EQ(TextOf(local.label), Localized("mode_host_local"));
    // Still without a sprite: the online skin waits until its own mode is shown.
    EXPECT_EQ(online.image->get_sprite(), nullptr);

    select->localLink = 0;
    Call(AppClass("PlayModeSelectPopup"), "ToggleExtras", select);
    EXPECT_TRUE(extras->active);
    EXPECT_EQ(online.image->get_sprite(), onlineSkin->sprite);
    EXPECT_EQ(online.icon->get_sprite(), onlineSkin->secondSprite);
    EXPECT_EQ(TextOf(online.label), Localized("mode_host_online"));
    // Switching modes does not strip the earlier skin from the local button.
    EXPECT_EQ(local.image->get_sprite(), localSkin->sprite);
}

// The mode's help in a message popup under the help title, framed.
TEST_F(LinkLobbyTest, ModeInfoShowsTheShownModesHelp)
{
    PlayModeSelectPopup* select = ModeSelect();
    for (const auto& [mode, key] : {std::pair{1, Kavrim::kModeInfoLocalKey}, std::pair{0, Kavrim::kModeInfoOnlineKey}})
    {
        select->localLink = mode;
        // Counted anew on each pass, because the message from the first mode is still on the stack
        // during the second.
        const int32_t before = StackCount();
        Call(AppClass("PlayModeSelectPopup"), "ShowModeInfo", select);
        ASSERT_EQ(StackCount(), before + 1) << mode;
        auto* message = static_cast<Kavrim::MessagePopup*>(ScriptRuntime::ArrayGetRef(hub->popupStack->array, StackCount() - 1));
        ASSERT_EQ(ScriptRuntime::GetObjectClass(message), AppClass("MessagePopup"));
        EXPECT_EQ(TextOf(message->titleText), Localized(Kavrim::kModeInfoTitleKey));
        // The opening and closing strings wrap the translated text, so they stand outside the
        // lookup; a key that included them would not be found.
        EXPECT_EQ(TextOf(message->messageText), std::string(Kavrim::kModeInfoOpen) + Localized(key) + Kavrim::kModeInfoClose) << mode;
    }
}

// While the screen controller changes screens, hosting and joining wait:
// no server, no lobby; then both go ahead.
TEST_F(LinkLobbyTest, HostAndJoinWaitWhileTheScreenControllerIsBusy)
{
    SetLinkPort(linktest::FreeUdpPort());
    platform.localAddress = "127.0.0.1";
    PlayModeSelectPopup* select = ModeSelect();
    const int32_t before = StackCount();
    g_ScreenBusy = true;
    for (const char* action : {"Host", "Join"})
    {
        // Called directly, as a press on the mode button would be, while the controller reports
        // busy. Neither the link nor the stack may change during the call.
        Call(AppClass("PlayModeSelectPopup"), action, select);
        EXPECT_EQ(EmuLinkIsActive(), 0) << action;
        EXPECT_EQ(StackCount(), before) << action;
    }
    g_ScreenBusy = false;
    // Join first, then Host: each adds one popup, so the counts go to before + 1 and before + 2,
    // and only Host starts a server.
    Call(AppClass("PlayModeSelectPopup"), "Join", select);
    EXPECT_EQ(StackCount(), before + 1);
    Call(AppClass("PlayModeSelectPopup"), "Host", select);
    EXPECT_NE(EmuLinkIsActive(), 0);
    EXPECT_EQ(StackCount(), before + 2);
    Frames(4, 0.2); // the follow-ups run and change nothing
    // Had a request from the busy time opened its lobby late, the count would now be above before
    // + 2.
    EXPECT_EQ(StackCount(), before + 2);
}
// ---- online ----------------------------------------------------------------------------

void KeepOnLoad(ScriptRuntime::Object*) {}

// The lobbies with the online client woken in the scene.
class OnlineLobbyTest : public LinkLobbyTest
{
protected:
    // The base scene comes first, since the client is a component in its world; the client is then
    // woken by hand, as the double sends lifecycle messages only when told.
    void SetUp() override
    {
        LinkLobbyTest::SetUp();
        // Registered before Awake is sent, so that a request to keep the client across scene loads
        // meets a stand that does nothing.
        EngineDouble::Add<&KeepOnLoad>("VororEngine.Object::DontDestroyOnLoad");
        client = static_cast<Kavrim::OnlineClient*>(world.AddComponent(world.NewGameObject("Online"), AppClass("OnlineClient")));
        EngineDouble::Send(client, "Awake");
    }
    void TearDown() override
    {
        // The client has to be destroyed while its world still exists, so this precedes the base's
        // TearDown. The null check covers a SetUp that ended early.
        if (client) EngineDouble::Send(client, "OnDestroy");
        LinkLobbyTest::TearDown();
    }
    // Looks into the client's handler table by message id; the key goes in by address, as the
    // dictionary takes a pointer to the value.
    bool Registered(int32_t id) { return ScriptRuntime::DictionaryFind(client->handlers, &id) != nullptr; }
    // Feeds a message straight into the client's Dispatch, with no server or socket. The ASSERT
    // leaves only this helper, not the calling test, which goes on after a recorded failure.
    void Deliver(int32_t id, ScriptRuntime::Object* data = nullptr)
    {
        ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("OnlineClient"), "Dispatch", client, {&id, data});
        ASSERT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
    }
    Kavrim::NetStatus* Status(int32_t code)
    {
        auto* s = Kavrim::NewNetMessage<Kavrim::NetStatus>();
        s->field1 = Kavrim::NetStatusCode(code);
        return s;
    }
    // The popup on top, or null when the stack is empty, which saves an index of -1.
    ScriptRuntime::Object* Top() { return StackCount() ? static_cast<ScriptRuntime::Object*>(ScriptRuntime::ArrayGetRef(hub->popupStack->array, StackCount() - 1)) : nullptr; }
    std::string TopMessage()
    {
        // A checked cast: another popup on top, such as a lobby that stayed open with no note,
        // gives "(no message)" and a clear mismatch in the caller.
        auto* m = static_cast<Kavrim::MessagePopup*>(ScriptRuntime::As(Top(), AppClass("MessagePopup")));
        return m ? TextOf(m->messageText) : "(no message)";
    }

    Kavrim::OnlineClient* client = nullptr;
};

TEST_F(OnlineLobbyTest, AnOnlineHostWaitsForBothPlayersAndStartsPlayInModeThree)
{
    LinkLobbyPopup* lobby = OpenLobby(std::string(Kavrim::kLobbyOnlineHostPrefix) + "ROOM42");
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->phase, Kavrim::kLobbyHosting);
    EXPECT_EQ(lobby->localLink, 0);
    EXPECT_EQ(TextOf(lobby->codeText), "ROOM42");
    for (int32_t id : Kavrim::kLobbyOnlineIds) EXPECT_TRUE(Registered(id)) << id;
    // Id 4 carries the match code and is handled by the popups that wait for one, not by a lobby
    // that already has its code.
    EXPECT_FALSE(Registered(4));
    Deliver(0);
    EXPECT_TRUE(Shown(lobby->busyIndicator));
    // Status 2 alone must not start the game; play begins on status 3, once and in online mode.
    Deliver(6, Status(2));
    EXPECT_EQ(g_StartPlays, 0);
    EXPECT_EQ(host->get_PlayMode(), 0);
    Deliver(6, Status(3));
    EXPECT_EQ(host->get_PlayMode(), Kavrim::kPlayOnline);
    EXPECT_EQ(g_StartPlays, 1);
    // The lobby gives up its handlers when play starts, so later messages do not reach a popup
    // that is done.
    for (int32_t id : Kavrim::kLobbyOnlineIds) EXPECT_FALSE(Registered(id)) << id;
}

TEST_F(OnlineLobbyTest, AFailedOrLostConnectionClosesTheLobbyARefusalKeepsIt)
{
    struct Case
    {
        int32_t id;
        const char* reason;
        const char* shown;
        bool closes;
    };
    for (const Case& c : {Case{2, nullptr, Kavrim::kOnlineConnectFailedKey, true}, Case{3, nullptr, Kavrim::kOnlineConnectionLostKey, true},
                          Case{5, "room_full", "room_full", false}, Case{5, nullptr, Kavrim::kOnlineErrorKey, false}})
    {
        SCOPED_TRACE(c.shown);
        LinkLobbyPopup* lobby = OpenLobby(std::string(Kavrim::kLobbyOnlineHostPrefix) + "R");
        // Switches the busy indicator on first, so the check below proves that the failure turned
        // it off.
        Deliver(0);
        // A refusal with a reason shows that reason through the translation lookup; without one
        // the general error key is used. Ids 2 and 3 bring their own fixed keys and close the
        // lobby, id 5 does not.
        Deliver(c.id, c.reason ? Text(c.reason) : nullptr);
        EXPECT_EQ(InStack(lobby), !c.closes);
        EXPECT_FALSE(Shown(lobby->busyIndicator));
        EXPECT_EQ(TopMessage(), Localized(c.shown));
        for (int32_t id : Kavrim::kLobbyOnlineIds) EXPECT_FALSE(Registered(id)) << id;
        // The refused lobby is still open and is closed here, so it does not lie under the next
        // case's popups.
        if (InStack(lobby)) Call(AppClass("LinkLobbyPopup"), "Back", lobby);
    }
}

TEST_F(OnlineLobbyTest, CancelLeavesTheOnlineGame)
{
    LinkLobbyPopup* lobby = OpenLobby(std::string(Kavrim::kLobbyOnlineHostPrefix) + "R");
    ASSERT_TRUE(Registered(6));
    Call(AppClass("LinkLobbyPopup"), "Back", lobby);
    EXPECT_FALSE(Registered(6));
    EXPECT_FALSE(InStack(lobby));
    // The client outlives the lobby, so its socket can still be asked after Back.
    EXPECT_EQ(client->SocketClient->get_State(), Kavrim::kSocketClosed);
}

// The web API's join reply names the server: the lobby hands it to the
// client, which connects and, once in, sends the session request.
TEST_F(OnlineLobbyTest, AJoinReplyConnectsToTheNamedServerAndAsksForTheSession)
{
    onlinetest::LoopbackPeer server;
    ASSERT_TRUE(server.Listening()) << server.Error();
    LinkLobbyPopup* lobby = OpenLobby(Kavrim::kLobbyJoinOnline);
    auto* record = static_cast<Kavrim::OnlineServerRecord*>(ScriptRuntime::NewObject(AppClass("OnlineServerRecord")));
    record->host = Text(server.Host());
    record->port = server.Port();
    record->token = Text("tok");
    // Stands in for the web reply: the record alone tells the client where to connect and which
    // token to present. The server is already listening by now, so the connection can be accepted
    // below.
    Call(AppClass("LinkLobbyPopup"), "OnJoinReply", lobby, {record});
    for (int32_t id : Kavrim::kLobbyOnlineIds) EXPECT_TRUE(Registered(id)) << id;
    ASSERT_TRUE(server.Accept());
    // The server reads the session request (1,0) with the token (its ping may come first).
    const std::vector<uint8_t> request = {0x20, 0x0a, 0x03, 't', 'o', 'k'};
    // Gathers everything received so far. A stream may deliver the request in pieces, so the
    // search runs over the whole buffer and not over the latest read.
    std::vector<uint8_t> read;
    bool found = false;
    for (int i = 0; i < 4000 && !found; ++i)
    {
        // The client moves only when updated, so each round gives it a turn before the server
        // reads. The count of rounds bounds the loop if the request never comes.
        Call(AppClass("OnlineClient"), "Update", client);
        const std::vector<uint8_t> b = server.Receive(1, 0.01);
        read.insert(read.end(), b.begin(), b.end());
        found = std::search(read.begin(), read.end(), request.begin(), request.end()) != read.end();
    }
    EXPECT_TRUE(found) << read.size() << " bytes read";
}

TEST_F(OnlineLobbyTest, AJoinFailureClosesTheLobbyAndShowsTheError)
{
    LinkLobbyPopup* lobby = OpenLobby(Kavrim::kLobbyJoinOnline);
    int32_t code = 102;
    Call(AppClass("LinkLobbyPopup"), "OnJoinFailed", lobby, {&code, Text("no room")});
    EXPECT_FALSE(InStack(lobby));
    // Compared with the literal text: the web API's error is shown as it came, and the numeric
    // code does not appear in it.
    EXPECT_EQ(TopMessage(), "no room");
    EXPECT_FALSE(Shown(lobby->busyIndicator));
}

// The mode popup's online side: the server's match code opens the lobby on
// the hosting path and the match code popup on the quick-match path.
TEST_F(OnlineLobbyTest, TheMatchCodeOpensTheLobbyWhenHostingAndTheCodePopupOtherwise)
{
    ScriptRuntime::Class* online = AppClass("OnlineLobbyPopup");
    ASSERT_NE(online, nullptr);
    // The inheritance is what allows the prefab to be used as a PlayModeSelectPopup below and
    // OnReply to be called through the base class.
    EXPECT_EQ(ScriptRuntime::GetParentClass(online), AppClass("PlayModeSelectPopup"));
    auto* prefab = static_cast<PlayModeSelectPopup*>(NewPrefab("OnlineLobby", "OnlineLobbyPopup"));
    prefab->lobbyPrefab = lobbyPrefab;
    prefab->busyIndicator = static_cast<VororEngine::GameObject*>(GameObject("Waiting"));
    auto* match = static_cast<Kavrim::MatchCodePopup*>(NewPrefab("Match", "MatchCodePopup"));
    match->messageText = AddUi<VororEngine::UI::Text>(EngineDouble::OwnerOf(match), "Text");
    match->buttonText = AddUi<VororEngine::UI::Text>(world.NewGameObject("Caption"), "Text");
    match->closeButton = static_cast<VororEngine::GameObject*>(GameObject("Close"));
    match->waitingPanel = static_cast<VororEngine::GameObject*>(GameObject("MatchWaiting"));
    prefab->secondCodePopupPrefab = match;
    auto* select = static_cast<PlayModeSelectPopup*>(spawner->CreateFrom(prefab, Text(Kavrim::kModeSelectOnline)));
    ASSERT_EQ(select->localLink, 0);
    // Both passes use the same popup, so the second also shows that the first left it able to take
    // another reply.
    for (bool hosting : {true, false})
    {
        SCOPED_TRACE(hosting ? "hosting" : "quick match");
        // This flag alone separates the two paths: the reply has the same id and shape in both,
        // with the code in field4. It is used up by the reply, hence the check that it is false
        // afterwards.
        select->firstPathPending = hosting;
        auto* reply = Kavrim::NewNetMessage<Kavrim::NetReply0>();
        reply->field4 = Text(hosting ? "HOST7" : "MATCH9");
        int32_t id = 4;
        Call(AppClass("PlayModeSelectPopup"), "OnReply", select, {&id, reply});
        EXPECT_FALSE(select->firstPathPending);
        ScriptRuntime::Object* top = Top();
        if (hosting)
        {
            auto* lobby = static_cast<LinkLobbyPopup*>(ScriptRuntime::As(top, AppClass("LinkLobbyPopup")));
            ASSERT_NE(lobby, nullptr);
            EXPECT_EQ(TextOf(lobby->codeText), "HOST7");
            EXPECT_EQ(lobby->phase, Kavrim::kLobbyHosting);
            EXPECT_TRUE(Registered(6)) << "the lobby's handler, not the mode popup's";
            // Closes the lobby so that the quick-match pass starts with the mode popup uncovered.
            Call(AppClass("LinkLobbyPopup"), "Back", lobby);
        }
        else
        {
            auto* code = static_cast<Kavrim::MatchCodePopup*>(ScriptRuntime::As(top, AppClass("MatchCodePopup")));
            ASSERT_NE(code, nullptr);
            EXPECT_EQ(ScriptRuntime::StringToUtf8(code->matchCode), "MATCH9");
            EXPECT_TRUE(code->counting);
            EXPECT_TRUE(Registered(4)) << "the code popup's handler";
            EXPECT_FALSE(Shown(select->busyIndicator));
        }
    }
}
} // namespace link_lobby_tests
} // namespace
