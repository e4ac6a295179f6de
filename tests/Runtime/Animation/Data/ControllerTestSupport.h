#pragma once

// A small controller as the tests use it: parameters of every kind, a base
// layer with a single-clip state, a one-dimensional blend and an any-state
// transition, and a second layer.

#include "Runtime/Animation/Data/ControllerBuilder.h"

namespace controllertest
{
inline animation::ControllerDescription SampleDescription()
{
    using D = animation::ControllerDescription;
    D d;
    d.parameters = {{"Speed", animation::kFloatValue, 0.5f}, {"Go", animation::kTriggerValue, 0}, {"Count", animation::kIntValue, 3},
        {"Grounded", animation::kBoolValue, 1}};
    D::Layer base;
    base.name = "Base";
    base.weight = 1;
    D::State slide;
    slide.name = "Slide";
    slide.clip = 0;
    D::State lift;
    lift.name = "Lift";
    lift.clip = 1;
    lift.speed = 2;
    D::State run;
    run.name = "Run";
    run.blendParameter = "Speed";
    run.children = {{0, 0}, {1, 1}, {2, 2}};
    base.states = {slide, lift, run};
    base.defaultState = "Slide";
    D::Transition go;
    go.from = "Slide";
    go.to = "Lift";
    go.conditions = {{animation::kConditionIf, "Go", 0}};
    D::Transition back;
    back.from = "Lift";
    back.to = "Run";
    back.hasExitTime = true;
    back.duration = 0.25f;
    back.conditions = {{animation::kConditionGreater, "Count", 2}};
    D::Transition any;
    any.to = "Slide";
    any.conditions = {{animation::kConditionIfNot, "Grounded", 0}};
    base.transitions = {go, back, any};
    D::Layer upper;
    upper.name = "Upper";
    upper.weight = 0.5f;
    upper.states = {lift};
    d.layers = {base, upper};
    return d;
}
} // namespace controllertest
