/*
 * Defines the graphics classes in a fixed order, with Graphic ahead of MaskAwareGraphic, which
 * names it as parent.
 */
#include "scripts/ui/UIModule.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "scripts/ui/graphics/UIMasking.h"
#include "scripts/ui/graphics/UIMeshEffects.h"

namespace VororEngine::UI
{
void DefineUIGraphics(ScriptRuntime::ModuleBuilder& m)
{
    DefineVertexHelper(m);
    DefineGraphic(m);
    DefineMasking(m);
    DefineMeshEffects(m);
}
}
