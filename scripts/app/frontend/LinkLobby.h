// The link lobby: how two players get into one game. PlayModeSelectPopup
// chooses local link (two devices on one network, linked by the emulator's
// own link layer) and hosts or joins; LinkLobbyPopup then shows the host's
// room code and waits for the other device, or takes the code a joining
// player types and connects. When the link is up the lobby sets the hub's
// play mode to local link and starts the game, which the driver runs linked.
//
// A local room code is the host's IPv4 address (network byte order, as the
// link layer takes it) in base 36 (RoomCode.h), so that the joining device
// connects without any server. Online, the web API names a room and the game
// server (OnlineClient) brings the two players in: the lobby registers for
// the client's events and starts play in mode 3 when the server reports both
// in. OnlineLobbyPopup is the mode popup under the name the match popups use:
// its waiting panel is the busy indicator, its first code popup the lobby,
// its second the match code popup.
//
// LinkNative holds the script-callable forms of the C functions, the one way
// the lobby reaches the link layer and the share sheet; texts are passed as
// temporary NUL-terminated UTF-8 copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine
{
struct Material;
struct Sprite;
} // namespace VororEngine
namespace VororEngine::UI
{
struct Text;
struct Button;
struct InputField;
struct Image;
} // namespace VororEngine::UI

namespace Kavrim
{
// The lobby's parameter texts: the two join texts and the two host prefixes
// (followed by the host address in decimal or the online room id).
inline constexpr const char* kLobbyJoinLocal = "join-local";
inline constexpr const char* kLobbyJoinOnline = "join-online";
inline constexpr const char* kLobbyLocalHostPrefix = "local-host";   // 10 characters
inline constexpr const char* kLobbyOnlineHostPrefix = "online-host"; // 11 characters
inline constexpr const char* kModeSelectOnline = "online";
// The join text of a known code, followed by it: the lobby joins at once.
inline constexpr const char* kLobbyRejoinOnlinePrefix = "online-join";
// The lobby's refusal code for a room that ended or expired, and its sentence.
inline constexpr int32_t kLobbyRoomGoneCode = 410;
inline constexpr int32_t kLobbyRoomUnknownCode = 404;
inline constexpr int32_t kLobbyRoomFullCode = 409;
inline constexpr const char* kLobbyNoSuchCodeKey = "online_no_such_code";
// The game server's refusal of a second machine of a player in the game, and the question it brings.
inline constexpr const char* kOtherMachineKey = "online_refused_other_machine";
inline constexpr const char* kTakeOverMessageKey = "online_take_over_message";
inline constexpr const char* kTakeOverCancelKey = "popup_cancel";
inline constexpr const char* kTakeOverKey = "online_take_over";
inline constexpr const char* kLobbyRoomGoneKey = "lobby_room_gone";
inline constexpr const char* kLobbyRoomGoneLog = "Online: that game has ended; its room is gone";
inline constexpr float kLobbyConnectWait = 0.5f;
inline constexpr float kLobbyFollowUpSeconds = 0.5f;
// Localization keys.
inline constexpr const char* kLobbyJoinLabelKey = "lobby_join";
inline constexpr const char* kLobbyWaitingLabelKey = "lobby_waiting";
inline constexpr const char* kLobbyNoHostKey = "lobby_no_host";
inline constexpr const char* kLobbyNotConnectedKey = "lobby_not_connected";
inline constexpr const char* kLobbyHostFailedKey = "lobby_host_failed";
inline constexpr const char* kLobbyHostTitleKey = "label_host";
inline constexpr const char* kLobbyJoinTitleKey = "lobby_join";
inline constexpr const char* kLobbyGiveCodeKey = "status_invitation";
inline constexpr const char* kLobbyTypeCodeKey = "lobby_code_label";
inline constexpr const char* kModeInfoTitleKey = "mode_info_title";
inline constexpr const char* kModeInfoLocalKey = "mode_info_local";
inline constexpr const char* kModeInfoOnlineKey = "mode_info_online";
// The mode help text stands between these.
inline constexpr const char* kModeInfoOpen = "\n";
inline constexpr const char* kModeInfoClose = "\n";
// A mode button's children: its icon (an Image) and its label (a Text).
inline constexpr const char* kModeButtonIconName = "Icon";
inline constexpr const char* kModeButtonLabelName = "Label";
// The hub's screen controller's getter that tells a screen change is running.
inline constexpr const char* kScreenBusyGetter = "get_IsBusy";

enum LobbyPhase : int32_t
{
    kLobbyEnteringCode = 0,
    kLobbyHosting = 1,
    kLobbyConnected = 2,
};

struct LinkNative : ScriptRuntime::Object
{
    static int32_t EmuLinkStartServer(ScriptRuntime::String* address, int32_t port);
    static int32_t EmuLinkServerHasPeer();
    static int32_t EmuLinkStartClient(uint32_t address, int32_t port);
    static void EmuLinkStop();
    static int32_t EmuLinkPollConnect();
    static int32_t EmuLinkClientConnected();
    static void EmuLinkSetIdleService(int32_t on);
    static void EmuLinkAttachConsole();
    static void ShareScreenShot(ScriptRuntime::String* imagePath, ScriptRuntime::String* text);
    static void ShareText(ScriptRuntime::String* text);
    static void ShareUrlAndHashtag(ScriptRuntime::String* address, ScriptRuntime::String* text);
};

struct LinkLobbyPopup : PopupBase
{
    int32_t phase;
    int32_t localLink; // 1 local link, 0 online, 2 before Show
    ScriptRuntime::DelegateObject* onClosed;
    ScriptRuntime::DelegateObject* onResult;
    ScriptRuntime::Object* result;
    ScriptRuntime::Object* webApi;
    VororEngine::UI::Text* codeText;
    VororEngine::UI::InputField* codeInput;
    bool codeWasEditing; // the code's field was typed into last frame
    VororEngine::UI::Button* connectButton;
    VororEngine::GameObject* joinPanel;
    VororEngine::UI::Image* connectImage;
    VororEngine::GameObject* busyIndicator;
    VororEngine::Material* disabledMaterial;
    VororEngine::UI::Text* connectLabel;
    // What the panel is and what to do: its title (hosting or joining) and the
    // line above the code (the code to give, or where to type the one given).
    VororEngine::UI::Text* titleText;
    VororEngine::UI::Text* promptText;
    VororEngine::GameObject* shareButton; // the host's code to share

