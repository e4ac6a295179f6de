// ListRowView: one row of the app's list screens, a number, a name and a
// detail text; a highlighted row turns its texts yellow and stays so.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::UI { struct Text; }

namespace Kavrim
{
inline constexpr const char* kRowNumberPlaceholder = "-";
inline constexpr const char* kRowDetailMarker = "#none";
inline constexpr const char* kRowDetailSubstitute = "---";

struct ListRowView : VororEngine::ScriptBehaviour
{
    VororEngine::UI::Text* numberLabel;
    VororEngine::UI::Text* nameLabel;
    VororEngine::UI::Text* detailLabel;

    void Set(int32_t number, ScriptRuntime::String* name, ScriptRuntime::String* detail, bool highlight);
};

void DefineListRowView(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
