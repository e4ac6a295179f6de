#pragma once

#include <cstdint>
#include <functional>

// The engine side of touch input: each batch of touch events is merged into
// 128 working slots; once per frame the slots are settled and the live
// touches published as records for scripts and the simulated mouse. A touch
// is identified by its platform identity (a finger, or the mouse); its id as
// scripts see it is the slot it occupies. Main thread only.

enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4,
};

enum TouchKind
{
    kTouchDirect = 0,
    kTouchIndirect = 1,
    kTouchStylus = 2,
};

constexpr int kMaxTouchSlots = 128;

// The record scripts receive by value: 68 bytes, every field 4 bytes wide.
struct TouchRecord
{
    int32_t touchId;
    float screenPosition[2];
    float rawPosition[2];
    float positionDelta[2];
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    int32_t kind;
    float pressure;
    float maxPressure;
    float radius;
    float radiusTolerance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(TouchRecord) == 68, "scripts copy the touch record whole");

// Views that report touches; the engine view is 0.
enum TouchViewProcessing
{
    kTouchViewIgnored = 0,
    kTouchViewEngineCoordinates = 1,
};

// One touch of an event as the window system reports it. Locations are in
// the view's points, origin top-left.
struct HostTouch
{
    uint64_t identity = 0;
    int view = 0;
    int phase = kTouchBegan;
    int kind = kTouchDirect;
    float location[2] = {};
    float previousLocation[2] = {};
    double timestamp = 0; // seconds
    int tapCount = 1;
    float force = 1.f;
    float maximumForce = 1.f;
    float majorRadius = 0.f;
    float majorRadiusTolerance = 0.f;
};

// While set, every touch goes to the overlay instead of the slots (the
// full-screen movie lies over the engine's view); `ended` runs for each touch
// that ends. Null removes it.
void HostSetTouchOverlay(std::function<void()> ended);

// Merges one event's changed touches; `all` lists the identities of every
// touch the window system still holds (a live touch missing from it is
// cancelled).
void UpdateTouchSlots(const HostTouch* changed, int changedCount, const uint64_t* all, int allCount);
// Settles the slots and publishes them; then the engine derives the
// simulated mouse from them (EngineServices::touchesPublished) and the game
// controllers are read (HostJoysticksUpdate).
void PublishTouches();
void ResetTouchSlots();
// Frame counter to 1, slots empty, accelerometer queue empty.
void ResetInputState();
void ShutdownInput();
// Input frame counter, advanced by each PublishTouches.
uint32_t GetInputFrame();

uint32_t GetPublishedTouchCount();
// False (and `out` untouched) when the index is not below the published count.
bool InputGetTouch(uint32_t index, TouchRecord* out);
// Published touches still down (not ended or cancelled) and not indirect.
int GetActiveDirectTouchCount();
bool InputGetTouchPressureSupported();
bool InputGetMousePresent();

// Mode 0 ignores the view's touches, mode 1 reports them in engine-view
// coordinates, any other mode removes the view from both.
void SetViewTouchProcessing(int view, int mode);
// The size of the views in points; a view without a size uses the engine view's.
void SetTouchViewSize(int view, float width, float height);
// Point in a view (origin top-left) to screen pixels (origin bottom-left),
// scaled to the screen manager's current size.
void ViewPointToScreen(const float point[2], int view, float out[2]);

// The mouse pointer at a point of the engine view (origin top-left) while no
// button is held, and its wheel: hover and scrolling reach the engine's mouse.
void HostMousePointer(float x, float y);
void HostMouseWheel(float dx, float dy);

// Whether the device reports touch force; false unless set by the host.
void SetTouchForceAvailable(bool available);

// A published touch: its record and its identity (0 for none).
const TouchRecord* GetPublishedTouch(uint32_t index);
