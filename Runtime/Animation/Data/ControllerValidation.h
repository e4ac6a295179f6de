#pragma once

// The one check a controller constant passes after every load and every
// restored snapshot before anything evaluates it: every index names something
// that exists (state machines and motion sets of layers, default states,
// destinations, blend trees of states, later nodes as children, clips of
// leaves, parameter slots), and every per-child table of a blend node has one
// entry per child (pairs: one per pair). Evaluation then trusts the indices.

#include <string>

#include "Runtime/Animation/Data/ControllerConstant.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"

namespace animation
{
// False with the first fault in `error` (when given).
bool ValidateControllerConstant(const ControllerConstant& controller, uint32_t clipCount, std::string* error);
} // namespace animation
