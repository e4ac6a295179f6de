#pragma once

// Builds a controller constant from a plain description: parameters, and
// layers (overriding or additive) each with its own state machine of
// single-clip, one- or two-dimensional blend states and transitions with
// conditions and interruption sources. IDs are the CRC-32 of the
// names ("LAYER.STATE" for a state's path); the text behind every ID used is
// handed back for the controller's name table. The data tools use it to write
// controllers; tests use it to make them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/Data/ControllerConstant.h"

namespace animation
{
struct ControllerDescription
{
    struct Parameter
    {
        std::string name;
        uint32_t type = 1; // a ValueType: float, int, bool or trigger
        double value = 0;  // the default (integers and booleans as numbers; every int exactly)
    };
    struct Condition
    {
        uint32_t mode = kConditionIf;
        std::string parameter;
        float threshold = 0;
    };
    struct Transition
    {
        std::string from; // empty: any state
        std::string to;
        bool hasExitTime = false;
        float exitTime = 0.9f;
        float duration = 0;
        std::vector<Condition> conditions;
        TransitionInterruptionSource interruption = kInterruptionNone; // which state's transitions may cut it short
        bool orderedInterruption = true;
    };
    struct Child
    {
        uint32_t clip = 0;
        float threshold = 0;  // a one-dimensional blend's
        float x = 0, y = 0;   // a two-dimensional blend's position
    };
    struct State
    {
        std::string name;
        uint32_t clip = kNoBlendID; // a single clip; none for a blend
        float speed = 1;
        // A blend over `children`: one-dimensional by `blendParameter`, or
        // two-dimensional (simple directional or freeform cartesian) by it and `blendParameterY`.
        uint32_t blendType = kBlend1d;
        std::string blendParameter;
        std::string blendParameterY;
        std::vector<Child> children;
    };
    struct Layer
    {
        std::string name;
        float weight = 1;
        bool additive = false; // adds to the layers below instead of overriding them
        bool ikPass = true;    // takes part in the IK pass
        std::vector<State> states;
        std::string defaultState; // empty: the first state
        std::vector<Transition> transitions;
    };

    std::vector<Parameter> parameters;
    std::vector<Layer> layers;
};

// The constant in the allocator, or null with the reason in `error` (a name
// that names nothing, a threshold out of order, no memory).
ControllerConstant* BuildControllerConstant(const ControllerDescription& description, roduziz::memory::Allocator& allocator,
    std::map<uint32_t, std::string>& names, std::string* error);

uint32_t ControllerNameID(const std::string& name);

// Whether an int parameter's default of `value` (its fraction dropped) is within an int's range.
bool HoldsAsIntDefault(double value);
} // namespace animation
