#pragma once

// The video extras of player data descriptions (a video clip's "webm" line);
// a program that names this registrar writes video clips and players.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gPlayerDataVideoExtras;
