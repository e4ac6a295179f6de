#include "tests/scripts/engine/gui/FakeGUIEngine.h"

#include <algorithm>
#include <cmath>

#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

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
FakeGUIEngine g_Fake;

::GUIStyle& StyleRecord(Object* style) { return **reinterpret_cast<::GUIStyle**>(reinterpret_cast<char*>(style) + ScriptRuntime::kObjectHeaderSize); }
::GUIStyle& StyleAt(void* handle) { return *static_cast<::GUIStyle*>(handle); }
::RectOffset& OffsetOf(Object* offset) { return **reinterpret_cast<::RectOffset**>(reinterpret_cast<char*>(offset) + ScriptRuntime::kObjectHeaderSize); }
::GUIStyleState*& StateSlot(Object* state) { return *reinterpret_cast<::GUIStyleState**>(reinterpret_cast<char*>(state) + ScriptRuntime::kObjectHeaderSize); }

int32_t CaptionLength(Object* content)
{
    return content ? ScriptRuntime::GetStringLength(static_cast<GUIContent*>(content)->m_Caption) : 0;
}

Vector2 Measure(void* style, Object* content)
{
    const ::GUIStyle& s = StyleAt(style);
    return {s.fixedWidth != 0 ? s.fixedWidth : float(7 * CaptionLength(content) + s.padding.left + s.padding.right),
            s.fixedHeight != 0 ? s.fixedHeight : float(10 + s.padding.top + s.padding.bottom)};
}

// Engine calls.
float PixelsPerPoint() { return g_Fake.pixelsPerPoint; }
int32_t GetControlID(int32_t, int32_t) { return ++g_Fake.nextControlID; }
int32_t GetControlIDInRect(int32_t, int32_t, Rect*) { return ++g_Fake.nextControlID; }
int32_t GetHot() { return g_Fake.hotControl; }
void SetHot(int32_t id) { g_Fake.hotControl = id; }
int32_t GetKeyboard() { return g_Fake.keyboardControl; }
void SetKeyboard(int32_t id) { g_Fake.keyboardControl = id; }
String* GetCopyBuffer() { return ScriptRuntime::NewString(g_Fake.copyBuffer.c_str()); }
void SetCopyBuffer(String* s) { g_Fake.copyBuffer = ScriptRuntime::StringToUtf8(s); }
Object* DefaultSkin(int32_t) { return g_Fake.defaultSkin ? ScriptRuntime::GetGCHandleTarget(g_Fake.defaultSkin) : nullptr; }
void ExitGUI() { ++g_Fake.exits; }
int32_t Depth() { return g_Fake.depth; }
void SetMouseUsed(bool v) { g_Fake.mouseUsed = v; }
void SetTextFieldInput(bool v) { g_Fake.textFieldInput = v; }
void SetChanged(bool v) { g_Fake.changed = v; }
void SetEnabled(bool) {}
void DoLabel(Rect*, Object*, void*) { ++g_Fake.labels; }
bool DoButton(Rect*, Object*, void*)
{
    ++g_Fake.buttons;
    return false;
}
bool UsePageScrollbars() { return true; }
void RepaintRequest() { ++g_Fake.repaintRequests; }
void ClipPush(Rect* r, Vector2* scroll, Vector2*, bool) { g_Fake.clips.push_back({*r, *scroll}); }
void ClipPop() { ++g_Fake.pops; }
float FlashSpeed() { return 2.0f; }
int32_t ScreenWidth() { return g_Fake.screenWidth; }
int32_t ScreenHeight() { return g_Fake.screenHeight; }
int32_t Platform() { return g_Fake.platform; }
int32_t OperatingSystemFamily() { return g_Fake.operatingSystemFamily; }
String* Composition() { return ScriptRuntime::NewString(g_Fake.composition.c_str()); }

void StateInit(Object* self) { StateSlot(self) = new ::GUIStyleState(); }
void StateCleanup(Object* self)
{
    delete StateSlot(self);
    StateSlot(self) = nullptr;
}
Object* StateBackground(Object*) { return nullptr; }
void StateSetBackground(Object*, Object*) {}
void StateSetTextColor(Object* self, Color* c) { StateSlot(self)->textColor = ColorRGBAf(c->r, c->g, c->b, c->a); }

