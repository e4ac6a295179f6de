// The immediate-mode GUI in script code: pass bookkeeping and control states,
// contents, styles and their states, skins and settings, the layout tree and
// its two-pass protocol, the controls with explicit rectangles, the
// auto-layout controls and the text fields. Everything runs on the main
// thread inside the engine's GUI passes; class-wide state is unguarded.
#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineFonts.h"
#include "scripts/engine/EngineGUIRectOffset.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineInputEvents.h"
#include "scripts/engine/EngineMath.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"

namespace VororEngine
{
// These values travel as the plain int32_t focus argument of the control ID functions and of
// HeldButton, so the compiler doesn't check that a caller passes one of them.
enum FocusType : int32_t
{
    FocusType_Keyboard = 0,
    FocusType_KeyInput = 1,   // takes keyboard input (text fields)
    FocusType_NoKeyInput = 2, // never takes it
};

// The GUI's stack of state objects: a System.Collections.Stack with nothing of
// its own (empty, room for 16); popping an empty one is an invalid operation.
struct ObjectStack : ScriptRuntime::ObjectStackBase
{
    static ObjectStack* New();
    // Forwards to the base because there are no fields here to set up; a field added to this type
    // would need its start value here.
    void Construct() { ObjectStackBase::Construct(); }
};

// What a control shows: a caption, an image and a hover text, held as references. The setters
// replace the reference and copy nothing, so two contents can share one texture.
struct GUIContent : ScriptRuntime::Object
{
    ScriptRuntime::String* m_Caption;
    ScriptRuntime::Object* m_Image; // a texture
    ScriptRuntime::String* m_HoverText;

    // One object for the whole class, not one per control, and the same goes for s_TempImage. What
    // one caller puts in, the next can overwrite, so content that has to last needs an object of
    // its own.
    static GUIContent* s_TempCaption;
    static GUIContent* s_TempImage;
    static GUIContent* s_None;

    static GUIContent* New(ScriptRuntime::String* caption);
    void Constructor();
    void ConstructorWithCaption(ScriptRuntime::String* caption);
    void ConstructorFull(ScriptRuntime::String* caption, ScriptRuntime::Object* image, ScriptRuntime::String* hoverText);
    void ConstructorCopy(GUIContent* source);

    ScriptRuntime::String* get_caption() { return m_Caption; }
    void set_caption(ScriptRuntime::String* value) { m_Caption = value; }
    ScriptRuntime::Object* get_image() { return m_Image; }
    void set_image(ScriptRuntime::Object* value) { m_Image = value; }
    ScriptRuntime::String* get_hoverText() { return m_HoverText; }
    void set_hoverText(ScriptRuntime::String* value) { m_HoverText = value; }

    static GUIContent* none();
    static GUIContent* TempCaption(ScriptRuntime::String* caption);
    static GUIContent* TempImage(ScriptRuntime::Object* image);
    static void ClearTemporaries();
};

// Declared ahead because a state points back to its style while the style holds pointers to its
// states.
struct GUIStyle;

// One visual state of a style, such as normal or hover. It is either a view into a style's engine
// state or a free-standing state with an engine state of its own.
struct GUIStyleState : ScriptRuntime::Object
{
    // Who frees this depends on m_SourceStyle: a view must leave it to the style, since freeing it
    // here would pull the state out from under that style.
    void* m_NativePtr;
    GUIStyle* m_SourceStyle; // absent for a free-standing state, which owns its engine state
    ScriptRuntime::Object* m_Background;

    static GUIStyleState* FromStyle(GUIStyle* style, void* handle);
    static GUIStyleState* FromLoadedStyle(GUIStyle* style, void* handle);
    void Constructor();
    void ConstructorView(GUIStyle* style, void* handle);
    void Finalize();
    // Answers from the script-side reference without asking the engine, so whatever changes the
    // background has to keep m_Background in step, as a write to the engine alone would not show
    // here.
    ScriptRuntime::Object* get_background() { return m_Background; }
    void set_background(ScriptRuntime::Object* texture);
    void set_textColor(Color value);
};

// A plain block of draw parameters. The order and width of its fields fix its memory layout, so a
// field moved or narrowed here shifts what a reader on the other side finds.
struct Internal_DrawArguments
{
    void* style;
    Rect position;
    // Flags are whole int32_t values, four bytes each, where the draw methods of GUIStyle take
    // bool; they have to be converted when the block is filled.
    int32_t isHover, isActive, on, hasKeyboardFocus;
};

// Extends the plain draw block with a character range and two colours. It is a separate struct,
// not a derived one, so a change to the shared fields has to be made in both.
struct Internal_DrawWithTextSelectionArguments
{
    void* style;
    Rect position;
    int32_t firstPos, lastPos;
    Color cursorColor, selectionColor;
    int32_t isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
};

// A script object over an engine style. Simple properties go through accessors, while states,
// offsets and the font also have script-side objects cached in the fields below.
struct GUIStyle : ScriptRuntime::Object
{
    void* m_NativePtr;
    // Cached state handles; engine state index k is kStateFields[k].
    GUIStyleState* m_Normal;
    GUIStyleState* m_Hover;
    GUIStyleState* m_Active;
    GUIStyleState* m_Focused;
    GUIStyleState* m_OnNormal;
    GUIStyleState* m_OnHover;
    GUIStyleState* m_OnActive;
    GUIStyleState* m_OnFocused;
    // These four fields stand in another order than their engine indices: padding comes second
    // here but has index 2, and margin comes third but has index 1. Go by the getters, not by
    // position.
    RectOffset* m_Border;
    RectOffset* m_Padding;
    RectOffset* m_Margin;
    RectOffset* m_Overflow;
    Font* m_CachedFont;

    static bool s_ShowKeyboardFocus;
    // Shared by the whole class; ForgetEmptyStyle drops it.
    static GUIStyle* s_None;
    // Pointers to members, which let GetState and SetState turn an index into a field. The entries
    // must keep the order of the getters below: normal, hover, active, focused, then the same four
    // for the on look.
    static GUIStyleState* GUIStyle::* const kStateFields[8];

