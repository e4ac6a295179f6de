// The game scene's menus on the popup scene double: the host's standard
// popups, the app manager with its web client and ad controller (ready, in
// banner mode), the reachability monitor with a switchable network, a game
// screen that records the hand-over calls it gets, the app clock moved by
// hand, and callbacks that record what they receive.
#pragma once

#include <string>
#include <vector>

#include "scripts/app/framework/PopupStack.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace Kavrim
{
struct AdController;
struct AppManager;
struct ReachabilityMonitor;
struct SaveSlotEntry;
struct WebApiClient;
} // namespace Kavrim

namespace GameMenuScene
{
// What the game screen and the recorders heard, in order.
std::vector<std::string>& Calls();
int64_t& NowMillis();

struct TestGameScreen : Kavrim::UIManager
{
    int32_t score;
    bool busy;
    void Constructor() { UIManager::Constructor(); }
    bool get_IsBusy() { return busy; }
    void set_IsBusy(bool on) { busy = on; }
    void PauseForAd() { Calls().push_back("PauseForAd"); }
    void ResumeAfterAd() { Calls().push_back("ResumeAfterAd"); }
    void ResumePlay() { Calls().push_back("ResumePlay"); }
    void ShowLeaveDialog() { Calls().push_back("ShowLeaveDialog"); }
    void set_Interrupted(bool on) { Calls().push_back(std::string("Interrupted:") + (on ? "1" : "0")); }
    void set_AdRunning(bool on) { Calls().push_back(std::string("AdRunning:") + (on ? "1" : "0")); }
    void set_AdShowing(bool on) { Calls().push_back(std::string("AdShowing:") + (on ? "1" : "0")); }
    int32_t GetScore() { return score; }
    void StartGame() { Calls().push_back("StartGame"); }
};
// Records a callback's argument under its tag.
struct Recorder : ScriptRuntime::Object
{
    ScriptRuntime::String* tag;
    void OnText(ScriptRuntime::String* text);
    void OnFlag(bool flag);
    void OnObject(ScriptRuntime::Object*);
    void OnPlain();
    void OnNumber(int32_t n);
};
} // namespace GameMenuScene

class GameMenuSceneTest : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override;

protected:
    void SetUp() override;
    void TearDown() override;
    void SetOnline(bool online);
    // A delegate of the type bound to a recorder's handler (OnText, OnFlag, OnObject, OnPlain, OnNumber).
    ScriptRuntime::DelegateObject* Record(const char* tag, const char* type, const char* handler, int params);
    // The top popup of the hub (null when none).
    Kavrim::PopupBase* Top();
    std::string TopTypeName();
    // The toasts open beside the hub's stack (they take no focus), oldest first.
    std::vector<Kavrim::PopupBase*> OpenToasts();
    // Frames of the given length, each also stepping the coroutines and the app clock.
    void Seconds(double total, double step = 0.1);
    // A save-slot row with its looks, marker, button and texts.
    Kavrim::SaveSlotEntry* NewSlotRow(int32_t i);

    Kavrim::AppManager* manager = nullptr;
    Kavrim::WebApiClient* client = nullptr;
    Kavrim::AdController* ads = nullptr;
    Kavrim::ReachabilityMonitor* monitor = nullptr;
    GameMenuScene::TestGameScreen* gameScreen = nullptr;
    std::vector<std::string>& calls = GameMenuScene::Calls();
};
