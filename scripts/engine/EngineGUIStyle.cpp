// GUI styles: the script handle on an engine style with cached handles on its
// states and offsets, drawing and measuring through the engine, and the
// rectangle offsets and style states themselves.
#include <cmath>
#include <cstdio>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineGUIInternal.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
// ---- RectOffset -----------------------------------------------------------------

RectOffset* RectOffset::NewView(GUIStyle* owner, void* handle)
{
    // The engine's init call for offsets is not run on this path: the new object gets its handle
    // from ConstructorView and works on the offset inside the style.
    auto* offset = NewGUIObject<RectOffset>(kGUIClassRectOffset);
    offset->ConstructorView(owner, handle);
    return offset;
}

// Sets up an offset that stands on its own. It does not touch m_SourceStyle, and Cleanup frees the
// engine side only while that field is null.
void RectOffset::_ctor() { EngineCall::RectOffset_Init(this); }

void RectOffset::ConstructorEdges(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    // The setters below are engine calls on this object, so the engine side has to be initialised
    // before the first of them. Note the argument order: left, right, top, bottom.
    _ctor();
    set_left(left);
    set_right(right);
    set_top(top);
    set_bottom(bottom);
}

Rect RectOffset::Remove(Rect rect)
{
    // The engine writes its result through the last pointer. The input goes in as a pointer to
    // this method's own copy, so the caller's rectangle stays as it was.
    Rect out{};
    EngineCall::RectOffset_INTERNAL_CALL_Remove(this, &rect, &out);
    return out;
}

ScriptRuntime::String* RectOffset::ToString()
{
    // The fixed characters come to 24 and four 32-bit numbers need at most 11 each, so the longest
    // text is 68 characters plus the terminator and fits in 96. More fields would need a new
    // count.
    char text[96];
    std::snprintf(text, sizeof(text), "RectOffset (l:%d r:%d t:%d b:%d)", int(get_left()), int(get_right()), int(get_top()), int(get_bottom()));
    return ScriptRuntime::NewString(text);
}

void RectOffset::ConstructorView(GUIStyle* owner, void* handle)
{
    // The owner is more than a back reference: a non-null value here is what marks the offset as a
    // view and keeps Cleanup from freeing the handle.
    m_SourceStyle = owner;
    m_Ptr = handle;
}

// A view never frees: the offset belongs to its style.
void RectOffset::Cleanup()
{
    if (m_SourceStyle == nullptr)
        EngineCall::RectOffset_Cleanup(this);
}

// Finalizing goes through Cleanup so that the ownership test applies here too; calling the engine
// directly would free an offset that a style still uses.
void RectOffset::Finalize() { Cleanup(); }

int32_t RectOffset::get_left() { return EngineCall::RectOffset_get_left(this); }
void RectOffset::set_left(int32_t value) { EngineCall::RectOffset_set_left(this, value); }
int32_t RectOffset::get_right() { return EngineCall::RectOffset_get_right(this); }
void RectOffset::set_right(int32_t value) { EngineCall::RectOffset_set_right(this, value); }
int32_t RectOffset::get_top() { return EngineCall::RectOffset_get_top(this); }
void RectOffset::set_top(int32_t value) { EngineCall::RectOffset_set_top(this, value); }
int32_t RectOffset::get_bottom() { return EngineCall::RectOffset_get_bottom(this); }
void RectOffset::set_bottom(int32_t value) { EngineCall::RectOffset_set_bottom(this, value); }
// The engine works out the combined value for an axis; it is not added up here from the edge
// getters.
int32_t RectOffset::get_horizontal() { return EngineCall::RectOffset_get_horizontal(this); }
int32_t RectOffset::get_vertical() { return EngineCall::RectOffset_get_vertical(this); }

// ---- GUIStyleState --------------------------------------------------------------

void GUIStyleState::Constructor() { EngineCall::GUIStyleState_Init(this); }

