// The device's own IPv4 address: the one the system picks for a route
// outwards, else the first up interface's, else the loopback's when it is
// up, else "0.0.0.0".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/String.h"

core::string GetLocalIP();

// The probe's outside address (numeric IPv4, port 80); connecting a datagram
// socket towards it sends nothing.
void SetLocalAddressProbeAddress(const char* address);
const char* GetLocalAddressProbeAddress();

// Up to 10 dotted IPv4 texts of up interfaces, loopback left out, each in a
// 16-character slot; the count written.
constexpr int kInterfaceAddressSlots = 10;
constexpr int kInterfaceAddressSlotSize = 16;
int32_t GetIPv4InterfaceAddresses(char (&buffer)[kInterfaceAddressSlots][kInterfaceAddressSlotSize]);

// One entry of the system's interface list, as the walk above reads it.
struct InterfaceAddressEntry
{
    std::string name;
    unsigned flags = 0;   // IFF_ bits
    bool hasAddress = true;
    int family = 0;       // AF_INET, AF_INET6, ...
    uint32_t ipv4 = 0;    // network byte order
};
// False when the list cannot be had. A test's list in place of the system's; null restores it.
typedef bool (*InterfaceAddressSource)(std::vector<InterfaceAddressEntry>& out);
void SetInterfaceAddressSource(InterfaceAddressSource source);
