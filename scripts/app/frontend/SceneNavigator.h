// SceneNavigator moves the app between its scenes behind a colour fade and
// keeps a back-stack of the scenes it left, each with the text data that was
// handed to it. Every change fades through SceneFader on the persistent
// overlay canvas. After each scene load a start routine makes sure the scene
// has a UI event system with an input module, keeps input off for one
// second, activates the scene's root objects tagged "GameController" and
// hands the navigation data to the scene's SceneController.
//
// The navigator must outlive scene loads for its history to survive; it
// marks its own object so when it wakes.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineScenes.h"

namespace Kavrim
{
inline constexpr float kNavigationFadeSeconds = 0.5f;
inline constexpr float kNavigationInputPause = 1.0f;
inline constexpr const char* kNavigationRootTag = "GameController";
inline constexpr const char* kNavigationEventSystemName = "EventSystem";

// One scene left by LoadScene and the data it had been given.
struct SceneHistoryEntry : ScriptRuntime::Object
{
    ScriptRuntime::String* sceneName;
    ScriptRuntime::String* data; // may be none
};

// A scene's controller: the navigator hands it the navigation data, then
// tells it the scene is ready. Scene controllers derive from it.
struct SceneController : VororEngine::ScriptBehaviour
{
    void OnNavigationData(ScriptRuntime::String*) {}
    void OnSceneReady() {}
};

struct SceneNavigator : VororEngine::ScriptBehaviour
{
    SceneController* sceneController;
    ScriptRuntime::String* currentData;
    ScriptRuntime::StackObject* history; // Stack<SceneHistoryEntry>
    ScriptRuntime::Object* fadeListener; // IFadeListener, may be none
    ScriptRuntime::DelegateObject* sceneLoadedHandler;
    // The scene whose start routine ran last: the first scene's load event
    // and Start both ask for it, and it runs once.
    int32_t startedScene;

    void Constructor();
    void Awake();
    void Start();
    void OnEnable();
    void OnDisable();

    void LoadScene(ScriptRuntime::String* scene) { LoadScene(scene, nullptr, kNavigationFadeSeconds, Black()); }
    void LoadScene(ScriptRuntime::String* scene, float duration) { LoadScene(scene, nullptr, duration, Black()); }
    void LoadScene(ScriptRuntime::String* scene, ScriptRuntime::String* data) { LoadScene(scene, data, kNavigationFadeSeconds, Black()); }
    void LoadScene(ScriptRuntime::String* scene, ScriptRuntime::String* data, float duration, VororEngine::Color colour);
    void ReplaceScene(ScriptRuntime::String* scene) { ReplaceScene(scene, nullptr); }
    void ReplaceScene(ScriptRuntime::String* scene, ScriptRuntime::String* data);
    void GoBack();
    ScriptRuntime::String* PeekHistory();
    SceneHistoryEntry* PopHistory();
    SceneController* get_SceneController() { return sceneController; }

    void OnSceneLoaded(VororEngine::Scene scene, int32_t mode);
    ScriptRuntime::Object* SceneStartRoutine();

    static void LoadSceneWithFade(ScriptRuntime::String* scene, ScriptRuntime::Object* listener, float duration, VororEngine::Color colour);
    static VororEngine::Color Black() { return VororEngine::Color{0, 0, 0, 1}; }
};

void DefineSceneNavigator(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
