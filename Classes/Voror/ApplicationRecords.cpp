/*
 * Holds two process-wide records and the access to them: a cache of application facts and the
 * advertising identifier request. Cached texts are filled on first use under the record's single
 * mutex. An identifier request registers its listener, reads the host's values without the lock,
 * then stores them and notifies those waiting.
 */
#include "Classes/Voror/ApplicationRecords.h"

#include "Classes/Voror/DeviceInfo.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Misc/ApplicationInfo.h"

namespace
{
StaticGlobal<AdvertisingIdentifierRequest> gAdvertisingIdentifier("", "", true, 0, kMemManager, 16);
StaticGlobal<ApplicationInfo> gApplicationInfo("", "", true, 0, kMemManager, 16);

// No provisioning data on this host gives an install mode.
int32_t ReadInstallMode()
{
    return 0;
}

// `read` runs with the lock held, and the mutex is not recursive, so it must not call back into
// the same ApplicationInfo. The result is a copy, and an empty result is read again next time.
core::string ReadOnce(std::mutex& lock, core::string& field, core::string (*read)())
{
    std::lock_guard<std::mutex> guard(lock);
    if (field.empty())
        field = read();
    return field;
}
} // namespace

AdvertisingIdentifierRequest* GetAdvertisingIdentifierRecord()
{
    return gAdvertisingIdentifier.Get();
}

ApplicationInfo* GetApplicationInfo()
{
    return gApplicationInfo.Get();
}

core::string ApplicationInfo::GetIdentifier()
{
    return ReadOnce(m_Lock, m_Identifier, &Application::GetIdentifier);
}

core::string ApplicationInfo::GetVersion()
{
    return ReadOnce(m_Lock, m_Version, &Application::GetVersion);
}

core::string ApplicationInfo::GetInstallerName()
{
    return ReadOnce(m_Lock, m_InstallerName, &Application::GetInstallerName);
}

int32_t ApplicationInfo::GetInstallMode()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Zero means not read yet, so while ReadInstallMode gives 0 it runs on each call.
    if (m_InstallMode == 0)
        m_InstallMode = ReadInstallMode();
    return m_InstallMode;
}

bool RequestAdvertisingIdentifier(IAdsIdListener* listener)
{
    AdvertisingIdentifierRequest* request = gAdvertisingIdentifier.Get();
    if (!request || !listener)
        return false;
    {
        Mutex::AutoLock guard(request->lock);
        // Listeners are not checked for duplicates: one registered twice before a delivery is
        // called twice.
        request->listeners.push_back(listener);
    }
    const char* identifier = HostAdvertisingIdentifier();
    const bool tracking = HostAdvertisingTrackingEnabled();
    // The listeners are called outside the lock with what this request read.
    std::list<IAdsIdListener*> waiting;
    core::string delivered, error;
    {
        Mutex::AutoLock guard(request->lock);
        request->identifier = identifier ? identifier : "";
        request->trackingEnabled = tracking;
        // Swapping with an empty list takes the waiting listeners in one step. With two requests
        // at once, the first to get here may deliver to both listeners and leave the other an
        // empty list.
        waiting.swap(request->listeners);
        delivered = request->identifier;
        error = request->error;
    }
    for (IAdsIdListener* waitingListener : waiting)
        waitingListener->AdsIdReceived(delivered, tracking, error);
    return true;
}
