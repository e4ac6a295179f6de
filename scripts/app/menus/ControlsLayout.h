// The layout editor screen's hold on the seven pad controls
// (ControlsLayoutEditor is another name of it): whether two controls overlap
// (the settings popup keeps its save button off while they do) and the
// operations that act on all seven at once.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct LayoutControl;

struct ControlsLayout : VororEngine::ScriptBehaviour
{
    bool overlapping; // first: the controls write it
    LayoutControl* control0;
    LayoutControl* control1;
    LayoutControl* control2;
    LayoutControl* control3;
    LayoutControl* control4;
    LayoutControl* control5;
    LayoutControl* control6;
    int32_t padMode; // 6 for the six-button pad

    LayoutControl* Control(int i);
    void SaveLayout();
    void ResetLayout();
    void ResetSizes();
    void MirrorAll();
    void RefreshBadges();
    void SetPadMode(int32_t mode);
};

struct ControlsLayoutEditor : ControlsLayout
{
};

void DefineControlsLayout(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
