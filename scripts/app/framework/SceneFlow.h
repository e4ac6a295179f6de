// The scenes' road to the game: the boot scene's IntroMovie plays the intro
// and hands over to the title scene; the loading scene's SceneLoader loads
// the game scene in the background and lets it in at 90 %; SceneSwitch is
// the relays' listener that fades to the scene a text names.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"

namespace Kavrim
{
// The scenes by the names the relays raise.
inline constexpr const char* kBootSceneName = "Boot";
inline constexpr const char* kTitleSceneName = "Title";
inline constexpr const char* kLoadingSceneName = "Loading";
inline constexpr const char* kGameSceneName = "Game";
// The intro movie, under the streaming assets folder.
inline constexpr const char* kIntroMoviePath = "intro.webm";
inline constexpr float kActivationProgress = 0.9f;
inline constexpr float kSceneFadeSeconds = 0.5f;

struct IntroMovie : VororEngine::ScriptBehaviour
{
    int32_t framesAfterMovie;
    bool waitingAfterMovie;

    void Start() { Play(); }
    void Play();
    void Update();
    ScriptRuntime::Object* PlayRoutine();
    void RaiseStart();
};

struct SceneLoader : VororEngine::ScriptBehaviour
{
    void Start();
    ScriptRuntime::Object* LoadRoutine();
};

// Listens to a scene's text relay: each text is the name of the scene to go to.
struct SceneSwitch : VororEngine::ScriptBehaviour
{
    float fadeSeconds;
    VororEngine::Color fadeColour;

    void Constructor();
    void Switch(ScriptRuntime::String* scene);
};

void DefineSceneFlow(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
