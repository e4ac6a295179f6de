// Linked into the player's sign-in-probe build: the module opens by its name
// whenever test data names it.
#include "tests/scripts/app/services/SignInProbe.h"

namespace
{
const bool g_SignInProbeModule = (RegisterSignInProbeModule(), true);
}
