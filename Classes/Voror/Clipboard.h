#pragma once

#include <string>

namespace Application
{
// Puts the text on the desktop's clipboard, where other programs paste it
// from. False where there is none: a run without a window (headless) has no
// desktop to hand it to.
bool CopyToClipboard(const std::string& text);
} // namespace Application
