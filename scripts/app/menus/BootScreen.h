// BootScreen: the start scene that plays the intro on the engine's video
// player (the app boots through the full-screen IntroMovie instead; this one
// is built for a start scene of that kind). It registers with the popup
// host, prepares the ads shortly after it starts, plays the intro and then
// either puts up the request notice, while its answer is still pending, or
// raises the title scene's name on the scene's text relay.
//
// IntroMoviePlayer: plays the clip of its own video player onto its own raw
// image, and raises the title scene's name when the clip stops playing.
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

    void Awake();
    void Play();
    ScriptRuntime::Object* PlayRoutine();
    void OnFinished();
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