void GUIStyleState::ConstructorView(GUIStyle* style, void* handle)
{
    // As with RectOffset, a non-null style marks a view on data inside that style. Finalize reads
    // this field to decide whether there is anything to free.
    m_SourceStyle = style;
    m_NativePtr = handle;
}

// Builds the script object for a state the first time GUIStyle::GetState needs it. The object
// wraps the given handle and takes its background from the engine.
GUIStyleState* GUIStyleState::FromStyle(GUIStyle* style, void* handle)
{
    auto* state = NewGUIObject<GUIStyleState>(kGUIClassStyleState);
    state->ConstructorView(style, handle);
    // The call takes the state object itself, so the handle must already be stored by
    // ConstructorView when it runs.
    state->m_Background = EngineCall::GUIStyleState_GetBackgroundInternal(state);
    return state;
}

// Does the same work as FromStyle but reads the background through the engine's deserialization
// variant. BindAfterLoad uses it, while states fetched on demand go through FromStyle.
GUIStyleState* GUIStyleState::FromLoadedStyle(GUIStyle* style, void* handle)
{
    auto* state = NewGUIObject<GUIStyleState>(kGUIClassStyleState);
    state->ConstructorView(style, handle);
    state->m_Background = EngineCall::GUIStyleState_GetBackgroundInternalFromDeserialization(state);
    return state;
}

void GUIStyleState::Finalize()
{
    // Only a state without a source style releases its engine side; the memory behind a view goes
    // with its style.
    if (m_SourceStyle == nullptr)
        EngineCall::GUIStyleState_Cleanup(this);
}

void GUIStyleState::set_background(ScriptRuntime::Object* texture)
{
    // The engine's value and the script-side reference are set together, so that m_Background
    // keeps matching what FromStyle would read back.
    EngineCall::GUIStyleState_SetBackgroundInternal(this, texture);
    m_Background = texture;
}

void GUIStyleState::set_textColor(Color value) { EngineCall::GUIStyleState_INTERNAL_set_textColor(this, &value); }

// ---- GUIStyle -------------------------------------------------------------------

bool GUIStyle::s_ShowKeyboardFocus = true;
// Maps a state index to the field that caches it. The same index goes to the engine in GetState,
// SetState and BindAfterLoad, so the order here must match the engine's: index 4, for example, is
// m_OnNormal. Swapping entries would file a state under the wrong name.
GUIStyleState* GUIStyle::* const GUIStyle::kStateFields[8] = {&GUIStyle::m_Normal,   &GUIStyle::m_Hover,   &GUIStyle::m_Active,
                                                              &GUIStyle::m_Focused,  &GUIStyle::m_OnNormal, &GUIStyle::m_OnHover,
                                                              &GUIStyle::m_OnActive, &GUIStyle::m_OnFocused};
GUIStyle* GUIStyle::s_None = nullptr;

GUIStyle* GUIStyle::New()
{
    auto* style = NewGUIObject<GUIStyle>(kGUIClassStyle);
    style->_ctor();
    return style;
}

GUIStyle* GUIStyle::none()
{
    // Created on first use and then shared. Each caller gets the same object, so a change made to
    // it through one caller shows up for the others.
    if (s_None == nullptr)
        s_None = New();
    return s_None;
}

void GUIStyle::_ctor() { EngineCall::GUIStyle_Init(this); }
// The copying happens in the engine. The cached state, offset and font fields are not filled here;
// GetState and GetOffset fetch their handles when first asked.
void GUIStyle::ConstructorCopy(GUIStyle* other) { EngineCall::GUIStyle_InitCopy(this, other); }
void GUIStyle::Cleanup() { EngineCall::GUIStyle_Cleanup(this); }
void GUIStyle::Finalize() { Cleanup(); }

