/*
 * Supplies replacements for the engine calls behind the immediate-mode GUI and keeps their results
 * in one global record that tests read and write through Fake(). RegisterFakeGUIEngine resets that
 * record and then binds each replacement to the name of its engine call. After that, BeginEvent
 * makes a fresh event current, and the GUI code under test reaches these functions while it
 * handles the event. Calls about control IDs, the clipboard, clipping and drawing change or count
 * in the global record. Calls about styles, style states and offsets work on native records whose
 * address sits directly after the script object's header.
 */
#include "tests/scripts/engine/gui/FakeGUIEngine.h"

#include <algorithm>
#include <cmath>

#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/EngineCallDouble.h"

using VororEngine::Color;
using VororEngine::Event;
using VororEngine::EventType;
using VororEngine::GUIContent;
using VororEngine::Rect;
using VororEngine::Vector2;
using Object = ScriptRuntime::Object;
using String = ScriptRuntime::String;

namespace
{
// The one state shared by all calls here. It is reset by assignment and never replaced, so a
// reference from Fake() stays valid but sees the new values after a registration.
FakeGUIEngine g_Fake;

::GUIStyle& StyleRecord(Object* style) { return **reinterpret_cast<::GUIStyle**>(reinterpret_cast<char*>(style) + ScriptRuntime::kObjectHeaderSize); }
::GUIStyle& StyleAt(void* handle) { return *static_cast<::GUIStyle*>(handle); }
::RectOffset& OffsetOf(Object* offset) { return **reinterpret_cast<::RectOffset**>(reinterpret_cast<char*>(offset) + ScriptRuntime::kObjectHeaderSize); }
::GUIStyleState*& StateSlot(Object* state) { return *reinterpret_cast<::GUIStyleState**>(reinterpret_cast<char*>(state) + ScriptRuntime::kObjectHeaderSize); }

// Null content counts as an empty caption, so a style can be measured without any content.
int32_t CaptionLength(Object* content)
{
    return content ? ScriptRuntime::GetStringLength(static_cast<GUIContent*>(content)->m_Caption) : 0;
}

// A non-zero fixed size replaces the whole computed side, padding included. Without padding,
// "line" measures 4 * 7 = 28 by 10; with a fixedWidth of 15 it is 15 wide whatever the text. Line
// feeds count as ordinary characters here, and the height is that of one line.
Vector2 Measure(void* style, Object* content)
{
    const ::GUIStyle& s = StyleAt(style);
    return {s.fixedWidth != 0 ? s.fixedWidth : float(7 * CaptionLength(content) + s.padding.left + s.padding.right),
            s.fixedHeight != 0 ? s.fixedHeight : float(10 + s.padding.top + s.padding.bottom)};
}

// Engine calls.
float PixelsPerPoint() { return g_Fake.pixelsPerPoint; }
// The hint and focus arguments are ignored: IDs follow call order alone, starting at 1 after
// BeginEvent. The variant with a rectangle draws from the same counter, so mixing the two still
// gives distinct IDs within a pass.
int32_t GetControlID(int32_t, int32_t) { return ++g_Fake.nextControlID; }
int32_t GetControlIDInRect(int32_t, int32_t, Rect*) { return ++g_Fake.nextControlID; }
int32_t GetHot() { return g_Fake.hotControl; }
void SetHot(int32_t id) { g_Fake.hotControl = id; }
int32_t GetKeyboard() { return g_Fake.keyboardControl; }
void SetKeyboard(int32_t id) { g_Fake.keyboardControl = id; }
String* GetCopyBuffer() { return ScriptRuntime::NewString(g_Fake.copyBuffer.c_str()); }
void SetCopyBuffer(String* s) { g_Fake.copyBuffer = ScriptRuntime::StringToUtf8(s); }
// Handle 0 means that no skin has been set and gives null. Otherwise the skin is looked up through
// the handle on each call.
Object* DefaultSkin(int32_t) { return g_Fake.defaultSkin ? ScriptRuntime::GetGCHandleTarget(g_Fake.defaultSkin) : nullptr; }
// Only counts the request and returns normally, so the calling GUI code carries on after it.
void ExitGUI() { ++g_Fake.exits; }
int32_t Depth() { return g_Fake.depth; }
void SetMouseUsed(bool v) { g_Fake.mouseUsed = v; }
void SetTextFieldInput(bool v) { g_Fake.textFieldInput = v; }
void SetChanged(bool v) { g_Fake.changed = v; }
void SetEnabled(bool) {}
void DoLabel(Rect*, Object*, void*) { ++g_Fake.labels; }
// Always reports "not clicked", so a test can count these buttons but cannot press one through
// this call.
bool DoButton(Rect*, Object*, void*)
{
    ++g_Fake.buttons;
    return false;
}
bool UsePageScrollbars() { return true; }
void RepaintRequest() { ++g_Fake.repaintRequests; }
// Rectangle and scroll are stored by value, so the caller's variables may change afterwards. The
// third argument and the flag are dropped.
void ClipPush(Rect* r, Vector2* scroll, Vector2*, bool) { g_Fake.clips.push_back({*r, *scroll}); }
// Counts without removing anything from clips. The pushes therefore stay readable after a group or
// scroll area has been closed, and a test compares pops with the number of clips to check the
// balance.
void ClipPop() { ++g_Fake.pops; }
float FlashSpeed() { return 2.0f; }
int32_t ScreenWidth() { return g_Fake.screenWidth; }
int32_t ScreenHeight() { return g_Fake.screenHeight; }
int32_t Platform() { return g_Fake.platform; }
int32_t OperatingSystemFamily() { return g_Fake.operatingSystemFamily; }
String* Composition() { return ScriptRuntime::NewString(g_Fake.composition.c_str()); }

// The state owns the record made here, and StateCleanup is its counterpart. Its address goes into
// the slot that the other state calls read, so this must run before them.
void StateInit(Object* self) { StateSlot(self) = new ::GUIStyleState(); }
// Clearing the slot after the delete makes a second cleanup harmless, since deleting null does
// nothing. Only records made by StateInit may be deleted here; the states reached through
// StyleStatePtr are part of a style.
void StateCleanup(Object* self)
{
    delete StateSlot(self);
    StateSlot(self) = nullptr;
}
Object* StateBackground(Object*) { return nullptr; }
void StateSetBackground(Object*, Object*) {}
void StateSetTextColor(Object* self, Color* c) { StateSlot(self)->textColor = ColorRGBAf(c->r, c->g, c->b, c->a); }

// Gives self a record of its own, copied from other, so later changes to one style don't show in
// the other. The source must already have its record.
void StyleInitCopy(Object* self, Object* other)
{
    *reinterpret_cast<::GUIStyle**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize) = new ::GUIStyle(StyleRecord(other));
}
String* StyleGetName(Object* self) { return ScriptRuntime::NewString(StyleRecord(self).name.c_str()); }
void StyleSetName(Object* self, String* name) { StyleRecord(self).name = ScriptRuntime::StringToUtf8(name).c_str(); }
// Hands out an address inside the style's own record, not a copy: writes through it change the
// style, and it is valid only as long as that record lives. The index must be one that the states
// array has.
void StyleStatePtr(Object* style, int32_t i, void** out) { *out = &StyleRecord(style).states[i]; }
// Copies the values, so the source state stays independent of the style afterwards.
void StyleAssignState(Object* self, int32_t i, void* source) { StyleRecord(self).states[i] = *static_cast<::GUIStyleState*>(source); }
::RectOffset* OffsetAt(::GUIStyle& s, int32_t i)
{
    ::RectOffset* offsets[] = {&s.border, &s.margin, &s.padding, &s.overflow};
    // The order of the table gives the index its meaning: 0 border, 1 margin, 2 padding, 3
    // overflow. StyleOffsetPtr and StyleAssignOffset both rely on it, and i must lie between 0 and
    // 3.
    return offsets[i];
}
void StyleOffsetPtr(Object* style, int32_t i, void** out) { *out = OffsetAt(StyleRecord(style), i); }
void StyleAssignOffset(Object* self, int32_t i, void* source) { *OffsetAt(StyleRecord(self), i) = *static_cast<::RectOffset*>(source); }
int32_t GetImagePosition(Object* s) { return StyleRecord(s).imagePosition; }
void SetImagePosition(Object* s, int32_t v) { StyleRecord(s).imagePosition = v; }
bool GetWordWrap(Object* s) { return StyleRecord(s).wordWrap; }
void SetWordWrap(Object* s, bool v) { StyleRecord(s).wordWrap = v; }
float GetFixedWidth(Object* s) { return StyleRecord(s).fixedWidth; }
void SetFixedWidth(Object* s, float v) { StyleRecord(s).fixedWidth = v; }
float GetFixedHeight(Object* s) { return StyleRecord(s).fixedHeight; }
void SetFixedHeight(Object* s, float v) { StyleRecord(s).fixedHeight = v; }
bool GetStretchWidth(Object* s) { return StyleRecord(s).stretchWidth; }
void SetStretchWidth(Object* s, bool v) { StyleRecord(s).stretchWidth = v; }
bool GetStretchHeight(Object* s) { return StyleRecord(s).stretchHeight; }
void SetStretchHeight(Object* s, bool v) { StyleRecord(s).stretchHeight = v; }
// The same for every style, and unrelated to the 10 pixels per line that Measure and CalcHeight
// use.
float LineHeight(void*) { return g_Fake.lineHeight; }
void SetFont(Object*, Object*) {}
Object* GetFont(Object*) { return nullptr; }
void SetDefaultFont(Object*) {}
void Draw(Object*, void*) { ++g_Fake.styleDraws; }
void Draw2(void*, Rect*, Object*, int32_t, bool) { ++g_Fake.styleDraws; }
float FlashOffset() { return 0; }
void DrawCursor(void*, Rect*, Object*, int32_t, Color*) { ++g_Fake.styleDraws; }
// Keeps the caption that was really handed over for drawing, so a test can tell displayed text
// from stored text. Unlike in Measure, content must not be null.
void DrawSelection(Object* content, void*)
{
    ++g_Fake.styleDraws;
    g_Fake.selectionText = ScriptRuntime::StringToUtf8(static_cast<GUIContent*>(content)->m_Caption);
}
void CursorPixel(void*, Rect*, Object*, int32_t index, Vector2* out) { *out = {float(7 * index), 0}; }
// Rounds to the nearest gap between characters and ignores the vertical position. With the
// rectangle at x = 0, a pointer at 21 gives 21 / 7 = 3, and one at 25 gives 3.57, so 4. The clamp
// keeps pointers left of the text at 0 and those beyond it at the caption's length.
int32_t CursorIndex(void*, Rect* r, Object* content, Vector2* p)
{
    return std::clamp(int32_t(std::lround((p->x - r->x) / 7)), 0, CaptionLength(content));
}
void CalcSize(void* style, Object* content, Vector2* out) { *out = Measure(style, content); }
void CalcSizeConstrained(void* style, Object* content, Vector2* limits, Vector2* out)
{
    // Recorded as passed, before any limit is applied, so a test sees exactly what the caller
    // asked for.
    g_Fake.lastSizeConstraints = *limits;
    *out = Measure(style, content);
    // A width limit of zero or less means no limit. "hello world" is 77 wide, so a limit of 50
    // gives 50 by 10: the height does not grow, and the height limit is not applied.
    if (limits->x > 0)
        out->x = std::min(out->x, limits->x);
}
// Wraps by width alone, without regard to words, wordWrap or fixedHeight. "hello world" is 77
// wide, so at width 50 it takes ceil(1.54) = 2 lines, 20 pixels plus vertical padding.
float CalcHeight(void* style, Object* content, float width)
{
    const float text = float(7 * CaptionLength(content));
    // The inner maximum avoids a division by zero for a width of 0, and the outer one gives empty
    // text one full line.
    return 10 * std::max(1.f, std::ceil(text / std::max(width, 1.f))) + float(StyleAt(style).padding.top + StyleAt(style).padding.bottom);
}
// The minimum is five characters, 35 pixels, unless the content is narrower: "line" gives 28 for
// both results, so the minimum never exceeds the maximum.
void CalcMinMax(void* style, Object* content, float* mn, float* mx)
{
    *mx = Measure(style, content).x;
    *mn = std::min(*mx, 7.f * 5);
}

