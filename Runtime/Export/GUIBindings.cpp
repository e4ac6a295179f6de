// Bindings of the immediate-mode GUI: GUI, GUIClip, GUILayoutUtility,
// GUISettings, GUIUtility, and the style calls of GUIStyle and GUIStyleState.
// Unless a call names a display, it works on the display being dispatched.
#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/Export/SystemCopyBuffer.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/Overlays/GUILayer.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <string>

namespace
{
// Turns raw script arguments into native values and hands them to the GUI code. Script objects
// arrive as ScriptObject pointers, rects, vectors and colours as float pointers, and styles either
// as wrapper objects (property calls) or as bare native handles (draw and measure calls). The
// helpers in the first block do the conversion and raise a script exception when a required
// pointer is null. Content passes through shared static records, while textures, fonts and the
// default skin are held as instance IDs, with 0 for none.
typedef ScriptRuntime::Object ScriptObject;

// The script Rect, Vector2 and Color as the calls pass them.
GUIRect ToRect(const float* r)
{
    // Four packed floats are read in the order x, y, width, height, the same order in which
    // StoreGUIRect writes them back.
    Binding::RaiseIfNull(r);
    return GUIRect{r[0], r[1], r[2], r[3]};
}

// The pointer is tested before the first write, so a null result raises with nothing stored. A
// rect computed in the argument list has already been worked out by then; the modal window call
// therefore tests its result pointer earlier, on its own.
void StoreGUIRect(float* out, const GUIRect& r)
{
    Binding::RaiseIfNull(out);
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.width;
    out[3] = r.height;
}

// Reads red, green, blue and alpha as they come; no range is enforced here.
ColorRGBAf ToColor(const float* c)
{
    Binding::RaiseIfNull(c);
    return ColorRGBAf(c[0], c[1], c[2], c[3]);
}

// Serves the calls that carry a bare native style handle instead of a wrapper. Only null can be
// detected; every other value is taken as a live GUIStyle, so the caller must keep the record
// alive for the length of the call.
GUIStyle& StyleOrRaise(void* handle)
{
    if (handle == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "GetRef");
    return *static_cast<GUIStyle*>(handle);
}

// Reduces a script object to the ID that the native records store. A wrapper without a native
// object gives 0, which the records read as none, so clearing a texture or font takes the same
// path as setting one. The cast holds only for wrappers of engine objects.
int32_t InstanceIDOf(const ScriptObject* object)
{
    const auto* native = static_cast<const Object*>(Binding::CachedPtr(object));
    return native != nullptr ? native->GetInstanceID() : 0;
}

// The reverse of InstanceIDOf: 0 gives null without a lookup. Callers that must not cause a load
// use LoadedScriptObjectOf instead.
ScriptObject* ScriptObjectForID(int32_t instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptObjectForInstanceID(instanceID).Get() : nullptr;
}

// Only an object that is already loaded: nothing is read from disk.
ScriptObject* LoadedScriptObjectOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointerThreaded(instanceID, 1) : nullptr;
    return object != nullptr ? Scripting::GetOrCreateScriptObject(object).Get() : nullptr;
}

// Reads a reference field straight out of a script object. The offset counts bytes from the start
// of the object and must not be negative, so callers first rule out the -1 that FieldOffset can
// return.
template<class T>
T* FieldAt(const ScriptObject* object, int32_t offset)
{
    return *reinterpret_cast<T* const*>(reinterpret_cast<const char*>(object) + offset);
}

// The field offsets of the script GUIContent, read once per class.
struct ContentFields
{
    // The class the offsets were read for. It is null until the first content arrives, so the
    // comparison in ConvertContent fails then and the offsets are filled in.
    const ScriptRuntime::Class* klass = nullptr;
    // -1 marks a field that was not found; ConvertContent skips it and leaves that part of the
    // record cleared.
    int32_t caption = -1, image = -1, hoverText = -1;
};

// A missing field gives -1 rather than an error, because every value from 0 up could be a real
// offset.
int32_t FieldOffset(const ScriptRuntime::Class* klass, const char* name)
{
    const ScriptRuntime::Field* field = ScriptRuntime::GetFieldByName(klass, name);
    return field != nullptr ? ScriptRuntime::GetFieldOffset(field) : -1;
}

