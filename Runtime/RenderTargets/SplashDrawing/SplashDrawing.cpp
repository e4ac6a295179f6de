/*
 * Draws a splash frame as tinted quads in pixel coordinates, using two materials that are made on
 * first use and kept until the renderer is destroyed. DrawOverlays asks the Splash whether it is
 * finished, which also moves its phases on, calls Draw if it is not, and then puts the marker on
 * top. Draw paints the background first, then the logo and the engine band, because later quads
 * blend over earlier ones. Phases and timing live in the Splash; the renderer itself keeps just
 * the materials and a white texel.
 */
#include "Runtime/RenderTargets/SplashDrawing/SplashDrawing.h"

#include <algorithm>
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/RenderTargets/Splash.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr uint32_t kHiddenDontSave = 61;
constexpr uint32_t kClearAll = 7; // colour, depth and stencil: the quads test depth
// The scale the app's logo reaches as its time runs out; the zoom in Draw can make it smaller
// before that.
constexpr float kAppLogoScale = 0.8f;

// Eases in and out: 0.1 gives 0.028 and 0.5 gives 0.5. The input is not clamped, so the caller
// must keep it between 0 and 1.
float SmoothStep(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// The corners go bottom left, top left, top right, bottom right, with y up. One colour serves all
// four vertices, but each texture coordinate must be set before the vertex it belongs to. The
// caller must have set the material's pass and the matrices first.
void DrawQuad(GfxDevice& device, const Rectf& r, const Rectf& uv, const ColorRGBAf& color)
{
    device.ImmediateBegin(kPrimitiveQuads, -1);
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    device.ImmediateTexCoordAll(uv.x, uv.y, 0);
    device.ImmediateVertex(r.x, r.y, 0.1f);
    device.ImmediateTexCoordAll(uv.x, uv.y + uv.height, 0);
    device.ImmediateVertex(r.x, r.y + r.height, 0.1f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y + uv.height, 0);
    device.ImmediateVertex(r.x + r.width, r.y + r.height, 0.1f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y, 0);
    device.ImmediateVertex(r.x + r.width, r.y, 0.1f);
    device.ImmediateEnd();
}
} // namespace

SplashRenderer::SplashRenderer() = default;

SplashRenderer::~SplashRenderer()
{
    // The materials go before the white texture that m_Plain samples. A slot is still null if it
    // was not needed or could not be made.
    for (Object* o : { static_cast<Object*>(m_Plain), static_cast<Object*>(m_Picture), static_cast<Object*>(m_White) })
        if (o != nullptr)
            Object::DestroySingle(o);
}

// Creates the material on the first successful call and returns the cached one after that. If the
// shader is not found the slot stays null, so the next call looks again.
Material* SplashRenderer::MaterialFor(bool picture)
{
    Material*& slot = picture ? m_Picture : m_Plain;
    if (slot == nullptr)
    {
        // The UI shader is our one textured, tinted, blended screen shader.
        Shader* shader = FindShaderByName("UI/Default");
        if (shader == nullptr)
            return nullptr;
        slot = Material::CreateMaterial(shader, kHiddenDontSave);
        if (!picture)
        {
            // Plain quads sample one white texel, so the tint alone shows.
            m_White = Texture2D::CreateFromScript(1, 1, 4, false, true, nullptr);
            if (m_White != nullptr)
            {
                const ColorRGBAf white(1, 1, 1, 1);
                m_White->SetPixels(0, 0, 1, 1, 1, &white, 0, 0);
                m_White->Apply(false, false);
                m_White->SetHideFlags(kHiddenDontSave);
                slot->SetTexture(FastPropertyName::IdOfName("_MainTex"), m_White);
            }
        }
    }
    return slot;
}

bool SplashRenderer::DrawOverlays(Splash& splash, double now, int width, int height, const Texture* developmentMarker)
{
    // The splash clears the screen while its logos show: the marker comes after
    // it so that it stays over the splash. The fade-out draws over the first
    // scene's frames: nothing is cleared then.
    bool drawn = false;
    // IsFinished has already advanced the splash to `now` when the fading test below runs, so the
    // first fading frame is not cleared.
    if (!splash.IsFinished(now))
        drawn = Draw(splash, now, width, height, !splash.IsFadingOrFinished());
    GfxDevice* device = GetGfxDevice();
    Material* picture = MaterialFor(true);
    if (developmentMarker != nullptr && device != nullptr && picture != nullptr && width > 0 && height > 0)
    {
        // The frame is ended below only if it was begun here; a frame the caller has open stays
        // open.
        const bool beganFrame = !device->IsInsideFrame();
        if (beganFrame)
            device->BeginFrame();
        {
            DeviceMatrixScope matrices(*device);
            device->SetViewport(RectInt{ 0, 0, width, height });
            LoadPixelOrthoMatrix(Rectf(0, 0, float(width), float(height)), *device, true);
            device->SetWorldMatrix(Matrix4x4f::identity);
            // Draw uses this same material for its pictures, so the texture must be replaced
            // before the pass is set.
            picture->SetTexture(FastPropertyName::IdOfName("_MainTex"), const_cast<Texture*>(developmentMarker));
            // Our picture shader multiplies by the tint, so white is the neutral one.
            if (picture->ScriptSetPass(0))
                DrawQuad(*device,
                    SplashMarkerRect(float(width), float(height), float(developmentMarker->GetDataWidth()), float(developmentMarker->GetDataHeight())),
                    Rectf(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 1));
        }
        if (beganFrame)
            device->EndFrame();
        drawn = true;
    }
    return drawn;
}

