// What one evaluation of a playable graph passes down its trees.
#pragma once

#include <cstdint>

class Playable;

enum DirectorEvaluationKind : int32_t
{
    kEvaluateFrame = 0,
    kEvaluateGraphStarted = 1,
    kEvaluateGraphStopped = 2,
    kEvaluateImmediate = 3,
    kEvaluateGraphDestroyed = 4
};

enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1
};

struct FrameData
{
    uint64_t frameId = 0;
    double deltaTime = 0;       // not yet multiplied by any speed
    double rootTime = 0;        // time of the output's source, written during the traversal
    float reservedWeight = 1.0f;
    int32_t reserved = 0;
    void* playerData = nullptr; // handed to ProcessFrame
    float effectiveWeight = 1.0f;
    float weight = 1.0f;        // of the port the current playable was reached through
    float effectiveSpeed = 1.0f;
    int32_t effectivePlayState = kPlayStatePlaying;
    int32_t evaluationKind = kEvaluateFrame;
};

struct TraversalContext
{
    FrameData* frameData = nullptr;
    Playable* playable = nullptr;
    Playable* parent = nullptr; // none at an output's source
    float portWeight = 1.0f;
    bool changed = false;
};

// The value record the script callbacks receive.
struct ScriptFrameData
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    float effectiveSpeed;
    int32_t flags; // bit 0: immediate evaluation; bit 1: the time jumped

    enum { kEvaluationImmediate = 1, kTimeJumped = 2 };
};
