/*
 * Collects touch events in working slots and publishes them once per frame. UpdateTouchSlots
 * merges events through ApplyTouch as often as they come; PublishTouches then settles what
 * happened since its last call, copies the occupied slots out, frees those that are over and
 * advances the frame counter. A slot's frame stamp against that counter tells whether it has
 * changed this frame, which decides whether movement adds up or starts anew. Readers see the
 * published copy, so events that arrive later do not disturb it. The accelerometer queue uses the
 * same counter, and PublishTouches ends by updating the joysticks.
 */
#include "Classes/Voror/TouchInput.h"

#include <algorithm>
#include <map>
#include <set>

#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/Sensors.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct TouchSlot
{
    TouchRecord record;
    uint64_t identity;
    bool occupied;
    // The frame that last changed this slot; a value below the current frame means no event has
    // reached it in this one.
    uint32_t frameStamp;
    double lastTimestamp;
    // An end held back because the touch also began in this frame. 0 stands for none: it equals
    // kTouchBegan, which IsEnd rejects.
    int32_t pendingEndPhase;
};

bool IsEnd(int phase)
{
    return phase == kTouchEnded || phase == kTouchCancelled;
}

struct TouchState
{
    TouchSlot working[kMaxTouchSlots] = {};
    int usedCount = 0;
    TouchSlot published[kMaxTouchSlots] = {};
    uint32_t publishedCount = 0;
    uint32_t frame = 0;
    std::set<int> ignoredViews;
    std::set<int> engineCoordinateViews;
    std::map<int, std::pair<float, float>> viewSizes;
    bool forceAvailable = false;

    TouchState()
    {
        for (int i = 0; i < kMaxTouchSlots; ++i)
            working[i].record.touchId = i;
    }
};

TouchState& TheTouchState()
{
    static TouchState state;
    return state;
}

void ResetSlot(TouchSlot& s, int phase)
{
    TouchRecord& r = s.record;
    r.positionDelta[0] = r.positionDelta[1] = 0;
    r.timeDelta = 0;
    r.tapCount = 0;
    r.phase = phase;
    s.pendingEndPhase = 0;
    r.pressure = r.maxPressure = 1.f;
    r.altitudeAngle = r.azimuthAngle = 0;
}

// The slot the touch occupies: one whose touch is not already over.
int FindSlot(const TouchState& st, uint64_t identity, uint32_t frame)
{
    for (int i = 0; i < st.usedCount; ++i)
    {
        const TouchSlot& s = st.working[i];
        if (!s.occupied || s.identity != identity)
            continue;
        // An identity can return while its old touch is still waiting to be published. If finger 7
        // taps and lands again in one frame, its first slot holds a pending end and is passed
        // over, so the second touch gets a slot of its own. For a slot not yet changed this frame
        // the pending end alone is tested.
        if (s.frameStamp < frame ? !IsEnd(s.pendingEndPhase) : (!IsEnd(s.record.phase) && !IsEnd(s.pendingEndPhase)))
            return i;
    }
    return -1;
}

int TakeFreeSlot(TouchState& st, uint64_t identity)
{
    for (int i = 0; i < kMaxTouchSlots; ++i)
    {
        if (!st.working[i].occupied)
        {
            st.working[i].occupied = true;
            st.working[i].identity = identity;
            st.usedCount = std::max(st.usedCount, i + 1);
            return i;
        }
    }
    return -1;
}

