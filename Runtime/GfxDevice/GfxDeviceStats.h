#pragma once

#include <cstdint>

// The graphics counters of one frame, the measured intervals and the screen
// memory figure.
class GfxDeviceStats
{
public:
    GfxDeviceStats();
    virtual ~GfxDeviceStats() {}

    // Negative per-pixel sizes keep the stored ones.
    virtual void UpdateScreenMemory(int32_t width, int32_t height, int32_t firstSize, int32_t secondSize, int32_t thirdSize);
    virtual void PrepareSnapshot() {}

    // Zeroes the counters; the screen group, the interval times and the
    // running flag stay.
    void ResetCounters();
    // The counters and both interval times.
    void CopySavedFieldsFrom(const GfxDeviceStats& other);
    // What a client brings over from the render thread.
    void CopyClientFieldsFrom(const GfxDeviceStats& other);
    // The client's own reset.
    void ResetClientFields();

    void BeginInterval(double now);
    void EndInterval(double now);

    struct Counters
    {
        int64_t vertexUploadBytes;
        int64_t indexUploadBytes;
        int32_t vertexUploadCount;
        int32_t indexUploadCount;
        int32_t renderTargetChanges;
        int32_t calls;
        int32_t ranges;
        int32_t primitivesA;
        int32_t primitivesB;
        int32_t vertices;
        int32_t dynamicBatches;
        int32_t dynamicBatchedMeshes;
        int32_t dynamicBatchedPrimitives;
        int32_t dynamicBatchedVertices;
        int32_t furtherA[4];
        int32_t furtherB[4];
        int32_t batchingEvents;
        int64_t extraA;
        int64_t dynamicBatchingTicks;
        int32_t extraInt32A;
        int64_t extraB;
        int32_t extraInt32B;
        int64_t extraC;
        int64_t extraD;
    };

    Counters counters;
    int32_t screenWidth, screenHeight;
    int32_t secondPixelSize, firstPixelSize, thirdPixelSize;
    int32_t screenMemory;
    int64_t extraE;
    uint8_t furtherC[64];
    double intervalStart;
    float intervalTime;
    float renderThreadIntervalTime;
    uint8_t intervalRunning;

    // Adds one draw of `primitives` and `vertices`, `instances` times.
    void AddDrawRange(int primitives, int vertices, int instances, bool firstRangeOfCall);
};
