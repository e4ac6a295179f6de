// PlayTimeLimitPopup: meters a game's play time. The allowance counts down
// while the emulator runs, shown as minutes:seconds and as a pie (a fan of
// one-degree triangles); when it is used up the game pauses and the player
// may continue: after a rewarded ad when ads are due and the device is
// online, directly while ads are held, or through the offline dialog.
// Continuing refills the allowance, counts the continue, resumes the game
// and starts the emulator's rewind.
#pragma once

#include "scripts/app/framework/PopupStack.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct AudioSource;
struct Mesh;
struct MeshFilter;
struct Renderer;
} // namespace VororEngine
namespace VororEngine::UI
{
struct Selectable;
struct Text;
} // namespace VororEngine::UI

namespace Kavrim
{
struct AdController;
struct DialogPopup;
struct EmuDriver;

inline constexpr const char* kClockPad = "0";
inline constexpr const char* kClockSeparatorText = ":";
inline constexpr const char* kClockSuffix = "";
inline constexpr const char* kTimeUpKey = "playtime_up";
inline constexpr const char* kLimitTitleKey = "playtime_title";
inline constexpr const char* kLimitAdOfferKey = "playtime_ad_offer";  // {0}: the configured value
inline constexpr const char* kLimitContinueKey = "playtime_continue"; // {0}: the configured value
inline constexpr const char* kLimitAcceptKey = "playtime_accept";
inline constexpr const char* kLimitDeclineKey = "playtime_decline";
inline constexpr const char* kContinueCountKey = "PlayTimeContinues";
inline constexpr float kPieRadius = 38.0f;
inline constexpr int32_t kPieSortingOrder = 100;
inline constexpr float kInitialAllowance = 10.0f;

struct PlayTimeLimitPopup : PopupBase
{
    VororEngine::UI::Text* timeText;
    float totalSeconds;
    VororEngine::UI::Selectable* continueButton;
    VororEngine::GameObject* pieObject;
    VororEngine::AudioSource* sound;
    float remainingSeconds;
    bool timeUp;
    AdController* adController;
    EmuDriver* emulator;
    VororEngine::Renderer* pieRenderer;
    VororEngine::MeshFilter* pieFilter;
    float angleStep;
    ScriptRuntime::ListObject* vertices;  // List<Vector3>
    ScriptRuntime::ListObject* triangles; // List<int>
    VororEngine::Quaternion stepRotation;
    float radius;
    VororEngine::Mesh* pieMesh;
    DialogPopup* limitDialog;
    int32_t continueCount;
    ScriptRuntime::Object* analytics;

    void Constructor();
    void Bind(AdController* ads, EmuDriver* driver);
    void ResetAllowance();
    void Prepare();
    void UpdateTimer();
    void DrawPie(int32_t segments);
    void OnTimeUp();
    void WatchAd(ScriptRuntime::String*);
    void ContinuePlaying(ScriptRuntime::String*);
    void OnAdFailed(ScriptRuntime::String*);
    void OnDismissed(ScriptRuntime::String*);
    void RetryTimeUp() { OnTimeUp(); }
    void SetPieVisible(bool visible);
    void SetButtonEnabled(bool enabled);

private:
    void SeedFan();
};

void DefinePlayTimeLimitPopup(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