// Copies by the stored length and not up to a terminator, so zero characters inside the text
// survive. The clear comes first: a null string then gives empty text, not what an earlier call
// left in the buffer.
void CopyText(const ScriptRuntime::String* s, std::u16string& out)
{
    out.clear();
    if (s != nullptr)
        out.assign(ScriptRuntime::Chars(const_cast<ScriptRuntime::String*>(s)), static_cast<size_t>(ScriptRuntime::GetStringLength(s)));
}

// One call's copy of its content; the prefix label has a second.
GUIContentRecord& ConvertContent(const ScriptObject* content, int slot = 0)
{
    // Static, so the returned reference outlives the call, but the next conversion into the same
    // slot overwrites it. Code that needs the content for longer has to copy it, and two
    // conversions whose results are used together need different slots.
    static GUIContentRecord records[2];
    static ContentFields fields;
    GUIContentRecord& out = records[slot];
    // Cleared ahead of every return, so null content yields an empty record and not the previous
    // call's text or image.
    out.Clear();
    if (content == nullptr)
    {
        // Null content is tolerated, unlike a null rect or style handle: the call logs a warning
        // and goes on with an empty record.
        LogWarning("GUIContent is null. Use GUIContent.none.");
        return out;
    }
    const ScriptRuntime::Class* klass = ScriptRuntime::GetObjectClass(content);
    // Offsets are kept for one class at a time and looked up by name again when content of another
    // class arrives. For contents of classes A, A, B the lookups run on the first and third call
    // only.
    if (fields.klass != klass)
        fields = ContentFields{klass, FieldOffset(klass, "m_Caption"), FieldOffset(klass, "m_Image"), FieldOffset(klass, "m_HoverText")};
    if (fields.caption >= 0)
        CopyText(FieldAt<ScriptRuntime::String>(content, fields.caption), out.text);
    if (fields.hoverText >= 0)
        CopyText(FieldAt<ScriptRuntime::String>(content, fields.hoverText), out.tooltip);
    // Only the instance ID is kept, so the shared record does not hold on to the script texture
    // between calls.
    if (fields.image >= 0)
        out.image = InstanceIDOf(FieldAt<ScriptObject>(content, fields.image));
    return out;
}

// For calls that take plain text instead of content; null text becomes an empty string.
std::u16string ToUtf16(const ScriptRuntime::String* s)
{
    std::u16string out;
    CopyText(s, out);
    return out;
}

// A null wrapper and one without its record both raise "GetRef".
GUIStyleState& StyleStateOrRaise(const ScriptObject* self)
{
    return Binding::RecordOrRaise<GUIStyleState>(self);
}

// For calls made on the script wrapper, where the record is found through the object. Calls that
// receive the native pointer itself go through StyleOrRaise.
GUIStyle& WrappedStyleOrRaise(const ScriptObject* self)
{
    return Binding::RecordOrRaise<GUIStyle>(self);
}

// Owns the state records made by GUIStyleState_Init until GUIStyleState_Cleanup releases them.
// States inside a GUIStyle are part of that style's record and are not entered here. A
// function-local static is built on first use, so no start-up order has to be kept.
Binding::OwnedRecords<GUIStyleState>& OwnedStates()
{
    static Binding::OwnedRecords<GUIStyleState> states;
    return states;
}

// The copy buffer as UTF-8 text. The script property and the two native functions below share this
// one string, and nothing here exchanges it with the platform's clipboard.
std::string& SystemCopyBuffer()
{
    static std::string buffer;
    return buffer;
}

// A strong handle keeps the object from being collected until the handle is freed, so a window can
// go on using its function, skin and style after the script call has returned. A null object gives
// 0, meaning no handle.
uint32_t StrongHandle(ScriptObject* object)
{
    return object != nullptr ? ScriptRuntime::NewGCHandle(object, ScriptRuntime::kHandleStrong) : 0;
}

