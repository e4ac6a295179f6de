#pragma once

// The deep-link probe module ("DeepLinkProbe.dll"): a component that prints
// each link message it receives.
void RegisterDeepLinkProbeModule();