void GUIStyle::BindAfterLoad()
{
    // Uses the font getter meant for the loading thread, not the GetFontInternal call behind
    // get_font.
    m_CachedFont = static_cast<Font*>(EngineCall::GUIStyle_GetFontInternalDuringLoadingThread(this));
    // Fills all eight state fields at once and replaces whatever they held, unlike GetState, which
    // fetches one state when it is asked for.
    for (int32_t k = 0; k < 8; ++k)
    {
        void* handle = nullptr;
        EngineCall::GUIStyle_INTERNAL_CALL_GetStyleStatePtr(this, k, &handle);
        // Index k picks the field through the table, so k = 2 stores into m_Active. Passing this
        // as the owner makes the state a view that does not free the handle.
        this->*kStateFields[k] = GUIStyleState::FromLoadedStyle(this, handle);
    }
}

GUIStyleState* GUIStyle::GetState(int32_t index)
{
    // This is a reference to the style's own field, so the assignment below stores the new state
    // in the style. The index goes straight into the table and must lie between 0 and 7.
    GUIStyleState*& cache = this->*kStateFields[index];
    // Only the first request for a state asks the engine for its handle. Later requests return the
    // same object, so references handed out earlier stay in step with the style.
    if (cache == nullptr)
    {
        void* handle = nullptr;
        EngineCall::GUIStyle_INTERNAL_CALL_GetStyleStatePtr(this, index, &handle);
        cache = GUIStyleState::FromStyle(this, handle);
    }
    return cache;
}

void GUIStyle::SetState(int32_t index, GUIStyleState* state)
{
    // The state's handle is read below, so null has to be turned into a script exception before
    // that.
    if (state == nullptr)
        ScriptRuntime::ThrowNullReference();
    EngineCall::GUIStyle_AssignStyleState(this, index, state->m_NativePtr);
}

// The caller passes its own field by reference along with the matching engine index. By the
// setters below, 0 is border, 1 margin, 2 padding and 3 overflow; a field paired with another
// index would show the wrong offset.
RectOffset* GUIStyle::GetOffset(RectOffset*& cache, int32_t index)
{
    if (cache == nullptr)
    {
        void* handle = nullptr;
        EngineCall::GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(this, index, &handle);
        // With this style as owner, the new offset is a view and leaves the engine's memory alone
        // when it is finalized.
        cache = RectOffset::NewView(this, handle);
    }
    return cache;
}

namespace
{
void* OffsetHandle(RectOffset* value)
{
    // Shared by the four offset setters. It runs while their arguments are evaluated, so a null
    // offset throws before the engine call is made and the style stays unchanged.
    if (value == nullptr)
        ScriptRuntime::ThrowNullReference();
    return value->m_Ptr;
}
} // namespace

// The number selects the offset to replace, and these four must agree with the indices that reach
// GetOffset.
void GUIStyle::set_border(RectOffset* value) { EngineCall::GUIStyle_AssignRectOffset(this, 0, OffsetHandle(value)); }
void GUIStyle::set_margin(RectOffset* value) { EngineCall::GUIStyle_AssignRectOffset(this, 1, OffsetHandle(value)); }
void GUIStyle::set_padding(RectOffset* value) { EngineCall::GUIStyle_AssignRectOffset(this, 2, OffsetHandle(value)); }
void GUIStyle::set_overflow(RectOffset* value) { EngineCall::GUIStyle_AssignRectOffset(this, 3, OffsetHandle(value)); }

