/*
 * Takes the player from the boot scene to the game through three script behaviours. IntroMovie
 * plays the movie, lets two frames pass and raises the title scene's name on the TextEventRelay of
 * its own game object; Play with Update does this by counting frames, PlayRoutine does it as a
 * coroutine stepped by PlayIterator. SceneLoader frees memory and then runs LoadIterator, which
 * holds the game scene back until enough of it is loaded. SceneSwitch hands a scene name to
 * SceneFader. Methods that read the cached class pointers call Enter first.
 */
#include "scripts/app/framework/SceneFlow.h"

#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/menus/SceneFader.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineScenes.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::Object;
using ScriptRuntime::String;

Class* s_IntroMovie = nullptr;
Class* s_SceneLoader = nullptr;
Class* s_TextEventRelay = nullptr;
Class* s_PlayIterator = nullptr;
Class* s_LoadIterator = nullptr;
Class* s_WaitForEndOfFrame = nullptr;
// The names of the iterators and behaviours must match those DefineSceneFlow registers; a nested
// class is written as Outer/Inner.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "IntroMovie", &s_IntroMovie},
    {kAppAssembly, kAppNamespace, "IntroMovie/PlayIterator", &s_PlayIterator},
    {kAppAssembly, kAppNamespace, "SceneLoader", &s_SceneLoader},
    {kAppAssembly, kAppNamespace, "SceneLoader/LoadIterator", &s_LoadIterator},
    {kAppAssembly, kAppNamespace, "TextEventRelay", &s_TextEventRelay},
    {"VororEngine.dll", "VororEngine", "WaitForEndOfFrame", &s_WaitForEndOfFrame},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
// The class pointers above stay null until this has run, so a method that creates or looks up one
// of those classes starts with it.
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// Hidden controls (the intro cannot be skipped), fitted to the screen.
constexpr int32_t kMovieControlHidden = 3;
constexpr int32_t kMovieScalingAspectFit = 1;

// The engine pauses while the movie shows: the Updates that count the frames
// after it run once it has ended.
void PlayIntro()
{
    VororEngine::Handheld::PlayFullScreenMovieScaled(ScriptRuntime::InternString(kIntroMoviePath), VororEngine::Color::get_black(),
                                                     kMovieControlHidden, kMovieScalingAspectFit);
}

struct PlayIterator : ScriptRuntime::IteratorObject
{
    // Set by PlayRoutine before the iterator is handed out; the last step calls RaiseStart on it.
    IntroMovie* owner;

    bool MoveNext()
    {
        Enter();
        if (state == 0) PlayIntro();
        // state counts the waits: the step that plays the movie turns 0 into 1, the next turns 1
        // into 2, and the third finds 2 and raises the title scene.
        if (state <= 1)
        {
            ++state;
            current = ScriptRuntime::NewObject(s_WaitForEndOfFrame);
            return true;
        }
        if (state == 2) owner->RaiseStart();
        state = -1;
        current = nullptr;
        return false;
    }
};

struct LoadIterator : ScriptRuntime::IteratorObject
{
    // Kept in the iterator because the load outlives a single step: later steps ask the same
    // operation for its progress.
    VororEngine::AsyncOperation* operation;

    bool MoveNext()
    {
        if (state < 0) return false;
        if (state == 0)
        {
            operation = VororEngine::SceneManagerApi::LoadSceneAsync(ScriptRuntime::InternString(kGameSceneName));
            if (!operation) ScriptRuntime::ThrowNullReference();
            // This has to follow the start of the load at once, or the scene could take over as
            // soon as it is ready.
            operation->set_allowSceneActivation(false);
            state = 1;
        }
        // The first step falls through to here as well. A progress of 0.45 is logged and the
        // coroutine goes on; at kActivationProgress or above the scene is let in and the iterator
        // ends.
        const float progress = operation->get_progress();
        if (progress < kActivationProgress)
        {
            char line[48];
            std::snprintf(line, sizeof line, "loading the game scene: %.2f", double(progress));
            VelmoraDebug::Log(ScriptRuntime::NewString(line));
            current = nullptr;
            return true;
        }
        operation->set_allowSceneActivation(true);
        state = -1;
        current = nullptr;
        return false;
    }
};
} // namespace

