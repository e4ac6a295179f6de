/*
 * Drives one row of the save-slot list by switching its child objects and writing its texts. Fill
 * writes title and time and hides the extra texts, so ShowPlayer and ShowSeconds, which refine
 * what it wrote, belong after it. The four look methods each set all four look objects and the
 * button, so they can follow one another in any order; the marker is separate and keeps its state
 * across them. ShowPicture works alone and is the one part that reads a file.
 */
#include "scripts/app/menus/SaveSlotEntry.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/platform/AppFileLimits.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/SaveTexts.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineTextures.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using ScriptRuntime::String;

namespace
{
constexpr int32_t kPictureFormatRGB24 = 3;

// A child object that is not wired up raises the script null-reference exception here instead of
// passing null to the engine; the two helpers below do the same for buttons and texts.
void SetActive(VororEngine::GameObject* go, bool active)
{
    if (!go) ScriptRuntime::ThrowNullReference();
    EngineCall::GameObject_SetActive(go, active);
}

void SetInteractable(VororEngine::UI::Selectable* button, bool interactable)
{
    if (!button) ScriptRuntime::ThrowNullReference();
    button->set_interactable(interactable);
}

void SetAlpha(VororEngine::UI::Text* text, float alpha)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    // The tint is read, changed and written back so that the text keeps its red, green and blue.
    VororEngine::Color c = text->get_tint();
    c.a = alpha;
    text->set_tint(c);
}

// Letter case of the scripts that the app's languages use (Latin, Latin-1, Cyrillic).
char16_t Upper(char16_t c)
{
    // These ranges lie 0x20 above their capitals: 0xE4 becomes 0xC4 and 0x430 becomes 0x410. 0xF7
    // is the division sign, not a letter. 0xDF and 0xFF stay as they are, since neither has a
    // single capital within Latin-1.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x430 && c <= 0x44F)) return char16_t(c - 0x20);
    // The second Cyrillic block lies 0x50 above its capitals: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
    return c;
}
char16_t Lower(char16_t c)
{
    // The mirror of Upper; the code left out here, 0xD7, is the multiplication sign.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F)) return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 0x50);
    return c;
}
template <char16_t (*Convert)(char16_t)> std::u16string Converted(std::u16string_view text)
{
    // One code unit gives one code unit, so the length stays the same, and surrogate pairs pass
    // through unchanged because no range above covers them.
    std::u16string out(text);
    for (char16_t& c : out) c = Convert(c);
    return out;
}

} // namespace

String* ToUpperText(String* text)
{
    if (!text) return nullptr;
    const std::u16string upper = Converted<Upper>(ScriptRuntime::StringView(text));
    return ScriptRuntime::NewStringUtf16(upper.data(), upper.size());
}

void SaveSlotEntry::ShowEmpty()
{
    SetActive(emptyLook, true);
    SetInteractable(button, true);
    SetActive(occupiedLook, false);
    SetActive(unavailableLook, false);
    SetActive(detailsLook, false);
}

void SaveSlotEntry::ShowOccupied()
{
    SetActive(occupiedLook, true);
    SetInteractable(button, true);
    SetActive(emptyLook, false);
    SetActive(unavailableLook, false);
    SetActive(detailsLook, false);
}

// The one look that always disables the button, so the row cannot be chosen; ShowEmpty and
// ShowOccupied enable it again.
void SaveSlotEntry::ShowUnavailable()
{
    SetActive(unavailableLook, true);
    SetActive(emptyLook, false);
    SetActive(occupiedLook, false);
    SetActive(detailsLook, false);
    SetInteractable(button, false);
}