ScriptRuntime::String* GUIStyle::get_name() { return EngineCall::GUIStyle_get_name(this); }
void GUIStyle::set_name(ScriptRuntime::String* value) { EngineCall::GUIStyle_set_name(this, value); }
int32_t GUIStyle::get_imagePosition() { return EngineCall::GUIStyle_get_imagePosition(this); }
void GUIStyle::set_imagePosition(int32_t value) { EngineCall::GUIStyle_set_imagePosition(this, value); }
int32_t GUIStyle::get_alignment() { return EngineCall::GUIStyle_get_alignment(this); }
void GUIStyle::set_alignment(int32_t value) { EngineCall::GUIStyle_set_alignment(this, value); }
bool GUIStyle::get_wordWrap() { return EngineCall::GUIStyle_get_wordWrap(this); }
void GUIStyle::set_wordWrap(bool value) { EngineCall::GUIStyle_set_wordWrap(this, value); }
int32_t GUIStyle::get_clipping() { return EngineCall::GUIStyle_get_clipping(this); }
void GUIStyle::set_clipping(int32_t value) { EngineCall::GUIStyle_set_clipping(this, value); }
float GUIStyle::get_fixedWidth() { return EngineCall::GUIStyle_get_fixedWidth(this); }
void GUIStyle::set_fixedWidth(float value) { EngineCall::GUIStyle_set_fixedWidth(this, value); }
float GUIStyle::get_fixedHeight() { return EngineCall::GUIStyle_get_fixedHeight(this); }
void GUIStyle::set_fixedHeight(float value) { EngineCall::GUIStyle_set_fixedHeight(this, value); }
bool GUIStyle::get_stretchWidth() { return EngineCall::GUIStyle_get_stretchWidth(this); }
void GUIStyle::set_stretchWidth(bool value) { EngineCall::GUIStyle_set_stretchWidth(this, value); }
bool GUIStyle::get_stretchHeight() { return EngineCall::GUIStyle_get_stretchHeight(this); }
void GUIStyle::set_stretchHeight(bool value) { EngineCall::GUIStyle_set_stretchHeight(this, value); }
int32_t GUIStyle::get_fontSize() { return EngineCall::GUIStyle_get_fontSize(this); }
void GUIStyle::set_fontSize(int32_t value) { EngineCall::GUIStyle_set_fontSize(this, value); }
int32_t GUIStyle::get_fontStyle() { return EngineCall::GUIStyle_get_fontStyle(this); }
void GUIStyle::set_fontStyle(int32_t value) { EngineCall::GUIStyle_set_fontStyle(this, value); }
bool GUIStyle::get_richText() { return EngineCall::GUIStyle_get_richText(this); }
void GUIStyle::set_richText(bool value) { EngineCall::GUIStyle_set_richText(this, value); }

Vector2 GUIStyle::get_contentOffset()
{
    // Struct values cross into the engine by pointer, so the getter supplies a zeroed local for
    // the engine to fill in.
    Vector2 v{};
    EngineCall::GUIStyle_INTERNAL_get_contentOffset(this, &v);
    return v;
}

void GUIStyle::set_contentOffset(Vector2 value) { EngineCall::GUIStyle_INTERNAL_set_contentOffset(this, &value); }

Vector2 GUIStyle::get_clipOffset()
{
    Vector2 v{};
    EngineCall::GUIStyle_INTERNAL_get_Internal_clipOffset(this, &v);
    return v;
}

void GUIStyle::set_clipOffset(Vector2 value) { EngineCall::GUIStyle_INTERNAL_set_Internal_clipOffset(this, &value); }

// Asks the engine each time; m_CachedFont is not consulted.
Font* GUIStyle::get_font() { return static_cast<Font*>(EngineCall::GUIStyle_GetFontInternal(this)); }

void GUIStyle::set_font(Font* value)
{
    EngineCall::GUIStyle_SetFontInternal(this, value);
    // Keeps the script-side reference equal to the font just given to the engine, as BindAfterLoad
    // does after loading.
    m_CachedFont = value;
}

// Rounds to a whole number with ties going to the even one: 14.5 gives 14 and 15.5 gives 16.
float GUIStyle::get_lineHeight() { return RoundHalfEven(EngineCall::GUIStyle_Internal_GetLineHeight(m_NativePtr)); }

// True only when no fixed height is set, words wrap and the image position is not 2. A fixed
// height of 30 ends the test at once, since the height then cannot depend on the width.
bool GUIStyle::get_heightFollowsWidth() { return get_fixedHeight() == 0 && get_wordWrap() && get_imagePosition() != 2; }

void GUIStyle::DrawContent(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // The engine takes the flags as integers in one argument block, filled by position. The order
    // of the values must therefore match the declaration of Internal_DrawArguments.
    Internal_DrawArguments arguments{m_NativePtr, position, isHover ? 1 : 0, isActive ? 1 : 0, on ? 1 : 0, hasKeyboardFocus ? 1 : 0};
    EngineCall::GUIStyle_Internal_Draw(content, &arguments);
}

