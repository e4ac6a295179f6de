// The application's identity as scripts and the analytics client see it. On
// this platform the player settings are the application's description: the
// identifier and the version come from them.
#pragma once

#include "Runtime/Core/String.h"

namespace Application
{
// The player settings' application identifier; "" while none is known.
core::string GetIdentifier();
// The player settings' bundle version; "" while none is known.
core::string GetVersion();
// The store the application was installed from: always "" here, as no store
// installs it; asked again on every call.
core::string GetInstallerName();
// Forgets the values kept (new player data).
void ResetIdentity();
} // namespace Application
