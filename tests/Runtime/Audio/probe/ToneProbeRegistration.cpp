// Linked into the player's tone-probe build: the module opens by its name
// whenever test data names it.
#include "tests/Runtime/Audio/probe/ToneProbe.h"

namespace
{
const bool g_ToneProbeModule = (RegisterToneProbeModule(), true);
}
