#pragma once

// The animation clip lines of player data descriptions (ClipExtras.cpp); a
// program that names this pointer takes them and the animation classes.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar* const gPlayerDataClipExtras;