bool SplashRenderer::Draw(Splash& splash, double now, int width, int height, bool clear)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || width <= 0 || height <= 0)
        return false;
    splash.Advance(now);
    // Advance takes the host's time, but from here on `now` is the splash's own clock, so fades
    // and zooms stand still together with the phase during a pause.
    now = splash.GetClockTime(now);
    Material* plain = MaterialFor(false);
    Material* picture = MaterialFor(true);
    if (plain == nullptr || picture == nullptr)
        return false;

    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    ColorRGBAf background = splash.GetBackgroundColor();
    if (clear)
    {
        const float c[4] = { background.r, background.g, background.b, background.a };
        device->Clear(kClearAll, c, 1.0f, 0);
    }
    DeviceMatrixScope matrices(*device);
    device->SetViewport(RectInt{ 0, 0, width, height });
    LoadPixelOrthoMatrix(Rectf(0, 0, float(width), float(height)), *device, true);
    device->SetWorldMatrix(Matrix4x4f::identity);

    const bool fading = splash.GetState() == Splash::kFadingOut;
    // Doubling the elapsed seconds gives a half-second fade: after 0.25 s the factor is 0.5, and
    // from 0.5 s on min holds it at 0. This comes after the clear, which uses the unfaded alpha.
    if (fading)
        background.a *= 1.0f - SmoothStep(float(std::min(2.0 * (now - splash.GetPhaseStart()), 1.0)));
    const Rectf unit(0, 0, 1, 1);
    const int32_t mainTex = FastPropertyName::IdOfName("_MainTex");
    Rectf backgroundUV;
    const Rectf screen(0, 0, float(width), float(height));
    // The background colour tints the picture as well, so the faded alpha works in both branches.
    if (const Texture* backgroundPicture = splash.GetBackgroundPicture(float(width), float(height), now, backgroundUV))
    {
        picture->SetTexture(mainTex, const_cast<Texture*>(backgroundPicture));
        if (picture->ScriptSetPass(0))
            DrawQuad(*device, screen, backgroundUV, background);
    }
    else if (plain->ScriptSetPass(0))
        DrawQuad(*device, screen, unit, background);

    if (splash.GetState() == Splash::kShowingLogos)
    {
        const SplashLayout layout = ComputeSplashLayout(float(width), float(height), splash.ShowsEngineBand());
        auto drawPicture = [&](const Texture* texture, const Rectf& area, float scale, float aspect, const Rectf& uv, ColorRGBAf tint, double start,
                               double end) {
            // `tint` is a copy, so fading it here leaves the splash's own colour unchanged.
            tint.a *= SplashLogoAlpha(now, start, end);
            if (texture == nullptr || tint.a <= 0.0f)
                return;
            picture->SetTexture(mainTex, const_cast<Texture*>(texture));
            if (picture->ScriptSetPass(0))
                DrawQuad(*device, FitSplashPicture(area, scale, aspect), uv, tint);
        };
        const double start = splash.GetPhaseStart(), end = start + splash.GetPhaseDuration();
        const float remaining = float(std::max(end - now, 0.0));
        // The divisor falls to 1 as the logo's time runs out, so the logo grows slowly. With a
        // zoom of 1 and 2 s left the scale is 0.8 / 1.1, about 0.73, and at the end it is 0.8.
        drawPicture(splash.GetCurrentTexture(), layout.logo, kAppLogoScale / (remaining * 0.05f * splash.GetLogoZoom() + 1.0f),
            splash.GetCurrentAspect(), splash.GetCurrentUV(), splash.GetCurrentColor(), start, end);
        if (splash.ShowsEngineBand())
        {
            Rectf uv;
            float aspect = 1.0f;
            const Texture* band = splash.GetEngineLogoPicture(uv, aspect);
            // The band is timed from the splash's start over the total logo time, so it fades in
            // and out once instead of with each logo.
            drawPicture(band, layout.band, 1.0f, aspect, uv, splash.GetEngineLogoColor(), splash.GetSplashStart(),
                splash.GetSplashStart() + splash.GetTotalLogoTime());
        }
    }
    if (beganFrame)
        device->EndFrame();
    return true;
}
