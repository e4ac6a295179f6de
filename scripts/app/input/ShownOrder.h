// The order in which a person reads a panel's controls on the screen, which
// the keys follow: rows from the top, controls left to right within a row.
// Tab walks it; a popup whose controls stand in no one line links its arrows
// by it (its rows' own order across, the nearest control of the row above or
// below up and down).
#pragma once

#include <vector>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
struct Transform;
}
namespace VororEngine::UI
{
struct Selectable;
}

namespace Kavrim
{
// The controls of `panel` (an ancestor of each, or null for the scene) in
// the order a person reads them as laid out in it: rows from the top (a
// control belongs to a row when its centre lies within the height of the
// row's first, highest, one), left to right within a row. Controls that
// stand at one place keep the order they were given in.
std::vector<VororEngine::UI::Selectable*> InReadingOrder(const std::vector<VororEngine::UI::Selectable*>& controls, VororEngine::Transform* panel);

// Fixed navigation among the array's selectables as they are shown: left and
// right step through the reading order, up and down to the nearest control
// (by its centre) of the row above or below; every direction wraps round,
// and with one row up and down step as left and right do.
void LinkNavigationAsShown(ScriptRuntime::Array* selectables, VororEngine::Transform* panel);
} // namespace Kavrim
