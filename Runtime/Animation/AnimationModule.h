#pragma once

// The animation module's registration: its native classes, and its
// initialise and cleanup with the engine's modules.

struct ModuleClassRegistrar;
class IAnimation;

// Naming it keeps the module's classes linked into a program.
extern ModuleClassRegistrar gAnimationClasses;

// Publishes the animation interface, the sprite bone-pose provider and the
// script-class hook; cleanup takes them back.
void InitializeAnimationModule();
void CleanupAnimationModule();
