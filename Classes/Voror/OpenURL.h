#pragma once

#include <sys/types.h>

#include <string>

namespace Application
{
// Hands a web or mail address to the desktop, which opens it in the user's
// browser or mail program (xdg-open, started directly with the address as
// its one argument). Only "http://", "https://" and "mailto:" addresses made
// of visible ASCII characters are opened; any other text, the empty one
// included, is logged and dropped. Returns the opener's process id (the host
// reaps it), 0 when nothing was started.
pid_t OpenURL(const std::string& url);
} // namespace Application
