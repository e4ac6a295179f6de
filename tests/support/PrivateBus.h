#pragma once
// A D-Bus bus of a test's own (a dbus-daemon the test starts, listening on a
// socket in its temporary folder) and stand-ins for the desktop's services on
// it: a notification service that records what it is sent, and a location
// service that gives one client the fix the test names. Each stand-in serves
// from a thread of its own until it is destroyed.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"

struct DBusConnection;
struct DBusMessage;

namespace testsupport
{
class PrivateBus
{
public:
    PrivateBus();
    bool started() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    TempFolder folder_{"bus"};
    std::unique_ptr<Process> daemon_;
    std::string address_;
};

// One name on the bus served by `Handle` on the stand-in's thread.
class BusStandIn
{
public:
    virtual ~BusStandIn();
    // Owns `name` on the bus; false with the reason.
    bool Start(const std::string& address, const std::string& name, std::string* error);

protected:
    // The reply to a method call (null: an error reply saying the method is unknown).
    virtual DBusMessage* Handle(DBusMessage* call) = 0;
    // Sends a message of the stand-in's own (a signal) from its thread.
    void Send(DBusMessage* message);
    void Stop();
    std::mutex mutex_;

private:
    void Serve();
    DBusConnection* connection_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct RecordedNotice
{
    std::string appName, summary, body;
};

class NotificationServiceStandIn final : public BusStandIn
{
public:
    ~NotificationServiceStandIn() override { Stop(); }
    std::vector<RecordedNotice> notices();

private:
    DBusMessage* Handle(DBusMessage* call) override;
    std::vector<RecordedNotice> notices_;
};

class LocationServiceStandIn final : public BusStandIn
{
public:
    ~LocationServiceStandIn() override { Stop(); }
    // The fix the client's Start reports (degrees, metres, seconds since 1970).
    double latitude = 0, longitude = 0, altitude = 0, accuracy = 0;
    unsigned long long seconds = 0;
    // What the client set: its desktop id, and whether it started.
    std::string desktopId();
    bool started();

private:
    DBusMessage* Handle(DBusMessage* call) override;
    std::string desktopId_;
    bool started_ = false;
};
} // namespace testsupport
