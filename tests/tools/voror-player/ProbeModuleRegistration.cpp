// Linked into the player's test build: the test script module opens by its
// name ("ProbeScripts.dll") like any module, whenever test data names it.
#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"

namespace
{
const bool g_ProbeModule = (RegisterProbeScriptModule(), true);
}
