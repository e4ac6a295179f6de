/*
 * Runs the start-up splash as a small state machine and computes what to draw for it. Advance
 * drives it from the caller's clock: it starts on the first call, shows each logo for its
 * duration, fades out and then stays finished. Begin and SelectLogo store the current picture,
 * colour and phase length, and the phase start time decides when the next step is due. The free
 * functions at the end hold no state and turn sizes and times into rectangles, opacity and zoom.
 */
#include "Runtime/RenderTargets/Splash.h"

#include <algorithm>
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
    // Must stay at least twice kLogoFadeSeconds, or the shortest logo would never reach full
    // opacity.
    constexpr float kMinLogoSeconds = 2.0f;
    constexpr float kFadeOutSeconds = 0.5f;
    constexpr float kLogoFadeSeconds = 0.8f;

    float AspectOf(const Sprite* sprite)
    {
        if (sprite == nullptr || sprite->GetRect().height == 0.0f)
            return 1.0f;
        return sprite->GetRect().width / sprite->GetRect().height;
    }
}

void Splash::Begin(double now)
{
    m_State = kShowingLogos;
    m_PhaseStart = m_SplashStart = now;
    if (m_Settings.animationMode == 2)
    {
        // Mode 2 takes the stored zooms and mode 1 uses fixed ones; any other mode sets zero,
        // which keeps the background still.
        m_BackgroundZoom = m_Settings.backgroundZoom;
        m_LogoZoom = m_Settings.logoZoom;
    }
    else if (m_Settings.animationMode == 1)
    {
        m_BackgroundZoom = 0.2f;
        m_LogoZoom = 0.6f;
    }
    else
        m_BackgroundZoom = m_LogoZoom = 0.0f;
    m_EngineLogoAspect = AspectOf(m_Settings.engineLogo);
    float total = 0.0f;
    bool listsEngineLogo = false;
    for (const SplashSettings::Logo& logo : m_Settings.logos)
    {
        // Uses the same minimum as SelectLogo, so the background zoom spans the time the logos
        // really take: durations of 1 and 3 seconds give 2 + 3 = 5.
        total += std::max(logo.duration, kMinLogoSeconds);
        listsEngineLogo = listsEngineLogo || (logo.sprite != nullptr && logo.sprite == m_Settings.engineLogo);
    }
    m_TotalLogoTime = std::max(total, kMinLogoSeconds);
    // An engine logo that is already in the list gets its own turn, so the band is left out.
    m_ShowEngineBand = m_Settings.showEngineLogo && !listsEngineLogo;
    m_EngineLogoOnly = false;
    m_LogoIndex = 0;
    // SelectLogo(0) fails only for an empty list; an entry without a sprite still takes its turn.
    if (!SelectLogo(0) && m_Settings.showEngineLogo)
    {
        // Nothing of the app's: the engine logo alone, for two seconds.
        m_EngineLogoOnly = true;
        m_ShowEngineBand = false;
        SelectPicture(m_Settings.engineLogo, GetEngineLogoColor());
        m_PhaseDuration = kMinLogoSeconds;
    }
}

namespace
{
// A sprite's texture (null: none) and its rectangle in the texture's UV space.
const Texture2D* SpritePicture(const Sprite* sprite, Rectf& uv)
{
    // `uv` is written only when a texture is returned, so callers must test the result first.
    const Texture2D* texture = sprite != nullptr ? sprite->GetTexture() : nullptr;
    if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
        return nullptr;
    const Rectf& r = sprite->GetRenderData().textureRect;
    const float w = float(texture->GetDataWidth()), h = float(texture->GetDataHeight());
    // Texels to UV: a rectangle at (64, 0) of 128x128 in a 256x256 texture becomes (0.25, 0, 0.5,
    // 0.5).
    uv = Rectf(r.x / w, r.y / h, r.width / w, r.height / h);
    return texture;
}
} // namespace

void Splash::SelectPicture(const Sprite* sprite, const ColorRGBAf& color)
{
    m_CurrentColor = color;
    m_CurrentAspect = AspectOf(sprite);
    m_CurrentTexture = SpritePicture(sprite, m_CurrentUV);
}

const Texture* Splash::GetEngineLogoPicture(Rectf& uv, float& aspect) const
{
    aspect = m_EngineLogoAspect;
    return SpritePicture(m_Settings.engineLogo, uv);
}

SplashSettings::Picture SplashPictureOf(const Sprite* sprite)
{
    SplashSettings::Picture picture;
    picture.texture = SpritePicture(sprite, picture.uv);
    picture.aspect = AspectOf(sprite);
    return picture;
}

