#pragma once

// The sign-in probe module ("SignInProbe.dll"): a probe that signs in through
// the scene's web API client with the credentials its scene gives, hands the
// answer over in its first frame and prints the outcome.
void RegisterSignInProbeModule();