    static GUIStyle* New();
    static GUIStyle* none();
    // Drops just the class's own reference; code that kept the earlier style still holds that
    // object.
    static void ForgetEmptyStyle() { s_None = nullptr; }
    void _ctor();
    void ConstructorCopy(GUIStyle* other);
    void Cleanup();
    void Finalize();
    void BindAfterLoad();

    // The index has to be 0 to 7, as the table has eight entries. The on look of a state lies four
    // further: active is 2, onActive is 2 + 4 = 6.
    GUIStyleState* GetState(int32_t index);
    void SetState(int32_t index, GUIStyleState* state);
    GUIStyleState* get_normal() { return GetState(0); }
    void set_normal(GUIStyleState* s) { SetState(0, s); }
    GUIStyleState* get_hover() { return GetState(1); }
    void set_hover(GUIStyleState* s) { SetState(1, s); }
    GUIStyleState* get_active() { return GetState(2); }
    void set_active(GUIStyleState* s) { SetState(2, s); }
    GUIStyleState* get_focused() { return GetState(3); }
    void set_focused(GUIStyleState* s) { SetState(3, s); }
    GUIStyleState* get_onNormal() { return GetState(4); }
    void set_onNormal(GUIStyleState* s) { SetState(4, s); }
    GUIStyleState* get_onHover() { return GetState(5); }
    void set_onHover(GUIStyleState* s) { SetState(5, s); }
    GUIStyleState* get_onActive() { return GetState(6); }
    void set_onActive(GUIStyleState* s) { SetState(6, s); }
    GUIStyleState* get_onFocused() { return GetState(7); }
    void set_onFocused(GUIStyleState* s) { SetState(7, s); }

    // Takes the cache field by reference, so it can fill the field as well as read it. Field and
    // index must be passed as a matching pair, as the four getters below do; a mixed pair would
    // cache one offset under the name of another.
    RectOffset* GetOffset(RectOffset*& cache, int32_t index);
    RectOffset* get_border() { return GetOffset(m_Border, 0); }
    RectOffset* get_margin() { return GetOffset(m_Margin, 1); }
    RectOffset* get_padding() { return GetOffset(m_Padding, 2); }
    RectOffset* get_overflow() { return GetOffset(m_Overflow, 3); }
    void set_border(RectOffset* value);
    void set_margin(RectOffset* value);
    void set_padding(RectOffset* value);
    void set_overflow(RectOffset* value);

    ScriptRuntime::String* get_name();
    void set_name(ScriptRuntime::String* value);
    int32_t get_imagePosition();
    void set_imagePosition(int32_t value);
    int32_t get_alignment();
    void set_alignment(int32_t value);
    bool get_wordWrap();
    void set_wordWrap(bool value);
    int32_t get_clipping();
    void set_clipping(int32_t value);
    Vector2 get_contentOffset();
    void set_contentOffset(Vector2 value);
    Vector2 get_clipOffset();
    void set_clipOffset(Vector2 value);
    float get_fixedWidth();
    void set_fixedWidth(float value);
    float get_fixedHeight();
    void set_fixedHeight(float value);
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    void set_stretchHeight(bool value);
    int32_t get_fontSize();
    void set_fontSize(int32_t value);
    int32_t get_fontStyle();
    void set_fontStyle(int32_t value);
    bool get_richText();
    void set_richText(bool value);
    Font* get_font();
    void set_font(Font* value);
    float get_lineHeight();
    bool get_heightFollowsWidth();

    // The caller states the look through four flags here and in the three methods that follow.
    void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void DrawText(Rect position, ScriptRuntime::String* text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void DrawImage(Rect position, ScriptRuntime::Object* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void DrawContent(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    // Takes a control ID in place of the four flags, so the caller doesn't work out hover or focus
    // itself. It has no on parameter; toggled controls use DrawForControlOn.
    void DrawForControl(Rect position, GUIContent* content, int32_t controlID);
    void DrawForControlOn(Rect position, GUIContent* content, int32_t controlID, bool on);
    // The display's mouse tooltip; the rectangle is not used.
    void SetMouseTooltip(ScriptRuntime::String* tooltip, Rect screenRect);
    void DrawCursor(Rect position, GUIContent* content, int32_t controlID, int32_t character);
    void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t first, int32_t last, bool asComposition);
    // The shorter form for ordinary selections: it passes false for asComposition and changes
    // nothing else.
    void DrawWithTextSelection5(Rect position, GUIContent* content, int32_t controlID, int32_t first, int32_t last)
    {
        DrawWithTextSelection(position, content, controlID, first, last, false);
    }
    static GUIStyle* FromName(ScriptRuntime::String* name);

    // Goes from a character index to a point; GetCursorStringIndex goes the other way. Both need
    // the same rectangle and content to agree with each other.
    Vector2 GetCursorPixelPosition(Rect position, GUIContent* content, int32_t index);
    int32_t GetCursorStringIndex(Rect position, GUIContent* content, Vector2 point);
    int32_t GetNumCharactersThatFitWithinWidth(ScriptRuntime::String* text, float width);
    Vector2 CalcSize(GUIContent* content);
    Vector2 CalcSizeWithConstraints(GUIContent* content, Vector2 constraints);
    // The width is an input because wrapped text grows taller as it gets narrower, so a caller has
    // to settle the width first.
    float CalcHeight(GUIContent* content, float width);
    // Gives its two results through the pointers instead of a return value.
    void CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth);
    Vector2 PadContentSize(Vector2 size);
    ScriptRuntime::String* ToString();
};

struct GUISettings : ScriptRuntime::Object
{
    bool m_WordOnDoubleClick;
    bool m_LineOnTripleClick;
    Color m_CaretColor;
    float m_CaretBlinkPeriod; // negative: the engine's system period
    Color m_HighlightColor;

