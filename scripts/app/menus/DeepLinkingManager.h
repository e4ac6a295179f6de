// DeepLinkingManager: joins a link-play game from an invitation link. The
// native application controller hands an opened link's text to the scene
// object named "DeepLinkingManager" (OnDeepLinkCallBack for a custom-scheme
// link, OnUniversalLinkCallBack for a web link), through the engine's
// native-to-script message path. The manager takes the join code out of the
// link, makes sure the player is in the lobby scene (waiting there for the
// lobby-ready event when it is elsewhere), asks the web service to join with
// the code and follows the online server's replies until play starts in
// online mode through the title screen. The link of the online game the
// player is in already joins nothing (joining it anew would end it); one
// whose room the friend is not in waits for them, saying so.
//
// Links come from anywhere, so every test on them is ordinal, the parameter
// must carry its assignment character, and a join code that, read as the
// code fields read one, is not 4 to 12 letters and digits is refused before
// anything is sent.
//
// The link grammar: "kavrim://join?code=QX7P&from=..." (custom scheme) and
// "<bundle id>.link/go/join?code=QX7P" (universal). Any of "?&#/" ends a
// segment or a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct PopupHost;
struct MessagePopup;

inline constexpr std::u16string_view kDeepLinkSchemeMarker = u"://";
inline constexpr std::u16string_view kDeepLinkSeparators = u"?&#/";
inline constexpr std::u16string_view kDeepLinkJoinWord = u"join";
inline constexpr std::u16string_view kDeepLinkParameterName = u"code";
inline constexpr std::u16string_view kDeepLinkParameterPrefix = u"code=";
inline constexpr std::u16string_view kDeepLinkUniversalSuffix = u".link";
inline constexpr std::u16string_view kDeepLinkUniversalPathWord = u"go/";
// The universal body's path word is dropped by the scheme marker's length.
static_assert(kDeepLinkUniversalPathWord.size() == kDeepLinkSchemeMarker.size());
inline constexpr size_t kJoinCodeMinLength = 4;
inline constexpr size_t kJoinCodeMaxLength = 12;

inline constexpr int32_t kDeepLinkNone = 0;
inline constexpr int32_t kDeepLinkJoin = 2;

// Scenes and the lobby-ready event.
inline constexpr const char* kDeepLinkLobbyScene = "Title";
inline constexpr const char* kDeepLinkStartScene = "Boot";
inline constexpr const char* kDeepLinkOtherScene = "Game";
inline constexpr const char* kLobbyReadyEvent = "LobbyReady";
// The question a link meets in a game: leave it and join, or stay.
inline constexpr const char* kDeepLinkJoinTitleKey = "lobby_join";
inline constexpr const char* kDeepLinkLeaveToJoinKey = "link_leave_to_join";
inline constexpr const char* kDeepLinkStayKey = "leave_link_first";
inline constexpr const char* kDeepLinkNotAJoinKey = "link_not_join";
// The link to the online game this player is in already: it stays, and says so.
inline constexpr const char* kDeepLinkOwnGameKey = "link_own_game";
// In the room, the friend not: the link waits for them, and says so.
inline constexpr const char* kDeepLinkFriendAwayKey = "link_friend_away";
// The online events the manager listens to, each of which it acts on.
inline constexpr int32_t kDeepLinkOnlineIds[] = {1, 2, 3, 4, 5, 6};

// The parse state a link leaves: the mode and the join code (kept when a link
// leaves the mode unchanged).
struct DeepLinkState
{
    int32_t mode = kDeepLinkNone;
    std::u16string code;
};

// 4 to 12 characters, each an ASCII letter or digit.
bool IsJoinCodeForm(std::u16string_view code);
// A link's code value as the code fields read a code: its %-escapes
// decoded, each sign folded as the fields fold it (full-width forms and
// small letters to the written form); empty for a broken escape.
std::u16string ReadLinkCode(std::u16string_view value);
// The custom-scheme parse: a marker absent or at 0, a missing parameter or a
// code of the wrong form set mode 0; a first segment other than the join word
// leaves the state as it was.
void ParseCustomLink(std::u16string_view link, DeepLinkState& state);
// The universal parse under `prefix` (bundle identifier + universal suffix).
void ParseUniversalLink(std::u16string_view link, std::u16string_view prefix, DeepLinkState& state);

struct DeepLinkingManager : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Object* owner; // IScreenOwner
    PopupHost* host;
    ScriptRuntime::Object* webApi; // WebApiClient, found in the scene when not set
    int32_t linkMode;
    ScriptRuntime::String* joinCode;
    ScriptRuntime::DelegateObject* lobbyListener; // the lobby-ready listener while one is added
    ScriptRuntime::Object* leaveQuestion;         // the question whether to leave the game, while it is up
    bool takeOver;                                // the join asked for takes the player's place on another machine over
    MessagePopup* awayNotice;                     // the message that the friend is not in, while it is up
    bool notAJoinKept;                            // a link that is no join link came before a screen could say so

    void Constructor();
    void Awake() { Initialize(); }
    void Initialize();
    void OnDeepLinkCallBack(ScriptRuntime::String* link);
    void OnUniversalLinkCallBack(ScriptRuntime::String* link);
    void ProcessLink();
    void JoinSession();
    void OnLeaveToJoin(ScriptRuntime::String*);
    void OnStayInTheGame(ScriptRuntime::String*);
    void OnSignedInToJoin(bool signedIn);
    void OnJoinReply(ScriptRuntime::Object* reply);
    void OnJoinError(int32_t code, ScriptRuntime::String* error);
    void OnPlayHere(ScriptRuntime::String*);
    void OnOnlineReply(int32_t type, ScriptRuntime::Object* message);

private:
    void Keep(const DeepLinkState& state);
    void Take(const DeepLinkState& state);
    ScriptRuntime::DelegateObject* OnlineHandler();
    ScriptRuntime::DelegateObject* Answer(const char* method);
    void LeaveForTheLobby();
    void ListenForTheLobby();
    void ShowMessage(ScriptRuntime::String* key);
    // The message popup it showed.
    MessagePopup* ShowText(ScriptRuntime::String* text);
};

void DefineDeepLinkingManager(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
