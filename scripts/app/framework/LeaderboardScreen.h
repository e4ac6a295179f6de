// The framework's leaderboard popup: the game services' scores in two tabs,
// friends and everyone, one row per entry with the local player's row
// marked. Its class is LeaderboardScreen in the framework's namespace; the
// front end's paged screen of the same name lives in its own
// (frontend/LeaderboardPages.h).
#pragma once

#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/services/GameServicesManager.h"

namespace Kavrim
{
struct GameServicesManager;
struct TabToggle;

inline constexpr const char* kFrameworkNamespace = "Kavrim.Framework";
} // namespace Kavrim

namespace Kavrim::Framework
{
// The game services' own error text: "error" alone would turn away a page
// whose player names hold the word.
inline constexpr const char* kScoresErrorMarker = kLeaderboardErrorPrefix;
inline constexpr int32_t kAllTimeScope = 2;

struct LeaderboardScreen : PopupBase
{
    TabToggle* firstTab;
    TabToggle* secondTab;
    VororEngine::Transform* listContent;
    VororEngine::GameObject* rowPrefab;
    VororEngine::GameObject* emptyNotice; // says the board holds no score yet
    ScriptRuntime::DelegateObject* selectedEvent; // SelectedHandler(GameObject)
    GameServicesManager* gameServices;

    void Constructor() { PopupBase::Constructor(); }
    void Show(ScriptRuntime::String* options);
    void SetupTabs();
    void Load(bool friends);
    void OnFirstTabClicked();
    void OnSecondTabClicked();
    void ClearList();
    void OnScoresLoaded(ScriptRuntime::String* json);
    void FillList(ScriptRuntime::Array* entries);
    void RaiseSelected();
};

void DefineLeaderboardScreen(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim::Framework
