#pragma once

// The desktop's services the host reaches over D-Bus: the notification
// service of the session bus (org.freedesktop.Notifications) that shows a
// banner, and the location service of the system bus (org.freedesktop.GeoClue2)
// that gives position fixes. The kit's default talks to them through libdbus;
// where a bus or a service is absent it answers "not there" and never waits
// long (each call is bounded). Tests install a double with the setters, or
// run the default against services of their own on a private bus (the bus
// addresses come from DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS).
// Main thread only.

#include <functional>
#include <string>

namespace desktopbus
{
// One banner: the application's name, a title line and the text.
struct Notice
{
    std::string appName;
    std::string summary;
    std::string body;
};

class Notifier
{
public:
    virtual ~Notifier() = default;
    // Whether a notification service runs; false with the reason.
    virtual bool Available(std::string* reason) = 0;
    // Hands the notice to the service; false (with the reason) when there is none.
    virtual bool Show(const Notice& notice, std::string* reason) = 0;
};

// A position fix as the location service gives it.
struct Fix
{
    double timestamp = 0; // seconds since 1970
    double latitude = 0, longitude = 0; // degrees
    double altitude = 0;                // metres
    double accuracy = 0;                // metres, horizontal
};

class Locator
{
public:
    virtual ~Locator() = default;
    // Whether a location service runs (its name has an owner on its bus).
    virtual bool Available() = 0;
    // Starts updates for the application `desktopId` (the desktop entry's
    // name); false with the reason when the service is absent or refuses.
    virtual bool Start(const std::string& desktopId, std::string* reason) = 0;
    // Hands every fix that arrived since the last poll to `onFix`, without
    // waiting; false (with the reason) once the service went or failed.
    virtual bool Poll(const std::function<void(const Fix&)>& onFix, std::string* reason) = 0;
    virtual void Stop() = 0;
};

// The kit in use: the installed double, else the D-Bus default.
Notifier& GetNotifier();
Locator& GetLocator();
// A double for tests (not owned); null brings the default back.
void SetNotifier(Notifier* notifier);
void SetLocator(Locator* locator);
} // namespace desktopbus
