// Linked into the player's video-panel build: the module opens by its name
// whenever test data names it.
#include "tests/scripts/app/video/VideoPanelProbe.h"

namespace
{
const bool g_VideoPanelProbeModule = (RegisterVideoPanelProbeModule(), true);
}
