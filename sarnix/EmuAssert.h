#pragma once
// Emulator argument and invariant checks. A failed check is a programming error:
// it names the function, the source module (e.g. "sarnix/sarnix") and the
// expression, then ends the process. Anything reachable from file or cartridge
// content must fail cleanly instead and never come through here.
// Header-only so that every emulator library (utils and platform included) can
// use it without a link dependency.

#include <cstdio>
#include <cstdlib>

namespace sarnix
{
[[noreturn]] inline void emuAssertFailed(const char* function, const char* source, const char* expression)
{
    std::fprintf(stderr, "Assertion failed in %s (%s): %s\n", function, source, expression);
    std::fflush(stderr);
    std::abort();
}
} // namespace sarnix

// EMU_ASSERT(condition, "sarnix/video/vdp", "vdp!=NULL")
#define EMU_ASSERT(cond, source, text)                                                                       \
    ((cond) ? (void)0 : ::sarnix::emuAssertFailed(__func__, (source), (text)))
