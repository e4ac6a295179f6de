#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>

#include <string>
#include <vector>

#include "Runtime/Networking/LocalAddress.h"

namespace
{
namespace local_address_tests
{
std::vector<InterfaceAddressEntry> s_List;
bool s_Fails = false;

bool Listed(std::vector<InterfaceAddressEntry>& out)
{
    out = s_List;
    return !s_Fails;
}

InterfaceAddressEntry Entry(const char* name, const char* address, unsigned flags = IFF_UP, int family = AF_INET)
{
    InterfaceAddressEntry e;
    e.name = name;
    e.flags = flags;
    e.family = family;
    inet_pton(AF_INET, address, &e.ipv4);
    return e;
}

struct Injected : ::testing::Test
{
    void SetUp() override
    {
        s_List.clear();
        s_Fails = false;
        SetInterfaceAddressSource(&Listed);
    }
    void TearDown() override
    {
        SetInterfaceAddressSource(nullptr);
        SetLocalAddressProbeAddress("192.0.2.1");
    }
    std::vector<std::string> Collect(int32_t& count)
    {
        char slots[kInterfaceAddressSlots][kInterfaceAddressSlotSize];
        count = GetIPv4InterfaceAddresses(slots);
        std::vector<std::string> texts;
        for (int32_t i = 0; i < count; ++i)
            texts.push_back(slots[i]);
        return texts;
    }
};

TEST_F(Injected, LoopbackDownAndOtherFamiliesAreSkipped)
{
    InterfaceAddressEntry noAddress = Entry("eth9", "10.9.9.9");
    noAddress.hasAddress = false;
    s_List = {Entry("lo", "127.0.0.1", IFF_UP | IFF_LOOPBACK), Entry("eth0", "10.0.0.2", 0), Entry("eth1", "10.0.0.3", IFF_UP, AF_INET6),
        noAddress, Entry("eth2", "10.0.0.4"), Entry("lo", "127.0.0.1"), Entry("eth3", "192.168.1.5")};
    int32_t count = 0;
    EXPECT_EQ(Collect(count), (std::vector<std::string>{"10.0.0.4", "192.168.1.5"}));
    EXPECT_EQ(count, 2);
}

TEST_F(Injected, ElevenEligibleInterfacesGiveTheFirstTen)
{
    for (int i = 1; i <= 11; ++i)
        s_List.push_back(Entry("eth", ("10.0.0." + std::to_string(i)).c_str()));
    int32_t count = 0;
    const std::vector<std::string> texts = Collect(count);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(texts.front(), "10.0.0.1");
    EXPECT_EQ(texts.back(), "10.0.0.10");
}

TEST_F(Injected, AFailedListGivesNothing)
{
    s_Fails = true;
    s_List = {Entry("eth0", "10.0.0.2")};
    int32_t count = -1;
    Collect(count);
    EXPECT_EQ(count, 0);
}

// Connecting a datagram socket to the broadcast address without leave fails
// at once: the probe fails and the interface list answers. A machine with the
// loopback alone answers the loopback, which two programs on it can reach.
TEST_F(Injected, AFailedProbeFallsBackToTheFirstInterfaceTheLoopbackOrNothing)
{
    const InterfaceAddressEntry loopback = Entry("lo", "127.0.0.1", IFF_UP | IFF_LOOPBACK);
    const struct
    {
        const char* name;
        std::vector<InterfaceAddressEntry> list;
        const char* address;
    } cases[] = {
        {"no interface", {}, "0.0.0.0"},
        {"the loopback down", {Entry("lo", "127.0.0.1", IFF_LOOPBACK)}, "0.0.0.0"},
        {"the loopback alone", {loopback}, "127.0.0.1"},
        {"the loopback and a down interface", {loopback, Entry("eth0", "10.0.0.2", 0)}, "127.0.0.1"},
        {"the loopback and two up interfaces", {loopback, Entry("eth0", "10.0.0.2"), Entry("eth1", "10.0.0.3")}, "10.0.0.2"},
    };
    SetLocalAddressProbeAddress("255.255.255.255");
    for (const auto& c : cases)
    {
        s_List = c.list;
        EXPECT_EQ(std::string(GetLocalIP().c_str()), c.address) << c.name;
    }
}

TEST_F(Injected, AProbeTowardsTheLoopbackAnswersTheLoopback)
{
    SetLocalAddressProbeAddress("127.0.0.1");
    EXPECT_EQ(std::string(GetLocalIP().c_str()), "127.0.0.1");
}
} // namespace local_address_tests
} // namespace