SplashSettings MakeSplashSettings(const PlayerSettingsSplashScreen& stored)
{
    SplashSettings settings;
    settings.enabled = stored.GetShowVororSplashScreen();
    settings.showEngineLogo = stored.m_ShowVororSplashLogo;
    settings.drawStyle = stored.m_SplashScreenLogoStyle;
    settings.animationMode = stored.m_SplashScreenAnimation;
    settings.backgroundZoom = stored.m_SplashScreenBackgroundAnimationZoom;
    settings.logoZoom = stored.m_SplashScreenLogoAnimationZoom;
    settings.overlayOpacity = stored.GetSplashScreenOverlayOpacity();
    const ColorRGBASetting& c = stored.m_SplashScreenBackgroundColor;
    settings.backgroundColor = ColorRGBAf(c.r, c.g, c.b, c.a);
    // Entries whose sprite resolves to null are kept, so they still use up their time on the
    // splash.
    for (const SplashScreenLogo& logo : stored.m_SplashScreenLogos)
        settings.logos.push_back({ logo.logo.Resolve(), logo.duration });
    const auto picture = [](const PPtr<Texture2D>& texture, const RectfSetting& uv, float aspect) {
        SplashSettings::Picture p;
        p.texture = texture.Resolve();
        p.uv = Rectf(uv.x, uv.y, uv.width, uv.height);
        // A flat or inside-out aspect would turn the crop over.
        p.aspect = aspect > 0.0f ? aspect : 1.0f;
        return p;
    };
    settings.backgroundLandscape = picture(stored.m_SplashScreenBackgroundLandscape, stored.m_SplashScreenBackgroundLandscapeUvs,
        stored.m_SplashScreenBackgroundLandscapeAspect);
    settings.backgroundPortrait = picture(stored.m_SplashScreenBackgroundPortrait, stored.m_SplashScreenBackgroundPortraitUvs,
        stored.m_SplashScreenBackgroundPortraitAspect);
    return settings;
}

const Texture* Splash::GetBackgroundPicture(float width, float height, double now, Rectf& uv) const
{
    const SplashSettings::Picture* picture = &m_Settings.backgroundLandscape;
    // The landscape picture is required even on a portrait screen, where the portrait one merely
    // replaces it. The negated comparisons also reject NaN sizes.
    if (picture->texture == nullptr || !(width > 0.0f) || !(height > 0.0f))
        return nullptr;
    if (height > width && m_Settings.backgroundPortrait.texture != nullptr)
        picture = &m_Settings.backgroundPortrait;
    Rectf r = picture->uv;
    const Texture* texture = picture->texture;
    const float pictureAspect = picture->aspect, screenAspect = width / height;
    // Crops the longer side about its centre so the picture fills the screen undistorted. A
    // picture of aspect 2 on a square screen keeps the middle half of its width: x 0.25, width 0.5
    // for a full UV rectangle.
    if (pictureAspect > screenAspect)
    {
        const float w = r.width * screenAspect / pictureAspect;
        r.x += (r.width - w) / 2;
        r.width = w;
    }
    else if (pictureAspect < screenAspect)
    {
        const float h = r.height * pictureAspect / screenAspect;
        r.y += (r.height - h) / 2;
        r.height = h;
    }
    // Past the logos (the fade) the zoom holds rather than turning the picture over.
    const float elapsed = float(std::clamp(now - m_SplashStart, 0.0, double(m_TotalLogoTime)));
    const float u = SplashBackgroundShrink(m_BackgroundZoom, m_TotalLogoTime, elapsed);
    // Shrinking the sampled rectangle about its centre makes the picture appear to grow.
    uv = Rectf(r.x + r.width * (1 - u) / 2, r.y + r.height * (1 - u) / 2, r.width * u, r.height * u);
    return texture;
}

bool Splash::SelectLogo(int index)
{
    // Advance relies on this false result to learn that the logos have run out.
    if (index < 0 || size_t(index) >= m_Settings.logos.size())
    {
        m_CurrentTexture = nullptr;
        return false;
    }
    const SplashSettings::Logo& logo = m_Settings.logos[size_t(index)];
    const bool engine = logo.sprite != nullptr && logo.sprite == m_Settings.engineLogo;
    SelectPicture(logo.sprite, engine ? GetEngineLogoColor() : ColorRGBAf(1, 1, 1, 1));
    m_PhaseDuration = std::max(logo.duration, kMinLogoSeconds);
    return true;
}

void Splash::Advance(double now)
{
    if (m_Paused)
        return;
    if (m_State == kNotStarted)
        Begin(now);
    // Right after Begin no time has passed, so the first call ends here.
    if (m_State == kFinished || now - m_PhaseStart < double(m_PhaseDuration))
        return;
    if (m_State == kShowingLogos)
    {
        ++m_LogoIndex;
        // In engine-logo-only mode SelectLogo is not called, so the logo stays the current picture
        // during the fade; after a list of logos the current texture is null.
        if (m_EngineLogoOnly || !SelectLogo(m_LogoIndex))
        {
            m_State = kFadingOut;
            m_PhaseDuration = kFadeOutSeconds;
        }
    }
    else if (m_State == kFadingOut)
        m_State = kFinished;
    // Each call moves at most one phase, and the new phase counts from now, not from when the old
    // one was due to end. A long stall therefore delays later logos but does not skip them.
    m_PhaseStart = now;
}