void IntroMovie::Play()
{
    PlayIntro();
    // The count starts again from zero, so a second Play waits its full two frames too.
    framesAfterMovie = 0;
    waitingAfterMovie = true;
}

void IntroMovie::Update()
{
    if (!waitingAfterMovie) return;
    // The count before the increment is tested: 0 and 1 return, and the third Update, which sees
    // 2, goes on.
    const int32_t before = framesAfterMovie++;
    if (before < 2) return;
    // Cleared before RaiseStart, so the title scene is raised once for each Play, even if raising
    // it throws.
    waitingAfterMovie = false;
    RaiseStart();
}

// Only creates the iterator: the movie starts when the coroutine takes its first step.
ScriptRuntime::Object* IntroMovie::PlayRoutine()
{
    Enter();
    auto* it = static_cast<PlayIterator*>(ScriptRuntime::NewObject(s_PlayIterator));
    it->owner = this;
    return it;
}

void IntroMovie::RaiseStart()
{
    Enter();
    auto* relay = static_cast<TextEventRelay*>(ScriptRuntime::As(get_gameObject()->GetComponent(VororEngine::TypeOf(s_TextEventRelay)), s_TextEventRelay));
    if (!relay) ScriptRuntime::ThrowNullReference();
    relay->Raise(ScriptRuntime::InternString(kTitleSceneName));
}

void SceneLoader::Start()
{
    Enter();
    // The collection comes first: assets held only by dead script objects then count as unused
    // when the unload looks for them.
    ScriptRuntime::CollectGarbage();
    VororEngine::Resources::UnloadUnusedAssets();
    StartCoroutine(LoadRoutine());
}

ScriptRuntime::Object* SceneLoader::LoadRoutine()
{
    Enter();
    return ScriptRuntime::NewObject(s_LoadIterator);
}

void SceneSwitch::Constructor()
{
    fadeSeconds = kSceneFadeSeconds;
    // Opaque black, the colour the screen fades through unless the field is changed.
    fadeColour = VororEngine::Color{0, 0, 0, 1};
}

void SceneSwitch::Switch(String* scene) { SceneFader::FadeToScene(scene, nullptr, fadeSeconds, fadeColour); }

void DefineSceneFlow(ScriptRuntime::ModuleBuilder& m)
{
    using M = IntroMovie;
    Class* intro = m.DefineClass<M>(kAppNamespace, "IntroMovie")
                       .Parent<VororEngine::ScriptBehaviour>()
                       .Field("framesAfterMovie", &M::framesAfterMovie)
                       .Field("waitingAfterMovie", &M::waitingAfterMovie)
                       .Method<&M::Start>("Start")
                       .Method<&M::Play>("Play")
                       .Method<&M::Update>("Update")
                       .Method<&M::PlayRoutine>("PlayRoutine")
                       .Method<&M::RaiseStart>("RaiseStart")
                       .Get();
    VororEngine::DeclareEnumeratorMethod(intro, "PlayRoutine");
    // The iterators are nested in their behaviours, so each outer class has to be defined before
    // its iterator.
    m.DefineClass<PlayIterator>("", "PlayIterator")
        .NestedIn(intro)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &PlayIterator::owner)
        .Method<&PlayIterator::MoveNext>("MoveNext")
        .Override();
    Class* loader = m.DefineClass<SceneLoader>(kAppNamespace, "SceneLoader")
                        .Parent<VororEngine::ScriptBehaviour>()
                        .Method<&SceneLoader::Start>("Start")
                        .Method<&SceneLoader::LoadRoutine>("LoadRoutine")
                        .Get();
    VororEngine::DeclareEnumeratorMethod(loader, "LoadRoutine");
    m.DefineClass<LoadIterator>("", "LoadIterator")
        .NestedIn(loader)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("operation", &LoadIterator::operation)
        .Method<&LoadIterator::MoveNext>("MoveNext")
        .Override();
    using S = SceneSwitch;
    m.DefineClass<S>(kAppNamespace, "SceneSwitch")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("fadeSeconds", &S::fadeSeconds)
        .Field("fadeColour", &S::fadeColour)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Switch>("Switch", {"scene"});
}
} // namespace Kavrim
