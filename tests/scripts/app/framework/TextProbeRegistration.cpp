// Linked into the player's label-probe build: the module opens by its name
// whenever test data names it.
#include "tests/scripts/app/framework/TextProbe.h"

namespace
{
const bool g_TextProbeModule = (RegisterTextProbeModule(), true);
}
