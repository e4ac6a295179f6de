/*
 * Fills a list row's three labels from plain values, swapping a zero number and a marker detail
 * for dashes, and registers the class and its fields with the script runtime.
 */
#include "scripts/app/platform/ListRowView.h"

#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
void ListRowView::Set(int32_t number, ScriptRuntime::String* name, ScriptRuntime::String* detail, bool highlight)
{
    // All three labels are checked before the first write, so a row that lacks one throws with its
    // texts unchanged.
    if (!numberLabel || !nameLabel || !detailLabel) ScriptRuntime::ThrowNullReference();
    // Zero means no number here: 0 shows "-", while 12 shows "12".
    numberLabel->set_text(number == 0 ? ScriptRuntime::InternString(kRowNumberPlaceholder) : ScriptRuntime::NewString(std::to_string(number).c_str()));
    nameLabel->set_text(name);
    // A null detail skips the conversion and is passed on as null; "#none" shows as "---".
    const bool marked = detail && ScriptRuntime::StringToUtf8(detail) == kRowDetailMarker;
    detailLabel->set_text(marked ? ScriptRuntime::InternString(kRowDetailSubstitute) : detail);
    if (!highlight) return;
    for (VororEngine::UI::Text* label : {numberLabel, nameLabel, detailLabel}) label->set_tint(VororEngine::Color::get_yellow());
}

void DefineListRowView(ScriptRuntime::ModuleBuilder& m)
{
    using R = ListRowView;
    m.DefineClass<R>(kAppNamespace, "ListRowView")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("numberLabel", &R::numberLabel, "VororEngine.UI.Text")
        .Field("nameLabel", &R::nameLabel, "VororEngine.UI.Text")
        .Field("detailLabel", &R::detailLabel, "VororEngine.UI.Text")
        .Method<&R::Set>("Set", {"number", "name", "detail", "highlight"});
}
} // namespace Kavrim
