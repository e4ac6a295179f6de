#include "scripts/ui/UIModule.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIWidgets.h"

namespace VororEngine::UI
{
namespace
{
// Other names under which the app's code calls these members: one
// implementation each, reached by either name.
void DefineAliases(ScriptRuntime::ModuleBuilder& m)
{
    auto find = [&m](const char* name) { return ScriptRuntime::FindClass(m.GetImage(), kUiNamespace, name); };
    ScriptRuntime::ClassBuilder<Image>(m, find("Image")).Method<&Image::set_keepAspect>("set_preserveAspect", {"value"});
    ScriptRuntime::ClassBuilder<LinearLayoutGroup>(m, find("LinearLayoutGroup")).Method<&LinearLayoutGroup::get_itemGap>("get_spacing");
}
} // namespace

void DefineUIWidgets(ScriptRuntime::ModuleBuilder& m)
{
    DefineImage(m);
    DefineRawImage(m);
    DefineText(m);
    DefineAliases(m);
}
} // namespace VororEngine::UI
