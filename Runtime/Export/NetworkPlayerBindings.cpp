// The local network player of the legacy network helpers, which link play's
// lobby asks for the device's own address. A least stand-in until the legacy
// network manager lands: the local player is index 0 and its address is the
// first IPv4 address of an interface that is up and not the loopback, else
// 127.0.0.1 (one machine can then link with itself).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "EngineBindings.h"

namespace
{
constexpr int32_t kLocalPlayer = 0;
}

namespace EngineBinding
{
ScriptRuntime::String* NetworkPlayer_Internal_GetLocalIP()
{
    char text[INET_ADDRSTRLEN] = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0)
    {
        for (ifaddrs* a = list; a; a = a->ifa_next)
        {
            const bool up = (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK);
            if (!up || !a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) break;
        }
        freeifaddrs(list);
    }
    return ScriptRuntime::NewString(text);
}

int32_t Network_Internal_GetPlayer() { return kLocalPlayer; }

int32_t NetworkPlayer_Internal_GetPlayerIndex() { return kLocalPlayer; }
} // namespace EngineBinding
