#include "scripts/ui/UIModule.h"
#include "scripts/ui/widgets/UIWidgets.h"

namespace VororEngine::UI
{
void DefineUIWidgets(ScriptRuntime::ModuleBuilder& m)
{
    DefineImage(m);
    DefineRawImage(m);
    DefineText(m);
}
}