    static GUISettings* New();
    void Constructor();
    bool get_wordOnDoubleClick() { return m_WordOnDoubleClick; }
    bool get_lineOnTripleClick() { return m_LineOnTripleClick; }
    Color get_caretColor() { return m_CaretColor; }
    Color get_highlightColor() { return m_HighlightColor; }
    // Not a plain field read like the getters above: a negative m_CaretBlinkPeriod stands for the
    // system's period. Code that used the field directly would get a negative time.
    float get_caretBlinkPeriod();
};

// Sizes kSlotFields. A slot added to or taken from GUISkin has to change this number, the fields
// and the table together.
inline constexpr int kGUISkinSlotCount = 20;

// A set of styles reached in three ways: by slot number, by named getter and by name through the
// style table.
struct GUISkin : ScriptableObject
{
    Font* m_Font;
    // The twenty built-in style slots; slot k is kSlotFields[k - 1].
    GUIStyle* m_SlotStyle1;
    GUIStyle* m_ButtonStyle;
    GUIStyle* m_SlotStyle3;
    GUIStyle* m_LabelStyle;
    GUIStyle* m_SlotStyle5;
    GUIStyle* m_SlotStyle6;
    GUIStyle* m_SlotStyle7;
    GUIStyle* m_SlotStyle8;
    GUIStyle* m_SlotStyle9;
    GUIStyle* m_SlotStyle10;
    GUIStyle* m_SlotStyle11;
    GUIStyle* m_HorizontalScrollbarStyle;
    GUIStyle* m_SlotStyle13;
    GUIStyle* m_SlotStyle14;
    GUIStyle* m_SlotStyle15;
    GUIStyle* m_VerticalScrollbarStyle;
    GUIStyle* m_SlotStyle17;
    GUIStyle* m_SlotStyle18;
    GUIStyle* m_SlotStyle19;
    GUIStyle* m_ScrollAreaStyle;
    // Styles beyond the twenty slots; they have no slot number and are found by name.
    ScriptRuntime::Array* m_CustomStyles;
    GUISettings* m_Settings;
    // Because the keys are upper-cased, a lookup has to upper-case its name too, and names that
    // differ in case alone share one entry: Tab and TAB both become TAB.
    ScriptRuntime::DictionaryObject* m_StyleCache; // upper-cased name -> style

    static GUIStyle* s_ErrorStyle;
    static ScriptRuntime::DelegateObject* s_SkinChanged;
    static GUISkin* s_CurrentSkin;

    static GUISkin* New();
    void Constructor();
    // Brings the derived data up to date when the skin is enabled.
    void OnEnable() { Refresh(); }
    Font* get_font() { return m_Font; }
    void set_font(Font* value);
    static GUIStyle* GUISkin::* const kSlotFields[kGUISkinSlotCount];
    // Slots count from 1 and the table from 0, so slot 12 reads entry 11, the horizontal scroll
    // bar. The number is not checked; it must lie between 1 and kGUISkinSlotCount.
    GUIStyle* GetSlot(int32_t slot) { return this->*kSlotFields[slot - 1]; }
    void SetSlot(int32_t slot, GUIStyle* style);
    // Each slot number gives its own function without a slot parameter, so a slot can be bound by
    // address as a property getter, the way DefineFonts binds methods. GetSlotStyle<12> returns
    // the same style as get_horizontalScrollbarStyle.
    template<int Slot>
    GUIStyle* GetSlotStyle()
    {
        return GetSlot(Slot);
    }
    // The setter that goes with GetSlotStyle; it goes through SetSlot instead of writing the field
    // itself.
    template<int Slot>
    void SetSlotStyle(GUIStyle* style)
    {
        SetSlot(Slot, style);
    }
    GUIStyle* get_buttonStyle() { return GetSlot(2); }
    GUIStyle* get_labelStyle() { return GetSlot(4); }
    GUIStyle* get_horizontalScrollbarStyle() { return GetSlot(12); }
    GUIStyle* get_verticalScrollbarStyle() { return GetSlot(16); }
    GUIStyle* get_scrollAreaStyle() { return GetSlot(20); }
    // Returns the array itself, so a script that changes an element changes the skin without
    // passing through set_customStyles.
    ScriptRuntime::Array* get_customStyles() { return m_CustomStyles; }
    void set_customStyles(ScriptRuntime::Array* value);
    GUISettings* get_settings() { return m_Settings; }
    static GUIStyle* get_errorStyle();
    void Refresh();
    void RebuildStyleTable();
    GUIStyle* LookupStyle(ScriptRuntime::String* name);
    GUIStyle* StyleByName(ScriptRuntime::String* name);
    void Activate();
    // The styles of the table (built-in and custom) as an array.
    ScriptRuntime::Array* GetStyles();
};

// Per-control state objects kept across passes, one per control ID.
struct GUIControlStates
{
    // The key is the control ID alone, without the class of the state, so one ID holds one object
    // at a time. Controls therefore need stable IDs from pass to pass to find their state again.
    static ScriptRuntime::DictionaryObject* s_ControlStates; // Int32 -> Object
    static ScriptRuntime::Object* GetControlState(ScriptRuntime::Class* type, int32_t controlID);
};

struct GUIUtility
{
    static int32_t s_SkinVariant;
    static int32_t s_PassOwnerID;

    static float get_pixelsPerPoint();
    static int32_t GetControlID(int32_t focus);
    static int32_t GetControlIDInRect(int32_t focus, Rect position);
    // The hint is a number chosen by the kind of control, such as the hint fields of GUI.
    static int32_t GetControlIDWithHint(int32_t hint, int32_t focus, Rect position);
    // The two-argument engine call: a hint without a rectangle.
    static int32_t GetControlIDHinted(int32_t hint, int32_t focus);
    static int32_t get_hotControl();
    static void set_hotControl(int32_t id);
    static int32_t get_keyboardControl();
    static void set_keyboardControl(int32_t id);
    static ScriptRuntime::String* get_systemCopyBuffer();
    static void set_systemCopyBuffer(ScriptRuntime::String* value);
    // Takes a script type object where GUIControlStates takes the runtime class.
    static ScriptRuntime::Object* GetControlState(ScriptRuntime::Object* type, int32_t controlID);
    static GUISkin* GetDefaultSkin();
    static void RequireGUIPass();
    // Opens a pass that EndGUI closes; both take a layoutMode, so a caller has to keep the value
    // at hand until the end.
    static void BeginGUI(int32_t skinVariant, int32_t ownerID, int32_t layoutMode);
    static void EndGUI(int32_t layoutMode);
    static bool EndGUIFromException(ScriptRuntime::ExceptionObject* exception);
    static bool EndContainerGUIFromException(ScriptRuntime::ExceptionObject* exception);
    static bool IsExitSignal(ScriptRuntime::ExceptionObject* exception);
    static bool ProcessEvent(int32_t instanceID, void* nativeEventPtr);
    static void set_mouseUsed(bool value);
    static void set_textFieldInput(bool value);
};

struct GUITargetAttribute : ScriptRuntime::Object
{
    int32_t m_TargetDisplays;

