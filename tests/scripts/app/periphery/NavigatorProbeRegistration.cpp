// Linked into the player's navigator build: the module opens by its name
// whenever test data names it.
#include "tests/scripts/app/periphery/NavigatorProbe.h"

namespace
{
const bool g_NavigatorProbeModule = (RegisterNavigatorProbeModule(), true);
}
