// Bindings of fonts and of the script text generator: the font's facts, one
// native generator owned by each script TextGenerator, and its results copied
// into the caller's lists. A font whose glyph texture was rebuilt is announced
// to scripts through Font.InvokeTextureRebuilt_Internal.
#include <cstring>
#include <string>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Export/ScriptLists.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/NativeTextGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

namespace
{
// Font calls answer from the engine font behind the script object, while generator calls work on a
// native generator that a script object adopts at initialisation. A populate call gathers its
// arguments into one parameter record and leaves the results in the generator; the later getters
// copy them out into script lists. In the other direction, an installed handler turns a rebuilt
// font texture into a call on the script Font class.
typedef ScriptRuntime::Object ScriptObject;
using TextRendering::Font;

// Shared by initialisation and disposal, so a generator is released from the same table that
// adopted it.
Binding::OwnedRecords<NativeTextGenerator>& OwnedGenerators()
{
    static Binding::OwnedRecords<NativeTextGenerator> generators;
    return generators;
}

// Any other engine object behind the receiver counts as missing.
Font& FontOrRaise(const ScriptObject* self) { return Binding::ReceiverOrRaise<Font>(self); }

// Raises both for a null receiver and for one with no generator, so callers can use the reference
// without a test.
NativeTextGenerator& GeneratorOrRaise(const ScriptObject* self)
{
    Binding::RaiseIfNull(self);
    return Binding::RecordOrRaise<NativeTextGenerator>(self);
}

// The list must be a List<element> of the engine's value type; its backing
// array grows to exactly the count when it is too short.
template <class T> void CopyIntoList(ScriptObject* listObject, const char* element, const T* items, size_t count)
{
    if (listObject == nullptr)
        ScriptRuntime::ThrowSystemException("ArgumentException", "The results list cannot be null");
    // The element class is looked up by name in the engine's script assembly, so the name passed
    // in must belong to the same value type as T.
    ScriptRuntime::ListObject* list =
        Binding::ListOf(listObject, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", element));
    if (list == nullptr)
    {
        const std::string text = std::string("The results list must be a list of ") + element;
        ScriptRuntime::ThrowSystemException("ArgumentException", text.c_str());
    }
    // The list is sized to the new count even when that is zero, so results of an earlier call do
    // not linger.
    T* out = Binding::ResizeListForWrite<T>(*list, count);
    // Vectors without elements may give a null data pointer, which memcpy must not receive.
    // Elements are copied as raw bytes, so T must have the layout of the script type.
    if (count != 0)
        std::memcpy(out, items, count * sizeof(T));
}

void AnnounceTextureRebuilt(Font& font)
{
    // The handler is installed before the script runtime starts, so a rebuild can come when there
    // is no one to tell; it is then dropped.
    if (GetScriptRuntimeManagerPtr() == nullptr)
        return;
    ScriptingObjectPtr scriptFont = Scripting::GetOrCreateScriptObject(&font);
    ScriptingClassPtr fontClass = Scripting::FindClass("VororEngine.dll", "VororEngine", "Font");
    if (scriptFont.Get() == nullptr || fontClass == nullptr)
        return;
    // The 1 is the parameter count, which must match the single object added to the invocation
    // below.
    ScriptingMethodPtr method = ScriptRuntime::FindMethod(fontClass, "InvokeTextureRebuilt_Internal", 1);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(fontClass, method);
    // The font goes in as an argument, not as the receiver: the invocation is made on the class.
    invocation.AddObject(scriptFont);
    // Ties an exception thrown by script code during the call to this font.
    invocation.objectInstanceIDContextForException = font.GetInstanceID();
    invocation.Invoke();
}
} // namespace

void InstallFontScriptHooks()
{
    // Holds a plain function pointer, so no font or script object is kept alive by the hook.
    TextRendering::SetFontTextureRebuiltHandler(&AnnounceTextureRebuilt);
}

namespace EngineBinding
{
ScriptObject* Font_get_material(ScriptObject* self)
{
    // The font gives its material as an instance ID, which is turned into the script object here.
    return Scripting::GetScriptObjectForInstanceID(FontOrRaise(self).GetMaterial()).Get();
}

bool Font_HasCharacter(ScriptObject* self, uint16_t c)
{
    // The current text frame goes along with the character, so the font's implementation knows in
    // which frame it was asked for.
    return FontOrRaise(self).GetImpl().HasCharacter(c, TextRendering::GetTextFrameCount());
}

bool Font_get_dynamic(ScriptObject* self) { return FontOrRaise(self).IsDynamic(); }
int32_t Font_get_fontSize(ScriptObject* self) { return FontOrRaise(self).GetFontSize(); }

void TextGenerator_Init(ScriptObject* self)
{
    Binding::RaiseIfNull(self);
    // The table takes over the new generator; it is freed through that table and not by the code
    // here.
    OwnedGenerators().Adopt(self, new NativeTextGenerator());
}

void TextGenerator_Dispose_cpp(ScriptObject* self)
{
    if (self != nullptr)
        OwnedGenerators().Release(self);
}

bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(ScriptObject* self, ScriptRuntime::String* text, ScriptObject* font, float* color,
    int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style, bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize,
    int32_t resizeTextMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow, bool updateBounds, int32_t anchor, float extentsX,
    float extentsY, float pivotX, float pivotY, bool generateOutOfBounds, bool alignByGeometry, uint32_t* error)
{
    // The receiver and both pointers are checked before the arguments are gathered, so a bad call
    // leaves the generator's earlier results alone.
    NativeTextGenerator& generator = GeneratorOrRaise(self);
    Binding::RaiseIfNull(color);
    Binding::RaiseIfNull(error);
    TextGeneratorPopulateParameters p;
    // Null text is not an error: the parameter record keeps its default text. Other text is
    // copied, so the record does not depend on the script string.
    if (text != nullptr)
        p.text = std::u16string(ScriptRuntime::StringView(text));
    // A destroyed font is no font: the populate reports it in the error bits.
    p.font = dynamic_object_cast<Font>(static_cast<Object*>(Binding::CachedPtr(font)));
    // The caller must supply four floats, read in the order red, green, blue, alpha.
    p.color = ColorRGBAf(color[0], color[1], color[2], color[3]);
    p.fontSize = fontSize;
    p.scaleFactor = scaleFactor;
    p.lineSpacing = lineSpacing;
    p.style = style;
    p.richText = richText;
    p.resizeTextForBestFit = resizeTextForBestFit;
    p.resizeTextMinSize = resizeTextMinSize;
    p.resizeTextMaxSize = resizeTextMaxSize;
    p.verticalOverflow = verticalOverflow;
    p.horizontalOverflow = horizontalOverflow;
    p.updateBounds = updateBounds;
    p.anchor = anchor;
    p.extentsX = extentsX;
    p.extentsY = extentsY;
    p.pivotX = pivotX;
    p.pivotY = pivotY;
    p.generateOutOfBounds = generateOutOfBounds;
    p.alignByGeometry = alignByGeometry;
    // Two results go back: the return value, and the error bits written through the caller's
    // pointer.
    return generator.Populate(p, *error);
}

void TextGenerator_INTERNAL_get_rectExtents(ScriptObject* self, float* value)
{
    const NativeTextGenerator& generator = GeneratorOrRaise(self);
    Binding::RaiseIfNull(value);
    // Four floats in the order x, y, width, height, with the origin fixed at zero: a 160 by 30
    // rectangle gives 0, 0, 160, 30. The caller needs room for all 16 bytes.
    const float v[4] = { 0, 0, generator.GetRectWidth(), generator.GetRectHeight() };
    std::memcpy(value, v, sizeof(v));
}

void TextGenerator_GetVerticesInternal(ScriptObject* self, ScriptObject* list)
{
    const NativeTextGenerator& generator = GeneratorOrRaise(self);
    // Copies the whole vertex array, whereas the character and line getters take their length from
    // the generator's own counts.
    CopyIntoList(list, "UIVertex", generator.GetVertices().data(), generator.GetVertices().size());
}

int32_t TextGenerator_get_characterCount(ScriptObject* self) { return GeneratorOrRaise(self).GetCharacterCount(); }

void TextGenerator_GetCharactersInternal(ScriptObject* self, ScriptObject* list)
{
    const NativeTextGenerator& generator = GeneratorOrRaise(self);
    // The count is the same one scripts read through the character count call, so list and count
    // agree. The array must hold at least that many entries.
    CopyIntoList(list, "UICharInfo", generator.GetCharacters().data(), size_t(generator.GetCharacterCount()));
}

int32_t TextGenerator_get_lineCount(ScriptObject* self) { return GeneratorOrRaise(self).GetLineCount(); }

void TextGenerator_GetLinesInternal(ScriptObject* self, ScriptObject* list)
{
    const NativeTextGenerator& generator = GeneratorOrRaise(self);
    // As with characters, the line count bounds the copy and must not exceed the stored lines.
    CopyIntoList(list, "UILineInfo", generator.GetLines().data(), size_t(generator.GetLineCount()));
}
} // namespace EngineBinding