    // Stores a bit mask, not the display number: display 0 gives 1 and display 3 gives 8. The
    // shift needs a number from 0 to 31, and several displays could be joined by OR.
    void Constructor(int32_t display) { m_TargetDisplays = 1 << display; }
    static int32_t GetGUITargetAttrValue(ScriptRuntime::Object* type, ScriptRuntime::String* methodName);
};

// ---- layout tree -------------------------------------------------------------

enum GUILayoutConstraintKind : int32_t
{
    // The numbers are stored as they are in GUILayoutConstraint::m_Kind, so changing one changes
    // the meaning of constraints built with the old number.
    Constraint_ExactWidth = 0,
    Constraint_ExactHeight = 1,
    Constraint_WidthAtLeast = 2,
    Constraint_WidthAtMost = 3,
    Constraint_HeightAtLeast = 4,
    Constraint_HeightAtMost = 5,
    Constraint_WidthGrows = 6,
    Constraint_HeightGrows = 7,
    // The numbering jumps from 7 to 13, so code must not loop over the kinds or use them as
    // indices into a table of nine.
    Constraint_ChildSpacing = 13,
};

struct GUILayoutConstraint : ScriptRuntime::Object
{
    // Holds a GUILayoutConstraintKind as a plain integer; the kind also tells which type is boxed
    // in m_Value.
    int32_t m_Kind;
    ScriptRuntime::Object* m_Value; // a boxed Single or Int32, as the kind requires

    static GUILayoutConstraint* New(int32_t kind, ScriptRuntime::Object* value);
    void Constructor(int32_t kind, ScriptRuntime::Object* value);
    // The caller picks FloatValue or IntValue by the kind, since the box itself may hold either
    // type.
    float FloatValue();
    int32_t IntValue();
};

// Layout nodes: C++ virtual dispatch is not allowed in script structs, so the
// node kind is read from the script class (see EngineGUILayout.cpp).
struct GUILayoutItem : ScriptRuntime::Object
{
    // Limits in pixels on what the item may be given; m_Rect holds the place it ends up with.
    float m_MinWidth, m_MaxWidth, m_MinHeight, m_MaxHeight;
    Rect m_Rect;
    // Separate for the two axes, so an item can grow in width while its height stays put.
    int32_t m_StretchX, m_StretchY;
    GUIStyle* m_Style;

    static Rect s_PlaceholderRect;
    static int32_t s_DebugIndent;

    static GUILayoutItem* New(float minW, float maxW, float minH, float maxH, GUIStyle* style, ScriptRuntime::Array* constraints);
    void Constructor(float minW, float maxW, float minH, float maxH, GUIStyle* style);
    void ConstructorWithConstraints(float minW, float maxW, float minH, float maxH, GUIStyle* style, ScriptRuntime::Array* constraints);
    GUIStyle* get_style() { return m_Style; }
    void set_style(GUIStyle* style);

    // The virtual operations.
    RectOffset* get_margin();
    // Widths have to be settled before heights: content that wraps can't tell its height until it
    // knows the width it was given. A changed order would measure such items against an old width.
    void MeasureWidth();
    void MeasureHeight();
    void PlaceHorizontal(float x, float width);
    void PlaceVertical(float y, float height);
    void ApplyStyle(GUIStyle* style);
    void ApplyConstraints(ScriptRuntime::Array* constraints);
    ScriptRuntime::String* ToString();

    // The item's own behaviour of each (the base of the overrides).
    void ItemApplyStyle(GUIStyle* style);
    // Overrides call the Item versions directly. Going through ApplyStyle or ApplyConstraints
    // would choose by script class again, land back in the override and recurse.
    void ItemApplyConstraints(ScriptRuntime::Array* constraints);
};

// A layout node that holds other nodes and arranges them in a row or a column. As it is an item
// itself, stacks nest to form the tree.
struct GUILayoutStack : GUILayoutItem
{
    ScriptRuntime::ListObject* m_Items;
    // Chooses the axis along which the children follow one another; the other axis is shared by
    // them.
    bool m_Vertical;
    bool m_OriginAtZero;
    float m_Spacing;
    int32_t m_WindowID;
    int32_t m_Cursor;
    int32_t m_StretchCountX, m_StretchCountY;
    // Record that a size was asked for explicitly, which a size found by measuring the children
    // should not override.
    bool m_HasHeightConstraint;
    bool m_HasWidthConstraint;
    float m_ContentMinWidth, m_ContentMaxWidth, m_ContentMinHeight, m_ContentMaxHeight;
    RectOffset* m_Margin;

    void Constructor();
    int32_t Count() { return ScriptRuntime::ListCount(m_Items); }
    GUILayoutItem* ItemAt(int32_t index);
    // Moves just the index; the items and their measured sizes stay. NextItem hands items out by
    // position, so a pass must ask for them in the order in which they were added.
    void RewindCursor() { m_Cursor = 0; }
    void AddItem(GUILayoutItem* item);
    GUILayoutItem* NextItem();
    Rect LastItemRect();

    void StackMeasureWidth();
    void StackMeasureHeight();
    void StackPlaceHorizontal(float x, float width);
    void StackPlaceVertical(float y, float height);
    void StackApplyStyle(GUIStyle* style);
    void StackApplyConstraints(ScriptRuntime::Array* constraints);
    ScriptRuntime::String* StackToString();
};

// A stack whose content may be larger than the space it gets, so it keeps the natural size of the
// content beside the size it was given.
struct GUIScrollStack : GUILayoutStack
{
    float m_NaturalMinWidth, m_NaturalMaxWidth, m_NaturalMinHeight, m_NaturalMaxHeight;
    float m_ClientWidth, m_ClientHeight;
    // Two pairs of flags: the first tells in which directions scrolling is allowed, the second
    // which bars are shown. A direction can allow scrolling and show no bar.
    bool m_ScrollHorizontally, m_ScrollVertically;
    bool m_ShowHorizontalBar, m_ShowVerticalBar;
    GUIStyle* m_HorizontalBarStyle;
    GUIStyle* m_VerticalBarStyle;

