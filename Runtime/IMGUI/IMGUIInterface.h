// The immediate-mode GUI module as the rest of the engine reaches it (through
// the module slot; null while the module is absent). Header only, so that
// script components can link themselves in without linking the GUI.
#pragma once

#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class IIMGUI
{
public:
    IIMGUI() = default;
    IIMGUI(const IIMGUI&) = delete;
    IIMGUI& operator=(const IIMGUI&) = delete;
    virtual ~IIMGUI() = default;

    // Runs one behaviour's OnGUI for the current event of a display; true when the event ended up used.
    virtual bool DoBehaviourGUI(int display, GUIControlIDList& list, int layout, int skinMode, ScriptingObjectPtr target,
        ScriptingMethodPtr method, int instanceID) = 0;
    // Links the behaviour at the end of the dispatcher's list (unlinking it first).
    virtual void RegisterBehaviour(IGUIBehaviour* behaviour) = 0;
    virtual void UnregisterBehaviour(IGUIBehaviour* behaviour) = 0;
    // The script class GUIStyle.
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;
    // The displays a class's OnGUI receives (its GUITargetAttribute; 1 by default).
    virtual int GetDisplayMask(ScriptingClassPtr klass) = 0;
};
