// Linked into the player's pad-probe build: the probe module opens when test
// data names it.
#include "tests/scripts/app/input/PadProbe.h"

namespace
{
const bool g_PadProbeModule = (RegisterPadProbeModule(), true);
}
