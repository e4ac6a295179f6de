// TextEditProbe (in "ProbeScripts.dll"): from Start, measures "hello world"
// in its `font` twice with GetPreferredWidth and prints
// "TextEditProbe width <w> <w> layouts <1|2>" (a second layout would have
// dropped the result list read after the first), then feeds a TextEditor
// parsed key events and prints "TextEditProbe <key> '<text>' <cursor> <anchor>"
// after each.
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineFonts.h"
#include "scripts/engine/EngineGUI.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
// Creates the object by class name and returns it untyped. The name must fit the type the caller
// casts to, as the cast is unchecked, and both callers run Constructor() on the result before
// using it.
ScriptRuntime::Object* NewEngineScriptObject(const char* className)
{
    return ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", className));
}

void Say(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }
} // namespace

struct TextEditProbe : VororEngine::ScriptBehaviour
{
    VororEngine::Font* font;

    void Start()
    {
        auto* generator = static_cast<VororEngine::TextGenerator*>(NewEngineScriptObject("TextGenerator"));
        generator->Constructor();
        // Fields not assigned below keep their value-initialised defaults. Both measurements get
        // this same struct and the same string, so nothing in the input calls for a second layout.
        VororEngine::TextGenerationSettings settings{};
        settings.font = font;
        settings.color = VororEngine::Color{ 1, 1, 1, 1 };
        settings.fontSize = 16;
        settings.lineSpacing = 1;
        settings.scaleFactor = 1;
        settings.generationExtents = VororEngine::Vector2{ 200, 40 };
        settings.pivot = VororEngine::Vector2{ 0.5f, 0.5f };
        ScriptRuntime::String* text = ScriptRuntime::NewString("hello world");
        const float first = generator->GetPreferredWidth(text, settings);
        // Called for its effect, not its result: it fills m_CachedVerts, which the line below
        // tests after the second measurement. It must stay between the two GetPreferredWidth
        // calls.
        generator->get_verts();
        const float second = generator->GetPreferredWidth(text, settings);
        // Widths are cut to whole numbers, so 71.9 prints as 71. The vertex list is checked before
        // Dispose.
        Say("TextEditProbe width " + std::to_string(int(first)) + " " + std::to_string(int(second)) + " layouts " +
            (generator->m_CachedVerts ? "1" : "2"));
        generator->Dispose();

        auto* editor = static_cast<VororEngine::TextEditor*>(NewEngineScriptObject("TextEditor"));
        editor->Constructor();
        editor->set_text(ScriptRuntime::NewString("hello world"));
        // All keys go to one editor, so each starts from the text and selection the previous one
        // left. Changing the order or dropping a key alters the lines after it.
        for (const char* key : { "^right", "%right", "^backspace", "delete", "^a", "right", "backspace" })
        {
            editor->HandleKeyEvent(VororEngine::Event::ParseKeyEvent(ScriptRuntime::NewString(key)));
            Say(std::string("TextEditProbe ") + key + " '" + ScriptRuntime::StringToUtf8(editor->get_text()) + "' " +
                std::to_string(editor->get_cursorIndex()) + " " + std::to_string(editor->get_selectIndex()));
        }
    }
};

void DefineTextEditProbe(ScriptRuntime::ModuleBuilder& m)
{
    // The font is a serialised input, registered with its script type name because the field is a
    // pointer to a specific engine class.
    m.DefineClass<TextEditProbe>("", "TextEditProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("font", &TextEditProbe::font, "VororEngine.Font")
        .Method<&TextEditProbe::Start>("Start");
}
} // namespace ProbeScripts
