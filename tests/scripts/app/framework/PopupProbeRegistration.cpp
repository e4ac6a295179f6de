// Linked into the player's popup-probe build: the module opens by its name
// whenever test data names it.
#include "tests/scripts/app/framework/PopupProbe.h"

namespace
{
const bool g_PopupProbeModule = (RegisterPopupProbeModule(), true);
}