// The argument blocks of the two draw calls, as the script side lays them out.
struct DrawArguments
{
    // The order and width of the members are a contract with the caller and must change on both
    // sides together. With 8-byte pointers the style is at byte 0, the rect at 8 and the flags at
    // 24, 28, 32 and 36. The flags are four-byte integers, not bools, and are tested against zero.
    void* style;
    float rect[4];
    int32_t isHover, isActive, on, hasKeyboardFocus;
};

struct DrawWithTextSelectionArguments
{
    // Not an extension of DrawArguments: the selection range and the colours come before the
    // flags. With 8-byte pointers first is at byte 24, cursorColor at 32, selectionColor at 48,
    // isHover at 64 and composition at 80.
    void* style;
    float rect[4];
    int32_t first, last;
    float cursorColor[4];
    float selectionColor[4];
    int32_t isHover, isActive, on, hasKeyboardFocus, composition;
};

// Instance ID of the skin that GUIUtility_Internal_GetDefaultSkin last loaded; 0 until a load has
// succeeded.
int32_t g_DefaultSkin = 0;
} // namespace

// Built from pointer and size, as is the assignment in SetSystemCopyBuffer, so text with zero
// bytes inside crosses between the two string types whole.
core::string GetSystemCopyBuffer()
{
    return core::string(SystemCopyBuffer().c_str(), SystemCopyBuffer().size());
}

void SetSystemCopyBuffer(const core::string& text)
{
    SystemCopyBuffer().assign(text.c_str(), text.size());
}

namespace EngineBinding
{
// GUILayer
ScriptObject* GUILayer_INTERNAL_CALL_HitTest(ScriptObject* self, Vector3f* screenPosition)
{
    // The receiver and the position must both be present, or the call raises. Hitting nothing is a
    // normal outcome and returns null.
    Behaviour& layer = Binding::ReceiverOrRaise<Behaviour>(self);
    Object* element = GUILayerHitTest(layer, Binding::ArgumentOrRaise(screenPosition));
    return element != nullptr ? Scripting::GetOrCreateScriptObject(element).Get() : nullptr;
}

// GUI
void GUI_set_changed(bool changed) { GetCurrentGUIDisplayState().changed = changed ? 1 : 0; }
void GUI_set_enabled(bool enabled) { GetCurrentGUIDisplayState().enabled = enabled ? 1 : 0; }

// The style is resolved in a statement of its own because C++ leaves the order of argument
// evaluation open. A null style therefore raises before the content is converted or a warning
// about null content is logged.
void GUI_INTERNAL_CALL_DoLabel(float* rect, ScriptObject* content, void* style)
{
    GUIStyle& s = StyleOrRaise(style);
    GUIDoLabel(GetCurrentGUIDisplayState(), ToRect(rect), ConvertContent(content), s);
}

bool GUI_INTERNAL_CALL_DoButton(float* rect, ScriptObject* content, void* style)
{
    GUIStyle& s = StyleOrRaise(style);
    return GUIDoButton(GetCurrentGUIDisplayState(), ToRect(rect), ConvertContent(content), s);
}

bool GUI_get_usePageScrollbars() { return true; }
void GUI_InternalRepaintEditorWindow() {}

void GUI_INTERNAL_CALL_Internal_DoModalWindow(int32_t id, int32_t instanceID, float* clientRect, ScriptObject* function,
    ScriptObject* content, ScriptObject* style, ScriptObject* skin, float* result)
{
    // Both pointers are tested before any handle is made. An exception after StrongHandle would
    // leave strong handles that nobody frees, and their objects would never be collected.
    const GUIRect rect = ToRect(clientRect);
    Binding::RaiseIfNull(result);
    GUIWindowCall call;
    call.title = ConvertContent(content);
    // This raw pointer is only good while the wrapper's record exists, so styleHandle below keeps
    // that same wrapper alive for as long as the window code holds the handle.
    call.style = static_cast<const GUIStyle*>(Binding::CachedPtr(style));
    call.function = StrongHandle(function);
    call.skin = StrongHandle(skin);
    call.styleHandle = StrongHandle(style);
    call.forceRect = true;
    call.modal = true;
    StoreGUIRect(result, DoGUIWindow(GetCurrentGUIDisplayState(), id, instanceID, rect, call));
}

// GUIClip
void GUIClip_INTERNAL_CALL_Internal_Push(float* rect, Vector2f* scrollOffset, Vector2f* renderOffset, bool resetOffset)
{
    // Both offsets are tested before the display state is touched. A null rect raises while the
    // arguments of Push are being evaluated, so no failed call leaves an entry on the clip stack.
    const Vector2f& scrollIn = Binding::ArgumentOrRaise(scrollOffset);
    const Vector2f& renderIn = Binding::ArgumentOrRaise(renderOffset);
    GUIDisplayState& state = GetCurrentGUIDisplayState();
    // The adjusted scroll offset stays here: the script passed it by value.
    float scroll[2] = {scrollIn.x, scrollIn.y};
    const float render[2] = {renderIn.x, renderIn.y};
    state.ClipStack().Push(state.Event(), ToRect(rect), scroll, render, resetOffset);
}

// Takes back one push. Both calls work on the clip stack of the display being dispatched, so a
// pair must not be split across two displays.
void GUIClip_Internal_Pop()
{
    GUIDisplayState& state = GetCurrentGUIDisplayState();
    state.ClipStack().Pop(state.Event());
}

// GUILayoutUtility, GUISettings
void GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(int32_t id, float* result)
{
    StoreGUIRect(result, GetGUIWindowRect(GetCurrentGUIDisplayState(), id));
}

void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t id, float* rect)
{
    MoveGUIWindow(GetCurrentGUIDisplayState(), id, ToRect(rect));
}

