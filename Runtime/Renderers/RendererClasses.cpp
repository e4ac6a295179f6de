/*
 * Ties each renderer class to its parent, its class number and its lifetime callbacks, all inside
 * one lambda given to a global registrar object.
 */
#include "Runtime/Renderers/RendererClasses.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"

ModuleClassRegistrar gRendererClasses([] {
    // The base is registered before the three classes that name it as their parent. Callbacks come
    // in the order initialise, post-initialise, cleanup, with null where a class has no such step.
    RegisterNativeClass<Renderer, Voror::Component>("Renderer", "", 25, true, ClassCallbacks{ &Renderer::InitializeClass, &Renderer::PostInitializeClass, &Renderer::CleanupClass });
    RegisterNativeClass<MeshFilter, Voror::Component>("MeshFilter", "", 33, false, ClassCallbacks{ &MeshFilter::InitializeClass, nullptr, nullptr });
    RegisterNativeClass<MeshRenderer, Renderer>("MeshRenderer", "", 23, false, ClassCallbacks{ &MeshRenderer::InitializeClass, nullptr, nullptr });
    RegisterNativeClass<TrailRenderer, Renderer>("TrailRenderer", "", 96, false, ClassCallbacks{ &TrailRenderer::InitializeClass, nullptr, &TrailRenderer::CleanupClass });
    RegisterNativeClass<LineRenderer, Renderer>(
        "LineRenderer", "", 120, false, ClassCallbacks{ &LineRenderer::InitializeClass, nullptr, &LineRenderer::CleanupClass });
});
