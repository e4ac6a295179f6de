/*
 * Finds this machine's IPv4 addresses in two ways. GetLocalIP lets the system choose a route, by
 * connecting a datagram socket to the probe address and reading back the socket's local end, and
 * turns to the interface list when connect or getsockname fails. GetIPv4InterfaceAddresses walks
 * that list and fills fixed text slots. The list comes from the system or from a replacement
 * function in s_Source, which the loopback check also uses, so both walks ask the same source.
 */
#include "Runtime/Networking/LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Any routable outside address serves: no packet is sent towards it.
char s_ProbeAddress[INET_ADDRSTRLEN] = "192.0.2.1";

bool SystemInterfaces(std::vector<InterfaceAddressEntry>& out)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next)
    {
        InterfaceAddressEntry entry;
        entry.name = a->ifa_name != nullptr ? a->ifa_name : "";
        entry.flags = a->ifa_flags;
        entry.hasAddress = a->ifa_addr != nullptr;
        entry.family = entry.hasAddress ? a->ifa_addr->sa_family : 0;
        // An interface can be listed without an address; its family is then 0, so the null pointer
        // is not followed here.
        if (entry.family == AF_INET)
            entry.ipv4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        out.push_back(entry);
    }
    freeifaddrs(list);
    return true;
}

std::atomic<InterfaceAddressSource> s_Source{nullptr};

bool LoopbackUp()
{
    std::vector<InterfaceAddressEntry> list;
    InterfaceAddressSource source = s_Source.load();
    // The source is loaded once into a local, so a change from another thread cannot fall between
    // the null test and the call.
    if (!(source != nullptr ? source : &SystemInterfaces)(list))
        return false;
    for (const InterfaceAddressEntry& entry : list)
        if (entry.hasAddress && (entry.flags & IFF_UP) && entry.family == AF_INET && entry.ipv4 == htonl(INADDR_LOOPBACK))
            return true;
    return false;
}

// With no other interface up, the loopback is the address this machine's own
// programs reach it by (two windows linking on one machine); "0.0.0.0" would
// name no peer.
core::string FirstInterfaceAddress()
{
    char slots[kInterfaceAddressSlots][kInterfaceAddressSlotSize];
    if (GetIPv4InterfaceAddresses(slots) >= 1)
        return core::string(slots[0]);
    return core::string(LoopbackUp() ? "127.0.0.1" : "0.0.0.0");
}
} // namespace

void SetLocalAddressProbeAddress(const char* address)
{
    snprintf(s_ProbeAddress, sizeof s_ProbeAddress, "%s", address != nullptr ? address : "");
}

const char* GetLocalAddressProbeAddress()
{
    return s_ProbeAddress;
}

void SetInterfaceAddressSource(InterfaceAddressSource source)
{
    s_Source.store(source);
}

int32_t GetIPv4InterfaceAddresses(char (&buffer)[kInterfaceAddressSlots][kInterfaceAddressSlotSize])
{
    std::memset(buffer, 0, sizeof buffer);
    std::vector<InterfaceAddressEntry> list;
    InterfaceAddressSource source = s_Source.load();
    if (!(source != nullptr ? source : &SystemInterfaces)(list))
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int32_t count = 0;
    for (const InterfaceAddressEntry& entry : list)
    {
        if (!entry.hasAddress || !(entry.flags & IFF_UP) || entry.family != AF_INET)
            continue;
        in_addr in;
        in.s_addr = entry.ipv4;
        if (inet_ntop(AF_INET, &in, buffer[count], kInterfaceAddressSlotSize) == nullptr)
        {
            ConsolePrintf("%s: inet_ntop failed!\n", entry.name.c_str());
            continue;
        }
        // Loopback is never counted: the next entry takes the slot.
        if (std::strcmp(buffer[count], "127.0.0.1") == 0)
            continue;
        // Stops at ten, since another pass would write behind the last slot.
        if (++count == kInterfaceAddressSlots)
            break;
    }
    // A loopback text left in the slot after the last counted one is not an answer.
    if (count < kInterfaceAddressSlots)
        std::memset(buffer[count], 0, kInterfaceAddressSlotSize);
    return count;
}

core::string GetLocalIP()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
    {
        perror("GetLocalIP: Error setting socket");
        return core::string("0.0.0.0");
    }
    sockaddr_in probe = {};
    probe.sin_family = AF_INET;
    probe.sin_port = htons(80);
    inet_pton(AF_INET, s_ProbeAddress, &probe.sin_addr);
    // For a datagram socket, connect only fixes the route and the local address, which getsockname
    // then reports.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&probe), sizeof probe) != 0)
    {
        // perror goes first because it reads errno, which the calls below may change.
        perror("GetLocalIP: Error during connect");
        core::string result = FirstInterfaceAddress();
        close(fd);
        return result;
    }
    sockaddr_in local = {};
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0)
    {
        perror("GetLocalIP: Error using getsockname");
        core::string result = FirstInterfaceAddress();
        close(fd);
        return result;
    }
    close(fd);
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return core::string(text);
}