    void Constructor();
    void ScrollMeasureWidth();
    void ScrollMeasureHeight();
    void ScrollPlaceHorizontal(float x, float width);
    void ScrollPlaceVertical(float y, float height);
};

// An item whose height follows from its width, as with wrapped text; it keeps its content so it
// can be measured again once the width is known.
struct GUIWrapItem : GUILayoutItem
{
    GUIContent* m_Content;
    // Kept apart from the inherited m_MinHeight and m_MaxHeight, so measuring can write those
    // without losing the values set from outside.
    float m_FixedMinHeight, m_FixedMaxHeight;

    void Constructor(GUIStyle* style, GUIContent* content, ScriptRuntime::Array* constraints);
    void WrapMeasureWidth();
    void WrapMeasureHeight();
};

// The layout data of one owner or window: the tree, the stacks still open while it is built, and
// the areas placed freely outside the normal flow.
struct GUILayoutStore : ScriptRuntime::Object
{
    GUILayoutStack* m_Top;
    ObjectStack* m_OpenStacks;
    GUILayoutStack* m_FreeAreas;

    static GUILayoutStore* New();
    void Constructor();
};

struct GUILayoutUtility
{
    // Two dictionaries because owners and windows number themselves independently: owner 5 and
    // window 5 are different stores. The window flag of SelectStore picks between them.
    static ScriptRuntime::DictionaryObject* s_OwnerStores;  // Int32 -> GUILayoutStore
    static ScriptRuntime::DictionaryObject* s_WindowStores; // Int32 -> GUILayoutStore
    // Class-wide, so starting a window's pass inside an owner's pass changes what the layout calls
    // refer to until the owner's store is selected again.
    static GUILayoutStore* s_CurrentStore;
    static Rect s_PlaceholderRect;
    static GUIStyle* s_GapStyle;

    static GUILayoutStore* Current();
    static GUILayoutStore* SelectStore(int32_t id, bool window);
    static void BeginPass(int32_t ownerID);
    static void BeginWindowPass(int32_t windowID, GUIStyle* style, ScriptRuntime::Array* constraints);
    static void ComputeLayout();
    static void ComputeScreenLayout();
    static void ComputeFreeAreas(GUILayoutStack* container);
    static void ComputeOne(GUILayoutStack* g);
    static GUILayoutStack* CreateStack(ScriptRuntime::Object* type);
    // Opens and closes have to balance: CloseStack takes no argument and can't tell which stack
    // its caller meant, so a missing call shifts the nesting of what follows.
    static GUILayoutStack* OpenStack(GUIStyle* style, ScriptRuntime::Array* constraints, ScriptRuntime::Object* type);
    static void CloseStack();
    static GUILayoutStack* OpenArea(GUIStyle* style, ScriptRuntime::Object* type);
    // The Reserve functions differ in what the caller knows: content to be measured, a fixed size,
    // or explicit limits.
    static Rect ReserveRect(GUIContent* content, GUIStyle* style);
    static Rect ReserveRectConstrained(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints);
    static Rect ReserveRectSized(float width, float height, GUIStyle* style, ScriptRuntime::Array* constraints);
    static Rect ReserveRectCore(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints);
    static Rect ReserveRectLimits(float minW, float maxW, float minH, float maxH, GUIStyle* style, ScriptRuntime::Array* constraints);
    static Rect LastRect();
    static GUIStyle* get_gapStyle();
};

// ---- controls ----------------------------------------------------------------

struct ScrollAreaState : ScriptRuntime::Object
{
    Rect m_Position;
    Rect m_VisibleRect;
    Rect m_ViewRect;
    Vector2 m_ScrollPosition;
    bool m_ApplyPosition;
};

// Declared ahead because the text field functions of GUI take an editor, while the full type
// stands further down.
struct TextEditor;

// The controls take their value as a parameter and return the new one. The caller has to store the
// result and pass it in again for the next event, or the user's change is lost.
struct GUI
{
    static float s_ScrollStep;
    static int32_t s_RepeatingScrollID;
    static int32_t s_TouchTextFieldID;
    // One hint per kind of control, passed to the control ID functions so that IDs of different
    // kinds are kept apart.
    static int32_t s_BoxHint, s_HeldButtonHint, s_SliderHint, s_GroupHint, s_ScrollAreaHint;
    static int32_t s_ScrollTrackSide;
    // To be compared with SystemClock::MonotonicTicks. One millisecond is 10,000 ticks, so a delay
    // of 250 ms adds 2,500,000.
    static int64_t s_NextRepeatTime; // ticks of 100 ns
    static GUISkin* s_ActiveSkin;
    // A stack because scroll areas nest: the one opened last is the one CloseScrollArea has to
    // finish.
    static ObjectStack* s_ScrollAreaStates;

