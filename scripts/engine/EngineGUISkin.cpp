// GUI skins: twenty built-in style slots and custom styles found by name with
// letter case ignored, the skin's font and its text-editing settings.
#include <cmath>
#include <string>
#include "EngineCallWrappers.h"

#include "scripts/engine/EngineGUIInternal.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
namespace
{
// The name each slot is registered under. A scrollbar finds its thumb and end
// buttons by its own style's name plus a suffix (EngineGUIControls.cpp), so
// slots 13-15 and 17-19 carry the names those lookups make.
const char* const kSlotNames[kGUISkinSlotCount] = {
    "box",
    "button",
    "toggle",
    "label",
    "textfield",
    "textarea",
    "window",
    "horizontalslider",
    "horizontalsliderthumb",
    "verticalslider",
    "verticalsliderthumb",
    "horizontalscrollbar",
    "horizontalscrollbarthumb",
    "horizontalscrollbarleftbutton",
    "horizontalscrollbarrightbutton",
    "verticalscrollbar",
    "verticalscrollbarthumb",
    "verticalscrollbarupbutton",
    "verticalscrollbardownbutton",
    "scrollview",
};

// Slots are registered in this order (the window before the text fields).
const int kSlotOrder[kGUISkinSlotCount] = {1, 2, 3, 4, 7, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// The table key: ordinal comparison ignoring letter case.
ScriptRuntime::String* StyleKey(ScriptRuntime::String* name)
{
    // Works on a copy, so the caller's string is untouched. Both registration and lookup must go
    // through this method, or their keys would not meet.
    std::u16string key(ScriptRuntime::StringView(name));
    for (char16_t& c : key)
    {
        // Maps a-z and the accented Latin-1 letters to upper case: "Button" becomes "BUTTON" and
        // 0xE9 becomes 0xC9. 0xF7 is the division sign, not a letter, and is left out. Characters
        // outside these ranges keep their value, so their case still matters.
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            c = char16_t(c - 0x20);
    }
    return ScriptRuntime::NewStringUtf16(key.data(), key.size());
}
} // namespace

// ---- GUISettings ----------------------------------------------------------------

GUISettings* GUISettings::New()
{
    auto* settings = NewGUIObject<GUISettings>(kGUIClassSettings);
    settings->Constructor();
    return settings;
}

void GUISettings::Constructor()
{
    m_WordOnDoubleClick = true;
    m_LineOnTripleClick = true;
    m_CaretColor = Color{1, 1, 1, 1};
    // A negative period means that none is set, and get_caretBlinkPeriod then asks the engine.
    m_CaretBlinkPeriod = -1;
    m_HighlightColor = Color{0.5f, 0.5f, 1, 1};
}

float GUISettings::get_caretBlinkPeriod()
{
    // Zero counts as a set period and is returned as it is.
    if (m_CaretBlinkPeriod >= 0)
        return m_CaretBlinkPeriod;
    return EngineCall::GUISettings_Internal_GetCursorFlashSpeed(); // negative or NaN: the system's period
}

// ---- GUISkin --------------------------------------------------------------------

GUIStyle* GUISkin::* const GUISkin::kSlotFields[kGUISkinSlotCount] = {
    &GUISkin::m_SlotStyle1,  &GUISkin::m_ButtonStyle,  &GUISkin::m_SlotStyle3,  &GUISkin::m_LabelStyle,
    &GUISkin::m_SlotStyle5,  &GUISkin::m_SlotStyle6,   &GUISkin::m_SlotStyle7,  &GUISkin::m_SlotStyle8,
    &GUISkin::m_SlotStyle9,  &GUISkin::m_SlotStyle10,  &GUISkin::m_SlotStyle11, &GUISkin::m_HorizontalScrollbarStyle,
    &GUISkin::m_SlotStyle13, &GUISkin::m_SlotStyle14,  &GUISkin::m_SlotStyle15, &GUISkin::m_VerticalScrollbarStyle,
    &GUISkin::m_SlotStyle17, &GUISkin::m_SlotStyle18,  &GUISkin::m_SlotStyle19, &GUISkin::m_ScrollAreaStyle,
};

// One error style serves all skins, so a change made to it through one skin shows in the others.
GUIStyle* GUISkin::s_ErrorStyle = nullptr;
ScriptRuntime::DelegateObject* GUISkin::s_SkinChanged = nullptr;
GUISkin* GUISkin::s_CurrentSkin = nullptr;

GUISkin* GUISkin::New()
{
    auto* skin = NewGUIObject<GUISkin>(kGUIClassSkin);
    skin->Constructor();
    return skin;
}

void GUISkin::Constructor()
{
    m_Settings = GUISettings::New();
    // A null table means not built yet; LookupStyle and GetStyles build it on first use.
    m_StyleCache = nullptr;
    EngineCall::ScriptableObject_Internal_CreateScriptableObject(this);
    m_CustomStyles = ScriptRuntime::NewArray(GUIClass(kGUIClassStyle), 1);
}

void GUISkin::set_font(Font* value)
{
    m_Font = value;
    // The engine has one default font, so it follows this skin only while the skin is the current
    // one. Otherwise Activate hands the font over later.
    if (CompareBaseObjects(s_CurrentSkin, this))
        EngineCall::GUIStyle_SetDefaultFont(m_Font);
    Refresh();
}

// Slots count from 1: slot 2 is kSlotFields[1], the button style. The number must lie between 1
// and 20, as it is not checked here. A null style is replaced by a new one during the refresh.
void GUISkin::SetSlot(int32_t slot, GUIStyle* style)
{
    this->*kSlotFields[slot - 1] = style;
    Refresh();
}

void GUISkin::set_customStyles(ScriptRuntime::Array* value)
{
    // The array itself is kept, not a copy. An entry exchanged in it afterwards is not found by
    // name until the table is built again.
    m_CustomStyles = value;
    Refresh();
}

GUIStyle* GUISkin::get_errorStyle()
{
    if (s_ErrorStyle == nullptr)
        s_ErrorStyle = GUIStyle::New();
    return s_ErrorStyle;
}

// A missing custom array is only logged; the table is still rebuilt from the built-in slots.
void GUISkin::Refresh()
{
    if (m_CustomStyles == nullptr)
        DebugApi::Log(Literal("The GUISkin has no custom style array; only its built-in styles are registered."));
    RebuildStyleTable();
}

// Builds a new table in place of the old one, so names that are no longer in use disappear.
// Built-in slots go in first and custom styles second, which lets a custom style named "Button"
// replace the built-in one under the same key.
void GUISkin::RebuildStyleTable()
{
    // Empty slots are filled before anything is registered, because the next loop calls set_name
    // on each slot's style.
    for (int slot : kSlotOrder)
        if (GetSlot(slot) == nullptr)
            this->*kSlotFields[slot - 1] = GUIStyle::New();
    ScriptRuntime::Class* stringClass = ScriptRuntime::FindCorlibClass("System", "String");
    m_StyleCache = ScriptRuntime::NewDictionary(stringClass, GUIClass(kGUIClassStyle));
    for (int slot : kSlotOrder)
    {
        ScriptRuntime::String* name = Literal(kSlotNames[slot - 1]);
        ScriptRuntime::String* key = StyleKey(name);
        GUIStyle* style = GetSlot(slot);
        ScriptRuntime::DictionarySet(m_StyleCache, &key, &style);
        // The style in a slot takes the slot's name, whatever it was called before. A style object
        // placed in two slots is found under both keys but keeps the name registered last.
        style->set_name(name);
    }
    for (int32_t i = 0, n = ScriptRuntime::GetArrayLength(m_CustomStyles); i < n; ++i)
    {
        auto* style = static_cast<GUIStyle*>(ScriptRuntime::ArrayGetRef(m_CustomStyles, i));
        // Gaps in the array are allowed and skipped. Of two custom styles whose names differ only
        // in case, the later one wins.
        if (style == nullptr)
            continue;
        ScriptRuntime::String* key = StyleKey(style->get_name());
        ScriptRuntime::DictionarySet(m_StyleCache, &key, &style);
    }
    GUIStyle* error = get_errorStyle();
    error->set_stretchHeight(true);
    error->get_normal()->set_textColor(Color{1, 0, 0, 1});
}

// Returns null for an unknown name without logging, so callers can test for a style; StyleByName
// adds the warning and the fallback.
GUIStyle* GUISkin::LookupStyle(ScriptRuntime::String* name)
{
    if (!ObjectIsAlive(this))
    {
        DebugApi::LogError(Literal("The GUISkin was destroyed; its styles cannot be looked up."));
        return nullptr;
    }
    if (m_StyleCache == nullptr)
        RebuildStyleTable();
    ScriptRuntime::String* key = StyleKey(name);
    auto* slot = static_cast<GUIStyle**>(ScriptRuntime::DictionaryFind(m_StyleCache, &key));
    return slot ? *slot : nullptr;
}

GUIStyle* GUISkin::StyleByName(ScriptRuntime::String* name)
{
    if (GUIStyle* style = LookupStyle(name))
        return style;
    // A destroyed skin is not asked for its name, and the message then shows an empty one.
    // LookupStyle has already logged its own error in that case.
    const std::string skinName = ObjectIsAlive(this) ? ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(this)) : std::string();
    Event* e = Event::get_current();
    const std::string text = "Unable to find style '" + ScriptRuntime::StringToUtf8(name) + "' in skin '" + skinName + "' " +
                             (e ? std::to_string(int32_t(e->get_type())) : std::string("no event"));
    DebugApi::LogWarning(ScriptRuntime::NewString(text.c_str()));
    return get_errorStyle();
}

// The current skin and the default font are set before the delegate runs, so its handlers already
// see the new state.
void GUISkin::Activate()
{
    s_CurrentSkin = this;
    EngineCall::GUIStyle_SetDefaultFont(m_Font);
    if (s_SkinChanged != nullptr)
        ScriptRuntime::CallDelegate<void>(s_SkinChanged);
}

ScriptRuntime::Array* GUISkin::GetStyles()
{
    if (m_StyleCache == nullptr)
        RebuildStyleTable();
    // The count is that of distinct keys: twenty slots and three custom styles, one of them named
    // "Label", give 22. A style registered under two keys appears twice.
    const int32_t n = ScriptRuntime::HashedCount(m_StyleCache);
    ScriptRuntime::Array* styles = ScriptRuntime::NewArray(GUIClass(kGUIClassStyle), n);
    int32_t i = 0;
    for (int32_t slot = ScriptRuntime::HashedNextSlot(m_StyleCache, -1); slot >= 0 && i < n; slot = ScriptRuntime::HashedNextSlot(m_StyleCache, slot))
        ScriptRuntime::ArraySetRef(styles, i++, ScriptRuntime::ArrayGetRef(m_StyleCache->values, slot));
    return styles;
}
} // namespace VororEngine