bool Splash::IsFinished(double now)
{
    // Asking does not start the splash: before the first Advance a disabled splash counts as
    // finished and an enabled one does not. Once started, the query itself advances the state.
    if (m_State == kNotStarted)
        return !m_Settings.enabled;
    Advance(now);
    return m_State == kFinished;
}

// Cuts the remaining logos short and leaves the current picture selected.
void Splash::BeginFadeOut(double now)
{
    m_State = kFadingOut;
    m_PhaseStart = now;
    m_PhaseDuration = kFadeOutSeconds;
}

void Splash::SetPaused(bool paused, double now)
{
    if (paused == m_Paused)
        return;
    m_Paused = paused;
    if (paused)
        m_PauseTime = now;
    else
    {
        // The paused span does not count against the current phase.
        m_PhaseStart += now - m_PauseTime;
    }
}

ColorRGBAf Splash::GetEngineLogoColor() const
{
    return m_Settings.drawStyle == 1 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(34.0f / 255, 44.0f / 255, 54.0f / 255, 1);
}

ColorRGBAf Splash::GetBackgroundColor() const
{
    if (m_Settings.backgroundLandscape.texture != nullptr)
        return ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf c = m_Settings.backgroundColor;
    const float k = std::max(m_Settings.overlayOpacity, 0.0f);
    if (k <= 0.0f)
        return c;
    // Style 1 has a white engine logo, so a bright background is darkened. At k = 1 the brightest
    // channel lands on exactly 0.5: white gives o = 0.5 and becomes mid grey, while k = 0.5 gives
    // 0.75.
    if (m_Settings.drawStyle == 1)
    {
        const float m = std::max({ c.r, c.g, c.b });
        if (m > 0.5f)
        {
            const float o = (1.0f - 0.5f / m) * k;
            return ColorRGBAf(c.r * (1 - o), c.g * (1 - o), c.b * (1 - o), o + c.a * (1 - o));
        }
    }
    else if (m_Settings.drawStyle == 0)
    {
        const float m = std::min({ c.r, c.g, c.b });
        if (m < 0.5f)
        {
            const float o = (1.0f - 0.5f / (1.0f - m)) * k;
            return ColorRGBAf(o + c.r * (1 - o), o + c.g * (1 - o), o + c.b * (1 - o), o + c.a * (1 - o));
        }
    }
    return c;
}

SplashLayout ComputeSplashLayout(float width, float height, bool engineBand)
{
    const float m = std::min(width, height);
    // Centred, and halfway between the full screen and its largest centred square: 1920x1080 gives
    // x 210, y 0, 1500x1080.
    const Rectf area((width - m) / 4, (height - m) / 4, (width + m) / 2, (height + m) / 2);
    SplashLayout layout;
    if (!engineBand)
    {
        layout.logo = area;
        return layout;
    }
    layout.logo = Rectf(area.x, area.y + area.height / 4, area.width, area.height * 3 / 4);
    // The band ends where the logo area starts, as 0.15 + 0.1 is the quarter left free above: for
    // a height of 1080 it spans 162 to 270.
    layout.band = Rectf(area.x, area.y + area.height * 0.15f, area.width, area.height * 0.1f);
    return layout;
}

float SplashLogoAlpha(double now, double start, double end)
{
    // The nearer end of the span sets the opacity. For a logo from 0 to 2 it is 0.5 at 0.4, 1 at
    // 1.0 and 0.25 at 1.8; outside the span it is 0.
    const double t = std::min(now - start, end - now) / double(kLogoFadeSeconds);
    return float(std::clamp(t, 0.0, 1.0));
}

Rectf FitSplashPicture(const Rectf& area, float scale, float aspect)
{
    float w = area.width * scale, h = area.height * scale;
    // Only one side is reduced, so the result stays inside the scaled box: aspect 1 in 400x200
    // gives 200x200 at an x offset of 100. Without a positive aspect the picture takes the whole
    // box.
    if (aspect > 0.0f)
    {
        if (w / h > aspect)
            w = h * aspect;
        else
            h = w / aspect;
    }
    return Rectf(area.x + (area.width - w) / 2, area.y + (area.height - h) / 2, w, h);
}

Rectf SplashMarkerRect(float width, float height, float markerWidth, float markerHeight)
{
    return Rectf(width - markerWidth - 1, height - 3 - markerHeight, markerWidth, markerHeight);
}

float SplashBackgroundShrink(float zoom, float total, float elapsed)
{
    const float z = 0.05f * zoom;
    // Falls linearly from 1 at the start to 1 / (z * total + 1): zoom 1 over 4 seconds ends at 1 /
    // 1.2, about 0.83. Beyond `total` it would keep falling and turn negative, so callers clamp
    // `elapsed`.
    return (z * (total - elapsed) + 1.0f) / (z * total + 1.0f);
}