int32_t OffsetLeft(Object* o) { return OffsetOf(o).left; }
void OffsetSetLeft(Object* o, int32_t v) { OffsetOf(o).left = v; }
int32_t OffsetRight(Object* o) { return OffsetOf(o).right; }
void OffsetSetRight(Object* o, int32_t v) { OffsetOf(o).right = v; }
int32_t OffsetTop(Object* o) { return OffsetOf(o).top; }
void OffsetSetTop(Object* o, int32_t v) { OffsetOf(o).top = v; }
int32_t OffsetBottom(Object* o) { return OffsetOf(o).bottom; }
void OffsetSetBottom(Object* o, int32_t v) { OffsetOf(o).bottom = v; }
int32_t OffsetHorizontal(Object* o) { return OffsetOf(o).left + OffsetOf(o).right; }
int32_t OffsetVertical(Object* o) { return OffsetOf(o).top + OffsetOf(o).bottom; }

// A scriptable object made by a script constructor: any non-null address marks it alive.
char g_EngineObject[64];
// All objects share the one address, so it shows that an object is alive but cannot tell two of
// them apart.
void CreateScriptableObject(Object* self)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize) = g_EngineObject;
}

// The engine objects of this fake are bare addresses: their name is fixed.
String* ObjectName(Object*) { return ScriptRuntime::NewString("test skin"); }

