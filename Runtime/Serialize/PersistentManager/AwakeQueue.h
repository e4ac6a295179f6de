#pragma once
// The awake queue belongs to the object model; kept here for existing includes.
#include "Runtime/BaseClasses/AwakeQueue.h"
