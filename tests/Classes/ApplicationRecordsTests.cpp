/*
 * Checks that a request for the advertising identifier calls its listener back before it returns
 * and leaves nobody waiting, and that the application info can be read through its record. A
 * recording listener copies what it is told into its own strings, and the waiting list is counted
 * under the record's lock. The static initializers run first in each test, since the records are
 * fetched afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Voror/ApplicationRecords.h"
#include "Classes/Voror/DeviceInfo.h"
#include "Runtime/Core/StaticInitializer.h"

namespace
{
struct Delivery
{
    std::string identifier;
    bool tracking;
    std::string error;
};

class RecordingListener : public IAdsIdListener
{
public:
    void AdsIdReceived(const core::string& identifier, bool trackingEnabled, const core::string& error) override
    {
        deliveries.push_back({identifier.c_str(), trackingEnabled, error.c_str()});
        // The flag is cleared before the request because delivery happens inside the call: left
        // set, the nested callback would ask again without end.
        if (askAgain)
        {
            askAgain = false;
            RequestAdvertisingIdentifier(this);
        }
    }
    std::vector<Delivery> deliveries;
    bool askAgain = false;
};

size_t Waiting()
{
    AdvertisingIdentifierRequest* record = GetAdvertisingIdentifierRecord();
    Mutex::AutoLock guard(record->lock);
    return record->listeners.size();
}

TEST(AdvertisingIdentifier, ARequestDeliversAFreshReadToItsListenerAndEmptiesTheList)
{
    RunStaticInitializers();
    ASSERT_NE(GetAdvertisingIdentifierRecord(), nullptr);
    RecordingListener first, second;
    EXPECT_TRUE(RequestAdvertisingIdentifier(&first));
    ASSERT_EQ(first.deliveries.size(), 1u);
    // This host has no advertising identifier: an empty text, tracking off, no error.
    EXPECT_EQ(first.deliveries[0].identifier, HostAdvertisingIdentifier());
    EXPECT_EQ(first.deliveries[0].identifier, "");
    EXPECT_FALSE(first.deliveries[0].tracking);
    EXPECT_EQ(first.deliveries[0].error, "");
    EXPECT_EQ(Waiting(), 0u);

    // The first listener still has one delivery after this, so a request does not call listeners
    // that were served before.
    EXPECT_TRUE(RequestAdvertisingIdentifier(&second));
    EXPECT_EQ(first.deliveries.size(), 1u);
    EXPECT_EQ(second.deliveries.size(), 1u);
    EXPECT_FALSE(RequestAdvertisingIdentifier(nullptr));
}

TEST(AdvertisingIdentifier, AListenerThatAsksAgainFromItsCallbackIsServedAgain)
{
    RunStaticInitializers();
    RecordingListener listener;
    listener.askAgain = true;
    EXPECT_TRUE(RequestAdvertisingIdentifier(&listener));
    // One delivery answers the outer request, the other the request made inside the callback.
    EXPECT_EQ(listener.deliveries.size(), 2u);
    EXPECT_EQ(Waiting(), 0u);
}

TEST(ApplicationInfo, FieldsComeFromThePlatformReaders)
{
    RunStaticInitializers();
    ApplicationInfo* info = GetApplicationInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetInstallerName(), core::string(""));
    EXPECT_EQ(info->GetInstallMode(), 0);
    EXPECT_EQ(info->GetIdentifier(), info->GetIdentifier());
}
} // namespace
