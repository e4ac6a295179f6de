#include "scripts/engine/EngineFonts.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineEvents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
ScriptRuntime::DelegateObject* Font::s_TextureRebuilt = nullptr;

Material* Font::get_material() { return static_cast<Material*>(EngineCall::Font_get_material(this)); }
bool Font::HasCharacter(char16_t c) { return EngineCall::Font_HasCharacter(this, c); }
bool Font::get_dynamic() { return EngineCall::Font_get_dynamic(this); }
int32_t Font::get_fontSize() { return EngineCall::Font_get_fontSize(this); }

// Lock-free: handlers may be added and removed from any thread.
void Font::add_textureRebuilt(ScriptRuntime::DelegateObject* handler)
{
    ChangeDelegate(s_TextureRebuilt, [&](ScriptRuntime::DelegateObject* seen) { return ScriptRuntime::CombineDelegates(seen, handler); });
}
void Font::remove_textureRebuilt(ScriptRuntime::DelegateObject* handler)
{
    ChangeDelegate(s_TextureRebuilt, [&](ScriptRuntime::DelegateObject* seen) { return ScriptRuntime::RemoveDelegate(seen, handler); });
}

void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    if (ScriptRuntime::DelegateObject* handlers = s_TextureRebuilt)
        ScriptRuntime::CallDelegate<void>(handlers, font);
    if (font == nullptr)
        ScriptRuntime::ThrowNullReference();
    if (ScriptRuntime::DelegateObject* own = font->m_TextureRebuildCallback)
        ScriptRuntime::CallDelegate<void>(own);
}

void TextGenerator::Constructor() { EngineCall::TextGenerator_Init(this); }
void TextGenerator::Dispose() { EngineCall::TextGenerator_Dispose_cpp(this); }

bool TextGenerator::Populate_Internal(ScriptRuntime::String* text, Font* font, Color color, int32_t fontSize, float scaleFactor, float lineSpacing,
    int32_t style, bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow,
    int32_t horizontalOverflow, bool updateBounds, int32_t anchor, Vector2 extents, Vector2 pivot, bool generateOutOfBounds, bool alignByGeometry)
{
    uint32_t error = 0;
    return EngineCall::TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(this, text, font, &color, fontSize, scaleFactor, lineSpacing, style,
        richText, resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize, verticalOverflow, horizontalOverflow, updateBounds, anchor,
        extents.x, extents.y, pivot.x, pivot.y, generateOutOfBounds, alignByGeometry, &error);
}

Rect TextGenerator::get_rectExtents()
{
    Rect r{};
    EngineCall::TextGenerator_INTERNAL_get_rectExtents(this, &r);
    return r;
}
int32_t TextGenerator::get_characterCount() { return EngineCall::TextGenerator_get_characterCount(this); }
int32_t TextGenerator::get_lineCount() { return EngineCall::TextGenerator_get_lineCount(this); }
void TextGenerator::GetVertices(ScriptRuntime::Object* vertices) { EngineCall::TextGenerator_GetVerticesInternal(this, vertices); }
void TextGenerator::GetCharacters(ScriptRuntime::Object* characters) { EngineCall::TextGenerator_GetCharactersInternal(this, characters); }
void TextGenerator::GetLines(ScriptRuntime::Object* lines) { EngineCall::TextGenerator_GetLinesInternal(this, lines); }

void DefineFonts(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine";
    m.DefineValueType<UIVertex>(ns, "UIVertex")
        .Field("position", &UIVertex::position)
        .Field("normal", &UIVertex::normal)
        .Field("color", &UIVertex::color)
        .Field("uv0", &UIVertex::uv0)
        .Field("uv1", &UIVertex::uv1)
        .Field("uv2", &UIVertex::uv2)
        .Field("uv3", &UIVertex::uv3)
        .Field("tangent", &UIVertex::tangent);
    m.DefineValueType<UICharInfo>(ns, "UICharInfo").Field("cursorPos", &UICharInfo::cursorPos).Field("charWidth", &UICharInfo::charWidth);
    m.DefineValueType<UILineInfo>(ns, "UILineInfo")
        .Field("startCharIdx", &UILineInfo::startCharIdx)
        .Field("height", &UILineInfo::height)
        .Field("topY", &UILineInfo::topY)
        .Field("leading", &UILineInfo::leading);
    ScriptRuntime::Class* font = m.DefineClass<Font>(ns, "Font")
        .Parent<Object>()
        .Field("m_TextureRebuildCallback", &Font::m_TextureRebuildCallback, "VororEngine.Font/TextureRebuildCallback", ScriptRuntime::kFieldPrivate)
        .StaticField("textureRebuilt", &Font::s_TextureRebuilt, ScriptRuntime::kFieldPrivate)
        .Method<&Font::get_material>("get_material")
        .Method<&Font::HasCharacter>("HasCharacter", {"c"})
        .Method<&Font::get_dynamic>("get_dynamic")
        .Method<&Font::get_fontSize>("get_fontSize")
        .Method<&Font::add_textureRebuilt>("add_textureRebuilt", {"value"})
        .ParamType(0, "System.MulticastDelegate")
        .Method<&Font::remove_textureRebuilt>("remove_textureRebuilt", {"value"})
        .ParamType(0, "System.MulticastDelegate")
        .Method<&Font::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal", {"font"})
        .Get();
    m.DefineClass<ScriptRuntime::DelegateObject>("", "TextureRebuildCallback").NestedIn(font).Parent("System.MulticastDelegate");
    const char* const listOf[3] = { "System.Collections.Generic.List`1[VororEngine.UIVertex]",
        "System.Collections.Generic.List`1[VororEngine.UICharInfo]", "System.Collections.Generic.List`1[VororEngine.UILineInfo]" };
    m.DefineClass<TextGenerator>(ns, "TextGenerator")
        .Field("m_Ptr", &TextGenerator::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&TextGenerator::Constructor>(".ctor")
        .Method<&TextGenerator::Dispose>("Dispose")
        .Method<&TextGenerator::Populate_Internal>("Populate_Internal",
            { "str", "font", "color", "fontSize", "scaleFactor", "lineSpacing", "style", "richText", "resizeTextForBestFit",
                "resizeTextMinSize", "resizeTextMaxSize", "verticalOverFlow", "horizontalOverflow", "updateBounds", "anchor", "extents",
                "pivot", "generateOutOfBounds", "alignByGeometry" })
        .Method<&TextGenerator::get_rectExtents>("get_rectExtents")
        .Method<&TextGenerator::get_characterCount>("get_characterCount")
        .Method<&TextGenerator::get_lineCount>("get_lineCount")
        .Method<&TextGenerator::GetVertices>("GetVertices", { "vertices" })
        .ParamType(0, listOf[0])
        .Method<&TextGenerator::GetCharacters>("GetCharacters", { "characters" })
        .ParamType(0, listOf[1])
        .Method<&TextGenerator::GetLines>("GetLines", { "lines" })
        .ParamType(0, listOf[2]);
}
} // namespace VororEngine
