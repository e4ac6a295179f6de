// Linked into the player's deep-link join build: the module opens by its
// name whenever test data names it.
#include "tests/scripts/app/periphery/DeepLinkJoinProbe.h"

namespace
{
const bool g_DeepLinkJoinProbeModule = (RegisterDeepLinkJoinProbeModule(), true);
}