void SaveSlotEntry::ShowDetails(bool shown)
{
    // The details lie over one of two other looks: the occupied one with a live button and full
    // text alpha when `shown` is true, or the unavailable one with a dead button and half alpha
    // when it is false.
    SetActive(detailsLook, true);
    SetActive(emptyLook, false);
    SetActive(occupiedLook, shown);
    SetActive(unavailableLook, !shown);
    SetInteractable(button, shown);
    VelmoraDebug::Log(ScriptRuntime::NewString("SaveSlotEntry " + ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(this)) +
                              " details, language matches: " + (languageMatches ? "yes" : "no")));
    const float alpha = shown ? kSlotTextAlphaShown : kSlotTextAlphaDimmed;
    SetAlpha(titleText, alpha);
    SetAlpha(timeText, alpha);
    SetAlpha(extraTextA, alpha);
}

void SaveSlotEntry::Fill(int32_t index, int64_t millis, String* label)
{
    VelmoraDebug::Log(ScriptRuntime::NewString("SaveSlotEntry fill " + std::to_string(index) + " " + std::to_string(millis) + " " +
                              (label ? ScriptRuntime::StringToUtf8(label) : std::string("null"))));
    // All four texts are checked before the first is written, so a row that lacks one throws
    // without being half filled.
    if (!titleText || !timeText || !extraTextA || !extraTextB) ScriptRuntime::ThrowNullReference();
    std::u16string title(ScriptRuntime::StringView(Localization::Get(ScriptRuntime::NewString(kSlotTitleKey))));
    // Widened before adding one, so that even index 2147483647 gives 2147483648 instead of
    // overflowing. Index 0 appends "1" to the localized title.
    for (char c : std::to_string(int64_t(index) + 1)) title += char16_t(c);
    const std::u16string upper = Converted<Upper>(title);
    titleText->set_text(ScriptRuntime::NewStringUtf16(upper.data(), upper.size()));
    // A slot without a save has no stamp: its time is the file system's default, long before 1970.
    timeText->set_text(ScriptRuntime::NewString(millis < 0 ? std::string() : FormatDateTime(ToLocalTime(TimeUtils::FromMillis(millis)), kSlotTimeFormat)));
    // A row may be filled again for another slot; hiding both extra texts keeps the earlier slot's
    // note from showing.
    SetActive(static_cast<VororEngine::GameObject*>(EngineCall::Component_get_gameObject(extraTextA)), false);
    SetActive(static_cast<VororEngine::GameObject*>(EngineCall::Component_get_gameObject(extraTextB)), false);
    if (label && AppServices::get_Instance())
    {
        String* code = AppServices::get_Instance()->GetGameLanguage();
        // Compared without regard to case, so a label "EN" matches the code "en". A null code
        // gives false; with a null label or no services the flag keeps its earlier value.
        languageMatches = code && Converted<Lower>(ScriptRuntime::StringView(label)) == Converted<Lower>(ScriptRuntime::StringView(code));
    }
}

void SaveSlotEntry::ShowPicture(String* statePath)
{
    // The picture is optional, unlike the looks and texts: a row without one returns quietly
    // instead of throwing.
    if (!Alive(picture)) return;
    auto* shown = static_cast<VororEngine::GameObject*>(EngineCall::Component_get_gameObject(picture));
    const std::string path = statePath ? SaveSlotFiles::ThumbnailPathOf(ScriptRuntime::StringToUtf8(statePath)) : std::string();
    // A slot's picture is a small PNG of the screen: anything else in its place (a pipe, a
    // device, a folder, a file past any screen's picture) shows no picture.
    std::string bytes, refused;
    // A null state path leaves `path` empty and ends the same way as a missing file, with the
    // picture object hidden.
    if (path.empty() || !ReadRegularFile(path, kMaxSlotPictureBytes, "16 MiB", bytes, refused)) bytes.clear();
    if (bytes.empty())
    {
        SetActive(shown, false);
        return;
    }
    // The row keeps one texture and decodes later pictures into it, making another only if that
    // one is gone. The 2 by 2 start is not seen, as the picture object is shown only after a
    // successful decode.
    if (!Alive(pictureTexture))
    {
        pictureTexture = static_cast<VororEngine::Texture2D*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "Texture2D")));
        pictureTexture->ConstructorWithFormat(2, 2, kPictureFormatRGB24, false);
    }
    ScriptRuntime::Array* data = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), int32_t(bytes.size()));
    std::memcpy(ScriptRuntime::ArrayData(data), bytes.data(), bytes.size());
    // A picture that does not decode is not shown: the row says the rest.
    const bool decoded = pictureTexture->LoadImage(data, false);
    if (decoded) picture->set_texture(pictureTexture);
    SetActive(shown, decoded);
}

