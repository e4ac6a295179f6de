#pragma once

#include <cstdint>

// The location service's records. This host has no location provider: the
// service reports itself disabled, nothing starts updates, and the records
// keep their start values unless a provider reports through the three calls
// below.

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

// Whether a provider can give locations here: never on this host.
bool HostLocationServiceEnabled();

// A provider's reports: a new fix (the service runs), a new heading (headings
// run; values follow the screen orientation), a failure (both fail).
void HostLocationUpdated(const LocationData& fix);
void HostHeadingUpdated(float magneticHeading, float trueHeading, const float raw[3], double timestamp);
void HostLocationFailed();
// Back to the start values (tests, a new engine).
void HostLocationReset();
