#pragma once

// The player's start-up splash: begun by the host when the player settings
// enable it, drawn by the player loop's drawing step with the development
// build's marker, and asked by the host whether input may pass yet.

class Splash;

// The player settings' splash flag (false before they are loaded).
bool SplashScreenIsEnabled();
// Starts the splash with the player settings' logos, background and modes and
// the built-in engine logo.
void BeginSplashScreen();
// True while no splash shows or once it has finished.
bool SplashScreenAllowsInput();
// The logos are over: fading out or finished.
bool SplashScreenPastFirstPhase();
void SplashScreenStartFadeOut();
// true stops the splash clock; false runs it on, the stopped time added to its phase.
void SplashScreenFreezeClock(bool freeze);
// The drawing step's overlays on the screen: the development-build marker in
// a development build, then the splash while it has not finished.
void DrawSplashOverlays();
// Lets go of the splash's drawing objects (before the objects are cleaned up).
void CleanupSplashScreen();
// The player's splash.
Splash& GetPlayerSplash();
