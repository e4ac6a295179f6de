#include "Classes/Voror/Location.h"

#include <cmath>

#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/Sensors.h"

namespace
{
struct State
{
    LocationServiceRecord service;
    LocationData location;
    HeadingData heading;
};

State& TheLocationState()
{
    static State state;
    return state;
}

// A heading measured against the device's top, turned to the screen's top.
float TurnHeading(float degrees, int orientation)
{
    float offset = 0;
    switch (orientation)
    {
    case 2: offset = -180; break;
    case 3: offset = -270; break;
    case 4: offset = -90; break;
    default: break;
    }
    return std::fmod(degrees + 360.0f + offset, 360.0f);
}
} // namespace

const LocationServiceRecord& GetLocationService() { return TheLocationState().service; }
const LocationData& GetLocationData() { return TheLocationState().location; }
const HeadingData& GetHeadingData() { return TheLocationState().heading; }

bool HostLocationServiceEnabled()
{
    return false;
}

void HostLocationUpdated(const LocationData& fix)
{
    State& st = TheLocationState();
    st.service.locationStatus = kLocationServiceRunning;
    st.location = fix;
}

void HostHeadingUpdated(float magneticHeading, float trueHeading, const float raw[3], double timestamp)
{
    State& st = TheLocationState();
    const int orientation = GetScreenManager().GetScreenOrientation();
    st.service.headingStatus = kLocationServiceRunning;
    HeadingData& h = st.heading;
    h.raw[0] = raw[0], h.raw[1] = raw[1], h.raw[2] = raw[2];
    CompensateVector(orientation, h.raw);
    h.magneticHeading = TurnHeading(magneticHeading, orientation);
    h.trueHeading = TurnHeading(trueHeading, orientation);
    h.timestamp = timestamp;
}

void HostLocationFailed()
{
    LocationServiceRecord& s = TheLocationState().service;
    s.locationStatus = s.headingStatus = kLocationServiceFailed;
}

void HostLocationReset()
{
    TheLocationState() = State();
}
