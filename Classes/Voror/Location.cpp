/*
 * Keeps the location and heading records that the getters expose, and drives the desktop's
 * location service that fills them. A successful start sets the updating flag; while it is set,
 * each poll passes arriving fixes to the same update function a provider would call. A failed
 * start or a lost service marks both statuses failed. Everything lives in one static state, which
 * a reset puts back to its initial values.
 */
#include "Classes/Voror/Location.h"

#include <cmath>

#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/Sensors.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/DesktopBus/DesktopBus.h"

namespace
{
struct State
{
    LocationServiceRecord service;
    LocationData location;
    HeadingData heading;
    int enabled = -1; // unknown until asked
    bool updating = false;
    bool said = false; // the missing or failed service is said once
};

State& TheLocationState()
{
    static State state;
    return state;
}

// A heading measured against the device's top, turned to the screen's top.
float TurnHeading(float degrees, int orientation)
{
    // Adding 360 first keeps the sum positive for headings from 0 to 360, as fmod keeps the sign
    // of its argument. Heading 10 in orientation 3 gives 10 + 360 - 270 = 100; 350 in orientation
    // 4 gives 620, which wraps to 260.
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
void SayOnce(const std::string& line)
{
    // One flag serves all messages: once the service was reported disabled, later failures stay
    // silent until a reset.
    State& st = TheLocationState();
    if (st.said) return;
    st.said = true;
    DebugLogMessage(("Location: " + line).c_str(), 0, __FILE__, __LINE__, kLogModeWarning);
}
} // namespace

const LocationServiceRecord& GetLocationService() { return TheLocationState().service; }
const LocationData& GetLocationData() { return TheLocationState().location; }
const HeadingData& GetHeadingData() { return TheLocationState().heading; }

bool HostLocationServiceEnabled()
{
    State& st = TheLocationState();
    // The answer is kept, so a service that appears later goes unnoticed until HostLocationReset.
    if (st.enabled < 0)
    {
        st.enabled = desktopbus::GetLocator().Available() ? 1 : 0;
        if (!st.enabled) SayOnce("disabled: no location service runs on the system bus.");
    }
    return st.enabled == 1;
}

bool HostLocationStart(const std::string& desktopId)
{
    State& st = TheLocationState();
    // This text stands when the service is disabled, since Start is then not called to give its
    // own reason.
    std::string reason = "no location service runs on the system bus";
    if (HostLocationServiceEnabled() && desktopbus::GetLocator().Start(desktopId, &reason))
    {
        // The status is not set to running here; that waits for the first fix.
        st.updating = true;
        return true;
    }
    SayOnce("failed: " + reason + ".");
    HostLocationFailed();
    return false;
}

void HostLocationPoll()
{
    State& st = TheLocationState();
    if (!st.updating) return;
    std::string reason;
    // Several fixes in one poll overwrite each other, so the last one delivered remains.
    const bool live = desktopbus::GetLocator().Poll(
        [](const desktopbus::Fix& f) {
            LocationData fix;
            fix.timestamp = f.timestamp;
            fix.latitude = float(f.latitude), fix.longitude = float(f.longitude), fix.altitude = float(f.altitude);
            // The service gives one accuracy; the vertical one is not known.
            fix.horizontalAccuracy = float(f.accuracy);
            fix.verticalAccuracy = -1;
            HostLocationUpdated(fix);
        },
        &reason);
    if (live) return;
    // Cleared so that later frames return early and the failure is handled once.
    st.updating = false;
    SayOnce("failed: " + reason + ".");
    HostLocationFailed();
}

void HostLocationStop()
{
    State& st = TheLocationState();
    // Returning here keeps a failed status as it is; only a running session turns to stopped. The
    // last fix stays readable.
    if (!st.updating) return;
    desktopbus::GetLocator().Stop();
    st.updating = false;
    st.service.locationStatus = st.service.headingStatus = kLocationServiceStopped;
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
    // Copied first because the compensation works on the record's own array, while the caller's is
    // const.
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
    // The locator must be stopped before the assignment, which clears the flag that tells it is
    // running. The state is overwritten in place, so references from the getters stay valid.
    if (TheLocationState().updating) desktopbus::GetLocator().Stop();
    TheLocationState() = State();
}