void ApplyTouch(TouchState& st, const HostTouch& t)
{
    const uint32_t frame = st.frame;
    int index = FindSlot(st, t.identity, frame);
    if (index < 0)
    {
        index = TakeFreeSlot(st, t.identity);
        if (index < 0)
        {
            DebugLogMessage("Out of free touches!", 0, __FILE__, 157, kLogModeError);
            return;
        }
    }
    TouchSlot& s = st.working[index];
    TouchRecord& r = s.record;
    // The first event of a frame clears the slot's sums and sets its phase; later ones add to
    // them. Moved replaces only Stationary, so a touch that begins and moves in one frame is
    // published as Began with the movement in its delta.
    const int phase = t.phase;
    if (phase == kTouchBegan)
    {
        // The slot may still hold the time of an earlier touch, and the first time delta would run
        // from there.
        s.lastTimestamp = t.timestamp;
        ResetSlot(s, phase);
    }
    else if (s.frameStamp < frame)
        ResetSlot(s, phase);
    else if (IsEnd(phase))
    {
        // A touch that began this frame is published as Began first.
        if (r.phase == kTouchBegan)
            s.pendingEndPhase = phase;
        else
            r.phase = phase;
    }
    else if (phase == kTouchMoved && r.phase == kTouchStationary)
        r.phase = kTouchMoved;

    const int view = st.engineCoordinateViews.count(t.view) ? 0 : t.view;
    r.kind = t.kind;
    float screen[2], previous[2];
    ViewPointToScreen(t.location, view, screen);
    ViewPointToScreen(t.previousLocation, view, previous);
    r.screenPosition[0] = screen[0];
    r.screenPosition[1] = screen[1];
    r.rawPosition[0] = t.location[0];
    r.rawPosition[1] = t.location[1];
    // Adds up over the frame: two moves of 3 and 4 pixels publish as 7.
    r.positionDelta[0] += screen[0] - previous[0];
    r.positionDelta[1] += screen[1] - previous[1];
    r.radius = t.majorRadius;
    r.radiusTolerance = t.majorRadiusTolerance;
    r.tapCount = t.tapCount;
    r.timeDelta += std::max(0.f, float(t.timestamp - s.lastTimestamp));
    s.lastTimestamp = t.timestamp;
    s.frameStamp = frame;
    if (r.kind == kTouchStylus || st.forceAvailable)
    {
        r.pressure = t.force;
        r.maxPressure = t.maximumForce;
    }
    if (r.timeDelta < 0)
        r.timeDelta = 0;
    if (s.lastTimestamp < 0)
        s.lastTimestamp = 0;
}
} // namespace

namespace
{
std::function<void()> g_TouchOverlay;
} // namespace

void HostSetTouchOverlay(std::function<void()> ended)
{
    g_TouchOverlay = std::move(ended);
}

// With an overlay set, the slots stay as they are and the check for lost touches is left out;
// cancelled touches do not reach the overlay.
void UpdateTouchSlots(const HostTouch* changed, int changedCount, const uint64_t* all, int allCount)
{
    if (g_TouchOverlay)
    {
        // A copy: the overlay may remove itself.
        const std::function<void()> overlay = g_TouchOverlay;
        for (int i = 0; i < changedCount; ++i)
            if (changed[i].phase == kTouchEnded)
                overlay();
        return;
    }
    TouchState& st = TheTouchState();
    // Changes go in before the lost-touch check: an ending touch may already be missing from the
    // held identities, and would be marked cancelled instead of ended.
    for (int i = 0; i < changedCount; ++i)
    {
        if (st.ignoredViews.count(changed[i].view))
            continue;
        ApplyTouch(st, changed[i]);
    }
    // A live touch the window system no longer holds was lost: cancelled.
    for (int i = 0; i < st.usedCount; ++i)
    {
        TouchSlot& s = st.working[i];
        if (!s.occupied || IsEnd(s.record.phase) || IsEnd(s.pendingEndPhase))
            continue;
        // A negative count is read as an empty list, and an empty list cancels the live touches.
        if (std::find(all, all + std::max(allCount, 0), s.identity) == all + std::max(allCount, 0))
            s.record.phase = kTouchCancelled;
    }
}

void PublishTouches()
{
    TouchState& st = TheTouchState();
    const uint32_t frame = st.frame;
    const int n = st.usedCount;
    // Without touches the frame still advances, as the accelerometer queue relies on the counter.
    if (n == 0)
    {
        st.publishedCount = 0;
        st.frame += 1;
    }
    else
    {
        // Turns held-back ends into phases one frame late. A tap that begins and ends in frame 5
        // has stamp 5 and is published as Began; in frame 6 it passes this test and is published
        // as Ended.
        for (int i = 0; i < n; ++i)
        {
            TouchSlot& s = st.working[i];
            if (s.frameStamp >= frame || !s.occupied || IsEnd(s.record.phase))
                continue;
            if (IsEnd(s.pendingEndPhase))
            {
                s.record.phase = s.pendingEndPhase;
                s.pendingEndPhase = 0;
                s.record.positionDelta[0] = s.record.positionDelta[1] = 0;
                s.frameStamp = frame;
            }
        }
        // What is still live and unchanged this frame is resting; without this step it would
        // repeat its last phase and delta.
        for (int i = 0; i < n; ++i)
        {
            TouchSlot& s = st.working[i];
            if (s.frameStamp >= frame || !s.occupied || IsEnd(s.record.phase))
                continue;
            s.record.phase = kTouchStationary;
            s.record.positionDelta[0] = s.record.positionDelta[1] = 0;
            s.frameStamp = frame;
        }
        // Packed without gaps: with slots 0 and 2 occupied, the published indices are 0 and 1
        // while the touch ids stay 0 and 2.
        uint32_t k = 0;
        for (int i = 0; i < n; ++i)
            if (st.working[i].occupied)
                st.published[k++] = st.working[i];
        st.publishedCount = k;
        st.frame += 1;
        int highest = -1;
        // Slots that are over are freed after the copy above, so that readers get to see the end
        // once.
        for (int i = 0; i < n; ++i)
        {
            TouchSlot& s = st.working[i];
            if (!s.occupied || IsEnd(s.record.phase))
                s.occupied = false;
            else
                highest = i;
        }
        st.usedCount = highest + 1;
    }
    if (const auto& simulate = EngineGetServices().touchesPublished)
        simulate();
    HostJoysticksUpdate();
}