    void Constructor();
    void FindParts();
    void Show(ScriptRuntime::String* parameter);
    void Update();
    void JoinLocal();
    void JoinOnline();
    void OnSignedInToJoin(bool signedIn);
    // The connect button of a lobby that serves both: as it was opened.
    void Connect();
    void OnJoinReply(ScriptRuntime::Object* reply);
    void OnJoinFailed(int32_t code, ScriptRuntime::String* error);
    // Joins again, taking over the place this player holds on another machine.
    void TakeOver(ScriptRuntime::String* result);
    char16_t FilterCodeSign(ScriptRuntime::String* text, int32_t index, char16_t c);
    char16_t FilterLinkCodeSign(ScriptRuntime::String* text, int32_t index, char16_t c);
    // The web client's join request of that name, with the typed code.
    void AskToJoin(const char* request);
    void OnOnlineEvent(int32_t id, ScriptRuntime::Object* data);
    ScriptRuntime::DelegateObject* OnlineHandler();
    void RegisterOnline();
    void Cancel();
    void Back();
    // Closed by the back key: as its Back button, the link or the room is given up.
    void OnClose(ScriptRuntime::String* result);
    void ShareRoomCode();
    void SetResult(ScriptRuntime::Object* value);
    void CloseWith(ScriptRuntime::String* value);
    ScriptRuntime::Object* ConnectLocal();
    // The connect button follows the typed code: acceptable from 4 symbols
    // (local) or 1 (online).
    bool CodeAcceptable();
    // Play starts linked: play mode 2 on the hub, the game screen started.
    void StartLinkedPlay();

