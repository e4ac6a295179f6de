/*
 * Keeps per-frame draw and upload counters, timing intervals and an estimate of screen memory.
 * Draws add to the counters until a reset, and the copy methods carry chosen groups of fields from
 * one record to another, so that a client and a render thread can each keep their own part.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <cstring>

GfxDeviceStats::GfxDeviceStats()
    : screenWidth(64), screenHeight(64), secondPixelSize(4), firstPixelSize(4), thirdPixelSize(4),
      screenMemory(64 * 64 * 12), extraE(0), intervalStart(0), intervalTime(0), renderThreadIntervalTime(0), intervalRunning(0)
{
    std::memset(&counters, 0, sizeof(counters));
    std::memset(furtherC, 0, sizeof(furtherC));
}

// A size of 0 is stored, and only negatives keep the old value. After construction, sizes 8, -1
// and 0 give 8 + 4 + 0 = 12 bytes per pixel.
void GfxDeviceStats::UpdateScreenMemory(int32_t width, int32_t height, int32_t firstSize, int32_t secondSize, int32_t thirdSize)
{
    screenWidth = width;
    screenHeight = height;
    if (firstSize >= 0)
        firstPixelSize = firstSize;
    if (secondSize >= 0)
        secondPixelSize = secondSize;
    if (thirdSize >= 0)
        thirdPixelSize = thirdSize;
    // 32-bit arithmetic, wrapping as the record's int32 does.
    uint32_t sum = uint32_t(firstPixelSize) + uint32_t(secondPixelSize) + uint32_t(thirdPixelSize);
    screenMemory = int32_t(uint32_t(screenWidth) * uint32_t(screenHeight) * sum);
}

void GfxDeviceStats::ResetCounters()
{
    std::memset(&counters, 0, sizeof(counters));
    std::memset(furtherC, 0, sizeof(furtherC));
}

void GfxDeviceStats::CopySavedFieldsFrom(const GfxDeviceStats& other)
{
    counters = other.counters;
    std::memcpy(furtherC, other.furtherC, sizeof(furtherC));
    intervalTime = other.intervalTime;
    renderThreadIntervalTime = other.renderThreadIntervalTime;
}

// The three counters kept here and intervalTime, which is not copied, are exactly what
// ResetClientFields zeroes.
void GfxDeviceStats::CopyClientFieldsFrom(const GfxDeviceStats& other)
{
    int32_t keepInt32B = counters.extraInt32B;
    int64_t keepC = counters.extraC, keepD = counters.extraD;
    counters = other.counters;
    counters.extraInt32B = keepInt32B;
    counters.extraC = keepC;
    counters.extraD = keepD;
    std::memcpy(furtherC, other.furtherC, sizeof(furtherC));
    renderThreadIntervalTime = other.renderThreadIntervalTime;
}

void GfxDeviceStats::ResetClientFields()
{
    counters.extraInt32B = 0;
    counters.extraC = 0;
    counters.extraD = 0;
    intervalTime = 0;
}

void GfxDeviceStats::BeginInterval(double now)
{
    intervalRunning = 1;
    intervalStart = now;
}

void GfxDeviceStats::EndInterval(double now)
{
    intervalRunning = 0;
    // Intervals accumulate: two of 0.25 give 0.5 until ResetClientFields clears the total.
    // ResetCounters does not.
    intervalTime = float(double(intervalTime) + (now - intervalStart));
}

// An instance count below 1 counts as one. A range of 12 primitives and 24 vertices with 3
// instances adds 36 to both primitive counters and 72 vertices. Only the first range of a call
// raises calls, while ranges rises each time.
void GfxDeviceStats::AddDrawRange(int primitives, int vertices, int instances, bool firstRangeOfCall)
{
    if (firstRangeOfCall)
        counters.calls++;
    counters.ranges++;
    int64_t n = instances < 1 ? 1 : instances;
    counters.primitivesA += int32_t(primitives * n);
    counters.primitivesB += int32_t(primitives * n);
    counters.vertices += int32_t(vertices * n);
}
