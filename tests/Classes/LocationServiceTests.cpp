// The location records fed by the desktop's location service: a stand-in of
// it on a bus of the test's own (taken as the system bus), and no bus at all.
#include <gtest/gtest.h>

#include "Classes/Voror/Location.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
constexpr const char* kSaid = "Location: ";

TEST(LocationService, FixesOfTheServiceReachTheRecords)
{
    // Declared before the environment and the service, so it is destroyed after them and the bus
    // outlives both of its users.
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    testsupport::ScopedEnvironment environment("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    testsupport::LocationServiceStandIn service;
    service.latitude = 52.52, service.longitude = 13.405, service.altitude = 34, service.accuracy = 1200;
    service.seconds = 1800000000;
    std::string error;
    ASSERT_TRUE(service.Start(bus.address(), "org.freedesktop.GeoClue2", &error)) << error;

    // The location state is process-wide, so what an earlier test left is dropped first. The
    // capture starts after this, and a line printed by the reset would not count.
    HostLocationReset();
    ConsoleCapture console;
    EXPECT_TRUE(HostLocationServiceEnabled());
    EXPECT_EQ(kLocationServiceStopped, GetLocationService().locationStatus) << "nothing runs before a start";
    ASSERT_TRUE(HostLocationStart("kavrim"));
    EXPECT_EQ(service.desktopId(), "kavrim") << "the service only serves a named application";
    EXPECT_TRUE(service.started());
    // The fix comes over the bus from another party, so it is not there when the start returns.
    // Each attempt polls first and then looks at the status, since polling is what moves it on.
    ASSERT_TRUE(testsupport::Eventually([] {
        HostLocationPoll();
        return GetLocationService().locationStatus == kLocationServiceRunning;
    }));
    const LocationData& fix = GetLocationData();
    EXPECT_FLOAT_EQ(52.52f, fix.latitude);
    EXPECT_FLOAT_EQ(13.405f, fix.longitude);
    EXPECT_FLOAT_EQ(34.f, fix.altitude);
    EXPECT_FLOAT_EQ(1200.f, fix.horizontalAccuracy);
    // Compared as a double: a float near 1.8e9 can only step by 128 seconds.
    EXPECT_DOUBLE_EQ(1.8e9, fix.timestamp);
    EXPECT_EQ(kLocationServiceStopped, GetLocationService().headingStatus) << "the service gives no compass";
    HostLocationStop();
    EXPECT_FALSE(service.started());
    EXPECT_EQ(console.Count(kSaid), 0u);
    HostLocationReset();
}

// No bus at all, and a bus on which nothing serves locations: disabled, a
// start fails both statuses, and the log says so once.
TEST(LocationService, WithoutTheServiceDisabledAndAStartFailsSaidOnce)
{
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    // The first address names a socket that does not exist, so connecting fails. The second is a
    // live bus on which no one owns the service's name.
    for (const std::string& address : {std::string("unix:path=/nonexistent/system_bus_socket"), bus.address()})
    {
        testsupport::ScopedEnvironment environment("DBUS_SYSTEM_BUS_ADDRESS", address);
        HostLocationReset();
        // A capture of its own for each address, so the count of 1 below holds per address and not
        // for both together.
        ConsoleCapture console;
        EXPECT_FALSE(HostLocationServiceEnabled()) << address;
        EXPECT_EQ(kLocationServiceStopped, GetLocationService().locationStatus) << address;
        EXPECT_FALSE(HostLocationStart("kavrim")) << address;
        // The second failed start and the poll after it must stay silent; together with the first
        // start they leave one line.
        EXPECT_FALSE(HostLocationStart("kavrim")) << address;
        HostLocationPoll();
        EXPECT_EQ(kLocationServiceFailed, GetLocationService().locationStatus) << address;
        EXPECT_EQ(kLocationServiceFailed, GetLocationService().headingStatus) << address;
        EXPECT_EQ(console.Count(kSaid), 1u) << address << ":\n" << console.Get();
        EXPECT_FLOAT_EQ(1000.f, GetLocationService().desiredAccuracy);
        EXPECT_FLOAT_EQ(500.f, GetLocationService().distanceFilter);
    }
    HostLocationReset();
}
} // namespace
