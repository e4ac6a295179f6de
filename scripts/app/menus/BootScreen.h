// BootScreen: the boot scene's screen, which plays the intro on the engine's
// video player. It registers with the popup host, prepares the ads shortly
// after it starts and plays the intro; Continue either puts up the request
// notice, while its answer is still pending, or raises the title scene's
// name on the scene's text relay.
//
// IntroMoviePlayer: plays the clip of its own video player onto its own raw
// image, and raises the title scene's name when the clip stops playing, when
// a person skips it, or when the clip cannot be played (one logged error):
// whichever comes first, once.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine
{
struct VideoPlayer;
}
namespace VororEngine::UI
{
struct RawImage;
}

namespace Kavrim
{
struct AdController;

inline constexpr const char* kIntroSeenKey = "IntroSeen";
inline constexpr const char* kProductNoticeKey = "boot_product_notice";
inline constexpr float kPrepareAdsSeconds = 0.05f;

struct IntroMoviePlayer : VororEngine::ScriptBehaviour
{
    VororEngine::VideoPlayer* videoPlayer;
    VororEngine::UI::RawImage* image;
    VororEngine::Object* sceneCamera; // found at wake-up and kept
    bool ended;

    void Awake();
    void Play();
    ScriptRuntime::Object* PlayRoutine();
    void OnFinished();
    // A press, a click or back: the title at once.
    void Skip() { End(); }
    void OnVideoError(VororEngine::VideoPlayer* source, ScriptRuntime::String* message);
    void End();
};

struct BootScreen : UIManager
{
    IntroMoviePlayer* introMovie;
    VororEngine::GameObject* hiddenAtStart;
    bool skipPrompt;
    bool promptPending;
    AdController* adController;

    void Constructor();
    bool CustomQuery() { return false; }
    void OnBackKey() {}
    void Start();
    void PrepareAds();
    void RequestInterstitial();
    void PlayIntro();
    void Continue();
    void ShowProductNotice();
    void OnProductNoticeClosed(ScriptRuntime::String*) {}
    static void RaiseStartEvent(ScriptRuntime::String* ignored);
    static bool IsIntroSeen();
    static void SetIntroSeen(int32_t value);
};

void DefineBootScreen(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
