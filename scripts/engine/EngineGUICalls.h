// The engine calls of the immediate-mode GUI, each resolved once by its call
// name (a missing binding raises MissingMethodException at every call).
#pragma once

#include <cstdint>

#include "scripts/engine/EngineMath.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
// Only pointers to Color appear below, in the text colour setter and the cursor drawing call, so
// the declaration is enough here. Code that creates a colour to pass in needs the full type.
struct Color;
namespace GUICall
{
using ScriptRuntime::Object;
using ScriptRuntime::String;

// Defines an inline function whose local static call object is built from the signature on the
// first use, so nothing is resolved at program start. The compiler checks args against params but
// not params against the signature text; that match is kept by hand. System.Int32 becomes int32_t,
// System.IntPtr becomes void*, a trailing & becomes a pointer, and an instance method takes its
// object as an extra first parameter that the signature omits. The parentheses around params and
// args keep their commas from splitting the macro's arguments, and args must follow the order of
// params.
#define VR_GUI_CALL(name, signature, R, params, args)                                                                                   \
    inline R name params                                                                                                                 \
    {                                                                                                                                    \
        static ScriptRuntime::InternalCall<R params> call(signature);                                                                    \
        return call args;                                                                                                                \
    }

// GUIUtility
VR_GUI_CALL(GUIUtility_Internal_GetPixelsPerPoint, "VororEngine.GUIUtility::Internal_GetPixelsPerPoint()", float, (), ())
VR_GUI_CALL(GUIUtility_GetControlID, "VororEngine.GUIUtility::GetControlID(System.Int32,VororEngine.FocusType)", int32_t,
            (int32_t hint, int32_t focus), (hint, focus))
VR_GUI_CALL(GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2,
            "VororEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2(System.Int32,VororEngine.FocusType,VororEngine.Rect&)", int32_t,
            (int32_t hint, int32_t focus, Rect* rect), (hint, focus, rect))
VR_GUI_CALL(GUIUtility_Internal_GetHotControl, "VororEngine.GUIUtility::Internal_GetHotControl()", int32_t, (), ())
VR_GUI_CALL(GUIUtility_Internal_SetHotControl, "VororEngine.GUIUtility::Internal_SetHotControl(System.Int32)", void, (int32_t id), (id))
VR_GUI_CALL(GUIUtility_Internal_GetKeyboardControl, "VororEngine.GUIUtility::Internal_GetKeyboardControl()", int32_t, (), ())
VR_GUI_CALL(GUIUtility_Internal_SetKeyboardControl, "VororEngine.GUIUtility::Internal_SetKeyboardControl(System.Int32)", void, (int32_t id),
            (id))
VR_GUI_CALL(GUIUtility_get_systemCopyBuffer, "VororEngine.GUIUtility::get_systemCopyBuffer()", String*, (), ())
VR_GUI_CALL(GUIUtility_set_systemCopyBuffer, "VororEngine.GUIUtility::set_systemCopyBuffer(System.String)", void, (String * value), (value))
VR_GUI_CALL(GUIUtility_Internal_GetDefaultSkin, "VororEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)", Object*, (int32_t variant),
            (variant))
VR_GUI_CALL(GUIUtility_Internal_ExitGUI, "VororEngine.GUIUtility::Internal_ExitGUI()", void, (), ())
VR_GUI_CALL(GUIUtility_Internal_GetGUIDepth, "VororEngine.GUIUtility::Internal_GetGUIDepth()", int32_t, (), ())
VR_GUI_CALL(GUIUtility_set_mouseUsed, "VororEngine.GUIUtility::set_mouseUsed(System.Boolean)", void, (bool value), (value))
VR_GUI_CALL(GUIUtility_set_textFieldInput, "VororEngine.GUIUtility::set_textFieldInput(System.Boolean)", void, (bool value), (value))

// GUI
VR_GUI_CALL(GUI_set_changed, "VororEngine.GUI::set_changed(System.Boolean)", void, (bool value), (value))
VR_GUI_CALL(GUI_set_enabled, "VororEngine.GUI::set_enabled(System.Boolean)", void, (bool value), (value))
VR_GUI_CALL(GUI_INTERNAL_CALL_DoLabel, "VororEngine.GUI::INTERNAL_CALL_DoLabel(VororEngine.Rect&,VororEngine.GUIContent,System.IntPtr)", void,
            (Rect * position, Object* content, void* style), (position, content, style))
VR_GUI_CALL(GUI_INTERNAL_CALL_DoButton, "VororEngine.GUI::INTERNAL_CALL_DoButton(VororEngine.Rect&,VororEngine.GUIContent,System.IntPtr)", bool,
            (Rect * position, Object* content, void* style), (position, content, style))
VR_GUI_CALL(GUI_get_usePageScrollbars, "VororEngine.GUI::get_usePageScrollbars()", bool, (), ())
VR_GUI_CALL(GUI_InternalRepaintEditorWindow, "VororEngine.GUI::InternalRepaintEditorWindow()", void, (), ())
VR_GUI_CALL(GUI_INTERNAL_CALL_Internal_DoModalWindow,
            "VororEngine.GUI::INTERNAL_CALL_Internal_DoModalWindow(System.Int32,System.Int32,VororEngine.Rect&,VororEngine.GUI/"
            "WindowFunction,VororEngine.GUIContent,VororEngine.GUIStyle,VororEngine.GUISkin,VororEngine.Rect&)",
            void, (int32_t id, int32_t owner, Rect* clientRect, Object* function, Object* content, Object* style, Object* skin, Rect* result),
            (id, owner, clientRect, function, content, style, skin, result))

// GUIClip and GUILayer
VR_GUI_CALL(GUIClip_INTERNAL_CALL_Internal_Push,
            "VororEngine.GUIClip::INTERNAL_CALL_Internal_Push(VororEngine.Rect&,VororEngine.Vector2&,VororEngine.Vector2&,System.Boolean)", void,
            (Rect * rect, Vector2* scroll, Vector2* render, bool reset), (rect, scroll, render, reset))
VR_GUI_CALL(GUIClip_Internal_Pop, "VororEngine.GUIClip::Internal_Pop()", void, (), ())
VR_GUI_CALL(GUILayer_INTERNAL_CALL_HitTest, "VororEngine.GUILayer::INTERNAL_CALL_HitTest(VororEngine.GUILayer,VororEngine.Vector3&)", Object*,
            (Object * layer, Vector3* position), (layer, position))

// GUISettings
VR_GUI_CALL(GUISettings_Internal_GetCursorFlashSpeed, "VororEngine.GUISettings::Internal_GetCursorFlashSpeed()", float, (), ())

// GUIStyleState
VR_GUI_CALL(GUIStyleState_Init, "VororEngine.GUIStyleState::Init()", void, (Object * self), (self))
VR_GUI_CALL(GUIStyleState_Cleanup, "VororEngine.GUIStyleState::Cleanup()", void, (Object * self), (self))
VR_GUI_CALL(GUIStyleState_GetBackgroundInternal, "VororEngine.GUIStyleState::GetBackgroundInternal()", Object*, (Object * self), (self))
VR_GUI_CALL(GUIStyleState_GetBackgroundInternalFromDeserialization, "VororEngine.GUIStyleState::GetBackgroundInternalFromDeserialization()",
            Object*, (Object * self), (self))
VR_GUI_CALL(GUIStyleState_SetBackgroundInternal, "VororEngine.GUIStyleState::SetBackgroundInternal(VororEngine.Texture2D)", void,
            (Object * self, Object* texture), (self, texture))
VR_GUI_CALL(GUIStyleState_INTERNAL_set_textColor, "VororEngine.GUIStyleState::INTERNAL_set_textColor(VororEngine.Color&)", void,
            (Object * self, Color* value), (self, value))

// GUIStyle
VR_GUI_CALL(GUIStyle_InitCopy, "VororEngine.GUIStyle::InitCopy(VororEngine.GUIStyle)", void, (Object * self, Object* other), (self, other))
VR_GUI_CALL(GUIStyle_get_name, "VororEngine.GUIStyle::get_name()", String*, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_name, "VororEngine.GUIStyle::set_name(System.String)", void, (Object * self, String* value), (self, value))
VR_GUI_CALL(GUIStyle_INTERNAL_CALL_GetStyleStatePtr,
            "VororEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr(VororEngine.GUIStyle,System.Int32,System.IntPtr&)", void,
            (Object * style, int32_t index, void** out), (style, index, out))
VR_GUI_CALL(GUIStyle_AssignStyleState, "VororEngine.GUIStyle::AssignStyleState(System.Int32,System.IntPtr)", void,
            (Object * self, int32_t index, void* source), (self, index, source))
VR_GUI_CALL(GUIStyle_INTERNAL_CALL_GetRectOffsetPtr,
            "VororEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr(VororEngine.GUIStyle,System.Int32,System.IntPtr&)", void,
            (Object * style, int32_t index, void** out), (style, index, out))
VR_GUI_CALL(GUIStyle_AssignRectOffset, "VororEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)", void,
            (Object * self, int32_t index, void* source), (self, index, source))
VR_GUI_CALL(GUIStyle_get_imagePosition, "VororEngine.GUIStyle::get_imagePosition()", int32_t, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_imagePosition, "VororEngine.GUIStyle::set_imagePosition(VororEngine.ImagePosition)", void,
            (Object * self, int32_t value), (self, value))
VR_GUI_CALL(GUIStyle_get_alignment, "VororEngine.GUIStyle::get_alignment()", int32_t, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_alignment, "VororEngine.GUIStyle::set_alignment(VororEngine.TextAnchor)", void, (Object * self, int32_t value),
            (self, value))
VR_GUI_CALL(GUIStyle_get_wordWrap, "VororEngine.GUIStyle::get_wordWrap()", bool, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_wordWrap, "VororEngine.GUIStyle::set_wordWrap(System.Boolean)", void, (Object * self, bool value), (self, value))
VR_GUI_CALL(GUIStyle_get_clipping, "VororEngine.GUIStyle::get_clipping()", int32_t, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_clipping, "VororEngine.GUIStyle::set_clipping(VororEngine.TextClipping)", void, (Object * self, int32_t value),
            (self, value))
VR_GUI_CALL(GUIStyle_INTERNAL_get_contentOffset, "VororEngine.GUIStyle::INTERNAL_get_contentOffset(VororEngine.Vector2&)", void,
            (Object * self, Vector2* out), (self, out))
VR_GUI_CALL(GUIStyle_INTERNAL_set_contentOffset, "VororEngine.GUIStyle::INTERNAL_set_contentOffset(VororEngine.Vector2&)", void,
            (Object * self, Vector2* value), (self, value))
VR_GUI_CALL(GUIStyle_INTERNAL_get_Internal_clipOffset, "VororEngine.GUIStyle::INTERNAL_get_Internal_clipOffset(VororEngine.Vector2&)", void,
            (Object * self, Vector2* out), (self, out))
VR_GUI_CALL(GUIStyle_INTERNAL_set_Internal_clipOffset, "VororEngine.GUIStyle::INTERNAL_set_Internal_clipOffset(VororEngine.Vector2&)", void,
            (Object * self, Vector2* value), (self, value))
VR_GUI_CALL(GUIStyle_get_fixedWidth, "VororEngine.GUIStyle::get_fixedWidth()", float, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_fixedWidth, "VororEngine.GUIStyle::set_fixedWidth(System.Single)", void, (Object * self, float value), (self, value))
VR_GUI_CALL(GUIStyle_get_fixedHeight, "VororEngine.GUIStyle::get_fixedHeight()", float, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_fixedHeight, "VororEngine.GUIStyle::set_fixedHeight(System.Single)", void, (Object * self, float value),
            (self, value))
VR_GUI_CALL(GUIStyle_get_stretchWidth, "VororEngine.GUIStyle::get_stretchWidth()", bool, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_stretchWidth, "VororEngine.GUIStyle::set_stretchWidth(System.Boolean)", void, (Object * self, bool value),
            (self, value))
VR_GUI_CALL(GUIStyle_get_stretchHeight, "VororEngine.GUIStyle::get_stretchHeight()", bool, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_stretchHeight, "VororEngine.GUIStyle::set_stretchHeight(System.Boolean)", void, (Object * self, bool value),
            (self, value))
VR_GUI_CALL(GUIStyle_get_fontSize, "VororEngine.GUIStyle::get_fontSize()", int32_t, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_fontSize, "VororEngine.GUIStyle::set_fontSize(System.Int32)", void, (Object * self, int32_t value), (self, value))
VR_GUI_CALL(GUIStyle_get_fontStyle, "VororEngine.GUIStyle::get_fontStyle()", int32_t, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_fontStyle, "VororEngine.GUIStyle::set_fontStyle(VororEngine.FontStyle)", void, (Object * self, int32_t value),
            (self, value))
VR_GUI_CALL(GUIStyle_get_richText, "VororEngine.GUIStyle::get_richText()", bool, (Object * self), (self))
VR_GUI_CALL(GUIStyle_set_richText, "VororEngine.GUIStyle::set_richText(System.Boolean)", void, (Object * self, bool value), (self, value))
VR_GUI_CALL(GUIStyle_Internal_GetLineHeight, "VororEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)", float, (void* style), (style))
VR_GUI_CALL(GUIStyle_SetFontInternal, "VororEngine.GUIStyle::SetFontInternal(VororEngine.Font)", void, (Object * self, Object* font),
            (self, font))
VR_GUI_CALL(GUIStyle_GetFontInternal, "VororEngine.GUIStyle::GetFontInternal()", Object*, (Object * self), (self))
VR_GUI_CALL(GUIStyle_GetFontInternalDuringLoadingThread, "VororEngine.GUIStyle::GetFontInternalDuringLoadingThread()", Object*,
            (Object * self), (self))
VR_GUI_CALL(GUIStyle_Internal_Draw, "VororEngine.GUIStyle::Internal_Draw(VororEngine.GUIContent,VororEngine.Internal_DrawArguments&)", void,
            (Object * content, void* arguments), (content, arguments))
VR_GUI_CALL(GUIStyle_INTERNAL_CALL_Internal_Draw2,
            "VororEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,VororEngine.Rect&,VororEngine.GUIContent,System.Int32,System."
            "Boolean)",
            void, (void* style, Rect* position, Object* content, int32_t controlID, bool on), (style, position, content, controlID, on))
VR_GUI_CALL(GUIStyle_Internal_GetCursorFlashOffset, "VororEngine.GUIStyle::Internal_GetCursorFlashOffset()", float, (), ())
VR_GUI_CALL(GUIStyle_INTERNAL_CALL_Internal_DrawCursor,
            "VororEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor(System.IntPtr,VororEngine.Rect&,VororEngine.GUIContent,System.Int32,"
            "VororEngine.Color&)",
            void, (void* style, Rect* position, Object* content, int32_t index, Color* color), (style, position, content, index, color))
VR_GUI_CALL(GUIStyle_Internal_DrawWithTextSelection,
            "VororEngine.GUIStyle::Internal_DrawWithTextSelection(VororEngine.GUIContent,VororEngine.Internal_"
            "DrawWithTextSelectionArguments&)",
            void, (Object * content, void* arguments), (content, arguments))
VR_GUI_CALL(GUIStyle_SetDefaultFont, "VororEngine.GUIStyle::SetDefaultFont(VororEngine.Font)", void, (Object * font), (font))
VR_GUI_CALL(GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition,
            "VororEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition(System.IntPtr,VororEngine.Rect&,VororEngine.GUIContent,"
            "System.Int32,VororEngine.Vector2&)",
            void, (void* style, Rect* position, Object* content, int32_t index, Vector2* out), (style, position, content, index, out))
VR_GUI_CALL(GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex,
            "VororEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex(System.IntPtr,VororEngine.Rect&,VororEngine.GUIContent,"
            "VororEngine.Vector2&)",
            int32_t, (void* style, Rect* position, Object* content, Vector2* point), (style, position, content, point))
VR_GUI_CALL(GUIStyle_Internal_GetNumCharactersThatFitWithinWidth,
            "VororEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth(System.IntPtr,System.String,System.Single)", int32_t,
            (void* style, String* text, float width), (style, text, width))
VR_GUI_CALL(GUIStyle_Internal_CalcSize, "VororEngine.GUIStyle::Internal_CalcSize(System.IntPtr,VororEngine.GUIContent,VororEngine.Vector2&)",
            void, (void* style, Object* content, Vector2* out), (style, content, out))
VR_GUI_CALL(GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints,
            "VororEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints(System.IntPtr,VororEngine.GUIContent,VororEngine.Vector2&,"
            "VororEngine.Vector2&)",
            void, (void* style, Object* content, Vector2* constraints, Vector2* out), (style, content, constraints, out))
VR_GUI_CALL(GUIStyle_Internal_CalcHeight, "VororEngine.GUIStyle::Internal_CalcHeight(System.IntPtr,VororEngine.GUIContent,System.Single)",
            float, (void* style, Object* content, float width), (style, content, width))
VR_GUI_CALL(GUIStyle_Internal_CalcMinMaxWidth,
            "VororEngine.GUIStyle::Internal_CalcMinMaxWidth(System.IntPtr,VororEngine.GUIContent,System.Single&,System.Single&)", void,
            (void* style, Object* content, float* minWidth, float* maxWidth), (style, content, minWidth, maxWidth))

#undef VR_GUI_CALL
} // namespace GUICall
} // namespace VororEngine
