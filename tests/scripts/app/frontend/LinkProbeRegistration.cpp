// Linked into the player's link-probe build: the probe modules open by their
// names whenever test data names them (the popup probe's screen owns the hub).
#include "tests/scripts/app/framework/PopupProbe.h"
#include "tests/scripts/app/frontend/LinkProbe.h"

namespace
{
const bool g_LinkProbeModules = (RegisterPopupProbeModule(), RegisterLinkProbeModule(), true);
}
