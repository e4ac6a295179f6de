// Linked into the player's deep-link build: the module opens by its name
// whenever test data names it.
#include "tests/Libraries/Plugins/DeepLinkProbe.h"

namespace
{
const bool g_DeepLinkProbeModule = (RegisterDeepLinkProbeModule(), true);
}
