#pragma once

// The popup probe module ("PopupProbe.dll"): a hub screen that owns itself and
// opens at start, and a probe that opens a dialog through the scene's popup
// host at one frame and answers it at another, printing both.
void RegisterPopupProbeModule();