float GUISettings_Internal_GetCursorFlashSpeed() { return 2.0f; }

// GUIStyleState
void GUIStyleState_Init(ScriptObject* self)
{
    // Tested before the allocation, so a null wrapper raises without leaving a record behind.
    Binding::RaiseIfNull(self);
    // The collection owns the record from here on, filed under its wrapper; Cleanup has to be
    // called with that same wrapper.
    OwnedStates().Adopt(self, new GUIStyleState());
}

// Null is quietly ignored here, whereas the other state calls raise for it.
void GUIStyleState_Cleanup(ScriptObject* self)
{
    if (self != nullptr)
        OwnedStates().Release(self);
}

void GUIStyleState_SetBackgroundInternal(ScriptObject* self, ScriptObject* texture)
{
    StyleStateOrRaise(self).background.instanceID = InstanceIDOf(texture);
}

ScriptObject* GUIStyleState_GetBackgroundInternal(ScriptObject* self)
{
    return ScriptObjectForID(StyleStateOrRaise(self).background.instanceID);
}

// Gives null for a texture that is not loaded at this moment. The stored ID is left as it is, so a
// later call can still find the texture.
ScriptObject* GUIStyleState_GetBackgroundInternalFromDeserialization(ScriptObject* self)
{
    return LoadedScriptObjectOf(StyleStateOrRaise(self).background.instanceID);
}

void GUIStyleState_INTERNAL_set_textColor(ScriptObject* self, float* color) { StyleStateOrRaise(self).textColor = ToColor(color); }

// GUIStyle: the wrapper's record
void GUIStyle_InitCopy(ScriptObject* self, ScriptObject* other)
{
    // The source is looked up before self is initialised, so a bad source raises and leaves self
    // untouched. Init then gives self a record of its own, and the assignment fills it from the
    // source, so the two wrappers do not share one record.
    const GUIStyle& source = WrappedStyleOrRaise(other);
    GUIStyle_Init(self);
    WrappedStyleOrRaise(self) = source;
}

ScriptRuntime::String* GUIStyle_get_name(ScriptObject* self) { return ScriptRuntime::NewString(WrappedStyleOrRaise(self).name.c_str()); }
void GUIStyle_set_name(ScriptObject* self, ScriptRuntime::String* name)
{
    WrappedStyleOrRaise(self).name = ScriptRuntime::StringToUtf8(name).c_str();
}