    static GUISkin* get_activeSkin();
    static void set_activeSkin(GUISkin* skin);
    static void ApplySkin(GUISkin* skin);
    static void set_changed(bool value);
    static void set_enabled(bool value);
    static void DrawLabelText(Rect position, ScriptRuntime::String* text, GUIStyle* style);
    static void DrawLabel(Rect position, GUIContent* content, GUIStyle* style);
    static void DrawBox(Rect position, GUIContent* content, GUIStyle* style);
    static bool PushButtonDefault(Rect position, GUIContent* content);
    static bool PushButtonText(Rect position, ScriptRuntime::String* text, GUIStyle* style);
    static bool PushButton(Rect position, GUIContent* content, GUIStyle* style);
    static bool HeldButton(Rect position, GUIContent* content, GUIStyle* style, int32_t focus);
    static float HorizontalValueSlider(Rect position, float value, float left, float right, GUIStyle* slider, GUIStyle* thumb);
    // Shared by sliders and scroll bars. The size separates them: a plain slider has no thumb
    // extent in value units, a scroll bar has one.
    static float ValueSlider(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb, bool horizontal,
        int32_t id);
    static float HorizontalScroller(Rect position, float value, float size, float left, float right, GUIStyle* style);
    static float VerticalScroller(Rect position, float value, float size, float top, float bottom, GUIStyle* style);
    static float ScrollBar(Rect position, float value, float size, float left, float right, GUIStyle* track, GUIStyle* thumb, GUIStyle* first,
        GUIStyle* second, bool horizontal);
    static bool ScrollStepButton(int32_t scrollbarID, Rect position, GUIStyle* style);
    // To be paired with CloseGroup, which takes no argument and therefore closes the innermost
    // group.
    static void OpenGroup(Rect position, GUIContent* content, GUIStyle* style);
    static void CloseGroup();
    static Vector2 OpenScrollArea(Rect position, Vector2 scroll, Rect view, bool alwaysH, bool alwaysV, GUIStyle* hStyle, GUIStyle* vStyle,
        GUIStyle* background);
    static void CloseScrollArea(bool handleWheel);
    static Rect ShowModalWindow(int32_t id, Rect clientRect, ScriptRuntime::DelegateObject* function, ScriptRuntime::String* caption,
        GUIStyle* style);
    // Takes a full content and the skin as arguments, where ShowModalWindow takes a caption
    // string.
    static Rect RunModalWindow(int32_t id, Rect clientRect, ScriptRuntime::DelegateObject* function, GUIContent* content, GUIStyle* style,
        GUISkin* skin);
    static void CallWindowDelegate(ScriptRuntime::DelegateObject* function, int32_t windowID, int32_t ownerID, GUISkin* skin,
        int32_t forceSize, float width, float height, GUIStyle* style);
    static int32_t get_scrollTrackSide() { return s_ScrollTrackSide; }
    static void set_scrollTrackSide(int32_t value) { s_ScrollTrackSide = value; }
    static int64_t get_nextRepeatTime() { return s_NextRepeatTime; }
    static void set_nextRepeatTime(int64_t value) { s_NextRepeatTime = value; }
    static bool get_usePageScrollbars();

    // Text fields.
    static ScriptRuntime::String* EditText(Rect position, ScriptRuntime::String* text, GUIStyle* style);
    static void RunTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style);
    // The general form of RunTextField, with two more arguments for masked fields.
    static void RunTextFieldMasked(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
        ScriptRuntime::String* maskText, char16_t maskChar);
    static ScriptRuntime::String* MaskedText(ScriptRuntime::String* password, char16_t mask);
    // Touch and desktop input are handled apart because a touch device edits through an on-screen
    // keyboard; the desktop version has no mask parameters.
    static void TextFieldTouchInput(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
        ScriptRuntime::String* maskText, char16_t maskChar, TextEditor* editor);
    static void TextFieldDesktopInput(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
        TextEditor* editor);
};

// The drag state of one slider, kept per control ID between events.
struct SliderState : ScriptRuntime::Object
{
    // With dragStartValue this lets a drag event work out the value from where the drag began.
    // Adding up small steps from event to event would let rounding errors grow.
    float dragStartPos; // along the slider's axis, relative to the control
    float dragStartValue;
    bool isDragging;
};

// The time sources of the GUI: the local date and time for scripts, and the
// steady clock that paging and held-button repeats run on (a wall-clock step
// cannot stall them).
struct SystemClock
{
    static ScriptRuntime::DateTime get_now();
    // Ticks of 100 ns (whole milliseconds) of the engine's real time since start-up.
    static int64_t MonotonicTicks();
};

// One slider or scroll bar for the current event: drawn, grabbed, dragged or
// paged; made fresh for every event, the drag state lives in SliderState.
struct SliderHandler
{
    // The inputs of one event. Since the handler is rebuilt for the next event, a value changed
    // here is lost unless Handle returns it.
    Rect position;
    float currentValue;
    float size; // the thumb's extent in value units; 0 turns paging off
    float start, end; // start may be above end
    GUIStyle* slider;
    GUIStyle* thumb;
    bool horizontal;
    int32_t id;

    // Slider and scroll bar differ here in their arguments alone; a size of 0 makes a plain
    // slider.
    void Constructor(Rect position, float currentValue, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb, bool horizontal,
        int32_t id);
    // The control's value after the current event.
    float Handle();