// The engine's real time since start-up, in seconds.
float RealTime() { return float(double(g_Fake.nowTicks) / 1e7); }

// The function is a template argument, so each one gets its own instantiation of
// EngineDouble::Double, and the result of that is registered under the name.
template <auto F> void Add(const char* name) { ScriptRuntime::AddInternalCall(name, EngineDouble::Double<F>()); }
} // namespace

FakeGUIEngine& Fake() { return g_Fake; }

// Reads the native record directly instead of going through a registered call, so the state must
// hold a live record.
Color FakeTextColor(VororEngine::GUIStyleState* state)
{
    const ColorRGBAf& c = static_cast<::GUIStyleState*>(state->m_NativePtr)->textColor;
    return Color{c.r, c.g, c.b, c.a};
}

// Only the current event and the ID counter are renewed. Hot control, keyboard control, clips and
// all other counters carry over, which lets a press in one pass be followed by its release in the
// next.
void FakeGUIEngine::BeginEvent(EventType type, Vector2 mouse)
{
    Event* e = Event::New(0);
    e->set_type(type);
    auto* record = static_cast<InputEvent*>(e->m_NativePtr);
    record->mousePosition[0] = mouse.x;
    record->mousePosition[1] = mouse.y;
    Event::s_Current = e;
    // Controls called in the same order get the same IDs as in the pass before. Without this, a
    // stored hotControl would no longer match the control that took the pointer.
    nextControlID = 0;
}

