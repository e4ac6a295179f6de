/*
 * Registers the three UI component classes with their base classes and initialisation callbacks,
 * and ties the canvas manager's creation and destruction to the start and end of the UI module.
 */
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIShaderProperties.h"

namespace
{
void Initialize()
{
    UI::CanvasManager::Create();
}

void Cleanup()
{
    // Also zeroes the cached material ids, so the cache does not go on naming destroyed materials
    // once the module has ended.
    UI::ReleaseDefaultCanvasMaterials();
    UI::CanvasManager::Destroy();
}
}

ModuleClassRegistrar gUIClasses([] {
    RegisterNativeClass<UI::Canvas, Behaviour>("Canvas", "UI", 223, false, ClassCallbacks{ &UI::Canvas::InitializeClass, nullptr, nullptr });
    RegisterNativeClass<UI::CanvasGroup, Behaviour>("CanvasGroup", "UI", 225, false,
        ClassCallbacks{ &UI::CanvasGroup::InitializeClass, nullptr, nullptr });
    RegisterNativeClass<UI::CanvasRenderer, Voror::Component>("CanvasRenderer", "UI", 222, false,
        ClassCallbacks{ &UI::CanvasRenderer::InitializeClass, nullptr, nullptr });
    SetModuleCallbacks(kModuleUI, &Initialize, &Cleanup);
});