    // The measuring methods are const and can be called in any order, as they leave the handler's
    // fields unchanged.
    float ThumbSize() const;
    // 0 when the trough has no usable length or the range is empty.
    float PixelsPerValue() const;
    // Needed because start may be above end: on a slider that runs from 100 down to 0, start can't
    // serve as the lower limit.
    float MinValue() const;
    float MaxValue() const;
    float Clamp(float value) const;
    // Clamps a copy and leaves currentValue as the caller passed it, so a value out of range can
    // still be told from a corrected one.
    float ClampedValue() const { return Clamp(currentValue); }
    Rect ThumbRect() const;
    // The thumb widened to at least 12 pixels each way around its centre.
    Rect ThumbHitRect() const;

private:
    // The ratio without the guard of PixelsPerValue. Other code should use the guarded one and
    // test it for 0 before dividing by it.
    float RawPixelsPerValue() const;
    float MousePosition() const;
    float ValueAtMouse() const;
    int32_t CurrentTroughSide() const;
    float PageMovementValue() const;
    bool SupportsPaging() const;
    // Compares exactly: 3 to 3 is empty, while 0 to 0.001 is a very short range that still counts
    // as one.
    bool IsEmptySlider() const { return start == end; }
    // Returns the object stored under the control ID, not a part of this handler, which is why
    // const methods such as StartDrag can change the drag.
    SliderState* State() const;
    void StartDrag(float value) const;
    float OnPointerDown();
    float OnPointerDrag();
    float OnPointerUp();
    float OnRepaint();
};

struct GUIClip
{
    // Pushes and pops must balance, since PopClip takes no argument and removes the innermost
    // clip.
    static void PushClip(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    static void PopClip();
    static void Internal_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    static void Internal_Pop();
};

struct GUILayer : Behaviour
{
    ScriptRuntime::Object* HitTest(Vector3 screenPosition);
};

// The controls of GUI without a rectangle: the layout tree supplies it. The constraints array
// carries what the caller asks of the size, built with the functions at the end of this struct.
struct GUIAutoLayout
{
    static void LayoutLabel(ScriptRuntime::String* text, ScriptRuntime::Array* constraints);
    static void LayoutLabelStyled(ScriptRuntime::String* text, GUIStyle* style, ScriptRuntime::Array* constraints);
    static void LabelCore(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints);
    // Passes its arguments on unchanged, so a box has no shorter form that fills in a style.
    static void LayoutBox(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints) { BoxCore(content, style, constraints); }
    static void BoxCore(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints);
    static bool LayoutButton(ScriptRuntime::String* text, ScriptRuntime::Array* constraints);
    static bool LayoutButtonStyled(ScriptRuntime::String* text, GUIStyle* style, ScriptRuntime::Array* constraints);
    static bool LayoutButtonContent(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints);
    static bool ButtonCore(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints);
    static ScriptRuntime::String* LayoutTextField(ScriptRuntime::String* text, GUIStyle* style, ScriptRuntime::Array* constraints);
    static ScriptRuntime::String* TextFieldCore(ScriptRuntime::String* text, int32_t maxLength, bool multiline, GUIStyle* style,
        ScriptRuntime::Array* constraints);
    static float LayoutHorizontalSlider(float value, float left, float right, GUIStyle* slider, GUIStyle* thumb, ScriptRuntime::Array* constraints);
    static float HorizontalSliderCore(float value, float left, float right, GUIStyle* slider, GUIStyle* thumb, ScriptRuntime::Array* constraints);
    static void AddGap(float size);
    static void AddFlexibleGap();
    // Closed by CloseRow, as OpenColumn is by CloseColumn. Rows and columns may nest, but have to
    // be closed in the reverse order of opening.
    static void OpenRow(ScriptRuntime::Array* constraints);
    static void OpenRowStyled(GUIStyle* style, ScriptRuntime::Array* constraints);
    static void OpenRowFull(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints);
    static void CloseRow();
    static void OpenColumn(ScriptRuntime::Array* constraints);
    static void OpenColumnFull(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints);
    static void CloseColumn();
    static void OpenArea(Rect screenRect);
    static void OpenAreaStyled(Rect screenRect, GUIStyle* style);
    static void OpenAreaFull(Rect screenRect, GUIContent* content, GUIStyle* style);
    static void CloseArea();
    static Vector2 OpenScrollArea(Vector2 scroll, ScriptRuntime::Array* constraints);
    static Vector2 OpenScrollAreaFull(Vector2 scroll, bool alwaysH, bool alwaysV, GUIStyle* hStyle, GUIStyle* vStyle, GUIStyle* background,
        ScriptRuntime::Array* constraints);
    // The usual way to close: it lets the area react to the mouse wheel. Pass false to
    // CloseScrollAreaWheel to leave the wheel to an enclosing area.
    static void CloseScrollArea() { CloseScrollAreaWheel(true); }
    static void CloseScrollAreaWheel(bool handleWheel);
    // This and the four functions below make entries for the constraints arrays; they change no
    // layout by themselves.
    static GUILayoutConstraint* FixWidth(float width);
    static GUILayoutConstraint* FixHeight(float height);
    static GUILayoutConstraint* AtLeastWidth(float width);
    static GUILayoutConstraint* GrowWidth(bool grow);
    static GUILayoutConstraint* GrowHeight(bool grow);
};

// The operations of the text editor, as its key tables store them.
enum TextEditOperation : int32_t
{
    // Numbered from 0, so TextEdit_MoveTextEnd is 7. The numbers are stored in s_KeyOperations; a
    // name inserted in the middle would shift those after it.
    TextEdit_MoveLeft = 0, TextEdit_MoveRight, TextEdit_MoveUp, TextEdit_MoveDown, TextEdit_MoveLineStart, TextEdit_MoveLineEnd,
    TextEdit_MoveTextStart, TextEdit_MoveTextEnd,
    // Starts again at 10, leaving 8 and 9 free. Counting on from here, TextEdit_SelectLeft is 18
    // and TextEdit_SelectTextEnd is 23.
    TextEdit_MoveVisualLineStart = 10, TextEdit_MoveVisualLineEnd, TextEdit_MoveWordLeft, TextEdit_MoveWordRight, TextEdit_MoveParagraphForward,
    TextEdit_MoveParagraphBackward, TextEdit_MoveToStartOfNextWord, TextEdit_MoveToEndOfPreviousWord, TextEdit_SelectLeft, TextEdit_SelectRight,
    TextEdit_SelectUp, TextEdit_SelectDown, TextEdit_SelectTextStart, TextEdit_SelectTextEnd,
    // Leaves 24 and 25 free. From here TextEdit_Delete is 36 and the last name,
    // TextEdit_SelectNone, is 45, so a table indexed by operation needs 46 entries with four
    // unused.
    TextEdit_ExpandSelectionToVisualLineStart = 26, TextEdit_ExpandSelectionToVisualLineEnd, TextEdit_SelectToVisualLineStart,
    TextEdit_SelectToVisualLineEnd, TextEdit_SelectWordLeft, TextEdit_SelectWordRight, TextEdit_SelectToEndOfPreviousWord,
    TextEdit_SelectToStartOfNextWord, TextEdit_SelectParagraphBackward, TextEdit_SelectParagraphForward, TextEdit_Delete, TextEdit_Backspace,
    TextEdit_DeleteWordBack, TextEdit_DeleteWordForward, TextEdit_DeleteLineBack, TextEdit_Cut, TextEdit_Copy, TextEdit_Paste, TextEdit_SelectAll,
    TextEdit_SelectNone,
};

// The editing state behind one immediate-mode text field, kept per control
// ID: the text (in a GUIContent), cursor and anchor, the field's rectangle
// and style, and a scroll offset that keeps the cursor in view. Every index
// write is clamped to 0..length.
struct TextEditor : ScriptRuntime::Object
{
    TouchScreenKeyboard* touchKeyboard; // the on-screen keyboard of touch devices, kept here by the field
    int32_t controlID;
    GUIStyle* style;
    bool multiline;
    bool hasHorizontalCursorPos;
    bool isPasswordField;
    bool hasFocus;
    Vector2 scrollOffset;
    GUIContent* content;
    Rect m_Position;
    // Cursor and anchor may stand in either order: 2 and 5 mark the same three characters, 2 to 4,
    // as 5 and 2 do. Code that cuts out the text has to take the smaller as the start.
    int32_t m_CursorIndex;
    int32_t m_SelectIndex;
    bool m_RevealCursor;
    Vector2 graphicalCursorPos;
    Vector2 graphicalSelectCursorPos;
    bool m_MouseDragSelectsWholeWords;
    int32_t m_DblClickInitPos;
    uint8_t m_DblClickSnap; // 0 words, 1 paragraphs
    bool m_bJustSelected;
    int32_t m_iAltCursorPos;
    // The saved text with its cursor and anchor. The three belong together, as the indices fit
    // this text and may lie outside a later one.
    ScriptRuntime::String* oldText;
    int32_t oldPos;
    int32_t oldSelectPos;

