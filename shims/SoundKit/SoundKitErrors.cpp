// The kit's result texts, one per code 0 … 95. Codes the kit never returns keep
// a text saying so, so that any code the engine prints reads as something.
#include "shims/SoundKit/SoundKit.h"

namespace SoundKit
{
namespace
{
// Fills the gaps between the codes in use, so a lookup in a gap still yields printable text and
// not a null pointer.
const char* const kUnused = "Unused result code.";

// The position in this array is the result code, so the runs of kUnused matter: after entry 1,
// eight of them fill 2 to 9 and the next text lands on 10. The numbers in the comments are not
// checked by the compiler, so recount a run whenever a code inside it gets its own text.
const char* const kErrorTexts[] = {
    /* 0 */ "No errors.",
    /* 1 */ "The call is not valid for this object.",
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    /* 10 */ "No free channel: every virtual voice is in use.",
    kUnused, kUnused, kUnused,
    /* 14 */ "The connection would close a loop in the DSP network.",
    kUnused,
    /* 16 */ "The DSP unit cannot take this channel layout.",
    kUnused, kUnused,
    /* 19 */ "The file is damaged or truncated, or could not be read.",
    /* 20 */ "The file could not seek to the position asked for.",
    kUnused,
    /* 22 */ "The end of the file came before the data asked for.",
    /* 23 */ "File not found.",
    kUnused,
    /* 25 */ "Unsupported file or audio format.",
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    /* 33 */ "The file handle is not valid.",
    /* 34 */ "The system is already initialised; this setting must come before init.",
    /* 35 */ "Value passed in was a NaN, Inf or denormalized float. ",
    /* 36 */ "The object was released, or its channel has ended.",
    /* 37 */ "An invalid parameter was passed to this function.",
    /* 38 */ "The position lies outside the sound.",
    kUnused, kUnused, kUnused, kUnused,
    /* 43 */ "Not enough memory.",
    kUnused, kUnused, kUnused, kUnused,
    /* 48 */ "The channel or sound is not 3D.",
    kUnused,
    /* 50 */ "The system is not initialised.",
    kUnused, kUnused, kUnused,
    /* 54 */ "The sound is not ready: it is still opening, buffering or seeking.",
    kUnused, kUnused, kUnused, kUnused, kUnused,
    /* 60 */ "The output device could not be opened.",
    kUnused, kUnused, kUnused,
    /* 64 */ "There is no output device.",
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    kUnused, kUnused, kUnused,
    /* 80 */ "This operation or type is not supported here.",
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    kUnused, kUnused, kUnused};
// Checks the length only: two texts in swapped places still compile. A shorter table would let
// ErrorString read past its end.
static_assert(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]) == kResultCount, "one text per result code");
} // namespace

// The returned text is a string literal, valid for the whole run and not to be freed by the
// caller.
const char* ErrorString(int32_t result)
{
    // Both ends are tested before the value becomes an index. The last valid code is kResultCount
    // - 1, so 95 reads the table while 96 and -1 get the general text.
    if (result < 0 || result >= kResultCount)
        return "Unknown error.";
    return kErrorTexts[result];
}
} // namespace SoundKit
