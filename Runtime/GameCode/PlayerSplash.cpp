/*
 * Keeps the start-up splash and the development marker in one lazily built state and draws both
 * over the finished frame. Beginning the splash copies the player settings into it and stamps the
 * start time; later queries, fading, pausing and drawing pass the current real time, so the splash
 * holds no clock of its own. Cleanup returns the state to its initial form, and a later begin or
 * draw starts afresh.
 */
#include "Runtime/GameCode/PlayerSplash.h"

#include <memory>
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/RenderTargets/Splash.h"
#include "Runtime/RenderTargets/SplashDrawing/SplashDrawing.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
struct SplashState
{
    Splash splash;
    std::unique_ptr<SplashRenderer> renderer;
    // Stays true after the splash has finished; only cleanup clears it.
    bool begun = false;
    // The marker is looked up once: a player without it says so once, not every frame.
    bool markerLookedUp = false;
    // An ID instead of a pointer, so a texture that has since been destroyed resolves to null
    // instead of dangling. 0 stands for not found.
    int32_t markerID = 0;
};

SplashState& State()
{
    static SplashState state;
    return state;
}

// The splash runs on the host's clock, which keeps going while the game's is scaled or paused.
double Now()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}
} // namespace

Splash& GetPlayerSplash()
{
    return State().splash;
}

bool SplashScreenIsEnabled()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->splashScreen.GetShowVororSplashScreen();
}

void BeginSplashScreen()
{
    const PlayerSettings* stored = GetPlayerSettingsPtr();
    // Without settings nothing begins, so SplashScreenAllowsInput keeps answering true.
    if (stored == nullptr)
        return;
    SplashSettings settings = MakeSplashSettings(stored->splashScreen);
    // A missing resource or one of another type leaves the logo null.
    if (settings.showEngineLogo)
        settings.engineLogo = dynamic_object_cast<Sprite>(GetBuiltinResourceManager().GetResource(TypeOf<Sprite>(), "VororSplash-cube.png"));
    SplashState& state = State();
    // A fresh object drops the phase and timing of an earlier splash before the new settings go
    // in.
    state.splash = Splash();
    state.splash.Configure(settings);
    state.splash.Begin(Now());
    state.begun = true;
}

bool SplashScreenAllowsInput()
{
    SplashState& state = State();
    return !state.begun || state.splash.IsFinished(Now());
}

bool SplashScreenPastFirstPhase()
{
    return State().splash.IsFadingOrFinished();
}

void SplashScreenStartFadeOut()
{
    State().splash.BeginFadeOut(Now());
}

void SplashScreenFreezeClock(bool freeze)
{
    // The time goes along so that the splash can tell how long it stood still.
    State().splash.SetPaused(freeze, Now());
}

void DrawSplashOverlays()
{
    SplashState& state = State();
    const ScreenManager* screen = GetScreenManagerPtr();
    const BuildSettings* build = GetBuildSettingsPtr();
    const bool development = build != nullptr && build->isDebugBuild;
    // Nothing to draw without a screen, or when no splash was begun and the build is not a
    // development one.
    if (screen == nullptr || (!state.begun && !development))
        return;
    if (development && !state.markerLookedUp)
    {
        // A failed lookup is remembered as well: the ID stays 0 and the search is not repeated
        // until cleanup.
        const Object* found = GetBuiltinResourceManager().GetResource(TypeOf<Texture2D>(), "VororWaterMark-dev.png");
        state.markerID = found != nullptr ? found->GetInstanceID() : 0;
        state.markerLookedUp = true;
    }
    const Texture* marker = development ? dynamic_object_cast<Texture2D>(Object::IDToPointer(state.markerID)) : nullptr;
    // Created at the first draw, so a player with neither splash nor marker never builds it.
    if (state.renderer == nullptr)
        state.renderer = std::make_unique<SplashRenderer>();
    // A splash never begun is finished: only the marker shows.
    state.renderer->DrawOverlays(state.splash, Now(), screen->GetWidth(), screen->GetHeight(), marker);
}

void CleanupSplashScreen()
{
    SplashState& state = State();
    // The state is a function static that lives until the process exits, so the drawing objects
    // have to be released explicitly here.
    state.renderer.reset();
    state.splash = Splash();
    state.begun = false;
    state.markerLookedUp = false;
    state.markerID = 0;
}