void GUIStyle::Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // Draws the style without caption or image by passing the shared empty content; writing to
    // that object would make something appear here.
    DrawContent(position, GUIContent::none(), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::DrawText(Rect position, ScriptRuntime::String* text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // TempCaption hands out one shared object that its next call overwrites. That works because
    // the content is needed only until this draw returns.
    DrawContent(position, GUIContent::TempCaption(text), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::DrawImage(Rect position, ScriptRuntime::Object* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    DrawContent(position, GUIContent::TempImage(image), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::DrawForControl(Rect position, GUIContent* content, int32_t controlID) { DrawForControlOn(position, content, controlID, false); }

void GUIStyle::DrawForControlOn(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    // Missing content is logged and skipped here, so one bad control does not end the whole pass
    // with an exception.
    if (content == nullptr)
    {
        DebugApi::LogError(Literal("A GUIStyle was asked to draw without content; nothing drawn."));
        return;
    }
    EngineCall::GUIStyle_INTERNAL_CALL_Internal_Draw2(m_NativePtr, &position, content, controlID, on);
}

void GUIStyle::SetMouseTooltip(ScriptRuntime::String* tooltip, Rect screenRect)
{
    EngineCall::GUIStyle_INTERNAL_CALL_SetMouseTooltip(this, tooltip, &screenRect);
}

namespace
{
// The caret colour of the current moment: transparent in the dark half of the flash.
Color CaretColor()
{
    GUISkin* skin = GUISkin::s_CurrentSkin;
    // Without a live skin there are no settings to read, so the caret is plain white and does not
    // blink.
    if (!ObjectIsAlive(skin))
        return Color{1, 1, 1, 1};
    const float period = skin->m_Settings->get_caretBlinkPeriod();
    // Time since the flash offset, reduced to a position within the current blink. With a period
    // of 1 and 3.3 seconds elapsed the phase is 0.3, so the caret shows; at 3.7 seconds it is 0.7
    // and the caret is transparent.
    const float phase = std::fmod(EngineCall::Time_get_realtimeSinceStartup() - EngineCall::GUIStyle_Internal_GetCursorFlashOffset(), period);
    // The zero test must stay first. With a period of 0 the fmod above yields NaN, and this test
    // gives a steady caret before the phase is used.
    if (period == 0 || phase / period < 0.5f)
        return skin->m_Settings->m_CaretColor;
    return Color{0, 0, 0, 0};
}
} // namespace

void GUIStyle::DrawCursor(Rect position, GUIContent* content, int32_t, int32_t character)
{
    // The cursor is painted only during a redraw; for other events the method returns before it
    // works out a colour. The unnamed control ID parameter plays no part.
    if (CurrentGUIEventType() != EventType_Redraw)
        return;
    Color colour = CaretColor();
    EngineCall::GUIStyle_INTERNAL_CALL_Internal_DrawCursor(m_NativePtr, &position, content, character, &colour);
}

void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t first, int32_t last, bool asComposition)
{
    // Starts zeroed and is filled by name, so the order of these assignments does not matter,
    // apart from the skin being fetched before its highlight colour is read.
    Internal_DrawWithTextSelectionArguments arguments{};
    arguments.style = m_NativePtr;
    arguments.position = position;
    arguments.firstPos = first;
    arguments.lastPos = last;
    arguments.cursorColor = CaretColor();
    GUISkin* skin = GUISkin::s_CurrentSkin;
    // Falls back to a light blue selection when no live skin supplies a highlight colour.
    arguments.selectionColor = ObjectIsAlive(skin) ? skin->m_Settings->m_HighlightColor : Color{0.5f, 0.5f, 1, 1};
    // Hover is worked out here from the current event's pointer, not passed in by the caller, so
    // an event must be in progress: CurrentGUIEvent throws without one.
    arguments.isHover = position.Contains(CurrentGUIEvent()->get_mousePosition()) ? 1 : 0;
    arguments.isActive = controlID == GUIUtility::get_hotControl() ? 1 : 0;
    arguments.on = 0;
    // The condition covers both parts: the control must hold the keyboard and s_ShowKeyboardFocus
    // must be on, otherwise the flag is 0.
    arguments.hasKeyboardFocus = controlID == GUIUtility::get_keyboardControl() && s_ShowKeyboardFocus ? 1 : 0;
    arguments.drawSelectionAsComposition = asComposition ? 1 : 0;
    EngineCall::GUIStyle_Internal_DrawWithTextSelection(content, &arguments);
}

GUIStyle* GUIStyle::FromName(ScriptRuntime::String* name)
{
    // With no live skin the caller still gets a style to draw with, and the log tells why it looks
    // wrong.
    if (!ObjectIsAlive(GUISkin::s_CurrentSkin))
    {
        DebugApi::LogError(Literal("There is no current GUISkin to look a style up in; the error style is used."));
        return GUISkin::get_errorStyle();
    }
    return GUISkin::s_CurrentSkin->StyleByName(name);
}

Vector2 GUIStyle::GetCursorPixelPosition(Rect position, GUIContent* content, int32_t index)
{
    // Turns a character index into a position; GetCursorStringIndex goes the other way, from a
    // point to an index.
    Vector2 out{};
    EngineCall::GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(m_NativePtr, &position, content, index, &out);
    return out;
}

int32_t GUIStyle::GetCursorStringIndex(Rect position, GUIContent* content, Vector2 point)
{
    return EngineCall::GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(m_NativePtr, &position, content, &point);
}

int32_t GUIStyle::GetNumCharactersThatFitWithinWidth(ScriptRuntime::String* text, float width)
{
    return EngineCall::GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(m_NativePtr, text, width);
}

Vector2 GUIStyle::CalcSize(GUIContent* content)
{
    Vector2 out{};
    EngineCall::GUIStyle_Internal_CalcSize(m_NativePtr, content, &out);
    return out;
}

Vector2 GUIStyle::CalcSizeWithConstraints(GUIContent* content, Vector2 constraints)
{
    Vector2 out{};
    EngineCall::GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints(m_NativePtr, content, &constraints, &out);
    return out;
}

float GUIStyle::CalcHeight(GUIContent* content, float width) { return EngineCall::GUIStyle_Internal_CalcHeight(m_NativePtr, content, width); }

void GUIStyle::CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth)
{
    // The engine writes both widths straight through the caller's pointers, and nothing is kept in
    // this object.
    EngineCall::GUIStyle_Internal_CalcMinMaxWidth(m_NativePtr, content, minWidth, maxWidth);
}

Vector2 GUIStyle::PadContentSize(Vector2 size)
{
    // Goes through get_padding, so the padding view is fetched from the engine if this style has
    // not needed it before.
    RectOffset* padding = get_padding();
    const float fixedWidth = get_fixedWidth();
    const float fixedHeight = get_fixedHeight();
    // Each axis is decided by itself. A fixed size other than 0 wins and ignores content and
    // padding; otherwise padding is added and the sum rounded up. A width of 50.2 with padding 4
    // and 4 gives 58.2, so 59, while a fixed width of 80 gives 80. Rounding up keeps the content
    // from being short of a fraction of a unit.
    return {fixedWidth != 0 ? fixedWidth : std::ceil(size.x + float(padding->get_left()) + float(padding->get_right())),
            fixedHeight != 0 ? fixedHeight : std::ceil(size.y + float(padding->get_top()) + float(padding->get_bottom()))};
}

ScriptRuntime::String* GUIStyle::ToString()
{
    // The formatter takes its values as an object array, here with the name as its one element. A
    // style named box comes out as GUIStyle 'box'.
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(GUIClass(kGUIClassObject), 1);
    ScriptRuntime::ArraySetRef(args, 0, get_name());
    return VororString::Format(Literal("GUIStyle '{0}'"), args);
}
} // namespace VororEngine