// Hands out a pointer into the style's own record, not a copy: writing through it changes the
// style, and it is good only while that record lives. An index outside the state array stores null
// and does not raise.
void GUIStyle_INTERNAL_CALL_GetStyleStatePtr(ScriptObject* self, int32_t index, void** out)
{
    GUIStyle& style = WrappedStyleOrRaise(self);
    Binding::ArgumentOrRaise(out) = index >= 0 && index < GUIStyle::kStateCount ? &style.states[index] : nullptr;
}

// Copies one whole state into the style. The source is tested whatever the index is, so null
// raises even for a bad index, while a bad index with a valid source changes nothing.
void GUIStyle_AssignStyleState(ScriptObject* self, int32_t index, void* source)
{
    GUIStyle& style = WrappedStyleOrRaise(self);
    const GUIStyleState& state = Binding::ArgumentOrRaise(static_cast<const GUIStyleState*>(source));
    if (index >= 0 && index < GUIStyle::kStateCount)
        style.states[index] = state;
}

namespace
{
RectOffset* OffsetAt(GUIStyle& style, int32_t index)
{
    // The position in this table is the index that scripts pass, so the order must not change.
    // Index 2 gives the padding; -1 and 4 give null, which the pointer call passes on and the
    // assign call skips.
    RectOffset* offsets[] = {&style.border, &style.margin, &style.padding, &style.overflow};
    return index >= 0 && index < 4 ? offsets[index] : nullptr;
}
} // namespace

// As with the style states, the result points into the style's record and must not be used after
// that record is gone.
void GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(ScriptObject* self, int32_t index, void** out)
{
    GUIStyle& style = WrappedStyleOrRaise(self);
    Binding::ArgumentOrRaise(out) = OffsetAt(style, index);
}

void GUIStyle_AssignRectOffset(ScriptObject* self, int32_t index, void* source)
{
    GUIStyle& style = WrappedStyleOrRaise(self);
    const RectOffset& value = Binding::ArgumentOrRaise(static_cast<const RectOffset*>(source));
    if (RectOffset* offset = OffsetAt(style, index))
        *offset = value;
}

// This and the property calls after it find the record through the wrapper anew each time and keep
// nothing in between, so a wrapper without a record raises on reading and writing alike. Modes
// travel as plain integers.
int32_t GUIStyle_get_imagePosition(ScriptObject* self) { return WrappedStyleOrRaise(self).imagePosition; }
void GUIStyle_set_imagePosition(ScriptObject* self, int32_t v) { WrappedStyleOrRaise(self).imagePosition = v; }
int32_t GUIStyle_get_alignment(ScriptObject* self) { return WrappedStyleOrRaise(self).alignment; }
void GUIStyle_set_alignment(ScriptObject* self, int32_t v) { WrappedStyleOrRaise(self).alignment = v; }
bool GUIStyle_get_wordWrap(ScriptObject* self) { return WrappedStyleOrRaise(self).wordWrap; }
void GUIStyle_set_wordWrap(ScriptObject* self, bool v) { WrappedStyleOrRaise(self).wordWrap = v; }
int32_t GUIStyle_get_clipping(ScriptObject* self) { return WrappedStyleOrRaise(self).clipping; }
void GUIStyle_set_clipping(ScriptObject* self, int32_t v) { WrappedStyleOrRaise(self).clipping = v; }

void GUIStyle_INTERNAL_get_contentOffset(ScriptObject* self, Vector2f* out)
{
    const GUIStyle& s = WrappedStyleOrRaise(self);
    Binding::ArgumentOrRaise(out) = Vector2f(s.contentOffset.x, s.contentOffset.y);
}
// The wrapper and the value are both checked before the first component is written, so a failed
// call cannot leave half an offset changed.
void GUIStyle_INTERNAL_set_contentOffset(ScriptObject* self, Vector2f* v)
{
    GUIStyle& s = WrappedStyleOrRaise(self);
    const Vector2f& value = Binding::ArgumentOrRaise(v);
    s.contentOffset.x = value.x;
    s.contentOffset.y = value.y;
}
void GUIStyle_INTERNAL_get_Internal_clipOffset(ScriptObject* self, Vector2f* out)
{
    const GUIStyle& s = WrappedStyleOrRaise(self);
    Binding::ArgumentOrRaise(out) = Vector2f(s.clipOffset.x, s.clipOffset.y);
}
void GUIStyle_INTERNAL_set_Internal_clipOffset(ScriptObject* self, Vector2f* v)
{
    GUIStyle& s = WrappedStyleOrRaise(self);
    const Vector2f& value = Binding::ArgumentOrRaise(v);
    s.clipOffset.x = value.x;
    s.clipOffset.y = value.y;
}

