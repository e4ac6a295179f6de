// Linked into the player's road-probe build: the probe module opens when test
// data names it.
#include "tests/scripts/app/road/RoadProbe.h"

namespace
{
const bool g_RoadProbeModule = (RegisterRoadProbeModule(), true);
}
