#pragma once

// The 22 modules of one particle system, by value, in the order they are
// built, updated and (reversed) destroyed. The stored record keeps its own
// order: the trail module follows the lights module there.

#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/CustomDataModule.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/LightsModule.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/TrailModule.h"
#include "Runtime/Particles/Modules/TriggerModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"

// Allocated under Particles by the system; owns everything inside its modules
// and holds no reference to the system. A module constructor that throws
// unwinds the modules already built.
struct ParticleSystemModuleSet
{
    enum { kModuleCount = 22 };

    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;

    // Every module in member order: visit(module) with its concrete type.
    template<class Visit>
    void ForEachModule(Visit&& visit)
    {
        visit(initial), visit(shape), visit(emission), visit(size), visit(rotation), visit(color), visit(uv), visit(velocity);
        visit(inheritVelocity), visit(force), visit(externalForces), visit(clampVelocity), visit(noise), visit(sizeBySpeed);
        visit(rotationBySpeed), visit(colorBySpeed), visit(collision), visit(trail), visit(trigger), visit(sub), visit(lights);
        visit(customData);
    }

    // Every module's defaults again, without rebuilding members (the system's reset).
    void ResetToDefaults()
    {
        ForEachModule([](auto& module) { module.ResetToDefaults(); });
    }
};
