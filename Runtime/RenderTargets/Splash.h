#pragma once

#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Sprite;
class Texture;
struct PlayerSettingsSplashScreen;

// What the start-up splash shows, as the player settings give it.
struct SplashSettings
{
    struct Logo
    {
        const Sprite* sprite = nullptr;
        float duration = 2.0f;
    };

    bool enabled = false;
    bool showEngineLogo = true;
    int drawStyle = 1;          // 1: white engine logo, 0: dark
    int animationMode = 1;      // 2: the zoom pair below, 1: (0.2, 0.6), else none
    float backgroundZoom = 1.0f, logoZoom = 1.0f;
    float overlayOpacity = 1.0f;
    ColorRGBAf backgroundColor = ColorRGBAf(0, 0, 0, 1);
    // A picture: its texture (null: none), the part of it shown and that part's width / height.
    struct Picture
    {
        const Texture* texture = nullptr;
        Rectf uv = Rectf(0, 0, 1, 1);
        float aspect = 1.0f;
    };
    // The background pictures; the portrait one (when set) on a screen taller than wide.
    Picture backgroundLandscape, backgroundPortrait;
    std::vector<Logo> logos;
    const Sprite* engineLogo = nullptr; // the built-in "VororSplash-cube.png" sprite
};

// The start-up splash: the app's logos one after another (each at least two
// seconds, fading in and out over 0.8 s), optionally the engine logo in a band
// below them, then a half-second fade of the whole screen. Times are the
// host's seconds since start-up; the clock stops while paused.
class Splash
{
public:
    enum State
    {
        kNotStarted = 0,
        kShowingLogos = 1,
        kFadingOut = 2,
        kFinished = 3,
    };

    void Configure(const SplashSettings& settings) { m_Settings = settings; }
    bool IsEnabled() const { return m_Settings.enabled; }

    void Begin(double now);
    bool SelectLogo(int index);
    void Advance(double now);
    // Advances a started splash; before the start only a disabled splash is finished.
    bool IsFinished(double now);
    void BeginFadeOut(double now);
    bool IsFadingOrFinished() const { return m_State > kShowingLogos; }
    void SetPaused(bool paused, double now);
    // The splash's own time at host time `now`: it stands still while paused,
    // so what is drawn holds where the phases hold.
    double GetClockTime(double now) const { return m_Paused ? m_PauseTime : now; }

    State GetState() const { return m_State; }
    int GetLogoIndex() const { return m_LogoIndex; }
    float GetPhaseDuration() const { return m_PhaseDuration; }
    float GetTotalLogoTime() const { return m_TotalLogoTime; }
    bool ShowsEngineBand() const { return m_ShowEngineBand; }
    float GetBackgroundZoom() const { return m_BackgroundZoom; }
    float GetLogoZoom() const { return m_LogoZoom; }
    double GetPhaseStart() const { return m_PhaseStart; }
    double GetSplashStart() const { return m_SplashStart; }
    // The current logo's picture (null: none), its UV rectangle, aspect and tint.
    const Texture* GetCurrentTexture() const { return m_CurrentTexture; }
    const Rectf& GetCurrentUV() const { return m_CurrentUV; }
    float GetCurrentAspect() const { return m_CurrentAspect; }
    const ColorRGBAf& GetCurrentColor() const { return m_CurrentColor; }
    // The engine band's picture (null: none), its UV rectangle and aspect.
    const Texture* GetEngineLogoPicture(Rectf& uv, float& aspect) const;
    // The engine logo's tint for the draw style.
    ColorRGBAf GetEngineLogoColor() const;
    // The background picture for a width × height screen at `now` (null: none)
    // and its UV rectangle: cropped to the screen's aspect, zooming in slowly.
    const Texture* GetBackgroundPicture(float width, float height, double now, Rectf& uv) const;
    // The background colour pushed away from the engine logo's tint by the overlay opacity.
    ColorRGBAf GetBackgroundColor() const;

private:
    void SelectPicture(const Sprite* sprite, const ColorRGBAf& color);

    SplashSettings m_Settings;
    State m_State = kNotStarted;
    double m_PhaseStart = 0, m_SplashStart = 0, m_PauseTime = 0;
    float m_PhaseDuration = 0;
    bool m_Paused = false;
    float m_BackgroundZoom = 0, m_LogoZoom = 0;
    float m_EngineLogoAspect = 1;
    float m_TotalLogoTime = 2;
    bool m_ShowEngineBand = false;
    bool m_EngineLogoOnly = false;
    int m_LogoIndex = 0;
    const Texture* m_CurrentTexture = nullptr;
    Rectf m_CurrentUV;
    float m_CurrentAspect = 1;
    ColorRGBAf m_CurrentColor = ColorRGBAf(1, 1, 1, 1);
};

// A sprite's picture: its texture, texture rectangle and aspect.
SplashSettings::Picture SplashPictureOf(const Sprite* sprite);
// The splash as the player settings give it; the engine logo is the caller's.
SplashSettings MakeSplashSettings(const PlayerSettingsSplashScreen& settings);

// The screen layout of the splash: the logo area in a w × h screen, and with
// the engine band the app's logo part and the band.
struct SplashLayout
{
    Rectf logo;
    Rectf band;
};
SplashLayout ComputeSplashLayout(float width, float height, bool engineBand);
// A logo's opacity at `now` for a phase from `start` to `end`: 0.8 s fades.
float SplashLogoAlpha(double now, double start, double end);
// A picture of `aspect` (width / height) fitted into `area` scaled by `scale`, centred.
Rectf FitSplashPicture(const Rectf& area, float scale, float aspect);
// Where the development-build marker of W × H pixels goes on a width × height
// screen (y up): at its own size, one pixel in from the right, three from the top.
Rectf SplashMarkerRect(float width, float height, float markerWidth, float markerHeight);
// The zooming background's UV shrink factor `elapsed` seconds into a sequence of `total`.
float SplashBackgroundShrink(float zoom, float total, float elapsed);
