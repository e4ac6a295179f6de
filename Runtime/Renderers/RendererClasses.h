#pragma once

#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/Renderer.h"

// Renderer classes whose geometry is not built yet: each is only its place in
// the class tree and its renderer type number.

class ParticleSystemRenderer : public Renderer
{
    VR_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)
public:
    ParticleSystemRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererParticle) {}
};

// Registers the renderer base, the mesh filter and every renderer class of this
// module; a program that names it has them in its class table.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gRendererClasses;