void StyleInitCopy(Object* self, Object* other)
{
    *reinterpret_cast<::GUIStyle**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize) = new ::GUIStyle(StyleRecord(other));
}
String* StyleGetName(Object* self) { return ScriptRuntime::NewString(StyleRecord(self).name.c_str()); }
void StyleSetName(Object* self, String* name) { StyleRecord(self).name = ScriptRuntime::StringToUtf8(name).c_str(); }
void StyleStatePtr(Object* style, int32_t i, void** out) { *out = &StyleRecord(style).states[i]; }
void StyleAssignState(Object* self, int32_t i, void* source) { StyleRecord(self).states[i] = *static_cast<::GUIStyleState*>(source); }
::RectOffset* OffsetAt(::GUIStyle& s, int32_t i)
{
    ::RectOffset* offsets[] = {&s.border, &s.margin, &s.padding, &s.overflow};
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
float LineHeight(void*) { return g_Fake.lineHeight; }
void SetFont(Object*, Object*) {}
Object* GetFont(Object*) { return nullptr; }
void SetDefaultFont(Object*) {}
void Draw(Object*, void*) { ++g_Fake.styleDraws; }
void Draw2(void*, Rect*, Object*, int32_t, bool) { ++g_Fake.styleDraws; }
float FlashOffset() { return 0; }
void DrawCursor(void*, Rect*, Object*, int32_t, Color*) { ++g_Fake.styleDraws; }
void DrawSelection(Object* content, void*)
{
    ++g_Fake.styleDraws;
    g_Fake.selectionText = ScriptRuntime::StringToUtf8(static_cast<GUIContent*>(content)->m_Caption);
}
void CursorPixel(void*, Rect*, Object*, int32_t index, Vector2* out) { *out = {float(7 * index), 0}; }
int32_t CursorIndex(void*, Rect* r, Object* content, Vector2* p)
{
    return std::clamp(int32_t(std::lround((p->x - r->x) / 7)), 0, CaptionLength(content));
}
void CalcSize(void* style, Object* content, Vector2* out) { *out = Measure(style, content); }
void CalcSizeConstrained(void* style, Object* content, Vector2* limits, Vector2* out)
{
    g_Fake.lastSizeConstraints = *limits;
    *out = Measure(style, content);
    if (limits->x > 0)
        out->x = std::min(out->x, limits->x);
}
float CalcHeight(void* style, Object* content, float width)
{
    const float text = float(7 * CaptionLength(content));
    return 10 * std::max(1.f, std::ceil(text / std::max(width, 1.f))) + float(StyleAt(style).padding.top + StyleAt(style).padding.bottom);
}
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
void CreateScriptableObject(Object* self)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize) = g_EngineObject;
}

// The engine objects of this fake are bare addresses: their name is fixed.
String* ObjectName(Object*) { return ScriptRuntime::NewString("test skin"); }

// The engine's real time since start-up, in seconds.
float RealTime() { return float(double(g_Fake.nowTicks) / 1e7); }

template<class F>
void Add(const char* name, F* function)
{
    ScriptRuntime::AddInternalCall(name, reinterpret_cast<void*>(function));
}
} // namespace

FakeGUIEngine& Fake() { return g_Fake; }

Color FakeTextColor(VororEngine::GUIStyleState* state)
{
    const ColorRGBAf& c = static_cast<::GUIStyleState*>(state->m_NativePtr)->textColor;
    return Color{c.r, c.g, c.b, c.a};
}

void FakeGUIEngine::BeginEvent(EventType type, Vector2 mouse)
{
    Event* e = Event::New(0);
    e->set_type(type);
    auto* record = static_cast<InputEvent*>(e->m_NativePtr);
    record->mousePosition[0] = mouse.x;
    record->mousePosition[1] = mouse.y;
    Event::s_Current = e;
    nextControlID = 0;
}

