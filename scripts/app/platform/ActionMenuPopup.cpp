/*
 * Fills a popup menu whose buttons already exist, showing just those whose value the caller lists.
 * Buttons and values are two parallel arrays matched by index. Fill does the matching through
 * Holds, and the definition at the end registers the class, its fields and Fill with the script
 * runtime.
 */
#include "scripts/app/platform/ActionMenuPopup.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// A linear search that reads elements in place as int32, so the list must hold that type. A null
// list holds nothing, which makes Fill hide every live button.
bool Holds(ScriptRuntime::ListObject* entries, int32_t value)
{
    for (int32_t i = 0; entries && i < ScriptRuntime::ListCount(entries); ++i)
        if (*static_cast<int32_t*>(ScriptRuntime::ListElementAddress(entries, i)) == value) return true;
    return false;
}
} // namespace

void ActionMenuPopup::Fill(ScriptRuntime::Object* owner, ScriptRuntime::Object* second,
                           ScriptRuntime::String* text, ScriptRuntime::ListObject* entries)
{
    menuOwner = owner;
    secondObject = second;
    if (Alive(titleText)) titleText->set_text(text);
    const intptr_t buttons = entryButtons ? ScriptRuntime::GetArrayLength(entryButtons) : 0;
    const intptr_t values = entryValues ? ScriptRuntime::GetArrayLength(entryValues) : 0;
    // Each pass sets shown or hidden anew, so nothing carries over from an earlier Fill. With
    // values 4, 7, 9 and entries holding only 7, the second button alone shows; a fourth button
    // would be hidden.
    for (intptr_t i = 0; i < buttons; ++i)
    {
        auto* button = ScriptRuntime::ArrayAt<VororEngine::GameObject*>(entryButtons, i);
        // A button without a value has no entry the list could name.
        const bool shown = i < values && Holds(entries, ScriptRuntime::ArrayAt<int32_t>(entryValues, i));
        if (Alive(button)) EngineCall::GameObject_SetActive(button, shown);
    }
}

void DefineActionMenuPopup(ScriptRuntime::ModuleBuilder& m)
{
    using A = ActionMenuPopup;
    // Index 3 in ParamType counts from zero and means entries.
    m.DefineClass<A>(kAppNamespace, "ActionMenuPopup")
        .Parent<PopupBase>()
        .Field("titleText", &A::titleText, "VororEngine.UI.Text")
        .Field("entryButtons", &A::entryButtons, "VororEngine.GameObject[]")
        .Field("entryValues", &A::entryValues, "System.Int32[]")
        .Field("menuOwner", &A::menuOwner, "System.Object",
               ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("secondObject", &A::secondObject, "System.Object",
               ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&A::Constructor>(".ctor")
        .Method<&A::Fill>("Fill", {"owner", "second", "text", "entries"})
        .ParamType(3, "System.Collections.Generic.List`1[System.Int32]");
}
} // namespace Kavrim
