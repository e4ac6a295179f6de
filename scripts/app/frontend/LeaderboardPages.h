// The front end's leaderboard screen: pages of rows from the game-services
// manager in two ranges and three tabs, the signed-in player's own row, a
// further page once the list is scrolled to its end, and a busy overlay over
// the controls while a request runs (ten seconds at most). Its class is
// LeaderboardScreen in the front end's namespace; the framework's two-tab
// screen of the same name lives in its own (framework/LeaderboardScreen.h).
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Button;
struct ScrollRect;
} // namespace VororEngine::UI

namespace Kavrim
{
struct GameServicesManager;
struct ListRowView;

inline constexpr const char* kFrontEndNamespace = "Kavrim.FrontEnd";
} // namespace Kavrim

namespace Kavrim::FrontEnd
{
inline constexpr const char* kTestRowName = "Player";
inline constexpr int32_t kRetriesAllowed = 3;
inline constexpr float kBusySeconds = 10.0f;
inline constexpr float kMorePagesDelay = 1.5f;

struct LeaderboardScreen : PopupBase
{
    ScriptRuntime::String* localUserId;
    bool range;
    int32_t tab;
    bool ownRowLoaded;
    bool moreAvailable;
    bool pageRequested; // a page's reply has come since the last load
    int32_t retriesAllowed;
    int32_t failedReplies;
    float busyTimer;
    VororEngine::Transform* listContent;
    VororEngine::GameObject* rowPrefab;
    ListRowView* ownRow;
    VororEngine::GameObject* busyOverlay;
    VororEngine::GameObject* emptyNotice; // says the board holds no score yet
    bool signedOutBoard;                  // shown signed out: this machine's board, until a sign-in
    VororEngine::UI::ScrollRect* scrollArea;
    VororEngine::UI::Button* rangeOneButton;
    VororEngine::UI::Button* rangeZeroButton;
    VororEngine::UI::Button* tabButton0;
    VororEngine::UI::Button* tabButton1;
    VororEngine::UI::Button* tabButton2;
    // Sprites of the buttons' images, selected and not selected.
    VororEngine::Object* rangeOneSelected;
    VororEngine::Object* rangeOneUnselected;
    VororEngine::Object* rangeZeroSelected;
    VororEngine::Object* rangeZeroUnselected;
    VororEngine::Object* tabSelected;
    VororEngine::Object* tabUnselected;

    void Constructor();
    void Setup();
    void Show(ScriptRuntime::String* options);
    void Begin();
    void SelectRange(bool r);
    void SelectTab(int32_t t);
    void SelectRangeOne() { SelectRange(true); }
    void SelectRangeZero() { SelectRange(false); }
    void SelectTab0() { SelectTab(0); }
    void SelectTab1() { SelectTab(1); }
    void SelectTab2() { SelectTab(2); }
    void SwitchView(bool r, int32_t t);
    void Load(bool r, int32_t t);
    void ClearRows();
    void AddRow(int32_t place, ScriptRuntime::String* name, ScriptRuntime::String* score, bool highlight);
    void OnOwnScore(ScriptRuntime::String* reply);
    void OnScores(ScriptRuntime::String* reply);
    void ShowRows(ScriptRuntime::ListObject* records);
    void SetOwnRow(int32_t place, ScriptRuntime::String* name, ScriptRuntime::String* score);
    void FillTestRows();
    void StartScrollToTop();
    ScriptRuntime::Object* ScrollToTop();
    void MarkMoreAvailable() { moreAvailable = true; }
    void Update();

private:
    GameServicesManager* Services();
    void AskServices(const char* request, const char* reply);
    void SetControlsEnabled(bool on);
};

void DefineLeaderboardPages(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim::FrontEnd
