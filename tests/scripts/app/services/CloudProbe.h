#pragma once

// The cloud probe module ("CloudProbe.dll"): a probe on the app's boot scene
// that presses the game-services sign-in, waits (a bounded number of frames)
// until the app manager has signed in and refreshed the facts of the slot it
// watches, prints them and quits the player.
void RegisterCloudProbeModule();

// The fixture identity's proof, which the loopback fake checks.
inline constexpr const char* kCloudProbeKeyUrl = "https://keys.kavrim.app/fixture.cer";
inline constexpr const char* kCloudProbeSignature = "Zml4dHVyZS1zaWduYXR1cmU=";
inline constexpr const char* kCloudProbeSalt = "Zml4dHVyZS1zYWx0";
