// The popup stack's scene on the test kit: the page scene double with
// sibling indices, local scales, delayed destruction, canvas renderer
// colours, the dim's texture and sprite, the scene's root objects, a hub
// screen that owns itself, a popup host with a real sound player whose
// sources record the interface sounds, and popups that count their closes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "tests/scripts/app/framework/PageSceneDouble.h"

namespace VororEngine::UI { struct Text; }
namespace Kavrim
{
struct DialogPopup;
struct MessagePopup;
struct ToastPopup;
} // namespace Kavrim

namespace PopupScene
{
// A hub screen that is its own owner.
struct TestScreen : Kavrim::UIManager
{
    void Constructor() { UIManager::Constructor(); }
    Kavrim::UIManager* GetUIManager() { return this; }
    void OnScreenReady() {}
    void ChangeScene(ScriptRuntime::String*) {}
    void OnScreenCommand(ScriptRuntime::String*) {}
};
// A popup that counts its closes and keeps the last result.
struct TestPopup : Kavrim::PopupBase
{
    int32_t closes;
    int32_t bumps;
    ScriptRuntime::String* lastResult;
    bool shownWhenActivated; // its view was up when it last took the focus
    void Constructor() { PopupBase::Constructor(); }
    void Activate();
    void OnClose(ScriptRuntime::String* result);
    void Bump() { ++bumps; }
};
void DefineTestClasses(ScriptRuntime::ModuleBuilder& m);

struct State
{
    std::map<const EngineDouble::GameObjectRecord*, VororEngine::Vector3> scales;
    std::map<const EngineDouble::GameObjectRecord*, VororEngine::Vector3> positions;
    std::map<const EngineDouble::GameObjectRecord*, VororEngine::Vector3> localPositions;
    std::map<const EngineDouble::GameObjectRecord*, float> destroyDelays; // object → delay of its Destroy
    std::map<const ScriptRuntime::Object*, VororEngine::Color> rendererColors;
    std::vector<int32_t> sounds; // interface sound numbers, in play order
    std::vector<VororEngine::Color> texturePixels;
    bool escapeDown = false;
};
State& TheState();
} // namespace PopupScene

class PopupSceneTest : public PageSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override { PopupScene::DefineTestClasses(m); }

protected:
    void SetUp() override;
    // A popup prefab of the class (inactive template) under no parent.
    Kavrim::PopupBase* NewPrefab(const char* name, const char* className = "TestPopup");
    // A pushed popup made by the spawner from a new prefab.
    PopupScene::TestPopup* Spawn(const char* name, const char* options = "");
    // Frames with coroutines stepped after each.
    void Frames(int count, double seconds);
    float DimAlpha();
    // The host's four standard prefabs ("Dialog", "SpecialDialog", "Message", "Toast"), with their texts and controls.
    void UseStandardPrefabs();
    ScriptRuntime::Class* UiClass(const char* name);
    VororEngine::UI::Text* NewText(EngineDouble::GameObjectRecord* go);
    Kavrim::DialogPopup* DialogPrefab(const char* name);
    Kavrim::MessagePopup* MessagePrefab(const char* name);
    Kavrim::ToastPopup* ToastPrefab(const char* name);
    std::string TextOf(VororEngine::UI::Text* t);
    std::vector<std::string> RootChildren();
    int32_t StackCount() { return hub->popupStack->size; }
    ScriptRuntime::String* Text(const char* s) { return ScriptRuntime::NewString(s); }

    PopupScene::State& popups = PopupScene::TheState();
    EngineDouble::GameObjectRecord* rootObject = nullptr;
    PopupScene::TestScreen* hub = nullptr;
    Kavrim::PopupHost* host = nullptr;
    Kavrim::PopupSpawner* spawner = nullptr;
};