    static ScriptRuntime::String* EncodeRoomCode(uint32_t value);
    static uint32_t DecodeRoomCode(ScriptRuntime::String* code);
};

// How one mode button looks in one mode.
struct ModeButtonSkin : ScriptRuntime::Object
{
    ScriptRuntime::String* buttonName;
    VororEngine::Sprite* sprite;       // the button's own image
    VororEngine::Sprite* secondSprite; // its icon child's
    ScriptRuntime::String* labelKey;   // its label child's text
};

struct PlayModeSelectPopup : PopupBase
{
    int32_t localLink; // 1 local link, 0 online, 2 before Show
    VororEngine::GameObject* onlineExtras;
    ScriptRuntime::ListObject* localButtons;  // List<ModeButtonSkin>
    ScriptRuntime::ListObject* onlineButtons; // List<ModeButtonSkin>
    VororEngine::Component* lobbyPrefab;
    ScriptRuntime::Object* webApi;
    VororEngine::GameObject* busyIndicator;
    VororEngine::Component* secondCodePopupPrefab; // the match code popup
    bool firstPathPending;                        // hosting: the code opens the lobby

    void Constructor();
    void Show(ScriptRuntime::String* parameter);
    // The current mode's skins on the buttons of their names, looked for
    // under the extras, then anywhere under the popup.
    void RefreshButtons();
    void ToggleExtras();
    void ShowModeInfo();
    void Host();
    void OnSignedInToHost(bool signedIn);
    void OnSignedInToMatch(bool signedIn);
    void Join();
    void StopLink();
    void FindParts();
    void QuickMatch();
    // The online side (23.105's names): the web replies, the client's events.
    void OnFirstRequestDone(ScriptRuntime::Object* reply);
    void OnSecondRequestDone(ScriptRuntime::Object* reply);
    void OnFirstRequestFailed(int32_t code, ScriptRuntime::String* key);
    void OnSecondRequestFailed(int32_t code, ScriptRuntime::String* key);
    void OnReply(int32_t id, ScriptRuntime::Object* reply);
    void RequestDone(ScriptRuntime::Object* reply, const int32_t* ids, int32_t count);
    void RequestFailed(ScriptRuntime::String* key);
    ScriptRuntime::DelegateObject* OnlineHandler();
    PopupBase* OpenLobby(ScriptRuntime::String* parameter);
    // Whether the hub's screen controller is changing screens (a controller
    // without that getter never is); Host and Join wait for it.
    bool ScreenBusy();
    // Run 0.5 s after Host and Join; what it does belongs to the popup base,
    // which has nothing for it yet.
    void FollowUp() {}
    void ScheduleFollowUp();
};

struct OnlineLobbyPopup : PlayModeSelectPopup
{
    void ConstructOnline() { PlayModeSelectPopup::Constructor(); }
};

inline constexpr int32_t kLobbyOnlineIds[] = {0, 1, 2, 3, 5, 6};
inline constexpr int32_t kHostReplyIds[] = {0, 1, 2, 3, 4, 5, 6};
inline constexpr int32_t kMatchRequestReplyIds[] = {1, 2, 3, 4, 5, 6};

// Asks the lobby whether the room of that code lives, without taking a place
// in it: the target's method `lives` (one object) or `gone` (code, text)
// answers; a room that ended or expired fails with kLobbyRoomGoneCode.
void AskOnlineRoomStatus(ScriptRuntime::Object* target, ScriptRuntime::String* code, const char* lives, const char* gone);

// The text key of the lobby's refusal of a join by its status (a room that
// ended, a code no game has, a full game); null for any other, whose
// sentence the web client gives already.
const char* JoinRefusalKey(int32_t code);
// The question a player in the game on another machine is asked (staying as
// it is comes first): its Play here calls the target's `playHere` (one text).
void AskToPlayHere(PopupHost* host, ScriptRuntime::Object* target, const char* playHere);

// The link layer's address value of an IPv4 address text (network byte
// order); 0 for a text that is no IPv4 address.
uint32_t HostAddressValue(const char* address);
// An online room code as typed, as it is meant: upper case, each look-alike
// (S, Z, B, G, V, which codes never hold) the sign it stands for, and no
// sign a code never holds (O, I, L, Q, 0, 1, anything else), at most the
// code's six.
inline constexpr std::u16string_view kOnlineCodeSigns = u"ACDEFHJKMNPRTUWXY23456789";
inline constexpr size_t kOnlineCodeLength = 6;
std::u16string MeantRoomCode(std::u16string_view typed);
// One typed character as it is meant in a code, 0 when no code holds it.
char16_t MeantRoomCodeSign(char16_t c);
// A code's sign in the form codes are written in: full-width forms as their
// plain ones, small letters as capitals; any other character as it is.
char16_t FoldedCodeSign(char16_t c);

void DefineLinkLobby(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
