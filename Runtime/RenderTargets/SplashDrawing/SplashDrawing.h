#pragma once

// Draws the start-up splash: its background, the current logo and the engine
// band, with the fades of its sequence, into the active target.

class Material;
class Splash;
class Texture;
class Texture2D;

class SplashRenderer
{
public:
    SplashRenderer();
    ~SplashRenderer();
    SplashRenderer(const SplashRenderer&) = delete;
    SplashRenderer& operator=(const SplashRenderer&) = delete;

    // One frame at `now` on a width × height screen; with `clear` the screen
    // is cleared to the background colour first. False when nothing could be
    // drawn (no device or no shader).
    bool Draw(Splash& splash, double now, int width, int height, bool clear);
    // The frame's overlays: the splash while it is not finished, then the
    // development-build marker over it (null: not a development build).
    bool DrawOverlays(Splash& splash, double now, int width, int height, const Texture* developmentMarker);

private:
    Material* MaterialFor(bool picture);

    Material* m_Plain = nullptr;
    Material* m_Picture = nullptr;
    Texture2D* m_White = nullptr;
};
