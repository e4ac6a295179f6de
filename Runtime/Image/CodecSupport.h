#pragma once

// Shared by the codecs only: long-jump error returns of the C image libraries.

#include <csetjmp>

#include <png.h>

// Library errors long-jump back here. The work runs in its own frame holding
// no objects with destructors, so nothing is skipped by the jump.
template<class Work>
bool RunProtected(std::jmp_buf& jump, Work* work, void (*run)(Work*))
{
    if (setjmp(jump))
        return false;
    run(work);
    return true;
}

// libpng errors end in the jump; its messages are not ours to print.
inline void PngLongJumpOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

inline void PngIgnoreWarning(png_structp, png_const_charp)
{
}