float GUIStyle_get_fixedWidth(ScriptObject* self) { return WrappedStyleOrRaise(self).fixedWidth; }
void GUIStyle_set_fixedWidth(ScriptObject* self, float v) { WrappedStyleOrRaise(self).fixedWidth = v; }
float GUIStyle_get_fixedHeight(ScriptObject* self) { return WrappedStyleOrRaise(self).fixedHeight; }
void GUIStyle_set_fixedHeight(ScriptObject* self, float v) { WrappedStyleOrRaise(self).fixedHeight = v; }
bool GUIStyle_get_stretchWidth(ScriptObject* self) { return WrappedStyleOrRaise(self).stretchWidth; }
void GUIStyle_set_stretchWidth(ScriptObject* self, bool v) { WrappedStyleOrRaise(self).stretchWidth = v; }
bool GUIStyle_get_stretchHeight(ScriptObject* self) { return WrappedStyleOrRaise(self).stretchHeight; }
void GUIStyle_set_stretchHeight(ScriptObject* self, bool v) { WrappedStyleOrRaise(self).stretchHeight = v; }
int32_t GUIStyle_get_fontSize(ScriptObject* self) { return WrappedStyleOrRaise(self).fontSize; }
void GUIStyle_set_fontSize(ScriptObject* self, int32_t v) { WrappedStyleOrRaise(self).fontSize = v; }
int32_t GUIStyle_get_fontStyle(ScriptObject* self) { return WrappedStyleOrRaise(self).fontStyle; }
void GUIStyle_set_fontStyle(ScriptObject* self, int32_t v) { WrappedStyleOrRaise(self).fontStyle = v; }
bool GUIStyle_get_richText(ScriptObject* self) { return WrappedStyleOrRaise(self).richText; }
void GUIStyle_set_richText(ScriptObject* self, bool v) { WrappedStyleOrRaise(self).richText = v; }

void GUIStyle_SetFontInternal(ScriptObject* self, ScriptObject* font) { WrappedStyleOrRaise(self).font.instanceID = InstanceIDOf(font); }
ScriptObject* GUIStyle_GetFontInternal(ScriptObject* self) { return ScriptObjectForID(WrappedStyleOrRaise(self).font.instanceID); }
ScriptObject* GUIStyle_GetFontInternalDuringLoadingThread(ScriptObject* self)
{
    return LoadedScriptObjectOf(WrappedStyleOrRaise(self).font.instanceID);
}

// GUIStyle: drawing and measuring on a native style handle
float GUIStyle_Internal_GetLineHeight(void* style) { return GetGUIStyleLineHeight(StyleOrRaise(style)); }

void GUIStyle_Internal_Draw(ScriptObject* content, void* arguments)
{
    // The block is read in place and has to stay valid until the draw returns. Its style handle
    // needs a check of its own, since a valid block can still carry a null style.
    const auto& a = Binding::ArgumentOrRaise(static_cast<const DrawArguments*>(arguments));
    const GUIStyle& style = StyleOrRaise(a.style);
    DrawGUIStyle(style, GetCurrentGUIDisplayState(), ToRect(a.rect), ConvertContent(content),
        GUIDrawFlags{a.isHover != 0, a.isActive != 0, a.on != 0, a.hasKeyboardFocus != 0});
}

// Passes a control ID where GUIStyle_Internal_Draw passes ready-made hover, active and focus
// flags, so working out that state is left to GUIDrawControl.
void GUIStyle_INTERNAL_CALL_Internal_Draw2(void* style, float* rect, ScriptObject* content, int32_t controlID, bool on)
{
    GUIDrawControl(StyleOrRaise(style), GetCurrentGUIDisplayState(), ToRect(rect), ConvertContent(content), controlID, on);
}

