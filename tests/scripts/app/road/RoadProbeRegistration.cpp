// Linked into the player's probe build: the road and the layout probe modules
// open when test data names them.
#include "tests/scripts/app/layout/LayoutProbe.h"
#include "tests/scripts/app/road/RoadProbe.h"

namespace
{
const bool g_ProbeModules = (RegisterRoadProbeModule(), RegisterLayoutProbeModule(), true);
}