void RegisterFakeGUIEngine()
{
    // Drops everything an earlier test left behind, so values such as platform or nowTicks must be
    // set after the registration, not before it.
    g_Fake = FakeGUIEngine();
    Add<&RealTime>("VororEngine.Time::get_realtimeSinceStartup");
    Add<&PixelsPerPoint>("VororEngine.GUIUtility::Internal_GetPixelsPerPoint");
    Add<&GetControlID>("VororEngine.GUIUtility::GetControlID");
    Add<&GetControlIDInRect>("VororEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2");
    Add<&GetHot>("VororEngine.GUIUtility::Internal_GetHotControl");
    Add<&SetHot>("VororEngine.GUIUtility::Internal_SetHotControl");
    Add<&GetKeyboard>("VororEngine.GUIUtility::Internal_GetKeyboardControl");
    Add<&SetKeyboard>("VororEngine.GUIUtility::Internal_SetKeyboardControl");
    Add<&GetCopyBuffer>("VororEngine.GUIUtility::get_systemCopyBuffer");
    Add<&SetCopyBuffer>("VororEngine.GUIUtility::set_systemCopyBuffer");
    Add<&DefaultSkin>("VororEngine.GUIUtility::Internal_GetDefaultSkin");
    Add<&ExitGUI>("VororEngine.GUIUtility::Internal_ExitGUI");
    Add<&Depth>("VororEngine.GUIUtility::Internal_GetGUIDepth");
    Add<&SetMouseUsed>("VororEngine.GUIUtility::set_mouseUsed");
    Add<&SetTextFieldInput>("VororEngine.GUIUtility::set_textFieldInput");
    Add<&SetChanged>("VororEngine.GUI::set_changed");
    Add<&SetEnabled>("VororEngine.GUI::set_enabled");
    Add<&DoLabel>("VororEngine.GUI::INTERNAL_CALL_DoLabel");
    Add<&DoButton>("VororEngine.GUI::INTERNAL_CALL_DoButton");
    Add<&UsePageScrollbars>("VororEngine.GUI::get_usePageScrollbars");
    Add<&RepaintRequest>("VororEngine.GUI::InternalRepaintEditorWindow");
    Add<&ClipPush>("VororEngine.GUIClip::INTERNAL_CALL_Internal_Push");
    Add<&ClipPop>("VororEngine.GUIClip::Internal_Pop");
    Add<&FlashSpeed>("VororEngine.GUISettings::Internal_GetCursorFlashSpeed");
    Add<&ScreenWidth>("VororEngine.Screen::get_width");
    Add<&ScreenHeight>("VororEngine.Screen::get_height");
    Add<&Composition>("VororEngine.Input::get_compositionString");
    Add<&OperatingSystemFamily>("VororEngine.SystemInfo::get_operatingSystemFamily");
    Add<&Platform>("VororEngine.Application::get_platform");
    Add<&StateInit>("VororEngine.GUIStyleState::Init");
    Add<&StateCleanup>("VororEngine.GUIStyleState::Cleanup");
    Add<&StateBackground>("VororEngine.GUIStyleState::GetBackgroundInternal");
    // Shares its function with the call above; both give null, so no style state has a background
    // whichever way it is asked.
    Add<&StateBackground>("VororEngine.GUIStyleState::GetBackgroundInternalFromDeserialization");
    Add<&StateSetBackground>("VororEngine.GUIStyleState::SetBackgroundInternal");
    Add<&StateSetTextColor>("VororEngine.GUIStyleState::INTERNAL_set_textColor");
    Add<&StyleInitCopy>("VororEngine.GUIStyle::InitCopy");
    Add<&StyleGetName>("VororEngine.GUIStyle::get_name");
    Add<&StyleSetName>("VororEngine.GUIStyle::set_name");
    Add<&StyleStatePtr>("VororEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr");
    Add<&StyleAssignState>("VororEngine.GUIStyle::AssignStyleState");
    Add<&StyleOffsetPtr>("VororEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr");
    Add<&StyleAssignOffset>("VororEngine.GUIStyle::AssignRectOffset");
    Add<&GetImagePosition>("VororEngine.GUIStyle::get_imagePosition");
    Add<&SetImagePosition>("VororEngine.GUIStyle::set_imagePosition");
    Add<&GetWordWrap>("VororEngine.GUIStyle::get_wordWrap");
    Add<&SetWordWrap>("VororEngine.GUIStyle::set_wordWrap");
    Add<&GetFixedWidth>("VororEngine.GUIStyle::get_fixedWidth");
    Add<&SetFixedWidth>("VororEngine.GUIStyle::set_fixedWidth");
    Add<&GetFixedHeight>("VororEngine.GUIStyle::get_fixedHeight");
    Add<&SetFixedHeight>("VororEngine.GUIStyle::set_fixedHeight");
    Add<&GetStretchWidth>("VororEngine.GUIStyle::get_stretchWidth");
    Add<&SetStretchWidth>("VororEngine.GUIStyle::set_stretchWidth");
    Add<&GetStretchHeight>("VororEngine.GUIStyle::get_stretchHeight");
    Add<&SetStretchHeight>("VororEngine.GUIStyle::set_stretchHeight");
    Add<&LineHeight>("VororEngine.GUIStyle::Internal_GetLineHeight");
    Add<&SetFont>("VororEngine.GUIStyle::SetFontInternal");
    Add<&GetFont>("VororEngine.GUIStyle::GetFontInternal");
    // Here too one function serves both names, and fonts are null on either path.
    Add<&GetFont>("VororEngine.GUIStyle::GetFontInternalDuringLoadingThread");
    Add<&SetDefaultFont>("VororEngine.GUIStyle::SetDefaultFont");
    Add<&Draw>("VororEngine.GUIStyle::Internal_Draw");
    Add<&Draw2>("VororEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2");
    Add<&FlashOffset>("VororEngine.GUIStyle::Internal_GetCursorFlashOffset");
    Add<&DrawCursor>("VororEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor");
    Add<&DrawSelection>("VororEngine.GUIStyle::Internal_DrawWithTextSelection");
    Add<&CursorPixel>("VororEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition");
    Add<&CursorIndex>("VororEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex");
    Add<&CalcSize>("VororEngine.GUIStyle::Internal_CalcSize");
    Add<&CalcSizeConstrained>("VororEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints");
    Add<&CalcHeight>("VororEngine.GUIStyle::Internal_CalcHeight");
    Add<&CalcMinMax>("VororEngine.GUIStyle::Internal_CalcMinMaxWidth");
    Add<&OffsetLeft>("VororEngine.RectOffset::get_left");
    Add<&OffsetSetLeft>("VororEngine.RectOffset::set_left");
    Add<&OffsetRight>("VororEngine.RectOffset::get_right");
    Add<&OffsetSetRight>("VororEngine.RectOffset::set_right");
    Add<&OffsetTop>("VororEngine.RectOffset::get_top");
    Add<&OffsetSetTop>("VororEngine.RectOffset::set_top");
    Add<&OffsetBottom>("VororEngine.RectOffset::get_bottom");
    Add<&OffsetSetBottom>("VororEngine.RectOffset::set_bottom");
    Add<&OffsetHorizontal>("VororEngine.RectOffset::get_horizontal");
    Add<&OffsetVertical>("VororEngine.RectOffset::get_vertical");
    Add<&CreateScriptableObject>("VororEngine.ScriptableObject::Internal_CreateScriptableObject");
    Add<&ObjectName>("VororEngine.Object::get_name");
}
