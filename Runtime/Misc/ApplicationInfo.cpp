/*
 * Hands out the application's identifier and version from a cache that is filled from the player
 * settings on demand and guarded by one lock.
 */
#include "Runtime/Misc/ApplicationInfo.h"

#include <mutex>

#include "Runtime/Misc/PlayerSettings.h"

namespace
{
// Filled on the first request that finds a value; the analytics client asks
// from its own thread, hence the lock.
struct Identity
{
    std::mutex lock;
    core::string identifier;
    core::string version;
};

Identity& GetIdentity()
{
    static Identity identity;
    return identity;
}

core::string Cached(core::string Identity::*slot, core::string PlayerSettings::*setting)
{
    Identity& identity = GetIdentity();
    std::lock_guard<std::mutex> guard(identity.lock);
    core::string& value = identity.*slot;
    // An empty value counts as not yet filled, so requests made before the settings exist are
    // retried later.
    if (value.empty())
        if (const PlayerSettings* settings = GetPlayerSettingsPtr())
            value = settings->*setting;
    // The copy is made before the guard releases the lock, so callers never share the cached
    // string.
    return value;
}
} // namespace

namespace Application
{
core::string GetIdentifier()
{
    return Cached(&Identity::identifier, &PlayerSettings::applicationIdentifier);
}

core::string GetVersion()
{
    return Cached(&Identity::version, &PlayerSettings::bundleVersion);
}

core::string GetInstallerName()
{
    return core::string();
}

// After this the next request reads the settings again.
void ResetIdentity()
{
    Identity& identity = GetIdentity();
    std::lock_guard<std::mutex> guard(identity.lock);
    identity.identifier.clear();
    identity.version.clear();
}
} // namespace Application