void RegisterFakeGUIEngine()
{
    g_Fake = FakeGUIEngine();
    Add("VororEngine.Time::get_realtimeSinceStartup", &RealTime);
    Add("VororEngine.GUIUtility::Internal_GetPixelsPerPoint", &PixelsPerPoint);
    Add("VororEngine.GUIUtility::GetControlID", &GetControlID);
    Add("VororEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2", &GetControlIDInRect);
    Add("VororEngine.GUIUtility::Internal_GetHotControl", &GetHot);
    Add("VororEngine.GUIUtility::Internal_SetHotControl", &SetHot);
    Add("VororEngine.GUIUtility::Internal_GetKeyboardControl", &GetKeyboard);
    Add("VororEngine.GUIUtility::Internal_SetKeyboardControl", &SetKeyboard);
    Add("VororEngine.GUIUtility::get_systemCopyBuffer", &GetCopyBuffer);
    Add("VororEngine.GUIUtility::set_systemCopyBuffer", &SetCopyBuffer);
    Add("VororEngine.GUIUtility::Internal_GetDefaultSkin", &DefaultSkin);
    Add("VororEngine.GUIUtility::Internal_ExitGUI", &ExitGUI);
    Add("VororEngine.GUIUtility::Internal_GetGUIDepth", &Depth);
    Add("VororEngine.GUIUtility::set_mouseUsed", &SetMouseUsed);
    Add("VororEngine.GUIUtility::set_textFieldInput", &SetTextFieldInput);
    Add("VororEngine.GUI::set_changed", &SetChanged);
    Add("VororEngine.GUI::set_enabled", &SetEnabled);
    Add("VororEngine.GUI::INTERNAL_CALL_DoLabel", &DoLabel);
    Add("VororEngine.GUI::INTERNAL_CALL_DoButton", &DoButton);
    Add("VororEngine.GUI::get_usePageScrollbars", &UsePageScrollbars);
    Add("VororEngine.GUI::InternalRepaintEditorWindow", &RepaintRequest);
    Add("VororEngine.GUIClip::INTERNAL_CALL_Internal_Push", &ClipPush);
    Add("VororEngine.GUIClip::Internal_Pop", &ClipPop);
    Add("VororEngine.GUISettings::Internal_GetCursorFlashSpeed", &FlashSpeed);
    Add("VororEngine.Screen::get_width", &ScreenWidth);
    Add("VororEngine.Screen::get_height", &ScreenHeight);
    Add("VororEngine.Input::get_compositionString", &Composition);
    Add("VororEngine.SystemInfo::get_operatingSystemFamily", &OperatingSystemFamily);
    Add("VororEngine.Application::get_platform", &Platform);
    Add("VororEngine.GUIStyleState::Init", &StateInit);
    Add("VororEngine.GUIStyleState::Cleanup", &StateCleanup);
    Add("VororEngine.GUIStyleState::GetBackgroundInternal", &StateBackground);
    Add("VororEngine.GUIStyleState::GetBackgroundInternalFromDeserialization", &StateBackground);
    Add("VororEngine.GUIStyleState::SetBackgroundInternal", &StateSetBackground);
    Add("VororEngine.GUIStyleState::INTERNAL_set_textColor", &StateSetTextColor);
    Add("VororEngine.GUIStyle::InitCopy", &StyleInitCopy);
    Add("VororEngine.GUIStyle::get_name", &StyleGetName);
    Add("VororEngine.GUIStyle::set_name", &StyleSetName);
    Add("VororEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr", &StyleStatePtr);
    Add("VororEngine.GUIStyle::AssignStyleState", &StyleAssignState);
    Add("VororEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr", &StyleOffsetPtr);
    Add("VororEngine.GUIStyle::AssignRectOffset", &StyleAssignOffset);
    Add("VororEngine.GUIStyle::get_imagePosition", &GetImagePosition);
    Add("VororEngine.GUIStyle::set_imagePosition", &SetImagePosition);
    Add("VororEngine.GUIStyle::get_wordWrap", &GetWordWrap);
    Add("VororEngine.GUIStyle::set_wordWrap", &SetWordWrap);
    Add("VororEngine.GUIStyle::get_fixedWidth", &GetFixedWidth);
    Add("VororEngine.GUIStyle::set_fixedWidth", &SetFixedWidth);
    Add("VororEngine.GUIStyle::get_fixedHeight", &GetFixedHeight);
    Add("VororEngine.GUIStyle::set_fixedHeight", &SetFixedHeight);
    Add("VororEngine.GUIStyle::get_stretchWidth", &GetStretchWidth);
    Add("VororEngine.GUIStyle::set_stretchWidth", &SetStretchWidth);
    Add("VororEngine.GUIStyle::get_stretchHeight", &GetStretchHeight);
    Add("VororEngine.GUIStyle::set_stretchHeight", &SetStretchHeight);
    Add("VororEngine.GUIStyle::Internal_GetLineHeight", &LineHeight);
    Add("VororEngine.GUIStyle::SetFontInternal", &SetFont);
    Add("VororEngine.GUIStyle::GetFontInternal", &GetFont);
    Add("VororEngine.GUIStyle::GetFontInternalDuringLoadingThread", &GetFont);
    Add("VororEngine.GUIStyle::SetDefaultFont", &SetDefaultFont);
    Add("VororEngine.GUIStyle::Internal_Draw", &Draw);
    Add("VororEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", &Draw2);
    Add("VororEngine.GUIStyle::Internal_GetCursorFlashOffset", &FlashOffset);
    Add("VororEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", &DrawCursor);
    Add("VororEngine.GUIStyle::Internal_DrawWithTextSelection", &DrawSelection);
    Add("VororEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", &CursorPixel);
    Add("VororEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex", &CursorIndex);
    Add("VororEngine.GUIStyle::Internal_CalcSize", &CalcSize);
    Add("VororEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints", &CalcSizeConstrained);
    Add("VororEngine.GUIStyle::Internal_CalcHeight", &CalcHeight);
    Add("VororEngine.GUIStyle::Internal_CalcMinMaxWidth", &CalcMinMax);
    Add("VororEngine.RectOffset::get_left", &OffsetLeft);
    Add("VororEngine.RectOffset::set_left", &OffsetSetLeft);
    Add("VororEngine.RectOffset::get_right", &OffsetRight);
    Add("VororEngine.RectOffset::set_right", &OffsetSetRight);
    Add("VororEngine.RectOffset::get_top", &OffsetTop);
    Add("VororEngine.RectOffset::set_top", &OffsetSetTop);
    Add("VororEngine.RectOffset::get_bottom", &OffsetBottom);
    Add("VororEngine.RectOffset::set_bottom", &OffsetSetBottom);
    Add("VororEngine.RectOffset::get_horizontal", &OffsetHorizontal);
    Add("VororEngine.RectOffset::get_vertical", &OffsetVertical);
    Add("VororEngine.ScriptableObject::Internal_CreateScriptableObject", &CreateScriptableObject);
    Add("VororEngine.Object::get_name", &ObjectName);
}
