#pragma once

// Two engine-wide records about the running application that the platform
// layer and the analytics client read: the advertising identifier request
// (identifier, tracking flag and the listeners waiting for them) and the
// application info cache. Each is made by the static-initializer registry at
// start-up and released at shutdown; before that the getters give null.

#include <cstdint>
#include <list>
#include <mutex>

#include "Runtime/Core/String.h"
#include "Runtime/Threads/Mutex.h"

// Receives the advertising identifier (empty where the host has none) and
// whether tracking is allowed. The error text is empty: nothing here fails.
class IAdsIdListener
{
public:
    virtual void AdsIdReceived(const core::string& identifier, bool trackingEnabled, const core::string& error) = 0;
    virtual ~IAdsIdListener() {}
};

struct AdvertisingIdentifierRequest
{
    core::string identifier;
    bool trackingEnabled = false;
    core::string error;
    std::list<IAdsIdListener*> listeners; // waiting for the next delivery, in order of registration
    Mutex lock;                           // guards all of the above
};

// The application's identifier, version, installer name and install mode,
// each read from the platform the first time it is asked for (an empty text
// or a zero mode counts as not read yet).
class ApplicationInfo
{
public:
    core::string GetIdentifier();
    core::string GetVersion();
    core::string GetInstallerName();
    int32_t GetInstallMode();

private:
    std::mutex m_Lock;
    core::string m_Identifier;
    core::string m_Version;
    core::string m_InstallerName;
    int32_t m_InstallMode = 0;
};

AdvertisingIdentifierRequest* GetAdvertisingIdentifierRecord();
ApplicationInfo* GetApplicationInfo();

// Adds the listener, reads the identifier and tracking flag from the host
// afresh and delivers them to every waiting listener, which leave the list
// first: a listener that asks again from its callback waits for the next
// delivery. False without a record or a listener.
bool RequestAdvertisingIdentifier(IAdsIdListener* listener);