// The style is only checked: a tooltip belongs to the display, not to a style.
void GUIStyle_INTERNAL_CALL_SetMouseTooltip(ScriptObject* style, ScriptRuntime::String* tooltip, float*)
{
    WrappedStyleOrRaise(style);
    GetCurrentGUIDisplayState().mouseTooltip = ScriptRuntime::StringToUtf8(tooltip);
}

// Converts into slot 1, so content that another call has in slot 0 is not overwritten by the
// label.
void GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel(void* style, float* rect, ScriptObject* content, int32_t controlID, bool on)
{
    GUIDrawControl(StyleOrRaise(style), GetCurrentGUIDisplayState(), ToRect(rect), ConvertContent(content, 1), controlID, on);
}

// Hands out the dispatcher's last input time for the current display as it is; no elapsed time is
// worked out here.
float GUIStyle_Internal_GetCursorFlashOffset() { return GetGUIDispatcher().LastInputTime(GetCurrentGUIDisplay()); }

void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(void* style, float* rect, ScriptObject* content, int32_t index, float* color)
{
    DrawGUIStyleCursor(StyleOrRaise(style), GetCurrentGUIDisplayState(), ToRect(rect), ConvertContent(content), index, ToColor(color));
}

void GUIStyle_Internal_DrawWithTextSelection(ScriptObject* content, void* arguments)
{
    // The two ends of the selection are passed on in the order given and are not sorted here.
    const auto& a = Binding::ArgumentOrRaise(static_cast<const DrawWithTextSelectionArguments*>(arguments));
    const GUIStyle& style = StyleOrRaise(a.style);
    DrawGUIStyleWithTextSelection(style, GetCurrentGUIDisplayState(), ToRect(a.rect), ConvertContent(content),
        GUIDrawFlags{a.isHover != 0, a.isActive != 0, a.on != 0, a.hasKeyboardFocus != 0}, a.composition != 0, a.first, a.last,
        ToColor(a.cursorColor), ToColor(a.selectionColor));
}

void GUIStyle_SetDefaultFont(ScriptObject* font) { SetGUIDefaultFont(InstanceIDOf(font)); }

void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, float* rect, ScriptObject* content, int32_t index, Vector2f* out)
{
    const GUIStyle& s = StyleOrRaise(style);
    // Resolved up front, so the measuring code can write both coordinates straight into the
    // script's vector.
    Vector2f& position = Binding::ArgumentOrRaise(out);
    GetGUIStyleCursorPixelPosition(s, GetCurrentGUIDisplayState(), ToRect(rect), ConvertContent(content), index, position.x, position.y);
}

int32_t GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(void* style, float* rect, ScriptObject* content, Vector2f* point)
{
    const GUIStyle& s = StyleOrRaise(style);
    const Vector2f& at = Binding::ArgumentOrRaise(point);
    return GetGUIStyleCursorStringIndex(s, GetCurrentGUIDisplayState(), ToRect(rect), ConvertContent(content), at.x, at.y);
}

// Needs no content record and leaves the shared slots alone. The text goes over as UTF-16, the
// units by which a script string is indexed.
int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(void* style, ScriptRuntime::String* text, float width)
{
    return GetGUIStyleCharactersThatFit(StyleOrRaise(style), ToUtf16(text), width);
}

void GUIStyle_Internal_CalcSize(void* style, ScriptObject* content, Vector2f* out)
{
    const GUIStyle& s = StyleOrRaise(style);
    Vector2f& size = Binding::ArgumentOrRaise(out);
    // Zero stands in both places where GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints
    // passes the script's maximum width and height to the same function.
    CalcGUIStyleSize(s, GetCurrentGUIDisplayState(), ConvertContent(content), 0.f, 0.f, size.x, size.y);
}

void GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* style, ScriptObject* content, Vector2f* maxSize, Vector2f* out)
{
    const GUIStyle& s = StyleOrRaise(style);
    const Vector2f& limit = Binding::ArgumentOrRaise(maxSize);
    Vector2f& size = Binding::ArgumentOrRaise(out);
    CalcGUIStyleSize(s, GetCurrentGUIDisplayState(), ConvertContent(content), limit.x, limit.y, size.x, size.y);
}

float GUIStyle_Internal_CalcHeight(void* style, ScriptObject* content, float width)
{
    return CalcGUIStyleHeight(StyleOrRaise(style), GetCurrentGUIDisplayState(), ConvertContent(content), width);
}

void GUIStyle_Internal_CalcMinMaxWidth(void* style, ScriptObject* content, float* minWidth, float* maxWidth)
{
    const GUIStyle& s = StyleOrRaise(style);
    // Both outputs are tested before measuring, so a null maxWidth raises before minWidth has been
    // written.
    float& least = Binding::ArgumentOrRaise(minWidth);
    float& most = Binding::ArgumentOrRaise(maxWidth);
    CalcGUIStyleMinMaxWidth(s, GetCurrentGUIDisplayState(), ConvertContent(content), least, most);
}

// GUIUtility
float GUIUtility_Internal_GetPixelsPerPoint() { return GetCurrentGUIDisplayState().pixelsPerPoint; }
int32_t GUIUtility_GetControlID(int32_t hint, int32_t focusType) { return GetCurrentGUIDisplayState().GetControlID(hint, focusType); }
int32_t GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focusType, float* rect)
{
    // A named local, because GetControlID takes the rect by address.
    const GUIRect r = ToRect(rect);
    return GetCurrentGUIDisplayState().GetControlID(hint, focusType, &r);
}
// The hot control is kept in the state from GetGUIControlState, the keyboard control in the
// current display's state. Setting one does not touch the other.
int32_t GUIUtility_Internal_GetHotControl() { return GetGUIControlState().hotControl; }
void GUIUtility_Internal_SetHotControl(int32_t id) { GetGUIControlState().hotControl = id; }
int32_t GUIUtility_Internal_GetKeyboardControl() { return GetCurrentGUIDisplayState().keyboardControl; }
void GUIUtility_Internal_SetKeyboardControl(int32_t id) { GetCurrentGUIDisplayState().keyboardControl = id; }
ScriptRuntime::String* GUIUtility_get_systemCopyBuffer() { return ScriptRuntime::NewString(SystemCopyBuffer().c_str()); }
void GUIUtility_set_systemCopyBuffer(ScriptRuntime::String* text) { SystemCopyBuffer() = ScriptRuntime::StringToUtf8(text); }

// The integer argument has no influence: every value gets the same skin.
ScriptObject* GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    // The skin is remembered by ID and not by pointer. If the ID no longer leads to an object, the
    // lookup gives null and the code below loads the skin again.
    if (g_DefaultSkin != 0)
        if (ScriptObject* skin = ScriptObjectForID(g_DefaultSkin))
            return skin;
    // A script object is read into its script's class: the skin's script
    // asset is loaded first, as a script manager would have loaded it.
    if (GetBuiltinResourceManager().GetResource(TypeOf<ScriptAsset>(), "GUISkin") == nullptr)
        return nullptr;
    Object* skin = GetBuiltinResourceManager().GetResource(TypeOf<ScriptBehaviour>(), "GameSkin/GameSkin.guiskin");
    // A failed load stores 0, so the next call tries again instead of remembering the failure.
    g_DefaultSkin = skin != nullptr ? skin->GetInstanceID() : 0;
    return skin != nullptr ? Scripting::GetOrCreateScriptObject(skin).Get() : nullptr;
}

void GUIUtility_Internal_ExitGUI() {}
int32_t GUIUtility_Internal_GetGUIDepth() { return GetCurrentGUIDisplayState().nestingDepth; }
void GUIUtility_set_mouseUsed(bool used) { GetCurrentGUIDisplayState().mouseUsed = used ? 1 : 0; }
void GUIUtility_set_textFieldInput(bool on)
{
    // Without an input manager the setting is dropped; it is not stored for later.
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(on);
}
} // namespace EngineBinding
