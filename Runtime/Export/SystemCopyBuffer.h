// The engine-side clipboard text behind GUIUtility.systemCopyBuffer: one
// process-wide text, never exchanged with the platform's pasteboard.
#pragma once

#include "Runtime/Core/String.h"

core::string GetSystemCopyBuffer();
void SetSystemCopyBuffer(const core::string& text);
