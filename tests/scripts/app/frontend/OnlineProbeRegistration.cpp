// Linked into the player's online-probe build: the probe modules open by their
// names whenever test data names them (the popup probe's screen owns the hub).
#include "tests/scripts/app/framework/PopupProbe.h"
#include "tests/scripts/app/frontend/OnlineProbe.h"

namespace
{
const bool g_OnlineProbeModules = (RegisterPopupProbeModule(), RegisterOnlineProbeModule(), true);
}
