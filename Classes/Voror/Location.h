#pragma once

#include <cstdint>
#include <string>

// The location service's records, fed by the desktop's location service
// (GeoClue on the system bus, shims/DesktopBus) once updates are started.
// Without that service the location service reports itself disabled, and a
// start fails (both statuses 3); either is said once in the log.

enum LocationServiceStatus : int32_t
{
    kLocationServiceStopped = 0,
    kLocationServiceRunning = 2,
    kLocationServiceFailed = 3
};

struct LocationServiceRecord
{
    int32_t locationStatus = kLocationServiceStopped;
    int32_t headingStatus = kLocationServiceStopped;
    float desiredAccuracy = 1000.0f; // metres: kilometre accuracy
    float distanceFilter = 500.0f;
};

struct LocationData
{
    double timestamp = 0; // seconds since 1970
    float latitude = 0, longitude = 0, altitude = 0;
    float horizontalAccuracy = 0, verticalAccuracy = 0;
};

struct HeadingData
{
    float magneticHeading = 0, trueHeading = 0; // degrees, turned to the screen orientation
    float raw[3] = {};
    double timestamp = 0; // seconds since 1970
};

const LocationServiceRecord& GetLocationService();
const LocationData& GetLocationData();
const HeadingData& GetHeadingData();

// Whether the desktop's location service runs (asked of the bus once).
bool HostLocationServiceEnabled();
// Starts updates for the application `desktopId` (its desktop entry's name):
// true when the service took the client; false (both statuses failed) when
// it is absent or refuses.
bool HostLocationStart(const std::string& desktopId);
// Each frame: the fixes that arrived reach HostLocationUpdated; a service that
// went fails both statuses. Nothing while updates are not started.
void HostLocationPoll();
void HostLocationStop();

// A provider's reports: a new fix (the service runs), a new heading (headings
// run; values follow the screen orientation), a failure (both fail).
void HostLocationUpdated(const LocationData& fix);
void HostHeadingUpdated(float magneticHeading, float trueHeading, const float raw[3], double timestamp);
void HostLocationFailed();
// Back to the start values (tests, a new engine).
void HostLocationReset();
