// Linked into the delay probe's player: the probe modules open by their names
// whenever the bench's data names them (the popup probe's screen owns the hub).
#include "bench/platform/link/OnlineDelayProbe.h"
#include "tests/scripts/app/framework/PopupProbe.h"

namespace
{
const bool g_OnlineDelayProbeModules = (RegisterPopupProbeModule(), RegisterOnlineDelayProbeModule(), true);
}
