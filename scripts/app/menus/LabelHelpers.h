// Three small components of the menus: VersionLabel empties and centres its
// own text at start; CountryPathSelector points its object's RuntimeSprite at
// the image of the device's country (letter case aside), or at a default
// image; DropdownCaptionLabel shows "<caption>: <chosen option>" on its
// drop-down's caption.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::UI
{
struct Text;
struct Dropdown;
} // namespace VororEngine::UI

namespace Kavrim
{
inline constexpr const char* kCountryDefaultImagePath = "Images/flag_default";
inline constexpr const char* kDropdownCaptionKey = "dropdown_caption";
inline constexpr const char* kDropdownCaptionSeparator = ": ";
inline constexpr int32_t kTextAnchorMiddleCenter = 4;

struct VersionLabel : VororEngine::ScriptBehaviour
{
    VororEngine::UI::Text* text;

    void Start();
};

struct CountryPathEntry : ScriptRuntime::Object
{
    ScriptRuntime::String* countryCode;
    ScriptRuntime::String* path;
};

struct CountryPathSelector : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Array* entries; // CountryPathEntry[]

    void Start();
    // The path of the first entry whose code equals the country ignoring case, else the default.
    static ScriptRuntime::String* PathFor(ScriptRuntime::Array* entries, ScriptRuntime::String* country);
};

struct DropdownCaptionLabel : VororEngine::ScriptBehaviour
{
    VororEngine::UI::Dropdown* dropdown;

    void Refresh();
};

void DefineLabelHelpers(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