void ResetTouchSlots()
{
    TouchState& st = TheTouchState();
    st.usedCount = 0;
    st.publishedCount = 0;
    for (int i = 0; i < kMaxTouchSlots; ++i)
    {
        TouchSlot& s = st.working[i];
        s.record.touchId = i;
        s.occupied = false;
        s.identity = 0;
        s.frameStamp = 0;
        s.record.phase = kTouchCancelled;
        s.pendingEndPhase = 0;
    }
}

void ResetInputState()
{
    // Slots reset to stamp 0 then lie before the current frame, so the first event of a touch
    // counts as new in it.
    TheTouchState().frame = 1;
    ResetTouchSlots();
    ClearAccelerationEvents();
}

void ShutdownInput()
{
    ResetTouchSlots();
    ClearAccelerationEvents();
}

uint32_t GetInputFrame()
{
    return TheTouchState().frame;
}

uint32_t GetPublishedTouchCount()
{
    return TheTouchState().publishedCount;
}

bool InputGetTouch(uint32_t index, TouchRecord* out)
{
    const TouchState& st = TheTouchState();
    if (index >= st.publishedCount)
        return false;
    *out = st.published[index].record;
    return true;
}

// Points into the published array, whose contents the next PublishTouches replaces; null past the
// count.
const TouchRecord* GetPublishedTouch(uint32_t index)
{
    const TouchState& st = TheTouchState();
    return index < st.publishedCount ? &st.published[index].record : nullptr;
}

int GetActiveDirectTouchCount()
{
    const TouchState& st = TheTouchState();
    int count = 0;
    for (uint32_t i = 0; i < st.publishedCount; ++i)
    {
        const TouchSlot& s = st.published[i];
        if (s.occupied && !IsEnd(s.record.phase) && s.record.kind != kTouchIndirect)
            ++count;
    }
    return count;
}

bool InputGetTouchPressureSupported()
{
    // No stylus support on this host: pressure only with force hardware.
    return TheTouchState().forceAvailable;
}

// A desktop host always has a pointer (SDL's mouse, or the input script's):
// without one the event system never sees it hover, only its clicks as touches.
bool InputGetMousePresent()
{
    return true;
}

void SetViewTouchProcessing(int view, int mode)
{
    TouchState& st = TheTouchState();
    st.ignoredViews.erase(view);
    st.engineCoordinateViews.erase(view);
    if (mode == kTouchViewIgnored)
        st.ignoredViews.insert(view);
    else if (mode == kTouchViewEngineCoordinates)
        st.engineCoordinateViews.insert(view);
}

void SetTouchViewSize(int view, float width, float height)
{
    TheTouchState().viewSizes[view] = {width, height};
}

void HostMousePointer(float x, float y)
{
    const float point[2] = {x, y};
    float screen[2];
    ViewPointToScreen(point, 0, screen);
    if (const auto& set = EngineGetServices().setMousePosition)
        set(screen[0], screen[1]);
}

void HostMouseWheel(float dx, float dy)
{
    if (const auto& add = EngineGetServices().addMouseScroll)
        add(dx, dy);
}

// Scales by the view's size and flips y. With a view of 100 by 200 on a screen of 1000 by 2000,
// point (25, 50) gives (250, 1500), the y from 2000 * (1 - 50 / 200).
void ViewPointToScreen(const float point[2], int view, float out[2])
{
    const TouchState& st = TheTouchState();
    auto it = st.viewSizes.find(view);
    if (it == st.viewSizes.end())
        it = st.viewSizes.find(0);
    const ScreenManagerHost& screen = GetScreenManager();
    const float W = float(screen.GetWidth());
    const float H = float(screen.GetHeight());
    // A view of unknown or empty size maps one point to one pixel.
    const float bw = it != st.viewSizes.end() && it->second.first > 0 ? it->second.first : (W > 0 ? W : 1.f);
    const float bh = it != st.viewSizes.end() && it->second.second > 0 ? it->second.second : (H > 0 ? H : 1.f);
    out[0] = W * (point[0] / bw);
    out[1] = H * (1.f - point[1] / bh);
}

void SetTouchForceAvailable(bool available)
{
    TheTouchState().forceAvailable = available;
}