    // Key events with the operation each triggers, built on first use.
    static ScriptRuntime::Array* s_KeyEvents;     // Event[]
    // Runs parallel to s_KeyEvents: entry i here is the operation for event i there, so the two
    // have to be written together.
    static ScriptRuntime::Array* s_KeyOperations; // Int32[]
    static int32_t s_KeyCount;

    void Constructor();
    ScriptRuntime::String* get_text();
    void set_text(ScriptRuntime::String* value);
    Rect get_position() const { return m_Position; }
    void set_position(Rect value);
    int32_t get_cursorIndex() const { return m_CursorIndex; }
    // On a text of 5 characters a write of 9 stores 5 and a write of -1 stores 0. Set the text
    // before the indices, or they are clamped to the old length.
    void set_cursorIndex(int32_t value);
    int32_t get_selectIndex() const { return m_SelectIndex; }
    void set_selectIndex(int32_t value);
    // Equal indices mean a bare cursor with nothing selected, wherever it stands.
    bool get_hasSelection() const { return m_CursorIndex != m_SelectIndex; }
    bool get_revealCursor() const { return m_RevealCursor; }
    void ClearCursorPos();

    void OnFocus();
    void OnLostFocus();
    void DetectFocusChange();
    bool HandleKeyEvent(Event* e);
    // True only when the text changed.
    bool PerformOperation(int32_t operation);
    // Reports whether there was something to delete, so a caller such as a backspace knows whether
    // to remove a single character instead.
    bool DeleteSelection();
    // Raises ArgumentNullException for null before anything is deleted.
    void ReplaceSelection(ScriptRuntime::String* replace);
    void Insert(char16_t c);
    void MoveCursorToPosition(Vector2 cursorPosition);
    void SelectToPosition(Vector2 cursorPosition);
    void SelectCurrentWord();
    void SelectCurrentParagraph();
    void MouseDragSelectsWholeWords(bool on);
    // Takes 0 for words or 1 for paragraphs; the number is stored unchecked.
    void SetDoubleClickSnapping(uint8_t snapping) { m_DblClickSnap = snapping; }
    void UpdateScrollOffsetIfNeeded(Event* e);
    void UpdateScrollOffset();
    void DrawCursor(ScriptRuntime::String* newText);
    void SaveBackup();
    void CaptureCursorPixelPositions();

    // The operations, one method each (Algorithms of the key tables).
    void MoveLeft();
    void MoveRight();
    void MoveUp();
    void MoveDown();
    void MoveLineStart();
    void MoveLineEnd();
    void MoveTextStart();
    void MoveTextEnd();
    void MoveVisualLineStart();
    void MoveVisualLineEnd();
    void MoveWordLeft();
    void MoveWordRight();
    void MoveParagraphForward();
    void MoveParagraphBackward();
    void MoveToStartOfNextWord();
    void MoveToEndOfPreviousWord();
    void SelectLeft();
    void SelectRight();
    void SelectUp();
    void SelectDown();
    void SelectTextStart();
    void SelectTextEnd();
    // Has a counterpart in SelectToVisualLineStart; the two are separate operations, 26 and 28 in
    // the key tables, and can't stand in for one another.
    void ExpandSelectionToVisualLineStart();
    void ExpandSelectionToVisualLineEnd();
    void SelectToVisualLineStart();
    void SelectToVisualLineEnd();
    void SelectWordLeft();
    void SelectWordRight();
    void SelectToEndOfPreviousWord();
    void SelectToStartOfNextWord();
    void SelectParagraphBackward();
    void SelectParagraphForward();
    bool Delete();
    bool Backspace();
    bool DeleteWordBack();
    bool DeleteWordForward();
    bool DeleteLineBack();
    bool Cut();
    // Returns nothing, unlike Cut and Paste, because copying leaves the text as it is;
    // PerformOperation has no change to report for it.
    void Copy();
    bool Paste();
    void SelectAll();
    void SelectNone();

    // Concerns lines as the text has them, ended by a line feed. The two visual-line functions
    // below follow the lines as drawn, where wrapping adds breaks.
    int32_t IndexOfEndOfLine(int32_t startIndex);
    int32_t GetVisualLineStart(int32_t index);
    int32_t GetVisualLineEnd(int32_t index);
    int32_t FindStartOfNextWord(int32_t p);
    int32_t FindEndOfPreviousWord(int32_t p);
    int32_t SkipToWordEnd(int32_t p);
    int32_t SkipToWordStart(int32_t p);
    // The direction lets one function serve both ways: a step of 1 walks towards the end, a step
    // of -1 towards the start.
    int32_t FindEndOfClassification(int32_t p, int32_t dir);
    // 0 letters, decimal digits and the apostrophe; 3 white space; 1 the rest.
    static int32_t ClassifyChar(char16_t c);
    static bool IsWordChar(char16_t c);
    static ScriptRuntime::String* ReplaceNewlinesWithSpaces(ScriptRuntime::String* value);
    static void InitKeyBindings();
    // Adds one pair to the key tables; both arrays and s_KeyCount have to move together.
    static void MapKey(const char* key, int32_t operation);

private:
    // The upper limit is the length itself, not the last character, because a cursor may stand
    // behind the text.
    int32_t ClampTextIndex(int32_t index);
    int32_t Length();
    char16_t CharAt(int32_t index);
    // The class library's backward search from `start`; -1 when there is none.
    int32_t LastLineFeedAtOrBefore(int32_t start);
    void SetText(const std::u16string& text);
};

// The event of the running pass; raises a null reference when there is none.
Event* CurrentGUIEvent();
EventType CurrentGUIEventType();
// Round half to even, as every GUI rounding does.
float RoundHalfEven(float value);

void DefineGUI(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
