#pragma once

// Registers "VideoPanelProbe.dll": its VideoPanelProbe starts the scene's
// VideoPanel inline, then waits (within a bounded number of frames) until
// the panel's player plays with a texture and the surface has faded in,
// prints "VideoPanelProbe showing at frame N" (or "VideoPanelProbe gave up")
// and quits.
void RegisterVideoPanelProbeModule();