void SaveSlotEntry::ShowPlayer(String* note)
{
    if (!extraTextA) ScriptRuntime::ThrowNullReference();
    // A null note hides the text object and leaves its old words in place.
    if (note) extraTextA->set_text(note);
    SetActive(static_cast<VororEngine::GameObject*>(EngineCall::Component_get_gameObject(extraTextA)), note != nullptr);
}

void SaveSlotEntry::ShowSeconds(int64_t millis)
{
    if (!timeText) ScriptRuntime::ThrowNullReference();
    // A negative time means no save, so the blank text that Fill wrote stays.
    if (millis >= 0) timeText->set_text(ScriptRuntime::NewString(FormatDateTime(ToLocalTime(TimeUtils::FromMillis(millis)), kSlotTimeSecondsFormat)));
}

void SaveSlotEntry::SetMarked(bool marked) { SetActive(marker, marked); }

bool SaveSlotEntry::IsMarked()
{
    if (!occupiedLook || !marker) ScriptRuntime::ThrowNullReference();
    // The marker counts only while the occupied look is on, so a marker left active on an empty or
    // unavailable row reads as unmarked. Both states are read from the objects themselves, not
    // from a copy in the row.
    return EngineCall::GameObject_get_activeSelf(occupiedLook) && EngineCall::GameObject_get_activeSelf(marker);
}

void DefineSaveSlotEntry(ScriptRuntime::ModuleBuilder& m)
{
    using E = SaveSlotEntry;
    // `button` is a Selectable pointer in C++ but a Button to scripts, so the field and the return
    // type of get_Button name the script type outright. pictureTexture is private and not
    // serialized because ShowPicture makes it at run time.
    m.DefineClass<E>(kAppNamespace, "SaveSlotEntry")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("emptyLook", &E::emptyLook)
        .Field("occupiedLook", &E::occupiedLook)
        .Field("unavailableLook", &E::unavailableLook)
        .Field("detailsLook", &E::detailsLook)
        .Field("marker", &E::marker)
        .Field("button", &E::button, "VororEngine.UI.Button")
        .Field("titleText", &E::titleText, "VororEngine.UI.Text")
        .Field("timeText", &E::timeText, "VororEngine.UI.Text")
        .Field("extraTextA", &E::extraTextA, "VororEngine.UI.Text")
        .Field("extraTextB", &E::extraTextB, "VororEngine.UI.Text")
        .Field("languageMatches", &E::languageMatches)
        .Field("saveTarget", &E::saveTarget)
        .Field("picture", &E::picture, "VororEngine.UI.RawImage")
        .Field("pictureTexture", &E::pictureTexture, "VororEngine.Texture2D", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&E::ShowEmpty>("ShowEmpty")
        .Method<&E::ShowOccupied>("ShowOccupied")
        .Method<&E::ShowUnavailable>("ShowUnavailable")
        .Method<&E::ShowDetails>("ShowDetails", {"shown"})
        .Method<&E::Fill>("Fill", {"index", "millis", "label"})
        .Method<&E::ShowPicture>("ShowPicture", {"statePath"})
        .Method<&E::ShowSeconds>("ShowSeconds", {"millis"})
        .Method<&E::SetMarked>("SetMarked", {"marked"})
        .Method<&E::IsMarked>("IsMarked")
        .Method<&E::get_Button>("get_Button")
        .ReturnType("VororEngine.UI.Button");
}
} // namespace Kavrim
