/*
 * Fills small menu elements with values known only at run time: a text, an image path and a
 * drop-down caption. The two Start methods find a component on their own object through
 * OwnComponent, while Refresh works on the drop-down in its field. Each raises a null-reference
 * exception when the component it needs is missing. The country match itself sits in PathFor,
 * which compares lower-case copies.
 */
#include "scripts/app/menus/LabelHelpers.h"

#include <cwctype>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/RuntimeSprite.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/ui/widgets/Dropdown.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// Works on one UTF-16 unit at a time, so the length stays the same. A null string gives an empty
// text, so a null code and an empty one compare equal.
std::u16string Lower(String* s)
{
    std::u16string text(s ? ScriptRuntime::StringView(s) : std::u16string_view());
    for (char16_t& c : text) c = char16_t(std::towlower(wint_t(c)));
    return text;
}

// Null when the class name is unknown or the object has no such component, so callers test the
// result.
template <class T> T* OwnComponent(VororEngine::Component* self, const char* className)
{
    ScriptRuntime::Class* k = AppClassNamed(className);
    return k ? static_cast<T*>(ScriptRuntime::As(self->get_gameObject()->GetComponent(VororEngine::TypeOf(k)), k)) : nullptr;
}
} // namespace

void VersionLabel::Start()
{
    EngineCall::Application_get_version(); // read as the label always did; the text stays empty
    text = OwnComponent<VororEngine::UI::Text>(this, "VororEngine.UI.Text");
    if (!Alive(text)) ScriptRuntime::ThrowNullReference();
    text->set_alignment(kTextAnchorMiddleCenter);
    text->set_text(ScriptRuntime::InternString(""));
}

// The first match wins and null entries are skipped: for "de" with entries "US" and "DE", the
// second entry's path is returned just as it stands.
String* CountryPathSelector::PathFor(ScriptRuntime::Array* entries, String* country)
{
    const std::u16string wanted = Lower(country);
    for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(entries); ++i)
    {
        auto* entry = static_cast<CountryPathEntry*>(ScriptRuntime::ArrayGetRef(entries, i));
        if (entry && Lower(entry->countryCode) == wanted) return entry->path;
    }
    return ScriptRuntime::InternString(kCountryDefaultImagePath);
}

void CountryPathSelector::Start()
{
    AppManager* manager = AppManager::get_Instance();
    // The manager's country is preferred; Localization answers when there is no manager.
    String* country = manager ? manager->GetCountryCode() : Localization::GetCountryCode();
    auto* sprite = OwnComponent<RuntimeSprite>(this, "RuntimeSprite");
    if (!Alive(sprite)) ScriptRuntime::ThrowNullReference();
    sprite->imagePath = PathFor(entries, country);
}

void DropdownCaptionLabel::Refresh()
{
    if (!Alive(dropdown)) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::ListObject* options = dropdown->get_options();
    const int32_t index = dropdown->get_chosenIndex();
    // With 3 options the indexes 0 to 2 pass; an empty list fails even for 0. The check must come
    // before the element's address is taken.
    if (index < 0 || index >= ScriptRuntime::ListCount(options))
        ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "the drop-down's chosen index names no option");
    auto* option = *static_cast<VororEngine::UI::DropdownChoiceObject**>(ScriptRuntime::ListElementAddress(options, index));
    // Copied into a string of its own, which the separator and the option are then added to:
    // "Country" and "Italy" give "Country: Italy".
    std::u16string caption(ScriptRuntime::StringView(Localization::Get(ScriptRuntime::InternString(kDropdownCaptionKey))));
    caption += ScriptRuntime::StringView(ScriptRuntime::InternString(kDropdownCaptionSeparator));
    // An option that is null or has no text leaves the caption ending at the separator.
    if (option && option->m_Text) caption += ScriptRuntime::StringView(option->m_Text);
    if (!Alive(dropdown->m_CaptionLabel)) ScriptRuntime::ThrowNullReference();
    dropdown->m_CaptionLabel->set_text(ScriptRuntime::NewStringUtf16(caption.data(), caption.size()));
}

void DefineLabelHelpers(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<VersionLabel>(kAppNamespace, "VersionLabel")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("text", &VersionLabel::text, "VororEngine.UI.Text", ScriptRuntime::kFieldPrivate)
        .Method<&VersionLabel::Start>("Start");
    // Registered before CountryPathSelector, whose entries field names it as its element type.
    m.DefineClass<CountryPathEntry>(kAppNamespace, "CountryPathEntry")
        .Attribute("System.SerializableAttribute")
        .Field("countryCode", &CountryPathEntry::countryCode)
        .Field("path", &CountryPathEntry::path);
    m.DefineClass<CountryPathSelector>(kAppNamespace, "CountryPathSelector")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("entries", &CountryPathSelector::entries, "CountryPathEntry[]")
        .Method<&CountryPathSelector::Start>("Start")
        .Method<&CountryPathSelector::PathFor>("PathFor", {"entries", "country"})
        .ParamType(0, "CountryPathEntry[]");
    m.DefineClass<DropdownCaptionLabel>(kAppNamespace, "DropdownCaptionLabel")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("dropdown", &DropdownCaptionLabel::dropdown, "VororEngine.UI.Dropdown")
        .Method<&DropdownCaptionLabel::Refresh>("Refresh");
}
} // namespace Kavrim
