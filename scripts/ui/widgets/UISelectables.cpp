/*
 * Registers the interactive widgets with the script module by running each widget family's own
 * Define function in a fixed order, from selectables through to the widget factory.
 */
#include "scripts/ui/UIModule.h"
#include "scripts/ui/widgets/Dropdown.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "scripts/ui/widgets/Sliders.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/WidgetFactory.h"

namespace VororEngine::UI
{
void DefineUISelectables(ScriptRuntime::ModuleBuilder& m)
{
    DefineSelectable(m);
    DefineToggles(m);
    DefineSliders(m);
    DefineScrollRect(m);
    DefineInputField(m);
    DefineDropdown(m);
    DefineWidgetFactory(m);
}
}
