#pragma once

// What the math and geometry code reads of the engine: game objects, their
// transforms and renderers (the object model), and the manager table.

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"

enum { kPlayerSettingsManagerIndex = 0, kManagerCount = 32 };
// Null while the manager at that index is not loaded.
void* GetManagerFromTable(int index);
void SetManagerInTable(int index, void* manager);
