#include "scripts/ui/UIModule.h"
#include "scripts/ui/graphics/UIGraphic.h"

namespace VororEngine::UI
{
void DefineUIGraphics(ScriptRuntime::ModuleBuilder& m)
{
    DefineVertexHelper(m);
    DefineGraphic(m);
}
}
