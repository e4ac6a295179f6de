// PlayMenuScreen: the popup that starts a game from the title screen: quick
// play, play (with the interstitial when ads may show), continue from a save
// slot, the local link lobby when the device has a local address, and further
// popups, and the Join of the last online room while that room lives. It
// shows the stored game language's flag and links its row of buttons left
// and right, wrapping around, for controller navigation.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Image;
}

namespace Kavrim
{
struct TitleScreen;

inline constexpr const char* kLobbyOptions = "#local";
inline constexpr const char* kPlaceholderAddress = "0.0.0.0";
inline constexpr float kReleaseMenuSeconds = 0.5f;
inline constexpr int32_t kFlagCount = 7;
inline constexpr const char* kRejoinLabelKey = "play_rejoin_online";
inline constexpr const char* kRejoinSecondsKey = "play_rejoin_online_seconds";
inline constexpr int32_t kRejoinSecondsUnshown = -2;

struct PlayMenuScreen : PopupBase
{
    VororEngine::Component* slotScreenPrefab;
    VororEngine::Component* lobbyPrefab;
    VororEngine::Component* optionsPrefab;
    VororEngine::GameObject* continueObject;
    VororEngine::GameObject* buttonRow;
    VororEngine::GameObject* hiddenObject;
    VororEngine::UI::Image* flagImage;
    VororEngine::Object* flag1;
    VororEngine::Object* flag2;
    VororEngine::Object* flag3;
    VororEngine::Object* flag4;
    VororEngine::Object* flag5;
    VororEngine::Object* flag6;
    VororEngine::Object* flag7;
    PopupBase* waitingToast;
    bool navigationBuilt;
    // The last online room's Join, shown while the lobby says the room lives,
    // and the lobby popup it opens.
    VororEngine::GameObject* rejoinObject;
    VororEngine::Component* onlineLobbyPrefab;
    int32_t rejoinSecondsShown; // the seconds its label shows

    static ScriptRuntime::Array* s_FlagCodes; // string[7], built on first use

    void Constructor() { PopupBase::Constructor(); }
    void Start();
    void Begin();
    void BuildNavigation();
    void OnPlayClicked();
    void OnQuickPlayClicked();
    void OnLinkClicked();
    void OnContinueClicked();
    void OpenWithArgument(ScriptRuntime::String* argument);
    void OpenLoadScreen();
    void ReleaseMenu();
    // The last online room: asked of the lobby as the menu opens; its Join
    // joins it in one press.
    void AskLastRoom();
    void OnLastRoomLives(ScriptRuntime::Object* record);
    void OnLastRoomFailed(int32_t code, ScriptRuntime::String* text);
    void OnRejoinClicked();
    // The way back's label counts the seconds the other player still waits.
    void Update();

    // The menu screen registered with the host (the title screen).
    TitleScreen* MenuScreen();
    // The flag sprite (1-7, in field order) of a code of the table; 0 for none.
    static int32_t FlagForCode(ScriptRuntime::String* code);
};

// Links the selectables of a row left and right, wrapping around at both
// ends; a row of one links the button to itself.
void LinkRowNavigation(ScriptRuntime::Array* selectables);

void DefinePlayMenuScreen(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
