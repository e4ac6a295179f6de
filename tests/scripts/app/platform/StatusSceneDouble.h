// The game screen's status popups on the popup scene double: a screen
// manager with a driver (a real bridge, no game), a status-popup prefab with
// its text, buttons and panels, the native callback dispatcher with the
// bridge's five link receivers, and the app clock under the test's hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/app/framework/StatusPopup.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/menus/NativeCallbackDispatcher.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace VororEngine::UI
{
struct Button;
}

namespace StatusScene
{
// What the test's callbacks received: "tag:text"; the link of a
// StatusTests.LinkRecordingEmulator adds "link:disconnect" and "link:reopen".
std::vector<std::string>& Calls();
void DefineTestClasses(ScriptRuntime::ModuleBuilder& m);
} // namespace StatusScene

class StatusSceneTest : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override;

protected:
    void SetUp() override;
    void TearDown() override;

    Kavrim::StatusPopup* NewStatusPrefab();
    VororEngine::UI::Button* NewButton(const char* name);
    // A one-text callback that records its calls under the tag.
    ScriptRuntime::DelegateObject* Recorder(const char* tag);
    // A status popup made through the factory on that message.
    Kavrim::StatusPopup* Made(const char* message);
    // A link event (0 paused, 1 running, 2 server's peer left, 3 client lost,
    // 4 refused) raised through its C callback on another thread, then the
    // dispatcher's drain on this one.
    void RaiseLinkEvent(int event, const char* text = "");
    std::string TextOf(Kavrim::StatusPopup* popup);
    bool ShownObject(ScriptRuntime::Object* go);
    bool ShownButton(VororEngine::UI::Button* button);
    void AdvanceClock(double seconds) { s_NowMillis += int64_t(seconds * 1000); }

    static int64_t s_NowMillis;
    static int64_t Now() { return s_NowMillis; }

    Kavrim::StatusPopup* statusPrefab = nullptr;
    Kavrim::StatusPopupManager* manager = nullptr;
    Kavrim::EmuDriver* driver = nullptr;
    Kavrim::NativeCallbackDispatcher* dispatcher = nullptr;
    uint32_t keepBridge = 0;
};
