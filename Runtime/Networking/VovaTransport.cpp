/*
 * Holds the current transport in one atomic pointer and hooks the player's suspend list while that
 * pointer is set. SetInstance adds the hook on the change from null to a transport;
 * SetInstance(nullptr) or Shutdown removes it. Shutdown, registered through a static object, also
 * deletes the transport.
 */
#include "Runtime/Networking/VovaTransport.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::atomic<VovaTransport*> s_Transport{nullptr};

// The player's suspend list carries no flag: it runs as the player suspends.
void SuspendNotice()
{
    VovaTransport::OnApplicationSuspend(true);
}

StaticInitializerRegistration s_Registration(nullptr, &VovaTransport::Shutdown);
} // namespace

VovaTransport::~VovaTransport()
{
    m_Running = false;
}

VovaTransport* VovaTransport::GetInstance()
{
    return s_Transport.load();
}

void VovaTransport::SetInstance(VovaTransport* transport)
{
    // Swapping one transport for another matches neither branch, so the hook stays registered
    // once; the replaced transport is not deleted here.
    VovaTransport* previous = s_Transport.exchange(transport);
    if (previous == nullptr && transport != nullptr)
        GlobalCallbacks::Get()[kPlayerSuspendList].Register(&SuspendNotice);
    else if (previous != nullptr && transport == nullptr)
        GlobalCallbacks::Get()[kPlayerSuspendList].Unregister(&SuspendNotice);
}

void VovaTransport::Shutdown(void*)
{
    // Taking the pointer out first makes a second call find null and return.
    VovaTransport* transport = s_Transport.exchange(nullptr);
    if (transport == nullptr)
        return;
    GlobalCallbacks::Get()[kPlayerSuspendList].Unregister(&SuspendNotice);
    DeleteWithLabel(transport, kMemVova);
}

void VovaTransport::OnApplicationSuspend(bool suspending)
{
    VovaTransport* transport = s_Transport.load();
    if (suspending && transport != nullptr && transport->IsRunning())
        DebugLogMessage("Network layer will still work after application suspends", 0, "", 0, kLogModeLog);
}
